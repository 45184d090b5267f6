#pragma once
// What was learnt of embedded font programs, kept per document by the
// program's stream object: what Type 1 and CFF programs say of their own
// encoding, and what tells a program's bytes apart (hash and length). A page
// lets its fonts go once it is drawn, and the next page that uses the same
// font makes it again: without this, every such page would inflate and
// parse the whole program just to learn the names its codes stand for, or
// to find the face already made from it. The fonts' ToUnicode maps are kept
// the same way, parsed once and shared by every font that reads them.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class TqzPDBaseObject;
class TqzPDCMapParser;
struct TqzFontFileId;

// The hash and length of a font program's bytes.
TqzFontFileId FontFileIdOf(std::span<const uint8_t> ABytes);

class TqzFontProgramEncodings {
public:
    // The codes a program names, with their glyph names.
    using TNames = std::vector<std::pair<uint8_t, std::string>>;

    // What was kept for the program stream AProgram (object number
    // AObjNumber); nothing when it was not read yet.
    std::optional<TNames> Find(uint32_t AObjNumber, const TqzPDBaseObject* AProgram) const;
    void Keep(uint32_t AObjNumber, const TqzPDBaseObject* AProgram, TNames ANames);
    size_t Size() const;

    // What tells the bytes of the program stream AProgram apart; nothing
    // when it was not read yet.
    std::optional<TqzFontFileId> FindFileId(uint32_t AObjNumber, const TqzPDBaseObject* AProgram) const;
    void KeepFileId(uint32_t AObjNumber, const TqzPDBaseObject* AProgram, const TqzFontFileId& AId);

    // Programs kept at most; the memo starts again when more are met.
    static constexpr size_t kMaxPrograms = 1024;

    // The ToUnicode map parsed from AText (a map's decoded bytes) with
    // usecmap parents from the CMap folder ASetting; nullptr when no map of
    // these bytes was parsed yet. Kept by what the map says, not by the
    // object it came from: a stream changed in place, or a new object where
    // a freed one was, can never be taken for the map read before.
    std::shared_ptr<const TqzPDCMapParser> FindToUnicode(std::string_view AText, std::string_view ASetting) const;
    void KeepToUnicode(std::string_view AText, std::string_view ASetting,
                       std::shared_ptr<const TqzPDCMapParser> AParsed);
    // Maps kept, and their entries (single codes and ranges) and bytes as
    // counted against kMaxToUnicodeEntries and kMaxToUnicodeBytes: past
    // either the memo starts again, so a document of many large maps keeps
    // no more than that at a time.
    size_t ToUnicodeCount() const;
    static constexpr size_t kMaxToUnicodeEntries = size_t{1} << 16;
    static constexpr size_t kMaxToUnicodeBytes = size_t{4} << 20;

private:
    // FLock guards FNames and FFileIds: pages of one document may be drawn on more than
    // one thread.
    mutable std::mutex FLock;
    // By object number and the stream object itself, so an object that was
    // replaced is not taken for the program that was read.
    std::map<std::pair<uint32_t, const TqzPDBaseObject*>, TNames> FNames;
    std::map<std::pair<uint32_t, const TqzPDBaseObject*>, std::pair<uint64_t, uint64_t>> FFileIds;
    // FLock guards these too.
    // Keyed by the CMap folder, a NUL, and the map's bytes.
    std::unordered_map<std::string, std::shared_ptr<const TqzPDCMapParser>> FToUnicode;
    size_t FToUnicodeEntries = 0;
    size_t FToUnicodeBytes = 0;
};
