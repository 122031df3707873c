#include "engine/StartingPoint.h"

#include "engine/LiveSlotSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

constexpr uint64_t aboveDoublePrecision = (uint64_t { 1 } << 53) + 1;

StartingPoint samplePoint()
{
    StartingPoint point;
    point.chain = {
        { std::string("module:delay"), { { 0, 0.3, true }, { 2, 0.75, false } } },
        { std::nullopt, {} },
        { std::string("vst3:effect:ABC"), { { aboveDoublePrecision, 0.5, true } } },
    };
    point.sampler = StartingPoint::Slot { std::string("module:pitch"), { { 1, 0.5, true } } };
    point.instrument = StartingPoint::Instrument {
        { std::string("vst3:instrument:XYZ"), { { std::numeric_limits<uint64_t>::max(), 1.0, false } } },
        72, 110, -5, true, false
    };
    return point;
}

} // namespace

TEST(StartingPoint, JsonRoundTripKeepsIdentifiersExact)
{
    const StartingPoint point = samplePoint();
    const std::string text = point.toJson().dump();
    EXPECT_NE(text.find("\"parameterID\":9007199254740993"), std::string::npos);
    EXPECT_NE(text.find("\"parameterID\":18446744073709551615"), std::string::npos);

    const std::optional<StartingPoint> read = StartingPoint::fromJson(nlohmann::json::parse(text));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, point);
    EXPECT_EQ(read->chain[2].entries[0].parameterID, aboveDoublePrecision);
}

TEST(StartingPoint, OptionalPartsAreLeftOutOfTheRecord)
{
    StartingPoint point = samplePoint();
    point.instrument.reset();
    const nlohmann::json json = point.toJson();
    EXPECT_FALSE(json.contains("instrument"));
    EXPECT_TRUE(json.contains("sampler"));
    EXPECT_FALSE(json["chain"][1].contains("pluginID"));
    EXPECT_EQ(StartingPoint::fromJson(json), point);

    point.sampler.reset();
    EXPECT_FALSE(point.toJson().contains("sampler"));
    EXPECT_EQ(StartingPoint::fromJson(point.toJson()), point);
}

TEST(StartingPoint, JsonReadingClampsValuesAndRefusesBadRecords)
{
    const nlohmann::json good = samplePoint().toJson();
    {
        nlohmann::json json = good;
        json["chain"][0]["entries"][0]["value"] = 3;
        json["sampler"]["entries"][0]["value"] = -1e300;
        const std::optional<StartingPoint> read = StartingPoint::fromJson(json);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->chain[0].entries[0].value, 1.0);
        EXPECT_EQ(read->sampler->entries[0].value, 0.0);
    }

    struct Case {
        const char* what;
        std::function<void(nlohmann::json&)> spoil;
    };
    const std::vector<Case> refused {
        { "entry without isIncluded", [](nlohmann::json& j) { j["chain"][0]["entries"][1].erase("isIncluded"); } },
        { "isIncluded as number", [](nlohmann::json& j) { j["chain"][0]["entries"][1]["isIncluded"] = 1; } },
        { "infinite value", [](nlohmann::json& j) { j["chain"][2]["entries"][0]["value"] = std::numeric_limits<double>::infinity(); } },
        { "NaN value", [](nlohmann::json& j) { j["sampler"]["entries"][0]["value"] = std::nan(""); } },
        { "identifier as a real", [](nlohmann::json& j) { j["chain"][0]["entries"][0]["parameterID"] = 9.007199254740993e15; } },
        { "negative identifier", [](nlohmann::json& j) { j["chain"][0]["entries"][0]["parameterID"] = -4; } },
        { "identifier as text", [](nlohmann::json& j) { j["chain"][0]["entries"][0]["parameterID"] = "4"; } },
        { "missing chain", [](nlohmann::json& j) { j.erase("chain"); } },
        { "slot without entries", [](nlohmann::json& j) { j["chain"][1].erase("entries"); } },
        { "sampler as null", [](nlohmann::json& j) { j["sampler"] = nullptr; } },
        { "instrument without slot", [](nlohmann::json& j) { j["instrument"].erase("slot"); } },
        { "instrument pitch as text", [](nlohmann::json& j) { j["instrument"]["pitch"] = "72"; } },
        { "instrument pitch infinite", [](nlohmann::json& j) { j["instrument"]["pitch"] = std::numeric_limits<double>::infinity(); } },
        { "instrument without evolveVelocity", [](nlohmann::json& j) { j["instrument"].erase("evolveVelocity"); } },
        { "plug-in identifier as number", [](nlohmann::json& j) { j["chain"][0]["pluginID"] = 3; } },
    };
    for (const Case& c : refused) {
        nlohmann::json json = good;
        c.spoil(json);
        EXPECT_FALSE(StartingPoint::fromJson(json).has_value()) << c.what;
    }
}

