#pragma once
// Memory for the small blocks of the PDF object model: values, container
// stores, keys. A parsed file is made of hundreds of thousands of blocks of
// 16 to 128 bytes; the general allocator adds a header to each and rounds it
// up to 16 bytes, a third or more on top of what they hold. Here a block
// is carved from 64 KB slabs in steps of 8 bytes, with no header, and a
// freed block goes onto a free list of its size for the next block of that
// size. Slabs are never handed back: memory once used by PDF objects stays
// for PDF objects.
//
// Each thread allocates and frees on lists of its own, without locking; a
// thread holding too many free blocks, or ending, hands them to one shared
// set of lists (guarded by a mutex) that threads refill from. Blocks may be
// freed by another thread than the one that allocated them.
//
// Builds with AddressSanitizer use the general allocator, so it still sees
// every block.

#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORIVANT_POOL_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(ORIVANT_POOL_UNDER_ASAN)
#define ORIVANT_POOL_UNDER_ASAN 1
#endif

namespace TqzPDObjectPool {

// False where the pool steps aside for the general allocator (AddressSanitizer
// builds): a freed block is then not handed out again.
#ifdef ORIVANT_POOL_UNDER_ASAN
inline constexpr bool kReusesBlocks = false;
#else
inline constexpr bool kReusesBlocks = true;
#endif

// Blocks larger than this come from the general allocator.
constexpr size_t kMaxPooled = 128;

// ABytes of memory, aligned to 8; ABytes > 0.
void* Allocate(size_t ABytes);
// A block from Allocate, with the same ABytes.
void Free(void* ABlock, size_t ABytes) noexcept;

}  // namespace TqzPDObjectPool
