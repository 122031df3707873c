/*
 * Turns a window placement into a JSON object in the preferences and back. stored() checks what it
 * reads field by field and gives either a usable frame or none, while store() writes the same
 * layout. decorations() derives the border widths from the two rectangles that make the round
 * trip.
 */
#include "app/main/MainWindowFrame.h"

#include "core/PreferenceStore.h"

#include <limits>

namespace {

std::optional<int> wholeNumber(const nlohmann::json& object, const char* name)
{
    const auto found = object.find(name);
    // A number written with a fraction, such as 10.0, is no JSON integer and is refused like a
    // missing one.
    if (found == object.end() || !found->is_number_integer())
        return std::nullopt;
    // Read in the wider type first, so that 3000000000 is seen to exceed int and refused instead
    // of being cut to fit.
    const auto value = found->get<long long>();
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

// An object of whole numbers x, y, width and height with a positive size.
std::optional<QRect> rectangle(const nlohmann::json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const std::optional<int> x = wholeNumber(value, "x");
    const std::optional<int> y = wholeNumber(value, "y");
    const std::optional<int> width = wholeNumber(value, "width");
    const std::optional<int> height = wholeNumber(value, "height");
    if (!x || !y || !width || !height || *width <= 0 || *height <= 0)
        return std::nullopt;
    return QRect(*x, *y, *width, *height);
}

nlohmann::json object(const QRect& frame)
{
    return { { "x", frame.x() }, { "y", frame.y() }, { "width", frame.width() }, { "height", frame.height() } };
}

} // namespace

QMargins MainWindowFrame::decorations() const
{
    if (!seen || !seen->contains(normal))
        return {};
    // QRect's right and bottom lie one less than left + width and top + height; the ones cancel
    // here. With normal at x 100, 800 wide (right 899) and seen at x 92, 816 wide (right 907),
    // both side margins are 8.
    return { normal.left() - seen->left(), normal.top() - seen->top(), seen->right() - normal.right(),
        seen->bottom() - normal.bottom() };
}

std::optional<MainWindowFrame> MainWindowFrame::stored(const PreferenceStore& store)
{
    const std::optional<nlohmann::json> value = store.value(key);
    if (!value)
        return std::nullopt;
    const std::optional<QRect> normal = rectangle(*value);
    if (!normal)
        return std::nullopt;
    const auto maximized = value->find("maximized");
    const auto seen = value->find("seen");
    // Only the normal frame is required: a missing or non-boolean "maximized" reads as false, and
    // an unusable "seen" as none.
    return MainWindowFrame { *normal, maximized != value->end() && maximized->is_boolean() && maximized->get<bool>(),
        seen != value->end() ? rectangle(*seen) : std::nullopt };
}

void MainWindowFrame::store(PreferenceStore& store) const
{
    nlohmann::json value = object(normal);
    value["maximized"] = maximized;
    // The object is built afresh, so without a seen frame it has no such key, which stored() reads
    // back as none.
    if (seen)
        value["seen"] = object(*seen);
    store.setValue(key, value);
}
