#pragma once
// A list of UTF-16 strings, each with an optional attached object: the lines
// a search or text-export device delivers for a page, kept for results and
// written to files. Indexes outside the list are forgiven everywhere: reads
// give an empty string or no object, writes are ignored (or append, at the
// count).
//
// An object handed over as a std::unique_ptr belongs to its entry and is
// freed with it (on Delete, Clear, replacement or the list's end); an object
// handed over by plain pointer stays its caller's. OwnsObjects records which
// of the two the list's maker meant to use.

#include "qzObject.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TqzPlatformStream;

class TqzWideStringList {
public:
    // Compares entries Index1 and Index2 of the list: negative, 0 or positive.
    using TCompare = std::function<int(TqzWideStringList& List, int32_t Index1, int32_t Index2)>;

    explicit TqzWideStringList(bool OwnsObjects = true) : FOwnsObject(OwnsObjects) {}
    virtual ~TqzWideStringList() = default;
    TqzWideStringList(const TqzWideStringList&) = delete;
    TqzWideStringList& operator=(const TqzWideStringList&) = delete;

    void Clear() { FWideStringList.clear(); }
    int32_t Add(std::u16string_view S);
    int32_t AddObject(std::u16string_view S, TqzObject* AObject);
    int32_t AddObject(std::u16string_view S, std::unique_ptr<TqzObject> AObject);
    // A negative index is ignored; past the count, empty entries fill the gap.
    void Insert(int32_t Index, std::u16string_view S);
    // Always returns an empty string.
    std::u16string Delete(int32_t Index);
    std::u16string Get(int32_t Index) const;
    void Put(int32_t Index, std::u16string_view S);
    TqzObject* qzGetObject(int32_t Index) const;
    void qzPutObject(int32_t Index, TqzObject* Value);
    void qzPutObject(int32_t Index, std::unique_ptr<TqzObject> Value);
    int32_t GetCount() const { return static_cast<int32_t>(FWideStringList.size()); }
    bool GetOwnsObjects() const { return FOwnsObject; }
    int32_t IndexOf(std::u16string_view S) const;
    // ASCII letters compare without case.
    int32_t IndexOfIgnoreCase(std::u16string_view S) const;
    void Swap(int32_t Index1, int32_t Index2);
    // Quicksort: the order of equal entries is not kept.
    virtual void CustomSort(const TCompare& Compare);
    // Each entry and CR LF, UTF-16 little endian, no byte-order mark.
    bool SaveToFile(const std::filesystem::path& AFileName) const;
    void SaveToStream(TqzPlatformStream& AStream) const;
    // Each entry in the Windows-1252 code page ('?' for what it lacks) and CR LF.
    void SaveToStreamA(TqzPlatformStream& AStream) const;

private:
    struct Entry {
        std::u16string Text;
        TqzObject* Object = nullptr;
        std::unique_ptr<TqzObject> Owned;  // Object, when the entry owns it
    };
    bool InRange(int32_t Index) const { return Index >= 0 && Index < GetCount(); }
    void QuickSort(int32_t L, int32_t R, const TCompare& Compare);

    std::vector<Entry> FWideStringList;
    bool FOwnsObject = true;
};
