/*
 * Finds, reads and writes a PDF's cross-reference data and turns object numbers into parsed
 * objects. GenerateTable starts from the file's last "startxref" and walks the /Prev chain from
 * the newest section to the oldest, storing rows in a shared table where the first value stored
 * normally stays, so newer sections win. Fetch then uses a number's row to parse the object at its
 * file offset or take it from a cached object stream. Sections must be read before objects are
 * fetched, because both the rows and the header offset come from that pass. For saving, rows set
 * since loading are turned back into table text.
 */
#include "PDXRef.h"

#include "MemoryStream.h"
#include "PDArray.h"
#include "PDBaseExceptions.h"
#include "PDCommand.h"
#include "PDDictionary.h"
#include "PDError.h"
#include "PDInteger.h"
#include "PDLexer.h"
#include "PDParser.h"
#include "PDStream.h"
#include "PDValues.h"
#include "qzCommon.h"

#include <algorithm>
#include <charconv>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Must stay lower case: the search lowers the file's bytes but not this text.
constexpr std::string_view kStartXref = "startxref";
// Size of each window read from the file's end. Windows step back 994 bytes, so neighbours share
// 30: a keyword cut by a border is whole in the next window, with at least 22 bytes left there for
// the number.
constexpr size_t kTail = 1024;
// "%PDF-" may stand this far into a file.
constexpr size_t kHeaderWindow = 1024;

bool isWordByte(uint8_t c) { return std::isalnum(c) != 0; }

// Offset of the last whole-word, case-blind "startxref" in ABuf, or npos.
size_t findLastStartXref(std::string_view ABuf) {
    // Without this test the unsigned subtraction below would wrap round on a short buffer.
    if (ABuf.size() < kStartXref.size()) return std::string_view::npos;
    // The decrement sits in the condition, so the unsigned index can reach 0 without wrapping. In
    // a 12-byte buffer the body runs for 3, 2, 1 and 0.
    for (size_t i = ABuf.size() - kStartXref.size() + 1; i-- > 0;) {
        bool match = true;
        for (size_t k = 0; k < kStartXref.size() && match; ++k)
            match = std::tolower(static_cast<uint8_t>(ABuf[i + k])) == kStartXref[k];
        if (!match) continue;
        // The edges of the buffer count as word edges, so a keyword at the very start or end still
        // matches, while one inside a longer word does not.
        const bool before = i == 0 || !isWordByte(static_cast<uint8_t>(ABuf[i - 1]));
        const size_t end = i + kStartXref.size();
        const bool after = end >= ABuf.size() || !isWordByte(static_cast<uint8_t>(ABuf[end]));
        if (before && after) return i;
    }
    return std::string_view::npos;
}

// The number after the keyword: white space skipped, then the digits that
// lead the text ("%%EOF" may follow on the same line, or anything else).
int64_t numberAfter(std::string_view ABuf, size_t AFrom) {
    size_t i = AFrom;
    // White space and comments may stand before the number, as between any
    // two tokens.
    while (i < ABuf.size()) {
        if (IsWhiteSpaceChar(static_cast<uint8_t>(ABuf[i]))) ++i;
        else if (ABuf[i] == '%') while (i < ABuf.size() && ABuf[i] != '\n' && ABuf[i] != '\r') ++i;
        else break;
    }
    // The number may be signed, as any integer: "+" changes nothing.
    if (i + 1 < ABuf.size() && ABuf[i] == '+' && ABuf[i + 1] >= '0' && ABuf[i + 1] <= '9') ++i;
    size_t j = i;
    while (j < ABuf.size() && ABuf[j] >= '0' && ABuf[j] <= '9') ++j;
    // Decimal digits in 64 bits: a file past 2 GB (or 4 GB) has offsets there.
    int64_t value = 0;
    // With no digits, or more than 64 bits can hold, from_chars fails and the result is 0, which
    // GetStartXref refuses as an offset.
    if (auto [end, ec] = std::from_chars(ABuf.data() + i, ABuf.data() + j, value); ec == std::errc()) return value;
    return 0;
}

// Ownership passes down the chain: the window moves into the lexer and the lexer into the parser,
// so dropping the parser releases both. Streams are allowed for sections and objects in the file,
// not inside object streams.
std::unique_ptr<TqzPDParser> makeParser(TqzPDXRef* AXRef, TqzStreamRef AWindow, bool AAllowStreams) {
    return std::make_unique<TqzPDParser>(AXRef, std::make_unique<TqzPDLexer>(std::move(AWindow)),
                                         AAllowStreams);
}

