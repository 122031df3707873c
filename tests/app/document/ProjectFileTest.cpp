/*
 * Checks how a project document is read from JSON text, written back, and loaded from and saved to
 * disk. The reading tests feed small texts through decode and look at single fields: a bad field
 * falls back to its default, while text that is no proper document throws ProjectFileError. The
 * writing tests go the other way and mostly compare a second reading or encoding with the first.
 * The tests near the end work at the limits, with full documents, large padding and a child
 * process that has little memory.
 */
#include "app/document/DocumentTree.h"
#include "app/document/ProjectFile.h"
#include "support/ProcessStatus.h"
#include "support/SeedCorpus.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A refusal comes out as an exception, so tests of bad text wrap this call in EXPECT_THROW.
ProjectFile decode(const std::string& text)
{
    return ProjectFile::decoded(QByteArray::fromStdString(text));
}

const PluginSlotData& firstChainSlot(const ProjectFile& file)
{
    // Stands in for the first slot when the chain is empty, so a check reads defaults instead of
    // reaching past the end. Otherwise the reference points into the file, which must outlive it.
    static const PluginSlotData none;
    return file.effectChain.plugins.empty() ? none : file.effectChain.plugins.front();
}

// A missing seed gives empty data, not an error. The callers still notice: one asserts that it is
// not empty, and the others decode it, which refuses empty text.
QByteArray fixture(const QString& name)
{
    for (const SeedFile& seed : seedCorpus(QStringLiteral("document"))) {
        if (seed.name == name)
            return seed.data;
    }
    return {};
}

} // namespace

TEST(ProjectFileReading, EmptyObjectGivesEveryDefault)
{
    const ProjectFile file = decode("{}");
    // The comparison covers the whole record; the lines below pin the defaults themselves, which
    // would otherwise be free to change on both sides at once.
    EXPECT_EQ(file, ProjectFile {});
    EXPECT_EQ(file.formatVersion, 1);
    EXPECT_EQ(file.appVersion, "");
    EXPECT_EQ(file.source.mode, SourceData::Mode::sample);
    EXPECT_FALSE(file.source.sample);
    EXPECT_FALSE(file.source.instrument);
    EXPECT_FALSE(file.source.samplerPitch);
    // -1 stands for the end of the sample, whatever its length.
    EXPECT_EQ(file.source.sampleEnd, -1);
    EXPECT_TRUE(file.effectChain.plugins.empty());
    EXPECT_EQ(file.evolve.deviation, 0.07);
    EXPECT_EQ(file.evolve.bpm, 120);
    EXPECT_EQ(file.evolve.options.generations, 1);
    EXPECT_EQ(file.evolve.options.pick, EvolveOptions::Pick::first);
    EXPECT_EQ(file.evolve.options.samples, 4);
    EXPECT_EQ(file.evolve.options.input, EvolveOptions::Input::original);
    EXPECT_TRUE(file.evolve.options.inheritDNA);
    EXPECT_TRUE(file.lfo.curves.empty());
    // With no stored curves, all eight are filled up with the default curve.
    EXPECT_EQ(file.lfo.makeCurves(8), std::vector<LFOCurve>(8));
    EXPECT_FALSE(file.creatures.startCombination);
    EXPECT_FALSE(file.startingPoint);
}

