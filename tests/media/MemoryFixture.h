#pragma once
// Byte sources behind "memory:" URLs for tests: an adapter whose handlers
// serve bytes and write down every event, and a plain stream without events.

#include "MemoryAccess.h"
#include "FFLoad.h"
#include "MemoryProtocol.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orivant::media::test {

// Serves bytes through an adapter's handlers and writes down every event.
class ByteSource {
public:
    explicit ByteSource(std::string bytes = {}) : data_(std::move(bytes)) {
        adapter.SetOnOpen([this](TCustomEventStream&, void*, const std::string& priv, int flags) {
            note("open " + priv + " " + std::to_string(flags));
            return acceptOpen;
        });
        adapter.SetOnClose([this](TCustomEventStream&) { note("close"); });
        adapter.SetOnRead([this](TCustomEventStream&, std::span<std::byte> buf) {
            if (stallAt >= 0 && static_cast<long long>(pos_) >= stallAt) {
                // The application's source has nothing yet: it holds the
                // read a while and asks to be asked again.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                return AVERROR(EAGAIN);
            }
            note("read");
            const std::size_t n = std::min(buf.size(), data_.size() - std::min(data_.size(), pos_));
            std::memcpy(buf.data(), data_.data() + pos_, n);
            pos_ += n;
            return static_cast<int>(n);
        });
        adapter.SetOnSeek([this](TCustomEventStream&, std::int64_t offset, TSeekOrigin origin) {
            note("seek " + std::to_string(offset) + " " + std::to_string(origin));
            const std::int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? pos_ : data_.size();
            if (base + offset < 0) return std::int64_t{-1};
            pos_ = static_cast<std::size_t>(base + offset);
            return static_cast<std::int64_t>(pos_);
        });
    }
    std::string url(std::string_view priv = {}) { return MemoryURL(adapter.Stream(), priv); }
    std::vector<std::string> events() {
        std::lock_guard lock(lock_);
        return events_;
    }
    void clearEvents() {
        std::lock_guard lock(lock_);
        events_.clear();
    }

    TMemoryAccessAdapter adapter;
    bool acceptOpen = true;
    // Reads from this offset on stall (-1: never).
    std::atomic<long long> stallAt{-1};

private:
    void note(std::string e) {
        std::lock_guard lock(lock_);
        events_.push_back(std::move(e));
    }
    std::string data_;
    std::size_t pos_ = 0;
    std::mutex lock_;  // guards events_
    std::vector<std::string> events_;
};

// A plain stream (no events) over bytes.
class BytesStream : public TStream {
public:
    explicit BytesStream(std::string bytes) : data_(std::move(bytes)) {}
    int Read(std::span<std::byte> buf) override {
        const std::size_t n = std::min(buf.size(), data_.size() - std::min(data_.size(), pos_));
        std::memcpy(buf.data(), data_.data() + pos_, n);
        pos_ += n;
        return static_cast<int>(n);
    }
    int Write(std::span<const std::byte>) override { return -1; }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
        const std::int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? pos_ : data_.size();
        pos_ = static_cast<std::size_t>(base + offset);
        return static_cast<std::int64_t>(pos_);
    }

private:
    std::string data_;
    std::size_t pos_ = 0;
};

}  // namespace orivant::media::test