// Reads the decoded data of AStream, at most AMax bytes.
std::string readAll(TqzPDStream& AStream, size_t AMax) {
    std::string out;
    AStream.Reset();
    std::array<uint8_t, 16384> chunk;
    // The limit is tested before each read and also trims the last chunk, so the result never
    // exceeds AMax however far the data would expand. With AMax 20000, a full first chunk of 16384
    // bytes leaves a request for 3616.
    while (out.size() < AMax) {
        const size_t want = std::min(chunk.size(), AMax - out.size());
        const uint32_t n = AStream.Read(std::span<uint8_t>(chunk.data(), want));
        if (n == 0) break;
        out.append(reinterpret_cast<const char*>(chunk.data()), n);
    }
    return out;
}

// Marks an object as being fetched for the lifetime of the guard.
class TFetchGuard {
public:
    TFetchGuard(std::vector<uint32_t>& AList, uint32_t ANum) : FList(AList) {
        // Entry is refused when the nesting is too deep or the number is already being fetched. An
        // object that needs itself in order to be parsed thus ends in an error object, not in
        // endless recursion.
        FEntered = FList.size() < static_cast<size_t>(TqzPDXRef::kMaxFetchDepth) &&
                   std::find(FList.begin(), FList.end(), ANum) == FList.end();
        if (FEntered) FList.push_back(ANum);
    }
    ~TFetchGuard() {
        // Guards end in the reverse order of their making, so the last number in the list is this
        // guard's own. A refused guard added nothing and must remove nothing.
        if (FEntered) FList.pop_back();
    }
    bool Entered() const { return FEntered; }

private:
    std::vector<uint32_t>& FList;
    bool FEntered;
};

}  // namespace

// ---------------------------------------------------------------- object stream

TqzObjectStream::TqzObjectStream(TqzPDXRef* AXRef, uint32_t AObjStreamNum) : FObjStrNum(AObjStreamNum) {
    // Reads only the header of number and offset pairs. The member fields are filled at the very
    // end, so each early return leaves a stream without members, for which GetObject answers with
    // an error object.
    TqzPDObjectPtr fetched = AXRef->Fetch(AObjStreamNum);
    auto* stream = PDAs<TqzPDStream>(fetched.get());
    if (!stream) return;
    const int32_t n = stream->GetDict()->IntegerOr("N", 0);
    const int32_t first = stream->GetDict()->IntegerOr("First", -1);
    // A missing /First becomes -1 and is refused here. The size test that follows allows one byte
    // less than four per pair, since the last needs no trailing space: three pairs need /First to
    // be at least 11.
    if (n <= 0 || first < 0) return;
    // Every header pair takes at least four bytes ("1 0 ").
    if (static_cast<int64_t>(n) * 4 > static_cast<int64_t>(first) + 1) return;

    std::string data;
    try {
        data = readAll(*stream, kMaxDecodedSize);
    } catch (const std::exception&) {
        return;
    }
    if (data.size() < static_cast<size_t>(first)) return;
    TqzRef<TqzMemoryStream> memory = MakeMemoryStream(data);

    std::vector<int64_t> offsets;
    std::vector<uint32_t> numbers;
    {
        // The window ends at /First, so a header with too few pairs cannot go on to read numbers
        // out of the first member.
        auto header = makeParser(AXRef, TqzStreamRef(memory->MakeSubStream(0, first, true)), false);
        for (int32_t i = 0; i < n; ++i) {
            TqzPDObjectPtr num = header->GetObject();
            TqzPDObjectPtr off = header->GetObject();
            auto* ni = PDAs<TqzPDInteger>(num.get());
            auto* oi = PDAs<TqzPDInteger>(off.get());
            if (!ni || !oi || ni->GetValue64() < 0 || ni->GetValue64() > UINT32_MAX || oi->GetValue64() < 0) return;
            // Offsets may repeat but not fall, because each member ends where the next one starts
            // and a smaller offset would give a negative length.
            if (!offsets.empty() && oi->GetValue64() < offsets.back()) return;
            numbers.push_back(static_cast<uint32_t>(ni->GetValue64()));
            offsets.push_back(oi->GetValue64());
        }
    }
    // Members are parsed when first asked for: a page-tree walk needs a few
    // members of each stream, not the fonts and annotations beside them.
    const int64_t size = static_cast<int64_t>(data.size());
    FBounds.reserve(offsets.size());
    for (size_t j = 0; j < offsets.size(); ++j) {
        // Offsets count from /First. With /First 20, offsets 0 and 15 and 60 bytes of data, the
        // windows are 20 to 35 and 35 to 60. An offset past the data is cut to its end and gives
        // an empty window.
        const int64_t start = std::min<int64_t>(first + offsets[j], size);
        const int64_t end = j + 1 < offsets.size() ? std::min<int64_t>(first + offsets[j + 1], size) : size;
        FBounds.emplace_back(start, end - start);
    }
    FXRef = AXRef;
    FData = std::move(memory);
    // The slots start as null pointers, which GetObject takes to mean not parsed yet.
    FPDFObjects.resize(offsets.size());
    FObjNumbers = std::move(numbers);
}

