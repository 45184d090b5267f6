#include "SingleInstance.h"

#include "AppPaths.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QThread>
#include <QtEndian>

#include <array>
#include <utility>

namespace orivant {

namespace {

constexpr char ReplyByte = '\x01';
constexpr int HeaderSize = 4;

QString runtimePath(const QString& fileName) {
    const auto folder = runtimeFolder();
    if (!folder) return {};
    return QString::fromStdString((*folder / fileName.toStdString()).string());
}

}  // namespace

SingleInstance::SingleInstance(QString aName) : FName(std::move(aName)) {}

SingleInstance::~SingleInstance() {
    if (FServer) FServer->close();
}

QString SingleInstance::LockPath(const QString& aName) { return runtimePath(aName + ".lock"); }
QString SingleInstance::SocketPath(const QString& aName) { return runtimePath(aName + ".socket"); }

bool SingleInstance::IsAnotherInstanceRunning() {
    if (FLock) return false;  // asked before: we are the holder
    const QString lockPath = LockPath(FName);
    if (lockPath.isEmpty()) return false;
    auto lock = std::make_unique<QLockFile>(lockPath);
    // The holder keeps the lock for its whole life: only a dead holder makes
    // the lock stale, never its age.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        // Any other failure (no permission, disk full) leaves the question
        // open; running alone is the lesser harm than never starting.
        return lock->error() == QLockFile::LockFailedError;
    }
    FLock = std::move(lock);
    acceptConnections();
    return false;
}

void SingleInstance::acceptConnections() {
    const QString socketPath = SocketPath(FName);
    FServer = std::make_unique<QLocalServer>();
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket file still there belongs to a holder
    // that died; it would make listen() fail.
    QLocalServer::removeServer(socketPath);
    if (!FServer->listen(socketPath)) {
        FServer.reset();
        return;
    }
    QLocalServer* server = FServer.get();
    QObject::connect(server, &QLocalServer::newConnection, server, [this, server] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            auto received = std::make_shared<QByteArray>();
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket, received] {
                received->append(socket->readAll());
                if (received->size() < HeaderSize) return;
                const auto length = qFromBigEndian<qint32>(received->constData());
                if (length < 0 || length > MaxMessageSize) {
                    socket->abort();
                    return;
                }
                if (received->size() < HeaderSize + length) return;
                QByteArray text = received->mid(HeaderSize, length);
                received->clear();
                socket->write(&ReplyByte, 1);
                socket->flush();
                socket->disconnectFromServer();
                deliver(text);
            });
        }
    });
}

bool SingleInstance::SendToRunningInstance(const QByteArray& aText, const QString& aName,
                                           int aTimeoutMs) {
    const QString socketPath = SocketPath(aName);
    if (socketPath.isEmpty() || aText.size() > MaxMessageSize) return false;
    QDeadlineTimer deadline(aTimeoutMs);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(int(std::max<qint64>(1, deadline.remainingTime())))) break;
        socket.abort();
        if (deadline.hasExpired()) return false;
        QThread::msleep(20);
    }
    std::array<char, HeaderSize> header{};
    qToBigEndian<qint32>(qint32(aText.size()), header.data());
    socket.write(header.data(), HeaderSize);
    socket.write(aText);
    while (socket.bytesToWrite() > 0) {
        if (deadline.hasExpired() || !socket.waitForBytesWritten(int(std::max<qint64>(1, deadline.remainingTime()))))
            return false;
    }
    while (socket.bytesAvailable() < 1) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            return false;
    }
    char reply = 0;
    return socket.read(&reply, 1) == 1 && reply == ReplyByte;
}

void SingleInstance::SetReceiver(std::function<void(const QByteArray&)> receiver) {
    FReceiver = std::move(receiver);
    flushQueue();
}

void SingleInstance::SetReady(bool ready) {
    FReady = ready;
    flushQueue();
}

void SingleInstance::deliver(const QByteArray& text) {
    FQueue.push_back(text);
    flushQueue();
}

void SingleInstance::flushQueue() {
    // A receiver may open a modal dialog that runs the event loop, and a new
    // arrival may land meanwhile: take each item off the queue before calling.
    while (FReady && FReceiver && !FQueue.empty()) {
        QByteArray text = std::move(FQueue.front());
        FQueue.pop_front();
        FReceiver(text);
    }
}

}  // namespace orivant
