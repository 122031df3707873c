/*
 * Checks the round trip between a live plug-in slot and its saved record. makeSlotData captures a
 * slot, ProjectFile carries the record through encoded bytes, and restoreSlotData finds the
 * plug-in among the offered descriptors, loads it and writes the settings back, returning remarks
 * for what went wrong. Hosted formats are played by scripted backends that a test registers for
 * one scope. When a plug-in cannot be found or loaded, the slot keeps the record and the next
 * capture returns it unchanged.
 */
#include "app/document/ProjectFile.h"
#include "app/document/SlotCapture.h"

#include "chain/ChainTestSupport.h"
#include "chain/PluginModuleInstance.h"
#include "support/WaitForTask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Every built-in module, named as the catalogue names them.
std::vector<PluginDescriptor> builtInModules()
{
    std::vector<PluginDescriptor> descriptors;
    for (const ModuleType type : allModuleTypes())
        descriptors.push_back(moduleDescriptor(type, displayName(type)));
    return descriptors;
}

// Runs the restore task to its end and returns its remarks. The default list offers built-in
// modules only, so a vst3 or au identity finds nothing unless the test passes descriptors of its
// own. An empty result does not prove that the saved state was applied, as
// SavedStateIsDecodedStrictly shows.
std::vector<std::string> restore(PluginModuleInstance& slot, const PluginSlotData& record,
    const std::vector<PluginDescriptor>& descriptors = builtInModules())
{
    return waitForTask(restoreSlotData(slot, record, descriptors));
}

// Waits for the load to finish, so callers can use the backend and the tracked parameters at once.
std::unique_ptr<PluginModuleInstance> loadedModule(ModuleType type)
{
    auto slot = std::make_unique<PluginModuleInstance>();
    waitForTask(slot->load(moduleDescriptor(type, displayName(type)), false));
    return slot;
}

// The class identifier is in lower case here while the descriptors offered below spell it in upper
// case, so a match must ignore case.
PluginIdentity vst3Identity(std::string name = "ZamDelay", std::string path = "/usr/lib/vst3/ZamDelay.vst3")
{
    PluginIdentity identity;
    identity.format = "vst3";
    identity.kind = "effect";
    identity.name = std::move(name);
    identity.manufacturer = "Damien Zammit";
    identity.vst3ClassID = "5a616d44656c6179";
    identity.vst3Path = std::move(path);
    return identity;
}

// The three numbers correspond to the descriptor codes "1635083896:7:9" used below.
PluginIdentity audioUnitIdentity()
{
    PluginIdentity identity;
    identity.format = "au";
    identity.kind = "effect";
    identity.name = "Echo";
    identity.manufacturer = "Maker";
    identity.auType = 1635083896;
    identity.auSubType = 7;
    identity.auManufacturer = 9;
    return identity;
}

// The descriptor carries its type, subtype and manufacturer codes only inside the id, joined by
// colons, and makePluginIdentity has to read them back from there.
PluginDescriptor audioUnitWithCodes(std::string name, const std::string& codes)
{
    PluginDescriptor descriptor = audioUnitDescriptor(std::move(name));
    descriptor.id = "au:" + codes;
    return descriptor;
}

// A hosted plug-in's record as a document written with its plug-in present
// would hold it: state, values, LFO links and every slot setting.
PluginSlotData hostedRecord(PluginIdentity identity)
{
    PluginSlotData record;
    record.identity = std::move(identity);
    record.stateBase64 = "c3RhdGU=";
    record.isEnabled = true;
    // The second identifier is the largest unsigned 64-bit value. It is held as text, since
    // passing it through a double would change it.
    record.trackedParameters = {
        { "0", "Time", true, 2, -0.75, true, 0.25 },
        { "18446744073709551615", "Mix", false, std::nullopt, 0.5, false, 0.6 },
    };
    record.feedbackIterations = 3;
    record.iterationDeviation = 0.3;
    record.loopBackTo = 1;
    record.loopIterations = 2;
    record.notePitch = 70;
    record.noteVelocity = 80;
    record.evolvePitch = true;
    record.playsMIDIFile = true;
    record.noteLengthExponent = -4;
    record.midiSequence = MIDISequence { "Riff", { { 0, 1, 60, 100 } }, 4 };
    record.midiLoop = true;
    record.midiTranspose = -5;
    record.midiIsEdited = true;
    return record;
}

