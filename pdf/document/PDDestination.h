#pragma once
// A destination: a target page, a fit type and the numbers that go with it.
// Over a destination array it reads page, fit type and numbers once each,
// on first use; made new, it holds what it was given until a writer (an
// action builder, an outline item) turns it into an array.
//
// One layout of the numbers serves every reader and writer:
//   XYZ          [page /XYZ Left Top Zoom]   (the zoom rides in Right)
//   Fit, FitB    [page /Fit]
//   FitH, FitBH  [page /FitH Top]
//   FitV, FitBV  [page /FitV Left]
//   FitR         [page /FitR Left Bottom Right Top]
// so a destination read from one array and written into another keeps its
// rectangle the right way up.

#include "PDElement.h"
#include "PDBaseObject.h"
#include "PDPageHandle.h"
#include "PDRect.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

class TqzPDArray;
class TqzPDBaseObject;
class TqzPDDocument;
class TqzPDPage;

enum class TqzPageDisplayOptions : uint8_t {
    None, FitZoom, FitAll, FitHeight, FitWidth, FitRect, FitBoundingBox, FitBoundingBoxHeight, FitBoundingBoxWidth
};

// "XYZ", "Fit", ...; empty for None.
std::string_view PDFitName(TqzPageDisplayOptions AOption);
// The option whose name is exactly AName; nullopt for any other name.
std::optional<TqzPageDisplayOptions> PDFitFromName(std::string_view AName);

class TqzPDDestination : public TqzPDElement {
public:
    // No page, fit type None, rectangle not set.
    TqzPDDestination();
    // Over a destination array (owned by the document).
    TqzPDDestination(TqzPDDocument* AParentDoc, TqzPDBaseObject* ABaseObject, TqzPDElement* AParentElement);
    // A new destination; ARect's four values are copied when given.
    TqzPDDestination(TqzPDDocument* AParentDoc, TqzPDPage* APage, TqzPageDisplayOptions ADisplayOption,
                     const TqzPDRect* ARect = nullptr);
    ~TqzPDDestination() override;

    // Read from element 1 while None is stored; setting stores only.
    TqzPageDisplayOptions GetDisplayOptions();
    void SetDisplayOptions(TqzPageDisplayOptions Value) { FDisplayOption = Value; }
    // Read from element 0 (the page with that reference) while none is
    // stored; setting stores only. nullptr for a page the document lacks,
    // and for a page stored here that is gone (deleted, or its document
    // closed) since.
    TqzPDPage* GetPage();
    void SetPage(TqzPDPage* Value) { FPage = TqzPDPageHandle(Value); }
    // The page as one of ADoc's pages, for writing into ADoc: nullptr for
    // none and for a page of another document, which a reference written
    // into ADoc would name some other object by.
    TqzPDPage* GetPageIn(const TqzPDDocument* ADoc);
    // Filled once from the array by the fit type (fields not used are 0;
    // with fit type None nothing is read and the -1s stay).
    TqzPDRect& GetRect();
    bool GetIsRectSet() const { return FIsRectSet; }
    TqzPDDocument* GetDocument() const;

    // Fills page (through ADoc), fit type and rectangle from an array now
    // (what the action reader does at every read).
    void ReadFromArray(TqzPDDocument* ADoc, TqzPDArray& AArray);
    // Page, fit type and zero rectangle for a destination given by name only.
    void SetFromFitName(std::string_view AName);

    // The array of ADest with APageElement first (a reference to the page,
    // or the page number of a remote destination) and the numbers of
    // ANumbers in the layout above, as reals.
    static std::unique_ptr<TqzPDArray> MakeArray(TqzPageDisplayOptions AOption, TqzPDObjectPtr APageElement,
                                                 const TqzPDRect& ANumbers);
    // A copy of the rectangle measured from the top of a page of height
    // AHeight, in PDF space (Top and Bottom become AHeight minus themselves).
    static TqzPDRect FromTopOfPage(const TqzPDRect& ARect, double AHeight);

private:
    TqzPDArray* Array() const;

    TqzPDPageHandle FPage;
    TqzPageDisplayOptions FDisplayOption = TqzPageDisplayOptions::None;
    std::unique_ptr<TqzPDRect> FRect;
    bool FIsRectSet = false;
};

// The destination array that a destination name (a name, via the catalog's
// /Dests) or string (via the /Names /Dests tree) stands for; a dictionary
// there gives its /D. nullptr when nothing resolves.
TqzPDArray* ResolveNamedDestination(TqzPDDocument* ADoc, TqzPDBaseObject* AName);
