#include "catalogue/HelperProcess.h"

#include "catalogue/PluginRecord.h"

#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <semaphore>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr double killDelaySeconds = 2.0;

std::counting_semaphore<4> helperPlaces(4);

// Holds one of the four places while a helper runs.
class HelperPlace {
public:
    HelperPlace() { helperPlaces.acquire(); }
    ~HelperPlace() { helperPlaces.release(); }
    HelperPlace(const HelperPlace&) = delete;
    HelperPlace& operator=(const HelperPlace&) = delete;
};

// Closes a descriptor when it goes; -1 is no descriptor.
class Descriptor {
public:
    explicit Descriptor(int descriptor = -1) : descriptor_(descriptor) { }
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return descriptor_; }
    void reset(int descriptor = -1)
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);
        descriptor_ = descriptor;
    }

private:
    int descriptor_;
};

HelperRun notStarted(std::string reason)
{
    HelperRun run;
    run.couldNotStart = std::move(reason);
    return run;
}

std::string errorText(int error)
{
    return std::generic_category().message(error);
}

std::optional<std::string> ownExecutable()
{
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || path.empty())
        return std::nullopt;
    return path.string();
}

// "NAME=VALUE" texts: the inherited ones whose names `extra` does not hold, then
// those of `extra`.
std::vector<std::string> mergedEnvironment(const HelperEnvironment& extra)
{
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        const size_t equals = text.find('=');
        if (equals != std::string_view::npos && extra.contains(std::string(text.substr(0, equals))))
            continue;
        entries.emplace_back(text);
    }
    for (const auto& [name, value] : extra)
        entries.push_back(name + "=" + value);
    return entries;
}

std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> list;
    list.reserve(texts.size() + 1);
    for (std::string& text : texts)
        list.push_back(text.data());
    list.push_back(nullptr);
    return list;
}

// What the child is handed: everything it needs is made before it starts.
struct HelperStart {
    pid_t parent = 0;
    int output = -1;
    int nullDevice = -1;
    int errorPipe = -1;
    const char* program = nullptr;
    char* const* argv = nullptr;
    char* const* envp = nullptr;
};

// In the child between clone and exec, on a stack of its own in this process's
// memory: async-signal-safe calls only, and no writes to what the parent
// holds. Reports the exec failure's error number through the error pipe and
// ends.
[[noreturn]] void becomeHelper(const HelperStart& start)
{
    const auto [parent, output, nullDevice, errorPipe, program, argv, envp] = start;
    // Ends the helper when the thread that started it ends, the application's end
    // included; the parent may already have gone before this took effect.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(127);
    // Signal dispositions that the application ignores and its blocked signals
    // would otherwise carry over into the helper.
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber)
        ::sigaction(signalNumber, &defaultAction, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
    if (::dup2(nullDevice, STDIN_FILENO) >= 0 && ::dup2(output, STDOUT_FILENO) >= 0
        && ::dup2(nullDevice, STDERR_FILENO) >= 0)
        ::execve(program, argv, envp);
    const int error = errno;
    [[maybe_unused]] const ssize_t written = ::write(errorPipe, &error, sizeof error);
    ::_exit(127);
}

int startHelper(void* start)
{
    becomeHelper(*static_cast<const HelperStart*>(start));
}

// Starts the helper as a child that shares this process's memory until it
// execs, the calling thread waiting meanwhile (what posix_spawn does, with the
// parent-death signal it cannot set). A fork would copy the page tables of a
// process that may hold hundreds of megabytes and leave every page
// copy-on-write, so that each page the window or a render writes afterwards
// faults once more. The process identifier, or -1 with errno set.
pid_t spawnHelper(HelperStart& start)
{
    constexpr size_t stackBytes = 256 * 1024;
    void* const stack = ::mmap(nullptr, stackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED)
        return -1;
    // No handler of the application may run in the child, which shares its
    // memory: every signal stays blocked until the child has reset them all.
    sigset_t all;
    sigset_t previous;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t pid = ::clone(startHelper, static_cast<char*>(stack) + stackBytes, CLONE_VM | CLONE_VFORK | SIGCHLD, &start);
    const int error = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // The child has exec'd or ended by now: its stack is no longer used.
    ::munmap(stack, stackBytes);
    errno = error;
    return pid;
}

