#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>

class QLocalServer;
class QLocalSocket;
class QTimer;

// One running application per user. The first launch listens on a local
// socket in the user's runtime folder; a later launch hands its document
// paths to it and ends. A hand-over is one line of UTF-8 JSON, an array of
// absolute paths, answered by "ok"; a message over 64 KiB, or one that is not
// such an array, is dropped. The socket is reachable by its owner only, and
// both ends ignore a process of another user at the other end (its
// credentials as the system gives them, SO_PEERCRED), so that neither the
// paths nor the answer ever reach anyone else.
//
// Idle or stuck clients cannot wear the listener out: a connection that has not
// handed its message over within the deadline is dropped, at most
// maxConnections are open at once (a new one pushes out the oldest), and a
// listener that went away (it closes when the process runs out of file
// descriptors) is set up again. Main thread only, except handOver, which may
// run on any thread.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 maxMessageBytes = 64 * 1024;
    static constexpr int maxConnections = 32;
    // How long a connection may take to hand its message over; a launch does
    // it in milliseconds.
    static constexpr std::chrono::milliseconds defaultConnectionDeadline { 2000 };

    // "tidewhelk-instance" in a folder that is the user's alone: the runtime
    // folder ($XDG_RUNTIME_DIR) when it is the user's with mode 0700, else
    // "kelpworks/runtime" in the user's cache folder ($XDG_CACHE_HOME, or
    // ~/.cache), made with mode 0700 where missing. Empty when neither is to
    // be had: the launch then neither hands over nor listens.
    static QString defaultSocketPath();
    // Whether `folder` is a folder (no link) of this user that nobody else may
    // enter or list. With `narrow`, one of this user's with more access is
    // first given mode 0700.
    static bool isPrivateFolder(const QString& folder, bool narrow = false);

    explicit SingleInstance(QString socketPath, std::chrono::milliseconds connectionDeadline = defaultConnectionDeadline,
        QObject* parent = nullptr);
    ~SingleInstance() override;

    // Hands `paths` to the running instance. True once it acknowledged them;
    // false when none answers within `timeout`. Blocks; needs no event loop.
    bool handOver(const QStringList& paths, std::chrono::milliseconds timeout = std::chrono::seconds(2)) const;

    // Becomes the running instance; a socket left by an instance that ended
    // without removing it is replaced. False when it cannot listen.
    bool listen();
    bool isListening() const;
    // Stops being the running instance for good: the socket goes, and the
    // connections open now are dropped unanswered, so every later launch
    // starts a window of its own. For a process that is leaving.
    void stopListening();

signals:
    // A later launch handed these paths over (possibly none: it only asked
    // for the window).
    void documentsReceived(const QStringList& paths);

private:
    void acceptConnections();
    void readMessage(QLocalSocket* socket);
    bool listenAgainIfGone();

    QString socketPath_;
    std::chrono::milliseconds connectionDeadline_;
    QLocalServer* server_ = nullptr;
    // The open connections, oldest first.
    QList<QPointer<QLocalSocket>> connections_;
    QTimer* watch_ = nullptr;
};
