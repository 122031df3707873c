/*
 * Checks how ThemeColors picks, reports, stores and rereads the three theme colours and the sea
 * background. Each test builds a theme over a shared preference store, some with a palette file
 * written for the occasion, then changes it and compares the shown colours, the signal counts and
 * the stored keys. Random choices draw from a scripted source that must be installed before
 * randomize is called, which makes their results exact. The last test reads the application's own
 * palette file.
 */
#include "app/theme/GUIColorPreset.h"
#include "app/theme/ThemeColors.h"
#include "core/AppSettings.h"
#include "core/PreferenceStore.h"
#include "support/ScriptedRandomSource.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

namespace {

using Hexes = std::array<uint32_t, 3>;

// Three 0xRRGGBB words in the order accent, modulation, evolve. These are the colours of a first
// start.
const Hexes cherry { 0xE5446D, 0xFF9F68, 0x4ECDC4 };
const Hexes classic { 0x3D8CF2, 0xFF9500, 0x30D158 };

Hexes shownHexes(const ThemeColors& theme)
{
    // QColor::rgb() puts the alpha in the top byte, so cherry's accent reads 0xFFE5446D. The mask
    // leaves 0xE5446D, which can be compared with the tables.
    return { theme.accent().rgb() & 0xFFFFFFu, theme.modulation().rgb() & 0xFFFFFFu, theme.evolve().rgb() & 0xFFFFFFu };
}

// Every published signal of one theme, counted.
struct ThemeSpies {
    // Connects at construction, so tests create it after the changes they do not want counted.
    explicit ThemeSpies(ThemeColors& theme)
        : accent(&theme, &ThemeColors::accentChanged)
        , modulation(&theme, &ThemeColors::modulationChanged)
        , evolve(&theme, &ThemeColors::evolveChanged)
        , usesDefaultBlue(&theme, &ThemeColors::usesDefaultBlueChanged)
        , seaBackground(&theme, &ThemeColors::seaBackgroundChanged)
        , presetID(&theme, &ThemeColors::presetIDChanged)
    {
    }
    // Used to show that a refused or repeated choice sends no signal at all.
    qsizetype total() const
    {
        return accent.count() + modulation.count() + evolve.count() + usesDefaultBlue.count() + seaBackground.count()
            + presetID.count();
    }
    QSignalSpy accent, modulation, evolve, usesDefaultBlue, seaBackground, presetID;
};

class ThemeColorsTest : public ::testing::Test {
protected:
    QString writePalette(const QByteArray& contents)
    {
        // The counter goes up before use, giving colors-1.json, colors-2.json and so on, so
        // several palettes in one test do not overwrite each other.
        const QString path = folder.filePath(QStringLiteral("colors-%1.json").arg(++paletteCount));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        return path;
    }

    // Collects only the keys that are present. An empty object therefore means that nothing is
    // stored, and a key that was added or lost shows up in a comparison.
    nlohmann::json storedValues()
    {
        nlohmann::json values = nlohmann::json::object();
        for (const char* key : { "guiColorPreset", "guiColors", "usesDefaultBlue", "seaBackground" }) {
            if (const auto value = prefs.store().value(key))
                values[key] = *value;
        }
        return values;
    }

    // The theme's store is the shared one, so the Settings window's Defaults
    // action (AppSettings::resetToDefaults) reaches it.
    ScopedPreferenceStore prefs;
    QTemporaryDir folder;
    int paletteCount = 0;
};

// Three pairs and a group of four; "Mist" belongs to no group and "Odd" has
// four channel values, so neither takes part.
const QByteArray smallPalette = R"({"colors": [
    {"name": "Ink", "hex": "#102030", "rgb_array": [16, 32, 48], "combinations": [1, 4]},
    {"name": "Rust", "hex": "#A04010", "rgb_array": [160, 64, 16], "combinations": [1, 4]},
    {"name": "Moss", "hex": "#40A050", "rgb_array": [64, 160, 80], "combinations": [4]},
    {"name": "Sky", "hex": "#80C0F0", "rgb_array": [128, 192, 240], "combinations": [4, 7]},
    {"name": "Mist", "hex": "#EEEEEE", "rgb_array": [238, 238, 238], "combinations": [9]},
    {"name": "Odd", "hex": "#010203", "rgb_array": [1, 2, 3, 4], "combinations": [7]}
]})";

