#include "engine/DNA.h"

#include "engine/JsonFields.h"

#include <array>
#include <string_view>

namespace {

constexpr std::array<std::pair<DNA::Role, std::string_view>, 3> roleNames { {
    { DNA::Role::effect, "effect" },
    { DNA::Role::sampler, "sampler" },
    { DNA::Role::instrument, "instrument" },
} };

std::string_view roleName(DNA::Role role)
{
    for (const auto& [candidate, name] : roleNames) {
        if (candidate == role)
            return name;
    }
    return "effect";
}

std::optional<DNA::Role> roleNamed(const std::string& name)
{
    for (const auto& [role, candidate] : roleNames) {
        if (candidate == name)
            return role;
    }
    return std::nullopt;
}

std::optional<DNA::Slot> slotFromJson(const nlohmann::json& object)
{
    const std::optional<QUuid> slotID = JsonFields::uuid(object, "slotID");
    const nlohmann::json* roleValue = JsonFields::find(object, "role");
    const nlohmann::json* values = JsonFields::find(object, "values");
    if (!slotID || !roleValue || !roleValue->is_string() || !values || !values->is_array())
        return std::nullopt;
    const std::optional<DNA::Role> role = roleNamed(roleValue->get<std::string>());
    if (!role)
        return std::nullopt;

    DNA::Slot slot { *slotID, *role, std::nullopt, {} };
    if (JsonFields::find(object, "pluginID")) {
        slot.pluginID = JsonFields::string(object, "pluginID");
        if (!slot.pluginID)
            return std::nullopt;
    }
    for (const nlohmann::json& entry : *values) {
        const std::optional<uint64_t> parameterID = JsonFields::parameterID(entry, "parameterID");
        const std::optional<double> value = JsonFields::normalizedValue(entry, "value");
        if (!parameterID || !value)
            return std::nullopt;
        slot.values.push_back({ *parameterID, *value });
    }
    return slot;
}

} // namespace

DNA DNA::keepingInstrument() const
{
    DNA result;
    for (const Slot& slot : slotEntries) {
        if (slot.role == Role::instrument)
            result.slotEntries.push_back(slot);
    }
    result.note = note;
    return result;
}

std::optional<DNA::Slot> DNA::instrumentSlot() const
{
    for (const Slot& slot : slotEntries) {
        if (slot.role == Role::instrument)
            return slot;
    }
    return std::nullopt;
}

nlohmann::json DNA::toJson() const
{
    nlohmann::json slotArray = nlohmann::json::array();
    for (const Slot& slot : slotEntries) {
        nlohmann::json values = nlohmann::json::array();
        for (const Value& value : slot.values)
            values.push_back({ { "parameterID", value.parameterID }, { "value", value.value } });
        nlohmann::json object = {
            { "slotID", JsonFields::uuidText(slot.slotID) },
            { "role", roleName(slot.role) },
            { "values", std::move(values) },
        };
        if (slot.pluginID)
            object["pluginID"] = *slot.pluginID;
        slotArray.push_back(std::move(object));
    }
    nlohmann::json result = { { "slots", std::move(slotArray) } };
    if (note)
        result["note"] = { { "pitch", note->pitch }, { "velocity", note->velocity }, { "transpose", note->transpose } };
    return result;
}

std::optional<DNA> DNA::fromJson(const nlohmann::json& object)
{
    const nlohmann::json* slotArray = JsonFields::find(object, "slots");
    if (!slotArray || !slotArray->is_array())
        return std::nullopt;
    DNA result;
    for (const nlohmann::json& entry : *slotArray) {
        std::optional<Slot> slot = slotFromJson(entry);
        if (!slot)
            return std::nullopt;
        result.slotEntries.push_back(std::move(*slot));
    }
    if (const nlohmann::json* noteObject = JsonFields::find(object, "note")) {
        const std::optional<int> pitch = JsonFields::integer(*noteObject, "pitch");
        const std::optional<int> velocity = JsonFields::integer(*noteObject, "velocity");
        const std::optional<int> transpose = JsonFields::integer(*noteObject, "transpose");
        if (!pitch || !velocity || !transpose)
            return std::nullopt;
        result.note = Note { *pitch, *velocity, *transpose };
    }
    return result;
}
