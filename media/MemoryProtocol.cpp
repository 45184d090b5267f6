#include "MemoryProtocol.h"

#include "FFLoad.h"
#include "MainThread.h"

#include <array>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <unordered_map>
#include <utility>

namespace orivant::media {

namespace {

// The process-wide registry of streams that "memory:" URLs can name. Ids are
// handed out in order and never reused, so a stale URL never reaches a newer
// stream.
struct RegisteredStream {
    TStream* Stream = nullptr;
    int Uses = 0;           // holds handed out by FindMemoryStream and not let go yet
    bool Withdrawn = false;  // being destroyed: no new holds
};

struct StreamRegistry {
    std::mutex Lock;  // guards Streams (entries and their counts), LastId and every TStream::FMemoryId
    std::condition_variable Released;  // an entry's Uses dropped to 0
    std::unordered_map<int, RegisteredStream> Streams;
    int LastId = 0;
};

StreamRegistry& Registry() {
    static StreamRegistry registry;
    return registry;
}

std::atomic<bool> RouteEnabled{false};

constexpr std::string_view MemoryScheme = "memory:";
constexpr int IOBufferSize = 32768;

// Blanks and control characters at both ends go, as the URL's trimming wants.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

struct ParsedURL {
    int Id = 0;  // 0: no valid id
    std::string_view PrivateData;
};

// "scheme:<id>[:<private data>]"; the private data may contain colons.
ParsedURL ParseURL(std::string_view url) {
    ParsedURL parsed;
    const std::string_view text = Trim(url);
    const std::size_t first = text.find(':');
    if (first == std::string_view::npos) return parsed;
    std::string_view object = text.substr(first + 1);
    const std::size_t second = object.find(':');
    if (second != std::string_view::npos) {
        parsed.PrivateData = object.substr(second + 1);
        object = object.substr(0, second);
    }
    int id = 0;
    const auto [end, ec] = std::from_chars(object.data(), object.data() + object.size(), id);
    if (ec == std::errc() && end == object.data() + object.size() && !object.empty()) parsed.Id = id;
    return parsed;
}

bool Readable(int flags) { return flags == AVIO_FLAG_READ || flags == AVIO_FLAG_READ_WRITE; }
bool Writable(int flags) { return flags == AVIO_FLAG_WRITE || flags == AVIO_FLAG_READ_WRITE; }

void LogFailure(const char* what, const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        av_log(nullptr, AV_LOG_ERROR, "memory stream %s failed: %s\n", what, e.what());
    } catch (...) {
        av_log(nullptr, AV_LOG_ERROR, "memory stream %s failed\n", what);
    }
}

bool Interrupted(const AVIOInterruptCB* cb) { return cb && cb->callback && cb->callback(cb->opaque) != 0; }

// The custom I/O context's callbacks. They sit between C frames of the
// library, so nothing may leave them as an exception: a handler's exception
// becomes an I/O error.
int ReadPacket(void* opaque, std::uint8_t* buf, int size) {
    auto& connection = *static_cast<TMemoryConnection*>(opaque);
    const std::span<std::byte> buffer(reinterpret_cast<std::byte*>(buf), static_cast<std::size_t>(size));
    // Like a protocol's read: ask again while the stream says "try again" or
    // "interrupted", until the interrupt callback ends the wait.
    int fastRetries = 5;
    for (;;) {
        if (Interrupted(connection.Interrupt)) return AVERROR_EXIT;
        int result;
        try {
            result = MemoryRead(connection, buffer);
        } catch (...) {
            LogFailure("read", std::current_exception());
            return AVERROR(EIO);
        }
        if (result == AVERROR(EINTR)) continue;
        if (result == AVERROR(EAGAIN)) {
            if (fastRetries > 0)
                --fastRetries;
            else
                av_usleep(1000);
            continue;
        }
        // A read of nothing is the end of the data.
        return result == 0 ? AVERROR_EOF : result;
    }
}

std::int64_t SeekPacket(void* opaque, std::int64_t offset, int whence) {
    auto& connection = *static_cast<TMemoryConnection*>(opaque);
    try {
        return MemorySeek(connection, offset, whence & ~AVSEEK_FORCE);
    } catch (...) {
        LogFailure("seek", std::current_exception());
        return AVERROR(EIO);
    }
}

bool IsMemoryIO(const AVFormatContext* ic) {
    return ic && ic->pb && (ic->flags & AVFMT_FLAG_CUSTOM_IO) && ic->pb->read_packet == &ReadPacket;
}

void FreeIO(AVIOContext*& pb) {
    if (!pb) return;
    av_freep(&pb->buffer);
    avio_context_free(&pb);
}

// A memory input plays from the bytes its stream serves and nothing else:
// bytes that are a playlist, a concat list, an SDP description or a VobSub
// index would otherwise make the demuxer open the addresses and files they
// name (a course fetching from the network as it opens). Three fences, each
// enough for the routes it covers:
//  - demuxers that open inputs of their own are not on the input's format
//    whitelist (nor any that opens its input by name, AVFMT_NOFILE);
//  - every nested open through the context is refused (io_open);
//  - the protocol whitelist names no protocol, and nested contexts that
//    open by themselves copy it.
constexpr std::array<std::string_view, 11> NestingDemuxers = {
    "hls", "dash", "concat", "imf", "vobsub", "sdp", "rtsp", "sap", "image2", "avisynth", "vapoursynth"};

// The protocol whitelist of a memory input: a name no protocol has (an
// empty list would read as "no list" in parts of the library).
constexpr const char* NoProtocol = "none";

bool NestingDemuxer(std::string_view names) {
    // A demuxer's name may list several, comma-separated.
    while (!names.empty()) {
        const std::size_t comma = names.find(',');
        const std::string_view name = names.substr(0, comma);
        for (const std::string_view nesting : NestingDemuxers)
            if (name == nesting) return true;
        if (comma == std::string_view::npos) break;
        names.remove_prefix(comma + 1);
    }
    return false;
}

// Every demuxer the library has that reads only the input it is given,
// comma-separated, for the format whitelist.
std::string SelfContainedDemuxers() {
    std::string list;
    void* iterator = nullptr;
    while (const AVInputFormat* format = av_demuxer_iterate(&iterator)) {
        if ((format->flags & AVFMT_NOFILE) || !format->name || NestingDemuxer(format->name)) continue;
        if (!list.empty()) list += ',';
        list += format->name;
    }
    return list;
}

// True for a context of the library's own class, which sets the
// whitelists from options and frees them with itself.
bool TakesWhitelistOptions(AVFormatContext* ic) {
    return av_opt_find(ic, "protocol_whitelist", nullptr, 0, 0) && av_opt_find(ic, "format_whitelist", nullptr, 0, 0);
}

int RefuseNestedOpen(AVFormatContext* s, AVIOContext** pb, const char* url, int /*flags*/,
                     AVDictionary** /*options*/) {
    *pb = nullptr;
    av_log(s, AV_LOG_ERROR, "'%s' is not opened: a memory input plays from its own bytes only\n", url ? url : "");
    return AVERROR(EPERM);
}

}  // namespace

