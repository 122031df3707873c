// Quitting the real application, a process of its own on the suite's X server
// under a window manager (openbox), with keys typed as a user types them
// (xdotool): a quit ends the process within its bound whatever a scan or a
// plug-in's thread is doing, and a launch made once the quit was confirmed
// starts a window of its own.

#include "ApplicationProcess.h"
#include "support/WindowManager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace {

using namespace ApplicationProcess;

// A scan of a plug-in that hangs runs behind its progress window, which the
// user cannot close. Ctrl+Q still ends the process within the quit's bound,
// the process stops taking documents from later launches as soon as the quit
// is confirmed, and a launch made then starts a window of its own.
TEST(ApplicationQuitTest, AQuitDuringAScanEndsTheProcessAndALaterLaunchStartsItsOwnWindow)
{
    WindowManager windowManager;
    ASSERT_TRUE(windowManager.manages());
    Home home;
    ASSERT_TRUE(home.isValid());
    ASSERT_NO_FATAL_FAILURE(home.addTestPlugin("HangOnLoad"));
    ASSERT_NO_FATAL_FAILURE(home.writePreferences({ { "automaticallyChecksForUpdates", false } }));

    Launch first(home);
    const QString window = first.waitForWindow(QStringLiteral("^Tidewhelk$"));
    ASSERT_FALSE(window.isEmpty()) << "the main window never showed";
    // The first-run offer: Scan Plugins is its default button.
    ASSERT_TRUE(waitUntil([&] { return first.visibleWindows().size() >= 2; })) << "no scan offer";
    QString offer;
    for (const QString& shown : first.visibleWindows()) {
        if (shown != window)
            offer = shown;
    }
    // A busy machine may map the offer before it takes keys: Return again
    // while the offer stands and no scan has begun.
    QString scan;
    for (int attempt = 0; attempt < 10 && scan.isEmpty(); ++attempt) {
        if (first.visibleWindows().contains(offer))
            first.type(offer, QStringLiteral("Return"));
        waitUntil([&] { return !(scan = first.shownWindow(QStringLiteral("^Scanning Plugins$"))).isEmpty(); }, 3000);
    }
    ASSERT_FALSE(scan.isEmpty()) << "the scan never started";
    ASSERT_TRUE(QFileInfo::exists(home.socket()));

    // Nothing to ask: the quit is confirmed at once, and the socket goes.
    first.type(window, QStringLiteral("ctrl+q"));
    QElapsedTimer sinceQuit;
    sinceQuit.start();
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(home.socket()); }, 3000))
        << "the leaving process still takes documents";

    const QString document = home.path(QStringLiteral("Handed.evosys"));
    ProjectFile::write(ProjectFile {}, document);
    Launch second(home, { document });
    EXPECT_TRUE(first.process().waitForFinished(static_cast<int>(std::max<qint64>(0, 3000 - sinceQuit.elapsed()))))
        << "still running " << sinceQuit.elapsed() << " ms after Ctrl+Q";
    EXPECT_EQ(first.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.process().exitCode(), 0);

    // The second launch handed nothing over: it became the running instance
    // and shows the document in a window of its own.
    EXPECT_FALSE(second.waitForWindow(QStringLiteral("^Handed")).isEmpty()) << "the second launch shows no document";
    QCoreApplication::processEvents();
    EXPECT_TRUE(second.isRunning());
    EXPECT_TRUE(QFileInfo::exists(home.socket())) << "the second launch does not listen";
}

// A plug-in whose loading never returns (here in its entry point, as a
// document's slot loads it) keeps a thread the application waits for at its
// end. Once the user's work is kept, Quit ends the process within its bound
// all the same.
TEST(ApplicationQuitTest, AQuitEndsTheProcessWhileAPluginLoadNeverReturns)
{
    WindowManager windowManager;
    ASSERT_TRUE(windowManager.manages());
    Home home;
    ASSERT_TRUE(home.isValid());
    QString document;
    ASSERT_NO_FATAL_FAILURE(home.writeDocumentWithHangingLoad(&document));

    Launch launch(home, { document });
    ASSERT_TRUE(launch.waitForError("test plug-in: hanging in ModuleEntry")) << "the plug-in was never loaded";
    // The document is still being applied: the title has not changed yet.
    const QString window = launch.waitForWindow(QStringLiteral("^Tidewhelk$"));
    ASSERT_FALSE(window.isEmpty());

    // The quit is confirmed at once (nothing to ask), and the socket goes.
    launch.type(window, QStringLiteral("ctrl+q"));
    QElapsedTimer sinceQuit;
    sinceQuit.start();
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(home.socket()); }, 3000)) << "the quit was not confirmed";
    EXPECT_TRUE(launch.process().waitForFinished(static_cast<int>(std::max<qint64>(0, 3000 - sinceQuit.elapsed()))))
        << "still running " << sinceQuit.elapsed() << " ms after Ctrl+Q";
    EXPECT_EQ(launch.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(launch.process().exitCode(), 0);
}

} // namespace
