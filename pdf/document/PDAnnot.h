#pragma once
// Annotations. TqzPDAnnot wraps one annotation dictionary of a page and is
// the base of every annotation kind and of form fields (PDFormField.h). It
// lives in one of two modes:
//   loaded - made by MakeAnnot over a dictionary of the page's /Annots;
//            getters read the dictionary, setters write through to it;
//   new    - made by the parameterless constructor, without a dictionary;
//            values are only stored until TqzPDPage::InsertAnnotation writes
//            a dictionary from them.
// The API's rectangle has y measured from the top of the page; /Rect is in
// PDF space. Texts are UTF-8: PDF text strings are decoded when read and
// written as PDFDocEncoding or UTF-16BE with its mark.
//
// The base also holds what several kinds share (colour arrays, line
// endings, border effects, vertex lists), so each kind stays a thin class.

#include "EVarnello.h"
#include "PDAnnotAppearance.h"
#include "PDColorValue.h"
#include "PDDate.h"
#include "PDElement.h"
#include "PDPageHandle.h"
#include "PDRect.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TqzPDAction;
class TqzPDArray;
class TqzPDBaseObject;
class TqzPDObjectSource;
class TqzPDDictionary;
class TqzPDDocument;
class TqzPDExportDevice;
class TqzPDPage;

ORIVANT_DECLARE_EXCEPTION(ExBadAnnotation, EVarnello, "Bad Annotation object");

enum class TqzPDAnnotType : uint8_t {
    annotText, annotLink, annotFreeText, annotLine, annotSquare, annotCircle, annotPolygon, annotPolyLine,
    annotHighlight, annotUnderline, annotSquiggly, annotStrikeOut, annotStamp, annotCaret, annotInk, annotPopup,
    annotFileAttachment, annotSound, annotMovie, annotWidget, annotScreen, annotPrinterMark, annotTrapNet,
    annotWatermark, annot3D
};

// The /Subtype name of a type ("Text", ...).
std::string_view PDAnnotTypeName(TqzPDAnnotType AType);
// The type named exactly AName; false for any other name.
bool PDAnnotTypeFromName(std::string_view AName, TqzPDAnnotType& AType);

// Flag n stands for the /F bit 2^n.
enum TqzPDAnnotFlag : uint8_t {
    afInvisible, afHidden, afPrint, afNoZoom, afNoRotate, afNoView, afReadOnly, afLocked, afToggleNoView,
    afLockedContents
};
// A set of flags: the /F bit value (bits above afLockedContents never set).
using TqzPDAnnotFlags = uint16_t;
constexpr TqzPDAnnotFlags kPDAnnotAllFlags = 0x3FF;
constexpr TqzPDAnnotFlags PDAnnotFlagBit(TqzPDAnnotFlag AFlag) { return static_cast<TqzPDAnnotFlags>(1u << AFlag); }

enum class TqzAnnotBorderStyle : uint8_t { absSolid, absDashed, absBeveled, absInset, absUnderline };

enum class TqzLineStyle : uint8_t {
    laSquare, laCircle, laDiamond, laOpenArrow, laClosedArrow, laNone, laButt, laROpenArrow, laRClosedArrow, laSlash
};
// The /LE name of a line ending ("Square", ...).
std::string_view PDLineStyleName(TqzLineStyle AStyle);

class TqzPDAnnot;

// What MakeAnnot hands out: an object made for the caller, or (for a
// widget) the document's own field object, which the pointer never frees.
struct TqzPDAnnotRelease {
    bool Owned = true;
    void operator()(TqzPDAnnot* AAnnot) const;
};
using TqzPDAnnotPtr = std::unique_ptr<TqzPDAnnot, TqzPDAnnotRelease>;

// The filter of the document's ImportNotes (which imports nothing).
using TqzPDAnnotImportFilterEvent =
    std::function<void(TqzObject& Document, TqzPDElement* Page, TqzPDAnnot* Annot, bool& Cancel)>;

class TqzPDAnnot : public TqzPDElement {
public:
    // New mode: no dictionary, rectangle not set (-1 four times), border
    // 1 point solid, colour transparent, no flags, fully opaque.
    TqzPDAnnot();
    // Loaded mode over an annotation dictionary (owned by the document).
    TqzPDAnnot(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement, TqzPDBaseObject* ABaseObject);
    ~TqzPDAnnot() override;

