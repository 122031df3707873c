// The umask across starts of the audio side (start/AudioStartProgram.cpp)
// against this process's own sound server (PulseTestServer.h, which the
// suite's environment starts and names in PULSE_SERVER).

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include <sys/stat.h>

// Qt Multimedia's connection to the server and the output's own each set the
// umask to 077 and back while they look for the server's socket in the
// runtime folder, each on a thread of its own. With a shim that makes any
// overlap of the two the worst one, twenty starts each end with the umask
// they began with: the output connects only once Qt's connection is made.
TEST(PulseOutputStart, StartsKeepTheUmaskTheyBeganWith)
{
    constexpr int starts = 20;
    constexpr int together = 4;
    // Found the usual way, in the runtime folder, rather than named: as on a
    // desktop, every connection then makes sure of its private folder there.
    const QByteArray server = qgetenv("PULSE_SERVER");
    ASSERT_TRUE(server.startsWith("unix:"));
    QTemporaryDir runtime;
    ASSERT_TRUE(QDir(runtime.path()).mkdir(QStringLiteral("pulse")));
    ASSERT_TRUE(QFile::link(QString::fromLocal8Bit(server.mid(5)), runtime.filePath(QStringLiteral("pulse/native"))));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("PULSE_SERVER"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(TIDEWHELK_SLOW_UMASK));

    const mode_t previous = ::umask(022);
    for (int first = 0; first < starts; first += together) {
        std::vector<std::unique_ptr<QProcess>> programs;
        for (int index = 0; index < together; ++index) {
            auto& program = programs.emplace_back(std::make_unique<QProcess>());
            program->setProcessEnvironment(environment);
            program->start(QStringLiteral(TIDEWHELK_AUDIO_START_PROGRAM), {});
        }
        for (const std::unique_ptr<QProcess>& program : programs) {
            ASSERT_TRUE(program->waitForFinished(60000));
            EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(program->exitCode(), 0) << program->readAllStandardError().toStdString();
            EXPECT_EQ(program->readAllStandardOutput().trimmed().toStdString(), "022 022");
        }
    }
    ::umask(previous);
}
