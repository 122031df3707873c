/*
 * Turns process signals into a Qt signal by way of a non-blocking pipe. The handler writes one
 * byte per signal, the notifier wakes the event loop, and readPipe() empties the pipe before it
 * emits anything. The handler reaches the pipe through a file-level variable, since it is a plain
 * function without an object.
 */
#include "app/services/TerminationSignals.h"

#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The pipe's writing end, for the handler.
volatile sig_atomic_t signalPipe = -1;

void writeSignal(int signal)
{
    // write() may change errno, and the interrupted code may be just about to read its own.
    const int savedError = errno;
    const auto number = static_cast<unsigned char>(signal);
    // A full pipe drops the byte: the signals already waiting end the process.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe, &number, 1);
    errno = savedError;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
{
    if (::pipe2(pipe_.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("Tidewhelk cannot watch for signals to end: %s", strerror(errno));
        return;
    }
    // Set before the handlers go in, so that the first signal already finds the pipe.
    signalPipe = pipe_[1];
    notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);

    struct sigaction action {};
    action.sa_handler = writeSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t index = 0; index < handled.size(); ++index)
        ::sigaction(handled[index], &action, &previous_[index]);
}

TerminationSignals::~TerminationSignals()
{
    // Still -1 when the pipe could not be made; no handler was installed then, so there is nothing
    // to restore.
    if (pipe_[0] < 0)
        return;
    // The earlier handlers come back before the pipe closes, or a late signal would write to a
    // closed descriptor.
    for (size_t index = 0; index < handled.size(); ++index)
        ::sigaction(handled[index], &previous_[index], nullptr);
    signalPipe = -1;
    delete notifier_;
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

void TerminationSignals::readPipe()
{
    std::vector<int> arrived;
    unsigned char numbers[16];
    for (;;) {
        const ssize_t count = ::read(pipe_[0], numbers, sizeof numbers);
        if (count < 0 && errno == EINTR)
            continue;
        // An empty pipe gives -1 here rather than blocking, which is the loop's usual way out.
        if (count <= 0)
            break;
        arrived.insert(arrived.end(), numbers, numbers + count);
    }
    // A receiver may end this object.
    const QPointer<TerminationSignals> alive(this);
    for (const int signal : arrived) {
        if (!alive)
            return;
        emit received(signal);
    }
}