TqzPDObjectPtr TqzObjectStream::GetObject(int32_t AObjectIndex, uint32_t AObjNumber) {
    // The number listed in the stream's own header must agree with the one asked for, so a row
    // with a wrong index yields an error object and not some other member.
    if (AObjectIndex < 0 || static_cast<size_t>(AObjectIndex) >= FPDFObjects.size() ||
        FObjNumbers[static_cast<size_t>(AObjectIndex)] != AObjNumber)
        return std::make_unique<TqzPDError>();
    TqzPDObjectPtr& member = FPDFObjects[static_cast<size_t>(AObjectIndex)];
    // The parsed member stays in its slot, an error object included, so a member that cannot be
    // parsed is not tried again.
    if (!member) {
        const auto [start, length] = FBounds[static_cast<size_t>(AObjectIndex)];
        auto parser = makeParser(FXRef, TqzStreamRef(FData->MakeSubStream(start, length, true)), false);
        // Members are not decrypted: the object stream was, as a whole.
        member = parser->GetObject();
        if (!member) member = std::make_unique<TqzPDError>();
    }
    // The caller gets its own copy. Fetch stamps numbers and flags on what it receives, and the
    // cached member must not change with it.
    return member->Clone();
}

// ---------------------------------------------------------------- cross-reference

TqzPDXRef::TqzPDXRef(TqzPDObjectSource* AParentDoc, TqzBaseStreamRef AStream)
    : FStream(std::move(AStream)), FParentDoc(AParentDoc) {
    // The fetch guard never lets the list grow past this depth, so entering an object does not
    // reallocate it.
    FFetching.reserve(kMaxFetchDepth);
    TqzPlatformStream* file = FStream ? FStream->GetTStream() : nullptr;
    FFileSize = file ? file->GetSize() : 0;
}

TqzPDXRef::~TqzPDXRef() = default;

// Throws ExInvalidPDFFile for a missing or empty file and ExStartXrefNotFound when no usable
// offset is found. Only a success is remembered; after a failure the next call searches again.
int64_t TqzPDXRef::GetStartXref() {
    if (FHaveStartXref) return FStartXref;
    TqzPlatformStream* file = FStream ? FStream->GetTStream() : nullptr;
    const int64_t size = file ? file->GetSize() : 0;
    if (size <= 0) throw ExInvalidPDFFile();

    auto readAt = [&](int64_t AOffset, size_t ALength) {
        std::string buf(ALength, '\0');
        // Cut to the bytes really read, so a short read leaves no zero filling to be searched.
        buf.resize(file->ReadAt(AOffset, std::span<uint8_t>(reinterpret_cast<uint8_t*>(buf.data()), ALength)));
        return buf;
    };
    // The last keyword of the last KiB is the newest section; further back,
    // overlapping windows are searched from the end.
    int64_t value = 0;
    bool found = false;
    // At most 1024 windows are read, which reaches back about 1 MB from the end.
    for (int64_t i = 1; i <= 1024 && !found; ++i) {
        const int64_t back = i == 1 ? static_cast<int64_t>(kTail) : 994 * i + 30;
        // Stopping here can leave the first few hundred bytes unsearched: a file of 1500 bytes is
        // searched only from 476 on. The read of the whole file below covers them.
        if (i > 1 && 994 * i >= size) break;
        const int64_t start = std::max<int64_t>(size - back, 0);
        const std::string buf = readAt(start, static_cast<size_t>(std::min<int64_t>(kTail, size - start)));
        const size_t at = findLastStartXref(buf);
        if (at != std::string::npos) {
            value = numberAfter(buf, at + kStartXref.size());
            // The keyword nearest the end settles the search even if no number follows it; the
            // value is then 0 and the call throws.
            found = true;
        }
        if (start == 0) break;
    }
    // The whole file is held in memory for this last attempt, hence the bound of 64 MiB.
    if (!found && size <= (64 << 20)) {
        const std::string whole = readAt(0, static_cast<size_t>(size));
        const size_t at = findLastStartXref(whole);
        if (at != std::string::npos) value = numberAfter(whole, at + kStartXref.size());
    }
    if (value <= 0) throw ExStartXrefNotFound();
    FStartXref = value;
    FHaveStartXref = true;
    return FStartXref;
}

bool TqzPDXRef::GenerateTable() {
    int64_t offset = GetStartXref();
    // Must be known before the first section is read, since ReadXRefSection adds it to each
    // offset.
    FHeaderOffset = FindHeaderOffset(offset);
    for (;;) {
        int64_t prev = -1;
        // The chain ends when a section has no /Prev, is malformed, or has been read before. A
        // /Prev that points back to an earlier section therefore cannot loop for ever.
        if (!ReadXRefSection(offset, prev)) break;
        offset = prev;
    }
    // Numbers below /Size belong to the file even where no section lists
    // them: objects made for it are numbered past them (within the bound
    // on entries, so a /Size no file could hold numbers nothing).
    if (FTrailerDict)
        if (auto* size = PDAs<TqzPDInteger>(FTrailerDict->LookUp("Size")); size && size->GetValue64() > 1)
            FLastObjectNumber = std::max<uint32_t>(
                FLastObjectNumber,
                static_cast<uint32_t>(std::min<int64_t>(size->GetValue64(), static_cast<int64_t>(EntryLimit())) - 1));
    // False once a section was malformed; rows stored up to that point stay in the table.
    return FOk;
}

