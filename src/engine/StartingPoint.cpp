#include "engine/StartingPoint.h"

#include "engine/JsonFields.h"

namespace {

nlohmann::json slotToJson(const StartingPoint::Slot& slot)
{
    nlohmann::json entries = nlohmann::json::array();
    for (const StartingPoint::Entry& entry : slot.entries) {
        entries.push_back({
            { "parameterID", entry.parameterID },
            { "value", entry.value },
            { "isIncluded", entry.isIncluded },
        });
    }
    nlohmann::json object = { { "entries", std::move(entries) } };
    if (slot.pluginID)
        object["pluginID"] = *slot.pluginID;
    return object;
}

std::optional<StartingPoint::Slot> slotFromJson(const nlohmann::json& object)
{
    const nlohmann::json* entries = JsonFields::find(object, "entries");
    if (!entries || !entries->is_array())
        return std::nullopt;
    StartingPoint::Slot slot;
    if (JsonFields::find(object, "pluginID")) {
        slot.pluginID = JsonFields::string(object, "pluginID");
        if (!slot.pluginID)
            return std::nullopt;
    }
    for (const nlohmann::json& entry : *entries) {
        const std::optional<uint64_t> parameterID = JsonFields::parameterID(entry, "parameterID");
        const std::optional<double> value = JsonFields::normalizedValue(entry, "value");
        const std::optional<bool> isIncluded = JsonFields::boolean(entry, "isIncluded");
        if (!parameterID || !value || !isIncluded)
            return std::nullopt;
        slot.entries.push_back({ *parameterID, *value, *isIncluded });
    }
    return slot;
}

std::optional<StartingPoint::Instrument> instrumentFromJson(const nlohmann::json& object)
{
    const nlohmann::json* slotObject = JsonFields::find(object, "slot");
    std::optional<StartingPoint::Slot> slot = slotObject ? slotFromJson(*slotObject) : std::nullopt;
    const std::optional<double> pitch = JsonFields::finiteNumber(object, "pitch");
    const std::optional<double> velocity = JsonFields::finiteNumber(object, "velocity");
    const std::optional<double> transpose = JsonFields::finiteNumber(object, "transpose");
    const std::optional<bool> evolvePitch = JsonFields::boolean(object, "evolvePitch");
    const std::optional<bool> evolveVelocity = JsonFields::boolean(object, "evolveVelocity");
    if (!slot || !pitch || !velocity || !transpose || !evolvePitch || !evolveVelocity)
        return std::nullopt;
    return StartingPoint::Instrument { std::move(*slot), *pitch, *velocity, *transpose, *evolvePitch, *evolveVelocity };
}

} // namespace

nlohmann::json StartingPoint::toJson() const
{
    nlohmann::json chainArray = nlohmann::json::array();
    for (const Slot& slot : chain)
        chainArray.push_back(slotToJson(slot));
    nlohmann::json object = { { "chain", std::move(chainArray) } };
    if (sampler)
        object["sampler"] = slotToJson(*sampler);
    if (instrument) {
        object["instrument"] = {
            { "slot", slotToJson(instrument->slot) },
            { "pitch", instrument->pitch },
            { "velocity", instrument->velocity },
            { "transpose", instrument->transpose },
            { "evolvePitch", instrument->evolvePitch },
            { "evolveVelocity", instrument->evolveVelocity },
        };
    }
    return object;
}

std::optional<StartingPoint> StartingPoint::fromJson(const nlohmann::json& object)
{
    const nlohmann::json* chainArray = JsonFields::find(object, "chain");
    if (!chainArray || !chainArray->is_array())
        return std::nullopt;
    StartingPoint result;
    for (const nlohmann::json& entry : *chainArray) {
        std::optional<Slot> slot = slotFromJson(entry);
        if (!slot)
            return std::nullopt;
        result.chain.push_back(std::move(*slot));
    }
    if (const nlohmann::json* samplerObject = JsonFields::find(object, "sampler")) {
        result.sampler = slotFromJson(*samplerObject);
        if (!result.sampler)
            return std::nullopt;
    }
    if (const nlohmann::json* instrumentObject = JsonFields::find(object, "instrument")) {
        result.instrument = instrumentFromJson(*instrumentObject);
        if (!result.instrument)
            return std::nullopt;
    }
    return result;
}
