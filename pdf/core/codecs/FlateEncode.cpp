/*
 * Compresses data pulled from a source callback and pushes the zlib output to a sink callback,
 * both in pieces of at most 64 KiB. Run is the loop that drives deflate; Compress chooses the
 * compressor it runs on, the thread's shared one or a local one when that is already in use.
 * CompressBytes and the two Write overloads only adapt strings and streams to the callbacks. Start
 * has to be called before each stream, since a compressor carries its zlib state over from the one
 * before.
 */
#include "FlateEncode.h"

#include "StreamExceptions.h"

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

constexpr size_t kOutBuffer = 65536;
constexpr size_t kInBuffer = 65536;

[[noreturn]] void RaiseZlib(const z_stream& zs, int status) {
    // zlib fills in msg for some failures only, so the generic text for the status code stands in
    // when it is null.
    std::string message = zs.msg ? zs.msg : zError(status);
    throw ExCompressionError(std::string("Compression error ") + message);
}

// A save compresses thousands of small streams. A fresh zlib state (a few
// hundred KiB, which the allocator hands back to the system each time) and
// two zero-filled buffers for each of them cost more than the compression,
// so each thread keeps one compressor and resets it between streams.
class TDeflater {
public:
    TDeflater() = default;
    TDeflater(const TDeflater&) = delete;
    TDeflater& operator=(const TDeflater&) = delete;
    ~TDeflater() {
        // zlib may only be asked to free a state that deflateInit set up, which is what FReady
        // records.
        if (FReady) deflateEnd(&FStream);
    }

    z_stream& Start(int ALevel) {
        // A reset keeps the level the state was created with, so another level needs a new state,
        // as does a reset that fails.
        if (FReady && FLevel == ALevel && deflateReset(&FStream) == Z_OK) return FStream;
        if (FReady) deflateEnd(&FStream);
        // Cleared before deflateInit, which may fail and throw: the destructor must not end the
        // same state a second time.
        FReady = false;
        FStream = z_stream{};
        const int status = deflateInit(&FStream, ALevel);
        if (status != Z_OK) RaiseZlib(FStream, status);
        FReady = true;
        FLevel = ALevel;
        return FStream;
    }
    std::span<uint8_t> In() { return {FIn.get(), kInBuffer}; }
    std::span<uint8_t> Out() { return {FOut.get(), kOutBuffer}; }

    // True while a compression runs on this thread: a source or sink that
    // compresses in turn gets a compressor of its own.
    bool FBusy = false;

private:
    z_stream FStream{};
    bool FReady = false;
    int FLevel = 0;
    // Plain new[] leaves the bytes unset, where make_unique would fill them with zeros.
    std::unique_ptr<uint8_t[]> FIn{new uint8_t[kInBuffer]};
    std::unique_ptr<uint8_t[]> FOut{new uint8_t[kOutBuffer]};
};

void Run(TDeflater& ADeflater, const TqzFlateEncode::TSource& ASource, const TqzFlateEncode::TSink& ASink,
         int ALevel) {
    z_stream& zs = ADeflater.Start(ALevel);
    const std::span<uint8_t> in = ADeflater.In(), out = ADeflater.Out();
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    int flush = Z_NO_FLUSH;
    int status = Z_OK;
    do {
        // More input is pulled only once deflate has used up the last piece, because the source
        // overwrites the same buffer. After the source has returned 0, flush stays Z_FINISH and
        // the source is not called again.
        if (zs.avail_in == 0 && flush == Z_NO_FLUSH) {
            size_t got = ASource(in);
            zs.next_in = in.data();
            zs.avail_in = static_cast<uInt>(got);
            if (got == 0) flush = Z_FINISH;
        }
        status = deflate(&zs, flush);
        // Z_BUF_ERROR only means that this call could make no progress; the state stays valid and
        // the loop carries on.
        if (status < 0 && status != Z_BUF_ERROR) RaiseZlib(zs, status);
        // The sink gets full buffers except for the last one: 70000 compressed bytes arrive as
        // 65536 and then 4464. The sink must use or copy the bytes before it returns, as the
        // buffer is then written again.
        if (zs.avail_out == 0 || status == Z_STREAM_END) {
            ASink(std::span<const uint8_t>(out.data(), out.size() - zs.avail_out));
            zs.next_out = out.data();
            zs.avail_out = static_cast<uInt>(out.size());
        }
    } while (status != Z_STREAM_END);
}

}  // namespace

