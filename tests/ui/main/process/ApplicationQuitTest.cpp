// Quitting the real application, a process of its own on the suite's X server
// under a window manager (openbox), with keys typed as a user types them
// (xdotool): a quit ends the process within its bound whatever a scan, a
// plug-in's thread or a long Evolve is doing, and a launch made once the quit
// was confirmed starts a window of its own.

#include "app/document/ProjectFile.h"
#include "catalogue/PluginRecord.h"
#include "catalogue/PluginRegistry.h"
#include "catalogue/VST3BundleFiles.h"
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
#include <cmath>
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
        press(keys);
    }
    // Types `keys` into the window that has the focus.
    void press(const QString& keys) { xdotool({ QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys }); }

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

// A record of a test plug-in bundle that passed its check: the application
// loads it in-process.
PluginRecord checkedRecord(const QString& bundle, const std::string& name)
{
    PluginRecord record;
    record.id = "vst3:" + bundle.toStdString();
    record.name = name;
    record.vendor = "Tidewhelk Tests";
    record.format = PluginRecord::Format::vst3;
    record.kind = PluginRecord::Kind::effect;
    record.status = PluginRecord::Status::ok;
    record.path = bundle.toStdString();
    record.stamp = bundleStamp(bundle);
    record.checkedWith = "an earlier build";
    record.checkVersion = PluginRegistry::currentCheckVersion;
    return record;
}

// A document slot holding the bundle's effect.
PluginSlotData effectSlot(const PluginRecord& record)
{
    PluginIdentity identity;
    identity.format = "vst3";
    identity.kind = "effect";
    identity.name = record.name;
    identity.manufacturer = record.vendor;
    identity.vst3Path = record.path;
    PluginSlotData slot;
    slot.identity = identity;
    return slot;
}

// A mono 16-bit WAV file of a 440 Hz sine at half scale.
void writeSineWAV(const QString& path, int seconds, int sampleRate)
{
    const auto frames = static_cast<uint32_t>(seconds * sampleRate);
    QByteArray data;
    data.reserve(static_cast<qsizetype>(44 + 2 * frames));
    const auto add32 = [&data](uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8)
            data.append(static_cast<char>((value >> shift) & 0xFF));
    };
    const auto add16 = [&data](uint16_t value) {
        data.append(static_cast<char>(value & 0xFF));
        data.append(static_cast<char>(value >> 8));
    };
    data.append("RIFF");
    add32(36 + 2 * frames);
    data.append("WAVEfmt ");
    add32(16);
    add16(1); // integer samples
    add16(1); // one channel
    add32(static_cast<uint32_t>(sampleRate));
    add32(static_cast<uint32_t>(2 * sampleRate));
    add16(2);
    add16(16);
    data.append("data");
    add32(2 * frames);
    for (uint32_t frame = 0; frame < frames; ++frame)
        add16(static_cast<uint16_t>(static_cast<int16_t>(16383 * std::sin(2 * M_PI * 440 * frame / sampleRate))));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(data), data.size());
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
    const PluginRecord record
        = checkedRecord(resolvedPath(home.pluginFolder() + QStringLiteral("/HangOnLoad.vst3")), "Hang On Load");
    ASSERT_NO_FATAL_FAILURE(home.writePreferences({ { "automaticallyChecksForUpdates", false },
        { "pluginScanOffered", true }, { PluginRegistry::preferenceKey, encodeRecords({ record }) } }));

    ProjectFile file;
    file.effectChain.plugins.push_back(effectSlot(record));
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
    const PluginRecord record
        = checkedRecord(resolvedPath(home.pluginFolder() + QStringLiteral("/SlowProcess.vst3")), "Slow Effect");
    ASSERT_NO_FATAL_FAILURE(home.writePreferences({ { "automaticallyChecksForUpdates", false },
        { "pluginScanOffered", true }, { "maxFileSeconds", 60 }, { PluginRegistry::preferenceKey, encodeRecords({ record }) } }));

    // A minute at 8 kHz: about 120 blocks, seven seconds a render.
    const QString sample = home.path(QStringLiteral("Long.wav"));
    ASSERT_NO_FATAL_FAILURE(writeSineWAV(sample, 60, 8000));
    ProjectFile file;
    SampleRef sampleRef;
    sampleRef.path = sample.toStdString();
    sampleRef.fileName = "Long.wav";
    sampleRef.duration = 60;
    file.source.sample = sampleRef;
    file.effectChain.plugins.push_back(effectSlot(record));
    file.evolve.options.generations = 1;
    file.evolve.options.samples = 2;
    const QString document = home.path(QStringLiteral("Slow.evosys"));
    ProjectFile::write(file, document);
    const QDateTime written = QFileInfo(document).lastModified();

    Launch launch(home, { document });
    const QString window = launch.waitForWindow(QStringLiteral("^Slow"));
    ASSERT_FALSE(window.isEmpty()) << "the document never showed";
    launch.type(window, QStringLiteral("ctrl+e"));
    ASSERT_TRUE(launch.waitForError("test plug-in: processing slowly")) << "the Evolve never rendered";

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
