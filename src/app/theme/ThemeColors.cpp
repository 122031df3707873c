/*
 * Holds the GUI colours with the blue switch and the sea background, restores them from the
 * preferences and announces changes. Colours from load, a named palette, a random one or a reset
 * all go through applyHexes, which updates the members, emits the signals and, when asked, writes
 * the store. The two other settings have setters that never write. Random palettes come from the
 * palette file, which is read and grouped once, at first need, and then split into pairs and
 * larger groups.
 */
#include "app/theme/ThemeColors.h"

#include "app/theme/GUIColorPreset.h"
#include "core/SetIfChanged.h"
#include "core/AppSettings.h"
#include "core/PreferenceStore.h"
#include "core/RandomSource.h"
#include "engine/JsonFields.h"

#include <QFile>
#include <QPointer>

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

// No palette in the table has this id, so GUIColorPreset::find gives nullptr for it; load and
// printColors rely on that.
const QString customID = QStringLiteral("custom");

constexpr const char* presetKey = "guiColorPreset";
constexpr const char* colorsKey = "guiColors";
constexpr const char* usesDefaultBlueKey = "usesDefaultBlue";
constexpr const char* seaBackgroundKey = "seaBackground";

QColor colorOf(uint32_t word)
{
    // Only the low 24 bits are a colour; the alpha byte of QRgb is ignored.
    return QColor::fromRgb(static_cast<QRgb>(word & 0xFFFFFFu));
}

void printLine(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    // Flushed so that the line shows at once even when standard output is a pipe or a file, where
    // it would otherwise wait in the buffer.
    std::fflush(stdout);
}

// The stored custom colours: exactly three integers, each taken into the range
// of an unsigned 32-bit number.
std::optional<std::array<uint32_t, 3>> storedCustomHexes(const std::optional<nlohmann::json>& value)
{
    if (!value)
        return std::nullopt;
    const std::optional<std::vector<long long>> numbers = AppSettings::exactIntegers(&*value);
    if (!numbers || numbers->size() != 3)
        return std::nullopt;
    std::array<uint32_t, 3> hexes {};
    // Clamped before the cast, which would wrap: -1 becomes 0, not 0xFFFFFFFF. Bits above the low
    // 24 may remain, and colorOf drops them.
    for (size_t i = 0; i < 3; ++i)
        hexes[i] = static_cast<uint32_t>(std::clamp<long long>((*numbers)[i], 0, 0xFFFFFFFFLL));
    return hexes;
}

// Groups the palette file's colours by combination number, keeping only the
// groups of two or more. An entry without all four keys, or with a value of
// the wrong type, makes the whole file unreadable; an entry whose "rgb_array"
// does not hold exactly three values is left out.
std::vector<ThemeColors::Combination> readCombinations(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // The last argument turns exceptions off, so broken JSON gives a discarded value instead of a
    // throw.
    const nlohmann::json document = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    const nlohmann::json* colors = JsonFields::find(document, "colors");
    if (!colors || !colors->is_array())
        return {};

    // An ordered map, so the groups come out by ascending combination number. The index drawn in
    // randomize therefore means the same group for the same file.
    std::map<long long, ThemeColors::Combination> groups;
    std::vector<std::pair<ThemeColors::Entry, std::vector<long long>>> decoded;
    for (const nlohmann::json& entry : *colors) {
        const std::optional<QString> name = JsonFields::text(entry, "name");
        const std::optional<QString> hex = JsonFields::text(entry, "hex");
        const std::optional<std::vector<long long>> rgb = AppSettings::exactIntegers(JsonFields::find(entry, "rgb_array"));
        std::optional<std::vector<long long>> numbers = AppSettings::exactIntegers(JsonFields::find(entry, "combinations"));
        if (!name || !hex || !rgb || !numbers)
            return {};
        if (rgb->size() != 3)
            continue;
        ThemeColors::Entry colour { *name, *hex, {} };
        // word() shifts these values into place without masking, so one above 255 would spill into
        // its neighbour.
        for (size_t i = 0; i < 3; ++i)
            colour.rgb[i] = static_cast<int>(std::clamp<long long>((*rgb)[i], 0, 255));
        decoded.emplace_back(std::move(colour), std::move(*numbers));
    }
    // A colour is copied into the group of each number it lists, so it can belong to several
    // combinations.
    for (const auto& [colour, numbers] : decoded) {
        for (long long number : numbers)
            groups[number].push_back(colour);
    }

    std::vector<ThemeColors::Combination> result;
    for (auto& [number, group] : groups) {
        if (group.size() >= 2)
            result.push_back(std::move(group));
    }
    return result;
}

QString describe(const ThemeColors::Entry& entry)
{
    return entry.name + QLatin1Char(' ') + entry.hex
        + QStringLiteral(" rgb(%1, %2, %3)").arg(entry.rgb[0]).arg(entry.rgb[1]).arg(entry.rgb[2]);
}

} // namespace

