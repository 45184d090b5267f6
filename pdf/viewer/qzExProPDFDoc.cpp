#include "qzExProPDFDoc.h"

#include "BMPFile.h"
#include "PDDocument.h"
#include "PDPage.h"
#include "PagePicture.h"
#include "qzTIFFProcessor.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QString>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <system_error>

namespace {
// The nearest integer, a half to the even neighbour.
int64_t Near(double V) {
    if (!std::isfinite(V)) return 0;
    return static_cast<int64_t>(std::nearbyint(std::clamp(V, -1e15, 1e15)));
}

// Pictures larger than this are not made (a hostile page size or DPI must
// not exhaust memory).
constexpr int64_t kMaxPixels = int64_t(1) << 28;

bool SizeOK(int64_t W, int64_t H) { return W > 0 && H > 0 && W <= kMaxPixels / H; }

// The resolutions image files are made at: a letter page at the highest
// is 13,600 by 17,600 pixels, within the picture limit.
constexpr int32_t kMinImageDPI = 1, kMaxImageDPI = 1200;

void WriteFile(const std::filesystem::path& APath, std::string_view ABytes) {
    std::ofstream out(APath, std::ios::binary | std::ios::trunc);
    if (!out) throw std::system_error(errno, std::generic_category(), "Cannot create file " + APath.string());
    out.write(ABytes.data(), static_cast<std::streamsize>(ABytes.size()));
    out.close();
    if (!out) throw std::system_error(errno, std::generic_category(), "Cannot write file " + APath.string());
}

// The document's file name without folder and without any ".pdf".
std::u16string DocumentStem(const std::filesystem::path& AFileName) {
    QString name = QString::fromStdU16String(AFileName.filename().u16string());
    name.remove(QStringLiteral(".pdf"), Qt::CaseInsensitive);
    return name.trimmed().toStdU16String();
}

std::u16string Number(int32_t N) { return QString::number(N).toStdU16String(); }
}  // namespace

TqzExProPDFDocument::TqzExProPDFDocument(QObject* AOwner) : TqzExPDFDocument(AOwner) {}

TqzExProPDFDocument::~TqzExProPDFDocument() { LetLinkedControlsGo(); }

void TqzExProPDFDocument::RenderToStream(std::string& AEMFPlusStream, int32_t aPageNum, double, double,
                                         double axDPI, double ayDPI, int32_t, bool aAntiAliasing,
                                         bool aForPrinting) {
    // Drawn as printed, the picture shows the fields' values; without them
    // it holds nothing an editor could add (and a viewer draws its own
    // pages so, while the user types).
    std::optional<TqzReadGate> gate;
    if (aForPrinting) gate.emplace(*this);
    const TqzDocumentLock lock(FDocumentLock);
    AEMFPlusStream.clear();
    if (!FPDDoc) return;
    // The picture carries its own frame; it is stretched and turned when played.
    FPDDoc->RenderToMetafile(AEMFPlusStream, aPageNum, axDPI, ayDPI, aAntiAliasing, aForPrinting);
    // The picture holds what the page drew: the page's own fonts, images
    // and colour spaces are let go, not kept for every page viewed.
    if (TqzPDPage* page = FPDDoc->GetPage(aPageNum)) page->FreeResources();
}

void TqzExProPDFDocument::RenderToDC(QPainter& aDC, uint32_t aWidth, uint32_t aHeight, int32_t aPageNum,
                                     double axDPI, double ayDPI, int32_t aRotationAngle, bool aAntiAliasing,
                                     bool aForPrinting) {
    std::optional<TqzReadGate> gate;
    if (aForPrinting) gate.emplace(*this);
    const TqzDocumentLock lock(FDocumentLock);
    if (!FPDDoc) return;
    FPDDoc->RenderToCanvas(aDC, aPageNum, aWidth, aHeight, axDPI, ayDPI, aRotationAngle, aAntiAliasing,
                           aForPrinting);
}

void TqzExProPDFDocument::RenderToCanvas(int32_t PageNo, QPainter& ACanvas, int32_t RotationAngle) {
    const TqzPageSize size = GetPageSize(PageNo, muPixels);
    RenderToDC(ACanvas, static_cast<uint32_t>(std::max<int64_t>(Near(size.Width), 0)),
               static_cast<uint32_t>(std::max<int64_t>(Near(size.Height), 0)), PageNo, GetScreenDPI(),
               GetScreenDPI(), RotationAngle, true, false);
}