// Gives the number of bytes in front of "%PDF-", or 0 if the marker is missing or comes first.
// With 10 bytes in front and a startxref of 500, a section is looked for at 510 and then at 500; 0
// is returned only if 500 alone has one.
int64_t TqzPDXRef::FindHeaderOffset(int64_t AStartXref) {
    TqzPlatformStream* file = FStream ? FStream->GetTStream() : nullptr;
    if (!file) return 0;
    // Five bytes more than the window, so that a marker starting exactly at its last position is
    // still whole.
    std::string head(kHeaderWindow + 5, '\0');
    head.resize(file->ReadAt(0, std::span<uint8_t>(reinterpret_cast<uint8_t*>(head.data()), head.size())));
    const size_t at = head.find("%PDF-");
    if (at == std::string::npos || at == 0) return 0;
    const auto header = static_cast<int64_t>(at);
    // A file whose offsets count from its first byte anyway (bytes added
    // in front by a tool that also rewrote the offsets) is read as it is.
    if (!SectionAt(header + AStartXref) && SectionAt(AStartXref)) return 0;
    return header;
}

// A cheap look at the first bytes, without a parser, that reads no rows and changes no state.
bool TqzPDXRef::SectionAt(int64_t APos) {
    TqzPlatformStream* file = FStream ? FStream->GetTStream() : nullptr;
    if (!file || APos < 0 || APos >= FFileSize) return false;
    std::string buf(48, '\0');
    buf.resize(file->ReadAt(APos, std::span<uint8_t>(reinterpret_cast<uint8_t*>(buf.data()), buf.size())));
    size_t i = 0;
    const auto space = [&] {
        // strchr also finds the terminating zero of its list, so a zero byte has to be excluded by
        // hand.
        const size_t from = i;
        while (i < buf.size() && std::strchr(" \t\r\n\f", buf[i]) && buf[i] != '\0') ++i;
        return i > from;
    };
    const auto digits = [&] {
        const size_t from = i;
        while (i < buf.size() && buf[i] >= '0' && buf[i] <= '9') ++i;
        return i > from;
    };
    space();
    if (buf.compare(i, 4, "xref") == 0) return true;
    // "N G obj" of a cross-reference stream.
    return digits() && space() && digits() && space() && buf.compare(i, 3, "obj") == 0;
}

// A file of 100 bytes still gets 1024 entries, the lower bound; above that the limit grows by two
// for each byte.
size_t TqzPDXRef::EntryLimit() const {
    const int64_t size = FFileSize;
    // A file holds no more objects than it has bytes (twice, for the odd
    // object stream packed tightly), and never more than the hard limit.
    return static_cast<size_t>(std::clamp<int64_t>(size * 2, 1024, static_cast<int64_t>(kMaxEntries)));
}

// The table only grows here, never shrinks. A refusal leaves it as it was, and the section readers
// report it as a malformed section.
bool TqzPDXRef::Grow(int64_t ANeeded) {
    if (ANeeded < 0 || static_cast<uint64_t>(ANeeded) > EntryLimit()) return false;
    if (FEntries.size() < static_cast<size_t>(ANeeded)) FEntries.resize(static_cast<size_t>(ANeeded));
    return true;
}

// A filled row is kept, since sections arrive newest first. The exception is a table with an
// /XRefStm: the stream may replace rows that this same table listed as free.
void TqzPDXRef::StoreEntry(size_t AIndex, const TqzPDXRefEntry& AEntry) {
    TqzPDXRefEntry& slot = FEntries[AIndex];
    bool fill = slot.GetOffset() == TqzPDXRefEntry::kUnfilledOffset;
    // If the table lists object 12 as free and its stream places 12 in an object stream, the
    // stream's row wins. If a newer section had already filled row 12, it is not in this set and
    // stays.
    if (!fill && FInXRefStm)
        fill = FFreeFromTable.count(AIndex) != 0;
    if (!fill) return;
    slot = AEntry;
    if (!FInXRefStm && AEntry.GetEntryType() == xeFree) FFreeFromTable.insert(AIndex);
}

