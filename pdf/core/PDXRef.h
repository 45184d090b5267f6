#pragma once
// Finds the objects of a PDF file: locates the last "startxref", reads the
// cross-reference sections (tables and streams) along the /Prev chain into
// one table, keeps the newest trailer, and fetches objects by number, parsed
// at their offset or taken out of an object stream. There is no repair: a
// malformed section ends the chain and the entries read so far are used.
//
// Hostile input is bounded: sections already read are not read again (so
// /Prev and /XRefStm loops end), entry counts must fit in the bytes that
// would hold them, /W fields are 0 to 8 bytes, fetches nest only a few deep
// and never re-enter an object being fetched, and objects come out of an
// object stream only through an entry that places it in the file.

#include "BaseStream.h"
#include "PDBaseObject.h"
#include "PDObjectSource.h"
#include "PDXRefEntry.h"

#include <deque>
#include <memory>
#include <set>
#include <unordered_set>
#include <string>
#include <vector>

class TqzPDDictionary;
class TqzPDStream;
class TqzPDXRef;

// The parsed members of one object stream.
class TqzObjectStream : public TqzObject {
public:
    // Fetches object AObjStreamNum through AXRef, decodes it and reads its
    // header; a member is parsed on its first GetObject and kept. A
    // malformed object stream holds no members.
    TqzObjectStream(TqzPDXRef* AXRef, uint32_t AObjStreamNum);

    // A clone of member AObjectIndex, or an error token when the index is out
    // of range or the member's number is not AObjNumber.
    TqzPDObjectPtr GetObject(int32_t AObjectIndex, uint32_t AObjNumber);
    uint32_t GetObjStrNum() const { return FObjStrNum; }
    int32_t GetNoObjects() const { return static_cast<int32_t>(FPDFObjects.size()); }

    // Decoded object streams larger than this are not read.
    static constexpr size_t kMaxDecodedSize = 64u << 20;

private:
    uint32_t FObjStrNum;
    TqzPDXRef* FXRef = nullptr;  // the owner of this cache entry
    // The decoded stream and each member's start and length in it.
    TqzBaseStreamRef FData;
    std::vector<std::pair<int64_t, int64_t>> FBounds;
    // Members as parsed (null until first asked for), and the numbers the
    // header gives them.
    std::vector<TqzPDObjectPtr> FPDFObjects;
    std::vector<uint32_t> FObjNumbers;
};

class TqzPDXRef : public TqzObject {
public:
    // AStream is a window over the whole file.
    TqzPDXRef(TqzPDObjectSource* AParentDoc, TqzBaseStreamRef AStream);
    ~TqzPDXRef() override;

    // Reads the whole chain; false when a malformed section was met.
    bool GenerateTable();
    // Offset after the last "startxref" of the file (found once, then kept).
    // Raises ExInvalidPDFFile for an empty file, ExStartXrefNotFound when
    // there is no usable keyword.
    int64_t GetStartXref();
    // Object ANum, owned by the caller; an error token when it cannot be had.
    TqzPDObjectPtr Fetch(uint32_t ANum);
    // Where "%PDF-" stands in the file when bytes come before it (within
    // the first KiB): offsets of the file count from there. 0 otherwise, and
    // also when the file's offsets plainly count from its first byte.
    int64_t GetHeaderOffset() const { return FHeaderOffset; }

    TqzPDXRefEntry* GetEntry(size_t Index);
    // Copies the three fields of Value into entry Index, growing the table.
    void SetEntry(size_t Index, const TqzPDXRefEntry& Value);
    void AddEntry(const TqzPDXRefEntry& Value) { FEntries.push_back(Value); }
    void AddDefaultEntries(size_t TillCount);
    bool IsEntryFree(size_t Index) const;
    size_t GetSize() const { return FEntries.size(); }

