#pragma once
// The element array of a container store, in sixteen bytes: a pointer, a
// 32-bit size and a 31-bit capacity. Its first block may be given by the
// owner (room allocated right behind the owner, so a store and its elements
// are one allocation); it moves to the heap only when it has to grow past
// that. Element addresses change when it grows, as with std::vector.

#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <utility>

template <class T>
class TqzPackedVector {
public:
    // AInline: ACapacity elements of raw room that outlive the vector.
    TqzPackedVector(T* AInline, uint32_t ACapacity) : FData(AInline), FCap(ACapacity) {}
    TqzPackedVector(const TqzPackedVector&) = delete;
    TqzPackedVector& operator=(const TqzPackedVector&) = delete;
    ~TqzPackedVector() {
        clear();
        if (FOnHeap) ::operator delete(FData);
    }

    size_t size() const { return FSize; }
    bool empty() const { return FSize == 0; }
    size_t capacity() const { return FCap; }
    T* begin() { return FData; }
    T* end() { return FData + FSize; }
    const T* begin() const { return FData; }
    const T* end() const { return FData + FSize; }
    T& operator[](size_t AIndex) { return FData[AIndex]; }
    const T& operator[](size_t AIndex) const { return FData[AIndex]; }
    T& back() { return FData[FSize - 1]; }

    void reserve(size_t ACount) {
        if (ACount > FCap) Relocate(ACount);
    }
    template <class... Args>
    T& emplace_back(Args&&... AArgs) {
        if (FSize == FCap) Relocate(Grown());
        T* slot = new (FData + FSize) T{std::forward<Args>(AArgs)...};
        ++FSize;
        return *slot;
    }
    void push_back(T&& AValue) { emplace_back(std::move(AValue)); }
    // Inserts before APos (begin() .. end()); returns the new element.
    T* insert(T* APos, T&& AValue) {
        const size_t at = static_cast<size_t>(APos - FData);
        emplace_back(std::move(AValue));
        for (size_t i = FSize - 1; i > at; --i) std::swap(FData[i], FData[i - 1]);
        return FData + at;
    }
    void erase(T* APos) {
        for (T* p = APos; p + 1 < end(); ++p) *p = std::move(p[1]);
        FData[--FSize].~T();
    }
    void clear() {
        while (FSize > 0) FData[--FSize].~T();
    }

private:
    size_t Grown() const { return FCap < 4 ? 4 : static_cast<size_t>(FCap) * 2; }
    void Relocate(size_t ACount) {
        if (ACount > kMaxCapacity) throw std::length_error("container too large");
        T* fresh = static_cast<T*>(::operator new(ACount * sizeof(T)));
        for (uint32_t i = 0; i < FSize; ++i) {
            new (fresh + i) T(std::move(FData[i]));
            FData[i].~T();
        }
        if (FOnHeap) ::operator delete(FData);
        FData = fresh;
        FCap = static_cast<uint32_t>(ACount);
        FOnHeap = true;
    }

    static constexpr size_t kMaxCapacity = (size_t{1} << 31) - 1;

    T* FData;
    uint32_t FSize = 0;
    uint32_t FCap : 31;
    uint32_t FOnHeap : 1 = false;
};
