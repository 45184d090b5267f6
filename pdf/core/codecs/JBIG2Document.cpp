/*
 * Splits a JBIG2 stream into segment headers during construction and files each one by number and
 * by page, or among the globals when it belongs to no page. StreamParse moves one stream position
 * forward: sequential data is skipped segment by segment, while random access reads the headers
 * first and gives out data offsets afterwards. FSegments owns the headers; the number map, the
 * pages and the global list are handed plain pointers to them.
 */
#include "JBIG2Document.h"

#include <algorithm>

TqzJBIG2Document::TqzJBIG2Document(TqzIOStream::Bytes AData, std::shared_ptr<const TqzJBIG2Globals> AGlobals,
                                   std::shared_ptr<jbig2::TqzJBIG2Budget> ABudget, bool AIsEmbedded)
    : FIOStream(std::move(AData), std::move(ABudget)), FGlobals(std::move(AGlobals)), FIsEmbedded(AIsEmbedded) {
    if (FGlobals) FglobalSegments.AddAll(*FGlobals);
    StreamParse();
}

bool TqzJBIG2Document::HasFileHeader(std::span<const uint8_t> AData) {
    // The size test has to come first, since std::equal reads as many bytes from AData as the
    // identification string holds.
    return AData.size() >= std::size(FileHeaderId) &&
           std::equal(std::begin(FileHeaderId), std::end(FileHeaderId), AData.begin());
}

TqzSegmentHeader* TqzJBIG2Document::FindSegment(uint32_t ASegmentNr) const {
    auto it = FByNumber.find(ASegmentNr);
    if (it != FByNumber.end()) return it->second;
    return FGlobals ? FGlobals->GetSegment(ASegmentNr) : nullptr;
}

TqzJBIG2Page* TqzJBIG2Document::GetPage(uint32_t APageNumber) const {
    auto it = FPages.find(APageNumber);
    return it == FPages.end() ? nullptr : it->second.get();
}

TqzJBIG2Page* TqzJBIG2Document::GetDeliveredPage() const {
    if (TqzJBIG2Page* p = GetPage(1)) return p;
    // The map is sorted by page number, so its first entry is the lowest page.
    return FPages.empty() ? nullptr : FPages.begin()->second.get();
}

uint32_t TqzJBIG2Document::GetAmountOfPages() const {
    if (!FamountOfPagesUnknown && FAmountOfPages != 0) return FAmountOfPages;
    return uint32_t(FPages.size());
}

int64_t TqzJBIG2Document::FindUnknownLength(const TqzSegmentHeader& AHeader) const {
    const TqzIOStream data = AHeader.GetDataInputStream();
    const auto win = data.Window();
    // Region segment information (17 bytes), then the flags: bit 0 is MMR.
    constexpr size_t headerBytes = 18;
    if (win.size() < headerBytes) return int64_t(win.size());
    const bool mmr = win[17] & 1;
    const uint8_t first = mmr ? 0x00 : 0xFF, second = mmr ? 0x00 : 0xAC;
    // The bound leaves room for the four-byte row count after the marker. A marker at i = 40 needs
    // at least 46 bytes and gives a length of 46. The first match wins; without one the whole
    // window counts as data.
    for (size_t i = headerBytes; i + 1 + 4 < win.size(); ++i)
        if (win[i] == first && win[i + 1] == second) return int64_t(i + 2 + 4);
    return int64_t(win.size());
}

bool TqzJBIG2Document::ReadFileHeader() {
    if (!HasFileHeader(FIOStream.Window())) return false;
    FIOStream.SetStreamPos(std::size(FileHeaderId));
    const int flags = FIOStream.ReadByte();
    if (flags < 0) return false;
    ForganisationType = (flags & 1) ? jbig2::Sequential : jbig2::RandomAccess;
    FamountOfPagesUnknown = (flags & 2) != 0;
    FgbUseExtTemplate = (flags & 4) != 0;
    if (!FamountOfPagesUnknown) {
        const int64_t pages = FIOStream.ReadInt32();
        if (pages < 0) return false;
        FAmountOfPages = uint32_t(pages);
        // Eight identification bytes, one flag byte and four count bytes; without the count the
        // default of 9 stands.
        FFileHeaderLength = 13;
    }
    return true;
}

void TqzJBIG2Document::StreamParse() {
    if (!FIsEmbedded && !ReadFileHeader()) {
        // Not a stand-alone file (or its header is cut short): no segments.
        FamountOfPagesUnknown = true;
        return;
    }
    const int64_t first = FIsEmbedded ? 0 : FFileHeaderLength;
    FIOStream.SetStreamPos(first);
    const bool sequential = ForganisationType == jbig2::Sequential;
    // Up to three leftover bytes are ignored.
    while (FIOStream.GetLength() - FIOStream.GetStreamPos() >= 4) {
        std::unique_ptr<TqzSegmentHeader> header;
        try {
            // The header receives this document while it is still being built, so a FindSegment
            // call made from there sees just the earlier segments and the separate globals.
            header = std::make_unique<TqzSegmentHeader>(*this, ForganisationType, FIOStream);
        } catch (const TqzJBIG2Exception&) {
            break;  // a damaged or cut header ends the list
        }
        const int type = header->GetSegmentType();
        if (sequential) {
            // An unknown length has to be settled before the skip below, which uses it to find the
            // next header.
            if (header->HasUnknownLength() &&
                (type == jbig2::ImmediateGeneric || type == jbig2::ImmediateLosslessGeneric))
                header->SetSegmentDataLength(FindUnknownLength(*header));
            // Data starting at 11 with length 19 puts the next header at 30. In random access no
            // skip is made, as the headers lie back to back.
            FIOStream.SetStreamPos(header->GetSegmentDataStartOffset() + header->GetSegmentDataLength());
        }
        // Taken before the move below, which leaves header null.
        TqzSegmentHeader* h = header.get();
        FSegments.push_back(std::move(header));
        // emplace keeps an existing entry, so a repeated number still finds its first segment,
        // though FSegments holds both.
        FByNumber.emplace(h->GetSegmentNumber(), h);
        if (h->GetPageAssocoation() != 0) {
            auto& page = FPages[h->GetPageAssocoation()];
            if (!page) page = std::make_unique<TqzJBIG2Page>(this, h->GetPageAssocoation());
            page->Add(h);
        } else {
            FglobalSegments.AddSegment(h->GetSegmentNumber(), h);
        }
        // Tested after filing, so the end-of-file segment is itself in the list.
        if (type == jbig2::EndOfFile) break;
    }
    if (!sequential) {
        // All headers first, then the data of each segment in header order.
        int64_t offset = FIOStream.GetStreamPos();
        for (auto& header : FSegments) {
            header->SetSegmentDataStartOffset(offset);
            const int64_t length = header->HasUnknownLength() ? header->GetSegmentDataLength()
                                                              : int64_t(header->GetDeclaredDataLength());
            // Clamped to the stream: offset 90 plus length 50 in 100 bytes gives 100, so later
            // segments start at the end, not beyond it.
            offset = std::min(offset + length, FIOStream.GetLength());
        }
    }
}
