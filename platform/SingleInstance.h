#pragma once
// One running instance per user, and handing a later start's argument to it.
//
// The first instance holds a lock file and listens on a local socket, both at
// an absolute path in the user's private runtime folder. A later start finds
// the lock taken, connects, sends its argument as raw bytes (a 4-byte
// big-endian length, then the bytes, no text conversion) and waits for a
// one-byte reply before it ends.
//
// The listener starts as soon as the lock is ours, usually long before the
// main window exists; what arrives meanwhile is queued and delivered once the
// receiver says it is ready.

#include <QByteArray>
#include <QLockFile>
#include <QLocalServer>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace orivant {

class SingleInstance {
public:
    // aName names the lock file and the socket ("Orivant" for the program).
    explicit SingleInstance(QString aName);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the lock without waiting. False when this process is the first
    // instance (it now holds the lock for its whole life and listens), true
    // when another live process holds it. A lock left behind by a process that
    // died is taken over. Without a usable runtime folder the check cannot be
    // made: this process then runs as if it were the only one.
    bool IsAnotherInstanceRunning();

    // Sends aText to the instance that holds the lock and waits for its
    // reply, retrying the connection until aTimeoutMs has passed (the first
    // instance may not be listening yet). True once the reply arrived.
    static bool SendToRunningInstance(const QByteArray& aText, const QString& aName,
                                      int aTimeoutMs = 5000);

    // The receiver of handed-over arguments. Until SetReady(true) arrivals
    // are queued; then the queue is delivered in arrival order and later
    // arrivals go straight through (on the thread that created this object, which
    // needs a running event loop).
    void SetReceiver(std::function<void(const QByteArray&)> receiver);
    void SetReady(bool ready);

    // Paths used for aName (empty when no runtime folder is available).
    static QString LockPath(const QString& aName);
    static QString SocketPath(const QString& aName);

    // Longest argument accepted; longer hand-overs are dropped unanswered.
    static constexpr qint32 MaxMessageSize = 1 << 20;

private:
    void acceptConnections();
    void deliver(const QByteArray& text);
    void flushQueue();

    QString FName;
    std::unique_ptr<QLockFile> FLock;
    std::unique_ptr<QLocalServer> FServer;
    std::function<void(const QByteArray&)> FReceiver;
    bool FReady = false;
    std::deque<QByteArray> FQueue;  // arrivals before SetReady(true)
};

}  // namespace orivant
