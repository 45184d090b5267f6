#pragma once
// "memory:" URLs: media served by the application itself through a stream
// object instead of a file or a network address.
//
// A URL reads "memory:<id>[:<private data>]", where <id> is the number the
// process-wide registry gave the stream (TStream::MemoryId). Debian's
// libavformat offers no way to add a protocol, so OpenMediaInput opens such a
// URL through a custom I/O context whose read and seek land in the same five
// callbacks (MemoryOpen ... MemoryClose) a protocol would have.
//
// TCustomEventStream turns the callbacks into events, raised on the main
// thread when asked to (TriggerEventInMainThread), so that a form can serve
// media from any source.

#include "FFHeaders.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

namespace orivant::media {

// Same numbers as the demuxer's whence 0, 1, 2.
enum TSeekOrigin { soBeginning, soCurrent, soEnd };

// A byte stream that can be named in a "memory:" URL. While an input opened
// on it is in use, the stream must stay alive (one open input per stream at
// a time). Destroying it takes it out of the registry and waits for the
// calls already made on it through the registry to return; a stream may not
// be destroyed from inside one of its own calls.
class TStream {
public:
    TStream() = default;
    virtual ~TStream();
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    // Bytes read (0 at the end), or negative on failure.
    virtual int Read(std::span<std::byte> Buffer) = 0;
    // Bytes written, or negative on failure.
    virtual int Write(std::span<const std::byte> Buffer) = 0;
    // The new position, or negative on failure.
    virtual std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) = 0;

    // Seeks to the current position, to the end (the size) and back to where
    // it was: three seeks, each through Seek.
    std::int64_t Size();

    // The stream's number in the registry of "memory:" streams, given at the
    // first call and kept for the stream's life; never 0, never reused.
    int MemoryId();

protected:
    // Takes the stream out of the registry, then waits until no call found
    // through the registry is still running on it (on the main thread the
    // wait runs what engine threads hand over meanwhile). A derived class
    // calls it first in its destructor, while its own members are whole;
    // calling it again does nothing.
    void WithdrawMemoryId();

private:
    int FMemoryId = 0;  // guarded by the registry's lock
};

// A stream found in the registry, kept from being destroyed while this is
// held: its destructor waits until every such hold has been let go.
class TMemoryStreamUse {
public:
    TMemoryStreamUse() = default;
    TMemoryStreamUse(TMemoryStreamUse&& other) noexcept;
    TMemoryStreamUse& operator=(TMemoryStreamUse&& other) noexcept;
    TMemoryStreamUse(const TMemoryStreamUse&) = delete;
    TMemoryStreamUse& operator=(const TMemoryStreamUse&) = delete;
    ~TMemoryStreamUse();

    TStream* get() const { return FStream; }
    TStream* operator->() const { return FStream; }
    TStream& operator*() const { return *FStream; }
    explicit operator bool() const { return FStream != nullptr; }

private:
    friend TMemoryStreamUse FindMemoryStream(int id);
    TMemoryStreamUse(int id, TStream* stream) : FId(id), FStream(stream) {}
    void Release();

    int FId = 0;
    TStream* FStream = nullptr;
};

// The stream registered under `id`, held for the caller; empty for an
// unknown id (or 0), or for a stream being destroyed.
TMemoryStreamUse FindMemoryStream(int id);

// "memory:<id>" with ":<privateData>" appended when there is any.
std::string MemoryURL(TStream& stream, std::string_view privateData = {});

class TCustomEventStream;

using TStreamOpenEvent = std::function<bool(TCustomEventStream& Sender, void* AURLContext,
                                            const std::string& APrivateData, int AFlags)>;
using TStreamReadEvent = std::function<int(TCustomEventStream& Sender, std::span<std::byte> Buffer)>;
using TStreamWriteEvent =
    std::function<int(TCustomEventStream& Sender, std::span<const std::byte> Buffer)>;
using TStreamSeekEvent =
    std::function<std::int64_t(TCustomEventStream& Sender, std::int64_t Offset, TSeekOrigin Origin)>;
using TStreamNotifyEvent = std::function<void(TCustomEventStream& Sender)>;

// A stream whose opening, reads, writes, seeks and closing are events.
// Handlers are set before an input is opened on the stream and left alone
// while it is open. With TriggerEventInMainThread (the default) every event
// runs on the main thread while the calling engine thread waits, also while
// the main thread itself waits inside the engine (its waits run hand-overs);
// without it, directly on the calling thread.
class TCustomEventStream : public TStream {
public:
    TCustomEventStream() = default;
    ~TCustomEventStream() override;

    int Read(std::span<std::byte> Buffer) override;
    int Write(std::span<const std::byte> Buffer) override;
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;

    // Protocol entry steps: 0 when opened, -1 when the open handler refused.
    int OpenStream(void* AURLContext, std::string_view APrivateData, int AFlags);
    void CloseStream();

