/*
 * Renders page pictures to TIFF through a libtiff bound at run time. A File holds one open handle
 * together with its error text: construction opens it, WritePage appends a page, and Close flushes
 * and raises what failed. The overloads taking bytes decode them and forward to those taking a
 * picture. A single page uses a File on the stack, while a multi-page run keeps one in FMasterTIFF
 * between calls until SaveMultiPageTiff closes it.
 */
#include "qzTIFFProcessor.h"

#include "PDDocument.h"
#include "PagePictureFile.h"
#include "SharedLibrary.h"

#include <QImage>
#include <QPainter>

#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {
// libtiff is loaded when the first TIFF file is written: most runs never
// write one.
#define ORIVANT_TIFF_FUNCTIONS(X)                                                                          \
    X(TIFFOpenOptionsAlloc) X(TIFFOpenOptionsSetErrorHandlerExtR) X(TIFFOpenOptionsSetWarningHandlerExtR)     \
    X(TIFFOpenExt) X(TIFFOpenOptionsFree) X(TIFFClose) X(TIFFFlush) X(TIFFSetField) X(TIFFDefaultStripSize) \
    X(TIFFWriteScanline) X(TIFFWriteDirectory)

// File calls libtiff through members named as in the list above, so a further function has to be
// added there before it can be used.
ORIVANT_LIBRARY_FUNCTIONS(TTiffLibrary, ORIVANT_TIFF_FUNCTIONS)

// The libtiff whose header we build with.
constinit orivant::platform::TLazyLibrary<TTiffLibrary> TiffLibrary("libtiff.so.6");

// libtiff reports through handlers; these keep the first error of a file
// so it can be raised with the file's name.
int OnTiffError(TIFF*, void* AUserData, const char* AModule, const char* AFormat, va_list AArgs) {
    auto* message = static_cast<std::string*>(AUserData);
    if (!message->empty()) return 1;
    // A longer message is cut to 511 characters and still terminated.
    char text[512];
    std::vsnprintf(text, sizeof text, AFormat, AArgs);
    *message = std::string(AModule ? AModule : "libtiff") + ": " + text;
    return 1;
}

// Returning 1 marks the report as handled, so libtiff does not pass it on to its global handler.
int OnTiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Takes its code from errno, which is why errno is zeroed ahead of the libtiff calls whose failure
// ends here. A failure that set no system error is raised as EIO.
[[noreturn]] void Fail(const std::filesystem::path& APath, const std::string& AWhat) {
    throw std::system_error(errno ? errno : EIO, std::generic_category(),
                            "Cannot write TIFF file " + APath.string() + (AWhat.empty() ? "" : ": " + AWhat));
}
}  // namespace

struct TqzTiffProcessor::File {
    // First: loaded before anything else is done; raises ESharedLibraryError
    // when libtiff cannot be had (and tries again with the next file).
    const TTiffLibrary& Lib = TiffLibrary.Get();
    std::filesystem::path Path;
    // libtiff keeps the address of this string while Handle is open, so a File has to stay where
    // it was built and can be neither copied nor moved.
    std::string Error;
    TIFF* Handle = nullptr;

