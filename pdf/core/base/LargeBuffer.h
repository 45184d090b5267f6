#pragma once
// Large buffers that a decoder fills once: asked to be backed by huge pages
// where the system offers them on request. Touching fresh memory costs one
// page fault per 4 KiB page otherwise, which for images of a few megabytes
// and more can cost more than the decoding itself (on virtual machines a
// fault costs tens of microseconds).

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

// Advises the 2 MiB-aligned part of [p, p + n) for huge pages; call it
// before the memory is first touched. Buffers that cannot hold a whole huge
// page are left alone (the memory around the aligned part keeps its small
// pages, so nothing is held beyond the buffer), and a system without the
// feature simply ignores the advice.
inline void AdviseLargeBuffer(void* p, size_t n) {
    constexpr uintptr_t Huge = uintptr_t(2) << 20;
    if (!p || n < Huge) return;
    const uintptr_t first = (reinterpret_cast<uintptr_t>(p) + Huge - 1) & ~(Huge - 1);
    const uintptr_t last = (reinterpret_cast<uintptr_t>(p) + n) & ~(Huge - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}