    // An object of the class for the dictionary's /Subtype; a missing
    // /Subtype counts as "Widget". nullptr for something that is not a
    // dictionary, for a /Subtype that is not a name or unknown, and for the
    // kinds without a class (Stamp, Ink, PrinterMark, TrapNet, Watermark,
    // 3D). A widget is the document's own field for its dictionary or its
    // /Parent (TqzPDDocument::GetFormFieldByRef), moved under
    // AParentElement and not owned by the result, so every widget of a
    // field with several is that one field. A widget the form does not
    // list is made a field of its own when it names a field type
    // (TqzPDFormField::MakeWidgetField), else a plain annotation.
    static TqzPDAnnotPtr MakeAnnot(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement,
                                   TqzPDBaseObject* ABaseObject);

    TqzPDDictionary* GetDict() const;
    TqzPDDocument* GetDocument() const;

    // The rectangle, top-down (Top = H - lower y, Bottom = H - upper y for a
    // page of height H). Without /Rect the /Kids are tried from the last
    // (those without /P, or with /P naming this page); when nothing supplies
    // one the stored rectangle stays. Setting writes /Rect (added when
    // missing) and a later read gives back the rectangle set.
    TqzPDRect* GetRect();
    void SetRect(const TqzPDRect& ARect);
    // /Rect in PDF space as read (nullptr when the annotation has none).
    TqzPDRect* GetPDFRect();

    const std::string& GetContents();
    void SetContents(std::string_view Value);
    const std::string& GetName();
    void SetName(std::string_view Value);
    // A /T that is not a string raises ExBadAnnotation.
    const std::string& GetTitle();
    void SetTitle(std::string_view Value);
    // /M, read on first use; nullptr without one.
    TqzPDDate* GetDate();

    // /C: three components read as RGB, one as grey, four as CMYK, none
    // as transparent.
    TqzPDColorValue GetColor();
    void SetColor(const TqzPDColorValue& Value);
    TqzPDAnnotFlags GetFlags();
    void SetFlags(TqzPDAnnotFlags Value);
    // Sets or clears one flag.
    void SetFlag(TqzPDAnnotFlag AFlag, bool AOn);
    bool HasFlag(TqzPDAnnotFlag AFlag) { return (GetFlags() & PDAnnotFlagBit(AFlag)) != 0; }
    TqzAnnotBorderStyle GetBorderStyle();
    void SetBorderStyle(TqzAnnotBorderStyle Value);
    double GetBorderWidth();
    void SetBorderWidth(double Value);
    TqzPDAnnotType GetAnnotType();
    void SetAnnotType(TqzPDAnnotType Value) { FAnnotType = Value; }

    // The action of /A (made on first use; empty without one, or when /A
    // is of a kind that has no class).
    std::vector<std::unique_ptr<TqzPDAction>>& GetActions();
    // The action /AA itself stands for (it rarely has one): nullptr mostly.
    TqzPDAction* GetAdditionalAction();
    // The page of /P, else the parent element when that is a page.
    TqzPDPage* GetPage();
    // The /OC dictionary (an optional-content group or membership
    // dictionary); nullptr without one. Another kind raises ExBadAnnotation.
    TqzPDDictionary* GetOCMDL();

    // 0 (invisible) to 1 (opaque), clamped; a loaded annotation starts with
    // its /CA, and setting writes /CA. A value that is not finite raises
    // ExBadNumber.
    double GetOpacity() const { return FOpacity; }
    void SetOpacity(double Value);
    bool GetPDFCord() const { return FPDFCord; }
    void SetPDFCord(bool Value) { FPDFCord = Value; }

    // /Parent becomes a reference to the parent element's object.
    void Update() override;
    // /Type is Annot and /Rect is an array.
    bool IsValid();
    // Drawing appearances is the page's work: nothing here.
    void Display(TqzPDExportDevice&, double, double) {}
    void RemoveOCMD() {}
    bool IsCurrentlyVisible(const void*) const { return false; }

    void SetBaseObject(TqzPDBaseObject* Value) { FBaseObject = Value; }
    void SetParentDoc(TqzPDDocument* Value);
    void SetParentElement(TqzPDElement* Value) { FParentElement = Value; }
    // Drops the page GetPage found when it is APage (any page when
    // nullptr): a page going away, or a field listed by another page,
    // must not leave it pointing at the old one.
    void ForgetPage(const TqzPDPage* APage = nullptr) {
        if (!APage || FPage.Get() == APage) FPage.Reset();
    }

protected:
    // Height of the annotation's page, 0 without one.
    double PageHeight();

