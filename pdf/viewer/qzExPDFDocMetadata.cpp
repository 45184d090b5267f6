// Custom XMP properties and the document's XMP packet.

#include "PDDocument.h"
#include "qzCommon.h"
#include "qzExPDFDoc.h"
#include "qzXMPPacket.h"

// Both methods end by handing SetXMPMetadata a whole packet: one inserts a property into the
// current packet, the other replaces it with the caller's text. Without a loaded document both
// throw.
void TqzExPDFDocument::AddCustomPDFInfo(const TqzCustomPDFInfo& CustomDocInfo) {
    const TqzDocumentLock lock(FDocumentLock);
    if (!FPDDoc || !GetIsLoaded()) throw EPDFException("No document loaded");
    std::string packet = GetXMLMetaData();
    // The insertion needs a packet to work on, even for a document that has none.
    if (packet.empty()) packet = XMPBuiltInPacket();
    packet = InsertXMPProperty(packet, CustomDocInfo.Schema, WideStrToUTF8(CustomDocInfo.Name),
                               WideStrToUTF8(CustomDocInfo.Value));
    FPDDoc->SetXMPMetadata(packet);
}

void TqzExPDFDocument::SetXMLMetadata(std::u16string_view AXMLMetaData) {
    const TqzDocumentLock lock(FDocumentLock);
    if (!FPDDoc || !GetIsLoaded()) throw EPDFException("No document loaded");
    const std::string packet = WideStrToUTF8(AXMLMetaData);
    // Tested before the set, so rejected text leaves the current packet untouched.
    if (!IsWellFormedXML(packet)) throw EPDFException("The XMP metadata is not well-formed XML");
    FPDDoc->SetXMPMetadata(packet);
}
