#include "app/services/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <utility>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray acknowledgement = QByteArrayLiteral("ok\n");
const QString socketName = QStringLiteral("tidewhelk-instance");

// Whether the process at the other end of a connected local socket runs as
// this user.
bool peerIsThisUser(qintptr descriptor)
{
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    return ::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0
        && credentials.uid == ::geteuid();
}

// Closes the connection at once and lets the socket go.
void drop(QLocalSocket* socket)
{
    socket->abort();
    socket->deleteLater();
}

} // namespace

QString SingleInstance::defaultSocketPath()
{
    // Not QStandardPaths: without XDG_RUNTIME_DIR it offers a folder in the
    // shared temporary folder, or nothing, and a bare socket name lands in
    // the shared temporary folder too.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime) && isPrivateFolder(runtime))
        return QDir(runtime).filePath(socketName);

    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (!QDir::isAbsolutePath(cache))
        cache = QDir::homePath() + QStringLiteral("/.cache");
    const QString folder = cache + QStringLiteral("/kelpworks/runtime");
    const QByteArray encoded = QFile::encodeName(folder);
    if (QDir().mkpath(QFileInfo(folder).absolutePath()))
        ::mkdir(encoded.constData(), 0700);
    if (isPrivateFolder(folder, true))
        return QDir(folder).filePath(socketName);
    return {};
}

bool SingleInstance::isPrivateFolder(const QString& folder, bool narrow)
{
    const QByteArray encoded = QFile::encodeName(folder);
    struct stat status {};
    if (::lstat(encoded.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid())
        return false;
    if ((status.st_mode & 0077) == 0)
        return true;
    return narrow && ::chmod(encoded.constData(), 0700) == 0;
}

SingleInstance::SingleInstance(QString socketPath, std::chrono::milliseconds connectionDeadline, QObject* parent)
    : QObject(parent)
    , socketPath_(std::move(socketPath))
    , connectionDeadline_(connectionDeadline)
{
}

SingleInstance::~SingleInstance()
{
    // Closing removes the socket file, so the next launch starts afresh.
    if (server_)
        server_->close();
}

bool SingleInstance::handOver(const QStringList& paths, std::chrono::milliseconds timeout) const
{
    if (socketPath_.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    const int milliseconds = static_cast<int>(timeout.count());
    if (!socket.waitForConnected(milliseconds) || !peerIsThisUser(socket.socketDescriptor()))
        return false;
    QByteArray message = QJsonDocument(QJsonArray::fromStringList(paths)).toJson(QJsonDocument::Compact);
    message.append('\n');
    socket.write(message);
    if (!socket.waitForBytesWritten(milliseconds))
        return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(milliseconds))
            return false;
    }
    return socket.readLine() == acknowledgement;
}

bool SingleInstance::listen()
{
    if (server_)
        return server_->isListening();
    if (socketPath_.isEmpty())
        return false;
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    // A listener that failed to accept (no file descriptor left in the
    // process) has closed and removed its socket without a word; it is looked
    // after now and then, so the next launch still finds this one.
    watch_ = new QTimer(this);
    connect(watch_, &QTimer::timeout, this, &SingleInstance::listenAgainIfGone);
    watch_->start(std::chrono::seconds(1));
    if (server_->listen(socketPath_))
        return true;
    // Nobody answered the hand-over, so a socket file there is left over.
    QLocalServer::removeServer(socketPath_);
    return server_->listen(socketPath_);
}

bool SingleInstance::listenAgainIfGone()
{
    if (!server_ || server_->isListening())
        return false;
    server_->close();
    if (!server_->listen(socketPath_)) {
        QLocalServer::removeServer(socketPath_);
        server_->listen(socketPath_);
    }
    return true;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (!peerIsThisUser(socket->socketDescriptor())) {
            drop(socket);
            continue;
        }
        connections_.removeIf([](const QPointer<QLocalSocket>& open) { return open.isNull(); });
        // The oldest go first: a launch hands its message over at once, an
        // idle client only holds a place.
        while (connections_.size() >= maxConnections) {
            if (const QPointer<QLocalSocket> oldest = connections_.takeFirst())
                drop(oldest);
        }
        connections_.append(socket);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessage(socket); });
        QTimer::singleShot(connectionDeadline_, socket, [socket] { drop(socket); });
        readMessage(socket);
    }
    listenAgainIfGone();
}

void SingleInstance::stopListening()
{
    if (!server_)
        return;
    delete watch_;
    watch_ = nullptr;
    for (const QPointer<QLocalSocket>& open : std::exchange(connections_, {})) {
        if (open)
            drop(open);
    }
    // Closing removes the socket file.
    server_->close();
    delete server_;
    server_ = nullptr;
}

bool SingleInstance::isListening() const
{
    return server_ && server_->isListening();
}

void SingleInstance::readMessage(QLocalSocket* socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > maxMessageBytes)
            drop(socket);
        return;
    }
    const QByteArray line = socket->readLine(maxMessageBytes + 1);
    QJsonParseError error;
    const QJsonDocument message = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !message.isArray()) {
        drop(socket);
        return;
    }
    QStringList paths;
    for (const QJsonValue& value : message.array()) {
        if (!value.isString() || !QDir::isAbsolutePath(value.toString())) {
            drop(socket);
            return;
        }
        paths.append(value.toString());
    }
    socket->write(acknowledgement);
    socket->flush();
    socket->disconnectFromServer();
    emit documentsReceived(paths);
}
