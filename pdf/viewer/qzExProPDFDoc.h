#pragma once
// The document component a viewer, a printer or a host uses to turn pages
// into pictures and to find text: rendering a page into a page picture,
// onto a painter, into an image or onto the clipboard; saving pages as BMP,
// JPEG, SVG or TIFF files; listing the elements of a page; and searching the text
// of pages, with a first/next cursor and whole-document runs.
//
// Sizes are in pixels, DPI values are dots per inch, pages are 1-based. A
// page outside the document raises EInvalidPageError from the entry points
// that size a picture. Not re-entrant: one rendering at a time.

#include "qzEnumElementsDev.h"
#include "qzExPDFDoc.h"
#include "qzImageProperties.h"
#include "qzSearchElement.h"

#include <QImage>
#include <QRect>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QPainter;

// A resolution image files cannot be made at, or a page too large for a
// picture at the resolution asked.
class EInvalidResolution : public EPDFException {
public:
    using EPDFException::EPDFException;
};

enum class TqzSearchType { stCaseSensitive, stWholeWord, stNone };

class TqzSearchTypes {
public:
    TqzSearchTypes() = default;
    TqzSearchTypes(std::initializer_list<TqzSearchType> AItems) {
        for (auto t : AItems) FBits |= 1u << static_cast<unsigned>(t);
    }
    bool Contains(TqzSearchType T) const { return FBits & (1u << static_cast<unsigned>(T)); }

private:
    unsigned FBits = 0;
};

class TqzExProPDFDocument : public TqzExPDFDocument {
public:
    using TqzSearchEvent = std::function<void(TqzExProPDFDocument& Sender, const TqzStringList& List,
                                              int32_t PageNum, bool& Continue)>;

    explicit TqzExProPDFDocument(QObject* AOwner = nullptr);
    ~TqzExProPDFDocument() override;

    // Rendering.
    // The page picture's file bytes into AEMFPlusStream (replaced).
    void RenderToStream(std::string& AEMFPlusStream, int32_t aPageNum, double aWidth, double aHeight, double axDPI,
                        double ayDPI, int32_t aRotationAngle, bool aAntiAliasing, bool aForPrinting);
    // The page over white, stretched into (0, 0, aWidth, aHeight) and turned.
    void RenderToDC(QPainter& aDC, uint32_t aWidth, uint32_t aHeight, int32_t aPageNum, double axDPI, double ayDPI,
                    int32_t aRotationAngle, bool aAntiAliasing, bool aForPrinting);
    // The page at its size in screen pixels, drawn at the screen's density,
    // not for printing.
    void RenderToCanvas(int32_t PageNo, QPainter& ACanvas, int32_t RotationAngle);
    static void RenderImageToDC(QPainter& DC, std::string_view Stream, int32_t Angle, uint32_t Width,
                                uint32_t Height);
    // A new picture of the page sized for axDPI x ayDPI, for printing.
    std::string GetMetaFile(int32_t aPageNumber, double axDPI, double ayDPI, int32_t aRotationAngle);
    // A new image of the page at axDPI x ayDPI, turned by aRotationAngle
    // (a quarter turn swaps width and height); its resolution fields say
    // ayDPI. A null image when the size is empty or beyond 2^28 pixels.
    std::unique_ptr<QImage> GetBitmap(int32_t aPageNumber, double axDPI, double ayDPI, int32_t aRotationAngle);
    // The page image at screen size, or the part of it in aRegion (left,
    // top, width, height), onto the system clipboard.
    void RenderToClipBoard(int32_t aPageNumber);
    void RenderToClipBoard(int32_t aPageNumber, const QRect& aRegion);

    // Page elements (positions in aMUnit, y from the top of the page).
    void EnumPageElements(int32_t aPageNumber, TqzElementTypes aElementTypes, TqzMeasurementUnit aMUnit,
                          TqzPDFTextType TextType, const TqzEnumPageElementCallBack& CallBackEvent);
    // A new list of the page's elements (the caller owns it).
    std::unique_ptr<TqzPDFPageElementList> GetPageElements(int32_t APageNo, TqzElementTypes ElementTypes,
                                                           TqzMeasurementUnit MMUnit);

