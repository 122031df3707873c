#pragma once

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

// openbox (TIDEWHELK_OPENBOX, set by the suite) managing the test's X server
// (or the one at `display`) while it lives, as a user's desktop has a window
// manager: it frames windows, gives the keyboard to the one raised and keeps
// some keys for its own menus. It runs with its default settings, whatever the
// user running the suite keeps.
class WindowManager {
public:
    explicit WindowManager(const QString& display = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), folder_.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder_.path());
        if (!display.isEmpty())
            environment.insert(QStringLiteral("DISPLAY"), display);
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // openbox runs its start-up command once it manages the screen.
        process_.start(QStringLiteral(TIDEWHELK_OPENBOX),
            { QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                QStandardPaths::findExecutable(QStringLiteral("touch")) + QLatin1Char(' ') + readyFile() });
    }
    ~WindowManager()
    {
        process_.terminate();
        if (!process_.waitForFinished(10'000)) {
            process_.kill();
            process_.waitForFinished(10'000);
        }
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // Whether it came up and manages the screen.
    ::testing::AssertionResult manages()
    {
        if (process_.processEnvironment().value(QStringLiteral("DISPLAY")).isEmpty())
            return ::testing::AssertionFailure() << "needs a real X server";
        if (!process_.waitForStarted(10'000))
            return ::testing::AssertionFailure() << "openbox does not start: " << process_.errorString().toStdString();
        if (!QTest::qWaitFor([&] { return QFileInfo::exists(readyFile()); }, 20'000))
            return ::testing::AssertionFailure() << "openbox does not take the screen";
        return ::testing::AssertionSuccess();
    }

    // The same, and a window shown now gets a title bar.
    ::testing::AssertionResult frames()
    {
        if (::testing::AssertionResult managing = manages(); !managing)
            return managing;
        QWidget probe;
        probe.resize(200, 100);
        probe.show();
        if (!QTest::qWaitFor([&] { return probe.windowHandle()->frameMargins().top() > 0; }, 20'000))
            return ::testing::AssertionFailure() << "openbox puts no title bar on a window";
        return ::testing::AssertionSuccess();
    }

private:
    QString readyFile() const { return folder_.filePath(QStringLiteral("openbox-ready")); }

    QTemporaryDir folder_;
    QProcess process_;
};
