// Ends asked for from outside the real application: a signal (a logout, a
// closed terminal, `kill`) and its display going away. Each ends the process
// in order, within the quit's bound, without asking or saving anything, and
// leaves no record of plug-in work behind, so that the next start blames no
// plug-in: neither one whose editor merely stood open nor one whose thread
// never returns.

#include "ApplicationProcess.h"
#include "support/PrivateXServer.h"
#include "support/WindowManager.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <csignal>

namespace {

using namespace ApplicationProcess;

const QString zamDelay = QStringLiteral(TIDEWHELK_ZAM_VST3_DIR "/ZamDelay.vst3");

// Opens the editor of the document's first effect as a user does from the
// keyboard: the chain takes the focus from the renders (Left), which selects
// its first slot, and Return opens that slot's window. Tried again while the
// slot may still be loading. Whether the editor stands open, its view in the
// window and no call into it going on.
::testing::AssertionResult openFirstEditor(Launch& launch, const Home& home, const QString& mainWindow)
{
    QString editor;
    for (int attempt = 0; attempt < 10 && editor.isEmpty(); ++attempt) {
        launch.type(mainWindow, QStringLiteral("Left"));
        launch.type(mainWindow, QStringLiteral("Return"));
        waitUntil([&] { return !(editor = launch.shownWindow(QStringLiteral("^ZamDelay"))).isEmpty(); }, 3000);
    }
    if (editor.isEmpty())
        return ::testing::AssertionFailure() << "the editor never showed";
    if (!waitUntil([&] { return !home.isPluginAtWork(); }))
        return ::testing::AssertionFailure() << "the editor's view stays on record while its window stands open";
    return ::testing::AssertionSuccess();
}

// Sends SIGTERM; whether the process then ended in order: within the quit's
// bound (the test allows a second more for a loaded machine), by its own exit
// with the signal's status, leaving no plug-in work on record.
::testing::AssertionResult endsInOrderOnSigterm(Launch& launch, const Home& home)
{
    ::kill(static_cast<pid_t>(launch.process().processId()), SIGTERM);
    QElapsedTimer sinceSignal;
    sinceSignal.start();
    if (!launch.process().waitForFinished(3000))
        return ::testing::AssertionFailure() << "still running " << sinceSignal.elapsed() << " ms after SIGTERM";
    if (launch.process().exitStatus() != QProcess::NormalExit || launch.process().exitCode() != 128 + SIGTERM)
        return ::testing::AssertionFailure() << "ended by the signal itself, or with status " << launch.process().exitCode();
    if (const QStringList left = home.pluginWorkRecords(); !left.isEmpty())
        return ::testing::AssertionFailure() << "left on record: " << left.join(QStringLiteral(", ")).toStdString();
    return ::testing::AssertionSuccess();
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ZamDelay's editor stands open, the document has a change, and the quit's
// question about it stands unanswered when SIGTERM comes: the process ends at
// once with the signal's status, the question unanswered and the document
// unsaved, and no plug-in work is left on record.
TEST(ApplicationEndTest, SigtermWithAnEditorOpenAndAQuestionStandingEndsInOrderAndSavesNothing)
{
    WindowManager windowManager;
    ASSERT_TRUE(windowManager.manages());
    Home home;
    ASSERT_TRUE(home.isValid());
    ASSERT_NO_FATAL_FAILURE(home.writePreferencesVouchingFor(zamDelay, "ZamDelay"));
    const QString document = home.writeDocumentWithEffect(QStringLiteral("Delay Open.evosys"), zamDelay, "ZamDelay");
    const QByteArray saved = contentOf(document);

    Launch launch(home, { document });
    const QString window = launch.waitForWindow(QStringLiteral("^Delay Open"));
    ASSERT_FALSE(window.isEmpty()) << "the document never showed";
    ASSERT_TRUE(openFirstEditor(launch, home, window));
    // x switches the selected slot off: a change to the document.
    launch.type(window, QStringLiteral("x"));
    ASSERT_FALSE(launch.waitForWindow(QStringLiteral("^Delay Open\\*")).isEmpty()) << "the change never showed";
    const int shownBefore = static_cast<int>(launch.visibleWindows().size());
    launch.type(window, QStringLiteral("ctrl+q"));
    ASSERT_TRUE(waitUntil([&] { return static_cast<int>(launch.visibleWindows().size()) > shownBefore; }))
        << "no question about the change";

    EXPECT_TRUE(endsInOrderOnSigterm(launch, home));
    EXPECT_EQ(contentOf(document), saved);
    EXPECT_FALSE(QFileInfo::exists(home.socket()));
}

// A document's plug-in hangs in its loading, a thread that never returns: SIGTERM
// still ends the process within the quit's bound, and the loading that was
// given up is no crash.
TEST(ApplicationEndTest, SigtermEndsTheProcessWhileAPluginLoadNeverReturns)
{
    WindowManager windowManager;
    ASSERT_TRUE(windowManager.manages());
    Home home;
    ASSERT_TRUE(home.isValid());
    QString document;
    ASSERT_NO_FATAL_FAILURE(home.writeDocumentWithHangingLoad(&document));

    Launch launch(home, { document });
    ASSERT_TRUE(launch.waitForError("test plug-in: hanging in ModuleEntry")) << "the plug-in was never loaded";
    ASSERT_TRUE(home.isPluginAtWork()) << "the loading is not on record";

    EXPECT_TRUE(endsInOrderOnSigterm(launch, home));
}

// The display goes away (the X server ends, as at a logout) while ZamDelay's
// editor is open: the process ends, and no plug-in is blamed for it.
TEST(ApplicationEndTest, ALostDisplayWithAnEditorOpenLeavesNoCrashRecord)
{
    PrivateXServer server;
    ASSERT_TRUE(server.isReady());
    WindowManager windowManager(server.display());
    ASSERT_TRUE(windowManager.manages());
    Home home;
    ASSERT_TRUE(home.isValid());
    ASSERT_NO_FATAL_FAILURE(home.writePreferencesVouchingFor(zamDelay, "ZamDelay"));
    const QString document = home.writeDocumentWithEffect(QStringLiteral("Delay Open.evosys"), zamDelay, "ZamDelay");

    Launch launch(home, { document }, server.display());
    const QString window = launch.waitForWindow(QStringLiteral("^Delay Open"));
    ASSERT_FALSE(window.isEmpty()) << "the document never showed";
    ASSERT_TRUE(openFirstEditor(launch, home, window));

    server.end();
    EXPECT_TRUE(launch.process().waitForFinished(30'000)) << "the process outlived its display";
    EXPECT_EQ(launch.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(home.pluginWorkRecords(), QStringList {});
}

} // namespace