    explicit File(const std::filesystem::path& APath) : Path(APath) {
        TIFFOpenOptions* options = Lib.TIFFOpenOptionsAlloc();
        Lib.TIFFOpenOptionsSetErrorHandlerExtR(options, OnTiffError, &Error);
        Lib.TIFFOpenOptionsSetWarningHandlerExtR(options, OnTiffWarning, nullptr);
        errno = 0;
        Handle = Lib.TIFFOpenExt(APath.c_str(), "w", options);
        // The open handle has its own copy of the handlers, so the options can go whether or not
        // the open succeeded.
        Lib.TIFFOpenOptionsFree(options);
        if (!Handle) Fail(Path, Error);
    }
    ~File() {
        // Handle is still set here when Close was not reached, for instance after WritePage threw.
        // Errors of this close are not raised.
        if (Handle) Lib.TIFFClose(Handle);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Flushes and closes; raises what went wrong.
    void Close() {
        // Emptied first, so that the destructor does not close the handle a second time when Fail
        // throws.
        TIFF* handle = std::exchange(Handle, nullptr);
        errno = 0;
        // TIFFClose returns nothing, so the flush is made separately for its result, and Error is
        // read after the close to catch what that reported.
        const bool flushed = Lib.TIFFFlush(handle) == 1;
        Lib.TIFFClose(handle);
        if (!flushed || !Error.empty()) Fail(Path, Error);
    }

    // One page as the current directory, then the next one begins.
    // A page without a picture (nothing drawn on it) is white.
    void WritePage(const TqzPagePicture* APicture, uint32_t AWidth, uint32_t AHeight, double ADPI,
                   bool AMultiPage) {
        Lib.TIFFSetField(Handle, TIFFTAG_IMAGEWIDTH, AWidth);
        Lib.TIFFSetField(Handle, TIFFTAG_IMAGELENGTH, AHeight);
        Lib.TIFFSetField(Handle, TIFFTAG_BITSPERSAMPLE, 8);
        Lib.TIFFSetField(Handle, TIFFTAG_SAMPLESPERPIXEL, 3);
        Lib.TIFFSetField(Handle, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        Lib.TIFFSetField(Handle, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // The compression has to be set before the predictor, a tag libtiff knows only once the
        // LZW codec is chosen.
        Lib.TIFFSetField(Handle, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        Lib.TIFFSetField(Handle, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        Lib.TIFFSetField(Handle, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
        // libtiff derives the strip height from the bytes in a row, so width, sample size and
        // sample count must be set by now.
        Lib.TIFFSetField(Handle, TIFFTAG_ROWSPERSTRIP, Lib.TIFFDefaultStripSize(Handle, 0));
        if (ADPI > 0) {
            Lib.TIFFSetField(Handle, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
            Lib.TIFFSetField(Handle, TIFFTAG_XRESOLUTION, static_cast<float>(ADPI));
            Lib.TIFFSetField(Handle, TIFFTAG_YRESOLUTION, static_cast<float>(ADPI));
        }
        if (AMultiPage) Lib.TIFFSetField(Handle, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);

        // At a width of 2480 a band is 4194304 / 2480 = 1691 rows, so 3508 rows take bands of
        // 1691, 1691 and 126. The lower bound of 1 keeps the loop advancing on very wide pages.
        // CheckSize has ruled out a zero width or height, which would break the division or the
        // clamp.
        const auto bandRows = static_cast<uint32_t>(
            std::clamp<uint64_t>(TqzTiffProcessor::kBandPixels / AWidth, 1, AHeight));
        QImage band(static_cast<int>(AWidth), static_cast<int>(bandRows), QImage::Format_RGB32);
        if (band.isNull()) Fail(Path, "out of memory");
        std::vector<uint8_t> row(size_t(AWidth) * 3);
        for (uint32_t top = 0; top < AHeight; top += bandRows) {
            const uint32_t rows = std::min(bandRows, AHeight - top);
            // The band image is reused, so the previous band's pixels have to be cleared.
            band.fill(Qt::white);
            {
                // The inner scope ends the painter before the pixels are read. Each band plays the
                // whole picture, shifted up by top, and keeps the rows that fall inside the image.
                QPainter painter(&band);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.translate(0, -double(top));
                if (APicture) TqzPDDocument::PlayPicture(*APicture, painter, AWidth, AHeight, 0);
            }
            for (uint32_t y = 0; y < rows; ++y) {
                const auto* pixels = reinterpret_cast<const QRgb*>(band.constScanLine(static_cast<int>(y)));
                for (uint32_t x = 0; x < AWidth; ++x) {
                    row[3 * x] = static_cast<uint8_t>(qRed(pixels[x]));
                    row[3 * x + 1] = static_cast<uint8_t>(qGreen(pixels[x]));
                    row[3 * x + 2] = static_cast<uint8_t>(qBlue(pixels[x]));
                }
                errno = 0;
                // Compressed rows have to arrive in order within a strip, which the top-down bands
                // ensure.
                if (Lib.TIFFWriteScanline(Handle, row.data(), top + y, 0) != 1) Fail(Path, Error);
            }
        }
        errno = 0;
        // The next directory starts without these tags, which is why they are set for each page.
        if (Lib.TIFFWriteDirectory(Handle) != 1) Fail(Path, Error);
    }
};

namespace {
void CheckSize(uint32_t AWidth, uint32_t AHeight, const std::filesystem::path& APath) {
    // Multiplied in 64 bits, since 65536 x 65536 would wrap to 0 in 32. The INT32_MAX limits are
    // there because QImage takes its sizes as int.
    if (AWidth == 0 || AHeight == 0 || uint64_t(AWidth) * AHeight > TqzPagePicture::kMaxImagePixels ||
        AWidth > INT32_MAX || AHeight > INT32_MAX)
        throw std::system_error(EINVAL, std::generic_category(),
                                "Cannot write TIFF file " + APath.string() + ": page size out of range");
}
}  // namespace

TqzTiffProcessor::TqzTiffProcessor() = default;

// Defined here because destroying FMasterTIFF needs the complete File, which the header only
// declares.
TqzTiffProcessor::~TqzTiffProcessor() = default;

void TqzTiffProcessor::InitialiseTiff() { FMasterTIFF.reset(); }

void TqzTiffProcessor::CreateSinglePageTiff(std::string_view aEMFStream, const std::filesystem::path& aTFilename,
                                            uint32_t aWidth, uint32_t aHeight, double aDPI) {
    CheckSize(aWidth, aHeight, aTFilename);
    const std::optional<TqzPagePicture> picture = TqzPagePictureFile::Read(aEMFStream);
    CreateSinglePageTiff(picture ? &*picture : nullptr, aTFilename, aWidth, aHeight, aDPI);
}

void TqzTiffProcessor::CreateSinglePageTiff(const TqzPagePicture* APicture, const std::filesystem::path& aTFilename,
                                            uint32_t aWidth, uint32_t aHeight, double aDPI) {
    // Checked before the file is opened, so a bad size does not truncate a file already at that
    // path.
    CheckSize(aWidth, aHeight, aTFilename);
    File file(aTFilename);
    file.WritePage(APicture, aWidth, aHeight, aDPI, false);
    file.Close();
}

void TqzTiffProcessor::CreateMultiPageTiff(std::string_view aEMFStream, const std::filesystem::path& aTFilename,
                                           int32_t aIndexNo, int32_t, uint32_t aWidth, uint32_t aHeight,
                                           double aDPI) {
    CheckSize(aWidth, aHeight, aTFilename);
    const std::optional<TqzPagePicture> picture = TqzPagePictureFile::Read(aEMFStream);
    CreateMultiPageTiff(picture ? &*picture : nullptr, aTFilename, aIndexNo, aWidth, aHeight, aDPI);
}

void TqzTiffProcessor::CreateMultiPageTiff(const TqzPagePicture* APicture, const std::filesystem::path& aTFilename,
                                           int32_t aIndexNo, uint32_t aWidth, uint32_t aHeight, double aDPI) {
    // A later index with no file open also starts one, under the name given with it. After that
    // aTFilename is ignored, so the size check names the file by its stored Path.
    if (aIndexNo == 0 || !FMasterTIFF) FMasterTIFF = std::make_unique<File>(aTFilename);
    CheckSize(aWidth, aHeight, FMasterTIFF->Path);
    FMasterTIFF->WritePage(APicture, aWidth, aHeight, aDPI, true);
}

void TqzTiffProcessor::SaveMultiPageTiff() {
    if (!FMasterTIFF) return;
    // Taken out of the member first, so the processor holds no file even if Close throws, and a
    // second call does nothing.
    const std::unique_ptr<File> file = std::move(FMasterTIFF);
    file->Close();
}
