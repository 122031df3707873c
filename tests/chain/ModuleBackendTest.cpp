/*
 * Checks the built-in modules from the outside: how their parameter tables map values to 0..1
 * positions, and how the backend stores, shows, saves and loads those values. It also checks how
 * render jobs vary them. Values enter by position or by JSON state, are constrained to their row,
 * and are read back by name or by row index as id. A render job takes a varied copy of them as its
 * start, and mutate varies that start again. Tests that need random moves install a scripted
 * source first, so the draws and their order are fixed by the test.
 */
#include "chain/ModuleBackend.h"
#include "chain/ModuleRenderJob.h"
#include "chain/NoteRenderJob.h"
#include "support/ScriptedRandomSource.h"
#include "support/WaitForTask.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace {

// The top draw of the scripted source. The expectations below fit a move of (2 · draw / 2^53 - 1)
// · deviation: draw 0 moves down by the full deviation, 2^53 / 2 not at all, and 2^53 up by all of
// it.
constexpr uint64_t twoTo53 = uint64_t { 1 } << 53;
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

QByteArray json(const char* text)
{
    return QByteArray(text);
}

double valueOf(const ModuleBackend& backend, const std::string& name)
{
    // A name missing from the table makes at() throw, so a misspelt row fails the test instead of
    // reading as 0.
    return backend.values().at(name);
}

ModuleRenderJob& asModuleJob(const std::shared_ptr<PluginRenderJob>& job)
{
    // The reference cast throws std::bad_cast if the job is of another kind. The job must not be
    // null, and the result is only borrowed: the shared pointer has to outlive it, if only to the
    // end of the full expression, as with the temporaries further down.
    return dynamic_cast<ModuleRenderJob&>(*job);
}

TEST(ParameterDefinition, NormalisingAndDenormalising)
{
    const auto filter = parameterDefinitions(ModuleType::filter);
    const auto phaser = parameterDefinitions(ModuleType::phaser);
    const auto delay = parameterDefinitions(ModuleType::delay);
    const ParameterDefinition& cutoff = filter[0];
    const ParameterDefinition& stages = phaser[4];
    const ParameterDefinition& feedback = phaser[3];
    const ParameterDefinition& time = delay[0];

    // One record serves both directions: the first table feeds position and expects value, the
    // second feeds value and expects position. The row is held by reference, so the definition
    // vectors above must stay alive.
    struct Case {
        const char* what;
        const ParameterDefinition& row;
        double position, value;
    };
    // Stages runs from 0 to 4, so position 0.6 maps to 2.4 and snaps to 2, while 0.625 maps to
    // exactly 2.5 and goes up to 3. Cutoff at 0.5 is the square root of 20 · 20000, not the linear
    // middle of 10010.
    const Case denormalised[] = {
        { "logarithmic midpoint is the geometric mean", cutoff, 0.5, std::sqrt(20.0 * 20000.0) },
        { "logarithmic bottom", cutoff, 0, 20 },
        { "logarithmic top", cutoff, 1, 20000 },
        { "positions beyond 1 are clamped", cutoff, 1.7, 20000 },
        { "positions below 0 are clamped", time, -0.5, 0.01 },
        { "stepped rows snap after mapping", stages, 0.6, 2 },
        { "steps round halves away from zero", stages, 0.625, 3 },
        { "a range through zero", feedback, 0.5, 0 },
        { "linear", time, 0.5, 0.01 + 0.5 * 1.99 },
    };
    for (const Case& c : denormalised)
        EXPECT_NEAR(c.row.denormalize(c.position), c.value, 1e-9) << c.what;
    EXPECT_NEAR(cutoff.denormalize(0.5), 632.46, 0.01);

    const Case normalised[] = {
        { "logarithmic", cutoff, 0.5, std::sqrt(20.0 * 20000.0) },
        { "values above the range are clamped", cutoff, 1, 50000 },
        { "values below the range are clamped", time, 0, -3 },
        { "linear", feedback, 0.5, 0 },
    };
    for (const Case& c : normalised)
        EXPECT_NEAR(c.row.normalize(c.value), c.position, 1e-12) << c.what;

    // A range of no width would divide zero by zero; position 0 is the answer instead of NaN.
    ParameterDefinition empty = time;
    empty.range = { 1, 1 };
    EXPECT_EQ(empty.normalize(1), 0);
    // A logarithm has no value at a lower bound of 0, so such a row is mapped linearly despite its
    // flag: 5 in 0..10 gives 0.5.
    ParameterDefinition logarithmicFromZero = time;
    logarithmicFromZero.isLogarithmic = true;
    logarithmicFromZero.range = { 0, 10 };
    EXPECT_NEAR(logarithmicFromZero.normalize(5), 0.5, 1e-12) << "logarithmic only in force above 0";
}

