#pragma once
// Intrusive shared ownership over objects that count their own references
// (IncRef/DecRef, created with a count of 1): streams and the element stores
// of arrays and dictionaries. The handle that lets go of the last count
// deletes the object, so no holder frees by hand.

#include <cstddef>
#include <type_traits>
#include <utility>

template <class T>
class TqzRef {
public:
    TqzRef() = default;
    TqzRef(std::nullptr_t) {}

    // Takes over the count the object already carries (a fresh object).
    static TqzRef adopt(T* AObject) {
        TqzRef r;
        r.FPtr = AObject;
        return r;
    }
    // Adds a count of its own.
    static TqzRef share(T* AObject) {
        if (AObject) AObject->IncRef();
        return adopt(AObject);
    }

    TqzRef(const TqzRef& AOther) : FPtr(AOther.FPtr) {
        if (FPtr) FPtr->IncRef();
    }
    TqzRef(TqzRef&& AOther) noexcept : FPtr(std::exchange(AOther.FPtr, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    TqzRef(const TqzRef<U>& AOther) : FPtr(AOther.get()) {
        if (FPtr) FPtr->IncRef();
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    TqzRef(TqzRef<U>&& AOther) noexcept : FPtr(AOther.detach()) {}

    TqzRef& operator=(TqzRef AOther) noexcept {
        std::swap(FPtr, AOther.FPtr);
        return *this;
    }
    ~TqzRef() { reset(); }

    void reset() {
        T* p = std::exchange(FPtr, nullptr);
        if (p && p->DecRef() <= 0) delete p;
    }
    // Gives up the count without releasing it; the caller now holds it.
    T* detach() { return std::exchange(FPtr, nullptr); }

    T* get() const { return FPtr; }
    T* operator->() const { return FPtr; }
    T& operator*() const { return *FPtr; }
    explicit operator bool() const { return FPtr != nullptr; }
    friend bool operator==(const TqzRef& A, const TqzRef& B) { return A.FPtr == B.FPtr; }

private:
    T* FPtr = nullptr;
};

// Creates a counted object and hands out its first count.
template <class T, class... Args>
TqzRef<T> TqzMakeRef(Args&&... AArgs) {
    return TqzRef<T>::adopt(new T(std::forward<Args>(AArgs)...));
}
