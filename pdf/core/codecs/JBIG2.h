#pragma once
// The JBIG2 image container: holds the encoded data and the globals,
// parses them into a document on first use and hands out one page's
// bitmap. The data may be a stream as PDF embeds it or a stand-alone JBIG2
// file (recognised by its file header), in the sequential or the
// random-access organisation.

#include "JBIG2Document.h"
#include "JBIG2Globals.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

class TqzJBIG2 {
public:
    TqzJBIG2();
    TqzJBIG2(const TqzJBIG2&) = delete;
    TqzJBIG2& operator=(const TqzJBIG2&) = delete;

    // The bytes of page ImageIndex (rows of ceil(width / 8) bytes, most
    // significant bit first, 1 = black); empty when there is no such page
    // or it has no usable page information. Page 1 of a stream without a
    // page 1 is its lowest-numbered page. Raises TqzJBIG2Exception when the
    // image needs more work than its size allows.
    void GetDecodedData(std::vector<uint8_t>& AByteArray);
    // The same bytes handed over rather than copied: what was parsed from
    // the data is let go with them (the data stays, and is parsed again
    // on next use).
    void TakeDecodedData(std::vector<uint8_t>& AByteArray);
    // The segments of a separate globals stream (every segment it holds,
    // whatever page it names); hand them to SetGlobals.
    std::shared_ptr<TqzJBIG2Globals> ProcessGlobals(std::vector<uint8_t> AGlobalsInputStream);
    // The globals the data's segments may refer to; the data is parsed
    // again on next use.
    void SetGlobals(std::shared_ptr<const TqzJBIG2Globals> AGlobals);
    // The encoded data; parsed on first use.
    void Load(std::vector<uint8_t> AStream);
    // The encoded data read from a file; false when it cannot be read.
    bool Load(const std::filesystem::path& AFileName);
    // The page count the data gives (a stand-alone file header's count
    // when it states one, else the pages the segments name); 0 without data.
    uint32_t GetPageCount();
    // Size of page ImageIndex as delivered; 0 when there is none.
    int32_t GetWidth2();
    int32_t GetHieght2();
    uint32_t GetImageIndex() const { return FImageindex; }
    void SetImageIndex(uint32_t AIndex) { FImageindex = AIndex; }
    // Stored for the caller; it does not change the decoded bytes.
    bool GetIsWhiteHigh() const { return FWhiteHigh; }
    void SetIsWHiteHigh(bool AValue) { FWhiteHigh = AValue; }
    // Lets go of the data and what was parsed from it; the globals stay.
    void Close();

    // The parsed data (parsed now when needed); nullptr without data.
    TqzJBIG2Document* GetDocument();

private:
    // Page ImageIndex, composed; nullptr when there is none.
    TqzBitmapPtr PageBitmap();

    bool FIsEmbedded = true;
    bool FWhiteHigh = false;
    std::unique_ptr<TqzJBIG2Document> FDocument;
    std::shared_ptr<const TqzJBIG2Globals> FGlobals;
    TqzIOStream::Bytes FInputStream;
    uint32_t FImageindex = 1;
    // The work allowed for everything this container decodes.
    std::shared_ptr<jbig2::TqzJBIG2Budget> FBudget;
};
