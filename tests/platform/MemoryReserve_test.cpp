// The memory reserve: what it held serves the large buffers asked for
// after its release (they are cut from the touched pages rather than
// mapped fresh), and a reserve of nothing or one never released is
// harmless.

#include "MemoryReserve.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using orivant::platform::TMemoryReserve;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kOwnAllocator = true;  // the sanitizers bring their own
#else
constexpr bool kOwnAllocator = false;
#endif

TEST(MemoryReserve, ABufferAskedForAfterTheReleaseReusesItsPages) {
    if (kOwnAllocator) GTEST_SKIP() << "the sanitizer's allocator places buffers its own way";
    // Sizes of window back buffers, with room for what comes between.
    for (const size_t buffer : {size_t(1000) * 800 * 4, size_t(1920) * 1080 * 4}) {
        SCOPED_TRACE(buffer);
        TMemoryReserve reserve(buffer + (size_t(1) << 20));
        const auto* begin = static_cast<const unsigned char*>(reserve.Data());
        ASSERT_NE(begin, nullptr);
        reserve.Release();
        EXPECT_EQ(reserve.Data(), nullptr);
        auto* taken = static_cast<unsigned char*>(std::malloc(buffer));
        ASSERT_NE(taken, nullptr);
        std::memset(taken, 0x5a, buffer);
        EXPECT_GE(taken, begin);
        EXPECT_LE(taken + buffer, begin + buffer + (size_t(1) << 20) + 64);
        std::free(taken);
    }
}

TEST(MemoryReserve, EmptyOversizedAndUnreleasedReservesAreHarmless) {
    {
        TMemoryReserve none(0);
        EXPECT_EQ(none.Data(), nullptr);
        none.Release();
        none.Release();
    }
    {
        // Capped at the largest request the heap serves.
        TMemoryReserve big(TMemoryReserve::kMaxHeapRequest * 4);
        EXPECT_NE(big.Data(), nullptr);
    }
    { TMemoryReserve dropped(size_t(4) << 20); }
    SUCCEED();
}

}  // namespace