// Gives the encoded bytes of a document with this one slot, so that two saves can be compared byte
// for byte.
QByteArray documentWithSlot(const PluginSlotData& record)
{
    ProjectFile file;
    file.effectChain.plugins = { record };
    return file.encoded();
}

} // namespace

TEST(SlotCapture, BuiltInModulesComeBackThroughADocument)
{
    std::vector<std::unique_ptr<PluginModuleInstance>> chain;
    chain.push_back(loadedModule(ModuleType::delay));
    chain.push_back(loadedModule(ModuleType::reverb));
    auto samplerPitch = loadedModule(ModuleType::pitch);

    PluginModuleInstance& delay = *chain[0];
    // The lines below use the first three tracked parameters, so a shorter list has to stop the
    // test here.
    ASSERT_GE(delay.trackedParameters().size(), 3u);
    const uint64_t first = delay.trackedParameters()[0].id;
    const uint64_t second = delay.trackedParameters()[1].id;
    delay.tracking().setIncluded(false, first);
    delay.tracking().setLFOIndex(3, second);
    delay.tracking().setLFOAmount(-0.4, second);
    delay.tracking().setLFOBipolar(true, second);
    // A freshly loaded delay tracks this parameter, so restoring has to replace the default set of
    // tracked parameters and not just add to it.
    delay.tracking().untrackParameter(delay.trackedParameters()[2].id);
    for (const TrackedParameter& parameter : delay.trackedParameters())
        delay.backend()->setNormalizedValue(parameter.id, 0.3);
    // An untracked parameter comes back through the saved state.
    delay.backend()->setNormalizedValue(delay.backend()->parameters().back().id, 0.9);
    delay.setFeedbackIterations(3);
    delay.setIterationDeviation(0.25);
    delay.setLoopIterations(2);
    chain[1]->setLoopBackTo(1);
    chain[1]->setEnabled(false);
    // The pitch slot belongs to the source and not to the effect chain. It carries the MIDI
    // settings, so both places in the document are covered.
    samplerPitch->midi().setNotePitch(64);
    samplerPitch->midi().setNoteVelocity(90);
    samplerPitch->midi().setEvolvePitch(true);
    samplerPitch->midi().setEvolveVelocity(true);
    samplerPitch->midi().setNoteLength({ -4, LFONoteKind::straight });
    samplerPitch->midi().setPlaysMIDIFile(true);
    samplerPitch->setMIDISequence(MIDISequence { "Riff", { { 0, 1, 60, 100 }, { 1.5, 0.5, 67, 80 } }, 4 });
    samplerPitch->midi().setMIDILoop(true);
    samplerPitch->midi().setMIDIIsEdited(true);
    samplerPitch->midi().setMIDITranspose(-7);

    ProjectFile file;
    // The second argument asks for the plug-in's own state. With false, as checked below, a loaded
    // slot is captured without it.
    for (const auto& slot : chain)
        file.effectChain.plugins.push_back(makeSlotData(*slot, true));
    file.source.samplerPitch = makeSlotData(*samplerPitch, true);
    ASSERT_TRUE(file.effectChain.plugins[0].stateBase64);
    EXPECT_EQ(file.effectChain.plugins[0].identity, makePluginIdentity(*delay.descriptor()));
    EXPECT_FALSE(makeSlotData(delay, false).stateBase64);
    // Restoring works from records that went through the encoded bytes, so a setting lost in the
    // file format shows up here as well.
    const ProjectFile read = ProjectFile::decoded(file.encoded());

    std::vector<const PluginModuleInstance*> originals { chain[0].get(), chain[1].get(), samplerPitch.get() };
    std::vector<PluginSlotData> records = read.effectChain.plugins;
    // The sampler's record goes last to match the order of the originals, because the loop pairs
    // the two lists by index.
    records.push_back(*read.source.samplerPitch);
    for (size_t index = 0; index < originals.size(); ++index) {
        const PluginModuleInstance& original = *originals[index];
        SCOPED_TRACE(original.descriptor()->name);
        PluginModuleInstance fresh;
        EXPECT_TRUE(restore(fresh, records[index]).empty());

        ASSERT_TRUE(fresh.backend());
        EXPECT_EQ(fresh.descriptor()->id, original.descriptor()->id);
        EXPECT_EQ(fresh.isEnabled(), original.isEnabled());
        EXPECT_EQ(fresh.trackedParameters(), original.trackedParameters());
        // This covers every backend parameter and not just the tracked ones. The last parameter
        // was set to 0.9 outside the tracked list, so only the saved state can bring it back.
        for (const PluginParameterInfo& parameter : original.backend()->parameters())
            EXPECT_DOUBLE_EQ(*fresh.backend()->normalizedValue(parameter.id), *original.backend()->normalizedValue(parameter.id))
                << parameter.name;
        EXPECT_EQ(fresh.feedbackIterations(), original.feedbackIterations());
        EXPECT_EQ(fresh.iterationDeviation(), original.iterationDeviation());
        EXPECT_EQ(fresh.loopBackTo(), original.loopBackTo());
        EXPECT_EQ(fresh.loopIterations(), original.loopIterations());
        EXPECT_EQ(fresh.midi().notePitch(), original.midi().notePitch());
        EXPECT_EQ(fresh.midi().noteVelocity(), original.midi().noteVelocity());
        EXPECT_EQ(fresh.midi().evolvePitch(), original.midi().evolvePitch());
        EXPECT_EQ(fresh.midi().evolveVelocity(), original.midi().evolveVelocity());
        EXPECT_EQ(fresh.midi().noteLength(), original.midi().noteLength());
        EXPECT_EQ(fresh.midi().playsMIDIFile(), original.midi().playsMIDIFile());
        EXPECT_EQ(fresh.midiSequence(), original.midiSequence());
        EXPECT_EQ(fresh.midi().midiLoop(), original.midi().midiLoop());
        EXPECT_EQ(fresh.midi().midiIsEdited(), original.midi().midiIsEdited());
        EXPECT_EQ(fresh.midi().midiTranspose(), original.midi().midiTranspose());
        // One step per value written back.
        EXPECT_EQ(fresh.parameterRevision(), static_cast<int>(original.trackedParameters().size()));
    }
}

