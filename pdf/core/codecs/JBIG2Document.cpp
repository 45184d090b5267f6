#include "JBIG2Document.h"

TqzJBIG2Document::TqzJBIG2Document(TqzIOStream::Bytes AData, std::shared_ptr<TqzJBIG2Document> AGlobals,
                                   std::shared_ptr<jbig2::TqzJBIG2Budget> ABudget)
    : FIOStream(std::move(AData), std::move(ABudget)), FGlobals(std::move(AGlobals)) {
    StreamParse();
}

TqzSegmentHeader* TqzJBIG2Document::FindSegment(uint32_t ASegmentNr) const {
    auto it = FByNumber.find(ASegmentNr);
    if (it != FByNumber.end()) return it->second;
    return FGlobals ? FGlobals->FindSegment(ASegmentNr) : nullptr;
}

TqzJBIG2Page* TqzJBIG2Document::GetPage(uint32_t APageNumber) const {
    auto it = FPages.find(APageNumber);
    return it == FPages.end() ? nullptr : it->second.get();
}

TqzJBIG2Page* TqzJBIG2Document::GetDeliveredPage() const {
    if (TqzJBIG2Page* p = GetPage(1)) return p;
    return FPages.empty() ? nullptr : FPages.begin()->second.get();
}

int64_t TqzJBIG2Document::FindUnknownLength(const TqzSegmentHeader& AHeader) const {
    const TqzIOStream data = AHeader.GetDataInputStream();
    const auto win = data.Window();
    // Region segment information (17 bytes), then the flags: bit 0 is MMR.
    constexpr size_t headerBytes = 18;
    if (win.size() < headerBytes) return int64_t(win.size());
    const bool mmr = win[17] & 1;
    const uint8_t first = mmr ? 0x00 : 0xFF, second = mmr ? 0x00 : 0xAC;
    for (size_t i = headerBytes; i + 1 + 4 < win.size(); ++i)
        if (win[i] == first && win[i + 1] == second) return int64_t(i + 2 + 4);
    return int64_t(win.size());
}

void TqzJBIG2Document::StreamParse() {
    while (FIOStream.GetLength() - FIOStream.GetStreamPos() >= 4) {
        std::unique_ptr<TqzSegmentHeader> header;
        try {
            header = std::make_unique<TqzSegmentHeader>(*this, FIOStream);
        } catch (const TqzJBIG2Exception&) {
            break;  // a damaged or cut header ends the list
        }
        const int type = header->GetSegmentType();
        if (header->HasUnknownLength() &&
            (type == jbig2::ImmediateGeneric || type == jbig2::ImmediateLosslessGeneric))
            header->SetSegmentDataLength(FindUnknownLength(*header));
        FIOStream.SetStreamPos(header->GetSegmentDataStartOffset() + header->GetSegmentDataLength());
        TqzSegmentHeader* h = header.get();
        FSegments.push_back(std::move(header));
        FByNumber.emplace(h->GetSegmentNumber(), h);
        if (h->GetPageAssocoation() != 0) {
            auto& page = FPages[h->GetPageAssocoation()];
            if (!page) page = std::make_unique<TqzJBIG2Page>(h->GetPageAssocoation());
            page->Add(h);
        }
        if (type == jbig2::EndOfFile) break;
    }
}