// ---- TStream ----

TStream::~TStream() { WithdrawMemoryId(); }

void TStream::WithdrawMemoryId() {
    StreamRegistry& r = Registry();
    std::unique_lock lock(r.Lock);
    if (FMemoryId == 0) return;
    const auto it = r.Streams.find(FMemoryId);
    FMemoryId = 0;
    if (it == r.Streams.end()) return;
    RegisteredStream& entry = it->second;
    entry.Withdrawn = true;
    if (entry.Uses > 0) {
        if (platform::IsMainThread()) {
            // A call in progress may be waiting for the main thread: let
            // new hand-overs run where they are raised, and run the ones
            // already queued.
            platform::SyncEventsSuspended direct;
            while (entry.Uses > 0) {
                lock.unlock();
                platform::PumpMessages();
                lock.lock();
                r.Released.wait_for(lock, std::chrono::milliseconds(5), [&entry] { return entry.Uses == 0; });
            }
        } else {
            r.Released.wait(lock, [&entry] { return entry.Uses == 0; });
        }
    }
    r.Streams.erase(it);
}

std::int64_t TStream::Size() {
    const std::int64_t position = Seek(0, soCurrent);
    const std::int64_t size = Seek(0, soEnd);
    Seek(position, soBeginning);
    return size;
}

