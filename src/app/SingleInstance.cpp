/*
 * Lets a second launch pass its document paths to the one already running, over a local socket.
 * The launch first tries handOver; if that fails it calls listen and becomes the receiver itself.
 * A message is one line of compact JSON, an array of absolute paths, answered by a fixed
 * acknowledgement line. The receiver announces the paths through documentsReceived.
 */
#include "app/SingleInstance.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace {

const QByteArray acknowledgement = QByteArrayLiteral("ok\n");

} // namespace

QString SingleInstance::defaultSocketPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)).filePath(QStringLiteral("tidewhelk-instance"));
}

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent)
    , socketPath_(std::move(socketPath))
{
}

SingleInstance::~SingleInstance()
{
    // Closing removes the socket file, so the next launch starts afresh.
    if (server_)
        server_->close();
}

// The timeout applies to each wait separately, so with 500 ms the connect, the write and each wait
// for the reply may take 500 ms apiece.
bool SingleInstance::handOver(const QStringList& paths, std::chrono::milliseconds timeout) const
{
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    const int milliseconds = static_cast<int>(timeout.count());
    if (!socket.waitForConnected(milliseconds))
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
    server_ = new QLocalServer(this);
    // Restricts the socket to the current user; it has to be set before listen to take effect.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessage(socket); });
            // Data that arrived before readyRead was connected may raise no further signal, so it
            // is read at once.
            readMessage(socket);
        }
    });
    if (server_->listen(socketPath_))
        return true;
    // Nobody answered the hand-over, so a socket file there is left over.
    QLocalServer::removeServer(socketPath_);
    return server_->listen(socketPath_);
}

bool SingleInstance::isListening() const
{
    return server_ && server_->isListening();
}

void SingleInstance::readMessage(QLocalSocket* socket)
{
    // An incomplete line waits for the next readyRead, unless it has already outgrown the limit.
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > maxMessageBytes)
            socket->abort();
        return;
    }
    // The extra byte leaves room for the newline after a message of exactly maxMessageBytes.
    const QByteArray line = socket->readLine(maxMessageBytes + 1);
    QJsonParseError error;
    const QJsonDocument message = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !message.isArray()) {
        socket->abort();
        return;
    }
    QStringList paths;
    for (const QJsonValue& value : message.array()) {
        // One relative path or non-string rejects the whole message, with no acknowledgement.
        if (!value.isString() || !QDir::isAbsolutePath(value.toString())) {
            socket->abort();
            return;
        }
        paths.append(value.toString());
    }
    // The reply goes out before the signal, so the sender does not wait while the documents are
    // opened.
    socket->write(acknowledgement);
    socket->flush();
    socket->disconnectFromServer();
    emit documentsReceived(paths);
}