// A document stores each value as its position; opening the document and
// saving it again writes the same position, whatever the row's scale, so
// values never creep over many saves.
TEST(ModuleBackend, PositionsReadFromADocumentComeBackUnchanged)
{
    for (const ModuleType type : allModuleTypes()) {
        ModuleBackend backend(type);
        const std::vector<ParameterDefinition>& rows = backend.definitions();
        for (uint64_t id = 0; id < rows.size(); ++id) {
            const ParameterDefinition& row = rows[id];
            // Stepped rows are left out because snapping moves a position to that of the nearest
            // step, so an arbitrary position can't come back the same.
            if (row.step)
                continue;
            // Mismatches are counted, so a broken row gives one failure and not up to 4001. The
            // comparison is exact on purpose: a tolerance would hide the tiny drift that adds up
            // over repeated saves.
            int changed = 0;
            for (int index = 0; index <= 4000; ++index) {
                // Values a knob gives, and round ones a user types.
                const double value = index % 2 == 0 ? row.denormalize(index / 4000.0)
                                                    : row.constrain(std::round(row.unsnappedValue(index / 4000.0)));
                const double position = row.normalize(value);
                backend.setNormalizedValue(id, position);
                changed += backend.normalizedValue(id) != position;
            }
            EXPECT_EQ(changed, 0) << rawValue(type) << " " << row.name;
        }
    }
}

TEST(ModuleBackend, StartsAtTheDefaultsAndAnswersUnknownIdsNeutrally)
{
    ModuleBackend backend(ModuleType::granular);
    EXPECT_EQ(backend.values().size(), 20u);
    EXPECT_EQ(valueOf(backend, "Custom Notes"), 2741);

    // Ids are row indices, so with 20 rows the first unknown one is 20. The neutral answers
    // differ: the current position is 0, but the default position and the display string are
    // empty.
    const uint64_t unknown = 20;
    EXPECT_FALSE(backend.defaultNormalizedValue(unknown).has_value());
    EXPECT_EQ(backend.normalizedValue(unknown), 0.0);
    EXPECT_FALSE(backend.displayString(unknown).has_value());
    EXPECT_FALSE(backend.isModulatable(unknown));
    const ParameterValues before = backend.values();
    backend.setNormalizedValue(unknown, 0.5);
    EXPECT_EQ(backend.values(), before);

    ModuleBackend delay(ModuleType::delay);
    // Time defaults to 0.3 s in a range of 0.01 to 2, a width of 1.99, so its position is 0.29 /
    // 1.99, about 0.146.
    EXPECT_NEAR(*delay.defaultNormalizedValue(0), (0.3 - 0.01) / 1.99, 1e-12);
    EXPECT_NEAR(*delay.normalizedValue(1), 0.3, 1e-12);
    EXPECT_TRUE(delay.isModulatable(0));
    EXPECT_FALSE(ModuleBackend(ModuleType::reverb).isModulatable(1)) << "Size";
}

TEST(ModuleBackend, FixedAnswersOfABuiltInModule)
{
    ModuleBackend backend(ModuleType::chorus);
    EXPECT_TRUE(backend.attachPreparedEditor());
    EXPECT_TRUE(backend.hasEditor());
    EXPECT_TRUE(backend.editorIsRunning());
    EXPECT_FALSE(backend.setParameterEditHandler([](uint64_t, const std::string&) { }));
    EXPECT_FALSE(backend.classID().has_value());
    EXPECT_TRUE(backend.diagnostics().empty());
    EXPECT_EQ(waitForTask(backend.makeEditorViewController()), nullptr);
    EXPECT_EQ(waitForTask(backend.makeNoteRenderJob({ 0 }, 0.5, {})), nullptr);
    EXPECT_FALSE(waitForTask(backend.vstPresetData()).has_value());
    EXPECT_FALSE(waitForTask(backend.auPresetData()).has_value());
}