TEST(SlotCapture, RestoreAnnouncesTheSequenceAndTheConnections)
{
    PluginModuleInstance slot;
    int chainChanges = 0;
    slot.setOnChainChange([&chainChanges] { ++chainChanges; });
    // The counter has to exist before the restore starts in order to see its notifications.
    NotificationCounter notifications;
    PluginSlotData record;
    record.identity = makePluginIdentity(moduleDescriptor(ModuleType::delay, "Delay"));
    EXPECT_TRUE(restore(slot, record).empty());
    // The sequence is announced exactly once and for this slot, even though the record holds no
    // sequence. The connection and chain counts are lower bounds, so extra announcements there are
    // accepted.
    EXPECT_EQ(notifications.midiSequenceObjects, std::vector<QObject*> { &slot });
    EXPECT_GE(notifications.lfoConnections, 1);
    EXPECT_GE(chainChanges, 2);
    EXPECT_TRUE(slot.isEnabled());
}

// Values enter the slot within what it takes.
TEST(SlotCapture, ValuesAreClampedWhereTheyEnterTheSlot)
{
    // The test keeps its own pointer to the backend that the maker hands out, so it can read
    // afterwards which values were really written.
    auto backend = std::make_shared<ScriptedBackend>(numberedParameters(6));
    ScopedHostedMaker maker(PluginDescriptor::Format::vst3,
        makerGiving([backend](const PluginDescriptor&) { return backend; }));
    PluginSlotData record;
    record.identity = vst3Identity();
    record.stateBase64 = "c3RhdGU=";
    // Parameter "0" asks for LFO 99, amount 5 and value 1.5, and ends with no LFO, amount 1 and
    // value 1. Parameter "1" shows the same at the lower ends: no LFO, -1 and 0. The NaN and the
    // infinite value are not written at all, though their parameters stay tracked. Identifiers
    // that are not numbers drop the whole entry, which leaves four of six.
    record.trackedParameters = {
        { "0", "P0", true, 99, 5, false, 1.5 },
        { "1", "P1", true, -1, -5, false, -0.5 },
        { "2", "P2", true, 7, 0.25, false, std::nan("") },
        { "3", "P3", true, 0, 0.5, false, std::numeric_limits<double>::infinity() },
        { "x", "Bad", true, std::nullopt, 0.5, false, 0.5 },
        { "", "Empty", true, std::nullopt, 0.5, false, 0.5 },
    };
    // The slot settings are pulled to the nearest allowed value: deviation 3 becomes 1, loop
    // target -3 becomes 0, pitch 200 becomes 127, velocity -5 becomes 0, length exponent 9 becomes
    // -2 and transpose 100 becomes 48.
    record.iterationDeviation = 3;
    record.loopBackTo = -3;
    record.notePitch = 200;
    record.noteVelocity = -5;
    record.noteLengthExponent = 9;
    record.midiTranspose = 100;
    // A note is given as start, duration, pitch and velocity. The negative start and the two
    // durations that are not positive remove their notes. The remaining two are clamped and
    // sorted, so the last one, at 0.5, comes out first as pitch 0 and velocity 0.
    record.midiSequence = MIDISequence { "Wild",
        {
            { 2, 1, 300, 1000 },
            { -1, 1, 60, 100 },
            { 1, 0, 60, 100 },
            { 1, -2, 60, 100 },
            { 0.5, 1, -4, -9 },
        },
        4 };

    PluginModuleInstance slot;
    const std::vector<PluginDescriptor> offered { vst3Descriptor("ZamDelay", "5A616D44656C6179", PluginDescriptor::Kind::effect,
        "/usr/lib/vst3/ZamDelay.vst3") };
    // The backend refuses the state, which gives a remark but does not stop the restore: the
    // values and settings checked below are still applied.
    EXPECT_EQ(restore(slot, record, offered), std::vector<std::string> { "ZamDelay did not accept its saved settings." });

    ASSERT_EQ(slot.trackedParameters().size(), 4u);
    EXPECT_EQ(slot.trackedParameters()[0].lfoIndex, std::nullopt);
    EXPECT_EQ(slot.trackedParameters()[0].lfoAmount, 1);
    EXPECT_EQ(slot.trackedParameters()[1].lfoIndex, std::nullopt);
    EXPECT_EQ(slot.trackedParameters()[1].lfoAmount, -1);
    EXPECT_EQ(slot.trackedParameters()[2].lfoIndex, 7);
    EXPECT_EQ(slot.trackedParameters()[3].lfoIndex, 0);
    EXPECT_EQ(backend->values, (std::map<uint64_t, double> { { 0, 1.0 }, { 1, 0.0 } }));
    // One step for each of the two values written; the NaN and the infinite value do not count.
    EXPECT_EQ(slot.parameterRevision(), 2);

    EXPECT_EQ(slot.iterationDeviation(), 1);
    EXPECT_EQ(slot.loopBackTo(), 0);
    EXPECT_EQ(slot.midi().notePitch(), 127);
    EXPECT_EQ(slot.midi().noteVelocity(), 0);
    EXPECT_EQ(slot.midi().noteLength(), (LFOSyncValue { -2, LFONoteKind::straight }));
    EXPECT_EQ(slot.midi().midiTranspose(), 48);
    ASSERT_TRUE(slot.midiSequence());
    EXPECT_EQ(slot.midiSequence()->notes, (std::vector<MIDINote> { { 0.5, 1, 0, 0 }, { 2, 1, 127, 127 } }));

    // A second restore into the same slot shows that values already in range pass unchanged and
    // replace those of the first.
    record.noteLengthExponent = -8;
    record.loopBackTo = 4;
    restore(slot, record, offered);
    EXPECT_EQ(slot.midi().noteLength(), (LFOSyncValue { -8, LFONoteKind::straight }));
    EXPECT_EQ(slot.loopBackTo(), 4);
}

