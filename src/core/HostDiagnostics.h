#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// The process-wide record of what the application does to plug-ins: free-form
// log lines from the hosting code, a ring of the last 200 calls into plug-in code
// with their result codes, and the number of live host instances per plug-in name.
//
// Recording is off unless TIDEWHELK_HOST_DIAG (set, not empty, not starting with
// "0") or the "hostDiagnostics" preference switches it on; the echo of log lines
// to standard error is on when TIDEWHELK_HOST_DIAG_ECHO is set at all or the
// "hostDiagnosticsEcho" preference is true. Both are read once, at the first use
// of any switch; the setters read them first, so a value set is never replaced.
//
// Every operation may be called from any thread. Texts are UTF-8; times are
// seconds since 1 January 2001 00:00 UTC, shown with three decimals.
class HostDiagnostics {
public:
    HostDiagnostics() = delete;

    static constexpr int ringSize = 200;
    static constexpr size_t callNameBytes = 32; // including the terminating zero
    static constexpr size_t pluginNameBytes = 48; // including the terminating zero

    using LiveCounts = std::map<std::string, int, std::less<>>;

    // Callable from any thread. Callers that build long messages ask this first.
    static bool isEnabled()
    {
        const uint8_t state = enabledState_.load(std::memory_order_acquire);
        return state == switchOn || (state == switchUnread && isEnabledAfterReadingSwitches());
    }
    static void setEnabled(bool enabled);
    static bool echoesToStandardError();
    static void setEchoesToStandardError(bool echoes);

    // Appends "<seconds> [thread <id>] <category>: <message>" when enabled, and
    // writes it to standard error as "[host-diag] <line>" when echo is on.
    static void logCategory(std::string_view category, std::string_view message);

    // Stores one call into plug-in code in the ring when enabled. A null call name
    // is recorded as "?"; an empty plug-in name leaves that field empty. Names are
    // cut to their buffers at a whole UTF-8 character. With diagnostics off this
    // is one atomic load; nothing is allocated either way.
    static void recordCall(const char* call, std::string_view plugin, int32_t result)
    {
        if (enabledState_.load(std::memory_order_acquire) == switchOff)
            return;
        recordCallIfEnabled(call, plugin, result);
    }

    static std::vector<std::string> lines();
    // One line per call, oldest first: "<seconds> [thread <id>] <call> <plugin> -> <result>\n".
    static std::string recentCallsText();
    // Empties the lines and the ring; live instance counts stay.
    static void clear();

    // Writes "live instances: {…}", a blank line, every log line, the line
    // "--- last calls into plugins ---" after a blank line, and recentCallsText()
    // to a file beside `path`, then renames it over `path`. Safe to call from a crash
    // handler: no Qt, no heap allocation, plain open/write/rename, and a bounded
    // wait for the lock. When the lock stays taken (the crashed thread may hold
    // it) only the ring, which needs no lock to read safely, is written.
    // Returns whether the file was written.
    static bool dumpToPath(const char* path);

    // Live counts change whether or not diagnostics are enabled.
    static void instanceCreated(std::string_view pluginName);
    static void instanceDestroyed(std::string_view pluginName);
    static LiveCounts liveInstances();

private:
    // Lets tests hold the lock to see what the dump does when it stays taken.
    friend struct HostDiagnosticsTestAccess;

    enum : uint8_t { switchUnread, switchOff, switchOn };

    // Reads the environment and the preferences the first time; later calls return at once.
    static void readSwitchesOnce();
    static bool isEnabledAfterReadingSwitches();
    static void recordCallIfEnabled(const char* call, std::string_view plugin, int32_t result);
    // The lock guarding lines, ring and live counts.
    static std::mutex& recordLock();

    static inline std::atomic<uint8_t> enabledState_ { switchUnread };
};