void TqzExProPDFDocument::RenderImageToDC(QPainter& DC, std::string_view Stream, int32_t Angle, uint32_t Width,
                                          uint32_t Height) {
    TqzPDDocument::RenderImageToDC(Stream, DC, Width, Height, Angle);
}

std::string TqzExProPDFDocument::GetMetaFile(int32_t aPageNumber, double axDPI, double ayDPI,
                                             int32_t aRotationAngle) {
    // Before the lock: the host's value event may reload the document,
    // and a viewer's rendering thread then waits for the lock.
    const TqzReadGate gate(*this);
    const TqzDocumentLock lock(FDocumentLock);
    const TqzPageSize size = GetPageSize(aPageNumber, muPixels);
    std::string stream;
    RenderToStream(stream, aPageNumber, static_cast<double>(Near(axDPI / 72 * size.Width)),
                   static_cast<double>(Near(ayDPI / 72 * size.Height)), axDPI, ayDPI, aRotationAngle, true, true);
    return stream;
}

int32_t TqzExProPDFDocument::BitmapDotsPerMeter(double ADPI) {
    return static_cast<int32_t>(Near(ADPI * 39.370079) + 1);
}

std::unique_ptr<QImage> TqzExProPDFDocument::GetBitmap(int32_t aPageNumber, double axDPI, double ayDPI,
                                                       int32_t aRotationAngle) {
    const TqzReadGate gate(*this);
    const TqzPageSize size = GetPageSize(aPageNumber, muPixels);
    int64_t w = Near(axDPI / 72 * size.Width), h = Near(ayDPI / 72 * size.Height);
    // A quarter turn lays the page on its side: the image turns with it
    // instead of squeezing the page into the upright frame.
    const int32_t turn = ((aRotationAngle % 360) + 360) % 360;
    if (turn == 90 || turn == 270) {
        w = Near(axDPI / 72 * size.Height);
        h = Near(ayDPI / 72 * size.Width);
    }
    if (!SizeOK(w, h)) return std::make_unique<QImage>();
    auto image = std::make_unique<QImage>(static_cast<int>(w), static_cast<int>(h), QImage::Format_RGB32);
    image->fill(Qt::white);
    image->setDotsPerMeterX(BitmapDotsPerMeter(ayDPI));
    image->setDotsPerMeterY(BitmapDotsPerMeter(ayDPI));
    // The frame holds axDPI / 72 pixels per screen pixel: the page is drawn at
    // the frame's own density, so nothing drawn at a lower one is stretched.
    const double screen = GetScreenDPI() / 72;
    QPainter painter(image.get());
    RenderToDC(painter, static_cast<uint32_t>(w), static_cast<uint32_t>(h), aPageNumber, axDPI * screen,
               ayDPI * screen, aRotationAngle, true, true);
    return image;
}

void TqzExProPDFDocument::RenderToClipBoard(int32_t aPageNumber) {
    const std::unique_ptr<QImage> page = GetBitmap(aPageNumber, 72, 72, 0);
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setImage(*page);
}

void TqzExProPDFDocument::RenderToClipBoard(int32_t aPageNumber, const QRect& aRegion) {
    const std::unique_ptr<QImage> page = GetBitmap(aPageNumber, 72, 72, 0);
    const QImage part = page->copy(aRegion);
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setImage(part);
}

