#include "MemoryReserve.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace orivant::platform {

namespace {
// One byte per page is enough to fault every page in.
constexpr size_t kPage = 4096;

// Pages touched between two looks at the stop flag.
constexpr size_t kPagesPerLook = 64;

void TouchPages(unsigned char* AData, size_t ASize, const std::atomic<bool>& AStop) {
    // Volatile: the stores must happen, though nothing reads them back.
    volatile unsigned char* data = AData;
    for (size_t at = 0; at < ASize; at += kPage) {
        if ((at / kPage) % kPagesPerLook == 0 && AStop.load(std::memory_order_relaxed)) return;
        data[at] = 0;
    }
}
}  // namespace

TMemoryReserve::TMemoryReserve(size_t ABytes) {
    FSize = std::min(ABytes, kMaxHeapRequest);
    if (FSize == 0) return;
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMaxHeapRequest));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * kMaxHeapRequest));
    FData = static_cast<unsigned char*>(std::malloc(FSize));
    if (!FData) return;
    try {
        FThread = std::thread([this] { TouchPages(FData, FSize, FStop); });
    } catch (const std::system_error&) {
        // Untouched: given back as it is.
    }
}

TMemoryReserve::~TMemoryReserve() { Release(); }

void TMemoryReserve::Release() {
    // What is not touched yet stays as it is: the caller waits for no more.
    FStop = true;
    if (FThread.joinable()) FThread.join();
    std::free(FData);
    FData = nullptr;
}

}  // namespace orivant::platform
