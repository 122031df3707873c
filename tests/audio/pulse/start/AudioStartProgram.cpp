// The audio side of the application's start in a process of its own: the
// umask is remembered first, as main() does, then the playback engine gets
// its output over the sound server and reaches Qt Multimedia's devices, as
// the window's does. A sound is played until the output knows where the
// server plays it, so that the output's own connection has surely been made;
// then the start and final umask are printed ("022 022") and the program ends.

#include "audio/AudioPlaybackEngine.h"
#include "audio/PulseOutput.h"
#include "core/AudioBuffer.h"
#include "core/PreferenceStore.h"
#include "core/ProcessUmask.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    ProcessUmask::rememberAtStart();
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tidewhelk"));
    ScopedPreferenceStore preferences;
    // Made as the engine makes its own, first thing; kept at hand to ask.
    auto made = std::make_unique<PulseOutput>();
    PulseOutput& output = *made;
    AudioPlaybackEngine engine(std::move(made));

    SoundItem sound;
    sound.id = QUuid::createUuid();
    sound.buffer = AudioBuffer::make(2, 44100, 44100);
    sound.buffer->setFrameLength(44100);
    QTimer placed;
    QObject::connect(&placed, &QTimer::timeout, &application, [&] {
        if (output.playerSampleTime())
            application.quit();
    });
    QTimer ceiling;
    ceiling.setSingleShot(true);
    QObject::connect(&ceiling, &QTimer::timeout, &application, [&] { application.exit(2); });
    QTimer::singleShot(0, &application, [&] {
        engine.play(sound);
        placed.start(5);
        ceiling.start(30000);
    });
    const int status = application.exec();

    const std::optional<mode_t> now = ProcessUmask::now();
    std::printf("%03o %03o\n", static_cast<unsigned>(ProcessUmask::atStart()), now ? static_cast<unsigned>(*now) : 0777u);
    std::fflush(stdout);
    // Ended here, without the libraries' exit-time teardown: Qt Multimedia's
    // sound-server connection is a static that disconnects while its own
    // thread may still be answering the server, which on a loaded machine now
    // and then aborts the process after the umask has been read.
    std::_Exit(status);
}