TEST_F(ThemeColorsTest, FirstStartShowsCherryAndStoresNothing)
{
    ThemeColors theme(prefs.store());
    EXPECT_EQ(shownHexes(theme), cherry);
    EXPECT_EQ(theme.currentHexes(), cherry);
    EXPECT_EQ(theme.presetID(), QStringLiteral("cherry"));
    EXPECT_TRUE(theme.usesDefaultBlue());
    // A default-constructed SeaBackground is the value used when nothing is stored.
    EXPECT_EQ(theme.seaBackground(), SeaBackground {});
    EXPECT_EQ(theme.randomNames(), std::nullopt);
    EXPECT_EQ(storedValues(), nlohmann::json::object());
}

TEST_F(ThemeColorsTest, EveryPresetIsAppliedStoredAndReadBack)
{
    // The rows follow the order of GUIColorPreset::all(), because the loop compares both lists by
    // index.
    const std::vector<std::tuple<const char*, const char*, Hexes>> expected {
        { "cherry", "Cherry", cherry },
        { "ocean", "Ocean", { 0x2EC4B6, 0xF4A261, 0x5AA9E6 } },
        { "forest", "Forest", { 0x6BBF59, 0xE9C46A, 0x2A9D8F } },
        { "lavender", "Lavender", { 0xA78BFA, 0xF9A8D4, 0x67E8F9 } },
        { "neon", "Neon", { 0x00F5D4, 0xFEE440, 0xF15BB5 } },
        { "candy", "Candy", { 0xF15BB5, 0x9B5DE5, 0x00BBF9 } },
        { "arctic", "Arctic", { 0x7DD3FC, 0xFDE68A, 0xA7F3D0 } },
        { "softPink", "Soft Pink", { 0xD99E73, 0xB5FFC2, 0xB08699 } },
        { "citrine", "Citrine", { 0x7E8743, 0x4F8FE6, 0xFF3319 } },
        { "pinkGreen", "Pink & Green", { 0xFF7399, 0x00D973, 0xFF7399 } },
        { "glaucous", "Glaucous", { 0xA6E6DB, 0x681916, 0xC9303E } },
        { "dusky", "Dusky", { 0xBFABCC, 0x00592E, 0xFFAB00 } },
        { "classic", "Classic", classic },
    };
    // Checked first and fatally, since a shorter preset list would be read past its end below.
    ASSERT_EQ(GUIColorPreset::all().size(), expected.size());
    ThemeColors theme(prefs.store());
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto& [id, name, hexes] = expected[i];
        SCOPED_TRACE(id);
        EXPECT_EQ(GUIColorPreset::all()[i].id, QLatin1String(id));
        // The first row chooses cherry, which is already shown but not yet stored. The choice must
        // still be written.
        theme.selectPreset(QLatin1String(id));
        EXPECT_EQ(shownHexes(theme), hexes);
        EXPECT_EQ(theme.presetID(), QLatin1String(id));
        EXPECT_EQ(prefs.store().value("guiColorPreset"), nlohmann::json(id));
        // The colours are stored as an array of three whole numbers beside the identifier, also
        // for a named preset.
        EXPECT_EQ(prefs.store().value("guiColors"), nlohmann::json(hexes));
        EXPECT_TRUE(theme.printColors().startsWith(QStringLiteral("Tidewhelk GUI colors: ") + QLatin1String(name) + '\n'));

        // A second theme over the same store has only the stored values to go by, so this checks
        // the way back.
        ThemeColors reread(prefs.store());
        EXPECT_EQ(shownHexes(reread), hexes);
        EXPECT_EQ(reread.presetID(), QLatin1String(id));
    }
}

TEST_F(ThemeColorsTest, ChoosingTheShownOrAnUnknownPaletteChangesNothing)
{
    ThemeColors theme(prefs.store());
    theme.selectPreset(QStringLiteral("neon"));
    const nlohmann::json stored = storedValues();
    ThemeSpies spies(theme);
    theme.selectPreset(QStringLiteral("neon"));
    // Identifiers are compared with case, so the display name "Neon" is unknown.
    theme.selectPreset(QStringLiteral("Neon"));
    // "custom" is the identifier a random choice gets. It has no colours of its own and cannot be
    // chosen.
    theme.selectPreset(QStringLiteral("custom"));
    EXPECT_EQ(spies.total(), 0);
    EXPECT_EQ(theme.presetID(), QStringLiteral("neon"));
    EXPECT_EQ(storedValues(), stored);
}