// ---- Taking from and putting back into live slots

TEST(StartingPoint, CaptureTakesEveryTrackedParameterAndLeavesAnEmptyInstrumentOut)
{
    const auto reverb = LiveSlot::module(ModuleType::reverb, "Reverb");
    reverb->tracking().setIncluded(false, 1);
    reverb->backend()->setNormalizedValue(1, 0.25);
    const auto emptySlot = std::make_shared<PluginModuleInstance>();
    const auto sampler = LiveSlot::module(ModuleType::pitch, "Pitch");
    PluginModuleInstance noInstrument;

    const StartingPoint point = StartingPoint::capture({ reverb, emptySlot }, *sampler, noInstrument);
    ASSERT_EQ(point.chain.size(), 2u);
    EXPECT_EQ(point.chain[0].pluginID, "mod:Reverb");
    ASSERT_EQ(point.chain[0].entries.size(), reverb->trackedParameters().size());
    for (size_t index = 0; index < point.chain[0].entries.size(); ++index) {
        const TrackedParameter& tracked = reverb->trackedParameters()[index];
        EXPECT_EQ(point.chain[0].entries[index],
            (StartingPoint::Entry { tracked.id, LiveSlot::value(*reverb, tracked.id), tracked.isIncluded }));
    }
    EXPECT_FALSE(point.chain[0].entries[1].isIncluded);
    EXPECT_NEAR(point.chain[0].entries[1].value, 0.25, 1e-9);
    EXPECT_EQ(point.chain[1], StartingPoint::Slot {});
    ASSERT_TRUE(point.sampler);
    EXPECT_EQ(point.sampler->pluginID, "mod:Pitch");
    EXPECT_FALSE(point.instrument);

    const nlohmann::json record = point.toJson();
    EXPECT_FALSE(record.contains("instrument"));
    EXPECT_TRUE(record.contains("sampler"));
}

TEST(StartingPoint, InstrumentRoundTripsThroughTheRecordAndComesBackExactly)
{
    constexpr uint64_t big = (uint64_t { 1 } << 53) + 1;
    std::shared_ptr<ScriptedBackend> backend;
    const auto instrument = LiveSlot::hosted("Synth", { { big, "A", true }, { 7, "B", false }, { 8, "C", true } },
        &backend, PluginDescriptor::Kind::instrument);
    backend->values = { { big, 0.123456789 }, { 7, 0.875 } }; // 8 has no value
    instrument->midi().setNotePitch(72);
    instrument->midi().setNoteVelocity(90);
    instrument->midi().setMIDITranspose(-5);
    instrument->midi().setEvolvePitch(true);
    PluginModuleInstance sampler;

    const StartingPoint point = StartingPoint::capture({}, sampler, *instrument);
    ASSERT_TRUE(point.instrument);
    EXPECT_EQ(point.instrument->slot.entries,
        (std::vector<StartingPoint::Entry> { { big, 0.123456789, true }, { 7, 0.875, false }, { 8, 0.0, true } }));
    EXPECT_EQ(point.instrument->pitch, 72);
    EXPECT_EQ(point.instrument->evolvePitch, true);
    const std::optional<StartingPoint> read = StartingPoint::fromJson(nlohmann::json::parse(point.toJson().dump()));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, point);

    // Everything moved away, then put back from the record read.
    backend->values = { { big, 0.9 }, { 7, 0.1 }, { 8, 0.2 } };
    instrument->tracking().setIncluded(false, big);
    instrument->tracking().setIncluded(true, 7);
    instrument->midi().setNotePitch(40);
    instrument->midi().setNoteVelocity(20);
    instrument->midi().setMIDITranspose(3);
    instrument->midi().setEvolvePitch(false);
    instrument->midi().setEvolveVelocity(true);
    const int revision = instrument->parameterRevision();
    read->apply({}, sampler, *instrument);

    EXPECT_EQ(backend->values, (std::map<uint64_t, double> { { big, 0.123456789 }, { 7, 0.875 }, { 8, 0.0 } }));
    EXPECT_EQ(instrument->trackedParameters()[0].isIncluded, true);
    EXPECT_EQ(instrument->trackedParameters()[1].isIncluded, false);
    EXPECT_EQ(instrument->parameterRevision(), revision + 3);
    EXPECT_EQ(instrument->midi().notePitch(), 72);
    EXPECT_EQ(instrument->midi().noteVelocity(), 90);
    EXPECT_EQ(instrument->midi().midiTranspose(), -5);
    EXPECT_TRUE(instrument->midi().evolvePitch());
    EXPECT_FALSE(instrument->midi().evolveVelocity());
}

