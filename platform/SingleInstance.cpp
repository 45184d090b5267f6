#include "SingleInstance.h"

#include "AppPaths.h"
#include "QtPath.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <utility>

namespace orivant {

namespace {

constexpr char ReplyByte = '\x01';
constexpr int HeaderSize = 4;
// A later start tries again after each instance that ended without taking
// its argument; an instance that lives on and keeps closing the connection
// unanswered must not keep it for ever.
constexpr int MaxRefusals = 20;
// How long one round of a later start waits for a listener before it looks
// at the lock again.
constexpr int ConnectRoundMs = 100;

QString runtimePath(const QString& fileName) {
    const auto folder = runtimeFolder();
    if (!folder) return {};
    return QtPathOf(*folder / fileName.toStdString());
}

// Connects to the listener at socketPath, retrying until the deadline, sends
// the argument and waits for the reply for as long as the connection lives.
SingleInstance::TSendResult sendOnce(const QByteArray& aText, const QString& socketPath,
                                     const QDeadlineTimer& connectDeadline) {
    using R = SingleInstance::TSendResult;
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(int(std::max<qint64>(1, connectDeadline.remainingTime())))) break;
        socket.abort();
        if (connectDeadline.hasExpired()) return R::Unreachable;
        QThread::msleep(20);
    }
    std::array<char, HeaderSize> header{};
    qToBigEndian<qint32>(qint32(aText.size()), header.data());
    socket.write(header.data(), HeaderSize);
    socket.write(aText);
    // No time limit from here: the instance answers once it has taken the
    // argument, which may be after a dialog the user keeps open; it ending
    // ends these waits.
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(-1)) return R::NotTaken;
    }
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(-1)) return R::NotTaken;
    }
    char reply = 0;
    return socket.read(&reply, 1) == 1 && reply == ReplyByte ? R::Taken : R::NotTaken;
}

}  // namespace

THandOver::THandOver(QByteArray aText, QLocalSocket* aConnection)
    : FText(std::move(aText)), FConnection(aConnection) {}

THandOver::THandOver(THandOver&& other) noexcept
    : FText(std::move(other.FText)), FConnection(std::exchange(other.FConnection, nullptr)) {}

THandOver& THandOver::operator=(THandOver&& other) noexcept {
    if (this != &other) {
        drop();
        FText = std::move(other.FText);
        FConnection = std::exchange(other.FConnection, nullptr);
    }
    return *this;
}

THandOver::~THandOver() { drop(); }

void THandOver::Taken() {
    QLocalSocket* socket = std::exchange(FConnection, nullptr);
    if (!socket) return;
    socket->write(&ReplyByte, 1);
    socket->flush();
    socket->disconnectFromServer();
}

void THandOver::drop() {
    // Closed unanswered: the later start takes its argument itself.
    if (QLocalSocket* socket = std::exchange(FConnection, nullptr)) socket->abort();
}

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
            auto reading = std::make_shared<QMetaObject::Connection>();
            *reading = QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket, received, reading] {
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
                // One argument per connection; the reply waits until it is
                // taken.
                QObject::disconnect(*reading);
                deliver(THandOver(std::move(text), socket));
            });
        }
    });
}

SingleInstance::TSendResult SingleInstance::SendToRunningInstance(const QByteArray& aText, const QString& aName,
                                                                  int aTimeoutMs) {
    const QString socketPath = SocketPath(aName);
    if (socketPath.isEmpty() || aText.size() > MaxMessageSize) return TSendResult::Unreachable;
    return sendOnce(aText, socketPath, QDeadlineTimer(aTimeoutMs));
}

SingleInstance::THandOverResult SingleInstance::HandOver(const QByteArray& aText, int aTimeoutMs) {
    const QString socketPath = SocketPath(FName);
    if (aText.size() > MaxMessageSize) return THandOverResult::Unreachable;
    QDeadlineTimer reach(aTimeoutMs);
    int refusals = 0;
    for (;;) {
        // The lock is looked at between the rounds: an instance that ended
        // stops listening before its lock is free.
        if (!IsAnotherInstanceRunning()) return THandOverResult::BecameFirst;
        if (socketPath.isEmpty()) return THandOverResult::Unreachable;
        const QDeadlineTimer round(std::min<qint64>(ConnectRoundMs, std::max<qint64>(1, reach.remainingTime())));
        switch (sendOnce(aText, socketPath, round)) {
        case TSendResult::Taken:
            return THandOverResult::Taken;
        case TSendResult::NotTaken:
            if (++refusals >= MaxRefusals) return THandOverResult::Unreachable;
            reach.setRemainingTime(aTimeoutMs);
            break;
        case TSendResult::Unreachable:
            if (reach.hasExpired()) return THandOverResult::Unreachable;
            QThread::msleep(20);
            break;
        }
    }
}

void SingleInstance::SetReceiver(std::function<void(THandOver)> receiver) {
    FReceiver = std::move(receiver);
    flushQueue();
}

void SingleInstance::SetReady(bool ready) {
    FReady = ready;
    flushQueue();
}

void SingleInstance::deliver(THandOver handOver) {
    FQueue.push_back(std::move(handOver));
    flushQueue();
}

void SingleInstance::flushQueue() {
    // A receiver may open a modal dialog that runs the event loop, and a new
    // arrival may land meanwhile: take each item off the queue before calling.
    while (FReady && FReceiver && !FQueue.empty()) {
        THandOver handOver = std::move(FQueue.front());
        FQueue.pop_front();
        FReceiver(std::move(handOver));
    }
}

}  // namespace orivant
