/*
 * Checks how a colour file becomes a palette: which colours share a numbered combination, which
 * defaults stand in for a file that cannot be used, and which shades are derived. The fixture
 * writes small JSON files into a temporary folder, and a palette is built from each path. Tests of
 * random choice also install a source that picks a chosen candidate and records the bound of each
 * draw, so both the result and the number of candidates can be checked. The last test reads the
 * shared palette instead.
 */
#include "creatures/ColorPalette.h"

#include "core/RandomSource.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <string>
#include <vector>

namespace {

using Combinations = ColorPalette::Combinations;

// Answers every draw with `choose(upperBound)` and keeps the bounds asked for,
// so a test sees how many candidates each draw had.
class ChoosingRandomSource final : public RandomSource {
public:
    explicit ChoosingRandomSource(std::function<uint64_t(uint64_t)> choose) : choose_(std::move(choose)) { }

    // Not recorded in the bounds, so only bounded draws are counted by the tests.
    uint64_t next64() override { return 0; }
    uint64_t uniformInclusive(uint64_t upperBound) override
    {
        // The bound is inclusive: 2 means a choice among three candidates.
        bounds.push_back(upperBound);
        return choose_(upperBound);
    }

    std::vector<uint64_t> bounds;

private:
    std::function<uint64_t(uint64_t)> choose_;
};

class ColorPaletteTest : public ::testing::Test {
protected:
    // Each call gets a new file name, because several tests write more than one file before
    // reading them. The check is not fatal since a fatal one cannot be used in a function that
    // returns a value. The file is closed on return, so the palette reads complete contents.
    QString writeFile(const QByteArray& contents)
    {
        const QString path = folder.filePath(QStringLiteral("colors-%1.json").arg(++fileCount));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        return path;
    }

    // A palette of `count` grey colours with the given combination lists.
    QString writeColors(const std::vector<std::vector<int>>& combinations)
    {
        QByteArray json = R"({"colors": [)";
        for (size_t i = 0; i < combinations.size(); ++i) {
            json += i ? "," : "";
            // All entries have the same colour, and it comes from rgb_array: a later test expects
            // 10, 20, 30 and not the black of the hex text. Entries differ only in their position,
            // which is the index that combinations refer to.
            json += R"({"name": "c", "hex": "#000000", "rgb_array": [10, 20, 30], "combinations": [)";
            for (size_t k = 0; k < combinations[i].size(); ++k)
                json += (k ? "," : "") + QByteArray::number(combinations[i][k]);
            json += "]}";
        }
        json += "]}";
        return writeFile(json);
    }

    // A fatal check here leaves only this helper, so the caller wraps it in
    // ASSERT_NO_FATAL_FAILURE to stop as well. The grey is compared with a tolerance because
    // QColor stores its parts as 16-bit integers, which cannot hold 0.5 exactly.
    static void expectFallback(const ColorPalette& palette)
    {
        ASSERT_EQ(palette.colors().size(), 2u);
        EXPECT_EQ(palette.colors()[0], QColor::fromRgbF(1, 1, 1));
        EXPECT_NEAR(palette.colors()[1].redF(), 0.5, 1e-4);
        EXPECT_NEAR(palette.colors()[1].greenF(), 0.5, 1e-4);
        EXPECT_NEAR(palette.colors()[1].blueF(), 0.5, 1e-4);
        EXPECT_EQ(palette.combinations(), (Combinations { { 0, { 0, 1 } } }));
    }