// Each member takes its value only when it has the field's type; otherwise its
// default, silently.
TEST(ProjectFileReading, FieldsTakeTheirDefaultWhenUnreadable)
{
    struct Case {
        const char* what;
        std::string document;
        std::function<void(const ProjectFile&)> check;
    };
    // The numbers sit right at the edges. 9223372036854775808 is one more than the largest signed
    // 64-bit integer and gives the default, while its negative is the smallest one and is kept. A
    // real counts as an integer when it is whole: 2.0 reads as 2, 2.5 gives the default.
    const std::vector<Case> cases {
        { "formatVersion as text reads as 1", R"({"formatVersion": "2"})",
            [](const ProjectFile& f) { EXPECT_EQ(f.formatVersion, 1); } },
        { "formatVersion 2 is kept", R"({"formatVersion": 2})", [](const ProjectFile& f) { EXPECT_EQ(f.formatVersion, 2); } },
        { "a whole real is an integer", R"({"formatVersion": 2.0})",
            [](const ProjectFile& f) { EXPECT_EQ(f.formatVersion, 2); } },
        { "a fraction is no integer", R"({"formatVersion": 2.5})",
            [](const ProjectFile& f) { EXPECT_EQ(f.formatVersion, 1); } },
        { "2^63 does not fit", R"({"formatVersion": 9223372036854775808})",
            [](const ProjectFile& f) { EXPECT_EQ(f.formatVersion, 1); } },
        { "2^63 as a real does not fit", R"({"formatVersion": 9.223372036854775808e18})",
            [](const ProjectFile& f) { EXPECT_EQ(f.formatVersion, 1); } },
        { "-2^63 fits", R"({"formatVersion": -9223372036854775808})",
            [](const ProjectFile& f) { EXPECT_EQ(f.formatVersion, std::numeric_limits<int64_t>::min()); } },
        { "null is missing", R"({"appVersion": null, "source": {"mode": null, "sampleEnd": null, "sample": null}})",
            [](const ProjectFile& f) { EXPECT_EQ(f, ProjectFile {}); } },
        { "a nested record that is no object", R"({"source": [], "evolve": 5, "lfo": "x", "creatures": true})",
            [](const ProjectFile& f) { EXPECT_EQ(f, ProjectFile {}); } },
        { "mode is exact", R"({"source": {"mode": "Instrument"}})",
            [](const ProjectFile& f) { EXPECT_EQ(f.source.mode, SourceData::Mode::sample); } },
        { "instrument mode", R"({"source": {"mode": "instrument"}})",
            [](const ProjectFile& f) { EXPECT_EQ(f.source.mode, SourceData::Mode::instrument); } },
        { "a slot without members has the defaults", R"({"effectChain": {"plugins": [{}]}})",
            [](const ProjectFile& f) {
                // An ASSERT inside a lambda leaves only the lambda. Here it keeps the index below
                // from reaching into an empty list.
                ASSERT_EQ(f.effectChain.plugins.size(), 1u);
                EXPECT_EQ(f.effectChain.plugins[0], PluginSlotData {});
                EXPECT_TRUE(f.effectChain.plugins[0].isEnabled);
            } },
        { "a tracked parameter without isIncluded is lit",
            R"({"effectChain": {"plugins": [{"trackedParameters": [{"id": "4"}]}]}})",
            [](const ProjectFile& f) {
                ASSERT_EQ(firstChainSlot(f).trackedParameters.size(), 1u);
                const TrackedParameterData& parameter = firstChainSlot(f).trackedParameters[0];
                // Lit is the default here, the opposite of a starting point entry, which is
                // dropped when it lacks isIncluded.
                EXPECT_TRUE(parameter.isIncluded);
                EXPECT_EQ(parameter.lfoAmount, 0.5);
                EXPECT_FALSE(parameter.lfoIndex);
                EXPECT_FALSE(parameter.value);
            } },
        { "a module entry without isEnabled is off", R"({"effectChain": {"modules": [{}]}})",
            [](const ProjectFile& f) {
                ASSERT_EQ(f.effectChain.modules.size(), 1u);
                EXPECT_FALSE(f.effectChain.modules[0].isEnabled);
            } },
        { "one list element that is no object empties the list",
            R"({"effectChain": {"plugins": [{"trackedParameters": [3]}, {"trackedParameters": [{"id": "1"}, 3]}]}})",
            [](const ProjectFile& f) {
                ASSERT_EQ(f.effectChain.plugins.size(), 2u);
                // The second slot loses its good entry "1" together with the 3, but both slots
                // remain: the damage stops at the list that holds the bad element.
                EXPECT_TRUE(f.effectChain.plugins[0].trackedParameters.empty());
                EXPECT_TRUE(f.effectChain.plugins[1].trackedParameters.empty());
            } },
        { "a chain with a slot that is no object is empty", R"({"effectChain": {"plugins": [{}, 7]}})",
            [](const ProjectFile& f) { EXPECT_TRUE(f.effectChain.plugins.empty()); } },
        { "a list of reals with a text in it", R"({"creatures": {"randomGenes": [0.5, "x"]}, "lfo": {"curves": [{"bends": [null]}]}})",
            [](const ProjectFile& f) {
                EXPECT_TRUE(f.creatures.randomGenes.empty());
                ASSERT_EQ(f.lfo.curves.size(), 1u);
                // Falling back means the field's own default. For bends that is a single 0.5,
                // while for randomGenes it is an empty list.
                EXPECT_EQ(f.lfo.curves[0].bends, std::vector<double> { 0.5 });
            } },
        { "module values with a text in them",
            R"({"effectChain": {"modules": [{"type": "delay", "parameterValues": {"a": 1, "b": "x"}}]}})",
            [](const ProjectFile& f) {
                ASSERT_EQ(f.effectChain.modules.size(), 1u);
                EXPECT_EQ(f.effectChain.modules[0].type, "delay");
                // The map is taken whole or not at all: "a" was a good number and goes too, while
                // the entry keeps its type.
                EXPECT_TRUE(f.effectChain.modules[0].parameterValues.empty());
            } },
        { "Audio Unit codes must fit 32 bits",
            R"({"effectChain": {"plugins": [{"identity": {"auType": 4294967296, "auSubType": -1, "auManufacturer": 4294967295}}]}})",
            [](const ProjectFile& f) {
                ASSERT_TRUE(firstChainSlot(f).identity);
                // 4294967296 is 2^32, one too many, and -1 is below the range. 4294967295 is the
                // largest value that fits and is kept. Each code is judged alone.
                EXPECT_FALSE(firstChainSlot(f).identity->auType);
                EXPECT_FALSE(firstChainSlot(f).identity->auSubType);
                EXPECT_EQ(firstChainSlot(f).identity->auManufacturer, 4294967295u);
            } },
        { "a starting point entry without isIncluded drops the starting point only",
            R"({"startingPoint": {"chain": [{"entries": [{"parameterID": 1, "value": 0.5}]}]}, "evolve": {"bpm": 90}})",
            [](const ProjectFile& f) {
                // The starting point is dropped as a whole rather than read with a guessed value,
                // and the members beside it are still read.
                EXPECT_FALSE(f.startingPoint);
                EXPECT_EQ(f.evolve.bpm, 90);
            } },
        { "a starting point is read strictly", R"({"startingPoint": {"chain": [{"pluginID": null, "entries": []}]}})",
            [](const ProjectFile& f) { EXPECT_FALSE(f.startingPoint); } },
        { "a MIDI note pitch of 60.5 drops the sequence, not the slot",
            R"({"effectChain": {"plugins": [{"notePitch": 64, "midiSequence": {"name": "A", "lengthBeats": 4,
                "notes": [{"start": 0, "duration": 1, "pitch": 60.5, "velocity": 100}]}}]}})",
            [](const ProjectFile& f) {
                // A note is never rounded to a pitch. One bad note costs the whole sequence, but
                // the slot's other members stay.
                EXPECT_FALSE(firstChainSlot(f).midiSequence);
                EXPECT_EQ(firstChainSlot(f).notePitch, 64);
            } },
        { "a MIDI sequence missing its name is dropped",
            R"({"effectChain": {"plugins": [{"midiSequence": {"lengthBeats": 4, "notes": []}}]}})",
            [](const ProjectFile& f) { EXPECT_FALSE(firstChainSlot(f).midiSequence); } },
        { "a MIDI note pitch of 60.0 is 60",
            R"({"effectChain": {"plugins": [{"midiSequence": {"name": "A", "lengthBeats": 4,
                "notes": [{"start": 0, "duration": 1, "pitch": 60.0, "velocity": 100}]}}]}})",
            [](const ProjectFile& f) {
                ASSERT_TRUE(firstChainSlot(f).midiSequence);
                EXPECT_EQ(firstChainSlot(f).midiSequence->notes.at(0).pitch, 60);
            } },
        { "evolve texts and counts the options do not offer",
            R"({"evolve": {"autoPick": "best", "input": "x", "autoGenerations": 3, "samplesPerEvolve": 5}})",
            [](const ProjectFile& f) {
                EXPECT_EQ(f.evolve.options.pick, EvolveOptions::Pick::first);
                // An unknown text gives renderChild, although a missing input gives original. The
                // two cases are not the same.
                EXPECT_EQ(f.evolve.options.input, EvolveOptions::Input::renderChild);
                EXPECT_EQ(f.evolve.options.generations, 1);
                // 5 is not rounded to the nearest count on offer; it falls back to the default 4,
                // as 3 generations fall back to 1.
                EXPECT_EQ(f.evolve.options.samples, 4);
            } },
        { "evolve counts written as whole reals",
            R"({"evolve": {"autoGenerations": 2.0, "samplesPerEvolve": 16.0, "autoPick": "all", "inheritDNA": false}})",
            [](const ProjectFile& f) {
                // 2.0 and 16.0 are whole, so they pass as integers and are then found among the
                // counts on offer.
                EXPECT_EQ(f.evolve.options.generations, 2);
                EXPECT_EQ(f.evolve.options.samples, 16);
                EXPECT_EQ(f.evolve.options.pick, EvolveOptions::Pick::all);
                // "original" without inherited DNA is not a mode.
                EXPECT_EQ(f.evolve.options.input, EvolveOptions::Input::renderChild);
            } },
        { "an LFO index written as a whole real",
            R"({"effectChain": {"plugins": [{"trackedParameters": [{"id": "1", "lfoIndex": 2.0}]}]}})",
            [](const ProjectFile& f) {
                ASSERT_EQ(firstChainSlot(f).trackedParameters.size(), 1u);
                EXPECT_EQ(firstChainSlot(f).trackedParameters[0].lfoIndex, 2);
            } },
        { "unknown curve texts", R"({"lfo": {"curves": [{"mode": "Envelope", "rateMode": "free", "syncKind": "swing"}]}})",
            [](const ProjectFile& f) {
                ASSERT_EQ(f.lfo.curves.size(), 1u);
                // Texts are compared exactly, so "Envelope" with a capital is as unknown as
                // "swing", and the curve equals one with no members.
                EXPECT_EQ(f.lfo.curves[0], LFOCurveData {});
            } },
    };
    for (const Case& testCase : cases) {
        // Names the case in a failure, which would otherwise point only at the shared line in the
        // lambda or the loop.
        SCOPED_TRACE(testCase.what);
        testCase.check(decode(testCase.document));
    }
}

