#pragma once

// A child process (fork) that does one piece of writing, for tests that kill
// a writer at a chosen moment. The moment is counted in bytes the child has
// written (its write counter in /proc/<pid>/io), so that kills spread over
// the work however fast or busy the machine is; no timing is involved.
//
// The child runs only `work` and leaves with _exit: status 0 when it returned
// true, 1 when false. Nothing else of the test process runs in it, so the
// work must not need another thread.

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>

#include <sched.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

class WriterChild {
public:
    explicit WriterChild(const std::function<bool()>& work)
    {
        std::fflush(nullptr);
        pid_ = ::fork();
        if (pid_ == 0)
            ::_exit(work() ? 0 : 1);
    }
    ~WriterChild()
    {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            wait();
        }
    }
    WriterChild(const WriterChild&) = delete;
    WriterChild& operator=(const WriterChild&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // Kills the child once it has written at least `bytes`. False when it
    // ended by itself first.
    bool killAfterWriting(uint64_t bytes)
    {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%d/io", static_cast<int>(pid_));
        for (;;) {
            if (ended())
                return false;
            const std::optional<uint64_t> written = bytesWritten(path);
            if (written && *written >= bytes) {
                ::kill(pid_, SIGKILL);
                wait();
                return true;
            }
            ::sched_yield();
        }
    }

    // Waits for the end; the raw wait status.
    int wait()
    {
        while (!status_) {
            int status = 0;
            if (::waitpid(pid_, &status, 0) == pid_)
                status_ = status;
            else if (errno != EINTR)
                status_ = -1;
        }
        return *status_;
    }

    // Whether the child ended by itself with its work done.
    bool succeeded() { return wait() == 0; }

private:
    bool ended()
    {
        if (status_)
            return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_)
            status_ = status;
        return status_.has_value();
    }

    static std::optional<uint64_t> bytesWritten(const char* path)
    {
        std::FILE* file = std::fopen(path, "re");
        if (!file)
            return std::nullopt;
        std::optional<uint64_t> written;
        char line[128];
        while (std::fgets(line, sizeof line, file)) {
            unsigned long long value = 0;
            if (std::sscanf(line, "wchar: %llu", &value) == 1) {
                written = value;
                break;
            }
        }
        std::fclose(file);
        return written;
    }

    pid_t pid_ = -1;
    std::optional<int> status_;
};
