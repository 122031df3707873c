#include "core/HostDiagnostics.h"

#include "core/PreferenceStore.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

// Times are seconds since 1 January 2001 00:00 UTC, which is 978307200 s after the Unix epoch.
constexpr double referenceDateUnixSeconds = 978307200.0;

// The dump waits at most this many 1 ms steps for the lock before it writes what it can without it.
constexpr int dumpLockAttempts = 100;

struct CallRecord {
    double time = 0.0;
    uint64_t thread = 0;
    char call[HostDiagnostics::callNameBytes] = {};
    char plugin[HostDiagnostics::pluginNameBytes] = {};
    int32_t result = 0;
};

struct State {
    std::mutex lock;
    std::vector<std::string> lines;
    CallRecord calls[HostDiagnostics::ringSize];
    // Atomic only so that a crash dump may read it without the lock.
    std::atomic<uint64_t> callCount { 0 };
    HostDiagnostics::LiveCounts liveCounts;
};

// Made in static storage on first use and never destroyed: plug-in threads may
// still record while the process exits, and a crash dump must not allocate.
State& state()
{
    alignas(State) static unsigned char storage[sizeof(State)];
    static State* const instance = new (storage) State;
    return *instance;
}

std::atomic<bool> echo { false };
std::once_flag switchesRead;

bool preferenceIsTrue(std::string_view key)
{
    const std::optional<nlohmann::json> value = PreferenceStore::shared().value(key);
    return value && value->is_boolean() && value->get<bool>();
}

double secondsSinceReferenceDate()
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) - referenceDateUnixSeconds + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The kernel's identifier of the calling thread. Asking the kernel costs a system
// call, so each thread asks once; a forked child forgets the answer of the thread
// that forked it.
thread_local uint64_t cachedThreadIdentifier = 0;

void forgetThreadIdentifierInChild()
{
    cachedThreadIdentifier = 0;
}

uint64_t currentThreadIdentifier()
{
    if (cachedThreadIdentifier == 0) {
        static const int registered = pthread_atfork(nullptr, nullptr, forgetThreadIdentifierInChild);
        (void)registered;
        cachedThreadIdentifier = static_cast<uint64_t>(gettid());
    }
    return cachedThreadIdentifier;
}

// Copies at most capacity - 1 bytes and a terminating zero. A cut never splits a
// UTF-8 character: when the first byte left out continues a character, that
// whole character is left out.
void copyName(char* destination, size_t capacity, std::string_view name)
{
    size_t length = std::min(name.size(), capacity - 1);
    if (length < name.size()) {
        auto continues = [&](size_t i) { return (static_cast<unsigned char>(name[i]) & 0xC0) == 0x80; };
        size_t cut = length;
        // A character has at most three continuation bytes; more in a row is not
        // UTF-8, and then the plain byte cut stands.
        for (int step = 0; step < 3 && cut > 0 && continues(cut); ++step)
            --cut;
        if (!continues(cut))
            length = cut;
    }
    if (length > 0)
        std::memcpy(destination, name.data(), length);
    destination[length] = '\0';
}

std::string_view boundedText(const char* text, size_t capacity)
{
    return std::string_view(text, strnlen(text, capacity));
}

// Text formatting without printf or allocation of its own, so that the crash dump
// can share it. A sink has append(std::string_view).

