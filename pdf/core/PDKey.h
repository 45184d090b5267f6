#pragma once
// Dictionary keys in eight bytes. PDF files spell the same few hundred names
// over and over (/Type, /Parent, /MediaBox, /Resources ...): such a key
// points into one table of well-known names, shared by every dictionary of
// every document and never freed; any other key owns a small block of its
// own bytes. The table is built once, on first use, and never changes
// after, so reading it needs no lock.

#include <cstdint>
#include <string>
#include <string_view>

// The shared copy of AText when it is a well-known name, else nullptr.
const std::string* FindWellKnownName(std::string_view AText);

class TqzPDKey {
public:
    TqzPDKey() = default;
    explicit TqzPDKey(std::string_view AText);
    TqzPDKey(const TqzPDKey& AOther) : TqzPDKey(AOther.View()) {}
    TqzPDKey(TqzPDKey&& AOther) noexcept : FBits(AOther.FBits) { AOther.FBits = 0; }
    TqzPDKey& operator=(const TqzPDKey& AOther) {
        if (this != &AOther) *this = TqzPDKey(AOther);
        return *this;
    }
    TqzPDKey& operator=(TqzPDKey&& AOther) noexcept {
        std::swap(FBits, AOther.FBits);
        return *this;
    }
    ~TqzPDKey() { Release(); }

    std::string_view View() const;
    std::string Str() const { return std::string(View()); }
    bool IsShared() const { return (FBits & kOwned) == 0; }

private:
    void Release();

    // 0: the empty key. Low bit clear: a std::string of the shared table;
    // set: an owned block, a 32-bit length followed by the bytes.
    static constexpr uintptr_t kOwned = 1;
    uintptr_t FBits = 0;
};