    bool Opened() const { return FOpened.load(); }
    void* URLContext() const { return FURLContext.load(); }
    std::string PrivateData() const;
    int Flags() const { return FFlags.load(); }
    bool TriggerEventInMainThread() const { return FTriggerEventInMainThread.load(); }
    void SetTriggerEventInMainThread(bool value) { FTriggerEventInMainThread.store(value); }

    const TStreamOpenEvent& OnOpen() const { return FOnOpen; }
    const TStreamNotifyEvent& OnClose() const { return FOnClose; }
    const TStreamReadEvent& OnRead() const { return FOnRead; }
    const TStreamWriteEvent& OnWrite() const { return FOnWrite; }
    const TStreamSeekEvent& OnSeek() const { return FOnSeek; }
    void SetOnOpen(TStreamOpenEvent handler) { FOnOpen = std::move(handler); }
    void SetOnClose(TStreamNotifyEvent handler) { FOnClose = std::move(handler); }
    void SetOnRead(TStreamReadEvent handler) { FOnRead = std::move(handler); }
    void SetOnWrite(TStreamWriteEvent handler) { FOnWrite = std::move(handler); }
    void SetOnSeek(TStreamSeekEvent handler) { FOnSeek = std::move(handler); }

private:
    // Runs one event step on the main thread or directly (see the class).
    void RunEvent(const std::function<void()>& step);

    // Read by the application on the main thread, written by the engine's
    // read thread at open and close.
    std::atomic<bool> FOpened{false};
    std::atomic<void*> FURLContext{nullptr};
    mutable std::mutex FPrivateDataLock;  // guards FPrivateData
    std::string FPrivateData;
    std::atomic<int> FFlags{0};
    std::atomic<bool> FTriggerEventInMainThread{true};

    TStreamOpenEvent FOnOpen;
    TStreamNotifyEvent FOnClose;
    TStreamReadEvent FOnRead;
    TStreamWriteEvent FOnWrite;
    TStreamSeekEvent FOnSeek;

    // Each call's arguments and result, carried across the hand-over to the
    // main thread. One connection uses a stream at a time, so only the
    // engine thread that waits for the event touches them.
    int FOnOpenResult = 0;
    int FOnReadResult = 0;
    std::span<std::byte> FOnReadBuffer;
    std::int64_t FOnSeekResult = 0;
    std::int64_t FOnSeekOffset = 0;
    TSeekOrigin FOnSeekOrigin = soBeginning;
    int FOnWriteResult = 0;
    std::span<const std::byte> FOnWriteBuffer;
};

// One open "memory:" URL, as a protocol keeps it: the stream it names (by
// registry id, looked up again and held at every call, so a stream destroyed
// under an open input is never reached) and the open flags (1 read, 2 write, 3 both).
struct TMemoryConnection {
    int StreamId = 0;
    int Flags = 0;
    // The demuxer context's interrupt callback (nil: none). Reads that the
    // application answers with "try again" (AVERROR(EAGAIN)) are retried
    // until it says stop, and no read starts once it has.
    const AVIOInterruptCB* Interrupt = nullptr;
};

// The protocol's five callbacks. MemoryOpen returns 0 or -1 (unknown or zero
// id, refused by the open handler); read, write and seek answer -1 on a
// connection opened without the matching flag or naming no stream; a seek
// with whence AVSEEK_SIZE returns the stream's size; MemoryClose returns 0.
int MemoryOpen(TMemoryConnection& connection, std::string_view filename, int flags);
int MemoryRead(TMemoryConnection& connection, std::span<std::byte> buffer);
int MemoryWrite(TMemoryConnection& connection, std::span<const std::byte> buffer);
std::int64_t MemorySeek(TMemoryConnection& connection, std::int64_t position, int whence);
int MemoryClose(TMemoryConnection& connection);

// Turns the "memory:" route of OpenMediaInput on; always succeeds (ASilent
// is kept for callers that pass it).
bool RegisterMemoryProtocol(bool ASilent = false);
bool MemoryProtocolRegistered();

// True for a URL that, blanks trimmed, begins with "memory:".
bool IsMemoryURL(std::string_view url);

// avformat_open_input for every URL: *ps is a context from
// avformat_alloc_context (with its interrupt callback set) or nil. A
// "memory:" URL, once the route is on, is opened through a custom I/O context
// (32 KiB buffer) on its stream; other URLs go to the library as they are.
// On failure the context is freed and *ps is nil, as avformat_open_input
// does, and a memory stream opened meanwhile is closed again.
int OpenMediaInput(AVFormatContext** ps, std::string_view url, const AVInputFormat* fmt,
                   AVDictionary** options);

// avformat_close_input of a context from OpenMediaInput; for a "memory:"
// input it then closes the stream (its close event) and frees the I/O
// context. Nil contexts are ignored.
void CloseMediaInput(AVFormatContext** ps);

}  // namespace orivant::media