// Unlike a single bad field, these texts are refused as a whole: empty or broken text, a top level
// that is no object, anything after the object, a number too large for a double, and bytes that
// are not UTF-8.
TEST(ProjectFileReading, RefusesWhatIsNoDocument)
{
    // 128 arrays inside each other. Put into an object they make 129 levels, one more than is
    // accepted.
    const std::string deep = std::string(128, '[') + std::string(128, ']');
    // The last text opens a million arrays and closes none. It has to be refused by its depth,
    // without going down a million levels on the stack.
    const std::vector<std::string> refused {
        "",
        "not json",
        "[1, 2]",
        "\"document\"",
        "{} {}",
        "{\"evolve\": {\"bpm\": 1e400}}",
        "{\"appVersion\": \"\xff\"}",
        "{\"unknown\": " + deep + "}",
        "{\"unknown\": " + std::string(1'000'000, '['),
    };
    for (const std::string& text : refused) {
        // Cut to 40 characters, as the longest text would put a million brackets into the message.
        SCOPED_TRACE(text.substr(0, 40));
        EXPECT_THROW(decode(text), ProjectFileError);
    }
    // Nesting up to the limit, and brackets inside texts, are fine.
    EXPECT_NO_THROW(decode("{\"unknown\": " + deep.substr(1, 254) + "}"));
    // A thousand brackets and an escaped quote inside a text. The depth count has to skip texts,
    // and must not take \" for the end of one.
    EXPECT_EQ(decode("{\"appVersion\": \"" + std::string(1000, '[') + "\\\"\"}").appVersion, std::string(1000, '[') + "\"");
}

