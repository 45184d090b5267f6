#pragma once
// What the renderer asks of the document model above it: the base document,
// pages by number with their resources and contents, the last object number,
// and the CMap folder. The document model (TqzPDDocument and its pages)
// implements these, so the renderer never includes a document header.

#include "PDBaseObject.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TqzPDBaseDoc;
class TqzFontProgramEncodings;
class TqzPDBaseObject;
class TqzPDColorSpace;
class TqzPDDictionary;
class TqzPDExportDevice;
class TqzPDFont;
class TqzPDGState;
class TqzPDPattern;
class TqzPDWrittenFonts;

// Named resources of a page or form, looked up by the operators.
class TqzPDResourceServices {
public:
    virtual ~TqzPDResourceServices() = default;
    // The colour space under /ColorSpace /Name, built once and kept by the
    // resources; nullptr when missing or not a colour space.
    virtual TqzPDColorSpace* LookUpColorSpace(std::string_view Name) = 0;
    // The extended graphics state under /ExtGState /Name, kept by the
    // resources; nullptr when missing.
    virtual TqzPDGState* LookUpGState(std::string_view Name) = 0;
    // The font under /Font /Name, built once and kept by the resources;
    // nullptr when missing or no font.
    virtual TqzPDFont* LookUpFont(std::string_view) { return nullptr; }
    // The stream under /XObject /Name, not owned; nullptr when missing.
    virtual TqzPDBaseObject* LookUpXObject(std::string_view) { return nullptr; }
    // The pattern under /Pattern /Name, built once and kept by the
    // resources; nullptr when missing.
    virtual TqzPDPattern* LookUpPattern(std::string_view) { return nullptr; }
    // The shading dictionary or stream under /Shading /Name, not owned;
    // nullptr when missing.
    virtual TqzPDBaseObject* LookUpShading(std::string_view) { return nullptr; }
    // True for the resources of an annotation's appearance stream: a
    // stream made there without /Subtype is a form (see MakeXObject).
    virtual bool IsAppearanceStream() const { return false; }
};

class TqzPDPageServices {
public:
    virtual ~TqzPDPageServices() = default;
    // The page's resources, its own or inherited from the page tree;
    // nullptr when there are none. Kept by the page.
    virtual TqzPDResourceServices* GetResource() = 0;
    // The page's content streams in drawing order (objects of the base
    // document); empty when the page has no /Contents.
    virtual std::vector<TqzPDBaseObject*> GetContents() = 0;
    // Draws the page's annotations through the device, between the last
    // content stream and EndPage; form-field widgets only with AWidgets.
    virtual void RenderAnnots(TqzPDExportDevice& OutDev, double hDPI, double vDPI, bool AWidgets) = 0;
    // The page's dictionary, whose /Contents a content stream added to the
    // page may replace; nullptr when the page keeps none.
    virtual TqzPDDictionary* GetPageDict() { return nullptr; }
};

class TqzPDDocumentServices {
public:
    virtual ~TqzPDDocumentServices() = default;
    // Never nullptr for a loaded document.
    virtual TqzPDBaseDoc* GetBaseDoc() = 0;
    // The page with the 1-based number Index, or nullptr outside the pages.
    virtual TqzPDPageServices* GetPage(int32_t Index) = 0;
    virtual int32_t GetLastObjectNumber() = 0;
    virtual void SetLastObjectNumber(int32_t Value) = 0;
    // The folder setting in which predefined CMaps are looked up.
    virtual std::u16string GetCMapPath() = 0;
    // The fonts that text written into the document uses, shared by all
    // its pages and completed before a save; nullptr when the document
    // keeps none.
    virtual TqzPDWrittenFonts* GetWrittenFonts() { return nullptr; }
    // The encodings of the embedded font programs read so far, kept as long
    // as the document's objects; nullptr: each font reads its program.
    virtual TqzFontProgramEncodings* GetFontProgramEncodings() { return nullptr; }
};
