#pragma once

// The real application as a process of its own, in a private home, driven by
// keys typed with xdotool as a user types them.

#include "app/document/ProjectFile.h"
#include "catalogue/PluginRecord.h"
#include "catalogue/PluginRegistry.h"
#include "catalogue/VST3BundleFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace ApplicationProcess {

// What xdotool printed, trimmed; empty when it failed or took longer than
// `timeoutMs` (its --sync waits are bounded so). On the X server `display`
// (none: the test's own).
inline QString xdotool(const QStringList& arguments, int timeoutMs = 30'000, const QString& display = {})
{
    QProcess tool;
    if (!display.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        tool.setProcessEnvironment(environment);
    }
    tool.start(QStringLiteral(TIDEWHELK_XDOTOOL), arguments);
    if (!tool.waitForFinished(timeoutMs)) {
        tool.kill();
        tool.waitForFinished();
        return {};
    }
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

// A private home for one run of the application: its preferences, its plug-in
// folder (~/.vst3), its state folder (the plug-in work records) and its
// runtime folder, where the running instance listens.
class Home {
public:
    Home()
    {
        for (const char* folder : { "home/.vst3", "config/kelpworks", "data", "cache", "state", "runtime" })
            QDir().mkpath(root_.filePath(QString::fromLatin1(folder)));
        QFile::setPermissions(root_.filePath(QStringLiteral("runtime")),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    bool isValid() const { return root_.isValid(); }
    QString path(const QString& relative) const { return root_.filePath(relative); }
    QString socket() const { return path(QStringLiteral("runtime/tidewhelk-instance")); }
    QString pluginFolder() const { return path(QStringLiteral("home/.vst3")); }
    QString pluginWorkFolder() const { return path(QStringLiteral("state/kelpworks/Tidewhelk/plugin-work")); }
    // The files in the plug-in work folder: what a next start would read.
    QStringList pluginWorkRecords() const { return QDir(pluginWorkFolder()).entryList(QDir::Files | QDir::System); }
    // Whether some thread of the application is inside a plug-in's call now.
    bool isPluginAtWork() const
    {
        const QDir folder(pluginWorkFolder());
        for (const QString& name : folder.entryList({ QStringLiteral("*.work") }, QDir::Files)) {
            if (QFileInfo(folder.filePath(name)).size() > 0)
                return true;
        }
        return false;
    }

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

    // Preferences in which `bundle`'s one effect passed its check, so that the
    // application loads it in-process, and no first-run offer or update check
    // comes up; with the `more` values.
    void writePreferencesVouchingFor(
        const QString& bundle, const std::string& name, const nlohmann::json& more = nlohmann::json::object()) const
    {
        PluginRecord record;
        record.id = "vst3:" + resolvedPath(bundle).toStdString();
        record.name = name;
        record.vendor = "Tidewhelk Tests";
        record.format = PluginRecord::Format::vst3;
        record.kind = PluginRecord::Kind::effect;
        record.status = PluginRecord::Status::ok;
        record.path = resolvedPath(bundle).toStdString();
        record.stamp = bundleStamp(resolvedPath(bundle));
        record.checkedWith = "an earlier build";
        record.checkVersion = PluginRegistry::currentCheckVersion;
        nlohmann::json values = { { "automaticallyChecksForUpdates", false }, { "pluginScanOffered", true },
            { PluginRegistry::preferenceKey, encodeRecords({ record }) } };
        values.update(more);
        writePreferences(values);
    }

    // A document at `relative` whose chain holds `bundle`'s effect, else as
    // `file`; its path.
    QString writeDocumentWithEffect(
        const QString& relative, const QString& bundle, const std::string& name, ProjectFile file = {}) const
    {
        PluginSlotData slot;
        PluginIdentity identity;
        identity.format = "vst3";
        identity.kind = "effect";
        identity.name = name;
        identity.manufacturer = "Tidewhelk Tests";
        identity.vst3Path = resolvedPath(bundle).toStdString();
        slot.identity = identity;
        file.effectChain.plugins.push_back(slot);
        const QString document = path(relative);
        ProjectFile::write(file, document);
        return document;
    }

    // Adds HangOnLoad, vouched for as checked, and a document whose one
    // effect it is: its loading never returns. The document's path.
    void writeDocumentWithHangingLoad(QString* document) const
    {
        ASSERT_NO_FATAL_FAILURE(addTestPlugin("HangOnLoad"));
        const QString bundle = pluginFolder() + QStringLiteral("/HangOnLoad.vst3");
        ASSERT_NO_FATAL_FAILURE(writePreferencesVouchingFor(bundle, "Hang On Load"));
        *document = writeDocumentWithEffect(QStringLiteral("Hanging.evosys"), bundle, "Hang On Load");
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), path(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), path(QStringLiteral("state")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // The first-run offer appears only outside the test harness.
        environment.remove(QStringLiteral("TIDEWHELK_TEST_ENVIRONMENT"));
        return environment;
    }

private:
    QTemporaryDir root_;
};

// One launch of the application, on the test's X server or on `display`.
class Launch {
public:
    Launch(const Home& home, const QStringList& arguments = {}, const QString& display = {})
        : display_(display)
    {
        QProcessEnvironment environment = home.environment();
        if (!display.isEmpty())
            environment.insert(QStringLiteral("DISPLAY"), display);
        process_.setProcessEnvironment(environment);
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
                                          QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), pid(),
                                          QStringLiteral("--name"), name },
            30'000, display_);
        return found.section(QLatin1Char('\n'), 0, 0);
    }
    // The visible window of this process named `name` now; empty when none is.
    QString shownWindow(const QString& name)
    {
        return xdotool({ QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), pid(),
                           QStringLiteral("--name"), name },
            30'000, display_)
            .section(QLatin1Char('\n'), 0, 0);
    }
    QStringList visibleWindows()
    {
        return xdotool({ QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), pid(),
                           QStringLiteral("--name"), QStringLiteral(".*") },
            30'000, display_)
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Types `keys` into `window`, as a user who raised it (a window manager
    // must run).
    void type(const QString& window, const QString& keys)
    {
        xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window }, 30'000, display_);
        xdotool({ QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys }, 30'000, display_);
    }

    // Types `keys` into the window that has the focus (a question the
    // application just put up).
    void press(const QString& keys)
    {
        xdotool({ QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys }, 30'000, display_);
    }

    // Waits until the process wrote `text` on standard error.
    bool waitForError(const QByteArray& text, int milliseconds = 60'000)
    {
        return QTest::qWaitFor(
            [&] {
                errors_ += process_.readAllStandardError();
                return errors_.contains(text);
            },
            milliseconds);
    }

private:
    QString display_;
    QProcess process_;
    QByteArray errors_;
};

// A mono 16-bit WAV file of a 440 Hz sine at half scale.
inline void writeSineWAV(const QString& path, int seconds, int sampleRate)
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

inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 30'000)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

} // namespace ApplicationProcess