    // The page's text lines with rows and columns kept; nullptr without a
    // loaded document.
    std::unique_ptr<TqzWideStringList> ExtractTextFormatted(int32_t APageNo) {
        return ExtractTextFromPage(APageNo, true);
    }

    // Writes the pages of aPageRange (empty: all) as image files into
    // aLocation (empty: the current folder); a multi-page TIFF is one file
    // named as its first page. Resolutions are 1 to 1200 dpi; another, or a
    // page whose picture would exceed 2^28 pixels, raises EInvalidResolution
    // before any file is written.
    void SaveAsImage(std::u16string_view aPageRange, TqzImageType aImagetype, const std::filesystem::path& aLocation,
                     std::u16string_view aFileNamePrefix, const TqzImageProperties* aImageProperties = nullptr);

    // Search. Texts are UTF-16; an empty text finds nothing. Hits are
    // appended to SearchList, each line with its TqzSearchElement.
    void SearchInPage(int32_t PageNum, std::u16string_view Asearchtext, TqzSearchTypes AOptions,
                      TqzStringList& SearchList);
    // The first hit, searching only PageNum, or from page 1 on when PageNum
    // is 0, until a page has hits. nullptr when none. Hits belong to the
    // component and live until the next search.
    TqzSearchElement* SearchFirst(std::u16string_view Asearchtext, TqzSearchTypes AOptions, int32_t PageNum);
    // The next hit; on a following page without hits, an element of that
    // page with index 0 and an empty line. nullptr past the last page.
    TqzSearchElement* SearchNext(TqzSearchElement* aCurrentSearchElement);
    void SearchAll(std::u16string_view Asearchtext, TqzSearchTypes AOptions, const TqzSearchEvent& SearchEvent,
                   int32_t StartPage);
    void SearchAll(std::u16string_view Asearchtext, TqzSearchTypes AOptions, TqzStringList& SearchList,
                   int32_t StartPage);
    void SearchAll(const std::vector<std::u16string>& AsearchTextList, TqzSearchTypes AOptions,
                   TqzStringList& SearchList, int32_t StartPage);
    // Every hit from AStartPage on (0: the first page with hits) masked in
    // white and AReplaceHTMLText (tagged as TextOut takes it) written at
    // the hit's top left, in MeasurementUnit. The number of hits replaced.
    // The text replaced is taken out of the page's own content streams,
    // each page's hits before anything is written there, so a search or a
    // copy of the page no longer finds it; text that a form XObject or an
    // annotation's appearance shows stays beneath the mask.
    int32_t SearchAndReplace(std::u16string_view Asearchtext, std::u16string_view AReplaceHTMLText,
                             int32_t AStartPage, TqzSearchTypes ASearchOptions);
    // The text of each line inside aRegion (screen pixels), with its box.
    void GetText(int32_t PageNum, const QRect& aRegion, TqzStringList& AResultList);
    // Declared for hosts that call them; they do nothing: the links of a
    // page work in the viewer as they are.
    void ActivateLinks(std::u16string_view aPageRange) { (void)aPageRange; }
    void ActivateLinks() {}
    // The text lines of the page with their character boxes in points.
    void ExtractPageLines(TqzWideStringList& AList, int32_t APage);

    // 1-based position of Text in Line at or after Start; 0 when absent or
    // when Text is empty.
    static int32_t FindSearchText(std::u16string_view Text, std::u16string_view Line, TqzSearchTypes Options,
                                  int32_t Start);
    // Pixels per metre written for a resolution: near(dpi x 39.370079) + 1.
    static int32_t BitmapDotsPerMeter(double ADPI);
    // Our own BMP (24 bits) of the image, its resolution fields included.
    static std::string EncodeBMP(const QImage& AImage);

private:
    std::unique_ptr<TqzStringList> FSearchList;
    std::u16string FSearchStr;
    TqzSearchTypes FSearchOptions;
    int32_t FCurrentSearchPage = 0;
};

// The component placed on the reader window.
class TqzPDFDocument : public TqzExProPDFDocument {
public:
    using TqzExProPDFDocument::TqzExProPDFDocument;
};
