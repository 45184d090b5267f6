#pragma once
// Memory made ready beside the start of the program. The first touch of a
// fresh page is what a large new buffer costs most (the kernel faults each
// page in, and on a virtual machine the host backs it only then); a
// window's first paint touches a back buffer of the window's size whole.
// A reserve is taken from the allocator on the calling thread, touched on
// a worker while the caller goes on, and given back to the allocator when
// released: large buffers the caller's thread asks for next are cut from
// pages already touched.
//
// The allocator is told to serve requests up to kMaxHeapRequest from its
// heap and to keep up to twice that unused before giving it back to the
// system (its own sliding limits reach these values anyway as large
// buffers come and go): a reserve given back then stays in the process.

#include <atomic>
#include <cstddef>
#include <thread>

namespace orivant::platform {

class TMemoryReserve {
public:
    static constexpr size_t kMaxHeapRequest = size_t(32) << 20;

    // Takes ABytes (at most kMaxHeapRequest) and starts touching them.
    explicit TMemoryReserve(size_t ABytes);
    // Releases, if not done yet.
    ~TMemoryReserve();
    TMemoryReserve(const TMemoryReserve&) = delete;
    TMemoryReserve& operator=(const TMemoryReserve&) = delete;

    // Stops the worker (what it did not touch yet stays untouched), waits
    // for it and gives the memory back to the allocator. On the thread
    // that made the reserve.
    void Release();
    // The reserve's memory (null when none could be had or once released;
    // for tests).
    const void* Data() const { return FData; }

private:
    // Written before the worker starts, touched by it alone, freed after
    // the join: the start and the join order every access, no lock.
    unsigned char* FData = nullptr;
    size_t FSize = 0;
    std::atomic<bool> FStop{false};  // set by Release, read by the worker
    std::thread FThread;
};

}  // namespace orivant::platform