std::string TqzExProPDFDocument::EncodeBMP(const QImage& AImage) {
    const QImage rgb = AImage.convertToFormat(QImage::Format_RGB32);
    std::vector<uint8_t> pixels(size_t(rgb.width()) * size_t(rgb.height()) * 4);
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(pixels.data() + size_t(y) * size_t(rgb.width()) * 4, rgb.constScanLine(y),
                    size_t(rgb.width()) * 4);
    std::string bytes;
    WriteBMP24(bytes, rgb.width(), rgb.height(), 4, pixels);
    // The horizontal and vertical pixels-per-metre fields of the header.
    auto put = [&bytes](size_t at, uint32_t v) {
        if (bytes.size() < at + 4) return;
        for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put(38, static_cast<uint32_t>(AImage.dotsPerMeterX()));
    put(42, static_cast<uint32_t>(AImage.dotsPerMeterY()));
    return bytes;
}

void TqzExProPDFDocument::EnumPageElements(int32_t aPageNumber, TqzElementTypes aElementTypes,
                                           TqzMeasurementUnit aMUnit, TqzPDFTextType TextType,
                                           const TqzEnumPageElementCallBack& CallBackEvent) {
    const TqzDocumentLock lock(FDocumentLock);
    if (!FPDDoc || !GetIsLoaded()) return;
    TqzEnumElementsDev device(aElementTypes, TextType, aMUnit, CallBackEvent);
    // The crop box, which is the media box where the page has none.
    TqzPDPage* page = FPDDoc->GetPage(aPageNumber);
    const bool useMediaBox = !page || !page->GetCropbox();
    FPDDoc->DisplayPage(device, aPageNumber, 72, 72, 0, useMediaBox, false, false, false);
}

std::unique_ptr<TqzPDFPageElementList> TqzExProPDFDocument::GetPageElements(int32_t APageNo,
                                                                          TqzElementTypes ElementTypes,
                                                                          TqzMeasurementUnit MMUnit) {
    auto list = std::make_unique<TqzPDFPageElementList>();
    TqzPDFPageElementList* target = list.get();
    EnumPageElements(APageNo, ElementTypes, MMUnit, TqzPDFTextType::ttLine,
                     [target](std::unique_ptr<TqzPDFPageElement> AElement, TqzPDFElementType, int32_t) {
                         target->Add(std::move(AElement));
                     });
    return list;
}

void TqzExProPDFDocument::SaveAsImage(std::u16string_view aPageRange, TqzImageType aImagetype,
                                      const std::filesystem::path& aLocation, std::u16string_view aFileNamePrefix,
                                      const TqzImageProperties* aImageProperties) {
    const TqzReadGate gate(*this);
    const TqzImageProperties defaults;
    const TqzImageProperties& props = aImageProperties ? *aImageProperties : defaults;
    for (const int32_t dpi : {props.xDPI, props.yDPI})
        if (dpi < kMinImageDPI || dpi > kMaxImageDPI)
            throw EInvalidResolution("Invalid resolution (" + std::to_string(dpi) + " dpi): image files are made at " +
                                     std::to_string(kMinImageDPI) + " to " + std::to_string(kMaxImageDPI) + " dpi");
    const std::vector<int32_t> pages = ParsePageRange(aPageRange);
    // A file's pixels at the resolution asked for: the page's points, 72 an
    // inch (its screen pixels are already 96 an inch).
    const auto pixels = [&](int32_t n) {
        const TqzPageSize size = GetPageSize(n, muPoints);
        return std::pair<int64_t, int64_t>(Near(props.xDPI / 72.0 * size.Width), Near(props.yDPI / 72.0 * size.Height));
    };
    // Every page's picture fits before the first file is written, so a run
    // is not cut short by a page it cannot draw.
    for (const int32_t n : pages) {
        const auto [w, h] = pixels(n);
        if (!SizeOK(w, h))
            throw EInvalidResolution("Page " + std::to_string(n) + " at " + std::to_string(props.xDPI) + " x " +
                                     std::to_string(props.yDPI) + " dpi would be " + std::to_string(w) + " x " +
                                     std::to_string(h) + " pixels: a picture holds at most 2^28");
    }
    const std::filesystem::path folder = aLocation.empty() ? std::filesystem::current_path() : aLocation;
    std::u16string ext;
    switch (aImagetype) {
    case TqzImageType::itBitmap: ext = u".bmp"; break;
    case TqzImageType::itJPEG: ext = u".jpeg"; break;
    case TqzImageType::itEMF: ext = u".svg"; break;
    case TqzImageType::itSinglePageTIFF:
    case TqzImageType::itMultiPageTIFF: ext = u".tiff"; break;
    }
    const bool multiPage = aImagetype == TqzImageType::itMultiPageTIFF;
    TqzTiffProcessor tiff;
    tiff.InitialiseTiff();
    int32_t tiffPages = 0;
    const std::u16string stem = DocumentStem(GetFileName());
    bool Continue = true, Skip = false;
    for (const int32_t n : pages) {
        std::u16string name;
        if (aFileNamePrefix.empty() && !GetFileName().empty())
            name = multiPage ? stem + ext : stem + u"_Page_" + Number(n) + ext;
        else if (!aFileNamePrefix.empty()) name = std::u16string(aFileNamePrefix) + u"_" + Number(n) + ext;
        else name = (multiPage ? u"TEMP_" : u"Page_") + Number(n) + ext;
        if (OnSaving) {
            OnSaving(*this, name, Continue, Skip);
            gate.Check();
        }
        // A run stopped early still leaves a readable multi-page file.
        if (!Continue) break;
        const std::filesystem::path path = folder / std::filesystem::path(name);
        if (aImagetype == TqzImageType::itSinglePageTIFF || multiPage) {
            const auto [w, h] = pixels(n);
            if (!SizeOK(w, h)) continue;
            // Played straight from memory: no picture file in between.
            const std::unique_ptr<TqzPagePicture> picture = [&]() -> std::unique_ptr<TqzPagePicture> {
                const TqzDocumentLock lock(FDocumentLock);
                return FPDDoc ? FPDDoc->RenderPagePicture(n, props.xDPI, props.yDPI, true, true) : nullptr;
            }();
            if (multiPage)
                tiff.CreateMultiPageTiff(picture.get(), path, tiffPages++, static_cast<uint32_t>(w),
                                         static_cast<uint32_t>(h), props.xDPI);
            else
                tiff.CreateSinglePageTiff(picture.get(), path, static_cast<uint32_t>(w), static_cast<uint32_t>(h),
                                          props.xDPI);
            continue;
        }
        if (aImagetype == TqzImageType::itEMF) {
            const std::string picture = GetMetaFile(n, props.xDPI, props.yDPI, 0);
            const auto [w, h] = pixels(n);
            if (!SizeOK(w, h)) continue;
            QSvgGenerator svg;
            svg.setFileName(QString::fromStdU16String(path.u16string()));
            svg.setSize(QSize(static_cast<int>(w), static_cast<int>(h)));
            svg.setViewBox(QRect(0, 0, static_cast<int>(w), static_cast<int>(h)));
            // Pixels per inch of the frame, so the file declares the page's own size.
            svg.setResolution(props.xDPI);
            QPainter painter;
            if (!painter.begin(&svg))
                throw std::system_error(EIO, std::generic_category(), "Cannot create file " + path.string());
            RenderImageToDC(painter, picture, 0, static_cast<uint32_t>(w), static_cast<uint32_t>(h));
            painter.end();
            continue;
        }
        // GetBitmap scales the page's screen pixels by its resolution / 72.
        const double screen = GetScreenDPI();
        std::unique_ptr<QImage> image = GetBitmap(n, props.xDPI * 72 / screen, props.yDPI * 72 / screen, 0);
        if (image->isNull()) continue;
        image->setDotsPerMeterX(BitmapDotsPerMeter(props.xDPI));
        image->setDotsPerMeterY(BitmapDotsPerMeter(props.yDPI));
        if (aImagetype == TqzImageType::itBitmap) {
            if (props.BMPMonochrome) {
                const int dpm = image->dotsPerMeterX();
                *image = image->convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
                image->setDotsPerMeterX(dpm);
                image->setDotsPerMeterY(dpm);
            } else if (props.BMPpixelformat != QImage::Format_Invalid) {
                *image = image->convertToFormat(props.BMPpixelformat);
            }
            WriteFile(path, EncodeBMP(*image));
            continue;
        }
        QImage jpeg = *image;
        const int divisor = 1 << static_cast<int>(props.JPEGScale);
        if (divisor > 1)
            jpeg = jpeg.scaled(std::max(1, jpeg.width() / divisor), std::max(1, jpeg.height() / divisor),
                               Qt::IgnoreAspectRatio,
                               props.JPEGSmoothing ? Qt::SmoothTransformation : Qt::FastTransformation);
        if (props.JPEGpixelformat == TqzJPEGPixelFormat::jf8Bit) jpeg = jpeg.convertToFormat(QImage::Format_Grayscale8);
        QImageWriter writer(QString::fromStdU16String(path.u16string()), "jpeg");
        if (props.JPEGCompressionQuality > 0) writer.setQuality(std::clamp(props.JPEGCompressionQuality, 1, 100));
        if (!writer.write(jpeg))
            throw std::system_error(EIO, std::generic_category(),
                                    "Cannot write file " + path.string() + ": " + writer.errorString().toStdString());
    }
    tiff.SaveMultiPageTiff();
}