TEST_F(ThemeColorsTest, ClassicReportIsExact)
{
    ThemeColors theme(prefs.store());
    theme.selectPreset(QStringLiteral("classic"));
    // The decimal and hex forms must agree: 3D, 8C and F2 are 61, 140 and 242. A named preset has
    // no colour names in brackets at the line ends.
    EXPECT_EQ(theme.printColors(),
        QStringLiteral("Tidewhelk GUI colors: Classic\n"
                       "Accent (knob rings): rgb(61, 140, 242)  #3D8CF2\n"
                       "Modulation (LFO): rgb(255, 149, 0)  #FF9500\n"
                       "Evolve (button, Deviation): rgb(48, 209, 88)  #30D158"));
}

// Stored values of the wrong shape read as the defaults and stay as they are.
TEST_F(ThemeColorsTest, ReadsStoredPreferencesAndToleratesBadShapes)
{
    struct Case {
        const char* what;
        nlohmann::json stored;
        Hexes hexes;
        const char* presetID;
        // The defaults let most rows leave out the last two fields; those rows expect the blue and
        // the sea to be unaffected.
        bool usesDefaultBlue = true;
        SeaBackground sea {};
    };
    SeaBackground plainSea;
    plainSea.useGradient = false;
    plainSea.angle = 10;
    // Complete apart from one key. The expected result is the whole default background, not the
    // stored one with a filled gap.
    nlohmann::json seaWithoutAngle = SeaBackground {}.toJson();
    seaWithoutAngle.erase("angle");
    nlohmann::json seaWithTextHue = plainSea.toJson();
    seaWithTextHue["hue1"] = "0.5";

    // Numbers outside the range are clamped, not wrapped: 4294967297 is 2^32 + 1 and shows white,
    // where wrapping would give 1. 1.0 passes as a whole number, but a single 2.5 or text refuses
    // all three colours. Stored colours count only together with "custom"; beside "ocean" they are
    // ignored.
    const Case cases[] = {
        { "default reads classic", { { "guiColorPreset", "default" } }, classic, "classic" },
        { "unknown id", { { "guiColorPreset", "sunset" } }, cherry, "cherry" },
        { "id not text", { { "guiColorPreset", 13 } }, cherry, "cherry" },
        { "custom colours",
            { { "guiColorPreset", "custom" }, { "guiColors", { 0x112233, 0x445566, 0x778899 } } },
            { 0x112233, 0x445566, 0x778899 }, "custom" },
        { "whole reals count as integers",
            { { "guiColorPreset", "custom" }, { "guiColors", { 1.0, 2.0, 3.0 } } }, { 1, 2, 3 }, "custom" },
        { "negative is black, above 32 bits is white",
            { { "guiColorPreset", "custom" }, { "guiColors", { -5, 4294967297LL, 0x00FF00 } } },
            { 0x000000, 0xFFFFFF, 0x00FF00 }, "custom" },
        { "two numbers", { { "guiColorPreset", "custom" }, { "guiColors", { 1, 2 } } }, cherry, "cherry" },
        { "four numbers", { { "guiColorPreset", "custom" }, { "guiColors", { 1, 2, 3, 4 } } }, cherry, "cherry" },
        { "a text among them", { { "guiColorPreset", "custom" }, { "guiColors", { 1, "2", 3 } } }, cherry, "cherry" },
        { "a fraction among them", { { "guiColorPreset", "custom" }, { "guiColors", { 1, 2.5, 3 } } }, cherry,
            "cherry" },
        { "colours as text", { { "guiColorPreset", "custom" }, { "guiColors", "1,2,3" } }, cherry, "cherry" },
        { "custom without colours", { { "guiColorPreset", "custom" } }, cherry, "cherry" },
        { "colours without custom", { { "guiColorPreset", "ocean" }, { "guiColors", { 1, 2, 3 } } },
            { 0x2EC4B6, 0xF4A261, 0x5AA9E6 }, "ocean" },
        { "default blue off", { { "usesDefaultBlue", false } }, cherry, "cherry", false },
        { "default blue as text", { { "usesDefaultBlue", "false" } }, cherry, "cherry", true },
        { "default blue as number", { { "usesDefaultBlue", 0 } }, cherry, "cherry", true },
        { "sea background", { { "seaBackground", plainSea.toJson() } }, cherry, "cherry", true, plainSea },
        { "sea background without a key", { { "seaBackground", seaWithoutAngle } }, cherry, "cherry" },
        { "sea background with a text", { { "seaBackground", seaWithTextHue } }, cherry, "cherry" },
        { "sea background as text", { { "seaBackground", "blue" } }, cherry, "cherry" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [key, value] : c.stored.items())
            prefs.store().setValue(key, value);
        {
            ThemeColors theme(prefs.store());
            EXPECT_EQ(shownHexes(theme), c.hexes);
            EXPECT_EQ(theme.presetID(), QLatin1String(c.presetID));
            EXPECT_EQ(theme.usesDefaultBlue(), c.usesDefaultBlue);
            EXPECT_EQ(theme.seaBackground(), c.sea);
            // The store must hold exactly what was put in. Even "default", which reads as classic,
            // is not rewritten under its new name.
            EXPECT_EQ(storedValues(), c.stored);
        }
        // Removes this case's keys so that the next one starts from an empty store. The inner
        // block has ended the theme by then.
        for (const auto& [key, value] : c.stored.items())
            prefs.store().remove(key);
    }
}