    // ---- shared by the kinds -------------------------------------------
    // The entry (references resolved), nullptr without a dictionary.
    TqzPDBaseObject* Entry(std::string_view AKey);
    // Replaces or adds the entry and marks the dictionary changed (nothing
    // without a dictionary).
    void PutEntry(std::string_view AKey, std::unique_ptr<TqzPDBaseObject> AValue);
    // The writers every setter of a loaded annotation goes through: each
    // setter keeps its value and, when there is a dictionary, writes it
    // there (so a save writes what the getter answers).
    void PutName(std::string_view AKey, std::string_view AName);
    void PutText(std::string_view AKey, std::string_view AText);
    void PutReal(std::string_view AKey, double AValue);
    void PutInteger(std::string_view AKey, int32_t AValue);
    void PutBool(std::string_view AKey, bool AValue);
    // Removes the entry (marking the dictionary changed) when there is one.
    void RemoveEntry(std::string_view AKey);
    // Takes the entry out of the dictionary and hands it over (nullptr when
    // there is none): for objects something may still point into.
    std::unique_ptr<TqzPDBaseObject> TakeEntry(std::string_view AKey);
    // The text of a string entry as UTF-8 (hex and UTF-16 strings decoded);
    // false when the entry is missing or not a string.
    bool ReadText(std::string_view AKey, std::string& AText);
    // The name of a name entry; false when missing or not a name.
    bool ReadName(std::string_view AKey, std::string& AName);
    // A number entry; false when missing or not a number.
    bool ReadNumber(std::string_view AKey, double& AValue);
    // A boolean entry; false when missing or not a boolean.
    bool ReadBool(std::string_view AKey, bool& AValue);
    // A transparent interior (line, polyline and the shapes): loaded, /IC
    // missing or empty; setting removes /IC, or writes AInterior as /IC
    // when there is none. New, the value kept.
    bool ReadTransparentInterior(bool& AKept);
    void WriteTransparentInterior(bool AValue, bool& AKept, const TqzPDColorValue& AInterior);
    // A direct sub-dictionary (/BS, /BE), made (replacing another kind)
    // when AMake.
    TqzPDDictionary* SubDict(std::string_view AKey, bool AMake);
    void MarkChanged();
    // A loaded annotation of a kind whose appearance we draw gets a new one
    // after a change of what it shows, so no viewer shows the old state;
    // a change its appearance does not show leaves the appearance alone.
    void RefreshAppearance(TqzAnnotChange AChange = TqzAnnotChange::Shape);

    // A colour array (/C, /IC) into AColor; false when it is no array.
    bool ReadColor(std::string_view AKey, TqzPDColorValue& AColor);
    // A colour array written from AColor (components by its colour space;
    // three for anything but grey and CMYK); nothing when AOnlyExisting and
    // the entry is missing.
    void WriteColor(std::string_view AKey, const TqzPDColorValue& AColor, bool AOnlyExisting = false);

    // /LE element AIndex (0 beginning, 1 end) into AStyle when it names a
    // known ending.
    void ReadLineEnding(int AIndex, TqzLineStyle& AStyle);
    void WriteLineEnding(int AIndex, TqzLineStyle AStyle);
    // /BE: intensity (/I) and cloudiness (/S /C).
    void ReadBorderEffect(double& AIntensity, bool& AIsCloudy);
    void WriteIntensity(double AValue);
    void WriteCloudy(bool AValue);
    // /Vertices as comma text (as stored); WriteVerticesText rewrites the
    // existing elements from comma text with y measured from the top (a
    // text item that is not a number raises EConvertError).
    std::string ReadVerticesText();
    void WriteVerticesText(std::string_view AText);

    std::unique_ptr<TqzPDRect> FPDFRect;
    TqzPDColorValue FColor;
    std::unique_ptr<TqzPDDate> FDate;
    TqzPDAnnotFlags FFlags = 0;
    std::unique_ptr<TqzPDRect> FRect;
    TqzPDAnnotType FAnnotType = TqzPDAnnotType::annotText;
    std::unique_ptr<std::vector<std::unique_ptr<TqzPDAction>>> FActions;
    std::unique_ptr<TqzPDAction> FAdditionalAction;
    bool FAdditionalActionRead = false;
    std::string FTitle;
    TqzPDDictionary* FOCMD = nullptr;  // not owned
    std::string FContents;
    std::string FName;
    TqzPDPageHandle FPage;
    double FBorderWidth = 0;
    TqzAnnotBorderStyle FBorderStyle = TqzAnnotBorderStyle::absSolid;
    double FOpacity = 1;
    bool FPDFCord = false;
};

// Writes AText as a PDF text string: a literal in PDFDocEncoding when every
// character has a code there, else UTF-16BE with its mark.
std::unique_ptr<TqzPDBaseObject> MakePDFTextString(std::string_view AText);
// A new colour array: its components by the colour space (three for
// anything but grey and CMYK).
std::unique_ptr<TqzPDArray> MakePDColorArray(const TqzPDColorValue& AColor, TqzPDObjectSource* ADoc);