TEST(ProjectFileCurves, MakeCurveValidatesAndClamps)
{
    // Puts the text in as the only curve of a document and returns the curve built from it, so
    // both steps are tested: reading the fields, then making them valid.
    const auto curveFrom = [](const std::string& json) { return decode(R"({"lfo": {"curves": [)" + json + "]}}").lfo.makeCurves(1).at(0); };
    const LFOCurve defaults;

    // x stays at 0.5 for two points, so the points do not rise. Points and bends then fall back
    // together, as they only fit each other, while mode, rate mode and hz are kept.
    const LFOCurve notRising = curveFrom(
        R"({"mode": "envelope", "rateMode": "hz", "hz": 3, "points": [{"x": 0, "y": 1}, {"x": 0.5, "y": 0.2}, {"x": 0.5, "y": 0.4}, {"x": 1, "y": 0}], "bends": [0.5, 0.5, 0.5]})");
    EXPECT_EQ(notRising.points, defaults.points);
    EXPECT_EQ(notRising.bends, defaults.bends);
    EXPECT_EQ(notRising.mode, LFOMode::envelope);
    EXPECT_EQ(notRising.rateMode, LFORateMode::hz);
    EXPECT_EQ(notRising.hz, 3);

    // The rate is clamped to 0 to 100 rather than replaced by the default.
    EXPECT_EQ(curveFrom(R"({"hz": 500})").hz, 100);
    EXPECT_EQ(curveFrom(R"({"hz": -2})").hz, 0);

    // The heights 2 and -1 pass unchanged, and only the bends are clamped: 0.01 becomes 0.03 and
    // 0.99 becomes 0.97.
    const LFOCurve bent = curveFrom(
        R"({"points": [{"x": 0, "y": 2}, {"x": 0.25, "y": -1}, {"x": 1, "y": 0}], "bends": [0.01, 0.99]})");
    EXPECT_EQ(bent.points, (std::vector<LFOPoint> { { 0, 2 }, { 0.25, -1 }, { 1, 0 } }));
    EXPECT_EQ(bent.bends, (std::vector<double> { 0.03, 0.97 }));

    // One broken rule each: the first x is not 0, the last x is not 1, there are two bends for two
    // points instead of one fewer than the points, and a single point makes no curve.
    for (const char* broken : {
             R"({"points": [{"x": 0.1, "y": 0}, {"x": 1, "y": 0}], "bends": [0.2]})",
             R"({"points": [{"x": 0, "y": 0}, {"x": 0.9, "y": 0}], "bends": [0.2]})",
             R"({"points": [{"x": 0, "y": 0}, {"x": 1, "y": 0}], "bends": [0.2, 0.2]})",
             R"({"points": [{"x": 0, "y": 0}], "bends": []})",
         }) {
        SCOPED_TRACE(broken);
        EXPECT_EQ(curveFrom(broken).points, defaults.points);
        EXPECT_EQ(curveFrom(broken).bends, defaults.bends);
    }

    // The default sync value, which the faulty ones below fall back to.
    const LFOSyncValue quarter { -2, LFONoteKind::straight };
    // syncKind and the dotted flag contradict each other here, so the pair is not trusted and even
    // the exponent -3 is given up. The next check has them agree and keeps both.
    EXPECT_EQ(curveFrom(R"({"syncExponent": -3, "syncKind": "dotted", "dotted": false})").syncValue, quarter);
    EXPECT_EQ(curveFrom(R"({"syncExponent": -3, "syncKind": "dotted", "dotted": true})").syncValue,
        (LFOSyncValue { -3, LFONoteKind::dotted }));
    EXPECT_EQ(curveFrom(R"({"syncExponent": 6})").syncValue, quarter);
    // -4294967298 is -2^32 - 2. Cut down to 32 bits it would turn into -2, a valid exponent, so
    // the range has to be checked on the full number.
    EXPECT_EQ(curveFrom(R"({"syncExponent": -4294967298, "triplet": true})").syncValue, quarter);
    EXPECT_TRUE(curveFrom(R"({"triplet": true})").tripletOn);
}

TEST(ProjectFileCurves, CurvesComeBackAsTheyWere)
{
    LFOCurve curve;
    // Each field is given a value of its own, so that one lost on the way cannot pass as a
    // default.
    curve.mode = LFOMode::envelope;
    curve.points = { { 0, 0.25 }, { 0.3, 1 }, { 1, 0 } };
    curve.bends = { 0.2, 0.9 };
    curve.rateMode = LFORateMode::hz;
    curve.tripletOn = true;
    curve.syncValue = { 1, LFONoteKind::triplet };
    curve.hz = 7.5;
    ProjectFile file;
    file.lfo.curves = { LFOCurveData(curve), LFOCurveData(LFOCurve {}) };
    const ProjectFile read = ProjectFile::decoded(file.encoded());
    EXPECT_EQ(read.lfo, file.lfo);

    // Fewer curves than the panel has are filled up with the default; more are left out.
    const std::vector<LFOCurve> eight = read.lfo.makeCurves(8);
    ASSERT_EQ(eight.size(), 8u);
    EXPECT_EQ(eight[0], curve);
    EXPECT_EQ(std::vector<LFOCurve>(eight.begin() + 1, eight.end()), std::vector<LFOCurve>(7));
    // Asking for fewer curves than are stored takes them from the front.
    EXPECT_EQ(read.lfo.makeCurves(1), std::vector<LFOCurve> { curve });
}

// Curves beyond the program's eight are skipped unread, as they are never
// used: a ninth that is no curve no longer empties the list, and a million
// more build nothing.
TEST(ProjectFileCurves, CurvesBeyondTheProgramsAreSkipped)
{
    // Eight good curves come first, each with hz 2, so the last one kept can be recognised.
    std::string text = R"({"lfo": {"curves": [)";
    for (int curve = 0; curve < 8; ++curve)
        text += R"({"hz": 2}, )";
    // The ninth element is a plain number. If it were read, the rule that one wrong element
    // empties the list would cost the eight good curves.
    text += "9";
    // Each ",{}" takes three bytes, so a million of them need 3,000,000; the other 100 leave room
    // for the closing brackets.
    text.reserve(text.size() + 3'000'100);
    for (int curve = 0; curve < 1'000'000; ++curve)
        text += ",{}";
    text += "]}}";
    const std::optional<nlohmann::json> tree = DocumentTree::parseKnownMembers(text);
    ASSERT_TRUE(tree.has_value());
    // Checked on the tree, before any record is made: the surplus is dropped while parsing and not
    // built first and cut off later.
    EXPECT_EQ(tree->at("lfo").at("curves").size(), 8u);
    const ProjectFile read = decode(text);
    ASSERT_EQ(read.lfo.curves.size(), 8u);
    EXPECT_EQ(read.lfo.curves[7].hz, 2);
}

TEST(ProjectFileWriting, ReencodingAFullDocumentIsByteIdentical)
{
    const QByteArray original = fixture(QStringLiteral("full.evosys"));
    // Stops here when the seed is missing, as the checks after it would then say nothing about
    // writing.
    ASSERT_FALSE(original.isEmpty());
    const ProjectFile file = ProjectFile::decoded(original);
    // Every record of the fixture arrived.
    ASSERT_TRUE(file.source.sample && file.source.instrument && file.source.samplerPitch && file.startingPoint);
    ASSERT_EQ(file.effectChain.plugins.size(), 3u);
    ASSERT_TRUE(file.source.instrument->midiSequence);
    ASSERT_EQ(file.lfo.curves.size(), 2u);
    EXPECT_EQ(file.effectChain.plugins[0].stateBase64, "c3RhdGU=");
    EXPECT_EQ(file.creatures.randomGenes.size(), 16u);

    // The first encoding is compared with a second one and not with the seed, whose layout may
    // differ from the writer's.
    const QByteArray encoded = file.encoded();
    const ProjectFile again = ProjectFile::decoded(encoded);
    EXPECT_EQ(again, file);
    EXPECT_EQ(again.encoded(), encoded);
}