// A sequence too long to sort within a frame is made playable on a render
// thread: the slot plays the notes a short one would (within MIDI's ranges,
// none before the start or without length, in order), and the record kept for
// a missing plug-in still holds them as the document had them.
TEST(SlotCapture, ALongSequenceIsMadePlayableAsAShortOne)
{
    MIDISequence written { "Long", {}, 8 };
    // Counting down writes the notes in reverse order, so the sort has real work to do. The
    // remainders spread bad starts, empty lengths, high pitches and negative velocities over the
    // list. Index 35, for example, gives start 4.375, duration 0.5, pitch 200 and velocity -3, and
    // has to be played with pitch 127 and velocity 0.
    for (int index = 40000; index > 0; --index) {
        const double start = index % 13 == 0 ? -1.0 : index * 0.125;
        const double duration = index % 11 == 0 ? 0.0 : 0.5;
        written.notes.push_back({ start, duration, index % 7 == 0 ? 200 : 40 + index % 3, index % 5 == 0 ? -3 : 90 });
    }
    // The expected notes are worked out here independently of the slot: unplayable ones are left
    // out before the rest are clamped.
    std::vector<MIDINote> playable;
    for (const MIDINote& note : written.notes) {
        if (note.start >= 0 && note.duration > 0)
            playable.push_back({ note.start, note.duration, std::clamp<int64_t>(note.pitch, 0, 127),
                std::clamp<int64_t>(note.velocity, 0, 127) });
    }
    // Notes are ordered by start and then by pitch, and the stable sort keeps the written order
    // where both are equal.
    std::stable_sort(playable.begin(), playable.end(), [](const MIDINote& a, const MIDINote& b) {
        return a.start != b.start ? a.start < b.start : a.pitch < b.pitch;
    });

    for (const bool missing : { false, true }) {
        SCOPED_TRACE(missing ? "kept for a missing plug-in" : "loaded");
        PluginSlotData record;
        // The vst3 identity is not among the built-in modules that restore offers by default, so
        // this slot ends up holding a record for a missing plug-in.
        record.identity = missing ? vst3Identity() : makePluginIdentity(moduleDescriptor(ModuleType::delay, "Delay"));
        record.midiSequence = written;
        PluginModuleInstance slot;
        restore(slot, record);
        ASSERT_TRUE(slot.midiSequence());
        EXPECT_EQ(slot.midiSequence()->notes, playable);
        EXPECT_EQ(slot.midiSequence()->name, written.name);
        // The two slots play the same notes but save different ones. A loaded slot writes its
        // cleaned sequence, while a slot with a missing plug-in writes the document's own notes,
        // unsorted and out of range as they were.
        EXPECT_EQ(makeSlotData(slot, false).midiSequence, missing ? std::optional(written) : slot.midiSequence());
    }
}

