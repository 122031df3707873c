/*
 * Reads a JSON palette into colours and numbered combinations, then picks combinations and turns
 * them into shades. The constructor hands the path to decode(), which gives back a complete result
 * or nothing, so one malformed entry drops the whole file; a fallback then fills in what is
 * missing. nextCombination() narrows its choice in stages and ends at randomCombination(), and
 * both pick through drawn().
 */
#include "creatures/ColorPalette.h"

#include "app/theme/ThemeColors.h"
#include "core/AppSettings.h"
#include "core/RandomSource.h"
#include "engine/JsonFields.h"

#include <QFile>

#include <algorithm>
#include <limits>
#include <optional>

namespace {

struct Decoded {
    std::vector<QColor> colors;
    ColorPalette::Combinations combinations;
};

QColor colorOf(const std::vector<long long>& rgb)
{
    // Numbers after the third are ignored. Clamping comes before the cast to int, so 5000000000
    // becomes 255 instead of being cut to its low bits.
    int parts[3] = { 0, 0, 0 };
    for (size_t i = 0; i < std::min<size_t>(rgb.size(), 3); ++i)
        parts[i] = static_cast<int>(std::clamp<long long>(rgb[i], 0, 255));
    return QColor::fromRgb(parts[0], parts[1], parts[2]);
}

std::optional<Decoded> decode(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // With exceptions turned off, malformed text gives a discarded value instead of throwing.
    const nlohmann::json document = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    const nlohmann::json* entries = JsonFields::find(document, "colors");
    if (!entries || !entries->is_array())
        return std::nullopt;

    Decoded decoded;
    for (const nlohmann::json& entry : *entries) {
        const auto rgb = AppSettings::exactIntegers(JsonFields::find(entry, "rgb_array"));
        const auto numbers = AppSettings::exactIntegers(JsonFields::find(entry, "combinations"));
        if (!rgb || !numbers)
            return std::nullopt;
        // Each earlier entry has added exactly one colour, so the count so far is this entry's
        // index. Reading in this order also leaves the member lists ascending, which the binary
        // search in nextCombination() needs.
        const int index = static_cast<int>(decoded.colors.size());
        decoded.colors.push_back(colorOf(*rgb));
        for (long long number : *numbers) {
            if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
                return std::nullopt;
            decoded.combinations[static_cast<int>(number)].push_back(index);
        }
    }
    // A combination's size is known only once the last entry is read. If entry 0 lists {1, 2} and
    // entry 1 lists {1}, combination 1 = {0, 1} stays and 2 = {0} goes.
    std::erase_if(decoded.combinations, [](const auto& combination) { return combination.second.size() < 2; });
    return decoded;
}

// `candidates` must not be empty: size() - 1 would wrap round to the largest size_t.
int drawn(const std::vector<int>& candidates)
{
    return candidates[systemRandom().uniformInclusive(candidates.size() - 1)];
}

} // namespace

ColorPalette::ColorPalette(const QString& path)
{
    if (std::optional<Decoded> decoded = decode(path)) {
        colors_ = std::move(decoded->colors);
        combinations_ = std::move(decoded->combinations);
    } else {
        colors_ = { QColor::fromRgbF(1, 1, 1), QColor::fromRgbF(0.5f, 0.5f, 0.5f) };
    }
    if (combinations_.empty())
        combinations_ = { { 0, { 0, 1 } } };
}

ColorPalette& ColorPalette::shared()
{
    static ColorPalette palette(ThemeColors::defaultPaletteFile());
    return palette;
}

int ColorPalette::randomCombination() const
{
    if (combinations_.empty())
        return 0;
    std::vector<int> keys;
    keys.reserve(combinations_.size());
    for (const auto& [number, members] : combinations_)
        keys.push_back(number);
    return drawn(keys);
}

// With 1 = {0, 1}, 2 = {1, 2} and 3 = {3, 4}, previous 1 and used {1} give 2, which shares colour
// 1. Used {1, 2} leaves 3, and with all three used any of them may come, 1 included.
int ColorPalette::nextCombination(int previous, const std::set<int>& used) const
{
    std::vector<int> unused;
    for (const auto& [number, members] : combinations_) {
        if (!used.contains(number))
            unused.push_back(number);
    }

    if (const auto found = combinations_.find(previous); found != combinations_.end()) {
        const std::vector<int>& previousMembers = found->second;
        std::vector<int> sharing;
        for (int number : unused) {
            const std::vector<int>& members = combinations_.at(number);
            if (std::ranges::any_of(members, [&](int colour) { return std::ranges::binary_search(previousMembers, colour); }))
                sharing.push_back(number);
        }
        if (!sharing.empty())
            return drawn(sharing);
    }
    if (!unused.empty())
        return drawn(unused);
    return randomCombination();
}

std::vector<ColorShades> ColorPalette::shades(int combination) const
{
    std::vector<ColorShades> result;
    const auto found = combinations_.find(combination);
    if (found == combinations_.end())
        return result;
    for (int index : found->second) {
        if (index >= 0 && index < static_cast<int>(colors_.size()))
            result.push_back(ColorShades::of(colors_[static_cast<size_t>(index)]));
    }
    return result;
}
