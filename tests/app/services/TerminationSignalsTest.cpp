// The signals that ask the application to end reach its event loop instead of
// ending the process wherever they find it.

#include "app/services/TerminationSignals.h"

#include <gtest/gtest.h>

#include <QTest>

#include <csignal>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// SIGTERM, SIGHUP and SIGINT arrive as Qt signals on the main thread, in their
// order, also one sent to the process from another thread; once the watcher
// goes, each signal is handled as it was before.
TEST(TerminationSignals, EachSignalReachesTheEventLoopAndTheEarlierHandlingComesBack)
{
    std::vector<struct sigaction> before(TerminationSignals::handled.size());
    for (size_t index = 0; index < before.size(); ++index)
        ASSERT_EQ(::sigaction(TerminationSignals::handled[index], nullptr, &before[index]), 0);
    {
        TerminationSignals watcher;
        std::vector<int> received;
        QObject::connect(&watcher, &TerminationSignals::received, [&received](int signal) { received.push_back(signal); });
        for (const int signal : TerminationSignals::handled)
            ASSERT_EQ(std::raise(signal), 0);
        std::thread([] { ::kill(::getpid(), SIGTERM); }).join();
        EXPECT_TRUE(QTest::qWaitFor([&received] { return received.size() == 4; }, 10'000));
        EXPECT_EQ(received, (std::vector<int> { SIGTERM, SIGHUP, SIGINT, SIGTERM }));
    }
    for (size_t index = 0; index < before.size(); ++index) {
        struct sigaction after {};
        ASSERT_EQ(::sigaction(TerminationSignals::handled[index], nullptr, &after), 0);
        EXPECT_EQ(after.sa_handler, before[index].sa_handler) << "signal " << TerminationSignals::handled[index];
    }
}

} // namespace