// Waits until the process behind `pidfd` ends or `seconds` pass; true when it ended.
bool waitForEnd(int pidfd, double seconds)
{
    using Clock = std::chrono::steady_clock;
    const double bounded = seconds > 0 ? std::min(seconds, 1e9) : 0.0; // NaN too gives 0
    const auto deadline
        = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(bounded));
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd watch { pidfd, POLLIN, 0 };
        const int ready = ::poll(&watch, 1, static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX)));
        if (ready > 0)
            return true;
        if (ready == 0 && Clock::now() >= deadline)
            return false;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

// Through the system calls: glibc 2.36 declares its wrappers without C linkage.
int openPidfd(pid_t pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

void sendSignal(int pidfd, int signalNumber)
{
    ::syscall(SYS_pidfd_send_signal, pidfd, signalNumber, nullptr, 0);
}

int reap(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    return status;
}

std::string readAll(int descriptor)
{
    std::string bytes;
    char buffer[65536];
    off_t offset = 0;
    for (;;) {
        const ssize_t count = ::pread(descriptor, buffer, sizeof buffer, offset);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        bytes.append(buffer, static_cast<size_t>(count));
        offset += count;
    }
    return bytes;
}

} // namespace

HelperRun runHelperProcess(const std::vector<std::string>& arguments, const HelperEnvironment& environment,
    double timeout)
{
    const std::optional<std::string> program = ownExecutable();
    if (!program)
        return notStarted("the helper process could not be found");
    return runHelperProgram(*program, arguments, environment, timeout);
}

HelperRun runHelperProgram(const std::string& program, const std::vector<std::string>& arguments,
    const HelperEnvironment& environment, double timeout)
{
    // Everything the child needs is made before it starts: it may call only
    // async-signal-safe functions.
    std::vector<std::string> argumentTexts { program };
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environmentTexts = mergedEnvironment(environment);
    const std::vector<char*> argv = pointers(argumentTexts);
    const std::vector<char*> envp = pointers(environmentTexts);

    const HelperPlace place;

    std::error_code noTemporaryFolder;
    const std::filesystem::path outputPath = std::filesystem::temp_directory_path(noTemporaryFolder)
        / ("Tidewhelk-helper-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString() + ".txt");
    // Created exclusively: never a file someone else placed there beforehand.
    const Descriptor output(
        noTemporaryFolder ? -1 : ::open(outputPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (output.get() < 0)
        return notStarted("no room for its answer");
    struct RemoveOutput {
        const std::filesystem::path& path;
        ~RemoveOutput() { ::unlink(path.c_str()); }
    } const removeOutput { outputPath };

    const Descriptor nullDevice(::open("/dev/null", O_RDWR | O_CLOEXEC));
    int pipeEnds[2];
    if (nullDevice.get() < 0 || ::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return notStarted(errorText(errno));
    const Descriptor errorReader(pipeEnds[0]);
    Descriptor errorWriter(pipeEnds[1]);

    HelperStart start { ::getpid(), output.get(), nullDevice.get(), errorWriter.get(), argv[0], argv.data(), envp.data() };
    const pid_t pid = spawnHelper(start);
    if (pid < 0)
        return notStarted(errorText(errno));

    errorWriter.reset();
    int execError = 0;
    ssize_t got = 0;
    while ((got = ::read(errorReader.get(), &execError, sizeof execError)) < 0 && errno == EINTR) { }
    if (got > 0) {
        reap(pid);
        return notStarted(errorText(execError));
    }

    // The child is not reaped until it has ended, so its process identifier
    // cannot pass to another process meanwhile; the pidfd names this process
    // and no other in any case.
    const Descriptor pidfd(openPidfd(pid));
    if (pidfd.get() < 0) {
        const int error = errno;
        ::kill(pid, SIGKILL);
        reap(pid);
        return notStarted(errorText(error));
    }

    HelperRun run;
    if (!waitForEnd(pidfd.get(), timeout)) {
        run.timedOut = true;
        sendSignal(pidfd.get(), SIGTERM);
        if (!waitForEnd(pidfd.get(), killDelaySeconds))
            sendSignal(pidfd.get(), SIGKILL);
    }
    const int status = reap(pid);
    if (WIFSIGNALED(status))
        run.crashSignal = WTERMSIG(status);
    else if (WIFEXITED(status))
        run.exitStatus = WEXITSTATUS(status);

    const std::string bytes = readAll(output.get());
    run.output = validUTF8(bytes);
    return run;
}