bool TqzPDXRef::ReadXRefSection(int64_t AOffset, int64_t& APrev) {
    APrev = -1;
    // The offset is recorded before anything is parsed. A repeated offset just ends the chain and
    // does not mark the table as bad.
    if (!FStream || AOffset < 0 || !FSectionsRead.insert(AOffset).second) return false;
    auto parser =
        makeParser(this, TqzStreamRef(FStream->MakeSubStream(AOffset + FHeaderOffset, 0, false)), true);
    bool more = false;
    TqzPDObjectPtr first = parser->GetObject();
    // A keyword opens a classic table, while a number opens the "N G obj" of a cross-reference
    // stream. The result tells whether APrev names an older section to read next.
    if (first->IsCommand()) {
        FFreeFromTable.clear();
        more = ReadXRefTable(*parser, APrev);
    } else if (first->IsInteger()) {
        TqzPDObjectPtr gen = parser->GetObject();
        TqzPDObjectPtr obj = parser->GetObject();
        TqzPDObjectPtr body = gen->IsInteger() && obj->IsCommand("obj") ? parser->GetObject() : nullptr;
        auto* stream = PDAs<TqzPDStream>(body.get());
        if (!stream) {
            FOk = false;
            return false;
        }
        more = ReadXRefStream(*stream, APrev);
    }
    // The newest section has to supply the trailer. Once one is held, a later section that fails
    // no longer throws here.
    if (!FTrailerDict) throw ExImproperCrossRefTableOrStream();
    FTrailerDict->SetParentDoc(FParentDoc);
    return more;
}

bool TqzPDXRef::ReadXRefTable(TqzPDParser& AParser, int64_t& APrev) {
    TqzPlatformStream* file = FStream->GetTStream();
    const int64_t fileSize = file ? file->GetSize() : 0;
    auto malformed = [&] {
        FOk = false;
        return false;
    };
    for (;;) {
        TqzPDObjectPtr token = AParser.GetObject();
        if (token->IsCommand("trailer")) break;
        // The caller has already consumed the opening keyword; a further one between subsections
        // is passed over.
        if (token->IsCommand("xref")) continue;
        auto* firstObj = PDAs<TqzPDInteger>(token.get());
        if (!firstObj) return malformed();
        TqzPDObjectPtr countObj = AParser.GetObject();
        auto* countInt = PDAs<TqzPDInteger>(countObj.get());
        if (!countInt) return malformed();
        const int64_t f = firstObj->GetValue64();
        const int64_t c = countInt->GetValue64();
        // A row takes at least six bytes ("0 0 n "): a count the rest of the
        // file cannot hold is a lie.
        const int64_t room = fileSize - AParser.GetPosition();
        // With 600 bytes left, at most 101 rows are accepted. The test comes before the table
        // grows, so a false count costs no memory.
        if (f < 0 || c < 0 || c > room / 6 + 1 || !Grow(f + c)) return malformed();
        // A first subsection starting at 1 is remembered, because Fetch uses it to spot tables
        // whose rows are shifted by one.
        if (f == 1 && FXRefEntriesCount == 0) FStartObjectNumber = 1;
        ++FXRefEntriesCount;
        if (f < FStartObjectNumber) FStartObjectNumber = static_cast<int32_t>(f);
        // A subsection "3 4" covers objects 3 to 6. An empty one, such as "0 0", must not raise
        // the last number.
        if (c > 0 && f + c - 1 > FLastObjectNumber) FLastObjectNumber = static_cast<uint32_t>(f + c - 1);
        for (int64_t k = 0; k < c; ++k) {
            TqzPDObjectPtr off = AParser.GetObject();
            TqzPDObjectPtr gen = AParser.GetObject();
            TqzPDObjectPtr kind = AParser.GetObject();
            auto* offInt = PDAs<TqzPDInteger>(off.get());
            auto* genInt = PDAs<TqzPDInteger>(gen.get());
            if (!offInt || !genInt) return malformed();
            TqzPDXRefEntrytype type;
            if (kind->IsCommand("n")) type = xeUnCompressed;
            else if (kind->IsCommand("f")) type = xeFree;
            else return malformed();
            StoreEntry(static_cast<size_t>(f + k),
                       // A negative offset names no place (-1 is an unfilled row, as
                       // it always was), a negative generation none either.
                       TqzPDXRefEntry(static_cast<uint64_t>(offInt->GetValue64()),
                                      genInt->GetValue64() < 0 ? 0xFFFFFFFFu
                                          : static_cast<uint32_t>(std::min<int64_t>(genInt->GetValue64(), 0xFFFFFFFF)),
                                      type));
        }
    }
    TqzPDObjectPtr trailer = AParser.GetObject();
    auto* dict = PDAs<TqzPDDictionary>(trailer.get());
    if (!dict) return malformed();
    bool more = false;
    if (auto* prev = PDAs<TqzPDInteger>(dict->LookupRefObj("Prev"))) {
        APrev = prev->GetValue64();
        more = true;
    }
    // Only the first trailer met, the newest, is kept; older ones just supply their links. It is
    // cloned because the parsed dictionary goes away with this call.
    if (!FTrailerDict) FTrailerDict.reset(static_cast<TqzPDDictionary*>(dict->Clone().release()));
    // Read after this table's rows and before /Prev is followed, so its rows rank below the
    // table's used ones and above those of older sections.
    if (auto* stm = PDAs<TqzPDInteger>(dict->LookupRefObj("XRefStm"))) {
        int64_t ignored = -1;
        FInXRefStm = true;
        // Both the result and the stream's own /Prev are dropped, since the chain follows the
        // table's /Prev. A malformed stream shows in FOk and ends the chain.
        ReadXRefSection(stm->GetValue64(), ignored);
        FInXRefStm = false;
        if (!FOk) more = false;
    }
    // Rows freed by this table must not be open to the stream of an older one.
    FFreeFromTable.clear();
    return more;
}

