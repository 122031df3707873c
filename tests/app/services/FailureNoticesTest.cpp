// Failures shown in the window: at once outside a run, gathered into one alert
// while a run holds them, headed by what failed.

#include "app/services/FailureNotices.h"

#include "support/RecordingAlertPresenter.h"

#include <QCoro/QCoroSignal>
#include <QObject>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

// Follows the count of recorded alerts: 0 after an empty add, 1 after a failure outside a hold,
// still 1 while held, 2 after the release.
TEST(FailureNotices, ShowAtOnceOrOnceWhenTheHoldEnds)
{
    RecordingAlertPresenter alerts;
    FailureNotices notices;
    notices.add(FailureNotices::audioFileHeading(), {});
    EXPECT_TRUE(alerts.alerts.empty()) << "no lines, nothing to say";
    notices.add(FailureNotices::audioFileHeading(), { "Failed to load audio file a.wav: not audio" });
    ASSERT_EQ(alerts.alerts.size(), 1u);
    Alert audioFile(Alert::Style::warning, "An audio file could not be read", "Failed to load audio file a.wav: not audio");
    // The expected alert has to carry this too, since the comparison below is between whole
    // alerts.
    audioFile.about = Alert::About::document;
    EXPECT_EQ(alerts.alerts[0], audioFile);

    notices.hold();
    notices.add(FailureNotices::renderHeading(), { "Plugin render failed for A", "Plugin render failed for B" });
    // Repeats a line already held. The alert must list A once, so three added lines come out as
    // two, in the order they first came.
    notices.add(FailureNotices::renderHeading(), { "Plugin render failed for A" });
    EXPECT_EQ(alerts.alerts.size(), 1u) << "held while the run goes";
    notices.release();
    ASSERT_EQ(alerts.alerts.size(), 2u);
    EXPECT_EQ(alerts.alerts[1].message, "A plugin failed while rendering");
    EXPECT_EQ(alerts.alerts[1].informativeText, "Plugin render failed for A\nPlugin render failed for B");
    // A second release finds nothing gathered, so it must not bring the last alert back.
    notices.release();
    EXPECT_EQ(alerts.alerts.size(), 2u) << "nothing is shown twice";
}

// Builds alerts straight from entries, with no hold and no presenter, to check the heading and the
// cut in length.
TEST(FailureNotices, OneAlertForFailuresOfSeveralKindsAndAtMostTwelveLines)
{
    std::vector<FailureNotices::Entry> entries { { FailureNotices::renderHeading(), "render" },
        { FailureNotices::exportHeading(), "export" } };
    // Entries under different headings cannot share one of them, so a general message takes its
    // place and the lines follow in entry order.
    Alert severalKinds(Alert::Style::warning, "Some things did not work", "render\nexport");
    severalKinds.about = Alert::About::document;
    EXPECT_EQ(FailureNotices::alert(entries), severalKinds);

    entries.clear();
    for (int line = 1; line <= 15; ++line)
        entries.push_back({ FailureNotices::exportHeading(), "line " + std::to_string(line) });
    const QStringList lines = FailureNotices::alert(entries).informativeText.split('\n');
    ASSERT_EQ(lines.size(), 13);
    EXPECT_EQ(lines[11], "line 12");
    EXPECT_EQ(lines[12], "\u2026 and 3 more");
}

// Failures of the document's renders, exports, sample and slots go with the
// document; an alert that also holds others (a failed action, the settings
// file) stays.
TEST(FailureNotices, AnAlertIsAboutTheDocumentWhenEveryLineIs)
{
    const QString settings = QStringLiteral("Your settings could not be saved");
    const struct {
        std::vector<QString> headings;
        Alert::About about;
    } rows[] = {
        { { FailureNotices::renderHeading() }, Alert::About::document },
        { { FailureNotices::exportHeading(), FailureNotices::stillLoadingHeading(), FailureNotices::audioFileHeading() },
            Alert::About::document },
        { { FailureNotices::renderHeading(), FailureNotices::actionHeading() }, Alert::About::application },
        { { settings }, Alert::About::application },
    };
    // The third row is the telling one: a single heading from outside the document is enough to
    // make the whole alert the application's.
    for (const auto& row : rows) {
        std::vector<FailureNotices::Entry> entries;
        for (const QString& heading : row.headings)
            entries.push_back({ heading, "a line" });
        EXPECT_EQ(FailureNotices::alert(entries).about, row.about) << row.headings.front().toStdString();
    }
}

