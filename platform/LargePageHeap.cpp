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
// The allocator's bookkeeping around a block: the size field before it,
// and a chunk header (two size fields), the smallest chunk two headers.
constexpr size_t kSizeField = sizeof(size_t), kChunkHeader = 2 * sizeof(size_t);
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
    // One block over the growth and two large pages more, taken from the
    // heap's fresh top. It is cut back, in place, to end where a large page
    // begins: the heap's free top then starts on that boundary, so the
    // next blocks lie in whole large pages from their first byte. The
    // cut-back part is never touched (it costs address space only) and is
    // kept for the life of the process.
    void* block = std::malloc(bytes + 2 * kLargePage);
    if (!block) return out;
    const auto at = reinterpret_cast<uintptr_t>(block);
    const uintptr_t begin = (at + 2 * kChunkHeader + kLargePage - 1) / kLargePage * kLargePage;
    void* spacer = std::realloc(block, begin - at - kSizeField);
    if (spacer != block) {
        // Moved: the heap is not laid out as expected; nothing is advised,
        // the settings above stay.
        std::free(spacer);
        return out;
    }
    static void* const kept = spacer;
    (void)kept;
    if (madvise(reinterpret_cast<void*>(begin), bytes, MADV_HUGEPAGE) == 0) {
        out.Begin = reinterpret_cast<const void*>(begin);
        out.End = reinterpret_cast<const void*>(begin + bytes);
    }
#else
    (void)ABytes;
#endif
    return out;
}

}  // namespace orivant::platform
