/*
 * Checks how stored preferences turn into typed settings, how a reset clears them and how the
 * enumerations are spelled. A table pairs raw JSON with the value expected back; each row has its
 * own scoped store and is read through readAccessor, which maps the key to the AppSettings getter.
 * The reset test watches the store's change signal and the theme handler to see what is removed
 * and in which order.
 */
#include "core/AppSettings.h"
#include "core/PreferenceStore.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace {

using Reading = std::variant<bool, int, double, std::string>;

// Keeps the getter's own return type in the variant, so a test sees type as well as value;
// enumerations come back as raw strings. An unknown key records a failure, so a table row with a
// new key needs a line here.
Reading readAccessor(const std::string& key)
{
    if (key == "numberingPosition") return std::string(rawValue(AppSettings::numberingPosition()));
    if (key == "exportSubfolders") return AppSettings::exportSubfolders();
    if (key == "exportFormat") return std::string(rawValue(AppSettings::exportFormat()));
    if (key == "exportBitDepth") return std::string(rawValue(AppSettings::exportBitDepth()));
    if (key == "maxFileSeconds") return AppSettings::maxFileSeconds();
    if (key == "mainVolumeDB") return AppSettings::mainVolumeDB();
    if (key == "trimSilenceSeconds") return AppSettings::trimSilenceSeconds();
    if (key == "maxFeedbackIterations") return AppSettings::maxFeedbackIterations();
    if (key == "normalizeRenders") return AppSettings::normalizeRenders();
    if (key == "creatureDepthEffects") return AppSettings::creatureDepthEffects();
    if (key == "maxCreaturesOnScreen") return AppSettings::maxCreaturesOnScreen();
    if (key == "marineSnowVisible") return AppSettings::marineSnowVisible();
    if (key == "creatureHabitatBoundary") return AppSettings::creatureHabitatBoundary();
    if (key == "waveformOpacity") return AppSettings::waveformOpacity();
    if (key == "waveformColor") return std::string(rawValue(AppSettings::waveformColor()));
    if (key == "autoExport") return AppSettings::autoExport();
    if (key == "devTabVisible") return AppSettings::devTabVisible();
    if (key == "lfoRateInSeconds") return AppSettings::lfoRateInSeconds();
    ADD_FAILURE() << "no accessor for " << key;
    return false;
}

struct SettingCase {
    std::string key;
    nlohmann::json stored; // null: key absent
    // Must hold the getter's own type: 15.0 for maxFileSeconds, since a plain 15 would make an
    // int, which never equals a double here.
    Reading expected;
};

TEST(AppSettings, ReadsDefaultsClampsAndTypeRules)
{
    const nlohmann::json absent;
    // Numbers out of range are clamped, 500 seconds to 120, while unsuitable values give the
    // default: 1.5 is not rounded but gives 15, and so do "30", true and 1e300. A whole 42.0
    // passes, and the volume takes integers too. A boolean setting rejects 0 and "false", and raw
    // names are case-sensitive, so "WAV" gives aif.
    const SettingCase cases[] = {
        // Defaults of an empty store.
        { "numberingPosition", absent, std::string("before") },
        { "exportSubfolders", absent, true },
        { "exportFormat", absent, std::string("aif") },
        { "exportBitDepth", absent, std::string("sixteen") },
        { "maxFileSeconds", absent, 15.0 },
        { "mainVolumeDB", absent, 0.0 },
        { "trimSilenceSeconds", absent, 0.3 },
        { "maxFeedbackIterations", absent, 10 },
        { "normalizeRenders", absent, true },
        { "creatureDepthEffects", absent, true },
        { "maxCreaturesOnScreen", absent, 160 },
        { "marineSnowVisible", absent, true },
        { "creatureHabitatBoundary", absent, 0.1 },
        { "waveformOpacity", absent, 0.75 },
        { "waveformColor", absent, std::string("white") },
        { "autoExport", absent, false },
        { "devTabVisible", absent, false },
        { "lfoRateInSeconds", absent, false },
        // Stored values and clamps.
        { "numberingPosition", "after", std::string("after") },
        { "numberingPosition", "After", std::string("before") },
        { "exportFormat", "wav", std::string("wav") },
        { "exportFormat", "WAV", std::string("aif") },
        { "exportBitDepth", "twentyFour", std::string("twentyFour") },
        { "exportBitDepth", "thirtyTwoFloat", std::string("thirtyTwoFloat") },
        { "exportBitDepth", "32", std::string("sixteen") },
        { "waveformColor", "inverted", std::string("inverted") },
        { "waveformColor", "red", std::string("white") },
        { "maxFileSeconds", 0, 1.0 },
        { "maxFileSeconds", 500, 120.0 },
        { "maxFileSeconds", 42, 42.0 },
        { "maxFileSeconds", 42.0, 42.0 },
        { "maxFileSeconds", 1.5, 15.0 },
        { "maxFileSeconds", "30", 15.0 },
        { "maxFileSeconds", true, 15.0 },
        { "maxFileSeconds", 1e300, 15.0 },
        { "maxFeedbackIterations", -3, 1 },
        { "maxFeedbackIterations", 1000, 100 },
        { "maxCreaturesOnScreen", 5, 10 },
        { "mainVolumeDB", 6, 0.0 },
        { "mainVolumeDB", -100, -60.0 },
        { "mainVolumeDB", -6.5, -6.5 },
        { "creatureHabitatBoundary", 0.9, 0.7 },
        { "waveformOpacity", 1.5, 1.0 },
        { "trimSilenceSeconds", 0.01, 0.1 },
        { "trimSilenceSeconds", 11, 10.0 },
        { "trimSilenceSeconds", "0.5", 0.3 },
        { "normalizeRenders", false, false },
        { "normalizeRenders", 0, true },
        { "normalizeRenders", "false", true },
        { "autoExport", true, true },
        { "lfoRateInSeconds", true, true },
    };
    for (const SettingCase& c : cases) {
        // Made anew for each row, so no row depends on what an earlier one stored.
        ScopedPreferenceStore preferences;
        if (!c.stored.is_null())
            preferences.store().setValue(c.key, c.stored);
        const Reading read = readAccessor(c.key);
        // Doubles are compared within a few units in the last place, and std::get throws if the
        // getter gave another type. The rest compare as variants, which must match in alternative
        // and value.
        if (std::holds_alternative<double>(c.expected))
            EXPECT_DOUBLE_EQ(std::get<double>(read), std::get<double>(c.expected)) << c.key << " = " << c.stored;
        else
            EXPECT_EQ(read, c.expected) << c.key << " = " << c.stored;
    }
}

