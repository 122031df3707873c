/*
 * Covers DNA, the record of the parameter values and note behind a sound, along its whole route:
 * captured from a live slot, compared, written to JSON and read back, and applied to live slots
 * again. Reading refuses malformed records outright but clamps finite values that are out of
 * range. Applying is selective: the slot identifier, the plug-in identifier, tracking and the lit
 * flag decide whether a value is written. Live slots count their writes in parameterRevision,
 * which lets the tests tell an untouched slot from a rewritten one.
 */
#include "engine/DNA.h"

#include "engine/LiveSlotSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

// 2^53 + 1 = 9007199254740993 is the first whole number a double cannot hold, so an identifier
// that passes through a double anywhere comes out as 9007199254740992 and the tests notice.
constexpr uint64_t aboveDoublePrecision = (uint64_t { 1 } << 53) + 1;

DNA::Slot slot(DNA::Role role, std::optional<std::string> pluginID, std::vector<DNA::Value> values)
{
    // Every call draws a new random slot identifier, so two results of sampleDNA differ; tests
    // copy one instead.
    return { QUuid::createUuid(), role, std::move(pluginID), std::move(values) };
}

DNA sampleDNA()
{
    // The two instruments stand apart, at 1 and 3, so filtering has to skip an entry between them,
    // and the identifiers reach the 64-bit maximum.
    DNA dna;
    dna.slotEntries = {
        slot(DNA::Role::effect, std::string("module:reverb"), { { 0, 0.25 }, { 3, 1.0 } }),
        slot(DNA::Role::instrument, std::string("vst3:synth"), { { aboveDoublePrecision, 0.5 } }),
        slot(DNA::Role::sampler, std::nullopt, {}),
        slot(DNA::Role::instrument, std::string("vst3:other"), { { std::numeric_limits<uint64_t>::max(), 0.125 } }),
    };
    dna.note = DNA::Note { 64, 90, -12 };
    return dna;
}

} // namespace

TEST(DNA, KeepingInstrumentKeepsInstrumentSlotsInOrderAndTheNote)
{
    const DNA dna = sampleDNA();
    const DNA kept = dna.keepingInstrument();
    ASSERT_EQ(kept.slotEntries.size(), 2u);
    EXPECT_EQ(kept.slotEntries[0], dna.slotEntries[1]);
    EXPECT_EQ(kept.slotEntries[1], dna.slotEntries[3]);
    EXPECT_EQ(kept.note, dna.note);

    ASSERT_TRUE(dna.instrumentSlot().has_value());
    EXPECT_EQ(*dna.instrumentSlot(), dna.slotEntries[1]);
    EXPECT_FALSE(DNA {}.instrumentSlot().has_value());
    EXPECT_EQ(DNA {}.keepingInstrument(), DNA {});
}

TEST(DNA, EqualityComparesSlotsInOrderAndTheNote)
{
    const DNA dna = sampleDNA();
    DNA other = dna;
    EXPECT_EQ(dna, other);
    other.slotEntries[0].values[1].value = 0.9999;
    EXPECT_NE(dna, other);
    other = dna;
    // The same entries with the first and third exchanged: order is part of equality.
    other.slotEntries = { dna.slotEntries[2], dna.slotEntries[1], dna.slotEntries[0], dna.slotEntries[3] };
    EXPECT_NE(dna, other);
    other = dna;
    other.note->transpose = 0;
    EXPECT_NE(dna, other);
    other.note.reset();
    EXPECT_NE(dna, other);
}

TEST(DNA, JsonRoundTripKeepsIdentifiersExact)
{
    const DNA dna = sampleDNA();
    // Going through text rather than the JSON object in memory is what exposes an identifier
    // stored as a floating number.
    const std::string text = dna.toJson().dump();
    EXPECT_NE(text.find("9007199254740993"), std::string::npos);
    EXPECT_NE(text.find("18446744073709551615"), std::string::npos);

    const std::optional<DNA> read = DNA::fromJson(nlohmann::json::parse(text));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, dna);
    EXPECT_EQ(read->slotEntries[1].values[0].parameterID, aboveDoublePrecision);

    DNA withoutNote = dna;
    withoutNote.note.reset();
    // An absent note leaves the key out altogether and reads back as absent, not as a default
    // note.
    EXPECT_FALSE(withoutNote.toJson().contains("note"));
    EXPECT_EQ(DNA::fromJson(nlohmann::json::parse(withoutNote.toJson().dump())), withoutNote);
}

