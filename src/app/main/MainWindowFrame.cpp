#include "app/main/MainWindowFrame.h"

#include "core/PreferenceStore.h"

#include <limits>

namespace {

std::optional<int> wholeNumber(const nlohmann::json& object, const char* name)
{
    const auto found = object.find(name);
    if (found == object.end() || !found->is_number_integer())
        return std::nullopt;
    const auto value = found->get<long long>();
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

} // namespace

std::optional<MainWindowFrame> MainWindowFrame::stored(const PreferenceStore& store)
{
    const std::optional<nlohmann::json> value = store.value(key);
    if (!value || !value->is_object())
        return std::nullopt;
    const std::optional<int> x = wholeNumber(*value, "x");
    const std::optional<int> y = wholeNumber(*value, "y");
    const std::optional<int> width = wholeNumber(*value, "width");
    const std::optional<int> height = wholeNumber(*value, "height");
    if (!x || !y || !width || !height || *width <= 0 || *height <= 0)
        return std::nullopt;
    const auto maximized = value->find("maximized");
    return MainWindowFrame { QRect(*x, *y, *width, *height),
        maximized != value->end() && maximized->is_boolean() && maximized->get<bool>() };
}

void MainWindowFrame::store(PreferenceStore& store) const
{
    store.setValue(key,
        { { "x", normal.x() }, { "y", normal.y() }, { "width", normal.width() }, { "height", normal.height() },
            { "maximized", maximized } });
}