int TStream::MemoryId() {
    StreamRegistry& r = Registry();
    std::lock_guard lock(r.Lock);
    if (FMemoryId == 0) {
        FMemoryId = ++r.LastId;
        r.Streams.emplace(FMemoryId, RegisteredStream{this});
    }
    return FMemoryId;
}

// ---- TMemoryStreamUse ----

TMemoryStreamUse::TMemoryStreamUse(TMemoryStreamUse&& other) noexcept
    : FId(std::exchange(other.FId, 0)), FStream(std::exchange(other.FStream, nullptr)) {}

TMemoryStreamUse& TMemoryStreamUse::operator=(TMemoryStreamUse&& other) noexcept {
    if (this != &other) {
        Release();
        FId = std::exchange(other.FId, 0);
        FStream = std::exchange(other.FStream, nullptr);
    }
    return *this;
}

TMemoryStreamUse::~TMemoryStreamUse() { Release(); }

void TMemoryStreamUse::Release() {
    if (!FStream) return;
    StreamRegistry& r = Registry();
    {
        std::lock_guard lock(r.Lock);
        // The entry stays while it is held: withdrawing waits for it.
        const auto it = r.Streams.find(FId);
        if (it != r.Streams.end() && --it->second.Uses == 0) r.Released.notify_all();
    }
    FId = 0;
    FStream = nullptr;
}

TMemoryStreamUse FindMemoryStream(int id) {
    if (id == 0) return {};
    StreamRegistry& r = Registry();
    std::lock_guard lock(r.Lock);
    const auto it = r.Streams.find(id);
    if (it == r.Streams.end() || it->second.Withdrawn) return {};
    ++it->second.Uses;
    return TMemoryStreamUse(id, it->second.Stream);
}

std::string MemoryURL(TStream& stream, std::string_view privateData) {
    std::string url(MemoryScheme);
    url += std::to_string(stream.MemoryId());
    if (!privateData.empty()) {
        url += ':';
        url += privateData;
    }
    return url;
}

// ---- TCustomEventStream ----

TCustomEventStream::~TCustomEventStream() {
    // No call through the registry may be running while the handlers and
    // the call fields go.
    WithdrawMemoryId();
    FOnOpen = nullptr;
    FOnClose = nullptr;
    FOnRead = nullptr;
    FOnWrite = nullptr;
    FOnSeek = nullptr;
}

void TCustomEventStream::RunEvent(const std::function<void()>& step) {
    // The application's handlers touch its widgets: on the main thread,
    // even while it waits inside the player (its waits run hand-overs).
    if (FTriggerEventInMainThread.load())
        platform::RunInMainThreadOnly(step);
    else
        step();
}

std::string TCustomEventStream::PrivateData() const {
    std::lock_guard lock(FPrivateDataLock);
    return FPrivateData;
}

int TCustomEventStream::Read(std::span<std::byte> Buffer) {
    FOnReadBuffer = Buffer;
    RunEvent([this] { FOnReadResult = FOnRead ? FOnRead(*this, FOnReadBuffer) : -1; });
    return FOnReadResult;
}