void TqzFlateEncode::Compress(const TSource& ASource, const TSink& ASink, int ALevel) {
    thread_local TDeflater shared;
    if (shared.FBusy) {
        // Reached when a callback of a running compression calls Compress on the same thread.
        // Using the shared state here would corrupt the outer stream.
        TDeflater own;
        Run(own, ASource, ASink, ALevel);
        return;
    }
    shared.FBusy = true;
    // The destructor clears the flag even when a callback or zlib throws; otherwise later calls on
    // this thread would build a new compressor each time.
    struct TRelease {
        TDeflater& D;
        ~TRelease() { D.FBusy = false; }
    } release{shared};
    Run(shared, ASource, ASink, ALevel);
}

// AData is the function's own copy of the view, and the source callback shortens it from the front
// until it is empty. Empty input still gives a complete zlib stream, with header and checksum.
std::string TqzFlateEncode::CompressBytes(std::string_view AData, int ALevel) {
    std::string packed;
    Compress(
        [&](std::span<uint8_t> buf) {
            const size_t n = std::min(buf.size(), AData.size());
            std::copy_n(AData.data(), n, buf.data());
            AData.remove_prefix(n);
            return n;
        },
        [&](std::span<const uint8_t> out) { packed.append(reinterpret_cast<const char*>(out.data()), out.size()); },
        ALevel);
    return packed;
}

uint32_t TqzFlateEncode::Write(TqzStream* OutStream, uint32_t) {
    if (!FStream || !OutStream) throw ExInvalidStream();
    TSource source;
    TqzPlatformStream* from = FStream->GetTStream();
    int64_t offset = 0;
    if (from) {
        // ReadAt is given its position explicitly, so the callback keeps a running offset that
        // begins at 0. The captured reference to offset stays valid because Compress finishes
        // before this method returns.
        source = [from, &offset](std::span<uint8_t> buf) {
            size_t got = from->ReadAt(offset, buf);
            offset += static_cast<int64_t>(got);
            return got;
        };
    } else {
        FStream->Reset();
        source = [this](std::span<uint8_t> buf) { return static_cast<size_t>(FStream->Read(buf)); };
    }
    TqzPlatformStream* to = OutStream->GetTStream();
    uint64_t written = 0;
    Compress(source, [&](std::span<const uint8_t> bytes) {
        written += to ? to->Write(bytes) : OutStream->Write(bytes);
    });
    return static_cast<uint32_t>(to ? to->GetSize() : static_cast<int64_t>(written));
}

// A Count beyond the end of Buffer is cut to its length. The compressed bytes are gathered first
// and written in one call, so that the value returned covers the whole result.
uint32_t TqzFlateEncode::Write(std::string_view Buffer, uint32_t Count) {
    if (!FStream) throw ExInvalidStream();
    std::string_view data = Buffer.substr(0, std::min<size_t>(Count, Buffer.size()));
    std::vector<uint8_t> packed;
    Compress(
        [&](std::span<uint8_t> buf) {
            // zlib takes 32-bit counts: the text goes over in pieces.
            size_t n = std::min(buf.size(), data.size());
            std::copy_n(data.data(), n, buf.data());
            data.remove_prefix(n);
            return n;
        },
        [&](std::span<const uint8_t> bytes) { packed.insert(packed.end(), bytes.begin(), bytes.end()); });
    return FStream->Write(std::span<const uint8_t>(packed));
}