TEST(SlotCapture, SavedStateIsDecodedStrictly)
{
    const auto stateOf = [](const PluginModuleInstance& slot) { return *slot.backend()->saveState(); };
    auto reference = loadedModule(ModuleType::delay);
    const QByteArray defaultState = stateOf(*reference);
    // The changed state must differ from the default one, otherwise an ignored state could not be
    // told from an applied one.
    reference->backend()->setNormalizedValue(0, 0.9);
    const QByteArray changedState = stateOf(*reference);
    ASSERT_NE(changedState, defaultState);

    PluginSlotData record;
    record.identity = makePluginIdentity(*reference->descriptor());
    struct Case {
        std::string base64;
        // The default state here means that the saved text was not applied.
        QByteArray expectedState;
        std::vector<std::string> remarks;
    };
    const std::string canonical = changedState.toBase64().toStdString();
    // Many decoders accept base64 without its padding, so this spelling shows that the slot's
    // decoding does not. If the state needed no padding the case would equal the canonical one,
    // which the assertion below rules out.
    std::string unpadded = canonical;
    while (unpadded.ends_with('='))
        unpadded.pop_back();
    ASSERT_NE(unpadded, canonical) << "the state's length must need padding";
    // Text that is not strict base64, even through one trailing newline, leaves the default state
    // without any remark. The last case decodes properly but holds content that the module
    // refuses, and only that is reported.
    for (const Case& testCase : {
             Case { canonical, changedState, {} },
             Case { canonical + "\n", defaultState, {} },
             Case { unpadded, defaultState, {} },
             Case { "@@@@", defaultState, {} },
             Case { QByteArray("[1]").toBase64().toStdString(), defaultState, { "Delay did not accept its saved settings." } },
         }) {
        SCOPED_TRACE(testCase.base64);
        record.stateBase64 = testCase.base64;
        PluginModuleInstance slot;
        EXPECT_EQ(restore(slot, record), testCase.remarks);
        EXPECT_EQ(stateOf(slot), testCase.expectedState);
        // A state that could not be used does not disable the slot, since the module itself was
        // loaded.
        EXPECT_TRUE(slot.isEnabled());
    }
}

