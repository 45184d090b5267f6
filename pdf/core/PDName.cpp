/*
 * Converts name text between its escaped file form and plain bytes, and manages the one tagged
 * word in which a name keeps its value. Construction decodes the text and hands it to Store, while
 * Clone and Assign pass text that is already decoded. Store and the destructor both go through
 * Release, so an owned string is destroyed once.
 */
#include "PDName.h"

#include "PDKey.h"
#include "PDObjectPool.h"

#include <new>

namespace {
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
}  // namespace

std::string DecodePDFName(std::string_view AText) {
    if (AText.find('#') == std::string_view::npos) return std::string(AText);
    std::string out;
    out.reserve(AText.size());
    for (size_t i = 0; i < AText.size(); ++i) {
        if (AText[i] != '#') {
            out.push_back(AText[i]);
            continue;
        }
        if (i + 2 >= AText.size()) {
            // Fewer than two characters follow: drop the "#", keep the rest.
            out.append(AText.substr(i + 1));
            break;
        }
        int hi = hexDigit(AText[i + 1]), lo = hexDigit(AText[i + 2]);
        if (hi >= 0 && lo >= 0) out.push_back(static_cast<char>(hi << 4 | lo));
        // Skips both characters even when they are not hex: "A#20B" gives "A B", but "A#G1B" gives
        // "AB".
        i += 2;
    }
    return out;
}

std::string EncodePDFName(std::string_view AText) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(AText.size());
    for (char ch : AText) {
        // Unsigned, so that a byte such as 0xE9 indexes kHex with 14 and 9, giving "#E9", not with
        // a negative number.
        const auto b = static_cast<uint8_t>(ch);
        // Only "!" to "~" stand for themselves, less the delimiters and the
        // escape sign itself: any other byte is white space, a delimiter or
        // undefined to some reader (qpdf ends a name at a vertical tab).
        const bool escaped = b < 0x21 || b > 0x7E || std::string_view("#%()/<>[]{}").find(ch) != std::string_view::npos;
        if (!escaped) {
            out.push_back(ch);
            continue;
        }
        out.push_back('#');
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    }
    return out;
}

TqzPDObjectPtr TqzPDName::Clone() {
    auto copy = std::make_unique<TqzPDName>(std::string_view(), FObjNumber, GetGenNumber());
    copy->Store(GetValue());
    copy->FIsChanged = FIsChanged;
    return copy;
}

void TqzPDName::Assign(TqzPDBaseObject* ASourceObj) {
    AssignNumbers(ASourceObj);
    // A null or non-name source leaves the value as it was.
    if (ASourceObj && ASourceObj->IsName() && ASourceObj != this) Store(static_cast<TqzPDName*>(ASourceObj)->GetValue());
}

// AValue is a copy, so text taken from this name's own GetValue survives the Release.
void TqzPDName::Store(std::string AValue) {
    Release();
    static const std::string* const kEmpty = new std::string;  // never destroyed, as the table
    if (AValue.empty()) FValue = reinterpret_cast<uintptr_t>(kEmpty);
    else if (const std::string* shared = FindWellKnownName(AValue)) FValue = reinterpret_cast<uintptr_t>(shared);
    else FValue = reinterpret_cast<uintptr_t>(new (TqzPDObjectPool::Allocate(sizeof(std::string)))
                                                   std::string(std::move(AValue))) | kOwned;
}

void TqzPDName::Release() {
    // Pool blocks are aligned to 8, which leaves bit 0 free as the ownership mark; an unmarked
    // pointer is shared and must not be destroyed.
    if (FValue & kOwned) {
        auto* own = reinterpret_cast<std::string*>(FValue & ~kOwned);
        own->~basic_string();
        TqzPDObjectPool::Free(own, sizeof(std::string));
    }
    // GetValue must not be called until Store sets a pointer again.
    FValue = 0;
}

