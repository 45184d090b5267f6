#include "PDObjectPool.h"

#include <mutex>
#include <new>

#ifdef ORIVANT_POOL_UNDER_ASAN

namespace TqzPDObjectPool {
void* Allocate(size_t ABytes) { return ::operator new(ABytes); }
void Free(void* ABlock, size_t) noexcept { ::operator delete(ABlock); }
}  // namespace TqzPDObjectPool

#else

namespace {

constexpr size_t kGranule = 8;
constexpr size_t kClasses = TqzPDObjectPool::kMaxPooled / kGranule;
constexpr size_t kSlabBytes = 64 * 1024;
// Blocks a thread takes from the shared lists at once.
constexpr size_t kRefill = 256;
// Free blocks of one size a thread keeps; past that it hands half back.
constexpr size_t kKeepLocal = 8192;

struct TBlock {
    TBlock* Next;
};

struct TList {
    TBlock* Head = nullptr;
    size_t Count = 0;

    void Push(void* ABlock) {
        auto* b = static_cast<TBlock*>(ABlock);
        b->Next = Head;
        Head = b;
        ++Count;
    }
    void* Pop() {
        TBlock* b = Head;
        Head = b->Next;
        --Count;
        return b;
    }
    // Moves the first ACount blocks (at most all) onto ATo.
    void MoveTo(TList& ATo, size_t ACount) {
        while (ACount-- > 0 && Head) ATo.Push(Pop());
    }
};

// Room not yet carved into blocks.
struct TBump {
    char* Next = nullptr;
    size_t Left = 0;

    void* Carve(size_t ABytes) {
        if (Left < ABytes) {
            // A new slab; what the caller did not take of the old one is
            // lost. Slabs are never freed.
            Next = static_cast<char*>(::operator new(kSlabBytes));
            Left = kSlabBytes;
        }
        void* b = Next;
        Next += ABytes;
        Left -= ABytes;
        return b;
    }
};

size_t ClassOf(size_t ABytes) { return (ABytes + kGranule - 1) / kGranule - 1; }
size_t BytesOf(size_t AClass) { return (AClass + 1) * kGranule; }

// The lists every thread refills from and hands back to. Never destroyed:
// objects freed during static destruction still come back here.
struct TShared {
    std::mutex Lock;  // guards Lists and Bump
    TList Lists[kClasses];
    TBump Bump;
};

TShared& Shared() {
    static TShared* shared = new TShared;
    return *shared;
}

// A thread's own lists. Plain data, constant-initialised, never destroyed,
// so a block freed while the thread ends (or after) still finds it; once
// Gone is set every call goes to the shared lists instead.
struct TCache {
    TList Lists[kClasses];
    TBump Bump;
    bool Registered;
    bool Gone;
};

thread_local TCache tCache{};

// Hands a thread's blocks to the shared lists when the thread ends.
struct TFlusher {
    void Touch() {}
    ~TFlusher() {
        TCache& t = tCache;
        TShared& s = Shared();
        std::lock_guard<std::mutex> guard(s.Lock);
        for (size_t c = 0; c < kClasses; ++c) t.Lists[c].MoveTo(s.Lists[c], t.Lists[c].Count);
        // The uncarved room goes back as blocks of the largest size.
        while (t.Bump.Left >= kGranule) {
            const size_t c = ClassOf(t.Bump.Left < TqzPDObjectPool::kMaxPooled ? t.Bump.Left
                                                                               : TqzPDObjectPool::kMaxPooled);
            s.Lists[c].Push(t.Bump.Carve(BytesOf(c)));
        }
        t.Gone = true;
    }
};

thread_local TFlusher tFlusher;

void* AllocateShared(size_t AClass) {
    TShared& s = Shared();
    std::lock_guard<std::mutex> guard(s.Lock);
    if (s.Lists[AClass].Head) return s.Lists[AClass].Pop();
    return s.Bump.Carve(BytesOf(AClass));
}

void FreeShared(void* ABlock, size_t AClass) {
    TShared& s = Shared();
    std::lock_guard<std::mutex> guard(s.Lock);
    s.Lists[AClass].Push(ABlock);
}

void* Refill(TCache& t, size_t AClass) {
    if (t.Gone) return AllocateShared(AClass);
    if (!t.Registered) {
        t.Registered = true;
        tFlusher.Touch();  // constructs it, so it runs when the thread ends
    }
    TList& local = t.Lists[AClass];
    {
        TShared& s = Shared();
        std::lock_guard<std::mutex> guard(s.Lock);
        s.Lists[AClass].MoveTo(local, kRefill);
    }
    if (local.Head) return local.Pop();
    const size_t bytes = BytesOf(AClass);
    // The tail of the slab too small for this size becomes a block of its own size.
    if (t.Bump.Left < bytes && t.Bump.Left >= kGranule) t.Lists[ClassOf(t.Bump.Left)].Push(t.Bump.Carve(t.Bump.Left));
    return t.Bump.Carve(bytes);
}

}  // namespace

namespace TqzPDObjectPool {

void* Allocate(size_t ABytes) {
    if (ABytes > kMaxPooled) return ::operator new(ABytes);
    const size_t c = ClassOf(ABytes == 0 ? 1 : ABytes);
    TCache& t = tCache;
    if (t.Lists[c].Head) return t.Lists[c].Pop();
    return Refill(t, c);
}

void Free(void* ABlock, size_t ABytes) noexcept {
    if (!ABlock) return;
    if (ABytes > kMaxPooled) {
        ::operator delete(ABlock);
        return;
    }
    const size_t c = ClassOf(ABytes == 0 ? 1 : ABytes);
    TCache& t = tCache;
    if (t.Gone) {
        FreeShared(ABlock, c);
        return;
    }
    TList& local = t.Lists[c];
    local.Push(ABlock);
    if (local.Count > kKeepLocal) {
        TShared& s = Shared();
        std::lock_guard<std::mutex> guard(s.Lock);
        local.MoveTo(s.Lists[c], kKeepLocal / 2);
    }
}

}  // namespace TqzPDObjectPool

#endif