    TqzPDDictionary* GetTrailorDict() const { return FTrailerDict.get(); }
    TqzPDObjectSource* GetParentDoc() const { return FParentDoc; }
    TqzBaseStream* GetStream() const { return FStream.get(); }
    bool GetOk() const { return FOk; }
    bool GetWriteAsStream() const { return FWriteAsStream; }
    bool GetChanged() const { return FChanged; }
    uint32_t GetLastObjectNumber() const { return FLastObjectNumber; }
    void SetLastObjectNumber(uint32_t Value) { FLastObjectNumber = Value; }
    int32_t GetStartObjectNumber() const { return FStartObjectNumber; }
    void SetStartObjectNumber(int32_t Value) { FStartObjectNumber = Value; }

    // Writing. Runs of consecutive entries filled by this save, as (first
    // object number, count).
    std::vector<std::pair<uint32_t, uint32_t>> GetSubsections() const;
    // "xref", then for each run its line and its 20-byte rows.
    std::string TableText() const;
    // Writes TableText to Stream (only when an entry was set); always false.
    bool SaveToStream(TqzStream* Stream);

    // Never more entries than this, however large a file claims to be.
    static constexpr size_t kMaxEntries = 8388608;
    // The entries this file could hold (bounded by its size and kMaxEntries):
    // a /Size past it is not taken at its word.
    size_t EntryLimit() const;
    // Fetches started while another is under way (a /Length reference inside
    // a stream being read, an object stream) nest at most this deep.
    static constexpr int kMaxFetchDepth = 16;
    // Decoded object streams kept for further members.
    static constexpr size_t kObjectStreamCache = 4;

private:
    friend class TqzObjectStream;
    // Reads one section; APrev receives its /Prev. True when a /Prev follows.
    bool ReadXRefSection(int64_t AOffset, int64_t& APrev);
    bool ReadXRefTable(class TqzPDParser& AParser, int64_t& APrev);
    bool ReadXRefStream(TqzPDStream& AStream, int64_t& APrev);
    bool ReadXRefRows(const std::string& AData, size_t& APos, const int (&AW)[3], int64_t AFirst,
                      int64_t ACount);
    // Room for entries 0 .. ANeeded - 1; false when that exceeds the bounds.
    bool Grow(int64_t ANeeded);
    void StoreEntry(size_t AIndex, const TqzPDXRefEntry& AEntry);
    TqzPDObjectPtr FetchAt(uint32_t ANum, const TqzPDXRefEntry& AEntry);
    TqzPDObjectPtr FetchUncompressed(uint32_t ANum, const TqzPDXRefEntry& AEntry);
    TqzPDObjectPtr FetchCompressed(uint32_t ANum, const TqzPDXRefEntry& AEntry);
    TqzObjectStream* GetObjectStream(uint32_t ANum);
    int64_t FindHeaderOffset(int64_t AStartXref);
    // A cross-reference table or stream starts at the file position APos.
    bool SectionAt(int64_t APos);

    bool FWriteAsStream = false;
    std::vector<TqzPDXRefEntry> FEntries;
    int64_t FStartXref = 0;
    bool FHaveStartXref = false;
    TqzBaseStreamRef FStream;
    std::unique_ptr<TqzPDDictionary> FTrailerDict;
    bool FOk = true;
    int32_t FXRefEntriesCount = 0;
    std::deque<std::unique_ptr<TqzObjectStream>> FObjectStreams;  // newest first
    bool FChanged = false;
    TqzPDObjectSource* FParentDoc;
    int32_t FStartObjectNumber = 0;
    uint32_t FLastObjectNumber = 0;

    std::set<int64_t> FSectionsRead;
    // Entries the current table filled as free: its /XRefStm may place them.
    std::unordered_set<size_t> FFreeFromTable;
    bool FInXRefStm = false;
    std::vector<uint32_t> FFetching;  // objects whose fetch is under way (a few at most)
    int64_t FFileSize = 0;
    int64_t FHeaderOffset = 0;
};