TEST(ModuleBackend, SetNormalizedValueStoresTheDenormalisedValueAndRefusesNonFinite)
{
    ModuleBackend backend(ModuleType::phaser);
    backend.setNormalizedValue(2, 0.5);
    EXPECT_NEAR(valueOf(backend, "Frequency"), std::sqrt(100.0 * 8000.0), 1e-9);
    backend.setNormalizedValue(4, 0.6);
    EXPECT_EQ(valueOf(backend, "Stages"), 2);
    backend.setNormalizedValue(1, 2.0);
    EXPECT_EQ(valueOf(backend, "Depth"), 1);

    // Depth stands at 1 from the step before. Clamping minus infinity would drop it to the bottom
    // of the range, so the value still being 1 shows that the write was refused, not clamped.
    for (double bad : { notANumber, infinity, -infinity }) {
        backend.setNormalizedValue(1, bad);
        EXPECT_EQ(valueOf(backend, "Depth"), 1) << bad;
    }
}

TEST(ModuleBackend, ParametersListTheVisibleRowsInTableOrder)
{
    const auto granular = ModuleBackend(ModuleType::granular).parameters();
    ASSERT_EQ(granular.size(), 19u);
    EXPECT_EQ(granular[16], (PluginParameterInfo { 16, "Duration", true }));
    // From here on list index and id differ: Custom Notes has id 17 and is hidden, so the entry at
    // index 17 carries id 18. Callers must use the id in the entry, not its place in the list.
    EXPECT_EQ(granular[17], (PluginParameterInfo { 18, "Fade In", false })) << "Custom Notes is left out";
    EXPECT_EQ(ModuleBackend(ModuleType::granular).genericEditorParameters(), granular);

    const auto pitch = ModuleBackend(ModuleType::pitch).parameters();
    ASSERT_EQ(pitch.size(), 4u);
    EXPECT_EQ(pitch[3], (PluginParameterInfo { 3, "Coarse", false }));
    EXPECT_TRUE(pitch[0].isIncluded);

    EXPECT_TRUE(ModuleBackend(ModuleType::reverse).parameters().empty());
}

TEST(ModuleBackend, DisplayStrings)
{
    struct Case {
        ModuleType type;
        uint64_t id;
        const char* state;
        const char* text;
    };
    // The cases sit on the edges of the formatting: 1000 Hz already shows as kHz, and -0.4% rounds
    // to 0% without a minus sign. The Tune Random texts fit 24 · x³ semitones: 0.5 gives 3.0 st,
    // while 0.15 gives 0.081 st and so shows as 8 ct.
    const Case cases[] = {
        { ModuleType::delay, 0, R"({"Time":0.3})", "0.30 s" },
        { ModuleType::delay, 1, R"({"Feedback":0.3})", "30%" },
        { ModuleType::delay, 2, R"({"Dry/Wet":0.996})", "100%" },
        { ModuleType::phaser, 3, R"({"Feedback":-0.004})", "0%" },
        { ModuleType::filter, 0, R"({"Cutoff":1500})", "1.5 kHz" },
        { ModuleType::filter, 0, R"({"Cutoff":1000})", "1.0 kHz" },
        { ModuleType::filter, 0, R"({"Cutoff":440})", "440.0 Hz" },
        { ModuleType::filter, 4, R"({"Slope":1})", "24 dB" },
        { ModuleType::phaser, 4, R"({"Stages":4})", "12" },
        { ModuleType::pitch, 2, R"({"Fine Tune":5})", "+5 ct" },
        { ModuleType::pitch, 0, R"({"Octave":-1})", "-1 oct" },
        { ModuleType::pitch, 1, R"({"Pitch":3})", "+3 st" },
        { ModuleType::pitch, 3, R"({"Coarse":1.5})", "+1.50 st" },
        { ModuleType::amplitude, 0, R"({"Gain":-3})", "-3.0 dB" },
        { ModuleType::amplitude, 0, R"({"Gain":0})", "+0.0 dB" },
        { ModuleType::granular, 8, R"({"Tune Random":0.15})", "8 ct" },
        { ModuleType::granular, 8, R"({"Tune Random":0.5})", "3.0 st" },
        { ModuleType::granular, 3, R"({"Grains":20})", "20.0/s" },
        { ModuleType::granular, 5, R"({"Length":100})", "100 ms" },
        { ModuleType::granular, 12, R"({"Envelope":0})", "Sine\u00b2" },
        { ModuleType::granular, 17, R"({"Custom Notes":2741})", "2741.00" },
        { ModuleType::stretch, 1, R"({"Stretch":4})", "4.00x" },
        { ModuleType::eq, 2, R"({"1 Q":0.71})", "0.71" },
        { ModuleType::eq, 3, R"({"1 Type":3})", "High Shelf" },
    };
    for (const Case& c : cases) {
        ModuleBackend backend(c.type);
        // The value goes in through loadState, so what is displayed has already been constrained
        // to its row. Values outside the range are tried on displayText itself in the next test.
        ASSERT_TRUE(backend.loadState(json(c.state))) << c.state;
        EXPECT_EQ(backend.displayString(c.id), c.text) << c.state;
    }
}