bool TqzPDXRef::ReadXRefStream(TqzPDStream& AStream, int64_t& APrev) {
    auto malformed = [&] {
        FOk = false;
        return false;
    };
    FWriteAsStream = true;
    TqzPDDictionary* dict = AStream.GetDict();
    auto* sizeObj = PDAs<TqzPDInteger>(dict->LookUp("Size"));
    if (!sizeObj || !Grow(sizeObj->GetValue64())) return malformed();
    auto* wArray = dict->ArrayEntry("W");
    if (!wArray || wArray->GetLength() < 3) return malformed();
    int w[3];
    for (int i = 0; i < 3; ++i) {
        auto* wi = PDAs<TqzPDInteger>(wArray->Get(i));
        // Fields are gathered in 64 bits, so a column wider than eight bytes would lose its
        // leading ones.
        if (!wi || wi->GetValue64() < 0 || wi->GetValue64() > 8) return malformed();
        w[i] = static_cast<int>(wi->GetValue64());
    }
    std::vector<std::pair<int64_t, int64_t>> ranges;
    if (auto* index = dict->ArrayEntry("Index")) {
        // Numbers are taken in pairs of first object and count; an odd one at the end is ignored.
        for (int32_t i = 0; i + 1 < index->GetLength(); i += 2) {
            auto* a = PDAs<TqzPDInteger>(index->Get(i));
            auto* b = PDAs<TqzPDInteger>(index->Get(i + 1));
            if (!a || !b || a->GetValue64() < 0 || b->GetValue64() < 0) return malformed();
            ranges.emplace_back(a->GetValue64(), b->GetValue64());
        }
    } else {
        ranges.emplace_back(0, sizeObj->GetValue64());
    }
    // The rows decide how many bytes are needed; no more are read.
    const int64_t rowBytes = w[0] + w[1] + w[2];
    int64_t rows = 0;
    for (auto& r : ranges) {
        rows += r.second;
        // Checked after each addition, so the sum is stopped before it can grow far. A row has at
        // most 24 bytes, which also bounds the product used for reading.
        if (rows > static_cast<int64_t>(kMaxEntries)) return malformed();
    }
    std::string data;
    try {
        data = readAll(AStream, static_cast<size_t>(rows * rowBytes));
    } catch (const std::exception&) {
        return malformed();
    }
    // One position runs on through all ranges. With /W [1 2 1] and /Index [0 1 5 2], bytes 0 to 3
    // describe object 0, 4 to 7 object 5 and 8 to 11 object 6.
    size_t pos = 0;
    for (auto& r : ranges)
        if (!ReadXRefRows(data, pos, w, r.first, r.second)) return malformed();

    bool more = false;
    if (auto* prev = PDAs<TqzPDInteger>(dict->LookupRefObj("Prev"))) {
        APrev = prev->GetValue64();
        more = true;
    }
    if (!FTrailerDict) FTrailerDict.reset(static_cast<TqzPDDictionary*>(dict->Clone().release()));
    return more;
}