TEST_F(ThemeColorsTest, RandomPairUsesItsFirstColourForEvolveToo)
{
    ScriptedRandomSource random { 0, 0 }; // the first pair, its two colours swapped
    // Puts the scripted numbers in place of the random source until the test ends.
    ScopedRandomSource scoped(random);
    ThemeColors theme(prefs.store(), writePalette(smallPalette));
    // Only combination 1 has exactly two colours. Combination 7 would be Sky and Odd, but Odd is
    // left out and Sky alone is no pair.
    ASSERT_EQ(theme.twoColorCombinations().size(), 1u);

    // randomize writes its report to standard output, so the text is captured around the call.
    testing::internal::CaptureStdout();
    theme.randomize(2);
    const std::string printed = testing::internal::GetCapturedStdout();

    // All scripted numbers are used up, so the choice drew exactly one for the pair and one for
    // the order.
    EXPECT_EQ(random.remaining(), 0u);
    // The file lists Ink before Rust. Swapped, Rust is the accent, Ink the modulation, and Rust
    // serves again for evolve.
    const Hexes expected { 0xA04010, 0x102030, 0xA04010 };
    EXPECT_EQ(shownHexes(theme), expected);
    EXPECT_EQ(theme.presetID(), QStringLiteral("custom"));
    EXPECT_EQ(prefs.store().value("guiColorPreset"), nlohmann::json("custom"));
    EXPECT_EQ(prefs.store().value("guiColors"), nlohmann::json(expected));
    EXPECT_EQ(printed,
        "Random GUI colors\n"
        "  accent     (knob rings):          Rust #A04010 rgb(160, 64, 16)\n"
        "  modulation (LFO ring and curves):  Ink #102030 rgb(16, 32, 48)\n"
        "  evolve     (Evolve, Deviation):    Rust #A04010 rgb(160, 64, 16)\n");
    EXPECT_EQ(theme.printColors(),
        QStringLiteral("Tidewhelk GUI colors: Random\n"
                       "Accent (knob rings): rgb(160, 64, 16)  #A04010 (Rust)\n"
                       "Modulation (LFO): rgb(16, 32, 48)  #102030 (Ink)\n"
                       "Evolve (button, Deviation): rgb(160, 64, 16)  #A04010 (Rust)"));

    // A named palette drops the names; a restart brings the colours back
    // without them.
    ThemeColors restarted(prefs.store());
    // The store keeps the three numbers but not the names, so the restarted theme shows the same
    // colours without them.
    EXPECT_EQ(shownHexes(restarted), expected);
    EXPECT_EQ(restarted.randomNames(), std::nullopt);
    EXPECT_FALSE(restarted.printColors().contains(QStringLiteral("(Rust)")));
    // The first theme still has its names, and choosing a named palette must clear them.
    theme.selectPreset(QStringLiteral("classic"));
    EXPECT_EQ(theme.randomNames(), std::nullopt);
    EXPECT_FALSE(theme.printColors().contains(QStringLiteral("Rust")));
}

