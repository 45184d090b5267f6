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

void TouchPages(unsigned char* AData, size_t ASize) {
    // Volatile: the stores must happen, though nothing reads them back.
    volatile unsigned char* data = AData;
    for (size_t at = 0; at < ASize; at += kPage) data[at] = 0;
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
        FThread = std::thread([data = FData, size = FSize] { TouchPages(data, size); });
    } catch (const std::system_error&) {
        // Untouched: given back as it is.
    }
}

TMemoryReserve::~TMemoryReserve() { Release(); }

void TMemoryReserve::Release() {
    if (FThread.joinable()) FThread.join();
    std::free(FData);
    FData = nullptr;
}

}  // namespace orivant::platform