TEST(ModuleBackend, DisplayTextFormatsTheValueAsGiven)
{
    const auto phaser = parameterDefinitions(ModuleType::phaser);
    // The value of a choice row is an index into its labels: 2.5 becomes index 3, labelled 8, and
    // 9 is held at the last index, 4, labelled 12.
    EXPECT_EQ(displayText(phaser[4], 2.5), "8") << "choice index rounds halves away from zero";
    EXPECT_EQ(displayText(phaser[4], 9), "12") << "choice index clamped";
    EXPECT_EQ(displayText(phaser[4], -3), "2");
    const auto amplitude = parameterDefinitions(ModuleType::amplitude);
    EXPECT_EQ(displayText(amplitude[0], 30), "+30.0 dB") << "not clamped for display";
    const auto granular = parameterDefinitions(ModuleType::granular);
    EXPECT_EQ(displayText(granular[8], 7), "24.0 st") << "the ~st curve clamps its input";
}

TEST(ModuleBackend, StateRoundTripsEveryValue)
{
    ModuleBackend source(ModuleType::granular);
    source.setNormalizedValue(0, 0.25);
    source.setNormalizedValue(3, 0.9);
    source.setNormalizedValue(17, 0.5);
    const std::optional<QByteArray> state = source.saveState();
    ASSERT_TRUE(state.has_value());

    const nlohmann::json object = nlohmann::json::parse(state->toStdString());
    ASSERT_TRUE(object.is_object());
    EXPECT_EQ(object.size(), 20u) << "hidden rows are saved too";
    EXPECT_EQ(object.at("Custom Notes").get<double>(), valueOf(source, "Custom Notes"));

    ModuleBackend restored(ModuleType::granular);
    ASSERT_TRUE(restored.loadState(*state));
    // The comparison is exact, so the JSON text must carry enough digits for each double to come
    // back bit for bit.
    EXPECT_EQ(restored.values(), source.values());
}

TEST(ModuleBackend, LoadingClampsSnapsAndIgnoresUnknownKeys)
{
    ModuleBackend delay(ModuleType::delay);
    // Dry/Wet is moved off its default of 0.5 first; otherwise a load that reset absent rows to
    // their defaults would pass unnoticed.
    delay.setNormalizedValue(2, 1.0);
    ASSERT_TRUE(delay.loadState(json(R"({"Time":5,"Feedback":-2,"Mix":0.9})")));
    EXPECT_EQ(valueOf(delay, "Time"), 2);
    EXPECT_EQ(valueOf(delay, "Feedback"), 0);
    EXPECT_EQ(valueOf(delay, "Dry/Wet"), 1) << "rows absent from the state keep their value";
    EXPECT_FALSE(delay.values().contains("Mix"));

    ModuleBackend granular(ModuleType::granular);
    // Both clamping and snapping apply on load: 5000 is held at 4095, the half in Direction goes
    // up to 1, and 1.49 goes down to 1.
    ASSERT_TRUE(granular.loadState(json(R"({"Custom Notes":5000,"Direction":0.5,"Scale":1.49})")));
    EXPECT_EQ(valueOf(granular, "Custom Notes"), 4095);
    EXPECT_EQ(valueOf(granular, "Direction"), 1);
    EXPECT_EQ(valueOf(granular, "Scale"), 1);
    EXPECT_TRUE(granular.loadState(json("{}")));
}