TEST(ProjectFileWriting, WritesSortedPlainJSON)
{
    // Fills the record with values that JSON cannot hold or can write in more than one way, then
    // looks for the exact text.
    ProjectFile file;
    file.appVersion = "1.0/beta";
    file.source.sample = SampleRef { "/home/user/kick.wav", std::nullopt, "kick.wav", 0.1 };
    file.source.sampleStart = -0.0;
    // Neither this nor infinity has a form in JSON. The writer puts the field's default in their
    // place: 120.0 and 0.07.
    file.evolve.bpm = std::nan("");
    file.evolve.deviation = std::numeric_limits<double>::infinity();
    PluginSlotData slot;
    slot.loopBackTo = 3;
    // The value is not a number and the LFO index is missing. Both fields are optional, so they
    // are left out instead of replaced.
    slot.trackedParameters.push_back({ "5", "Mix", true, std::nullopt, -0.0, false, std::nan("") });
    file.effectChain.plugins.push_back(slot);
    const std::string text = file.encoded().toStdString();

    // With a start position of 0, rfind can only match at the very beginning, so this tests a
    // prefix: two spaces of indentation and no escaped slash.
    EXPECT_EQ(text.rfind("{\n  \"appVersion\": \"1.0/beta\",\n  \"creatures\": {", 0), 0u) << text;
    EXPECT_NE(text.find("\"path\": \"/home/user/kick.wav\""), std::string::npos);
    EXPECT_NE(text.find("\"duration\": 0.1,"), std::string::npos);
    EXPECT_NE(text.find("\"loopBackTo\": 3,"), std::string::npos);
    // The line break straight after the number shows that no member follows: samplerPitch would
    // sort behind it, but is not set.
    EXPECT_NE(text.find("\"sampleStart\": 0.0\n"), std::string::npos);
    EXPECT_NE(text.find("\"lfoAmount\": 0.0,"), std::string::npos);
    EXPECT_NE(text.find("\"bpm\": 120.0,"), std::string::npos);
    EXPECT_NE(text.find("\"deviation\": 0.07,"), std::string::npos);
    // Unset members are missing altogether and are not written as null, and no negative zero is
    // left in the text.
    for (const char* absent : { "null", "\\/", "-0", "\"value\"", "\"lfoIndex\"", "\"identity\"", "\"stateBase64\"",
             "\"relativePath\"", "\"startingPoint\"", "\"instrument\"", "\"midiSequence\"", "\"startCombination\"" }) {
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    }
    // Keys in sorted order at every level.
    EXPECT_LT(text.find("\"effectChain\""), text.find("\"evolve\""));
    EXPECT_LT(text.find("\"isIncluded\""), text.find("\"lfoAmount\""));
    EXPECT_LT(text.find("\"savedAt\""), text.find("\"source\""));

    // Equal records, equal bytes.
    ProjectFile positiveZero = file;
    // -0.0 and 0 compare equal, so the two records are equal and must not differ in a single byte.
    positiveZero.source.sampleStart = 0;
    EXPECT_EQ(positiveZero.encoded().toStdString(), text);
}