TEST_F(ThemeColorsTest, RandomThreeTakesTheFirstThreeAfterAScriptedShuffle)
{
    // Group 4 (Ink, Rust, Moss, Sky); the shuffle swaps position 3 with 0,
    // then 2 with 2, then 1 with 0: Rust, Sky, Moss, Ink.
    ScriptedRandomSource random { 0, 0, 2, 0 };
    // The first scripted number picks the group; the other three are the partners of the shuffle's
    // swaps.
    ScopedRandomSource scoped(random);
    ThemeColors theme(prefs.store(), writePalette(smallPalette));
    ASSERT_EQ(theme.threeColorCombinations().size(), 1u);
    // A group of four also counts among the threes, because three colours are taken from it after
    // the shuffle.
    ASSERT_EQ(theme.threeColorCombinations()[0].size(), 4u);

    ThemeSpies spies(theme);
    testing::internal::CaptureStdout();
    theme.randomize(3);
    // Ends the capture; the text itself is not needed here.
    testing::internal::GetCapturedStdout();

    EXPECT_EQ(random.remaining(), 0u);
    // The first three of the shuffled four are used, so Ink, now last, drops out.
    EXPECT_EQ(shownHexes(theme), (Hexes { 0xA04010, 0x80C0F0, 0x40A050 }));
    EXPECT_EQ(theme.randomNames(), (std::array<QString, 3> { "Rust", "Sky", "Moss" }));
    // One random choice announces each changed value once, with no steps in between.
    EXPECT_EQ(spies.accent.count(), 1);
    EXPECT_EQ(spies.modulation.count(), 1);
    EXPECT_EQ(spies.evolve.count(), 1);
    EXPECT_EQ(spies.presetID.count(), 1);
}

TEST_F(ThemeColorsTest, GroupsTheFileAndClampsChannels)
{
    const QByteArray palette = R"({"colors": [
        {"name": "Hot", "hex": "#FF0080", "rgb_array": [300, -4, 128], "combinations": [2]},
        {"name": "Cold", "hex": "#0000FF", "rgb_array": [0, 0, 255], "combinations": [2, 3]},
        {"name": "Dim", "hex": "#101010", "rgb_array": [16, 16, 16], "combinations": [3, 5]},
        {"name": "Pale", "hex": "#F0F0F0", "rgb_array": [240, 240, 240], "combinations": [3]}
    ], "version": 2})";
    ThemeColors theme(prefs.store(), writePalette(palette));
    const auto& groups = theme.combinations();
    // Combination 2 has Hot and Cold, combination 3 has Cold, Dim and Pale. The groups come in the
    // order of their numbers.
    ASSERT_EQ(groups.size(), 2u); // combination 5 has one colour
    ASSERT_EQ(groups[0].size(), 2u);
    // 300 becomes 255 and -4 becomes 0, while 128 stays.
    EXPECT_EQ(groups[0][0].rgb, (std::array<int, 3> { 255, 0, 128 }));
    // The clamped channels joined as one word: FF, 00 and 80.
    EXPECT_EQ(groups[0][0].word(), 0xFF0080u);
    EXPECT_EQ(groups[0][1].name, QStringLiteral("Cold"));
    ASSERT_EQ(groups[1].size(), 3u);
    // Within a group the colours keep the order of the file.
    EXPECT_EQ(groups[1][2].name, QStringLiteral("Pale"));
    EXPECT_EQ(theme.twoColorCombinations().size(), 1u);
    EXPECT_EQ(theme.threeColorCombinations().size(), 1u);
}