// Example: 61, 140, 242 gives 0x3D8CF2. It relies on each part being 0 to 255.
uint32_t ThemeColors::Entry::word() const
{
    return static_cast<uint32_t>(rgb[0]) << 16 | static_cast<uint32_t>(rgb[1]) << 8 | static_cast<uint32_t>(rgb[2]);
}

QString ThemeColors::defaultPaletteFile()
{
    return QStringLiteral(":/colors.json");
}

ThemeColors::ThemeColors(PreferenceStore& store, QString paletteFile, QObject* parent)
    : QObject(parent)
    , store_(store)
    , paletteFile_(std::move(paletteFile))
{
    // A complete palette is in place before load runs, so the setters there compare against real
    // values. Signals sent during construction reach nobody, as nothing can be connected yet.
    const GUIColorPreset& first = GUIColorPreset::all().front();
    currentHexes_ = first.hexes;
    presetID_ = first.id;
    accent_ = colorOf(first.hexes[0]);
    modulation_ = colorOf(first.hexes[1]);
    evolve_ = colorOf(first.hexes[2]);
    load();
    // The handler can outlive this object; the QPointer turns null when the theme is destroyed,
    // and the reset then does nothing.
    AppSettings::setThemeColorsResetHandler([theme = QPointer<ThemeColors>(this)] {
        if (theme)
            theme->resetToDefaults();
    });
}

void ThemeColors::load()
{
    const std::optional<nlohmann::json> usesBlue = store_.value(usesDefaultBlueKey);
    // A missing value and one that isn't a boolean both read as true.
    setUsesDefaultBlue(!usesBlue || !usesBlue->is_boolean() || usesBlue->get<bool>());

    const std::optional<nlohmann::json> background = store_.value(seaBackgroundKey);
    // The conditional covers a missing value, value_or also one that fromJson can't read.
    setSeaBackground((background ? SeaBackground::fromJson(*background) : std::nullopt).value_or(SeaBackground {}));

    const std::optional<nlohmann::json> storedID = store_.value(presetKey);
    QString id = storedID && storedID->is_string() ? QString::fromStdString(storedID->get<std::string>())
                                                   : GUIColorPreset::all().front().id;
    // A stored "default" means the classic palette here, not the first one in the table. The store
    // keeps the old text.
    if (id == QStringLiteral("default"))
        id = QStringLiteral("classic");

    // Without three valid stored colours the id stays "custom", which the table doesn't know, so
    // the code below falls back to the first palette.
    if (id == customID) {
        if (const std::optional<std::array<uint32_t, 3>> hexes = storedCustomHexes(store_.value(colorsKey))) {
            applyHexes(*hexes, customID, false);
            return;
        }
    }
    const GUIColorPreset* preset = GUIColorPreset::find(id);
    if (!preset)
        preset = &GUIColorPreset::all().front();
    applyHexes(preset->hexes, preset->id, false);
}

void ThemeColors::setUsesDefaultBlue(bool uses)
{
    if (setIfChanged(usesDefaultBlue_, uses))
        emit usesDefaultBlueChanged(usesDefaultBlue_);
}

void ThemeColors::setSeaBackground(const SeaBackground& background)
{
    if (setIfChanged(seaBackground_, background))
        emit seaBackgroundChanged(seaBackground_);
}

// The signals go out one by one as the members change: a slot on accentChanged still reads the old
// modulation(), evolve() and presetID(), but already the new currentHexes(). The store is written
// after all of them.
void ThemeColors::applyHexes(const std::array<uint32_t, 3>& hexes, const QString& id, bool store)
{
    currentHexes_ = hexes;
    // Names belong to a random palette only. For the custom id they are left alone here, and
    // randomize sets them after this call.
    if (id != customID)
        randomNames_.reset();
    if (setIfChanged(accent_, colorOf(hexes[0])))
        emit accentChanged(accent_);
    if (setIfChanged(modulation_, colorOf(hexes[1])))
        emit modulationChanged(modulation_);
    if (setIfChanged(evolve_, colorOf(hexes[2])))
        emit evolveChanged(evolve_);
    // From one random palette to the next the id stays "custom", so only the colour signals are
    // sent.
    if (setIfChanged(presetID_, id))
        emit presetIDChanged(presetID_);
    if (store) {
        store_.setValue(presetKey, id.toStdString());
        store_.setValue(colorsKey, nlohmann::json::array({ hexes[0], hexes[1], hexes[2] }));
    }
}

void ThemeColors::selectPreset(const QString& id)
{
    if (const GUIColorPreset* preset = GUIColorPreset::find(id))
        applyHexes(preset->hexes, preset->id, true);
}

void ThemeColors::resetToDefaults()
{
    const GUIColorPreset& first = GUIColorPreset::all().front();
    // Applied without storing, since the keys are removed next. With no keys left, the next start
    // reads the defaults of that time instead of a saved copy.
    applyHexes(first.hexes, first.id, false);
    store_.remove(presetKey);
    store_.remove(colorsKey);
    setUsesDefaultBlue(true);
    store_.remove(usesDefaultBlueKey);
    setSeaBackground(SeaBackground {});
    store_.remove(seaBackgroundKey);
}