TEST(ProjectFileWriting, TextThatIsNotUTF8IsWrittenWithReplacements)
{
    ProjectFile file;
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // \xff escape.
    file.appVersion = "a\xff" "b";
    PluginSlotData slot;
    // \xc3 opens a two-byte character that never ends. This tests a cut-off sequence at the end of
    // a text, and the name above a stray byte in the middle.
    slot.trackedParameters.push_back({ "1", "Gain\xc3", true, std::nullopt, 0.5, false, std::nullopt });
    file.effectChain.plugins.push_back(slot);
    QByteArray encoded;
    ASSERT_NO_THROW(encoded = file.encoded());
    const ProjectFile read = ProjectFile::decoded(encoded);
    // EF BF BD is U+FFFD in UTF-8, the replacement character. One bad byte becomes one of them,
    // and the letters around it stay.
    EXPECT_EQ(read.appVersion, "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(firstChainSlot(read).trackedParameters.at(0).name, "Gain\xEF\xBF\xBD");
}

TEST(ProjectFileWriting, SixtyFourBitIdentifiersStayExact)
{
    ProjectFile file;
    PluginSlotData slot;
    // 2^64 - 1, the largest identifier. Neither a signed 64-bit integer nor a double can hold it
    // exactly, so a detour through either would change it.
    slot.trackedParameters.push_back({ "18446744073709551615", "Last", false, 7, 1, true, 1 });
    file.effectChain.plugins.push_back(slot);
    StartingPoint point;
    point.chain.push_back({ "vst3:A", { { std::numeric_limits<uint64_t>::max(), 0.25, true } } });
    file.startingPoint = point;

    const QByteArray encoded = file.encoded();
    // Written as a plain number here, while a tracked parameter's id on the next line is a text in
    // quotes.
    EXPECT_TRUE(encoded.contains("\"parameterID\": 18446744073709551615,"));
    EXPECT_TRUE(encoded.contains("\"id\": \"18446744073709551615\","));
    const ProjectFile read = ProjectFile::decoded(encoded);
    EXPECT_EQ(read, file);
    EXPECT_EQ(read.startingPoint->chain.at(0).entries.at(0).parameterID, std::numeric_limits<uint64_t>::max());
}

TEST(ProjectFileWriting, RefusesATextTheReaderWouldNotOpen)
{
    ProjectFile file;
    const qint64 size = file.encoded().size();
    // The limit itself is still allowed; one byte less than the text needs is refused.
    EXPECT_NO_THROW(file.encoded(size));
    EXPECT_THROW(file.encoded(size - 1), ProjectFileError);
}

TEST(ProjectFileSampleSettings, StoredFormRunsToTheEnd)
{
    SourceData source;
    // The end is 5e-10 short of the sample's 10 seconds. That counts as reaching it, so -1 is
    // stored, and asking for the settings of a 10-second sample gives exactly 10 again.
    source.setSampleSettings({ 1, 10 - 5e-10, 0.5, 0.25, true }, 10);
    EXPECT_EQ(source.sampleStart, 1);
    EXPECT_EQ(source.sampleEnd, -1);
    EXPECT_EQ(source.sampleFadeIn, 0.5);
    EXPECT_EQ(source.sampleFadeOut, 0.25);
    EXPECT_TRUE(source.sampleReversed);
    EXPECT_EQ(source.sampleSettings(10), (SampleSettings { 1, 10, 0.5, 0.25, true }));

    // The start lies behind the end. The end stays at 3 and the start is pulled to 0.01 before it,
    // at 2.99.
    source.setSampleSettings({ 5, 3, 0, 0, false }, 10);
    EXPECT_EQ(source.sampleEnd, 3);
    EXPECT_DOUBLE_EQ(source.sampleStart, 2.99);

    // Any negative end is the sample's end; the rest is clamped to the sample.
    const SourceData read = decode(R"({"source": {"sampleStart": -2, "sampleEnd": -5, "sampleFadeIn": 20}})").source;
    // For a sample of 4 seconds: the start -2 becomes 0, the end -5 becomes 4, and the fade of 20
    // is cut to 4.
    EXPECT_EQ(read.sampleSettings(4), (SampleSettings { 0, 4, 4, 0, false }));
}

TEST(ProjectFileLoading, ReadsOnlyRegularFilesWithinTheLimit)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());

    const QString document = folder.filePath("song.evosys");
    {
        // The block closes the file at its end, so the bytes are out of the buffer before the read
        // below.
        QFile file(document);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ProjectFile written;
        written.evolve.bpm = 93;
        file.write(written.encoded());
    }
    EXPECT_EQ(ProjectFile::read(document).evolve.bpm, 93);

    // A pipe would block a plain open for ever; it is refused at once.
    const QString pipe = folder.filePath("pipe.evosys");
    // Made without a writer at the other end, which is what would keep a plain open waiting.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString large = folder.filePath("large.evosys");
    {
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // One byte over the limit, so this is the smallest size that must be refused.
        ASSERT_TRUE(file.resize(ProjectFile::maxFileBytes + 1)); // sparse: takes no room on disk
    }
    // A refused path with a part of the message expected for it, so that each is turned down for
    // its own reason and not by chance for another.
    struct Case {
        QString path;
        const char* message;
    };
    for (const Case& refused : {
             Case { pipe, "isn't a regular file" },
             Case { folder.path(), "isn't a regular file" },
             Case { large, "larger than 256 MiB" },
             Case { folder.filePath("missing.evosys"), "No such file" },
         }) {
        SCOPED_TRACE(refused.path.toStdString());
        try {
            ProjectFile::read(refused.path);
            // Reached only when nothing was thrown. It marks the failure and lets the other paths
            // still be tried.
            ADD_FAILURE() << "read";
        } catch (const ProjectFileError& error) {
            EXPECT_NE(std::string(error.what()).find(refused.message), std::string::npos) << error.what();
        }
    }
}

// The fuzz target's seeds: every file is either refused with ProjectFileError or
// survives decode, encode, decode with equal records and bytes.
TEST(ProjectFileCorpus, EverySeedIsReadOrRefused)
{
    const std::vector<SeedFile> seeds = seedCorpus(QStringLiteral("document"));
    // An empty or missing folder would run the loop below zero times; this turns that into a
    // failure.
    ASSERT_GE(seeds.size(), 20u) << "the seed corpus is missing";
    int read = 0;
    int refused = 0;
    for (const SeedFile& seed : seeds) {
        SCOPED_TRACE(seed.name.toStdString());
        try {
            ProjectFile::decoded(seed.data);
            ++read;
        } catch (const ProjectFileError&) {
            ++refused;
        }
        // Runs for refused seeds too, as the fuzz target has to cope with both kinds.
        replayThroughFuzzTarget(seed.data);
    }
    // Both kinds must occur: a reader that refused or accepted everything would get through the
    // loop unnoticed.
    EXPECT_GT(read, 0);
    EXPECT_GT(refused, 0);
}

namespace {

// The fixture with every optional member present, so that every member the
// writer knows appears in its text.
ProjectFile everyMember()
{
    ProjectFile file = ProjectFile::decoded(fixture(QStringLiteral("full.evosys")));
    PluginIdentity identity;
    identity.format = "au";
    identity.kind = "instrument";
    identity.name = "Unit";
    identity.manufacturer = "Maker";
    identity.auType = 1;
    identity.auSubType = 2;
    identity.auManufacturer = 3;
    identity.vst3ClassID = "ABC";
    identity.vst3Path = "/x.vst3";
    identity.moduleType = "delay";
    // Starts from the fixture's first slot, so members not set below keep the fixture's values. A
    // new optional member has to be added here or in the fixture, or the test that compares the
    // two parsers would not see it.
    PluginSlotData slot = file.effectChain.plugins.at(0);
    slot.identity = identity;
    slot.stateBase64 = "c3RhdGU=";
    // The LFO index and the value are both set, as an unset optional member would not be written.
    slot.trackedParameters = { { "1", "Gain", true, 3, 0.5, true, 0.25 } };
    slot.midiSequence = MIDISequence { QStringLiteral("Riff"), { MIDINote { 0, 1, 60, 100 } }, 4 };
    // The same full slot goes to the instrument, the sampler's pitch slot and the chain, as
    // members are known by the place they stand in.
    file.source.instrument = slot;
    file.source.samplerPitch = slot;
    file.effectChain.plugins.push_back(slot);
    file.source.sample = SampleRef { "/a/Kick.wav", "Kick.wav", "Kick.wav", 1 };
    file.creatures.startCombination = 4;
    StartingPoint point;
    point.chain.push_back({ "vst3:A", { { 7, 0.25, true } } });
    point.sampler = StartingPoint::Slot { "mod:pitch", { { 0, 0.5, false } } };
    StartingPoint::Instrument instrument;
    instrument.slot = StartingPoint::Slot { "vst3:B", { { 1, 0.75, true } } };
    point.instrument = instrument;
    file.startingPoint = point;
    return file;
}

} // namespace