TEST(DNA, JsonReadingClampsValuesAndRefusesBadRecords)
{
    const nlohmann::json good = sampleDNA().toJson();
    {
        nlohmann::json json = good;
        // 1.5 becomes 1 and -0.25 becomes 0; a finite value out of range does not spoil the
        // record.
        json["slots"][0]["values"][0]["value"] = 1.5;
        json["slots"][0]["values"][1]["value"] = -0.25;
        const std::optional<DNA> read = DNA::fromJson(json);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->slotEntries[0].values[0].value, 1.0);
        EXPECT_EQ(read->slotEntries[0].values[1].value, 0.0);
    }

    struct Case {
        const char* what;
        std::function<void(nlohmann::json&)> spoil;
    };
    // Each row spoils one thing in a good record and expects the whole record refused. Infinity
    // must be caught before clamping, which would turn it into a plausible 1. Identifiers have to
    // be JSON integers: 3.0 is refused although it is whole, and 1.8446744073709552e19 is 2^64,
    // one past the largest identifier.
    const std::vector<Case> refused {
        { "infinite value", [](nlohmann::json& j) { j["slots"][0]["values"][0]["value"] = std::numeric_limits<double>::infinity(); } },
        { "NaN value", [](nlohmann::json& j) { j["slots"][0]["values"][0]["value"] = std::nan(""); } },
        { "value as text", [](nlohmann::json& j) { j["slots"][0]["values"][0]["value"] = "0.5"; } },
        { "negative identifier", [](nlohmann::json& j) { j["slots"][0]["values"][0]["parameterID"] = -1; } },
        { "identifier as a real", [](nlohmann::json& j) { j["slots"][0]["values"][0]["parameterID"] = 3.0; } },
        { "identifier beyond 64 bits", [](nlohmann::json& j) { j["slots"][0]["values"][0]["parameterID"] = 1.8446744073709552e19; } },
        { "missing identifier", [](nlohmann::json& j) { j["slots"][0]["values"][0].erase("parameterID"); } },
        { "unknown role", [](nlohmann::json& j) { j["slots"][0]["role"] = "mixer"; } },
        { "bad slot identifier", [](nlohmann::json& j) { j["slots"][0]["slotID"] = "not a uuid"; } },
        { "plug-in identifier as number", [](nlohmann::json& j) { j["slots"][0]["pluginID"] = 7; } },
        { "note pitch as real", [](nlohmann::json& j) { j["note"]["pitch"] = 60.5; } },
        { "note without velocity", [](nlohmann::json& j) { j["note"].erase("velocity"); } },
        { "slots not a list", [](nlohmann::json& j) { j["slots"] = nlohmann::json::object(); } },
        { "not an object", [](nlohmann::json& j) { j = nlohmann::json::array(); } },
    };
    for (const Case& c : refused) {
        nlohmann::json json = good;
        c.spoil(json);
        EXPECT_FALSE(DNA::fromJson(json).has_value()) << c.what;
    }
}

// ---- Capturing from and writing into live slots

TEST(DNA, CaptureKeepsLitParametersTheRenderUsedInTrackingOrder)
{
    const auto reverb = LiveSlot::module(ModuleType::reverb, "Reverb");
    reverb->tracking().setIncluded(false, 2);
    // Keys in another order than the tracking list, one not tracked at all.
    const std::map<uint64_t, double> used { { 5, 0.9 }, { 2, 0.3 }, { 0, 0.1 }, { 1, 0.2 }, { 40, 0.4 } };

    // 0, 1 and 5 survive: 2 is unlit, 40 is not tracked, and tracked parameters without a used
    // value, such as 4, are left out.
    const DNA::Slot captured = DNA::Slot::capture(*reverb, DNA::Role::effect, used);
    EXPECT_EQ(captured, (DNA::Slot { reverb->id(), DNA::Role::effect, std::string("mod:Reverb"),
                            { { 0, 0.1 }, { 1, 0.2 }, { 5, 0.9 } } }));
    EXPECT_TRUE(DNA::Slot::capture(*reverb, DNA::Role::sampler, {}).values.empty());

    // A slot that holds nothing tracks nothing, so the used values are dropped and there is no
    // plug-in identifier.
    PluginModuleInstance empty;
    const DNA::Slot fromEmpty = DNA::Slot::capture(empty, DNA::Role::instrument, used);
    EXPECT_EQ(fromEmpty, (DNA::Slot { empty.id(), DNA::Role::instrument, std::nullopt, {} }));
}

