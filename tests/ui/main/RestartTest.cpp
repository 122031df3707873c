// "Restart Now" over the main window's one quit road: the window's close,
// which asks about unsaved changes.

#include "MainWindowTestSupport.h"

#include "app/services/RelaunchRequest.h"
#include "support/RecordingAlertPresenter.h"
#include "ui/main/MainMenus.h"

#include <QAction>
#include <QCoreApplication>

namespace {

class RestartTest : public MainWindowFixture {
protected:
    RelaunchRequest relaunch;
    struct Launch {
        QString program;
        QStringList arguments;
    };
    std::vector<Launch> launches;
    int makes = 0;

    void SetUp() override
    {
        MainWindowFixture::SetUp();
        window->show();
        // A document that always differs from the saved one: every quit asks.
        controller.installHooks({
            [this](bool, const std::optional<QUrl>&) {
                ProjectFile document;
                document.evolve.bpm = 100 + makes++;
                return document;
            },
            [](ProjectFile, std::optional<QUrl>) -> QCoro::Task<QStringList> { co_return QStringList {}; },
            [] { return false; },
            [] {},
        });
        relaunch.setQuit([this] { return window->close(); });
    }

    // What main does once the event loop has ended.
    void afterTheEventLoop()
    {
        relaunch.launchIfPending([this](const QString& program, const QStringList& arguments) {
            launches.push_back({ program, arguments });
            return false; // a failed start changes nothing
        });
    }
};

TEST_F(RestartTest, CancelledRestartsNothingNotEvenAtALaterQuit)
{
    {
        RecordingAlertPresenter alerts({ 2 }); // Cancel
        relaunch.request();
        ASSERT_EQ(alerts.alerts.size(), 1u);
        EXPECT_TRUE(alerts.alerts.front().message.startsWith("Do you want to save the changes"));
    }
    EXPECT_FALSE(relaunch.isPending());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(quits, 0);

    {
        RecordingAlertPresenter alerts({ 1 }); // Don't Save
        window->menus().quitAction()->trigger();
    }
    EXPECT_EQ(quits, 1);
    afterTheEventLoop();
    EXPECT_TRUE(launches.empty());
}

TEST_F(RestartTest, AcceptedStartsTheExecutableOnceWithItsPathAlone)
{
    {
        RecordingAlertPresenter alerts({ 1 }); // Don't Save
        relaunch.request();
        EXPECT_EQ(alerts.alerts.size(), 1u);
    }
    EXPECT_TRUE(relaunch.isPending());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(quits, 1);
    // Nothing starts while the application still runs.
    EXPECT_TRUE(launches.empty());

    afterTheEventLoop();
    afterTheEventLoop();
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches.front().program, QCoreApplication::applicationFilePath());
    EXPECT_TRUE(launches.front().arguments.isEmpty());
}

} // namespace