// A user action that waits for the gate's name to change (the wait ends in a
// later turn of the event loop), counts itself ended, then fails or not. What
// it throws is reported in the same turn.
QCoro::Task<> userAction(QObject* gate, bool fails, int* ended)
{
    // Suspends here until the signal comes, so a test can start several actions and let them all
    // go on with one rename.
    co_await qCoro(gate, &QObject::objectNameChanged);
    // Counted before the throw, so a failing action is counted as well and a wait on the counter
    // ends in both cases.
    ++*ended;
    if (fails)
        throw std::runtime_error("no such file");
}

TEST(FailureNotices, ADetachedActionThatThrowsIsShownAndTheWindowGoesOn)
{
    RecordingAlertPresenter alerts;
    FailureNotices notices;
    QObject gate;
    int ended = 0;
    // Capture starts before the actions do, so the exact comparison below also shows that the
    // completed action writes nothing.
    testing::internal::CaptureStderr();
    startDetached(userAction(&gate, false, &ended), QStringLiteral("previewing"), &notices);
    startDetached(userAction(&gate, true, &ended), QStringLiteral("loading the sample"), &notices);
    EXPECT_TRUE(alerts.alerts.empty());
    // Resumes both waiting actions, which takes the counter from 0 to 2.
    gate.setObjectName(QStringLiteral("go"));
    // Runs the event loop, without which the suspended actions would not get their later turn.
    EXPECT_TRUE(QTest::qWaitFor([&ended] { return ended == 2; }));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Tidewhelk: loading the sample failed: no such file\n");
    ASSERT_EQ(alerts.alerts.size(), 1u) << "the action that completed says nothing";
    // The alert starts the action's name with a capital, while standard error keeps it as given
    // and puts the program's name before it.
    EXPECT_EQ(alerts.alerts[0],
        Alert(Alert::Style::warning, "An action did not finish", "Loading the sample failed: no such file"));

    // A run holds the notices: the failure waits for its end like any other.
    notices.hold();
    // Started after the first rename, so it waits for the next one.
    startDetached(userAction(&gate, true, &ended), QStringLiteral("evolving"), &notices);
    testing::internal::CaptureStderr();
    // Has to differ from "go": Qt emits objectNameChanged only when the name really changes, and
    // the same name again would leave the action suspended.
    gate.setObjectName(QStringLiteral("again"));
    EXPECT_TRUE(QTest::qWaitFor([&ended] { return ended == 3; }));
    // Ends the capture and drops its text; the wording was checked above.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(alerts.alerts.size(), 1u);
    notices.release();
    ASSERT_EQ(alerts.alerts.size(), 2u);
    EXPECT_EQ(alerts.alerts[1].informativeText, "Evolving failed: no such file");
}

TEST(FailureNotices, AnActionThatOutlivesTheNoticesOnlyWritesToStandardError)
{
    RecordingAlertPresenter alerts;
    // Held by pointer so that the notices can be destroyed in the middle of the test, before the
    // action ends.
    auto notices = std::make_unique<FailureNotices>();
    QObject gate;
    int ended = 0;
    startDetached(userAction(&gate, true, &ended), QStringLiteral("exporting the renders"), notices.get());
    // The action is still suspended at this point, so its failure arrives when the notices are
    // gone and must not reach them.
    notices.reset();
    testing::internal::CaptureStderr();
    gate.setObjectName(QStringLiteral("go"));
    EXPECT_TRUE(QTest::qWaitFor([&ended] { return ended == 1; }));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Tidewhelk: exporting the renders failed: no such file\n");
    EXPECT_TRUE(alerts.alerts.empty());
}

} // namespace