// No VST3 or Audio Unit host is registered yet: the slot keeps its record whole
// and the next save writes it back byte for byte, state included.
TEST(SlotCapture, MissingPlugInIsKeptAndSavedAgainUnchanged)
{
    for (const PluginIdentity& identity : { vst3Identity(), audioUnitIdentity() }) {
        SCOPED_TRACE(identity.format);
        const QByteArray saved = documentWithSlot(hostedRecord(identity));
        const ProjectFile read = ProjectFile::decoded(saved);

        PluginModuleInstance slot;
        // The remark names the plug-in from the identity in the record, as there is no descriptor
        // to take a name from.
        EXPECT_EQ(restore(slot, read.effectChain.plugins.at(0)),
            std::vector<std::string> { "Plugin not found: " + identity.name + ". Its settings are kept in the project." });
        EXPECT_FALSE(slot.descriptor());
        EXPECT_FALSE(slot.backend());
        EXPECT_FALSE(slot.isEnabled());
        EXPECT_TRUE(slot.trackedParameters().empty());
        EXPECT_EQ(slot.displayName(), "Missing: " + identity.name);
        // The settings of the slot itself are in place.
        EXPECT_EQ(slot.feedbackIterations(), 3);
        EXPECT_EQ(slot.iterationDeviation(), 0.3);
        EXPECT_EQ(slot.loopBackTo(), 1);
        EXPECT_EQ(slot.midi().notePitch(), 70);
        EXPECT_EQ(slot.midi().noteLength().exponent, -4);
        EXPECT_EQ(slot.midiSequence(), hostedRecord(identity).midiSequence);
        EXPECT_EQ(slot.midi().midiTranspose(), -5);

        ProjectFile again = read;
        // Capturing with false leaves the state out for a loaded slot, but a kept record is
        // returned whole, so the bytes still match with the state included. Starting from a copy
        // of the read document makes the slot the only possible difference.
        again.effectChain.plugins = { makeSlotData(slot, false) };
        EXPECT_EQ(again.encoded(), saved);
    }
}

TEST(SlotCapture, OfferedPlugInThatCannotLoadIsKept)
{
    const PluginSlotData record = hostedRecord(vst3Identity());
    const std::vector<PluginDescriptor> offered { vst3Descriptor("ZamDelay", "5A616D44656C6179",
        PluginDescriptor::Kind::effect, "/usr/lib/vst3/ZamDelay.vst3") };

    // The descriptor is offered and matches, so the remark speaks of loading and not of a plug-in
    // that was not found.
    PluginModuleInstance unhosted;
    EXPECT_EQ(restore(unhosted, record, offered),
        std::vector<std::string> { "Could not load ZamDelay: VST3 plug-ins can't be loaded: VST3 hosting is not available." });
    EXPECT_EQ(makeSlotData(unhosted, false), record);
    // The slot itself is off while nothing is loaded, yet the record compared above still says
    // enabled, so the user's setting is not lost in the next save.
    EXPECT_FALSE(unhosted.isEnabled());

    // A registered host whose check does not vouch for the descriptor is never asked.
    int made = 0;
    {
        // The last argument is the host's check of a descriptor. It refuses here, so the maker
        // must not run and its counter has to stay at zero.
        ScopedHostedMaker maker(PluginDescriptor::Format::vst3, makerGiving([&made](const PluginDescriptor&) {
            ++made;
            return std::make_shared<ScriptedBackend>();
        }),
            [](const PluginDescriptor&) { return false; });
        PluginModuleInstance unchecked;
        const std::vector<std::string> remarks = restore(unchecked, record, offered);
        ASSERT_EQ(remarks.size(), 1u);
        // Searching backwards from position 0 can only match at the start, so this compares the
        // beginning of the remark and leaves the reason open.
        EXPECT_EQ(remarks[0].rfind("Could not load ZamDelay: ", 0), 0u) << remarks[0];
        EXPECT_EQ(makeSlotData(unchecked, true), record);
    }
    EXPECT_EQ(made, 0);

    PluginSlotData audioUnit = hostedRecord(audioUnitIdentity());
    PluginModuleInstance unit;
    EXPECT_EQ(restore(unit, audioUnit, { audioUnitWithCodes("Echo", "1635083896:7:9") }),
        std::vector<std::string> { "Could not load Echo: Audio Units can't be loaded: Audio Unit hosting is not available." });
    EXPECT_EQ(makeSlotData(unit, false), audioUnit);
}

