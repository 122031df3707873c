#include "core/MemoryTrimmer.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

// A burst of requests trims once, after the event loop has gone round (so
// that deferred deletions are done by then), and a later request trims again.
TEST(MemoryTrimmerTest, ABurstOfRequestsTrimsOnceAfterTheLoopRuns)
{
    int trims = 0;
    MemoryTrimmer trimmer(nullptr, [&trims] { ++trims; });
    QSignalSpy trimmed(&trimmer, &MemoryTrimmer::trimmed);
    bool deferredRan = false;
    QObject* deferred = new QObject;
    QObject::connect(deferred, &QObject::destroyed, [&deferredRan] { deferredRan = true; });
    deferred->deleteLater();

    trimmer.request();
    trimmer.request();
    trimmer.request();
    EXPECT_EQ(trims, 0) << "never during the call that freed";
    ASSERT_TRUE(trimmed.wait(10'000));
    EXPECT_EQ(trims, 1);
    EXPECT_TRUE(deferredRan);
    EXPECT_FALSE(trimmer.isPending());

    trimmer.request();
    ASSERT_TRUE(trimmed.wait(10'000));
    EXPECT_EQ(trims, 2);
}
