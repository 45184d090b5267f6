/*
 * Memoises three things under one mutex: glyph names and file ids, looked up by object number and
 * stream address, and parsed ToUnicode maps, looked up by content. Callers try a Find method first
 * and, on a miss, do the work themselves and hand the result to the matching Keep method. Nothing
 * is evicted singly: a store that would pass its limit is emptied whole, so an earlier hit may
 * later miss.
 */
#include "FontProgramEncodings.h"

#include "PDCMap.h"
#include "PDFont.h"

#include <functional>
#include <string_view>

TqzFontFileId FontFileIdOf(std::span<const uint8_t> ABytes) {
    const std::string_view bytes(reinterpret_cast<const char*>(ABytes.data()), ABytes.size());
    return {static_cast<uint64_t>(std::hash<std::string_view>{}(bytes)), static_cast<uint64_t>(ABytes.size())};
}

std::optional<TqzFontProgramEncodings::TNames> TqzFontProgramEncodings::Find(uint32_t AObjNumber,
                                                                           const TqzPDBaseObject* AProgram) const {
    std::lock_guard lock(FLock);
    // Returns a copy, so the names stay valid after the lock is released and the store is cleared.
    if (auto it = FNames.find({AObjNumber, AProgram}); it != FNames.end()) return it->second;
    return std::nullopt;
}

void TqzFontProgramEncodings::Keep(uint32_t AObjNumber, const TqzPDBaseObject* AProgram, TNames ANames) {
    std::lock_guard lock(FLock);
    // Tested before inserting, so the store never passes 1024 entries; at 1024, the next call
    // leaves just its own entry.
    if (FNames.size() >= kMaxPrograms) FNames.clear();
    FNames.insert_or_assign({AObjNumber, AProgram}, std::move(ANames));
}

size_t TqzFontProgramEncodings::Size() const {
    std::lock_guard lock(FLock);
    return FNames.size();
}

std::optional<TqzFontFileId> TqzFontProgramEncodings::FindFileId(uint32_t AObjNumber,
                                                                const TqzPDBaseObject* AProgram) const {
    std::lock_guard lock(FLock);
    if (auto it = FFileIds.find({AObjNumber, AProgram}); it != FFileIds.end())
        return TqzFontFileId{it->second.first, it->second.second};
    return std::nullopt;
}

void TqzFontProgramEncodings::KeepFileId(uint32_t AObjNumber, const TqzPDBaseObject* AProgram,
                                         const TqzFontFileId& AId) {
    std::lock_guard lock(FLock);
    if (FFileIds.size() >= kMaxPrograms) FFileIds.clear();
    FFileIds.insert_or_assign({AObjNumber, AProgram}, std::pair{AId.Hash, AId.Size});
}

namespace {

// The NUL keeps folder "ab" with text "c" apart from folder "a" with text "bc".
std::string ToUnicodeKey(std::string_view AText, std::string_view ASetting) {
    std::string key;
    key.reserve(ASetting.size() + 1 + AText.size());
    key.append(ASetting).push_back('\0');
    key.append(AText);
    return key;
}

// The extra 1 gives even an empty map a cost, so the entry limit also bounds how many maps are
// held.
size_t EntriesOf(const TqzPDCMapParser& AParsed) { return AParsed.GetCIDCount() + AParsed.GetCodeCount() + 1; }

}  // namespace

std::shared_ptr<const TqzPDCMapParser> TqzFontProgramEncodings::FindToUnicode(std::string_view AText,
                                                                             std::string_view ASetting) const {
    const std::string key = ToUnicodeKey(AText, ASetting);
    std::lock_guard lock(FLock);
    if (auto it = FToUnicode.find(key); it != FToUnicode.end()) return it->second;
    return nullptr;
}

void TqzFontProgramEncodings::KeepToUnicode(std::string_view AText, std::string_view ASetting,
                                            std::shared_ptr<const TqzPDCMapParser> AParsed) {
    if (!AParsed) return;
    const size_t entries = EntriesOf(*AParsed);
    std::string key = ToUnicodeKey(AText, ASetting);
    const size_t bytes = key.size();
    // A map too big on its own is turned away here, before it could empty the store for nothing.
    if (entries > kMaxToUnicodeEntries || bytes > kMaxToUnicodeBytes) return;
    std::lock_guard lock(FLock);
    // The first map kept stays, and the totals count each key once.
    if (FToUnicode.contains(key)) return;
    // With 60000 entries held, 6000 more would make 66000, over 65536, so the store restarts with
    // 6000.
    if (FToUnicodeEntries + entries > kMaxToUnicodeEntries || FToUnicodeBytes + bytes > kMaxToUnicodeBytes) {
        FToUnicode.clear();
        FToUnicodeEntries = 0;
        FToUnicodeBytes = 0;
    }
    FToUnicode.emplace(std::move(key), std::move(AParsed));
    FToUnicodeEntries += entries;
    FToUnicodeBytes += bytes;
}

size_t TqzFontProgramEncodings::ToUnicodeCount() const {
    std::lock_guard lock(FLock);
    return FToUnicode.size();
}
