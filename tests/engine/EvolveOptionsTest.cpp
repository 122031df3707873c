/*
 * Checks the settings of an evolve run as plain values: defaults, the mode derived from input and
 * inheritance, the clean-up of counts, the number of renders with its text, and the stored JSON
 * form. Most tests build a value with options(), apply one operation and compare the outcome with
 * a table row. The render count texts group digits by locale, so that test runs in a fixture that
 * swaps the process-wide default locale and puts it back.
 */
#include "engine/EvolveOptions.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace {

using Pick = EvolveOptions::Pick;
using Input = EvolveOptions::Input;
using Mode = EvolveOptions::Mode;

// Leaves input and inheritance at their defaults, so the result is DNA based until setMode is
// called.
EvolveOptions options(int generations, Pick pick, int samples)
{
    EvolveOptions result;
    result.generations = generations;
    result.pick = pick;
    result.samples = samples;
    return result;
}

// Pins an English locale so grouping reads "87,380" whatever the machine's locale.
class EnglishLocale : public ::testing::Test {
protected:
    void SetUp() override
    {
        // QLocale() gives the current default, so it has to be read before setDefault replaces it.
        previous_ = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // GoogleTest runs this even after a failed assertion, so the English locale does not leak into
    // later tests.
    void TearDown() override { QLocale::setDefault(previous_); }

private:
    QLocale previous_;
};

} // namespace

TEST(EvolveOptions, DefaultIsOneGenerationOfFourDNABased)
{
    const EvolveOptions defaults;
    EXPECT_EQ(defaults.generations, 1);
    EXPECT_EQ(defaults.pick, Pick::first);
    EXPECT_EQ(defaults.samples, 4);
    EXPECT_EQ(defaults.mode(), Mode::dnaBased);
    EXPECT_FALSE(defaults.differsFromDefault());
    EXPECT_EQ(defaults.sanitized(), defaults);
}

// A mode is not a field of its own: setMode writes input and inheritDNA, and mode() reads it back
// from the two.
TEST(EvolveOptions, ModesMapToInputAndInheritance)
{
    struct Case {
        Mode mode;
        Input input;
        bool inheritDNA;
        const char* label;
    };
    for (const Case& c : { Case { Mode::dnaBased, Input::original, true, "DNA Based" },
             Case { Mode::renderBased, Input::renderChild, false, "Render Based" },
             Case { Mode::renderAndDNA, Input::renderChild, true, "DNA + Render" } }) {
        // Counts other than the defaults, so a setMode that reset them would show.
        EvolveOptions o = options(4, Pick::all, 16);
        o.setMode(c.mode);
        EXPECT_EQ(o.input, c.input) << c.label;
        EXPECT_EQ(o.inheritDNA, c.inheritDNA) << c.label;
        EXPECT_EQ(o.mode(), c.mode) << c.label;
        EXPECT_EQ(o.generations, 4);
        EXPECT_EQ(o.samples, 16);
        EXPECT_EQ(label(c.mode), QString::fromUtf8(c.label));
    }
    // Three steps of next() lead back to the start.
    EXPECT_EQ(next(Mode::dnaBased), Mode::renderBased);
    EXPECT_EQ(next(Mode::renderBased), Mode::renderAndDNA);
    EXPECT_EQ(next(Mode::renderAndDNA), Mode::dnaBased);

    // (original, no inheritance) has no mode of its own.
    EvolveOptions loose;
    // Input is still original here, which makes the one combination of the two fields that no mode
    // sets. It reads as render based, and sanitized() then changes the input to match.
    loose.inheritDNA = false;
    EXPECT_EQ(loose.mode(), Mode::renderBased);
    EXPECT_EQ(loose.sanitized().input, Input::renderChild);
    EXPECT_FALSE(loose.sanitized().inheritDNA);
}

TEST(EvolveOptions, SanitizedKeepsOnlyAllowedCounts)
{
    struct Case {
        int generations, samples, expectedGenerations, expectedSamples;
    };
    // A count that is not allowed goes back to its default instead of the nearest allowed one: 16
    // generations become 1, not 8. Each count is judged alone, so in the last row -2 generations
    // become 1 while 2 samples stay.
    for (const Case& c : { Case { 3, 5, 1, 4 }, Case { 8, 32, 8, 32 }, Case { 0, 0, 1, 4 }, Case { 16, 64, 1, 4 },
             Case { -2, 2, 1, 2 } }) {
        const EvolveOptions o = options(c.generations, Pick::last, c.samples).sanitized();
        EXPECT_EQ(o.generations, c.expectedGenerations) << c.generations;
        EXPECT_EQ(o.samples, c.expectedSamples) << c.samples;
        EXPECT_EQ(o.pick, Pick::last);
    }
}

// Each of the three later checks changes a single field, so pick, generations and samples must
// each count as a difference by themselves.
TEST(EvolveOptions, DiffersFromDefaultIgnoresTheMode)
{
    EvolveOptions o;
    o.setMode(Mode::renderAndDNA);
    EXPECT_FALSE(o.differsFromDefault());
    EXPECT_TRUE(options(1, Pick::all, 4).differsFromDefault());
    EXPECT_TRUE(options(2, Pick::first, 4).differsFromDefault());
    EXPECT_TRUE(options(1, Pick::first, 8).differsFromDefault());
}