// The palette stays and nothing is stored or announced.
TEST_F(ThemeColorsTest, UnusablePaletteFilesOnlyPrintALine)
{
    // A well-formed file that has a pair but no group of three, so it fails only when three
    // colours are asked for.
    const QByteArray pairsOnly
        = R"({"colors": [{"name": "A", "hex": "#000001", "rgb_array": [0, 0, 1], "combinations": [1]},
                         {"name": "B", "hex": "#000002", "rgb_array": [0, 0, 2], "combinations": [1]}]})";
    const QByteArray withoutHex
        = R"({"colors": [{"name": "A", "hex": "#000001", "rgb_array": [0, 0, 1], "combinations": [1]},
                         {"name": "B", "rgb_array": [0, 0, 2], "combinations": [1]}]})";
    const QByteArray fractionalChannel
        = R"({"colors": [{"name": "A", "hex": "#000001", "rgb_array": [0, 0, 1.5], "combinations": [1]},
                         {"name": "B", "hex": "#000002", "rgb_array": [0, 0, 2], "combinations": [1]}]})";
    struct Case {
        const char* what;
        QString path;
        // How many colours randomize is asked for, so each row can name the size its file does not
        // offer.
        int count;
    };
    const Case cases[] = {
        { "missing", folder.filePath(QStringLiteral("absent.json")), 2 },
        { "not JSON", writePalette("{\"colors\": [ {\"name\""), 2 },
        { "not an object", writePalette("[]"), 3 },
        { "an entry without hex", writePalette(withoutHex), 2 },
        { "a fractional channel", writePalette(fractionalChannel), 2 },
        { "no group of three", writePalette(pairsOnly), 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ThemeColors theme(prefs.store(), c.path);
        // Choosing a palette other than the default makes a silent fall back to cherry visible.
        theme.selectPreset(QStringLiteral("forest"));
        const nlohmann::json stored = storedValues();
        ThemeSpies spies(theme);
        // The second attempt shows that a failure is reported each time and not just at the first
        // call.
        for (int attempt = 0; attempt < 2; ++attempt) {
            testing::internal::CaptureStdout();
            theme.randomize(c.count);
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "Random GUI colors: colors.json could not be loaded\n");
        }
        EXPECT_EQ(spies.total(), 0);
        EXPECT_EQ(theme.presetID(), QStringLiteral("forest"));
        EXPECT_EQ(storedValues(), stored);
    }
}

TEST_F(ThemeColorsTest, DefaultsActionResetsTheThemeAndItsFourKeys)
{
    ScriptedRandomSource random { 0, 1 };
    ScopedRandomSource scoped(random);
    ThemeColors theme(prefs.store(), writePalette(smallPalette));
    SeaBackground sea;
    sea.hue1 = 0.1;
    theme.setUsesDefaultBlue(false);
    // The test writes the key itself beside calling the setter, so the four stored keys expected
    // below do not depend on what the setter stores.
    prefs.store().setValue("usesDefaultBlue", false);
    theme.setSeaBackground(sea);
    prefs.store().setValue("seaBackground", sea.toJson());
    testing::internal::CaptureStdout();
    theme.randomize(2);
    testing::internal::GetCapturedStdout();
    // Makes sure all four keys are present before the reset; otherwise finding none afterwards
    // would prove nothing.
    ASSERT_EQ(storedValues().size(), 4u);

    // The call is given no theme. The existing object has to follow through the shared store, and
    // its getters are checked without constructing a new one.
    AppSettings::resetToDefaults();

    EXPECT_EQ(shownHexes(theme), cherry);
    EXPECT_EQ(theme.presetID(), QStringLiteral("cherry"));
    EXPECT_EQ(theme.randomNames(), std::nullopt);
    EXPECT_TRUE(theme.usesDefaultBlue());
    EXPECT_EQ(theme.seaBackground(), SeaBackground {});
    EXPECT_EQ(storedValues(), nlohmann::json::object());
}

TEST_F(ThemeColorsTest, ChosenAndDisplayedColoursFollowTheTheme)
{
    ThemeColors theme(prefs.store());
    // While the default blue is on, the displayed modulation is this blue, although the modulation
    // colour itself is cherry's 0xFF9F68.
    EXPECT_EQ(theme.displayedModulation(), QColor(0x3D8CF2));
    theme.setUsesDefaultBlue(false);
    EXPECT_EQ(theme.displayedModulation(), theme.modulation());

    const std::optional<ChosenColor> color2 = chosenColorFromRawValue(QStringLiteral("color2"));
    // Fatal on a mismatch, because the optional is dereferenced in the next lines.
    ASSERT_EQ(color2, ChosenColor::color2);
    EXPECT_EQ(theme.color(*color2), QColor(0xFF9F68));
    // color1, color2 and color3 stand for accent, modulation and evolve, and follow the new
    // palette. The same stored choice therefore gives another colour.
    theme.selectPreset(QStringLiteral("dusky"));
    EXPECT_EQ(theme.color(*color2), QColor(0x00592E));
    EXPECT_EQ(theme.color(ChosenColor::color1), QColor(0xBFABCC));
    EXPECT_EQ(theme.color(ChosenColor::color3), QColor(0xFFAB00));
    // Green and the sampler blue are no part of the dusky palette and keep their own values under
    // it.
    EXPECT_EQ(theme.color(ChosenColor::green), QColor(0x30D158));
    EXPECT_EQ(theme.color(ChosenColor::samplerBlue), QColor(0x3D8CF2));

    // Going through all values checks that each one's text leads back to it, so a new value with a
    // missing or doubled text is noticed.
    for (ChosenColor value : allChosenColors)
        EXPECT_EQ(chosenColorFromRawValue(rawValue(value)), value);
    // The texts are matched with case, and an unknown one gives no value instead of a default.
    EXPECT_EQ(chosenColorFromRawValue(QStringLiteral("Color2")), std::nullopt);
    EXPECT_EQ(chosenColorFromRawValue(QStringLiteral("red")), std::nullopt);
}