TEST(DNA, ApplyWritesOnlyIntoTheSameSlotHoldingTheSamePlugin)
{
    const auto first = LiveSlot::module(ModuleType::reverb, "Reverb");
    const auto second = LiveSlot::module(ModuleType::reverb, "Reverb");
    const auto swapped = LiveSlot::module(ModuleType::chorus, "Chorus");
    const auto removed = LiveSlot::module(ModuleType::reverb, "Reverb");
    const double before = LiveSlot::value(*second, 0);

    DNA dna;
    dna.slotEntries = {
        { removed->id(), DNA::Role::effect, std::string("mod:Reverb"), { { 0, 0.11 } } },
        // Made while the slot held a reverb; it holds a chorus now.
        { swapped->id(), DNA::Role::effect, std::string("mod:Reverb"), { { 0, 0.22 } } },
        { first->id(), DNA::Role::effect, std::string("mod:Reverb"), { { 0, 0.33 }, { 4, 0.44 } } },
        // Identifiers compare as exact text.
        { second->id(), DNA::Role::effect, std::string("mod:reverb"), { { 0, 0.55 } } },
        { second->id(), DNA::Role::effect, std::nullopt, { { 0, 0.66 } } },
    };
    const double chorusBefore = LiveSlot::value(*swapped, 0);
    // The slots come in another order than the entries and removed is missing, so matching has to
    // go by slot identifier.
    dna.apply({ second, swapped, first });

    EXPECT_NEAR(LiveSlot::value(*first, 0), 0.33, 1e-9);
    EXPECT_NEAR(LiveSlot::value(*first, 4), 0.44, 1e-9);
    EXPECT_EQ(first->parameterRevision(), 2);
    EXPECT_EQ(LiveSlot::value(*second, 0), before);
    EXPECT_EQ(second->parameterRevision(), 0);
    EXPECT_EQ(LiveSlot::value(*swapped, 0), chorusBefore);
    EXPECT_EQ(swapped->parameterRevision(), 0);
    EXPECT_EQ(removed->parameterRevision(), 0);

    DNA {}.apply({ first, second });
    EXPECT_EQ(first->parameterRevision(), 2) << "the empty DNA writes nothing";
}

TEST(DNA, ApplyWritesLitParametersUnchangedAndCountsEachValue)
{
    constexpr uint64_t big = (uint64_t { 1 } << 53) + 1;
    std::shared_ptr<ScriptedBackend> backend;
    const auto slot = LiveSlot::hosted("Synth", { { 1, "A", true }, { big, "B", true }, { 3, "C", false }, { 4, "D", true }, { 5, "E", true } },
        &backend, PluginDescriptor::Kind::instrument);
    // Unlit and untracked are different states: 3 stays tracked but unlit, while 5 leaves the
    // tracking list altogether. The second write below tells them apart.
    slot->tracking().untrackParameter(5);
    backend->values = { { 3, 0.5 }, { 5, 0.5 } };
    QSignalSpy revisions(&slot->tracking(), &ParameterTracking::parameterRevisionChanged);

    const DNA::Slot stored { slot->id(), DNA::Role::instrument, std::string("vst3:Synth"),
        { { 1, 0.25 }, { big, 1.0 }, { 3, 0.75 }, { 4, 0.0 }, { 5, 0.125 }, { big, 0.5 } } };
    DNA dna;
    dna.slotEntries = { stored };
    dna.apply({ slot });

    // Unlit (3) and no longer tracked (5) keep their values; the others take
    // theirs as stored, the repeated one twice.
    EXPECT_EQ(backend->values, (std::map<uint64_t, double> { { 1, 0.25 }, { big, 0.5 }, { 3, 0.5 }, { 4, 0.0 }, { 5, 0.5 } }));
    // Six stored values less 3 and 5 leave four writes: 1, big, 4 and big again.
    EXPECT_EQ(slot->parameterRevision(), 4);
    EXPECT_EQ(revisions.count(), 4);

    // Without the lit filter the unlit one is written too.
    DNA::applyValues(stored.values, false, *slot);
    EXPECT_EQ(backend->values[3], 0.75);
    // Five more writes on top of 4, since 3 is now taken while 5 is still refused for not being
    // tracked.
    EXPECT_EQ(slot->parameterRevision(), 9);

    // A slot without a backend still counts every value it would have taken.
    PluginModuleInstance bare;
    bare.setDescriptor(moduleDescriptor(ModuleType::reverb, "Reverb"));
    bare.tracking().setTrackedParameters({ { 0, "Pre-delay", true, std::nullopt, 0.5, false }, { 1, "Size", true, std::nullopt, 0.5, false } });
    DNA::applyValues({ { 0, 0.5 }, { 1, 0.5 }, { 2, 0.5 } }, true, bare);
    // Parameters 0 and 1 count; 2 is not in the tracking list and does not.
    EXPECT_EQ(bare.parameterRevision(), 2);
}