const std::vector<ThemeColors::Combination>& ThemeColors::combinations()
{
    // The optional tells "not read yet" from "read, but empty", so a failed read isn't repeated at
    // each call.
    if (!combinations_)
        combinations_ = readCombinations(paletteFile_);
    return *combinations_;
}

const std::vector<ThemeColors::Combination>& ThemeColors::twoColorCombinations()
{
    if (!twoColorCombinations_) {
        twoColorCombinations_.emplace();
        std::ranges::copy_if(combinations(), std::back_inserter(*twoColorCombinations_),
            [](const Combination& group) { return group.size() == 2; });
    }
    return *twoColorCombinations_;
}

const std::vector<ThemeColors::Combination>& ThemeColors::threeColorCombinations()
{
    if (!threeColorCombinations_) {
        threeColorCombinations_.emplace();
        // readCombinations has dropped groups below two, so this list and the pairs together hold
        // every combination.
        std::ranges::copy_if(combinations(), std::back_inserter(*threeColorCombinations_),
            [](const Combination& group) { return group.size() > 2; });
    }
    return *threeColorCombinations_;
}

void ThemeColors::randomize(int count)
{
    const std::vector<Combination>& choices = count == 2 ? twoColorCombinations() : threeColorCombinations();
    // Without a choice the current palette, its names and the store stay as they are.
    if (choices.empty()) {
        printLine(QStringLiteral("Random GUI colors: colors.json could not be loaded"));
        return;
    }
    RandomSource& random = systemRandom();
    // A copy, because the shuffle below must not reorder the kept list. The upper bound is
    // inclusive, hence size() - 1, which needs the check for empty above.
    Combination group = choices[random.uniformInclusive(choices.size() - 1)];
    // With three colours, i = 2 draws from 0 to 2, then i = 1 from 0 to 1. In a group of four or
    // more, the shuffle also decides which three are used.
    for (size_t i = group.size() - 1; i > 0; --i)
        std::swap(group[i], group[random.uniformInclusive(i)]);

    // A pair has no third colour: its first one is also the evolve colour.
    const std::array<const Entry*, 3> picked { &group[0], &group[1], group.size() > 2 ? &group[2] : &group[0] };
    applyHexes({ picked[0]->word(), picked[1]->word(), picked[2]->word() }, customID, true);
    randomNames_ = std::array<QString, 3> { picked[0]->name, picked[1]->name, picked[2]->name };

    printLine(QStringLiteral("Random GUI colors"));
    printLine(QStringLiteral("  accent     (knob rings):          ") + describe(*picked[0]));
    printLine(QStringLiteral("  modulation (LFO ring and curves):  ") + describe(*picked[1]));
    printLine(QStringLiteral("  evolve     (Evolve, Deviation):    ") + describe(*picked[2]));
}

QString ThemeColors::printColors() const
{
    // No palette is found for "custom", so the heading says "Random", also after a restart, when
    // the colour names are gone.
    const GUIColorPreset* preset = GUIColorPreset::find(presetID_);
    QStringList lines { QStringLiteral("Tidewhelk GUI colors: ") + (preset ? preset->name : QStringLiteral("Random")) };
    static const std::array<QString, 3> labels { QStringLiteral("Accent (knob rings)"),
        QStringLiteral("Modulation (LFO)"), QStringLiteral("Evolve (button, Deviation)") };
    for (size_t i = 0; i < 3; ++i) {
        const QColor colour = colorOf(currentHexes_[i]);
        // Each arg fills the lowest marker left, so the calls must keep this order. The padding
        // restores leading zeros: 0x00F5D4 prints as "f5d4", then becomes "00F5D4".
        QString line = QStringLiteral("%1: rgb(%2, %3, %4)  #%5")
                           .arg(labels[i])
                           .arg(colour.red())
                           .arg(colour.green())
                           .arg(colour.blue())
                           .arg(QString::number(currentHexes_[i] & 0xFFFFFFu, 16).rightJustified(6, QLatin1Char('0')).toUpper());
        if (randomNames_)
            line += QStringLiteral(" (") + (*randomNames_)[i] + QLatin1Char(')');
        lines.append(line);
    }
    return lines.join(QLatin1Char('\n'));
}

// modulation_ itself is untouched, so switching the blue off brings the palette's colour back. A
// view showing this colour has to follow both modulationChanged and usesDefaultBlueChanged.
QColor ThemeColors::displayedModulation() const
{
    return usesDefaultBlue_ ? colorOf(defaultBlue) : modulation_;
}

QColor ThemeColors::color(ChosenColor chosen) const
{
    switch (chosen) {
    // The first two are fixed; the other three follow the current palette. samplerBlue doesn't
    // depend on usesDefaultBlue.
    case ChosenColor::green: return colorOf(standardGreen);
    case ChosenColor::samplerBlue: return colorOf(defaultBlue);
    case ChosenColor::color1: return accent_;
    case ChosenColor::color2: return modulation_;
    case ChosenColor::color3: return evolve_;
    }
    return accent_;
}