// With first or last, one sound goes on per generation, so the total is samples times generations:
// 32 × 8 = 256. With all, every render is evolved again and the powers add up: 4 samples over 2
// generations give 4 + 16 = 20.
TEST_F(EnglishLocale, EvolveOptionsRenderCountsAndTheirText)
{
    struct Case {
        int generations;
        Pick pick;
        int samples;
        int64_t total;
        const char* text;
    };
    // Sums are written out up to three generations and shortened to powers from four. A single
    // generation has no formula, and one render takes the singular. The last total is beyond 32
    // bits, hence the int64_t.
    const Case cases[] {
        { 1, Pick::first, 1, 1, "1 render" },
        { 1, Pick::all, 4, 4, "4 renders" },
        { 1, Pick::all, 32, 32, "32 renders" },
        { 2, Pick::first, 4, 8, "4 × 2 = 8" },
        { 8, Pick::first, 2, 16, "2 × 8 = 16" },
        { 8, Pick::last, 32, 256, "32 × 8 = 256" },
        { 2, Pick::all, 4, 20, "4 + 16 = 20" },
        { 3, Pick::all, 2, 14, "2 + 4 + 8 = 14" },
        { 2, Pick::all, 32, 1056, "32 + 1,024 = 1,056" },
        { 8, Pick::all, 2, 510, "2¹ + … + 2⁸ = 510" },
        { 8, Pick::all, 4, 87380, "4¹ + … + 4⁸ = 87,380" },
        { 4, Pick::all, 16, 69904, "16¹ + … + 16⁴ = 69,904" },
        { 8, Pick::all, 32, 1134979744800, "32¹ + … + 32⁸ = 1,134,979,744,800" },
    };
    for (const Case& c : cases) {
        const EvolveOptions o = options(c.generations, c.pick, c.samples);
        EXPECT_EQ(o.totalRenders(), c.total) << c.text;
        EXPECT_EQ(o.renderCountText(), QString::fromUtf8(c.text));
    }
    EXPECT_EQ(superscriptText(1234567890), QStringLiteral("¹²³⁴⁵⁶⁷⁸⁹⁰"));
    // The minus sign is dropped; only digits are turned into superscripts.
    EXPECT_EQ(superscriptText(-12), QStringLiteral("¹²"));
}

// Reading never fails on odd content: each key that is absent, unknown or of the wrong type gives
// way to a default on its own.
TEST(EvolveOptions, DocumentKeysRoundTripAndUnknownTextsFallBack)
{
    EvolveOptions o = options(4, Pick::all, 16);
    o.setMode(Mode::renderAndDNA);
    nlohmann::json object = nlohmann::json::object();
    o.writeTo(object);
    // The mode is stored as its two parts, input and inheritDNA, with no key for the mode itself.
    EXPECT_EQ(object, (nlohmann::json { { "autoGenerations", 4 }, { "autoPick", "all" }, { "samplesPerEvolve", 16 },
                          { "input", "renderChild" }, { "inheritDNA", true } }));
    EXPECT_EQ(EvolveOptions::readFrom(object), o);

    struct Case {
        nlohmann::json stored;
        EvolveOptions expected;
    };
    EvolveOptions lastPick = options(2, Pick::last, 8);
    EvolveOptions renderBased;
    renderBased.setMode(Mode::renderBased);
    // In the first row "middle" and 16 both fall back while 4 is valid, which adds up to the
    // defaults. The text "2" and the fraction 2.5 are not converted to counts either.
    const Case cases[] {
        { { { "autoPick", "middle" }, { "autoGenerations", 16 }, { "samplesPerEvolve", 4 } }, EvolveOptions {} },
        { { { "autoPick", "last" }, { "autoGenerations", 2 }, { "samplesPerEvolve", 8 } }, lastPick },
        // "original" without inheritance reads as render based.
        { { { "input", "original" }, { "inheritDNA", false } }, renderBased },
        { { { "input", "somethingElse" }, { "inheritDNA", false } }, renderBased },
        { { { "autoGenerations", "2" }, { "samplesPerEvolve", 2.5 } }, EvolveOptions {} },
        { nlohmann::json::object(), EvolveOptions {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(EvolveOptions::readFrom(c.stored), c.expected) << c.stored.dump();

    // Walks the full lists of picks and inputs, so a value added there without a matching text in
    // both directions fails here.
    for (Pick pick : EvolveOptions::allPicks)
        EXPECT_EQ(pickFromRawValue(rawValue(pick)), pick);
    for (Input input : EvolveOptions::allInputs)
        EXPECT_EQ(inputFromRawValue(rawValue(input)), input);
    // Matching is case-sensitive, and an unknown text gives an empty optional; the fallback to a
    // default is left to readFrom.
    EXPECT_FALSE(pickFromRawValue("First").has_value());
    EXPECT_FALSE(inputFromRawValue("").has_value());
}
