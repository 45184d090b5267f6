// The catalog's XML form: the packets of /XFA read into a TqzPDXFADocument
// once, and written back before a save.

#include "PDCatalog.h"

#include "PDXFADocument.h"

#include <string>
#include <string_view>

namespace {

// The XML declaration at the head of the preamble ("<?xml ... ?>"), which
// carries the encoding every packet is written in; empty when the
// preamble has none. The rest of the preamble (the xdp element's start
// tag) is left out: with it, a packet read on its own would never close.
std::string Declaration(std::string_view APreamble) {
    size_t at = 0;
    if (APreamble.starts_with("\xEF\xBB\xBF")) at = 3;
    while (at < APreamble.size() && (APreamble[at] == ' ' || APreamble[at] == '\t' || APreamble[at] == '\r' ||
                                     APreamble[at] == '\n'))
        ++at;
    if (APreamble.substr(at, 5) != "<?xml") return {};
    const size_t end = APreamble.find("?>", at);
    return end == std::string_view::npos ? std::string() : std::string(APreamble.substr(at, end + 2 - at));
}

}  // namespace

void TqzPDCatalog::TXFADeleter::operator()(TqzPDXFADocument* AXFA) const { delete AXFA; }

TqzPDXFADocument* TqzPDCatalog::GetPDXFADoc() {
    if (FPDXFARead) return FPDXFADoc.get();
    const auto packets = GetXFAPackets();
    const std::string* preamble = nullptr;
    const std::string* templ = nullptr;
    const std::string* datasets = nullptr;
    // The first packet of each name counts.
    for (const auto& [name, bytes] : packets) {
        const std::string** slot = name == "preamble" ? &preamble : name == "template" ? &templ
                                   : name == "datasets" ? &datasets : nullptr;
        if (slot && !*slot) *slot = &bytes;
    }
    if (!templ || !datasets) {
        FPDXFARead = true;
        return nullptr;
    }
    const std::string head = preamble ? Declaration(*preamble) : std::string();
    // A packet that is not XML raises here, and again next time: nothing
    // is kept.
    FPDXFADoc.reset(new TqzPDXFADocument(FDoc, this, head + *datasets, head + *templ));
    FPDXFARead = true;
    return FPDXFADoc.get();
}

void TqzPDCatalog::UpdatePDXFADoc() {
    if (FPDXFADoc) FPDXFADoc->Update();
}
