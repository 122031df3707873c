// Quitting the real application, a process of its own on the suite's X server
// under a window manager (openbox), with keys typed as a user types them
// (xdotool): a quit ends the process within its bound whatever a scan, a
// plug-in's thread or a long Evolve is doing, and a launch made once the quit
// was confirmed starts a window of its own.

#include "ApplicationProcess.h"
#include "support/WindowManager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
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

// A long Evolve through a healthy plug-in that renders slowly (Slow Effect,
// seconds a render, never long in one call) is under way when the user quits
// and answers Save. The document is saved, the renders stop at the cancel, no
// plug-in is taken for hung and nothing more is asked, and the process ends
// within the quit's bound of the answer.
TEST(ApplicationQuitTest, AQuitDuringALongEvolveSavesAsksNothingMoreAndEnds)
{
    WindowManager windowManager;
    ASSERT_TRUE(windowManager.manages());
    Home home;
    ASSERT_TRUE(home.isValid());
    ASSERT_NO_FATAL_FAILURE(home.addTestPlugin("SlowProcess"));
    const QString bundle = home.pluginFolder() + QStringLiteral("/SlowProcess.vst3");
    ASSERT_NO_FATAL_FAILURE(home.writePreferencesVouchingFor(bundle, "Slow Effect", { { "maxFileSeconds", 60 } }));

    // A minute at 8 kHz: about 120 blocks, seven seconds a render.
    const QString sample = home.path(QStringLiteral("Long.wav"));
    ASSERT_NO_FATAL_FAILURE(writeSineWAV(sample, 60, 8000));
    ProjectFile file;
    SampleRef sampleRef;
    sampleRef.path = sample.toStdString();
    sampleRef.fileName = "Long.wav";
    sampleRef.duration = 60;
    file.source.sample = sampleRef;
    file.evolve.options.generations = 1;
    file.evolve.options.samples = 2;
    const QString document = home.writeDocumentWithEffect(QStringLiteral("Slow.evosys"), bundle, "Slow Effect", file);
    const QDateTime written = QFileInfo(document).lastModified();

    Launch launch(home, { document });
    const QString window = launch.waitForWindow(QStringLiteral("^Slow"));
    ASSERT_FALSE(window.isEmpty()) << "the document never showed";
    // The title shows before the document's plug-in has loaded, and Evolve
    // waits for it: a key pressed too early does nothing, one pressed while
    // the run goes is ignored, so it is pressed until the run starts.
    bool rendering = false;
    for (int press = 0; press < 30 && !rendering; ++press) {
        launch.type(window, QStringLiteral("ctrl+e"));
        rendering = launch.waitForError("test plug-in: processing slowly", 2000);
    }
    ASSERT_TRUE(rendering) << "the Evolve never rendered";

    launch.type(window, QStringLiteral("ctrl+q"));
    ASSERT_TRUE(waitUntil([&] { return launch.visibleWindows().size() >= 2; })) << "nothing asked to save the changes";
    // Save is the question's default button; the question has the focus.
    launch.press(QStringLiteral("Return"));
    QElapsedTimer sinceAnswer;
    sinceAnswer.start();
    EXPECT_TRUE(launch.process().waitForFinished(3000)) << "still running " << sinceAnswer.elapsed() << " ms after the answer";
    EXPECT_EQ(launch.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(launch.process().exitCode(), 0);
    const QByteArray printed = launch.process().readAllStandardOutput();
    EXPECT_FALSE(printed.contains("stopped answering")) << printed.toStdString();
    EXPECT_GT(QFileInfo(document).lastModified(), written) << "the document was not saved";
}

} // namespace
