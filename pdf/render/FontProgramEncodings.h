#pragma once
// What was learnt of embedded font programs, kept per document by the
// program's stream object: what Type 1 and CFF programs say of their own
// encoding, and what tells a program's bytes apart (hash and length). A page
// lets its fonts go once it is drawn, and the next page that uses the same
// font makes it again: without this, every such page would inflate and
// parse the whole program just to learn the names its codes stand for, or
// to find the face already made from it.

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

class TqzPDBaseObject;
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

private:
    // FLock guards FNames and FFileIds: pages of one document may be drawn on more than
    // one thread.
    mutable std::mutex FLock;
    // By object number and the stream object itself, so an object that was
    // replaced is not taken for the program that was read.
    std::map<std::pair<uint32_t, const TqzPDBaseObject*>, TNames> FNames;
    std::map<std::pair<uint32_t, const TqzPDBaseObject*>, std::pair<uint64_t, uint64_t>> FFileIds;
};