    QTemporaryDir folder;
    int fileCount = 0;
};

TEST_F(ColorPaletteTest, CombinationsGroupColoursAndDropSingles)
{
    const ColorPalette palette(writeColors({ { 1, 2 }, { 1 }, { 2, 3 } }));
    EXPECT_EQ(palette.colors().size(), 3u);
    // Colours 0 and 1 name combination 1, and colours 0 and 2 name combination 2. Only colour 2
    // names combination 3, so that one is dropped.
    EXPECT_EQ(palette.combinations(), (Combinations { { 1, { 0, 1 } }, { 2, { 0, 2 } } }));
}

TEST_F(ColorPaletteTest, AnyIntegersNumberCombinations)
{
    const ColorPalette palette(writeColors({ { -4, 1000000 }, { 1000000 }, { -4, 7 }, { 7 } }));
    EXPECT_EQ(palette.combinations(), (Combinations { { -4, { 0, 2 } }, { 7, { 2, 3 } }, { 1000000, { 0, 1 } } }));
}

TEST_F(ColorPaletteTest, NoPairKeepsTheColoursWithCombinationZero)
{
    // Each number has a single colour and is dropped, which leaves none. Combination 0 with the
    // first two colours then takes their place, while the colours read from the file stay.
    const ColorPalette palette(writeColors({ { 1 }, { 2 }, { 3 } }));
    EXPECT_EQ(palette.colors().size(), 3u);
    EXPECT_EQ(palette.combinations(), (Combinations { { 0, { 0, 1 } } }));
}

TEST_F(ColorPaletteTest, NoColoursGiveNoShades)
{
    // An empty list is a valid file, so white and grey are not put in. Combination 0 still names
    // indexes 0 and 1, and asking for its shades must cope with neither existing.
    const ColorPalette palette(writeFile(R"({"colors": []})"));
    EXPECT_TRUE(palette.colors().empty());
    EXPECT_EQ(palette.combinations(), (Combinations { { 0, { 0, 1 } } }));
    EXPECT_TRUE(palette.shades(0).empty());
}

TEST_F(ColorPaletteTest, UnreadableFilesFallBackToWhiteAndGrey)
{
    // One bad entry rejects the whole file: the "no rgb_array" case has a good second entry and
    // still falls back. 4294967296 is 2^32, which would turn into 0 if it were cut to 32 bits
    // instead of refused.
    const std::vector<std::pair<std::string, QString>> files {
        { "missing", folder.filePath(QStringLiteral("absent.json")) },
        { "a folder", folder.path() },
        { "not JSON", writeFile("{\"colors\": [") },
        { "not an object", writeFile("[1, 2]") },
        { "no colors", writeFile(R"({"colours": []})") },
        { "colors not a list", writeFile(R"({"colors": {}})") },
        { "entry not an object", writeFile(R"({"colors": [7]})") },
        { "no rgb_array", writeFile(R"({"colors": [{"combinations": [1]}, {"rgb_array": [1, 2, 3], "combinations": [1]}]})") },
        { "no combinations", writeFile(R"({"colors": [{"rgb_array": [1, 2, 3]}]})") },
        { "rgb as text", writeFile(R"({"colors": [{"rgb_array": ["1", 2, 3], "combinations": [1]}]})") },
        { "fractional number", writeFile(R"({"colors": [{"rgb_array": [1, 2, 3], "combinations": [1.5]}]})") },
        { "number beyond int", writeFile(R"({"colors": [{"rgb_array": [1, 2, 3], "combinations": [4294967296]}]})") },
    };
    for (const auto& [name, path] : files) {
        SCOPED_TRACE(name);
        const ColorPalette palette(path);
        ASSERT_NO_FATAL_FAILURE(expectFallback(palette));
        EXPECT_EQ(palette.shades(0).size(), 2u);
    }
}

TEST_F(ColorPaletteTest, ColourPartsAreFilledAndClamped)
{
    // Whole reals count as integers; names and hex texts are not read.
    const ColorPalette palette(writeFile(R"({"colors": [
        {"rgb_array": [200], "combinations": [1]},
        {"rgb_array": [], "combinations": [1]},
        {"rgb_array": [300, -5, 128.0], "combinations": [2]},
        {"name": 5, "rgb_array": [1, 2, 3, 4], "combinations": [2]}
    ]})"));
    // Missing parts become 0, parts outside 0 to 255 are clamped (300 to 255, -5 to 0), and a
    // fourth part is ignored.
    const std::vector<QColor> expected { QColor(200, 0, 0), QColor(0, 0, 0), QColor(255, 0, 128), QColor(1, 2, 3) };
    EXPECT_EQ(palette.colors(), expected);
    EXPECT_EQ(palette.combinations(), (Combinations { { 1, { 0, 1 } }, { 2, { 2, 3 } } }));
}

