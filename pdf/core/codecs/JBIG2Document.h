#pragma once
// A JBIG2 data stream split into segments and pages. PDF embeds the
// embedded organisation (no file header, each segment header followed by
// its data); a stand-alone JBIG2 file starts with a file header and keeps
// its segments sequentially or all headers first (random access). A data
// stream's document can lean on the globals of a separate stream, whose
// segments any page may refer to.

#include "JBIG2Globals.h"
#include "JBIG2Page.h"
#include "JBIG2Segment.h"

#include <map>
#include <memory>
#include <vector>

class TqzJBIG2Document {
public:
    // The identification string that starts a stand-alone file.
    static constexpr uint8_t FileHeaderId[8] = {0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A};

    // Parses every segment header of AData at once. A damaged header ends
    // the segment list there. AGlobals (may be null) are the segments of a
    // separate globals stream. Without AIsEmbedded the data is a
    // stand-alone file: a file that does not start with the file header
    // has no segments.
    TqzJBIG2Document(TqzIOStream::Bytes AData, std::shared_ptr<const TqzJBIG2Globals> AGlobals,
                     std::shared_ptr<jbig2::TqzJBIG2Budget> ABudget, bool AIsEmbedded = true);
    TqzJBIG2Document(const TqzJBIG2Document&) = delete;
    TqzJBIG2Document& operator=(const TqzJBIG2Document&) = delete;

    // True when AData starts with the stand-alone file header.
    static bool HasFileHeader(std::span<const uint8_t> AData);

    // A segment of this stream parsed so far (the first of that number),
    // else one of the globals; nullptr when there is none.
    TqzSegmentHeader* FindSegment(uint32_t ASegmentNr) const;
    // nullptr when no segment belongs to that page.
    TqzJBIG2Page* GetPage(uint32_t APageNumber) const;
    // The page PDF shows: page 1, else the lowest-numbered page.
    TqzJBIG2Page* GetDeliveredPage() const;
    size_t GetSegmentCount() const { return FSegments.size(); }
    const TqzSegmentHeader& GetSegment(size_t AIndex) const { return *FSegments[AIndex]; }
    TqzSegmentHeader& GetSegment(size_t AIndex) { return *FSegments[AIndex]; }

    // A global segment: one of this stream with page association 0 or one
    // of the separate globals; nullptr when there is none.
    TqzSegmentHeader* GetGlobalSegment(uint32_t ASegmentNr) const { return FglobalSegments.GetSegment(ASegmentNr); }
    const TqzJBIG2Globals& GetGlobalSegments() const { return FglobalSegments; }
    // The page count of a stand-alone file header when it states one other
    // than 0, else the number of pages the segments name.
    uint32_t GetAmountOfPages() const;
    bool IsAmountOfPagesUnknown() const { return FamountOfPagesUnknown; }
    int GetOrganisationType() const { return ForganisationType; }
    // Bytes before the first segment header of a stand-alone file: 9, or 13
    // with a page count.
    int GetFileHeaderLength() const { return FFileHeaderLength; }
    bool IsEmbedded() const { return FIsEmbedded; }
    bool UsesExtTemplates() const { return FgbUseExtTemplate; }

private:
    void StreamParse();
    // Reads the stand-alone file header; false when there is none.
    bool ReadFileHeader();
    // The data length of an immediate generic region whose header says
    // "unknown": up to and including the end marker and row count.
    int64_t FindUnknownLength(const TqzSegmentHeader& AHeader) const;

    TqzIOStream FIOStream;
    std::shared_ptr<const TqzJBIG2Globals> FGlobals;
    TqzJBIG2Globals FglobalSegments;
    std::vector<std::unique_ptr<TqzSegmentHeader>> FSegments;
    std::map<uint32_t, TqzSegmentHeader*> FByNumber;
    std::map<uint32_t, std::unique_ptr<TqzJBIG2Page>> FPages;
    int FFileHeaderLength = 9;
    int ForganisationType = jbig2::Sequential;
    bool FamountOfPagesUnknown = true;
    uint32_t FAmountOfPages = 0;
    bool FgbUseExtTemplate = false;
    bool FIsEmbedded = true;
};
