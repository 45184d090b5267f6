#pragma once
// TIFF files from page pictures: one file per page, or one file holding a
// run of pages, one directory each. Pages are written as 8-bit RGB with
// LZW compression and the resolution they were rendered at.
//
// A page picture is played band by band into a small image, so a page at
// the size cap never needs its whole raster in memory. Write failures raise
// std::system_error; a multi-page file cut short (an exception, or a run
// that stopped early) is still closed with the pages written so far.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

class TqzPagePicture;

class TqzTiffProcessor {
public:
    TqzTiffProcessor();
    ~TqzTiffProcessor();
    TqzTiffProcessor(const TqzTiffProcessor&) = delete;
    TqzTiffProcessor& operator=(const TqzTiffProcessor&) = delete;

    // Called once per run before any page.
    void InitialiseTiff();
    // The picture (bytes in the page picture format) played at aWidth x
    // aHeight pixels, as a one-page file.
    void CreateSinglePageTiff(std::string_view aEMFStream, const std::filesystem::path& aTFilename,
                              uint32_t aWidth, uint32_t aHeight, double aDPI);
    // Adds the picture as page aIndexNo (0 for the first) of the multi-page
    // file; only the name given with page 0 is used.
    void CreateMultiPageTiff(std::string_view aEMFStream, const std::filesystem::path& aTFilename,
                             int32_t aIndexNo, int32_t aPageNum, uint32_t aWidth, uint32_t aHeight, double aDPI);
    // The same from a picture in memory (nullptr: a page with nothing drawn,
    // which is white).
    void CreateSinglePageTiff(const TqzPagePicture* APicture, const std::filesystem::path& aTFilename,
                              uint32_t aWidth, uint32_t aHeight, double aDPI);
    void CreateMultiPageTiff(const TqzPagePicture* APicture, const std::filesystem::path& aTFilename,
                             int32_t aIndexNo, uint32_t aWidth, uint32_t aHeight, double aDPI);
    // Finishes the multi-page file (nothing when none was started).
    void SaveMultiPageTiff();

    // Rows of a page rendered at once: a band of at most this many pixels.
    static constexpr uint64_t kBandPixels = uint64_t(1) << 22;

private:
    struct File;
    std::unique_ptr<File> FMasterTIFF;  // the open multi-page file
};
