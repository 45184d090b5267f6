// The heap set up for a first frame: blocks of a window's or a page's size
// come from the heap's grown part, which the kernel was asked to back with
// large pages, and the heap keeps that part when they are freed. Without
// the call a block of that size is a mapping of its own.
//
// Each case runs in a child process of its own: the call changes the
// allocator of the whole process, and must come before any thread starts.

#include "LargePageHeap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

using orivant::platform::TLargePageHeap;
using orivant::platform::UseLargePageHeap;

namespace {

constexpr size_t kMiB = size_t(1) << 20;

// One mapping of the process as /proc/self/smaps lists it.
struct Mapping {
    uintptr_t Begin = 0, End = 0;
    std::string Name;
    std::string Flags;  // the VmFlags line
    bool Found = false;
};

Mapping MappingOf(const void* AAddress) {
    const auto at = reinterpret_cast<uintptr_t>(AAddress);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    Mapping current, found;
    while (std::getline(smaps, line)) {
        uintptr_t b = 0, e = 0;
        char dash = 0;
        std::istringstream head(line);
        if (std::isxdigit(static_cast<unsigned char>(line[0])) && (head >> std::hex >> b >> dash >> e) && dash == '-') {
            if (found.Found) break;
            current = Mapping{b, e, {}, {}, at >= b && at < e};
            std::string perms, offset, device, inode;
            head >> perms >> offset >> device >> inode;
            std::getline(head >> std::ws, current.Name);
            if (current.Found) found = current;
        } else if (found.Found && line.rfind("VmFlags:", 0) == 0) {
            found.Flags = line.substr(8);
        }
    }
    return found;
}

bool HasFlag(const Mapping& AMapping, const char* AFlag) {
    std::istringstream words(AMapping.Flags);
    for (std::string w; words >> w;)
        if (w == AFlag) return true;
    return false;
}

bool KernelOffersLargePages() {
    std::ifstream f("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    return std::getline(f, modes) && modes.find("[never]") == std::string::npos;
}

// Ends the child: 0 when every check held, else 1 with the reason on
// standard error (shown by the parent's expectation).
[[noreturn]] void Fail(const std::string& AWhy) {
    std::fprintf(stderr, "%s\n", AWhy.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

void Check(bool ACondition, const std::string& AWhy) {
    if (!ACondition) Fail(AWhy);
}

// Touches every page of a block, as a paint filling it does.
void Touch(void* ABlock, size_t ASize) { std::memset(ABlock, 0x5a, ASize); }

void LargeBlocksComeFromTheAdvisedHeap() {
    const TLargePageHeap heap = UseLargePageHeap(9 * kMiB);
    // A page buffer's worth and a window's backing store, asked for first
    // (the checks below allocate too): both in the heap, both readable as
    // written.
    const size_t pageBytes = 816 * 1056 * 4, windowBytes = 1000 * 800 * 4;
    auto* page = static_cast<unsigned char*>(std::malloc(pageBytes));
    auto* window = static_cast<unsigned char*>(std::malloc(windowBytes));
    Check(heap.MaxHeapBlock >= 16 * kMiB, "large blocks are still mapped on their own");
    if (KernelOffersLargePages()) {
        Check(heap.Begin != nullptr, "the kernel offers large pages but none were asked for");
        const auto b = reinterpret_cast<uintptr_t>(heap.Begin), e = reinterpret_cast<uintptr_t>(heap.End);
        Check(b % (2 * kMiB) == 0 && e % (2 * kMiB) == 0, "the advised part is not whole large pages");
        Check(e - b == 10 * kMiB, "the growth is not rounded up to whole large pages");
        Check(HasFlag(MappingOf(heap.Begin), "hg"), "the grown part is not advised for large pages");
    }
    Check(page && window, "no memory");
    Touch(page, pageBytes);
    Touch(window, windowBytes);
    Check(page[pageBytes - 1] == 0x5a && window[0] == 0x5a, "the blocks do not hold what was written");
    const Mapping pageMap = MappingOf(page), windowMap = MappingOf(window);
    Check(pageMap.Name == "[heap]" || (heap.Begin && HasFlag(pageMap, "hg")),
          "the page buffer is a mapping of its own: " + pageMap.Name);
    Check(windowMap.Name == "[heap]" || (heap.Begin && HasFlag(windowMap, "hg")),
          "the window's buffer is a mapping of its own: " + windowMap.Name);
    if (heap.Begin) {
        // The first block starts on the first large page: none of it lies
        // in a page the heap had touched before.
        Check(page == heap.Begin, "the first block does not start where the large pages do");
        const auto at = reinterpret_cast<uintptr_t>(window), hi = reinterpret_cast<uintptr_t>(heap.End);
        Check(at > reinterpret_cast<uintptr_t>(page) && at + windowBytes <= hi,
              "the second block lies outside the grown part of the heap");
    }
    // Freed, the memory stays with the heap: the next frame's buffer is
    // the same memory, not a fresh mapping.
    std::free(window);
    std::free(page);
    if (heap.Begin) {
        const Mapping end = MappingOf(static_cast<const char*>(heap.End) - 1);
        Check(end.Found, "the heap gave its grown part back");
        auto* again = static_cast<unsigned char*>(std::malloc(pageBytes));
        const auto at = reinterpret_cast<uintptr_t>(again);
        Check(at >= reinterpret_cast<uintptr_t>(heap.Begin) && at < reinterpret_cast<uintptr_t>(heap.End),
              "a buffer after the first frame is not taken from the grown part");
        std::free(again);
    }
    std::_Exit(0);
}

void NothingAskedLeavesTheAllocatorAsItWas() {
    const TLargePageHeap heap = UseLargePageHeap(0);
    Check(heap.Begin == nullptr && heap.End == nullptr && heap.MaxHeapBlock == 0, "a setting was changed");
    // The allocator's own default: a block this large is mapped on its own.
    const size_t bytes = 8 * kMiB;
    void* block = std::malloc(bytes);
    Check(block != nullptr, "no memory");
    Check(MappingOf(block).Name != "[heap]", "a large block came from the heap");
    std::free(block);
    std::_Exit(0);
}

}  // namespace

TEST(LargePageHeap, LargeBlocksComeFromTheAdvisedHeapAndStayThere) {
    if (!orivant::platform::kLargePageHeapApplies) GTEST_SKIP() << "the sanitizer's allocator serves every block";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(LargeBlocksComeFromTheAdvisedHeap(), testing::ExitedWithCode(0), "");
}

TEST(LargePageHeap, NothingAskedLeavesTheAllocatorAsItWas) {
    if (!orivant::platform::kLargePageHeapApplies) GTEST_SKIP() << "the sanitizer's allocator serves every block";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(NothingAskedLeavesTheAllocatorAsItWas(), testing::ExitedWithCode(0), "");
}
