// Detached tasks: what one throws, before or after it first waits, reaches
// standard error and the failure hook; one that completes says nothing.

#include "core/DetachedTask.h"

#include <QCoro/QCoroSignal>
#include <QObject>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Report {
    QString doing;
    QString reason;
};

// Waits for the gate's name to change (the wait ends in a later turn of the
// event loop), sets `ended`, then does what `outcome` says.
QCoro::Task<int> afterGate(QObject* gate, std::string outcome, bool* ended)
{
    if (gate)
        co_await qCoro(gate, &QObject::objectNameChanged);
    *ended = true;
    if (outcome == "std")
        throw std::runtime_error("the file went away");
    if (outcome == "other")
        throw 42;
    co_return 7;
}

TEST(DetachedTask, ReportsWhatItThrowsAndNothingElse)
{
    struct Case {
        const char* name;
        bool waits;
        std::string outcome;
        const char* reason; // nullptr: no report
    };
    const std::vector<Case> cases {
        { "completes at once", false, "done", nullptr },
        { "completes after waiting", true, "done", nullptr },
        { "throws at once", false, "std", "the file went away" },
        { "throws after waiting", true, "std", "the file went away" },
        { "throws something that is no exception", true, "other", "an unknown error" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QObject gate;
        std::vector<Report> reports;
        bool ended = false;
        testing::internal::CaptureStderr();
        startDetached(afterGate(c.waits ? &gate : nullptr, c.outcome, &ended), QStringLiteral("loading the sample"),
            [&reports](const QString& doing, const QString& reason) { reports.push_back({ doing, reason }); });
        if (c.waits) {
            EXPECT_TRUE(reports.empty()) << "nothing before the task goes on";
            gate.setObjectName(QStringLiteral("open"));
            // The watch goes on in the same turn as the task, so once the task
            // has ended, whatever will be reported has been.
            EXPECT_TRUE(QTest::qWaitFor([&ended] { return ended; }));
        }
        const std::string written = testing::internal::GetCapturedStderr();
        if (!c.reason) {
            EXPECT_EQ(written, "");
            EXPECT_TRUE(reports.empty());
            continue;
        }
        EXPECT_EQ(written, "Tidewhelk: loading the sample failed: " + std::string(c.reason) + "\n");
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].doing, "loading the sample");
        EXPECT_EQ(reports[0].reason, c.reason);
    }
}

TEST(DetachedTask, AFailureWithoutAHookStillReachesStandardError)
{
    QObject gate;
    bool ended = false;
    testing::internal::CaptureStderr();
    startDetached(afterGate(&gate, "std", &ended), QStringLiteral("fading the preview in"));
    gate.setObjectName(QStringLiteral("open"));
    EXPECT_TRUE(QTest::qWaitFor([&ended] { return ended; }));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Tidewhelk: fading the preview in failed: the file went away\n");
}

} // namespace
