#pragma once

#include <set>
#include <string>
#include <variant>
#include <vector>

// A plug-in that needs special treatment from the host, with free-text notes on
// why, on the host whose behaviour is the reference, on the test that shows it and
// on when the entry was added. The application carries a built-in table of them,
// looked up by VST3 bundle and class when a render pool is made.
struct PluginQuirk {
    // Which plug-ins an entry applies to.
    struct Match {
        // A VST3 bundle whose bundle identifier begins with `prefix`; an empty
        // prefix matches nothing.
        struct BundleIDPrefix {
            std::string prefix;
            bool operator==(const BundleIDPrefix&) const = default;
        };
        // A VST3 class whose identifier equals `classID`, ignoring case.
        struct VST3Class {
            std::string classID;
            bool operator==(const VST3Class&) const = default;
        };
        // An Audio Unit component; no VST3 lookup matches it.
        struct AudioUnit {
            std::string type;
            std::string subtype;
            std::string manufacturer;
            bool operator==(const AudioUnit&) const = default;
        };

        std::variant<BundleIDPrefix, VST3Class, AudioUnit> value;
        bool operator==(const Match&) const = default;
    };

    enum class Flag {
        // Render instances are never kept for reuse: every render job gets a new one.
        freshRenderInstance,
    };
    static constexpr Flag allFlags[] = { Flag::freshRenderInstance };

    Match match;
    Flag flag = Flag::freshRenderInstance;
    std::string reason;
    std::string referenceHost;
    std::string test;
    std::string added;

    bool operator==(const PluginQuirk&) const = default;

    // The flag's text as the JSON listing writes it.
    static std::string rawValue(Flag flag);

    // The table built into the application, in order; made once, from any thread.
    static const std::vector<PluginQuirk>& builtInQuirks();

    // The flags of every built-in entry that matches the VST3 bundle at
    // `bundlePath` and, when it is not empty, the class `classID`; none at all
    // while the environment switches the table off. Any thread.
    static std::set<Flag> flags(const std::string& bundlePath, const std::string& classID);
    // The same over any table.
    static std::set<Flag> flags(const std::vector<PluginQuirk>& table, const std::string& bundlePath,
        const std::string& classID);

    // The bundle identifier of a VST3 bundle: CFBundleIdentifier of its
    // Contents/Info.plist; empty when the bundle has none or it cannot be read.
    static std::string bundleIdentifier(const std::string& bundlePath);

    // Whether TIDEWHELK_IGNORE_QUIRKS is exactly "1"; read afresh on every call.
    static bool isIgnoredByEnvironment();

    // The built-in table as one line of JSON: an array of objects with the text
    // values "added", "flag", "match", "reason", "referenceHost" and "test", keys
    // sorted and every slash escaped.
    static std::string jsonText();
    static std::string jsonText(const std::vector<PluginQuirk>& table);
};

// The --list-quirks start-up mode: when an argument is exactly "--list-quirks",
// prints the built-in table's JSON and a newline on standard output and ends the
// process with status 0; otherwise returns. Main thread, before any application
// object exists.
void handleListQuirksMode(int argc, char** argv);
