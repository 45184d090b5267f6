#pragma once
// The first frame of a window writes several megabytes of memory nobody has
// touched yet: the window's backing store, the buffer a page is painted
// into, the page's picture. Each fresh 4 KiB page costs the kernel a fault,
// and on a virtual machine a fault costs tens of microseconds: a first
// paint pays thousands of them, more than its drawing takes.
//
// UseLargePageHeap lets the heap hand out such blocks itself (rather than
// mapping each large block on its own and unmapping it when freed), grows
// the heap by ABytes once, and asks the kernel to back that part with large
// pages (2 MiB on x86-64), so that touching it costs a fault per large page.
// The heap keeps what it grew (it is not trimmed below ABytes), so later
// frames reuse the same memory. Where the kernel offers no large pages, or
// only for other memory, the heap is still grown and set up the same way.
//
// Call it once, first thing in main, before any thread starts: it changes
// the allocator's settings for the whole process.

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORIVANT_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ORIVANT_OWN_ALLOCATOR 1
#endif
#endif

namespace orivant::platform {

// False in builds whose sanitizer brings an allocator of its own (it sees
// every block itself): the call then changes nothing.
#ifdef ORIVANT_OWN_ALLOCATOR
inline constexpr bool kLargePageHeapApplies = false;
#else
inline constexpr bool kLargePageHeapApplies = true;
#endif

struct TLargePageHeap {
    // The heap's growth, start and end, advised for large pages; both 0
    // when nothing was advised.
    const void* Begin = nullptr;
    const void* End = nullptr;
    // Blocks up to this size now come from the heap.
    size_t MaxHeapBlock = 0;
};

// What a first frame touches: a maximised window's backing store and the
// buffer of the page in it, with the document and the page's picture.
inline constexpr size_t kFirstFrameHeap = size_t(16) << 20;

// ABytes is rounded to whole large pages; 0 leaves the process as it is.
TLargePageHeap UseLargePageHeap(size_t ABytes);

}  // namespace orivant::platform