TEST_F(ColorPaletteTest, NextCombinationPrefersAnUnusedNeighbour)
{
    // Colour lists {1: [0, 1], 2: [1, 2], 3: [3, 4]}.
    const ColorPalette palette(writeColors({ { 1 }, { 1, 2 }, { 2 }, { 3 }, { 3 } }));
    ASSERT_EQ(palette.combinations(), (Combinations { { 1, { 0, 1 } }, { 2, { 1, 2 } }, { 3, { 3, 4 } } }));

    struct Case {
        std::string name;
        int previous;
        std::set<int> used;
        std::vector<int> results; // by draw: first candidate, last candidate
    };
    // Neighbours are combinations that share a colour: 1 and 2 share colour 1, while 3 shares
    // none. Candidates are the unused neighbours, or else all the unused combinations, or else all
    // combinations, the previous one included. An unknown previous number such as 9 has no
    // neighbours, so with 1 used the choice is between 2 and 3.
    const std::vector<Case> cases {
        { "the one unused neighbour", 1, { 1 }, { 2, 2 } },
        { "no unused neighbour", 1, { 1, 2 }, { 3, 3 } },
        { "all used", 1, { 1, 2, 3 }, { 1, 3 } },
        { "unknown previous", 9, { 1 }, { 2, 3 } },
        { "unknown previous, nothing used", 9, {}, { 1, 3 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Picking the lowest and then the highest index shows both ends of the candidate list;
        // equal results mean there was a single candidate.
        ChoosingRandomSource first([](uint64_t) { return 0; });
        ChoosingRandomSource last([](uint64_t bound) { return bound; });
        {
            ScopedRandomSource installed(first);
            EXPECT_EQ(palette.nextCombination(c.previous, c.used), c.results[0]);
        }
        {
            ScopedRandomSource installed(last);
            EXPECT_EQ(palette.nextCombination(c.previous, c.used), c.results[1]);
        }
        // One uniform draw over all the candidates.
        EXPECT_EQ(last.bounds.size(), 1u);
    }
}

TEST_F(ColorPaletteTest, RandomCombinationIndexesTheAscendingNumbers)
{
    const ColorPalette palette(writeColors({ { 8, -2 }, { 8, -2, 5 }, { 5 } }));
    std::vector<int> drawn;
    for (uint64_t index : { 0, 1, 2 }) {
        ChoosingRandomSource source([index](uint64_t) { return index; });
        ScopedRandomSource installed(source);
        drawn.push_back(palette.randomCombination());
        // Three combinations give an inclusive bound of 2.
        EXPECT_EQ(source.bounds, std::vector<uint64_t> { 2 });
    }
    // The file names 8 first, yet index 0 gives -2, so the order is by number and not by
    // appearance.
    EXPECT_EQ(drawn, (std::vector<int> { -2, 5, 8 }));

    ChoosingRandomSource source([](uint64_t) { return 0; });
    ScopedRandomSource installed(source);
    EXPECT_EQ(ColorPalette(folder.filePath(QStringLiteral("absent.json"))).randomCombination(), 0);
}

TEST_F(ColorPaletteTest, ShadesLightenAndDarkenInHueSaturationBrightness)
{
    const ColorPalette palette(writeFile(R"({"colors": [
        {"rgb_array": [255, 0, 0], "combinations": [1]},
        {"rgb_array": [0, 0, 255], "combinations": [1]},
        {"rgb_array": [0, 0, 0], "combinations": [1]}
    ]})"));
    const std::vector<ColorShades> shades = palette.shades(1);
    ASSERT_EQ(shades.size(), 3u);
    constexpr double tolerance = 1e-3;

    // Full saturation and brightness: light stays there, dark drops.
    for (size_t i : { 0u, 1u }) {
        SCOPED_TRACE(i);
        // Hue is a fraction of the full circle: red is at 0 and blue at 240 of 360 degrees, or
        // 2/3.
        const double hue = i == 0 ? 0 : 2.0 / 3;
        EXPECT_EQ(shades[i].base, palette.colors()[i]);
        EXPECT_NEAR(shades[i].light.hsvHueF(), hue, tolerance);
        EXPECT_NEAR(shades[i].light.hsvSaturationF(), 1, tolerance);
        EXPECT_NEAR(shades[i].light.valueF(), 1, tolerance);
        EXPECT_NEAR(shades[i].dark.hsvHueF(), hue, tolerance);
        // The dark shade has 0.12 less saturation and 0.22 less brightness than the base.
        EXPECT_NEAR(shades[i].dark.hsvSaturationF(), 0.88, tolerance);
        EXPECT_NEAR(shades[i].dark.valueF(), 0.78, tolerance);
        EXPECT_EQ(shades[i].light.alphaF(), 1);
    }
    // Black gains colour in its light shade (hue 0: a dark red), stays black in its dark one.
    EXPECT_NEAR(shades[2].light.hsvHueF(), 0, tolerance);
    // The light shade adds 0.12 to saturation and 0.18 to brightness. Scaling would leave black at
    // zero; for the full colours above, the sum is held at 1.
    EXPECT_NEAR(shades[2].light.hsvSaturationF(), 0.12, tolerance);
    EXPECT_NEAR(shades[2].light.valueF(), 0.18, tolerance);
    EXPECT_GT(shades[2].light.redF(), shades[2].light.greenF());
    EXPECT_NEAR(shades[2].dark.valueF(), 0, tolerance);
    EXPECT_NEAR(shades[2].dark.hsvSaturationF(), 0, tolerance);
}

TEST_F(ColorPaletteTest, ShadesSkipColoursOutsideTheList)
{
    // Combination 0 = colours 0 and 1, but only colour 0 exists.
    const ColorPalette palette(writeColors({ { 4 } }));
    // Combination 4 has one colour and was dropped, so combination 0 replaced it. That is also why
    // asking for the shades of 4 below gives an empty list.
    ASSERT_EQ(palette.combinations(), (Combinations { { 0, { 0, 1 } } }));
    const std::vector<ColorShades> shades = palette.shades(0);
    ASSERT_EQ(shades.size(), 1u);
    EXPECT_EQ(shades[0].base, QColor(10, 20, 30));
    EXPECT_TRUE(palette.shades(4).empty());
}

TEST_F(ColorPaletteTest, TheShippedFileGivesEveryCombinationTwoShades)
{
    const ColorPalette& palette = ColorPalette::shared();
    // The fallback palette has exactly two colours and one combination, so these two checks fail
    // if the shipped file could not be read.
    EXPECT_GT(palette.colors().size(), 2u);
    EXPECT_GT(palette.combinations().size(), 1u);
    for (const auto& [number, members] : palette.combinations()) {
        SCOPED_TRACE(number);
        EXPECT_GE(palette.shades(number).size(), 2u);
    }
}

} // namespace
