#include "LargePageHeap.h"

#include <cstdint>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#endif

namespace orivant::platform {

namespace {
constexpr size_t kLargePage = size_t(2) << 20;
// The allocator's own ceiling for the size below which it serves blocks
// from the heap; it raises its threshold to there by itself once such
// blocks are freed, this only starts there.
constexpr size_t kMaxHeapBlock = size_t(32) << 20;
}  // namespace

TLargePageHeap UseLargePageHeap(size_t ABytes) {
    TLargePageHeap out;
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
    if (!kLargePageHeapApplies || ABytes == 0 || ABytes > (size_t(1) << 30)) return out;
    const size_t bytes = (ABytes + kLargePage - 1) / kLargePage * kLargePage;
    if (mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMaxHeapBlock)) != 1) return out;
    out.MaxHeapBlock = kMaxHeapBlock;
    // A heap whose free top is below this is never given back: the grown,
    // advised part stays for the next frames.
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(bytes + kMaxHeapBlock));
    // One block over the growth and a large page more, so that a whole
    // aligned run of large pages lies inside it; freed at once, it is the
    // heap's free top, untouched but for its header.
    void* block = std::malloc(bytes + kLargePage);
    if (!block) return out;
    const auto at = reinterpret_cast<uintptr_t>(block);
    const uintptr_t begin = (at + kLargePage - 1) / kLargePage * kLargePage;
    if (madvise(reinterpret_cast<void*>(begin), bytes, MADV_HUGEPAGE) == 0) {
        out.Begin = reinterpret_cast<const void*>(begin);
        out.End = reinterpret_cast<const void*>(begin + bytes);
    }
    std::free(block);
#else
    (void)ABytes;
#endif
    return out;
}

}  // namespace orivant::platform
