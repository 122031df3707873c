#pragma once

#include <QProcess>
#include <QString>
#include <QTest>

#include <gtest/gtest.h>

// An X server of the test's own (Xvfb, TIDEWHELK_XVFB set by the suite) on a
// free display, which the test may end while its clients still run, as a
// logout ends the user's display.
class PrivateXServer {
public:
    PrivateXServer()
    {
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        // Xvfb chooses a free display and writes its number on the descriptor given.
        process_.start(QStringLiteral(TIDEWHELK_XVFB),
            { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp") });
    }
    ~PrivateXServer() { end(); }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // Whether it runs and takes clients.
    ::testing::AssertionResult isReady()
    {
        if (!process_.waitForStarted(10'000))
            return ::testing::AssertionFailure() << "Xvfb does not start: " << process_.errorString().toStdString();
        if (!QTest::qWaitFor(
                [&] {
                    number_ += process_.readAllStandardOutput();
                    return number_.endsWith('\n') || process_.state() != QProcess::Running;
                },
                30'000)
            || !number_.endsWith('\n'))
            return ::testing::AssertionFailure() << "Xvfb names no display";
        return ::testing::AssertionSuccess();
    }

    // ":N".
    QString display() const { return QLatin1Char(':') + QString::fromLatin1(number_.trimmed()); }

    // Ends the server: every client's connection breaks.
    void end()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(10'000)) {
            process_.kill();
            process_.waitForFinished(10'000);
        }
    }

private:
    QProcess process_;
    QByteArray number_;
};
