/*
 * Keeps a list of UTF-16 strings, each with an optional object that its entry either merely points
 * to or also owns. Object is the pointer handed out, and Owned is set only when the entry must
 * destroy it. Sorting and swapping move whole entries, so text, object and ownership stay
 * together. The save methods write each text followed by a line break, as UTF-16 or as single
 * bytes.
 */
#include "qzWidestrings.h"

#include "PlatformStream.h"
#include "qzCommon.h"

#include <algorithm>
#include <array>
#include <fstream>

namespace {

// Folds A to Z only, so accented letters that differ in case stay different.
char16_t AsciiLower(char16_t C) { return C >= u'A' && C <= u'Z' ? static_cast<char16_t>(C + 32) : C; }

uint8_t ToCp1252(char16_t C) {
    const int code = WinAnsiCode(C);
    return code < 0 ? uint8_t('?') : static_cast<uint8_t>(code);
}

// Low byte first and no byte order mark: "A" becomes 41 00 0D 00 0A 00.
std::string Utf16Bytes(const std::u16string& Text) {
    std::string out;
    out.reserve(Text.size() * 2 + 4);
    for (char16_t c : Text + u"\r\n") {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}

void WriteAll(TqzPlatformStream& AStream, std::string_view Bytes) {
    AStream.Write(std::span(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size()));
}

}  // namespace

int32_t TqzWideStringList::Add(std::u16string_view S) {
    FWideStringList.push_back({std::u16string(S), nullptr, nullptr});
    return GetCount() - 1;
}

int32_t TqzWideStringList::AddObject(std::u16string_view S, TqzObject* AObject) {
    FWideStringList.push_back({std::u16string(S), AObject, nullptr});
    return GetCount() - 1;
}

int32_t TqzWideStringList::AddObject(std::u16string_view S, std::unique_ptr<TqzObject> AObject) {
    // Taken before the move below empties AObject.
    TqzObject* object = AObject.get();
    FWideStringList.push_back({std::u16string(S), object, std::move(AObject)});
    return GetCount() - 1;
}

void TqzWideStringList::Insert(int32_t Index, std::u16string_view S) {
    // An index past the end is padded with empty entries: with 2 entries, Insert(5, S) adds empty
    // ones at 2, 3 and 4, then puts S at 5.
    if (Index < 0) return;
    while (GetCount() < Index) Add(u"");
    FWideStringList.insert(FWideStringList.begin() + Index, Entry{std::u16string(S), nullptr, nullptr});
}

std::u16string TqzWideStringList::Delete(int32_t Index) {
    // Erasing the entry destroys an object it owns; one it only points to is left alone.
    if (InRange(Index)) FWideStringList.erase(FWideStringList.begin() + Index);
    return {};
}

std::u16string TqzWideStringList::Get(int32_t Index) const {
    return InRange(Index) ? FWideStringList[static_cast<size_t>(Index)].Text : std::u16string();
}

void TqzWideStringList::Put(int32_t Index, std::u16string_view S) {
    // The index just past the end appends; other indices outside the list are ignored.
    if (Index == GetCount())
        Add(S);
    else if (InRange(Index))
        FWideStringList[static_cast<size_t>(Index)].Text = S;
}

TqzObject* TqzWideStringList::qzGetObject(int32_t Index) const {
    return InRange(Index) ? FWideStringList[static_cast<size_t>(Index)].Object : nullptr;
}

void TqzWideStringList::qzPutObject(int32_t Index, TqzObject* Value) {
    if (Index == GetCount()) {
        AddObject(u"", Value);
    } else if (InRange(Index)) {
        Entry& e = FWideStringList[static_cast<size_t>(Index)];
        // Must come before the reset: if the entry owns this very object, the reset would destroy
        // it and leave Object dangling.
        if (e.Object == Value) return;
        e.Owned.reset();
        e.Object = Value;
    }
}

void TqzWideStringList::qzPutObject(int32_t Index, std::unique_ptr<TqzObject> Value) {
    if (Index == GetCount()) {
        AddObject(u"", std::move(Value));
    } else if (InRange(Index)) {
        Entry& e = FWideStringList[static_cast<size_t>(Index)];
        if (e.Object == Value.get()) {
            // Already there: owned by the entry from now on, never twice.
            if (e.Owned) (void)Value.release();
            else e.Owned = std::move(Value);
            return;
        }
        e.Object = Value.get();
        e.Owned = std::move(Value);
    }
}

int32_t TqzWideStringList::IndexOf(std::u16string_view S) const {
    for (int32_t i = 0; i < GetCount(); ++i)
        if (FWideStringList[static_cast<size_t>(i)].Text == S) return i;
    return -1;
}

int32_t TqzWideStringList::IndexOfIgnoreCase(std::u16string_view S) const {
    for (int32_t i = 0; i < GetCount(); ++i) {
        const std::u16string& t = FWideStringList[static_cast<size_t>(i)].Text;
        // Equal lengths are required first, because std::equal walks S for as many characters as t
        // has.
        if (t.size() == S.size() &&
            std::equal(t.begin(), t.end(), S.begin(), [](char16_t a, char16_t b) { return AsciiLower(a) == AsciiLower(b); }))
            return i;
    }
    return -1;
}

void TqzWideStringList::Swap(int32_t Index1, int32_t Index2) {
    if (InRange(Index1) && InRange(Index2))
        std::swap(FWideStringList[static_cast<size_t>(Index1)], FWideStringList[static_cast<size_t>(Index2)]);
}

void TqzWideStringList::CustomSort(const TCompare& Compare) {
    if (GetCount() > 1) QuickSort(0, GetCount() - 1, Compare);
}

// Sorts L to R in place around a pivot known by its position, since Compare takes indices rather
// than values. Entries that compare equal may change their order.
void TqzWideStringList::QuickSort(int32_t L, int32_t R, const TCompare& Compare) {
    int32_t i = 0;
    do {
        i = L;
        int32_t j = R;
        int32_t p = L + (R - L) / 2;
        do {
            // The bounds keep an inconsistent compare function inside the list.
            while (i < R && Compare(*this, i, p) < 0) ++i;
            while (j > L && Compare(*this, j, p) > 0) --j;
            if (i <= j) {
                if (i != j) Swap(i, j);
                // The pivot entry may just have been moved, so p follows it. With L = 0, R = 4 and
                // p = 2, swapping 0 and 2 makes p 0; otherwise later comparisons would use another
                // entry.
                if (p == i) p = j;
                else if (p == j) p = i;
                ++i;
                --j;
            }
        } while (i <= j);
        // Only the left part recurses; the right part, from i to R, is handled by the next round
        // of the outer loop.
        if (L < j) QuickSort(L, j, Compare);
        L = i;
    } while (i < R);
}

bool TqzWideStringList::SaveToFile(const std::filesystem::path& AFileName) const {
    std::ofstream out(AFileName, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    for (const Entry& e : FWideStringList) {
        const std::string bytes = Utf16Bytes(e.Text);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // Flushing first lets a failure to write buffered bytes show in the result. An empty list
    // leaves an empty file and returns true.
    return static_cast<bool>(out.flush());
}

void TqzWideStringList::SaveToStream(TqzPlatformStream& AStream) const {
    for (const Entry& e : FWideStringList) WriteAll(AStream, Utf16Bytes(e.Text));
}

void TqzWideStringList::SaveToStreamA(TqzPlatformStream& AStream) const {
    for (const Entry& e : FWideStringList) {
        std::string line;
        line.reserve(e.Text.size() + 2);
        // Each UTF-16 unit gives exactly one byte, with a question mark where WinAnsiCode returns
        // a negative code.
        for (char16_t c : e.Text) line.push_back(static_cast<char>(ToCp1252(c)));
        line += "\r\n";
        WriteAll(AStream, line);
    }
}