// The reader builds only the members some record reads. Everything the writer
// writes is such a member: a document loses nothing on its way in.
TEST(ProjectFileReading, EveryMemberTheWriterWritesIsRead)
{
    const QByteArray encoded = everyMember().encoded();
    // Only a view of the bytes, so encoded must live as long as it is used.
    const std::string_view text(encoded.constData(), static_cast<size_t>(encoded.size()));
    // The full parser keeps each member, the other one only those it knows. They are equal only if
    // the writer wrote nothing that the reader skips; a field added to the writer alone fails
    // here.
    EXPECT_EQ(DocumentTree::parseKnownMembers(text), nlohmann::json::parse(text));
    const QByteArray fixtureText = fixture(QStringLiteral("full.evosys"));
    const std::string_view fixtureView(fixtureText.constData(), static_cast<size_t>(fixtureText.size()));
    EXPECT_EQ(DocumentTree::parseKnownMembers(fixtureView), nlohmann::json::parse(fixtureView));
    // everyMember builds its record anew here, so the comparison does not lean on the one that was
    // encoded.
    EXPECT_EQ(ProjectFile::decoded(encoded), everyMember());
}

// Members no reader reads are skipped wherever they are; one of a known name
// holding a container of another kind keeps its kind without its content.
TEST(ProjectFileReading, UnknownMembersAreSkippedUnread)
{
    // Unknown members sit at the top, in a slot and in an identity, each holding containers of its
    // own. bpm is known but holds a list where a number belongs.
    const std::string text = R"({"future": {"deep": [1, 2, {"x": 3}]}, "formatVersion": 1,
        "effectChain": {"plugins": [{"isEnabled": false, "extra": [[1], [2]], "identity": {"name": "A", "shape": {}}}]},
        "evolve": {"bpm": [1, 2, 3]}})";
    const std::optional<nlohmann::json> tree = DocumentTree::parseKnownMembers(text);
    ASSERT_TRUE(tree.has_value());
    // The list of bpm is still there, but empty. Its kind is kept, so the field is seen as wrong
    // and not as missing.
    EXPECT_EQ(*tree, nlohmann::json::parse(R"({"formatVersion": 1,
        "effectChain": {"plugins": [{"isEnabled": false, "identity": {"name": "A"}}]}, "evolve": {"bpm": []}})"));
    // Broken text gives no tree at all, not the part read so far.
    EXPECT_FALSE(DocumentTree::parseKnownMembers(R"({"a": )").has_value());
    const ProjectFile read = decode(text);
    EXPECT_FALSE(firstChainSlot(read).isEnabled);
    EXPECT_EQ(firstChainSlot(read).identity->name, "A");
    // The empty list is no number, so bpm takes its default.
    EXPECT_EQ(read.evolve.bpm, 120);
}

// A legal document padded with millions of numbers in a member this version
// does not know: reading it costs a few times the file, not the numbers' tree
// (which took seventeen times the file). Read in a child process whose
// address space allows the file four times over.
TEST(ProjectFileReading, AnUnknownMemberCostsNoMemory)
{
    QByteArray text = "{\"formatVersion\": 1, \"padding\": [";
    const qsizetype numbers = 8 * 1024 * 1024;
    // Each "0," takes two bytes, so 8 Mi numbers make 16 MiB of text; the 64 are for the members
    // around them.
    text.reserve(numbers * 2 + 64);
    for (qsizetype index = 0; index < numbers; ++index)
        text.append("0,", 2);
    // The known member comes after the padding, so the child's answer also shows that the reader
    // found its way past it.
    text.append("0], \"evolve\": {\"bpm\": 97}}");

    rlimit space {};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &space), 0);
    const long usedKiB = processStatusKiB("VmSize:").value_or(0);
    ASSERT_GT(usedKiB, 0);
    // The limit counts the whole address space, so what the process uses already is added. The
    // reader gets four times the text on top, about 64 MiB.
    const rlim_t allowed = rlim_t(usedKiB) * 1024 + rlim_t(text.size()) * 4;

    // Forked after the text was built, so the child has it already and the limit holds for the
    // reading alone. The parent keeps its own limits for the tests that follow.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit limited = space;
        // Only the soft limit is lowered; the hard one stays as getrlimit reported it.
        limited.rlim_cur = allowed;
        setrlimit(RLIMIT_AS, &limited);
        try {
            // _exit ends the child at once, without the exit handlers and buffers it shares with
            // the test program. Returning instead would run the remaining tests twice.
            _exit(ProjectFile::decoded(text).evolve.bpm == 97 ? 0 : 2);
        } catch (...) {
            _exit(1);
        }
    }
    int outcome = -1;
    ASSERT_EQ(waitpid(child, &outcome, 0), child);
    // A child ended by a signal has no exit status, so this comes before the status is read.
    ASSERT_TRUE(WIFEXITED(outcome)) << "the reader was killed";
    EXPECT_EQ(WEXITSTATUS(outcome), 0) << "1: out of memory, 2: the known member was lost";
}

