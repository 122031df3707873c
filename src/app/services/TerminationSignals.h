#pragma once

#include <QObject>

#include <array>

#include <signal.h>

class QSocketNotifier;

// SIGTERM, SIGHUP and SIGINT (a logout, a closed terminal, Ctrl+C, `kill`) as a
// Qt signal on the main thread, so that the process ends in order rather than
// wherever the signal finds it. The handler only writes the signal's number
// into a pipe, which is all a signal handler may safely do; the event loop
// reads the pipe. One object at a time; the signals' earlier handling comes
// back when it goes. Main thread.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    static constexpr std::array handled { SIGTERM, SIGHUP, SIGINT };

    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

signals:
    // Once per signal that arrived; several of one kind may come as one.
    void received(int signal);

private:
    void readPipe();

    std::array<int, 2> pipe_ { -1, -1 };
    QSocketNotifier* notifier_ = nullptr;
    std::array<struct sigaction, handled.size()> previous_ {};
};