template <typename Sink>
void appendUnsigned(Sink& sink, uint64_t value)
{
    char digits[20];
    size_t count = 0;
    do {
        digits[sizeof digits - ++count] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    sink.append(std::string_view(digits + sizeof digits - count, count));
}

template <typename Sink>
void appendSigned(Sink& sink, int64_t value)
{
    if (value < 0) {
        sink.append("-");
        appendUnsigned(sink, uint64_t { 0 } - static_cast<uint64_t>(value));
    } else {
        appendUnsigned(sink, static_cast<uint64_t>(value));
    }
}

// Fixed point with three decimals, rounded to the nearest millisecond.
template <typename Sink>
void appendSeconds(Sink& sink, double seconds)
{
    if (std::isnan(seconds)) {
        sink.append("nan");
        return;
    }
    if (std::signbit(seconds))
        sink.append("-");
    const double milliseconds = std::round(std::fabs(seconds) * 1000.0);
    if (!(milliseconds < 1.8e19)) {
        sink.append("inf");
        return;
    }
    const auto whole = static_cast<uint64_t>(milliseconds);
    appendUnsigned(sink, whole / 1000);
    const auto fraction = static_cast<unsigned>(whole % 1000);
    const char decimals[] = { '.', static_cast<char>('0' + fraction / 100), static_cast<char>('0' + fraction / 10 % 10),
        static_cast<char>('0' + fraction % 10) };
    sink.append(std::string_view(decimals, sizeof decimals));
}

template <typename Sink>
void appendCall(Sink& sink, const CallRecord& record)
{
    appendSeconds(sink, record.time);
    sink.append(" [thread ");
    appendUnsigned(sink, record.thread);
    sink.append("] ");
    sink.append(boundedText(record.call, sizeof record.call));
    sink.append(" ");
    sink.append(boundedText(record.plugin, sizeof record.plugin));
    sink.append(" -> ");
    appendSigned(sink, record.result);
    sink.append("\n");
}

// The ring oldest first: counts [max(0, count - ringSize), count).
template <typename Sink>
void appendRing(Sink& sink, const CallRecord* calls, uint64_t count)
{
    const uint64_t first = count > HostDiagnostics::ringSize ? count - HostDiagnostics::ringSize : 0;
    for (uint64_t i = first; i < count; ++i)
        appendCall(sink, calls[i % HostDiagnostics::ringSize]);
}

// The counts as a one-line JSON object, names in order: {"ZamComp": 2, "ZamDelay": 1}.
template <typename Sink>
void appendLiveCounts(Sink& sink, const HostDiagnostics::LiveCounts& counts)
{
    static constexpr char hex[] = "0123456789abcdef";
    sink.append("{");
    bool first = true;
    for (const auto& [name, count] : counts) {
        sink.append(first ? "\"" : ", \"");
        first = false;
        size_t plainStart = 0;
        for (size_t i = 0; i < name.size(); ++i) {
            const auto byte = static_cast<unsigned char>(name[i]);
            if (byte >= 0x20 && byte != '"' && byte != '\\')
                continue;
            sink.append(std::string_view(name).substr(plainStart, i - plainStart));
            if (byte == '"' || byte == '\\') {
                const char escaped[] = { '\\', static_cast<char>(byte) };
                sink.append(std::string_view(escaped, 2));
            } else {
                const char escaped[] = { '\\', 'u', '0', '0', hex[byte >> 4], hex[byte & 0xF] };
                sink.append(std::string_view(escaped, sizeof escaped));
            }
            plainStart = i + 1;
        }
        sink.append(std::string_view(name).substr(plainStart));
        sink.append("\": ");
        appendSigned(sink, count);
    }
    sink.append("}");
}

struct StringSink {
    std::string& text;
    void append(std::string_view part) { text.append(part); }
};

bool writeFully(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Buffered writes to a file descriptor; remembers the first failure.
class FileSink {
public:
    explicit FileSink(int fd)
        : fd_(fd)
    {
    }

    void append(std::string_view part)
    {
        while (!part.empty()) {
            if (used_ == sizeof buffer_)
                flush();
            const size_t count = std::min(part.size(), sizeof buffer_ - used_);
            std::memcpy(buffer_ + used_, part.data(), count);
            used_ += count;
            part.remove_prefix(count);
        }
    }

    // Returns whether everything appended so far reached the file.
    bool flush()
    {
        if (!failed_ && !writeFully(fd_, buffer_, used_))
            failed_ = true;
        used_ = 0;
        return !failed_;
    }

private:
    int fd_;
    bool failed_ = false;
    size_t used_ = 0;
    char buffer_[4096];
};

bool lockWithinBound(std::mutex& lock)
{
    for (int attempt = 0;; ++attempt) {
        if (lock.try_lock())
            return true;
        if (attempt + 1 >= dumpLockAttempts)
            return false;
        timespec step { 0, 1'000'000 };
        nanosleep(&step, nullptr);
    }
}

} // namespace

void HostDiagnostics::readSwitchesOnce()
{
    std::call_once(switchesRead, [] {
        const char* diagnostics = std::getenv("TIDEWHELK_HOST_DIAG");
        bool enabled = diagnostics && diagnostics[0] != '\0' && diagnostics[0] != '0';
        if (!enabled)
            enabled = preferenceIsTrue("hostDiagnostics");
        const bool echoes = preferenceIsTrue("hostDiagnosticsEcho") || std::getenv("TIDEWHELK_HOST_DIAG_ECHO");
        echo.store(echoes, std::memory_order_release);
        enabledState_.store(enabled ? switchOn : switchOff, std::memory_order_release);
    });
}

bool HostDiagnostics::isEnabledAfterReadingSwitches()
{
    readSwitchesOnce();
    return enabledState_.load(std::memory_order_acquire) == switchOn;
}

void HostDiagnostics::setEnabled(bool enabled)
{
    readSwitchesOnce();
    enabledState_.store(enabled ? switchOn : switchOff, std::memory_order_release);
}

bool HostDiagnostics::echoesToStandardError()
{
    if (enabledState_.load(std::memory_order_acquire) == switchUnread)
        readSwitchesOnce();
    return echo.load(std::memory_order_acquire);
}

void HostDiagnostics::setEchoesToStandardError(bool echoes)
{
    readSwitchesOnce();
    echo.store(echoes, std::memory_order_release);
}

void HostDiagnostics::logCategory(std::string_view category, std::string_view message)
{
    if (!isEnabled())
        return;
    std::string line;
    line.reserve(48 + category.size() + message.size());
    StringSink sink { line };
    appendSeconds(sink, secondsSinceReferenceDate());
    sink.append(" [thread ");
    appendUnsigned(sink, currentThreadIdentifier());
    sink.append("] ");
    sink.append(category);
    sink.append(": ");
    sink.append(message);

    std::string echoed;
    if (echoesToStandardError())
        echoed.append("[host-diag] ").append(line).append("\n");

    State& shared = state();
    {
        std::lock_guard guard(shared.lock);
        shared.lines.push_back(std::move(line));
    }
    // One write per line, so that lines from several threads do not interleave.
    if (!echoed.empty())
        writeFully(STDERR_FILENO, echoed.data(), echoed.size());
}

void HostDiagnostics::recordCallIfEnabled(const char* call, std::string_view plugin, int32_t result)
{
    if (!isEnabled())
        return;
    CallRecord record;
    record.time = secondsSinceReferenceDate();
    record.thread = currentThreadIdentifier();
    copyName(record.call, sizeof record.call, call ? std::string_view(call) : std::string_view("?"));
    copyName(record.plugin, sizeof record.plugin, plugin);
    record.result = result;

    State& shared = state();
    std::lock_guard guard(shared.lock);
    const uint64_t count = shared.callCount.load(std::memory_order_relaxed);
    shared.calls[count % ringSize] = record;
    shared.callCount.store(count + 1, std::memory_order_relaxed);
}

std::vector<std::string> HostDiagnostics::lines()
{
    State& shared = state();
    std::lock_guard guard(shared.lock);
    return shared.lines;
}

std::string HostDiagnostics::recentCallsText()
{
    std::vector<CallRecord> calls(ringSize);
    uint64_t count = 0;
    {
        State& shared = state();
        std::lock_guard guard(shared.lock);
        std::copy(std::begin(shared.calls), std::end(shared.calls), calls.begin());
        count = shared.callCount.load(std::memory_order_relaxed);
    }
    std::string text;
    StringSink sink { text };
    appendRing(sink, calls.data(), count);
    return text;
}

void HostDiagnostics::clear()
{
    std::vector<std::string> dropped;
    {
        State& shared = state();
        std::lock_guard guard(shared.lock);
        dropped.swap(shared.lines);
        shared.callCount.store(0, std::memory_order_relaxed);
    }
}

void HostDiagnostics::instanceCreated(std::string_view pluginName)
{
    State& shared = state();
    std::lock_guard guard(shared.lock);
    if (auto found = shared.liveCounts.find(pluginName); found != shared.liveCounts.end())
        ++found->second;
    else
        shared.liveCounts.emplace(std::string(pluginName), 1);
}

void HostDiagnostics::instanceDestroyed(std::string_view pluginName)
{
    State& shared = state();
    std::lock_guard guard(shared.lock);
    const auto found = shared.liveCounts.find(pluginName);
    if (found == shared.liveCounts.end())
        return;
    if (found->second > 1)
        --found->second;
    else
        shared.liveCounts.erase(found);
}

HostDiagnostics::LiveCounts HostDiagnostics::liveInstances()
{
    State& shared = state();
    std::lock_guard guard(shared.lock);
    return shared.liveCounts;
}

std::mutex& HostDiagnostics::recordLock()
{
    return state().lock;
}

bool HostDiagnostics::dumpToPath(const char* path)
{
    static constexpr std::string_view separator = "\n--- last calls into plugins ---\n";
    static constexpr std::string_view temporarySuffix = ".partial-";

    if (!path || path[0] == '\0')
        return false;
    const size_t pathLength = std::strlen(path);
    char temporaryPath[PATH_MAX + 32];
    if (pathLength + temporarySuffix.size() + 21 > sizeof temporaryPath)
        return false;
    // "<path>.partial-<pid>": beside the target, so that the rename stays on one file system.
    std::memcpy(temporaryPath, path, pathLength);
    std::memcpy(temporaryPath + pathLength, temporarySuffix.data(), temporarySuffix.size());
    struct {
        char* end;
        void append(std::string_view part)
        {
            std::memcpy(end, part.data(), part.size());
            end += part.size();
        }
    } nameSink { temporaryPath + pathLength + temporarySuffix.size() };
    appendUnsigned(nameSink, static_cast<uint64_t>(getpid()));
    *nameSink.end = '\0';

    const int fd = ::open(temporaryPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;

    FileSink sink(fd);
    State& shared = state();
    if (lockWithinBound(shared.lock)) {
        // The lock is held while writing so that the record need not be copied.
        std::lock_guard guard(shared.lock, std::adopt_lock);
        sink.append("live instances: ");
        appendLiveCounts(sink, shared.liveCounts);
        sink.append("\n\n");
        for (const std::string& line : shared.lines) {
            sink.append(line);
            sink.append("\n");
        }
        sink.append(separator);
        appendRing(sink, shared.calls, shared.callCount.load(std::memory_order_relaxed));
    } else {
        // The lines and counts may be halfway through a change; the ring is plain
        // fixed-size memory, so at worst one record reads torn.
        sink.append("live instances: (not read: diagnostics were busy)\n\n");
        sink.append("(log lines not read: diagnostics were busy)\n");
        sink.append(separator);
        appendRing(sink, shared.calls, shared.callCount.load(std::memory_order_relaxed));
    }

    bool written = sink.flush() && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (written)
        written = ::rename(temporaryPath, path) == 0;
    if (!written)
        ::unlink(temporaryPath);
    return written;
}
