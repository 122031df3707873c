// Quitting the real application, a process of its own on the suite's X server
// under a window manager (openbox), with keys typed as a user types them
// (xdotool): a quit ends the process within its bound whatever a scan or a
// plug-in's thread is doing, and a launch made once the quit was confirmed
// starts a window of its own.

#include "app/document/ProjectFile.h"
#include "catalogue/PluginRecord.h"
#include "catalogue/PluginRegistry.h"
#include "catalogue/VST3BundleFiles.h"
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

// What xdotool printed, trimmed; empty when it failed or took longer than
// `timeoutMs` (its --sync waits are bounded so).
QString xdotool(const QStringList& arguments, int timeoutMs = 30'000)
{
    QProcess tool;
    tool.start(QStringLiteral(TIDEWHELK_XDOTOOL), arguments);
    if (!tool.waitForFinished(timeoutMs)) {
        tool.kill();
        tool.waitForFinished();
        return {};
    }
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

// A private home for one run of the application: its preferences, its plug-in
// folder (~/.vst3) and its runtime folder, where the running instance listens.
class Home {
public:
    Home()
    {
        for (const char* folder : { "home/.vst3", "config/kelpworks", "data", "cache", "runtime" })
            QDir().mkpath(root_.filePath(QString::fromLatin1(folder)));
        QFile::setPermissions(root_.filePath(QStringLiteral("runtime")),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    bool isValid() const { return root_.isValid(); }
    QString path(const QString& relative) const { return root_.filePath(relative); }
    QString socket() const { return path(QStringLiteral("runtime/tidewhelk-instance")); }
    QString pluginFolder() const { return path(QStringLiteral("home/.vst3")); }

    void writePreferences(const nlohmann::json& values) const
    {
        QFile file(path(QStringLiteral("config/kelpworks/Tidewhelk.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(values.dump()));
    }

    void addTestPlugin(const std::string& name) const
    {
        std::error_code error;
        std::filesystem::copy(TIDEWHELK_TEST_VST3_DIR "/" + name + ".vst3",
            (pluginFolder() + QLatin1Char('/') + QString::fromStdString(name) + QStringLiteral(".vst3")).toStdString(),
            std::filesystem::copy_options::recursive, error);
        ASSERT_FALSE(error) << name << ": " << error.message();
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), path(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // The first-run offer appears only outside the test harness.
        environment.remove(QStringLiteral("TIDEWHELK_TEST_ENVIRONMENT"));
        return environment;
    }

private:
    QTemporaryDir root_;
};

// One launch of the application.
class Launch {
public:
    Launch(const Home& home, const QStringList& arguments = {})
    {
        process_.setProcessEnvironment(home.environment());
        process_.setProgram(QStringLiteral(TIDEWHELK_EXECUTABLE));
        process_.setArguments(arguments);
        process_.start();
        process_.waitForStarted();
    }
    ~Launch()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    Launch(const Launch&) = delete;
    Launch& operator=(const Launch&) = delete;

    QProcess& process() { return process_; }
    QString pid() const { return QString::number(process_.processId()); }
    bool isRunning() const { return process_.state() == QProcess::Running; }

    // The visible windows of this process named `name` (a pattern), waiting
    // for one to appear; empty when none did.
    QString waitForWindow(const QString& name)
    {
        const QString found = xdotool({ QStringLiteral("search"), QStringLiteral("--sync"),
            QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), pid(), QStringLiteral("--name"), name });
        return found.section(QLatin1Char('\n'), 0, 0);
    }
    // The visible window of this process named `name` now; empty when none is.
    QString shownWindow(const QString& name)
    {
        return xdotool({ QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), pid(),
                           QStringLiteral("--name"), name })
            .section(QLatin1Char('\n'), 0, 0);
    }
    QStringList visibleWindows()
    {
        return xdotool({ QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), pid(),
                           QStringLiteral("--name"), QStringLiteral(".*") })
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Types `keys` into `window`, as a user who raised it (a window manager
    // must run).
    void type(const QString& window, const QString& keys)
    {
        xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window });
        xdotool({ QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys });
    }

    // Waits until the process wrote `text` on standard error.
    bool waitForError(const QByteArray& text)
    {
        return QTest::qWaitFor(
            [&] {
                errors_ += process_.readAllStandardError();
                return errors_.contains(text);
            },
            60'000);
    }

private:
    QProcess process_;
    QByteArray errors_;
};

bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 30'000)
{
    return QTest::qWaitFor(condition, timeoutMs);
}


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
    ASSERT_NO_FATAL_FAILURE(home.addTestPlugin("HangOnLoad"));
    const QString bundle = resolvedPath(home.pluginFolder() + QStringLiteral("/HangOnLoad.vst3"));
    // A plug-in that passed its check: the application loads it in-process.
    PluginRecord record;
    record.id = "vst3:" + bundle.toStdString();
    record.name = "Hang On Load";
    record.vendor = "Tidewhelk Tests";
    record.format = PluginRecord::Format::vst3;
    record.kind = PluginRecord::Kind::effect;
    record.status = PluginRecord::Status::ok;
    record.path = bundle.toStdString();
    record.stamp = bundleStamp(bundle);
    record.checkedWith = "an earlier build";
    record.checkVersion = PluginRegistry::currentCheckVersion;
    ASSERT_NO_FATAL_FAILURE(home.writePreferences({ { "automaticallyChecksForUpdates", false },
        { "pluginScanOffered", true }, { PluginRegistry::preferenceKey, encodeRecords({ record }) } }));

    ProjectFile file;
    PluginSlotData slot;
    PluginIdentity identity;
    identity.format = "vst3";
    identity.kind = "effect";
    identity.name = record.name;
    identity.manufacturer = record.vendor;
    identity.vst3Path = bundle.toStdString();
    slot.identity = identity;
    file.effectChain.plugins.push_back(slot);
    const QString document = home.path(QStringLiteral("Hanging.evosys"));
    ProjectFile::write(file, document);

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