// Whatever opens can be saved again: a document at every count at once, each
// record as full as the program writes it, is read as it was written and
// written again within the size a document may have.
TEST(ProjectFileLimits, ADocumentAtEveryCountReadsAndSavesAgain)
{
    // A slot tracking as many parameters as one may, each with every field.
    const auto fullSlot = [](int number, int64_t parameters) {
        PluginSlotData slot;
        PluginIdentity identity;
        identity.format = "vst3";
        identity.kind = "effect";
        identity.name = "Missing Effect " + std::to_string(number);
        identity.manufacturer = "Nowhere Audio";
        identity.vst3ClassID = "ABCDEF0123456789ABCDEF0123456789";
        identity.vst3Path = "/usr/lib/vst3/Missing Effect " + std::to_string(number) + ".vst3";
        slot.identity = identity;
        slot.stateBase64 = "c3RhdGU=";
        for (int64_t index = 0; index < parameters; ++index) {
            slot.trackedParameters.push_back({ std::to_string(4'000'000'000 + index),
                "Parameter " + std::to_string(index), index % 2 == 0, index % 8, 0.123456789012345, true,
                0.987654321098765 });
        }
        return slot;
    };
    // The starting point's counterpart to a slot: as many entries as the slot tracks parameters,
    // with the same ids as numbers.
    const auto fullEntries = [](int64_t parameters) {
        StartingPoint::Slot slot { "vst3:/usr/lib/vst3/Missing Effect.vst3:ABCDEF", {} };
        for (int64_t index = 0; index < parameters; ++index)
            slot.entries.push_back({ uint64_t(4'000'000'000) + uint64_t(index), 0.987654321098765, index % 2 == 0 });
        return slot;
    };
    // The chain's first slots full until the total is reached, the instrument
    // and the sampler's pitch slot counted in it.
    const int64_t perSlot = ProjectFile::maxTrackedParametersPerSlot;
    // What remains for the chain once the instrument and the sampler's pitch slot have each taken
    // a full share.
    int64_t left = ProjectFile::maxTrackedParameters - 2 * perSlot;
    ProjectFile document;
    document.source.instrument = fullSlot(0, perSlot);
    document.source.samplerPitch = fullSlot(0, perSlot);
    StartingPoint point;
    point.sampler = fullEntries(perSlot);
    point.instrument = StartingPoint::Instrument { fullEntries(perSlot), 60, 100, 0, true, true };
    for (int number = 1; number <= ProjectFile::maxChainSlots; ++number) {
        // Full slots as long as the total lasts, then one with the remainder, then slots without
        // parameters.
        const int64_t parameters = std::min(perSlot, left);
        left -= parameters;
        document.effectChain.plugins.push_back(fullSlot(number, parameters));
        point.chain.push_back(fullEntries(parameters));
    }
    // Shows that the chain had room for the whole remainder. Otherwise the document would fall
    // short of the total and the test would prove less than it says.
    ASSERT_EQ(left, 0);
    document.startingPoint = std::move(point);
    for (int number = 1; number <= ProjectFile::maxChainSlots; ++number)
        document.effectChain.modules.push_back({ "Delay", true, { { "time", 0.25 }, { "feedback", 0.5 } } });
    // The notes where they are indented deepest, with times as a MIDI file's ticks give them.
    MIDISequence sequence { QStringLiteral("Every Note"), {}, 0 };
    // The starts step by 7/480 of a beat from 1000 on, which gives most of them long fractions:
    // index 1 is at about 1000.0146, index 480 at 1007.
    for (int64_t index = 0; index < ProjectFile::maxMIDINotes; ++index)
        sequence.notes.push_back({ 1000 + double(index) / 480.0 * 7, 1.0 / 3.0, 60 + index % 12, 100 });
    // One beat after the last start, so the last note, a third of a beat long, ends within the
    // sequence.
    sequence.lengthBeats = sequence.notes.back().start + 1;
    document.effectChain.plugins.front().midiSequence = std::move(sequence);
    for (int curve = 0; curve < 8; ++curve)
        document.lfo.curves.push_back(LFOCurveData(LFOCurve {}));
    document.creatures.startCombination = 3;
    document.creatures.randomGenes = std::vector<double>(16, 0.123456789012345);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Full.evosys"));
    ASSERT_NO_THROW(ProjectFile::write(document, path));
    const qint64 written = QFileInfo(path).size();
    EXPECT_LT(written, ProjectFile::maxFileBytes);

    ProjectFile read = ProjectFile::read(path);
    // Compared inside EXPECT_TRUE, so a failure does not print two documents of this size.
    EXPECT_TRUE(read == document);
    ASSERT_NO_THROW(ProjectFile::write(std::move(read), path));
    // The second save gives the same size, so a document does not grow by being opened and saved.
    EXPECT_EQ(QFileInfo(path).size(), written);
}

// Writing goes piece by piece into the file, and its bytes are those of
// encoded; a document that would be too large leaves the old file.
TEST(ProjectFileWriting, TheWrittenFileHoldsTheEncodedBytes)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Song.evosys"));
    ProjectFile file = everyMember();
    // Not UTF-8, so the replacement of bad bytes is covered on the way into a file as well.
    file.appVersion = "a\xff" "b";
    // 3 MiB of data become 4 MiB of base64, one long text for the piecewise writing to get
    // through.
    file.effectChain.plugins.at(0).stateBase64 = QByteArray(3 * 1024 * 1024, 's').toBase64().toStdString();
    const QByteArray expected = file.encoded();
    ProjectFile::write(file, path);
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll() == expected);
    // Closed before the path is written again. The later open then reads what the path holds at
    // that time.
    written.close();

    ProjectFile larger = file;
    // Only one byte too much: the old name is written as a, three bytes for the replacement
    // character, and b, five in all, and "longer" has six. The limit below is the exact size of
    // the old document.
    larger.appVersion = "longer";
    EXPECT_THROW(ProjectFile::write(larger, path, expected.size()), ProjectFileError);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll() == expected);
    // Hidden files are listed too, so a partly written helper file left behind by the refused save
    // would show.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("Song.evosys") });
}