int TCustomEventStream::Write(std::span<const std::byte> Buffer) {
    FOnWriteBuffer = Buffer;
    RunEvent([this] { FOnWriteResult = FOnWrite ? FOnWrite(*this, FOnWriteBuffer) : -1; });
    return FOnWriteResult;
}

std::int64_t TCustomEventStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
    FOnSeekOffset = Offset;
    FOnSeekOrigin = Origin;
    RunEvent([this] { FOnSeekResult = FOnSeek ? FOnSeek(*this, FOnSeekOffset, FOnSeekOrigin) : -1; });
    return FOnSeekResult;
}

int TCustomEventStream::OpenStream(void* AURLContext, std::string_view APrivateData, int AFlags) {
    FURLContext.store(AURLContext);
    {
        std::lock_guard lock(FPrivateDataLock);
        FPrivateData = std::string(APrivateData);
    }
    FFlags.store(AFlags);
    RunEvent([this] {
        FOnOpenResult = (!FOnOpen || FOnOpen(*this, FURLContext.load(), PrivateData(), FFlags.load())) ? 0 : -1;
    });
    FOpened.store(FOnOpenResult == 0);
    return FOnOpenResult;
}

void TCustomEventStream::CloseStream() {
    RunEvent([this] {
        if (FOnClose) FOnClose(*this);
    });
    FOpened.store(false);
}

// ---- the protocol's callbacks ----

int MemoryOpen(TMemoryConnection& connection, std::string_view filename, int flags) {
    const ParsedURL url = ParseURL(filename);
    const TMemoryStreamUse stream = FindMemoryStream(url.Id);
    if (!stream) return -1;
    int result = 0;
    if (auto* events = dynamic_cast<TCustomEventStream*>(stream.get()))
        result = events->OpenStream(&connection, url.PrivateData, flags);
    if (result == 0) {
        connection.StreamId = url.Id;
        connection.Flags = flags;
    }
    return result;
}

int MemoryRead(TMemoryConnection& connection, std::span<std::byte> buffer) {
    if (!Readable(connection.Flags)) return -1;
    const TMemoryStreamUse stream = FindMemoryStream(connection.StreamId);
    return stream ? stream->Read(buffer) : -1;
}

int MemoryWrite(TMemoryConnection& connection, std::span<const std::byte> buffer) {
    if (!Writable(connection.Flags)) return -1;
    const TMemoryStreamUse stream = FindMemoryStream(connection.StreamId);
    return stream ? stream->Write(buffer) : -1;
}

std::int64_t MemorySeek(TMemoryConnection& connection, std::int64_t position, int whence) {
    const TMemoryStreamUse stream = FindMemoryStream(connection.StreamId);
    if (!stream) return -1;
    if (whence == AVSEEK_SIZE) return stream->Size();
    if (whence < soBeginning || whence > soEnd) return -1;
    return stream->Seek(position, static_cast<TSeekOrigin>(whence));
}

int MemoryClose(TMemoryConnection& connection) {
    const TMemoryStreamUse stream = FindMemoryStream(connection.StreamId);
    if (auto* events = dynamic_cast<TCustomEventStream*>(stream.get())) events->CloseStream();
    return 0;
}

// ---- registration and the custom I/O route ----

bool RegisterMemoryProtocol(bool /*ASilent*/) {
    RouteEnabled.store(true);
    return true;
}

bool MemoryProtocolRegistered() { return RouteEnabled.load(); }

bool IsMemoryURL(std::string_view url) { return Trim(url).starts_with(MemoryScheme); }