TEST(AppSettings, DefaultsRemovesTheResetListAndKeepsTheRest)
{
    ScopedPreferenceStore preferences;
    PreferenceStore& store = preferences.store();
    for (const std::string& key : AppSettings::resetKeys())
        store.setValue(key, "something");
    // These three keys must outlive the reset. The first two differ from their defaults, 0 and
    // false, so a reset that touched them would show below.
    store.setValue("mainVolumeDB", -12.0);
    store.setValue("devTabVisible", true);
    store.setValue("pluginRegistry", "[]");

    std::vector<std::string> removedOrder;
    // Connected after the writes above, so that removedOrder records only what the reset changes.
    QObject::connect(&store, &PreferenceStore::valueChanged,
        [&](const QString& key) { removedOrder.push_back(key.toStdString()); });
    int themeResets = 0;
    // The count taken inside the handler shows that the keys have all been reported before the
    // theme is reset.
    AppSettings::setThemeColorsResetHandler([&] {
        EXPECT_EQ(removedOrder.size(), AppSettings::resetKeys().size()) << "theme reset runs after the keys";
        ++themeResets;
    });

    AppSettings::resetToDefaults();
    // The handler captures locals by reference, so it is replaced by an empty one before they go
    // out of scope.
    AppSettings::setThemeColorsResetHandler({});

    // Pins the length of the list: adding or dropping a reset key means changing this number.
    EXPECT_EQ(AppSettings::resetKeys().size(), 28u);
    // Equal vectors mean one signal per key, in list order, and none for other keys.
    EXPECT_EQ(removedOrder, AppSettings::resetKeys());
    EXPECT_EQ(themeResets, 1);
    EXPECT_DOUBLE_EQ(AppSettings::mainVolumeDB(), -12.0);
    EXPECT_TRUE(AppSettings::devTabVisible());
    EXPECT_TRUE(store.contains("pluginRegistry"));
    EXPECT_EQ(AppSettings::exportFormat(), ExportFormat::aif);
}

TEST(AppSettings, EnumerationsListCasesLabelsAndRawValues)
{
    EXPECT_EQ(label(NumberingPosition::before), QStringLiteral("Before Name"));
    EXPECT_EQ(label(NumberingPosition::after), QStringLiteral("After Name"));
    EXPECT_EQ(label(ExportFormat::aif), QStringLiteral(".aif"));
    EXPECT_EQ(label(ExportFormat::wav), QStringLiteral(".wav"));
    EXPECT_EQ(label(ExportBitDepth::sixteen), QStringLiteral("16-bit"));
    EXPECT_EQ(label(ExportBitDepth::twentyFour), QStringLiteral("24-bit"));
    EXPECT_EQ(label(ExportBitDepth::thirtyTwoFloat), QStringLiteral("32-bit float"));
    const char* colourLabels[] = { "White", "Blue", "Creatures", "Inverted" };
    const char* colourRaw[] = { "white", "blue", "creatures", "inverted" };
    // Both arrays are read by the index of allWaveformColorModes, so its order is fixed here; a
    // fifth mode needs an entry in each, or the loop reads past their ends.
    for (size_t i = 0; i < allWaveformColorModes.size(); ++i) {
        EXPECT_EQ(label(allWaveformColorModes[i]), QString::fromLatin1(colourLabels[i]));
        EXPECT_EQ(rawValue(allWaveformColorModes[i]), colourRaw[i]);
    }
}

} // namespace