TEST(ModuleBackend, LoadingRefusesAnythingButAnObjectOfNumbers)
{
    // Loading is all or nothing. An unknown key is ignored only if it holds a number: the text
    // under Other refuses the whole state, and Time must then stay at 0.3 rather than take the
    // valid 0.5. 1e999 is refused because it overflows a double.
    const char* refused[] = {
        "",
        "not json",
        "[0.3]",
        "0.3",
        R"({"Time":"0.5"})",
        R"({"Time":null})",
        R"({"Time":true})",
        R"({"Time":[1]})",
        R"({"Time":1e999})",
        R"({"Time":0.5,"Other":"x"})",
        R"({"Time":0.5)",
    };
    for (const char* state : refused) {
        ModuleBackend delay(ModuleType::delay);
        const ParameterValues before = delay.values();
        EXPECT_FALSE(delay.loadState(json(state))) << state;
        EXPECT_EQ(delay.values(), before) << state;
    }
}

TEST(ModuleBackend, RenderJobMovesTheListedParametersWithTheScriptedDraws)
{
    ModuleBackend delay(ModuleType::delay);
    // Time down by the full deviation, Feedback up by it, Time again by nothing; the
    // id beyond the table draws nothing.
    ScriptedRandomSource source { 0, twoTo53, twoTo53 / 2 };
    // The source is declared before the scope that installs it, so it is destroyed after the scope
    // ends.
    ScopedRandomSource installed(source);
    auto job = delay.makeRenderJob({ 0, 1, 0, 3 }, 0.1, {});
    EXPECT_EQ(source.remaining(), 0u);

    ModuleRenderJob& moduleJob = asModuleJob(job);
    // Moves happen in position, not in seconds: about 0.146 - 0.1 = 0.046, which maps back to
    // 0.101 s. The second mention of Time moves on from there by nothing; had it started again
    // from the stored value, the result would be 0.3.
    const double time = 0.01 + ((0.3 - 0.01) / 1.99 - 0.1) * 1.99;
    EXPECT_NEAR(moduleJob.start().at("Time"), time, 1e-12);
    EXPECT_NEAR(moduleJob.start().at("Feedback"), 0.4, 1e-12);
    EXPECT_EQ(moduleJob.start().at("Dry/Wet"), 0.5);
    EXPECT_EQ(moduleJob.current(), moduleJob.start());
    EXPECT_FALSE(moduleJob.automation().has_value());

    const auto normalized = job->normalizedValues();
    ASSERT_EQ(normalized.size(), 3u);
    EXPECT_NEAR(normalized.at(1), 0.4, 1e-12);
    EXPECT_EQ(valueOf(delay, "Time"), 0.3) << "the backend's own values do not move";
}

TEST(ModuleBackend, RenderJobDeviationIsClampedAndMovesReflect)
{
    struct Case {
        const char* what;
        ModuleType type;
        uint64_t id;
        double deviation;
        uint64_t draw;
        const char* name;
        double expected;
    };
    // A move past an end folds back inside: 0.3 - 1 = -0.7 becomes 0.7, and 0.5 + 0.8 = 1.3
    // becomes 0.7. Stages goes from position 0.5 to 0.6, which is 2.4 and snaps to 2. Cutoff loses
    // half of its three decades, so 1000 Hz is divided by the root of 1000, giving about 31.6 Hz.
    const Case cases[] = {
        { "deviation above 1 counts as 1, reflected at 0", ModuleType::delay, 1, 5.0, 0, "Feedback", 0.7 },
        { "negative deviation does not move", ModuleType::delay, 1, -1.0, 0, "Feedback", 0.3 },
        { "NaN deviation does not move", ModuleType::delay, 1, notANumber, twoTo53, "Feedback", 0.3 },
        { "reflected at 1", ModuleType::chorus, 3, 0.8, twoTo53, "Dry/Wet", 0.7 },
        { "a stepped row snaps after the move", ModuleType::phaser, 4, 0.1, twoTo53, "Stages", 2 },
        { "a logarithmic row moves in position", ModuleType::filter, 0, 0.5, 0, "Cutoff", std::sqrt(1000.0) },
    };
    for (const Case& c : cases) {
        ScriptedRandomSource source { c.draw };
        ScopedRandomSource installed(source);
        ModuleBackend backend(c.type);
        if (c.type == ModuleType::filter) {
            ASSERT_TRUE(backend.loadState(json(R"({"Cutoff":1000})")));
        }
        auto job = backend.makeRenderJob({ c.id }, c.deviation, {});
        EXPECT_NEAR(asModuleJob(job).start().at(c.name), c.expected, 1e-9) << c.what;
    }
}

