#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the application knows of one plug-in it found: a built-in module, an Audio
// Unit, a VST3 bundle not yet looked into, or one plug-in class inside a bundle.
//
// Identifiers: "mod:<raw module name>"; "au:<type>:<subtype>:<manufacturer>", each
// four-character code as an unsigned decimal number; "vst3:<bundle path, symbolic
// links resolved>" for a bundle, followed by "#<class identifier>" for a class.
struct PluginRecord {
    // Stored by their raw texts, which are the case names.
    enum class Format { vst3, audioUnit, brineModule };
    enum class Kind { instrument, effect, other, unknown };
    enum class Status { unchecked, ok, broken };

    std::string id;
    std::string name;
    std::string vendor;
    Format format = Format::vst3;
    Kind kind = Kind::unknown;
    Status status = Status::unchecked;
    bool isEnabled = true;
    std::optional<std::string> path;
    // 32 hexadecimal digits; only on a class record.
    std::optional<std::string> classID;
    // The bundle stamp (see bundleStamp) when the record was last checked.
    std::optional<std::string> stamp;
    // Why the record is broken.
    std::optional<std::string> reason;
    // checkingHost() of the application that made the last check.
    std::optional<std::string> checkedWith;
    std::optional<int64_t> checkVersion;
    // True when a failed check switched the record off; false once the user or a
    // later passing check set the switch; absent when neither has happened.
    std::optional<bool> offBecauseBroken;

    bool operator==(const PluginRecord&) const = default;

    // The Plugin Manager's column texts and sort key.
    QString statusLabel() const;
    QString kindLabel() const;
    QString formatLabel() const;
    QString reasonText() const;
    int enabledSortKey() const { return isEnabled ? 0 : 1; }

    // A VST3 record never checked, or an ok record (an unchecked Audio Unit too)
    // whose check predates the current procedure. Modules, bundles without a
    // binary for this machine and broken records never need one.
    bool needsCheck() const;
};

// The reasons of a VST3 bundle that has no binary this machine can run begin so
// (linuxBinaryProblem says why); a record with such a reason never needs a
// check. Without a more precise reason, noLinuxBinaryReason.
inline constexpr std::string_view noLinuxBinaryPrefix = "No Linux x86-64 binary";
inline constexpr std::string_view noLinuxBinaryReason = "No Linux x86-64 binary: this plugin cannot run on this machine";

// Whether `reason` says the bundle has no binary this machine can run.
bool isNoLinuxBinaryReason(const std::optional<std::string>& reason);

std::string_view rawValue(PluginRecord::Format format);
std::string_view rawValue(PluginRecord::Kind kind);
std::string_view rawValue(PluginRecord::Status status);

// Text fit for a record field: every invalid UTF-8 sequence becomes U+FFFD.
// Names, vendors and paths come from plug-ins' files and file names, which need
// not be UTF-8, and a record that is not UTF-8 cannot be stored. Any thread.
std::string validUTF8(std::string_view bytes);

// The stored form: a JSON array with one object per record, keyed by the field
// names; `id` to `isEnabled` always, the others only when present.
nlohmann::json encodeRecords(const std::vector<PluginRecord>& records);

// Strict: the whole array is unreadable (none) when any record lacks a required
// key, holds a value of another type or a raw value outside the enumerations, or
// when the value is not an array of objects. Unknown keys are ignored; an optional
// key holding null counts as absent.
std::optional<std::vector<PluginRecord>> decodeRecords(const nlohmann::json& stored);