bool TqzPDXRef::ReadXRefRows(const std::string& AData, size_t& APos, const int (&AW)[3], int64_t AFirst,
                             int64_t ACount) {
    const size_t rowBytes = static_cast<size_t>(AW[0] + AW[1] + AW[2]);
    // Entry counts are checked against the data that would hold them.
    if (rowBytes > 0 && static_cast<uint64_t>(ACount) > (AData.size() - APos) / rowBytes) return false;
    if (!Grow(AFirst + ACount)) return false;
    if (AFirst < FStartObjectNumber) FStartObjectNumber = static_cast<int32_t>(AFirst);
    if (ACount > 0 && AFirst + ACount - 1 > FLastObjectNumber)
        FLastObjectNumber = static_cast<uint32_t>(AFirst + ACount - 1);
    // Bytes are joined with the highest first: 01 2C in a two-byte column gives 300. A column of
    // width 0 consumes nothing and takes the default, which for the type is 1, an object stored
    // directly in the file.
    auto field = [&](int AWidth, uint64_t ADefault) {
        if (AWidth == 0) return ADefault;
        uint64_t v = 0;
        for (int i = 0; i < AWidth; ++i) v = v << 8 | static_cast<uint8_t>(AData[APos++]);
        return v;
    };
    for (int64_t k = 0; k < ACount; ++k) {
        // The three calls must keep this order, as each one moves the shared position on.
        const uint64_t type = field(AW[0], 1);
        const uint64_t f2 = field(AW[1], 0);
        const uint64_t f3 = field(AW[2], 0);
        const size_t index = static_cast<size_t>(AFirst + k);
        const TqzPDXRefEntry& slot = FEntries[index];
        // The same test as in StoreEntry, made earlier so that an unknown type fails the section
        // only where the row would really be stored. The fields of a skipped row have already been
        // consumed, so the position stays right.
        const bool open = slot.GetOffset() == TqzPDXRefEntry::kUnfilledOffset ||
                          (FInXRefStm && FFreeFromTable.count(index) != 0);
        if (!open) continue;
        if (type > 2) return false;
        // For type 2 the offset slot holds the number of the object stream and the generation slot
        // the index within it; FetchCompressed reads them back that way.
        StoreEntry(index, TqzPDXRefEntry(f2, static_cast<uint32_t>(std::min<uint64_t>(f3, 0xFFFFFFFF)),
                                         static_cast<TqzPDXRefEntrytype>(type)));
    }
    return true;
}

// The pointer goes straight into the table and is good only until the table next grows.
TqzPDXRefEntry* TqzPDXRef::GetEntry(size_t Index) {
    return Index < FEntries.size() ? &FEntries[Index] : nullptr;
}

void TqzPDXRef::SetEntry(size_t Index, const TqzPDXRefEntry& Value) {
    // Grows well past the index so that a run of new numbers does not resize each time: index 2000
    // in a table of 1500 rows gives 3024. Unlike StoreEntry, this replaces a filled row.
    if (Index >= FEntries.size()) FEntries.resize(Index + 1024);
    FEntries[Index] = Value;
    FChanged = true;
}

void TqzPDXRef::AddDefaultEntries(size_t TillCount) {
    if (FEntries.size() < TillCount) FEntries.resize(TillCount);
}

bool TqzPDXRef::IsEntryFree(size_t Index) const {
    return Index >= FEntries.size() || FEntries[Index].GetEntryType() == xeFree;
}

// Throws without a stream, but answers with an error object for a number past the table, a cycle
// or a row that does not fit, so callers must test the result.
TqzPDObjectPtr TqzPDXRef::Fetch(uint32_t ANum) {
    if (!FStream) throw ExInvalidStream();
    if (ANum >= FEntries.size()) return std::make_unique<TqzPDError>();
    TFetchGuard guard(FFetching, ANum);
    if (!guard.Entered()) return std::make_unique<TqzPDError>();

    // The row is passed by reference into the table, so nothing that runs during a fetch may
    // resize it.
    TqzPDObjectPtr result = FetchAt(ANum, FEntries[ANum]);
    // A writer that numbered its only subsection from 1 while listing
    // object 0 first: the object sits one row further on.
    if (result->IsError() && FXRefEntriesCount == 1 && FStartObjectNumber == 1 &&
        static_cast<size_t>(ANum) + 1 < FEntries.size())
        result = FetchAt(ANum, FEntries[ANum + 1]);
    if (result->IsError()) return result;

    result->SetObjNumber(ANum);
    // A compressed row keeps an index where others keep the generation, and objects in object
    // streams have generation 0.
    result->SetGenNumber(FEntries[ANum].GetEntryType() == xeCompressed ? 0 : FEntries[ANum].GetGenNum());
    // Cleared after the numbers are set, so a freshly loaded object does not count as changed when
    // an update is saved.
    result->SetIsChanged(false);
    result->SetIsWritten(false);
    // A stream's dictionary carries flags of its own, which need the same reset.
    if (auto* stream = PDAs<TqzPDStream>(result.get())) {
        stream->GetDict()->SetIsChanged(false);
        stream->GetDict()->SetIsWritten(false);
    }
    return result;
}

TqzPDObjectPtr TqzPDXRef::FetchAt(uint32_t ANum, const TqzPDXRefEntry& AEntry) {
    switch (AEntry.GetEntryType()) {
        case xeUnCompressed:
            return FetchUncompressed(ANum, AEntry);
        case xeCompressed:
            return FetchCompressed(ANum, AEntry);
        default:
            return std::make_unique<TqzPDError>();
    }
}

