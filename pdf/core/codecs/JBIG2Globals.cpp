/*
 * Maps segment numbers to borrowed header pointers and keeps a separate list of shared document
 * owners, so a header added here stays valid only while its document is held through KeepAlive or
 * AddAll.
 */
#include "JBIG2Globals.h"

TqzSegmentHeader* TqzJBIG2Globals::GetSegment(uint32_t ASgmentNr) const {
    auto it = FglobalSegments.find(ASgmentNr);
    return it == FglobalSegments.end() ? nullptr : it->second;
}

void TqzJBIG2Globals::AddSegment(uint32_t ASegmentNr, TqzSegmentHeader* Asegment) {
    if (Asegment) FglobalSegments.emplace(ASegmentNr, Asegment);
}

void TqzJBIG2Globals::AddAll(const TqzJBIG2Globals& AOther) {
    // Inserting a vector's own range into itself is undefined behaviour.
    if (&AOther == this) return;
    for (const auto& [nr, header] : AOther.FglobalSegments) FglobalSegments.emplace(nr, header);
    FOwners.insert(FOwners.end(), AOther.FOwners.begin(), AOther.FOwners.end());
}

void TqzJBIG2Globals::KeepAlive(std::shared_ptr<const TqzJBIG2Document> AOwner) {
    if (AOwner) FOwners.push_back(std::move(AOwner));
}