TEST(ModuleBackend, RenderJobKeepsModulationOnlyWhenThereAreItems)
{
    ModuleBackend backend(ModuleType::chorus);
    ModulationSetup setup;
    setup.quarterNoteSeconds = 0.4;
    // A tempo alone doesn't count as modulation: without items the job has no automation, even
    // though the setup is not at its defaults.
    EXPECT_FALSE(asModuleJob(backend.makeRenderJob({}, 0, setup)).automation().has_value());
    setup.items.push_back({ 0, LFOCurve {}, 0.5, false });
    auto job = backend.makeRenderJob({}, 0, setup);
    ASSERT_TRUE(asModuleJob(job).automation().has_value());
    EXPECT_EQ(asModuleJob(job).automation()->setup, setup);
    EXPECT_EQ(asModuleJob(job).automation()->definitions, parameterDefinitions(ModuleType::chorus));
}

TEST(ModuleRenderJob, MutateIsAFreshVariationAroundTheStartingValues)
{
    ModuleBackend delay(ModuleType::delay);
    // The middle draw is used up when the job is made and moves nothing, so Feedback starts at
    // exactly its default position of 0.3.
    ScriptedRandomSource source { twoTo53 / 2 };
    ScopedRandomSource installed(source);
    auto job = delay.makeRenderJob({ 1 }, 0.1, {});
    ModuleRenderJob& moduleJob = asModuleJob(job);
    const ParameterValues start = moduleJob.start();

    // Two passes with the same draw land on the same value: no random walk.
    for (int pass = 0; pass < 2; ++pass) {
        // Each pass needs its own draw, pushed before mutate. Both must give 0.3 + 0.2 = 0.5; a
        // move from the current value would reach 0.7 on the second pass.
        source.push(twoTo53);
        job->mutate({ 1 }, 0.2);
        EXPECT_NEAR(moduleJob.current().at("Feedback"), 0.5, 1e-12) << pass;
    }
    EXPECT_EQ(moduleJob.start(), start);
    EXPECT_NEAR(job->normalizedValues().at(1), 0.3, 1e-12) << "reported from the starting values";

    job->mutate({ 1 }, 0);
    EXPECT_EQ(moduleJob.current(), start) << "deviation 0 restores the start";
    // Draw 0 first takes Feedback down to 0.1, so the following mutate without ids has something
    // to undo.
    source.push(0);
    job->mutate({ 1 }, 0.2);
    job->mutate({}, 0.2);
    EXPECT_EQ(moduleJob.current(), start) << "no ids restores the start";
    job->mutate({ 7 }, 0.2);
    EXPECT_EQ(moduleJob.current(), start) << "ids beyond the table are skipped";
    EXPECT_EQ(source.remaining(), 0u);
}

TEST(ModuleRenderJob, NormalizedValuesLeaveHiddenRowsOut)
{
    // The map is keyed by id, so leaving out the hidden row makes a gap at 17 and does not
    // renumber the rows after it.
    EXPECT_EQ(ModuleBackend(ModuleType::granular).makeRenderJob({}, 0, {})->normalizedValues().size(), 19u);
    EXPECT_FALSE(ModuleBackend(ModuleType::granular).makeRenderJob({}, 0, {})->normalizedValues().contains(17));

    ScriptedRandomSource noDraws {};
    ScopedRandomSource installed(noDraws);
    // Reverse has an empty table, so even id 0 lies beyond it; making and mutating the job must
    // cope with having nothing to move.
    auto reverse = ModuleBackend(ModuleType::reverse).makeRenderJob({ 0, 1 }, 0.5, {});
    EXPECT_TRUE(reverse->normalizedValues().empty());
    reverse->mutate({ 0 }, 0.5);
    EXPECT_EQ(noDraws.remaining(), 0u);
}

} // namespace
