#include "PixelBuffer.h"

#include <sys/mman.h>

#include <cstdint>
#include <limits>

namespace {

// Below this a buffer comes from the ordinary heap: too small to gain.
constexpr size_t kMappedFrom = size_t(1) << 20;
// The large page size of x86-64 and most other 64-bit systems; elsewhere
// the alignment is merely wasted.
constexpr size_t kLargePage = size_t(2) << 20;

#ifndef MADV_POPULATE_WRITE
// Linux 5.14; an older kernel refuses it and the pages come on first touch.
#define MADV_POPULATE_WRITE 23
#endif

struct TMapping {
    void* Base;
    size_t Length;
};

void Unmap(void* AInfo) {
    auto* m = static_cast<TMapping*>(AInfo);
    munmap(m->Base, m->Length);
    delete m;
}

}  // namespace

QImage NewPixelBuffer(QSize ASize) {
    if (ASize.isEmpty()) return {};
    const auto stride = static_cast<size_t>(ASize.width()) * 4;
    const size_t bytes = stride * static_cast<size_t>(ASize.height());
    if (bytes < kMappedFrom || stride > static_cast<size_t>(std::numeric_limits<qsizetype>::max()) ||
        bytes > std::numeric_limits<size_t>::max() / 2)
        return QImage(ASize, QImage::Format_RGB32);
    // Room to start on a large page boundary and to end on one.
    const size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
    const size_t length = rounded + kLargePage;
    void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return QImage(ASize, QImage::Format_RGB32);
    const auto at = (reinterpret_cast<uintptr_t>(base) + kLargePage - 1) / kLargePage * kLargePage;
    auto* data = reinterpret_cast<uchar*>(at);
    // Both are hints: refused, the memory comes as it would from the heap.
    madvise(data, rounded, MADV_HUGEPAGE);
    madvise(data, bytes, MADV_POPULATE_WRITE);
    auto* mapping = new TMapping{base, length};
    QImage image(data, ASize.width(), ASize.height(), static_cast<qsizetype>(stride), QImage::Format_RGB32,
                 &Unmap, mapping);
    if (image.isNull()) Unmap(mapping);
    return image;
}
