#pragma once
// The global segments of a JBIG2 image (page association 0, or every
// segment of a separate globals stream) by segment number. The headers
// belong to the documents that parsed them; the globals keep those
// documents alive, so a data stream can lean on them after the globals
// stream's own reader is gone.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class TqzJBIG2Document;
class TqzSegmentHeader;

class TqzJBIG2Globals {
public:
    // nullptr when there is no segment of that number.
    TqzSegmentHeader* GetSegment(uint32_t ASgmentNr) const;
    // A second segment of a number already held is ignored: the first stays.
    void AddSegment(uint32_t ASegmentNr, TqzSegmentHeader* Asegment);
    // Every segment of AOther (where the number is not held yet), and what
    // keeps AOther's headers alive.
    void AddAll(const TqzJBIG2Globals& AOther);
    // AOwner holds headers added here; it lives as long as these globals.
    void KeepAlive(std::shared_ptr<const TqzJBIG2Document> AOwner);
    size_t GetCount() const { return FglobalSegments.size(); }
    bool IsEmpty() const { return FglobalSegments.empty(); }

private:
    std::map<uint32_t, TqzSegmentHeader*> FglobalSegments;
    std::vector<std::shared_ptr<const TqzJBIG2Document>> FOwners;
};
