#pragma once

#include "catalogue/HelperProcess.h"
#include "catalogue/PluginRecord.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The verdict on one plug-in class.
struct PluginCheckOutcome {
    // None when the class passed; otherwise the reason shown to the user.
    std::optional<std::string> reason;
    // The step ("load", "prepare" or "process") at which the class failed or was
    // running when its helper died; none when it passed or died after the last.
    std::optional<std::string> step;

    bool operator==(const PluginCheckOutcome&) const = default;
};

// The conversation between the application and its helper processes: the
// arguments each helper gets, the lines of its output the application reads and
// how they become outcomes with reasons. Every failure of a helper becomes a
// reason text; nothing here throws. Any thread.
//
// A helper's lines: "ERROR:<loader error>", "RESULT:<class list JSON>" or
// "RESULT:failed", then per tested class "CLASS:<class key>", its
// "STEP:<n>:<name>:<result>:<detail>" lines and "CLASS-DONE"; "MATRIX-DONE" once
// all work is done.
namespace PluginProbe {

// One plug-in class in a "RESULT:" line.
struct ProbedClass {
    std::string name;
    // 32 hexadecimal digits.
    std::string classID;
    // Never unknown.
    PluginRecord::Kind kind = PluginRecord::Kind::other;
    std::string vendor;

    bool operator==(const ProbedClass&) const = default;

    // From one object of a "RESULT:" payload: needs a text "name" and a "cid" of 32
    // hexadecimal digits; "kind" "instrument" or "effect", anything else other;
    // "vendor" empty when missing. Name and vendor come cleaned for showing
    // (cleanPluginText). None for anything else.
    static std::optional<ProbedClass> fromJSON(const nlohmann::json& object);
};

// Round 1 for one bundle: its classes and the outcome of each class tested.
struct BundleScan {
    // None when the bundle could not be scanned.
    std::optional<std::vector<ProbedClass>> classes;
    // Why, when `classes` is none.
    std::optional<std::string> reason;
    // Per class key: a class identifier, or "-" for a bundle with one class.
    std::map<std::string, PluginCheckOutcome> checks;

    bool operator==(const BundleScan&) const = default;
};

// Whether `text` is 32 hexadecimal digits, the only class identifier that may
// reach a helper's command line or a record.
bool isClassIdentifier(std::string_view text);

// The classes of the last "RESULT:" line; none for "RESULT:failed", for a payload
// that is not a JSON array of objects whose members are all texts, or when no
// class is left.
std::optional<std::vector<ProbedClass>> classesFromOutput(std::string_view output);
// The text after "ERROR:" on the last line that begins with it.
std::optional<std::string> errorFromOutput(std::string_view output);

// What starts a helper and waits for it: runHelperProcess, or a stand-in (tests,
// benchmarks). Called on the scan's worker threads, several at once.
using HelperRunner
    = std::function<HelperRun(const std::vector<std::string>& arguments, const HelperEnvironment& environment, double timeout)>;

// Runs round 1 (a "--scan-vst3" helper) on one bundle. Blocks while it runs.
BundleScan scanBundle(const std::string& bundlePath, double timeout, const HelperRunner& runHelper = runHelperProcess);
// Runs round 2 (a "--host-matrix" helper) on one record; a record that needs no
// helper passes. Blocks while it runs.
PluginCheckOutcome checkClass(const PluginRecord& record, double timeout, const HelperRunner& runHelper = runHelperProcess);
// The arguments of a record's round-2 helper; none for a module, a VST3 record
// without a path or with a malformed class identifier, and an Audio Unit whose
// identifier is not "au:<type>:<subtype>:<manufacturer>".
std::optional<std::vector<std::string>> classCheckArguments(const PluginRecord& record);

// `crashSignal` is given only when the helper did not time out.
BundleScan parseBundleScan(std::string_view output, std::optional<int32_t> crashSignal, bool timedOut);
PluginCheckOutcome parseClassCheck(std::string_view output, std::optional<int32_t> crashSignal, bool timedOut);
// The reason shown for a loader's error text.
std::string failureReason(std::string_view error);

// Which classes the scan helper puts through the (quick) test matrix: the one
// class of a single-class bundle as "-", else the first class of each kind; with
// the kind word of each.
std::vector<std::pair<std::string, std::string>> classesToCheck(const std::vector<ProbedClass>& classes);
// The other classes of a bundle, in its order: each gets a check of its own
// (made, initialised, one render, released) after the matrix runs, so that no
// class is called working for another's pass.
std::vector<std::pair<std::string, std::string>> followingClasses(const std::vector<ProbedClass>& classes);

// How a failed process step's detail begins when the plug-in's sound cannot be
// used at all (samples that are not finite, a latency longer than any render).
// Such a step fails the class with "Unusable sound: " and the detail's first
// part, where a silent render does not.
inline constexpr std::string_view unusableSoundMarker = "unusable sound: ";

} // namespace PluginProbe

// "SIGSEGV" and the other crash signals by name, "signal <n>" for the rest.
std::string signalName(int32_t signalNumber);