TEST(StartingPoint, ApplyGoesByPositionAndOnlyIntoTheSamePlugin)
{
    const auto reverb = LiveSlot::module(ModuleType::reverb, "Reverb");
    const auto chorus = LiveSlot::module(ModuleType::chorus, "Chorus");
    const auto delay = LiveSlot::module(ModuleType::delay, "Delay");
    const auto sampler = LiveSlot::module(ModuleType::pitch, "Pitch");
    const auto instrument = LiveSlot::module(ModuleType::reverb, "Reverb");
    reverb->backend()->setNormalizedValue(0, 0.1);
    reverb->backend()->setNormalizedValue(3, 0.3);
    reverb->tracking().untrackParameter(5);
    delay->backend()->setNormalizedValue(1, 0.4);
    sampler->backend()->setNormalizedValue(1, 0.75);
    const StartingPoint point = StartingPoint::capture({ reverb, chorus, delay }, *sampler, *instrument);

    // After the capture: values moved, a parameter unlit, one untracked, the
    // second slot removed and the instrument replaced.
    reverb->backend()->setNormalizedValue(0, 0.9);
    reverb->backend()->setNormalizedValue(3, 0.9);
    reverb->backend()->setNormalizedValue(4, 0.9);
    reverb->tracking().setIncluded(false, 3);
    reverb->tracking().untrackParameter(4);
    delay->backend()->setNormalizedValue(1, 0.8);
    sampler->backend()->setNormalizedValue(1, 0.25);
    waitForTask(instrument->load(moduleDescriptor(ModuleType::delay, "Delay"), false));
    instrument->backend()->setNormalizedValue(1, 0.8);
    instrument->midi().setNotePitch(50);
    const int reverbRevision = reverb->parameterRevision();
    const int delayRevision = delay->parameterRevision();
    const int instrumentRevision = instrument->parameterRevision();

    point.apply({ reverb, delay }, *sampler, *instrument);

    EXPECT_NEAR(LiveSlot::value(*reverb, 0), 0.1, 1e-9);
    EXPECT_NEAR(LiveSlot::value(*reverb, 3), 0.3, 1e-9);
    EXPECT_TRUE(reverb->trackedParameters()[3].isIncluded) << "lit again by the restore";
    EXPECT_EQ(LiveSlot::value(*reverb, 4), 0.9) << "untracked since: keeps its value";
    EXPECT_EQ(reverb->trackedParameters().size(), 4u) << "stored entries are never tracked again";
    // Stored entries 0…4 of which 4 is no longer tracked; 5 was untracked before the capture.
    EXPECT_EQ(reverb->parameterRevision(), reverbRevision + 4);

    // The stored chorus is tried on the delay now in second place; the stored
    // delay has no slot left to go to.
    EXPECT_NEAR(LiveSlot::value(*delay, 1), 0.8, 1e-9);
    EXPECT_EQ(delay->parameterRevision(), delayRevision);

    EXPECT_NEAR(LiveSlot::value(*sampler, 1), 0.75, 1e-9);

    EXPECT_NEAR(LiveSlot::value(*instrument, 1), 0.8, 1e-9);
    EXPECT_EQ(instrument->midi().notePitch(), 50);
    EXPECT_EQ(instrument->parameterRevision(), instrumentRevision);
}
