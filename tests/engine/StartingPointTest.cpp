#include "engine/StartingPoint.h"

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
