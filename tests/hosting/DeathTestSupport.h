#pragma once

#include <gtest/gtest.h>

#include <csignal>

#include <sys/wait.h>

// Death tests run their statement in a fresh copy of the test program, so a
// plug-in that crashes, hangs or exits takes only that copy down.
inline void useFreshProcessForDeathTests()
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
}

// Whether a death test's child died of a segmentation fault: by the signal, or in
// a sanitizer build by the sanitizer's report of it, which ends the process with
// a failure status instead.
inline bool diedOfSegmentationFault(int status)
{
    if (WIFSIGNALED(status))
        return WTERMSIG(status) == SIGSEGV;
#if defined(__SANITIZE_ADDRESS__)
    return WIFEXITED(status) && WEXITSTATUS(status) != 0;
#else
    return false;
#endif
}