TEST(SeaBackground, DefaultColoursAndGradientEndPoints)
{
    const SeaBackground sea;
    // The tolerance of one step per channel leaves room for rounding to whole channel values.
    EXPECT_NEAR(sea.color1().red(), 5, 1);
    EXPECT_NEAR(sea.color1().green(), 12, 1);
    EXPECT_NEAR(sea.color1().blue(), 31, 1);
    EXPECT_NEAR(sea.color2().blue(), 38, 1);
    EXPECT_EQ(SeaBackground::fromJson(sea.toJson()), sea);

    struct Case {
        double angle;
        QPointF start, end;
    };
    // Points lie in a unit square with y growing downwards, and the line runs through its centre:
    // 0 degrees goes from top to bottom, 90 from left to right. The start is (0.5 - 0.5 sin, 0.5 -
    // 0.5 cos); for 155 degrees, with sine 0.423 and cosine -0.906, that is (0.289, 0.953).
    const Case cases[] = {
        { 0, { 0.5, 0 }, { 0.5, 1 } },
        { 90, { 0, 0.5 }, { 1, 0.5 } },
        { 180, { 0.5, 1 }, { 0.5, 0 } },
        { 155, { 0.289, 0.953 }, { 0.711, 0.047 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        const auto [start, end] = seaGradientPoints(c.angle);
        // The table gives three decimals, hence the tolerance.
        EXPECT_NEAR(start.x(), c.start.x(), 0.001);
        EXPECT_NEAR(start.y(), c.start.y(), 0.001);
        EXPECT_NEAR(end.x(), c.end.x(), 0.001);
        EXPECT_NEAR(end.y(), c.end.y(), 0.001);
    }
}

// The palette file compiled into the application, read where the theme reads it.
TEST(ShippedPalette, EveryEntryIsCompleteAndBothGroupSizesExist)
{
    QFile file(ThemeColors::defaultPaletteFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Invalid JSON throws here and so fails the test.
    const nlohmann::json document = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd());
    ASSERT_TRUE(document.at("colors").is_array());
    ASSERT_FALSE(document.at("colors").empty());
    for (const nlohmann::json& entry : document.at("colors")) {
        SCOPED_TRACE(entry.dump());
        ASSERT_TRUE(entry.at("name").is_string());
        EXPECT_FALSE(entry.at("name").get<std::string>().empty());
        ASSERT_TRUE(entry.at("hex").is_string());
        const std::string hex = entry.at("hex").get<std::string>();
        // '#' and six digits. The length is fatal because the loop below cuts three pairs out of
        // the text.
        ASSERT_EQ(hex.size(), 7u);
        EXPECT_EQ(hex[0], '#');
        const nlohmann::json& rgb = entry.at("rgb_array");
        ASSERT_EQ(rgb.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            ASSERT_TRUE(rgb[i].is_number_integer());
            EXPECT_GE(rgb[i].get<int>(), 0);
            EXPECT_LE(rgb[i].get<int>(), 255);
            // The hex text and the channels must name the same colour. For "#A04010" and i = 1 the
            // two digits at position 3 are "40", which is 64.
            EXPECT_EQ(std::stoi(hex.substr(1 + 2 * i, 2), nullptr, 16), rgb[i].get<int>());
        }
        ASSERT_TRUE(entry.at("combinations").is_array());
        // An entry without a combination would belong to no group and could not be drawn.
        EXPECT_FALSE(entry.at("combinations").empty());
        for (const nlohmann::json& number : entry.at("combinations"))
            EXPECT_TRUE(number.is_number_integer());
    }

    PreferenceStore store;
    // Without a path argument the theme reads its default palette, which must offer groups for
    // both kinds of random choice.
    ThemeColors theme(store);
    EXPECT_FALSE(theme.twoColorCombinations().empty());
    EXPECT_FALSE(theme.threeColorCombinations().empty());
}

} // namespace