TqzPDObjectPtr TqzPDXRef::FetchUncompressed(uint32_t ANum, const TqzPDXRefEntry& AEntry) {
    // Row offsets count from the header. With 10 bytes in front of it in a file of 1000, the last
    // offset accepted is 989.
    if (AEntry.GetOffset() >= static_cast<uint64_t>(FFileSize - FHeaderOffset)) return std::make_unique<TqzPDError>();
    auto parser = makeParser(
        this, TqzStreamRef(FStream->MakeSubStream(static_cast<int64_t>(AEntry.GetOffset()) + FHeaderOffset, 0, false)),
        true);
    TqzPDObjectPtr num = parser->GetObject();
    // One keyword in front of the number is tolerated, as when an offset points at the "endobj" of
    // the object before.
    if (num->IsCommand()) num = parser->GetObject();
    TqzPDObjectPtr gen = parser->GetObject();
    TqzPDObjectPtr obj = parser->GetObject();
    auto* n = PDAs<TqzPDInteger>(num.get());
    auto* g = PDAs<TqzPDInteger>(gen.get());
    // Number, generation and keyword must all agree with the row. The error object for a mismatch
    // is also what makes Fetch try the following row.
    if (!n || !g || n->GetValue64() != ANum || g->GetValue64() != AEntry.GetGenNum() || !obj->IsCommand("obj"))
        return std::make_unique<TqzPDError>();
    const bool decrypt = FParentDoc && FParentDoc->ShouldDecrypt(ANum);
    return parser->GetObject(decrypt ? "\1" : "", TqzCryptAlgorithm::cryptRC4, 0, ANum, AEntry.GetGenNum());
}

// Keeps the most recently used streams in front. The list owns them, so the pointer returned is
// good only until later calls push that stream out.
TqzObjectStream* TqzPDXRef::GetObjectStream(uint32_t ANum) {
    for (auto it = FObjectStreams.begin(); it != FObjectStreams.end(); ++it) {
        if ((*it)->GetObjStrNum() != ANum) continue;
        if (it != FObjectStreams.begin()) {
            auto keep = std::move(*it);
            FObjectStreams.erase(it);
            FObjectStreams.push_front(std::move(keep));
        }
        return FObjectStreams.front().get();
    }
    // Built before the list is touched: the constructor fetches the stream object, which may
    // itself come back here and reorder the list, and if it throws nothing has been added.
    auto made = std::make_unique<TqzObjectStream>(this, ANum);
    FObjectStreams.push_front(std::move(made));
    if (FObjectStreams.size() > kObjectStreamCache) FObjectStreams.pop_back();
    return FObjectStreams.front().get();
}

TqzPDObjectPtr TqzPDXRef::FetchCompressed(uint32_t ANum, const TqzPDXRefEntry& AEntry) {
    const uint64_t holder = AEntry.GetOffset();
    // An object stream is only ever an object stored in the file itself.
    if (holder >= FEntries.size() || holder == ANum || FEntries[holder].GetEntryType() != xeUnCompressed)
        return std::make_unique<TqzPDError>();
    TqzObjectStream* objStream = GetObjectStream(static_cast<uint32_t>(holder));
    // The generation slot is the index here. A value too large for 32 signed bits turns negative
    // and is refused by GetObject.
    return objStream->GetObject(static_cast<int32_t>(AEntry.GetGenNum()), ANum);
}

// ---------------------------------------------------------------- writing

std::vector<std::pair<uint32_t, uint32_t>> TqzPDXRef::GetSubsections() const {
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    for (size_t i = 0; i < FEntries.size(); ++i) {
        // Unfilled rows are left out and so split the runs: with rows 0, 1, 2, 5 and 6 filled, the
        // result is (0, 3) and (5, 2).
        if (FEntries[i].GetOffset() == TqzPDXRefEntry::kUnfilledOffset) continue;
        if (!runs.empty() && runs.back().first + runs.back().second == i) ++runs.back().second;
        else runs.emplace_back(static_cast<uint32_t>(i), 1);
    }
    return runs;
}

std::string TqzPDXRef::TableText() const {
    std::string text = "xref\r\n";
    for (const auto& [first, count] : GetSubsections()) {
        text += std::to_string(first) + " " + std::to_string(count) + "\r\n";
        for (uint32_t n = first; n < first + count; ++n) {
            const TqzPDXRefEntry& e = FEntries[n];
            // A row is 20 bytes, line end included, so readers can compute where a row stands; the
            // 21st byte takes the terminating zero and is not appended. Offset 1234 with
            // generation 0 gives "0000001234 00000 n".
            char row[21];
            std::snprintf(row, sizeof row, "%010llu %05u %c\r\n",
                          static_cast<unsigned long long>(std::min<uint64_t>(e.GetOffset(), 9999999999ull)),
                          e.GetGenNum(), e.GetEntryType() == xeFree ? 'f' : 'n');
            text.append(row, 20);
        }
    }
    return text;
}

bool TqzPDXRef::SaveToStream(TqzStream* Stream) {
    if (!Stream) throw ExInvalidStream();
    // Without a SetEntry call there is nothing new to list, and the stream is left untouched.
    if (!FChanged) return false;
    // Row 0 heads the list of free objects and must be set before the text is built from the
    // table.
    SetEntry(0, TqzPDXRefEntry(0, 65535, xeFree));
    const std::string text = TableText();
    Stream->Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    return false;
}
