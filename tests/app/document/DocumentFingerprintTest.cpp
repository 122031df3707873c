/*
 * Compares the fingerprint of a document's state with the bytes of the document itself, which
 * serve as the truth. The first test puts two states through one DocumentFingerprint, so digests
 * remembered from the first are there when the second is asked. The second test makes the digests
 * on another thread, hands them back, and checks that nothing is left to do. There the order is
 * fixed: collect the missing work, run it, wait, then remember it.
 */
#include "app/document/DocumentFingerprint.h"
#include "app/document/SlotCapture.h"

#include "chain/ChainTestSupport.h"
#include "chain/PluginModuleInstance.h"
#include "support/WaitForTask.h"

#include <gtest/gtest.h>

#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <limits>
#include <memory>

namespace {

using StartingPointValue = std::shared_ptr<const std::optional<StartingPoint>>;

// One chain slot and a starting point: the fingerprint of their state beside
// the bytes of the document that state makes.
struct OneSlotState {
    PluginModuleInstance slot;
    // The pointer is never null by default; it holds an empty optional, because document() reads
    // through it without asking.
    StartingPointValue startingPoint = std::make_shared<const std::optional<StartingPoint>>();

    DocumentFingerprint::Parts parts() const
    {
        // Points at this object's own slot, so the parts must not be used after the state is gone.
        return { { &slot }, [] { return nlohmann::json::array(); }, startingPoint };
    }
    QByteArray document() const
    {
        ProjectFile file;
        // Only the slot and the starting point are filled in, the same two things parts() hands
        // over. The rest stays default, so a difference in the bytes comes from them.
        file.effectChain.plugins = { makeSlotData(slot, false) };
        file.startingPoint = *startingPoint;
        return file.encoded();
    }
    QByteArray fingerprint(DocumentFingerprint& fingerprint) const
    {
        // The first two arguments are the same on each call, so only the parts can make two
        // fingerprints differ.
        return fingerprint.make(ProjectFile {}, true, parts());
    }
};

// Names a plugin at a path that is not expected to exist, so a slot restored from this record has
// no plugin to load and keeps the saved state as text. No value and an empty text are different
// states.
PluginSlotData missingRecord(std::optional<std::string> state)
{
    PluginSlotData record;
    PluginIdentity identity;
    identity.format = "vst3";
    identity.kind = "effect";
    identity.name = "Gone";
    identity.vst3Path = "/nowhere/Gone.vst3";
    record.identity = identity;
    record.stateBase64 = std::move(state);
    return record;
}

MIDISequence riff(std::vector<MIDINote> notes, double lengthBeats = 4, QString name = QStringLiteral("Riff"))
{
    return MIDISequence { std::move(name), std::move(notes), lengthBeats };
}

StartingPointValue pointWithValue(double value)
{
    StartingPoint point;
    point.chain = { { "mod:delay", { { 0, value, true } } } };
    // Each call makes a new object, so two points with the same value sit at different addresses
    // and must be recognised as equal by content.
    return std::make_shared<const std::optional<StartingPoint>>(point);
}

} // namespace

