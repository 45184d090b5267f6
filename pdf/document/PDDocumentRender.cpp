// The render entry points: a page onto any device, a page into its page
// picture (kept in memory or written as a picture file), and a picture
// played onto a painter over white, turned at replay.

#include "PDDocument.h"

#include "FontOutliner.h"
#include "PDImageDev.h"
#include "PDPage.h"
#include "PagePicture.h"
#include "PagePictureFile.h"

#include <QPainter>

#include <optional>

void TqzPDDocument::DisplayPage(TqzPDExportDevice& ExportDev, int32_t PageNum, double hDPI, double vDPI,
                                int32_t Rotate, bool UseMediaBox, bool Crop, bool Printing, bool RenderAnnots,
                                bool SignatureWidgets) {
    TqzPDPage* page = GetPage(PageNum);
    if (!page) return;
    // What a render builds is let go after it: fonts, their faces and
    // images kept for every page viewed would grow with the document. A
    // page that already held its parts (an edit in progress) keeps them.
    const bool held = page->HoldsBuiltParts();
    page->Display(ExportDev, hDPI, vDPI, Rotate, UseMediaBox, Crop, Printing, RenderAnnots, SignatureWidgets);
    // Created and inserted pages are rebuilt from their dictionaries each time.
    if (!page->GetInheritedProp() || !held) page->FreeResources();
}

void TqzPDDocument::DisplayPages(TqzPDExportDevice& ExportDev, int32_t FirstPage, int32_t LastPage, double hDPI,
                                 double vDPI, int32_t Rotate, bool UseMediaBox, bool Crop, bool Printing,
                                 bool RenderAnnots) {
    for (int32_t n = FirstPage; n <= LastPage; ++n)
        DisplayPage(ExportDev, n, hDPI, vDPI, Rotate, UseMediaBox, Crop, Printing, RenderAnnots);
}

void TqzPDDocument::MakeOutliner() {
    if (FOutliner) return;
    // The installed fonts are not listed here: the outliner lists them when
    // a font first asks for a system family, so pages without such fonts
    // (scans, drawings) never load fontconfig's configuration and caches.
    FOutliner = std::make_unique<TqzFontOutliner>();
    FOutliner->SetFontList(FFontList);
}

std::unique_ptr<TqzPagePicture> TqzPDDocument::RenderPagePicture(int32_t APageNum, double AxDPI, double AyDPI,
                                                                 bool AntiAliasing, bool APrinting) {
    MakeOutliner();
    TqzPDImageDevice device(nullptr, AntiAliasing);
    device.SetGlyphOutliner(FOutliner.get());
    device.SetFontList(FFontList);
    // The picture is framed by the crop box, as the surface it is shown on
    // is. Widgets are drawn only for printing: on screen the viewer shows
    // them live, all but those of signature fields, which it has none for
    // and which are drawn with the page.
    DisplayPage(device, APageNum, AxDPI, AyDPI, 0, false, true, APrinting, APrinting, true);
    return device.TakePicture();
}

void TqzPDDocument::RenderToMetafile(std::string& AStream, int32_t APageNum, double AxDPI, double AyDPI,
                                     bool AntiAliasing, bool APrinting) {
    AStream.clear();
    MakeOutliner();
    TqzPDImageDevice device(&AStream, AntiAliasing);
    device.SetGlyphOutliner(FOutliner.get());
    device.SetFontList(FFontList);
    DisplayPage(device, APageNum, AxDPI, AyDPI, 0, false, true, APrinting, APrinting, true);
}

void TqzPDDocument::PlayPicture(const TqzPagePicture& APicture, QPainter& APainter, uint32_t AWidth,
                                uint32_t AHeight, int32_t ARotationAngle) {
    const QRectF target(0, 0, AWidth, AHeight);
    APainter.fillRect(target, Qt::white);
    switch (ARotationAngle) {
    case 0: case 90: case 180: case 270:
        APicture.Replay(APainter, target, ARotationAngle);
        break;
    case -90: case -180: case -270:
        APicture.Replay(APainter, target, ARotationAngle + 360);
        break;
    default:
        break;  // only the white page
    }
}

void TqzPDDocument::RenderToCanvas(QPainter& APainter, int32_t APageNum, uint32_t AWidth, uint32_t AHeight,
                                   double AxDPI, double AyDPI, int32_t ARotationAngle, bool AntiAliasing,
                                   bool APrinting) {
    std::unique_ptr<TqzPagePicture> picture = RenderPagePicture(APageNum, AxDPI, AyDPI, AntiAliasing, APrinting);
    if (!picture) return;  // nothing to display: the painter is left alone
    PlayPicture(*picture, APainter, AWidth, AHeight, ARotationAngle);
}

void TqzPDDocument::RenderImageToDC(std::string_view AStream, QPainter& APainter, uint32_t AWidth,
                                    uint32_t AHeight, int32_t ARotationAngle) {
    std::optional<TqzPagePicture> picture = TqzPagePictureFile::Read(AStream);
    if (!picture) {
        APainter.fillRect(QRectF(0, 0, AWidth, AHeight), Qt::white);
        return;
    }
    PlayPicture(*picture, APainter, AWidth, AHeight, ARotationAngle);
}