int OpenMediaInput(AVFormatContext** ps, std::string_view url, const AVInputFormat* fmt,
                   AVDictionary** options) {
    const std::string name(url);
    if (!RouteEnabled.load() || !IsMemoryURL(url)) return avformat_open_input(ps, name.c_str(), fmt, options);

    AVFormatContext* ic = *ps ? *ps : avformat_alloc_context();
    *ps = nullptr;
    if (!ic) return AVERROR(ENOMEM);
    auto connection = std::make_unique<TMemoryConnection>();
    connection->Interrupt = &ic->interrupt_callback;

    int result;
    try {
        result = MemoryOpen(*connection, name, AVIO_FLAG_READ);
    } catch (...) {
        LogFailure("open", std::current_exception());
        result = -1;
    }
    if (result != 0) {
        avformat_free_context(ic);
        return -1;
    }

    auto closeStream = [&connection] {
        try {
            MemoryClose(*connection);
        } catch (...) {
            LogFailure("close", std::current_exception());
        }
    };
    auto* buffer = static_cast<unsigned char*>(av_malloc(IOBufferSize));
    AVIOContext* pb = buffer ? avio_alloc_context(buffer, IOBufferSize, 0, connection.get(), &ReadPacket,
                                                  nullptr, &SeekPacket)
                             : nullptr;
    if (!pb) {
        av_free(buffer);
        closeStream();
        avformat_free_context(ic);
        return AVERROR(ENOMEM);
    }
    ic->pb = pb;
    ic->flags |= AVFMT_FLAG_CUSTOM_IO;
    ic->io_open = &RefuseNestedOpen;
    const std::string demuxers = SelfContainedDemuxers();
    AVDictionary* fenced = nullptr;
    // A context of the library's own class takes the whitelists as options,
    // over any the caller gave (the library sets the options after the
    // context's fields), and frees them with itself. A context of another
    // class (a forced format's) takes no options: the fields are set here
    // and freed by us, at the close or after a failed open.
    char* ownProtocols = nullptr;
    char* ownFormats = nullptr;
    if (TakesWhitelistOptions(ic)) {
        if (options) av_dict_copy(&fenced, *options, 0);
        av_dict_set(&fenced, "protocol_whitelist", NoProtocol, 0);
        av_dict_set(&fenced, "format_whitelist", demuxers.c_str(), 0);
    } else {
        ownProtocols = ic->protocol_whitelist = av_strdup(NoProtocol);
        ownFormats = ic->format_whitelist = av_strdup(demuxers.c_str());
        if (!ownProtocols || !ownFormats) {
            av_free(ownProtocols);
            av_free(ownFormats);
            closeStream();
            avformat_free_context(ic);
            FreeIO(pb);
            return AVERROR(ENOMEM);
        }
        if (options) av_dict_copy(&fenced, *options, 0);
    }
    // On failure the library frees the context but leaves a custom I/O
    // context alone: it is ours to close and free.
    result = avformat_open_input(&ic, name.c_str(), fmt, &fenced);
    // What the demuxer leaves of the options goes back to the caller once
    // the input is open, as avformat_open_input does.
    if (result >= 0 && options) {
        av_dict_free(options);
        *options = std::exchange(fenced, nullptr);
    }
    av_dict_free(&fenced);
    if (result < 0) {
        av_free(ownProtocols);
        av_free(ownFormats);
        closeStream();
        FreeIO(pb);
        return result;
    }
    connection.release();  // owned by the I/O context from now on
    *ps = ic;
    return result;
}

void CloseMediaInput(AVFormatContext** ps) {
    if (!ps || !*ps) return;
    if (!IsMemoryIO(*ps)) {
        avformat_close_input(ps);
        return;
    }
    AVIOContext* pb = (*ps)->pb;
    std::unique_ptr<TMemoryConnection> connection(static_cast<TMemoryConnection*>(pb->opaque));
    // Whitelists the context's class does not free (see OpenMediaInput).
    if (!TakesWhitelistOptions(*ps)) {
        av_freep(&(*ps)->protocol_whitelist);
        av_freep(&(*ps)->format_whitelist);
    }
    avformat_close_input(ps);
    try {
        MemoryClose(*connection);
    } catch (...) {
        LogFailure("close", std::current_exception());
    }
    FreeIO(pb);
}

}  // namespace orivant::media