// A document's bundle path is only compared with the descriptors handed in: a
// path that none of them has is never handed to a host, even one that would
// load anything.
TEST(SlotCapture, BundlePathFromADocumentIsNeverLoaded)
{
    std::vector<PluginDescriptor> asked;
    // This host would load whatever it is given and notes each request, so an empty list proves
    // that it was not asked.
    ScopedHostedMaker maker(PluginDescriptor::Format::vst3, makerGiving([&asked](const PluginDescriptor& descriptor) {
        asked.push_back(descriptor);
        return std::make_shared<ScriptedBackend>();
    }));
    PluginModuleInstance slot;
    const PluginSlotData record = hostedRecord(vst3Identity("Stranger", "/tmp/stranger.vst3"));
    EXPECT_EQ(restore(slot, record, { vst3Descriptor("ZamDelay") }),
        std::vector<std::string> { "Plugin not found: Stranger. Its settings are kept in the project." });
    EXPECT_TRUE(asked.empty());
}

TEST(SlotCapture, EmptyRecordLeavesAnEmptySlotWithItsSettings)
{
    // The slot starts with a loaded delay, so a record without an identity has to remove the
    // plug-in and not just leave the slot as it was. The settings of the slot are applied all the
    // same.
    auto slot = loadedModule(ModuleType::delay);
    PluginSlotData record;
    record.feedbackIterations = 4;
    record.midiTranspose = 12;
    EXPECT_TRUE(restore(*slot, record).empty());
    EXPECT_FALSE(slot->descriptor());
    EXPECT_FALSE(slot->isEnabled());
    EXPECT_FALSE(slot->missingPluginData());
    EXPECT_EQ(slot->feedbackIterations(), 4);
    EXPECT_EQ(slot->midi().midiTranspose(), 12);
    PluginSlotData expected = record;
    // The record says enabled by default, but a slot without a plug-in is off and is saved that
    // way. No missing plug-in is recorded, so nothing keeps the old flag.
    expected.isEnabled = false;
    EXPECT_EQ(makeSlotData(*slot, true), expected);
}

TEST(SlotCapture, IdentityOfEachFormat)
{
    PluginDescriptor instrument = vst3Descriptor("Synth", std::nullopt, PluginDescriptor::Kind::instrument, "/opt/vst3/Synth.vst3");
    instrument.manufacturer = "Maker";
    // The second argument is a class identifier to fall back on. It is used because this
    // descriptor has none; below, a descriptor with its own "1234" keeps it, and with neither the
    // field stays empty.
    const PluginIdentity vst3 = makePluginIdentity(instrument, "ABCD");
    EXPECT_EQ(vst3.format, "vst3");
    EXPECT_EQ(vst3.kind, "instrument");
    EXPECT_EQ(vst3.manufacturer, "Maker");
    EXPECT_EQ(vst3.vst3ClassID, "ABCD");
    EXPECT_EQ(vst3.vst3Path, "/opt/vst3/Synth.vst3");
    EXPECT_FALSE(vst3.moduleType || vst3.auType);
    EXPECT_EQ(makePluginIdentity(vst3Descriptor("Synth", "1234"), "ABCD").vst3ClassID, "1234");
    EXPECT_FALSE(makePluginIdentity(vst3Descriptor("Synth", std::nullopt)).vst3ClassID);

    const PluginIdentity module = makePluginIdentity(moduleDescriptor(ModuleType::granular, "Granular"));
    EXPECT_EQ(module.format, "mod");
    EXPECT_EQ(module.kind, "effect");
    EXPECT_EQ(module.moduleType, "granular");
    EXPECT_FALSE(module.vst3Path || module.vst3ClassID || module.auType);

    // The manufacturer code is the largest unsigned 32-bit value, which a signed 32-bit number
    // could not hold.
    const PluginIdentity unit = makePluginIdentity(audioUnitWithCodes("Echo", "1635083896:7:4294967295"));
    EXPECT_EQ(unit.format, "au");
    EXPECT_EQ(unit.auType, 1635083896u);
    EXPECT_EQ(unit.auSubType, 7u);
    EXPECT_EQ(unit.auManufacturer, 4294967295u);
    EXPECT_FALSE(unit.vst3Path || unit.moduleType);
    // An id with two codes in place of three gives no Audio Unit type.
    EXPECT_FALSE(makePluginIdentity(audioUnitWithCodes("Echo", "1:2")).auType);
}

