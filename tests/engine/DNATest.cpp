#include "engine/DNA.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

constexpr uint64_t aboveDoublePrecision = (uint64_t { 1 } << 53) + 1;

DNA::Slot slot(DNA::Role role, std::optional<std::string> pluginID, std::vector<DNA::Value> values)
{
    return { QUuid::createUuid(), role, std::move(pluginID), std::move(values) };
}

DNA sampleDNA()
{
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
    const std::string text = dna.toJson().dump();
    EXPECT_NE(text.find("9007199254740993"), std::string::npos);
    EXPECT_NE(text.find("18446744073709551615"), std::string::npos);

    const std::optional<DNA> read = DNA::fromJson(nlohmann::json::parse(text));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, dna);
    EXPECT_EQ(read->slotEntries[1].values[0].parameterID, aboveDoublePrecision);

    DNA withoutNote = dna;
    withoutNote.note.reset();
    EXPECT_FALSE(withoutNote.toJson().contains("note"));
    EXPECT_EQ(DNA::fromJson(nlohmann::json::parse(withoutNote.toJson().dump())), withoutNote);
}

TEST(DNA, JsonReadingClampsValuesAndRefusesBadRecords)
{
    const nlohmann::json good = sampleDNA().toJson();
    {
        nlohmann::json json = good;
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