// Two states give the same fingerprint exactly when their documents are the
// same bytes. MIDI notes and saved states are digested as values rather than
// as text, so each way two of them can store the same text, or not, is a row;
// coming back to the first state gives its fingerprint again.
TEST(DocumentFingerprint, EqualExactlyWhenTheDocumentsAreTheSame)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    using Change = std::function<void(OneSlotState&)>;
    // These helpers return a change to apply later. Each captures its value by copy, so it stays
    // valid after the helper's argument is gone.
    const auto sequence = [](std::optional<MIDISequence> value) {
        return [value](OneSlotState& state) { state.slot.setMIDISequence(value); };
    };
    const auto kept = [](std::optional<std::string> state) {
        // Restoring is a task; it is waited for, so that the slot is complete before its document
        // or fingerprint is made.
        return [state](OneSlotState& live) { waitForTask(restoreSlotData(live.slot, missingRecord(state), {})); };
    };
    const auto point = [](StartingPointValue value) {
        return [value](OneSlotState& state) { state.startingPoint = value; };
    };
    // The rows marked true need care with values: -0 and a start that is not a number give the
    // same document as 0, and an endless duration the same as a duration of 0. At the other end,
    // nextafter(1.0, 2.0) is the very next double after 1, and even that step has to count.
    const struct {
        const char* what;
        Change first;
        Change second;
        bool sameDocument;
    } rows[] = {
        { "the same notes", sequence(riff({ { 0, 1, 60, 100 } })), sequence(riff({ { 0, 1, 60, 100 } })), true },
        { "a start of -0", sequence(riff({ { 0, 1, 60, 100 } })), sequence(riff({ { -0.0, 1, 60, 100 } })), true },
        { "a start that is not a number", sequence(riff({ { 0, 1, 60, 100 } })), sequence(riff({ { nan, 1, 60, 100 } })),
            true },
        { "an endless length", sequence(riff({ { 1, 0, 60, 100 } })), sequence(riff({ { 1, infinity, 60, 100 } })), true },
        { "a sequence length that is not a number", sequence(riff({}, 0)), sequence(riff({}, nan)), true },
        { "a start one step later", sequence(riff({ { 1, 1, 60, 100 } })),
            sequence(riff({ { std::nextafter(1.0, 2.0), 1, 60, 100 } })), false },
        { "a pitch", sequence(riff({ { 0, 1, 60, 100 } })), sequence(riff({ { 0, 1, 61, 100 } })), false },
        { "a velocity", sequence(riff({ { 0, 1, 60, 100 } })), sequence(riff({ { 0, 1, 60, 101 } })), false },
        { "the order of notes", sequence(riff({ { 0, 1, 60, 100 }, { 0, 1, 62, 100 } })),
            sequence(riff({ { 0, 1, 62, 100 }, { 0, 1, 60, 100 } })), false },
        { "one note more", sequence(riff({ { 0, 1, 60, 100 } })),
            sequence(riff({ { 0, 1, 60, 100 }, { 0, 1, 60, 100 } })), false },
        { "the name", sequence(riff({}, 4, "Riff")), sequence(riff({}, 4, "Riff 2")), false },
        { "the sequence length", sequence(riff({}, 4)), sequence(riff({}, 8)), false },
        { "no sequence or an empty one", sequence(std::nullopt), sequence(riff({})), false },
        { "a kept state", kept("c3RhdGU="), kept("c3RhdGV="), false },
        { "a kept state or none", kept(std::nullopt), kept(""), false },
        { "the same kept record", kept("c3RhdGU="), kept("c3RhdGU="), true },
        { "a starting point's value", point(pointWithValue(0.5)), point(pointWithValue(0.25)), false },
        { "the same starting point", point(pointWithValue(0.5)), point(pointWithValue(0.5)), true },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        OneSlotState first;
        OneSlotState second;
        row.first(first);
        row.second(second);
        // Checks the row's own claim against the real bytes first. If that fails the test stops
        // here, so a wrong row is not mistaken for a wrong fingerprint.
        ASSERT_EQ(first.document() == second.document(), row.sameDocument);
        DocumentFingerprint fingerprint;
        const QByteArray firstFingerprint = first.fingerprint(fingerprint);
        EXPECT_EQ(second.fingerprint(fingerprint) == firstFingerprint, row.sameDocument);
        // Asked again after the second state, so digests remembered for that one must not leak
        // into the answer for the first.
        EXPECT_EQ(first.fingerprint(fingerprint), firstFingerprint);
    }
}

// The digests a fingerprint lacks can be made on another thread beforehand;
// the fingerprint then has nothing left to digest and is the one it would
// have made itself. A change of a slot's settings (a knob turned) then costs
// the settings alone, never its MIDI sequence again.
TEST(DocumentFingerprint, DigestsMadeElsewhereBeforehandAreTaken)
{
    OneSlotState state;
    // A loaded module gives the slot a parameter 0, which is turned further down.
    waitForTask(state.slot.load(moduleDescriptor(ModuleType::delay, "Delay"), false));
    MIDISequence longest = riff({});
    // 100,000 notes a quarter beat apart, enough to put the work above quickWork.
    for (int index = 0; index < 100'000; ++index)
        longest.notes.push_back({ index * 0.25, 0.25, 60, 100 });
    state.slot.setMIDISequence(longest);
    state.startingPoint = pointWithValue(0.5);

    DocumentFingerprint beforehand;
    // Shared, because the lambda given to the thread is copied and has to work on the same object
    // that is read here afterwards.
    auto work = std::make_shared<DocumentFingerprint::Work>(beforehand.missingDigests(state.parts()));
    EXPECT_GT(work->size(), DocumentFingerprint::quickWork);
    QtConcurrent::run([work] { work->run(); }).waitForFinished();
    // Safe to move from only because the wait above has ended the thread's use of it. remember
    // takes the finished digests over.
    beforehand.remember(std::move(*work));
    EXPECT_TRUE(beforehand.missingDigests(state.parts()).isEmpty());
    // A fresh object that has to digest everything itself, as the comparison for the prepared one.
    DocumentFingerprint atOnce;
    EXPECT_EQ(state.fingerprint(beforehand), state.fingerprint(atOnce));

    state.slot.tracking().setParameterValue(0, 0.9);
    const DocumentFingerprint::Work knob = beforehand.missingDigests(state.parts());
    EXPECT_FALSE(knob.isEmpty());
    // The settings alone fit within quickWork, while the work with the notes was above it. So the
    // notes were not digested again.
    EXPECT_LE(knob.size(), DocumentFingerprint::quickWork);
}