TEST(SlotCapture, FindingThePlugInAgain)
{
    // Two plug-ins share one bundle path, so the path alone cannot tell them apart and the class
    // identifier has to decide.
    const PluginDescriptor first = vst3Descriptor("Delay A", "AAAA", PluginDescriptor::Kind::effect, "/usr/lib/vst3/Two.vst3");
    const PluginDescriptor second = vst3Descriptor("Delay B", "BBBB", PluginDescriptor::Kind::effect, "/usr/lib/vst3/Two.vst3");
    const PluginDescriptor moved = vst3Descriptor("ZamDelay", "5A616D44656C6179", PluginDescriptor::Kind::effect,
        "/home/user/.vst3/ZamDelay.vst3");
    const PluginDescriptor echo = audioUnitWithCodes("Echo", "1635083896:7:9");
    const PluginDescriptor otherEcho = audioUnitWithCodes("ECHO", "1635083896:7:10");
    const PluginDescriptor reverb = moduleDescriptor(ModuleType::reverb, "Hall");
    // The order matters: otherEcho stands before echo, so finding echo by its codes shows that
    // codes count before names.
    const std::vector<PluginDescriptor> offered { first, second, moved, otherEcho, echo, reverb };

    // The name "Unknown" fits no descriptor, so these cases cannot succeed through the search by
    // name.
    const auto withPath = [](std::string path, std::optional<std::string> classID) {
        PluginIdentity identity = vst3Identity("Unknown", std::move(path));
        identity.vst3ClassID = std::move(classID);
        return identity;
    };
    PluginIdentity reverbIdentity;
    reverbIdentity.format = "mod";
    reverbIdentity.name = "Reverb";
    // The descriptor is called "Hall" and the identity "Reverb", so only the module type can
    // connect them.
    reverbIdentity.moduleType = "reverb";
    PluginIdentity unitByName = audioUnitIdentity();
    // Subtype 8 fits neither Audio Unit, so the name decides. It is compared without regard to
    // case, and "ECHO" is the first in the list to match.
    unitByName.auSubType = 8;
    PluginIdentity wrongFormat = vst3Identity();
    wrongFormat.format = "VST3";

    struct Case {
        const char* what;
        PluginIdentity identity;
        std::optional<std::string> found; // descriptor id
    };
    // The class identifier only chooses among plug-ins at the same path: "AAAA" with a path that
    // is gone finds nothing, although the first descriptor has that identifier.
    for (const Case& testCase : {
             Case { "one path, two class identifiers: the match wins", withPath("/usr/lib/vst3/Two.vst3", "bbbb"), second.id },
             Case { "no class identifier: the first with the path", withPath("/usr/lib/vst3/Two.vst3", std::nullopt), first.id },
             Case { "a moved bundle is found by its name", vst3Identity("zamdelay"), moved.id },
             Case { "neither path nor name", withPath("/usr/lib/vst3/Gone.vst3", "AAAA"), std::nullopt },
             Case { "Audio Unit codes", audioUnitIdentity(), echo.id },
             Case { "Audio Unit by name when the codes changed", unitByName, otherEcho.id },
             Case { "a built-in module by its type", reverbIdentity, reverb.id },
             Case { "format texts are exact", wrongFormat, std::nullopt },
         }) {
        SCOPED_TRACE(testCase.what);
        const std::optional<PluginDescriptor> found = findPluginDescriptor(testCase.identity, offered);
        EXPECT_EQ(found ? std::optional(found->id) : std::nullopt, testCase.found);
    }
}
