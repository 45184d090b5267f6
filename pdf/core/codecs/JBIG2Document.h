#pragma once
// A JBIG2 data stream in the embedded organisation PDF uses (no file
// header, segments one after the other, each header followed by its data),
// split into segments and pages. A data stream's document can lean on a
// globals document whose segments any page may refer to.

#include "JBIG2Page.h"
#include "JBIG2Segment.h"

#include <map>
#include <memory>
#include <vector>

class TqzJBIG2Document {
public:
    // Parses every segment header of AData at once. A damaged header ends
    // the segment list there.
    TqzJBIG2Document(TqzIOStream::Bytes AData, std::shared_ptr<TqzJBIG2Document> AGlobals,
                     std::shared_ptr<jbig2::TqzJBIG2Budget> ABudget);
    TqzJBIG2Document(const TqzJBIG2Document&) = delete;
    TqzJBIG2Document& operator=(const TqzJBIG2Document&) = delete;

    // A segment of this stream parsed so far (the first of that number),
    // else one of the globals; nullptr when there is none.
    TqzSegmentHeader* FindSegment(uint32_t ASegmentNr) const;
    // nullptr when no segment belongs to that page.
    TqzJBIG2Page* GetPage(uint32_t APageNumber) const;
    // The page PDF shows: page 1, else the lowest-numbered page.
    TqzJBIG2Page* GetDeliveredPage() const;
    size_t GetSegmentCount() const { return FSegments.size(); }
    const TqzSegmentHeader& GetSegment(size_t AIndex) const { return *FSegments[AIndex]; }

private:
    void StreamParse();
    // The data length of an immediate generic region whose header says
    // "unknown": up to and including the end marker and row count.
    int64_t FindUnknownLength(const TqzSegmentHeader& AHeader) const;

    TqzIOStream FIOStream;
    std::shared_ptr<TqzJBIG2Document> FGlobals;
    std::vector<std::unique_ptr<TqzSegmentHeader>> FSegments;
    std::map<uint32_t, TqzSegmentHeader*> FByNumber;
    std::map<uint32_t, std::unique_ptr<TqzJBIG2Page>> FPages;
};