TEST(DNA, ApplyNoteFollowsTheInstrumentsCurrentFlags)
{
    struct Case {
        const char* what;
        bool playsMIDIFile, evolvePitch, evolveVelocity;
        DNA::Note note;
        double pitch, velocity, transpose; // expected afterwards; start 60, 100, 0
    };
    // Playing a MIDI file keeps pitch and velocity at 60 and 100 and puts the note's transpose to
    // use, under the pitch flag alone; without a file the transpose is ignored. Pitch is held to 0
    // to 127, velocity to 1 to 127 and transpose to ±48, so a transpose of 60 becomes 48. A
    // velocity of 0 becomes 1, which in MIDI is the lowest that still starts a note.
    const std::vector<Case> cases {
        { "both flags", false, true, true, { 72, 90, 5 }, 72, 90, 0 },
        { "pitch only", false, true, false, { 72, 90, 5 }, 72, 100, 0 },
        { "velocity only", false, false, true, { 72, 90, 5 }, 60, 90, 0 },
        { "no flags", false, false, false, { 72, 90, 5 }, 60, 100, 0 },
        { "pitch below range", false, true, true, { -3, 0, 0 }, 0, 1, 0 },
        { "pitch above range", false, true, true, { 200, 300, 0 }, 127, 127, 0 },
        { "MIDI transpose", true, true, true, { 72, 90, 5 }, 60, 100, 5 },
        { "MIDI transpose high", true, true, true, { 72, 90, 60 }, 60, 100, 48 },
        { "MIDI transpose low", true, true, false, { 72, 90, -60 }, 60, 100, -48 },
        { "MIDI without pitch flag", true, false, true, { 72, 90, 5 }, 60, 100, 0 },
    };
    for (const Case& c : cases) {
        const auto instrument = LiveSlot::module(ModuleType::reverb, "Reverb");
        instrument->midi().setPlaysMIDIFile(c.playsMIDIFile);
        instrument->midi().setEvolvePitch(c.evolvePitch);
        instrument->midi().setEvolveVelocity(c.evolveVelocity);
        DNA dna;
        // The identifiers match the live slot, and the empty value list leaves the note as the
        // only thing to write.
        dna.slotEntries = { { instrument->id(), DNA::Role::instrument, std::string("mod:Reverb"), {} } };
        dna.note = c.note;
        dna.apply({ instrument });
        EXPECT_EQ(instrument->midi().notePitch(), c.pitch) << c.what;
        EXPECT_EQ(instrument->midi().noteVelocity(), c.velocity) << c.what;
        EXPECT_EQ(instrument->midi().midiTranspose(), c.transpose) << c.what;

        // The note only goes into a slot taken from an instrument.
        const auto effect = LiveSlot::module(ModuleType::reverb, "Reverb");
        // The pitch flag is on here, so it is the effect role that keeps the note out; the same
        // kind of slot took it as an instrument above.
        effect->midi().setEvolvePitch(true);
        dna.slotEntries = { { effect->id(), DNA::Role::effect, std::string("mod:Reverb"), {} } };
        dna.apply({ effect });
        EXPECT_EQ(effect->midi().notePitch(), 60) << c.what;
    }
}
