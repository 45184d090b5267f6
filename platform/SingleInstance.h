#pragma once
// One running instance per user, and handing a later start's argument to it.
//
// The first instance holds a lock file and listens on a local socket, both at
// an absolute path in the user's private runtime folder. A later start finds
// the lock taken, connects, sends its argument as raw bytes (a 4-byte
// big-endian length, then the bytes, no text conversion) and waits for a
// one-byte reply before it ends.
//
// The reply comes only once the receiver has taken the argument. When the
// first instance ends with the argument still waiting (however it ends: an
// orderly end, a signal, a crash), the connection closes without a reply;
// the later start then tries again, and when it now finds the lock free it
// becomes the first instance and takes its argument itself. So an argument
// handed over is never dropped.
//
// The listener starts as soon as the lock is ours, usually long before the
// main window exists; what arrives meanwhile is queued and delivered once the
// receiver says it is ready.

#include <QByteArray>
#include <QLockFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace orivant {

// One argument a later start handed over. The later start hears that it was
// taken only through Taken(); gone without it (the program ends with it
// still waiting), it closes the connection unanswered and the later start
// takes its argument itself.
class THandOver {
public:
    // Without a connection (a hand-over made in the process itself) Taken()
    // and dropping tell no one.
    explicit THandOver(QByteArray aText = {}, QLocalSocket* aConnection = nullptr);
    THandOver(THandOver&& other) noexcept;
    THandOver& operator=(THandOver&& other) noexcept;
    THandOver(const THandOver&) = delete;
    THandOver& operator=(const THandOver&) = delete;
    ~THandOver();

    const QByteArray& Text() const { return FText; }
    // Tells the later start its argument was taken (once; later calls do
    // nothing).
    void Taken();

private:
    void drop();

    QByteArray FText;
    QPointer<QLocalSocket> FConnection;  // owned by the listener
};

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

    enum class TSendResult {
        Taken,        // the running instance took the argument
        NotTaken,     // it ended, or closed the connection, without taking it
        Unreachable,  // no instance answered within the time allowed
    };
    // Sends aText to the instance that holds the lock and waits for its
    // reply, retrying the connection until aTimeoutMs has passed (the first
    // instance may not be listening yet). Once connected it waits for as long
    // as the instance lives: the reply comes when the argument was taken.
    static TSendResult SendToRunningInstance(const QByteArray& aText, const QString& aName,
                                             int aTimeoutMs = 5000);

    enum class THandOverResult {
        Taken,        // the running instance took it: this start may end
        BecameFirst,  // no instance took it and this one now is the first
        Unreachable,  // an instance holds the lock but never answered
    };
    // What a later start does with its argument: hands it to the running
    // instance; when that one ends without taking it, tries again, and takes
    // the lock itself once it is free (then this process is the first
    // instance and opens its argument itself). aTimeoutMs bounds each wait
    // for an instance to listen.
    THandOverResult HandOver(const QByteArray& aText, int aTimeoutMs = 5000);

    // The receiver of handed-over arguments. Until SetReady(true) arrivals
    // are queued; then the queue is delivered in arrival order and later
    // arrivals go straight through (on the thread that created this object, which
    // needs a running event loop). The receiver calls Taken() on each once
    // it has taken it, at once or later.
    void SetReceiver(std::function<void(THandOver)> receiver);
    void SetReady(bool ready);

    // Paths used for aName (empty when no runtime folder is available).
    static QString LockPath(const QString& aName);
    static QString SocketPath(const QString& aName);

    // Longest argument accepted; longer hand-overs are dropped unanswered.
    static constexpr qint32 MaxMessageSize = 1 << 20;

private:
    void acceptConnections();
    void deliver(THandOver handOver);
    void flushQueue();

    QString FName;
    std::unique_ptr<QLockFile> FLock;
    std::unique_ptr<QLocalServer> FServer;
    std::function<void(THandOver)> FReceiver;
    bool FReady = false;
    std::deque<THandOver> FQueue;  // arrivals before SetReady(true)
};

}  // namespace orivant
