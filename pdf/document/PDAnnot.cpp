/*
 * Turns annotation dictionaries into objects and keeps the two in step. MakeAnnot picks the class
 * from /Subtype, and the object it returns then works on the wrapped dictionary. Getters look
 * entries up there and fall back on a field holding the last known value; setters write the entry
 * and the field, and several then have the appearance redrawn from the dictionary, so the write
 * has to come first. An annotation without a dictionary lives in its fields alone. Rectangles are
 * held twice, measured from the top of the page for callers and in PDF coordinates for the file,
 * so GetRect and SetRect depend on GetPage for the page height.
 */
#include "PDAnnot.h"


#include "PDAction.h"
#include "PDAnnotAppearance.h"
#include "PDArray.h"
#include "PDBoolean.h"
#include "PDBaseDoc.h"
#include "PDCaretAnnot.h"
#include "PDCircleAnnot.h"
#include "PDDictionary.h"
#include "PDDocInfo.h"
#include "PDDocument.h"
#include "PDFileAttachmentAnnot.h"
#include "PDFormField.h"
#include "PDFreeTextAnnot.h"
#include "PDHighlightAnnot.h"
#include "PDIndirectRef.h"
#include "PDInteger.h"
#include "PDLineAnnot.h"
#include "PDLinkAnnot.h"
#include "PDMovieAnnot.h"
#include "PDName.h"
#include "PDNull.h"
#include "PDNumberCheck.h"
#include "PDObjectAccess.h"
#include "PDPage.h"
#include "PDPolyLineAnnot.h"
#include "PDPolygonAnnot.h"
#include "PDPopUpAnnot.h"
#include "PDReal.h"
#include "PDScreenAnnot.h"
#include "PDSoundAnnot.h"
#include "PDSquareAnnot.h"
#include "PDSquigglyAnnot.h"
#include "PDStrikeOutAnnot.h"
#include "PDString.h"
#include "PDTextAnnot.h"
#include "PDUnderlineAnnot.h"
#include "PDValues.h"
#include "qzCommon.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// A name's position is the numeric value of its TqzPDAnnotType, as the lookups below cast straight
// between the two. The order must follow the enum: a name put in the middle shifts the type of
// those after it.
constexpr std::array<std::string_view, 25> kTypeNames = {
    "Text", "Link", "FreeText", "Line", "Square", "Circle", "Polygon", "PolyLine", "Highlight", "Underline",
    "Squiggly", "StrikeOut", "Stamp", "Caret", "Ink", "Popup", "FileAttachment", "Sound", "Movie", "Widget",
    "Screen", "PrinterMark", "TrapNet", "Watermark", "3D"};

// Indexed by TqzLineStyle in PDLineStyleName and searched by ReadLineEnding, so the order must
// match that enum.
constexpr std::array<std::string_view, 10> kLineStyleNames = {
    "Square", "Circle", "Diamond", "OpenArrow", "ClosedArrow", "None", "Butt", "ROpenArrow", "RClosedArrow", "Slash"};

// Same arrangement for TqzAnnotBorderStyle: GetBorderStyle turns the position into the enum value
// and SetBorderStyle indexes with it.
constexpr std::array<std::string_view, 5> kBorderStyleNames = {"S", "D", "B", "I", "U"};

// A hex string keeps its digits as text, so they are decoded here; a literal string is already
// bytes. ReadText needs the bytes before it can tell the text's encoding.
std::string StringBytes(const TqzPDString& AString) {
    if (!AString.IsHexString()) return AString.GetString();
    std::string bytes;
    HexTextToBytes(AString.GetString(), bytes);
    return bytes;
}

// Sets element AIndex of an array to a real: a real in place, anything else
// replaced (so the array is marked changed either way).
void SetRealAt(TqzPDArray& AArray, int32_t AIndex, double AValue) {
    if (auto* r = PDAs<TqzPDReal>(AArray.GetRefObj(AIndex))) r->SetValue(AValue);
    else AArray.SetValue(std::make_unique<TqzPDReal>(AValue), AIndex);
    AArray.SetIsChanged(true);
}

// Characters PDFDocEncoding gives the same code as Unicode.
bool IsPDFDocIdentity(char16_t C) {
    // The gaps are codes where the two encodings part: 0x18 to 0x1F and 0x80 to 0x9E hold accents
    // and typographic signs in PDFDocEncoding, 0xA0 is the euro sign there but a no-break space in
    // Unicode, and 0xAD is undefined.
    return C == 0x09 || C == 0x0A || C == 0x0D || (C >= 0x20 && C <= 0x7E) || (C >= 0xA1 && C <= 0xFF && C != 0xAD);
}

}  // namespace

// Indexes the table unchecked, so AType must be one of the 25 enum values that have a name.
std::string_view PDAnnotTypeName(TqzPDAnnotType AType) { return kTypeNames[static_cast<size_t>(AType)]; }

// AType is written only on a match. GetAnnotType relies on this to keep its earlier type when the
// name is unknown.
bool PDAnnotTypeFromName(std::string_view AName, TqzPDAnnotType& AType) {
    const auto it = std::find(kTypeNames.begin(), kTypeNames.end(), AName);
    if (it == kTypeNames.end()) return false;
    AType = static_cast<TqzPDAnnotType>(it - kTypeNames.begin());
    return true;
}

std::string_view PDLineStyleName(TqzLineStyle AStyle) { return kLineStyleNames[static_cast<size_t>(AStyle)]; }

// Writes one byte per character when the whole text allows it, else UTF-16BE for the whole text.
// "é" becomes the single byte E9, while "Ω" becomes FE FF 03 A9. One character outside the shared
// range switches the entire string; an empty text passes the test and gives an empty string
// without a byte order mark.
std::unique_ptr<TqzPDBaseObject> MakePDFTextString(std::string_view AText) {
    const std::u16string wide = UTF8ToWideStr(AText);
    if (std::all_of(wide.begin(), wide.end(), IsPDFDocIdentity)) {
        std::string bytes;
        bytes.reserve(wide.size());
        for (char16_t c : wide) bytes += static_cast<char>(c);
        return std::make_unique<TqzPDString>(std::move(bytes));
    }
    // The byte order mark is what tells a reader that UTF-16BE follows and not PDFDocEncoding.
    std::string bytes = "\xFE\xFF";
    bytes.reserve(2 + 2 * wide.size());
    for (char16_t c : wide) {
        // High byte first, as the mark promises. Characters beyond U+FFFF are already surrogate
        // pairs in the wide string, so their two units are written like others.
        bytes += static_cast<char>(c >> 8);
        bytes += static_cast<char>(c & 0xFF);
    }
    return std::make_unique<TqzPDString>(std::move(bytes));
}

// For an annotation built in memory: there is no dictionary to read from, so the rectangle and
// border width need values at once.
TqzPDAnnot::TqzPDAnnot() : FRect(std::make_unique<TqzPDRect>()), FBorderWidth(1.0) {}

TqzPDAnnot::TqzPDAnnot(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement, TqzPDBaseObject* ABaseObject) {
    FParentDoc = AParentDoc;
    FParentElement = AParentElement;
    FBaseObject = ABaseObject;
    // Read as the file has it: setting it here would mark the dictionary
    // changed before anything changed.
    double ca = 1;
    // A /CA of 1.7 is kept as 1 and one of -0.2 as 0. The finite test comes first because clamping
    // a NaN would give the NaN back. Without a numeric /CA the field keeps its default.
    if (ReadNumber("CA", ca)) FOpacity = std::isfinite(ca) ? std::clamp(ca, 0.0, 1.0) : 1.0;
}

TqzPDAnnot::~TqzPDAnnot() = default;

void TqzPDAnnotRelease::operator()(TqzPDAnnot* AAnnot) const {
    // Owned is false for a form field handed out by MakeAnnot, which the document's form goes on
    // using after this pointer is gone.
    if (Owned) delete AAnnot;
}

// Returns nullptr for anything but a dictionary, for a /Subtype that is not a name, and for a name
// that is unknown or has no class here. Callers must expect that for ordinary files too.
TqzPDAnnotPtr TqzPDAnnot::MakeAnnot(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement,
                                    TqzPDBaseObject* ABaseObject) {
    auto* dict = PDAs<TqzPDDictionary>(ABaseObject);
    if (!dict) return nullptr;
    TqzPDBaseObject* subtype = dict->LookUp("Subtype");
    // Stays in force when /Subtype is missing: such a dictionary is treated as a widget.
    TqzPDAnnotType type = TqzPDAnnotType::annotWidget;
    if (subtype) {
        auto* name = PDAs<TqzPDName>(subtype);
        if (!name || !PDAnnotTypeFromName(name->GetValue(), type)) return nullptr;
    }
    auto* d = AParentDoc;
    auto* e = AParentElement;
    // Moves a newly made object into the pointer type that carries its own deleter, which a plain
    // unique_ptr cannot express.
    const auto made = [](std::unique_ptr<TqzPDAnnot> AAnnot) { return TqzPDAnnotPtr(AAnnot.release()); };
    switch (type) {
    case TqzPDAnnotType::annotText: return made(std::make_unique<TqzPDTextAnnot>(d, e, dict));
    case TqzPDAnnotType::annotLink: return made(std::make_unique<TqzPDLinkAnnot>(d, e, dict));
    case TqzPDAnnotType::annotFreeText: return made(std::make_unique<TqzPDFreeTextAnnot>(d, e, dict));
    case TqzPDAnnotType::annotLine: return made(std::make_unique<TqzPDLineAnnot>(d, e, dict));
    case TqzPDAnnotType::annotSquare: return made(std::make_unique<TqzPDSquareAnnot>(d, e, dict));
    case TqzPDAnnotType::annotCircle: return made(std::make_unique<TqzPDCircleAnnot>(d, e, dict));
    case TqzPDAnnotType::annotPolygon: return made(std::make_unique<TqzPDPolygonAnnot>(d, e, dict));
    case TqzPDAnnotType::annotPolyLine: return made(std::make_unique<TqzPDPolyLineAnnot>(d, e, dict));
    case TqzPDAnnotType::annotHighlight: return made(std::make_unique<TqzPDHighlightAnnot>(d, e, dict));
    case TqzPDAnnotType::annotUnderline: return made(std::make_unique<TqzPDUnderlineAnnot>(d, e, dict));
    case TqzPDAnnotType::annotSquiggly: return made(std::make_unique<TqzPDSquigglyAnnot>(d, e, dict));
    case TqzPDAnnotType::annotStrikeOut: return made(std::make_unique<TqzPDStrikeOutAnnot>(d, e, dict));
    case TqzPDAnnotType::annotCaret: return made(std::make_unique<TqzPDCaretAnnot>(d, e, dict));
    case TqzPDAnnotType::annotPopup: return made(std::make_unique<TqzPDPopUpAnnot>(d, e, dict));
    case TqzPDAnnotType::annotFileAttachment: return made(std::make_unique<TqzPDFileAttachmentAnnot>(d, e, dict));
    case TqzPDAnnotType::annotSound: return made(std::make_unique<TqzPDSoundAnnot>(d, e, dict));
    case TqzPDAnnotType::annotMovie: return made(std::make_unique<TqzPDMovieAnnot>(d, e, dict));
    case TqzPDAnnotType::annotScreen: return made(std::make_unique<TqzPDScreenAnnot>(d, e, dict));
    case TqzPDAnnotType::annotWidget: {
        // The form's field for the widget (itself, or the field whose kid
        // it is): one object however many widgets the field has.
        if (TqzPDFormField* field = d ? d->GetFormFieldByRef(dict) : nullptr) {
            // The field object is shared by its widgets, so it is pointed at the element asking
            // now. GetPage returns a kept page before it looks at the parent, hence the page is
            // dropped as well.
            field->SetParentElement(e);
            field->ForgetPage();
            // Not owned: deleting it through this pointer would leave the form with a dangling
            // field.
            return TqzPDAnnotPtr(field, TqzPDAnnotRelease{false});
        }
        // For a widget the form does not know, a field of its own is tried first, and a plain
        // annotation is the last resort.
        if (auto field = TqzPDFormField::MakeWidgetField(d, e, *dict)) return made(std::move(field));
        auto widget = std::make_unique<TqzPDAnnot>(d, e, dict);
        // Set by hand because GetAnnotType cannot find it out when /Subtype is missing.
        widget->FAnnotType = TqzPDAnnotType::annotWidget;
        return made(std::move(widget));
    }
    // Reached by the names in the table that have no class: Stamp, Ink, PrinterMark, TrapNet,
    // Watermark and 3D.
    default: return nullptr;
    }
}

// Gives nullptr when there is no base object or it is not a dictionary; the methods below take
// that as "fields only".
TqzPDDictionary* TqzPDAnnot::GetDict() const { return PDAs<TqzPDDictionary>(FBaseObject); }

TqzPDDocument* TqzPDAnnot::GetDocument() const { return dynamic_cast<TqzPDDocument*>(FParentDoc); }

void TqzPDAnnot::SetParentDoc(TqzPDDocument* Value) { FParentDoc = Value; }

double TqzPDAnnot::PageHeight() {
    TqzPDPage* page = GetPage();
    return page ? page->GetPageHeight() : 0;
}

// ---- rectangle -------------------------------------------------------------

TqzPDRect* TqzPDAnnot::GetRect() {
    // Reads the file's rectangle when the kept one is unset, and otherwise returns the kept one.
    // The annotation owns the result, and SetRect replaces it, so a pointer from here must not be
    // held across that call.
    TqzPDDictionary* dict = GetDict();
    if (!FRect) FRect = std::make_unique<TqzPDRect>();
    if (!dict) return FRect.get();
    // One side at -1 is enough to count as not yet read.
    const auto unset = [](const TqzPDRect& r) {
        return r.GetLeft() == -1 || r.GetTop() == -1 || r.GetRight() == -1 || r.GetBottom() == -1;
    };
    if (!unset(*FRect)) return FRect.get();

    TqzPDArray* found = nullptr;
    if (TqzPDBaseObject* rect = dict->LookUp("Rect")) {
        found = PDAs<TqzPDArray>(rect);
    } else if (auto* kids = dict->ArrayEntry("Kids")) {
        // A field without a rectangle of its own takes that of its last
        // widget on this page.
        TqzPDPage* page = GetPage();
        const TqzPDBaseObject* pageDict = page ? page->GetBaseObject() : nullptr;
        // Runs backwards and stops at the first rectangle found, which makes it the last suitable
        // widget's.
        for (int32_t i = kids->GetLength() - 1; i >= 0 && !found; --i) {
            auto* kid = kids->DictAt(i);
            if (!kid) continue;
            // A kid that names a page counts only if that page is known and has the same object
            // number; a kid without /P is accepted as it is.
            if (TqzPDBaseObject* p = kid->LookupRefObj("P"))
                if (!pageDict || p->GetObjNumber() != pageDict->GetObjNumber()) continue;
            found = kid->ArrayEntry("Rect");
        }
    }
    if (!found) return FRect.get();
    // Wraps the array found in the file, so SetRect can later write through it. FRect is a
    // separate copy with y flipped: on a page 792 high, a top edge at 720 becomes 72.
    FPDFRect = std::make_unique<TqzPDRect>(found);
    const double h = PageHeight();
    FRect = std::make_unique<TqzPDRect>(FPDFRect->GetLeft(), h - FPDFRect->GetTop(), FPDFRect->GetRight(),
                                        h - FPDFRect->GetBottom());
    return FRect.get();
}

TqzPDRect* TqzPDAnnot::GetPDFRect() {
    // Called for its side effect of filling FPDFRect. The result is still nullptr when no
    // rectangle was found or there is no dictionary.
    GetRect();
    return FPDFRect.get();
}

void TqzPDAnnot::SetRect(const TqzPDRect& ARect) {
    PDNumberCheck::Rect(ARect, "an annotation's rectangle");
    // Copied out first, because ARect may be this annotation's own rectangle, which is destroyed
    // further down.
    const double l = ARect.GetLeft(), t = ARect.GetTop(), r = ARect.GetRight(), b = ARect.GetBottom();
    if (TqzPDDictionary* dict = GetDict()) {
        // A rectangle named by reference may be other annotations' too:
        // this one gets its own before it moves.
        if (TqzPDBaseObject* stored = dict->LookupRefObj("Rect"); stored && stored->IsIndirectRef()) {
            PDOwnEntry(*dict, "Rect");
            // Both kept rectangles go, since FPDFRect still wraps the shared array. The GetRect
            // call below reads the annotation's own copy instead.
            FRect.reset();
            FPDFRect.reset();
        }
        GetRect();
        TqzPDArray* array = FPDFRect ? FPDFRect->GetArray() : nullptr;
        if (!array || array->GetLength() < 4) {
            // No rectangle to write into: a new /Rect of four reals.
            auto fresh = std::make_unique<TqzPDArray>(dict->GetParentDoc());
            for (int i = 0; i < 4; ++i) fresh->Add(std::make_unique<TqzPDReal>(0));
            // The plain pointer is taken before the array moves into the dictionary, which owns it
            // from then on.
            array = fresh.get();
            PutEntry("Rect", std::move(fresh));
            FPDFRect = std::make_unique<TqzPDRect>(array);
        }
        // Reals, so the rectangle is not rounded to whole points.
        for (int32_t i = 0; i < 4; ++i)
            if (!PDAs<TqzPDReal>(array->GetRefObj(i))) SetRealAt(*array, i, 0);
        // Flips y back to PDF coordinates: with a height of 792, top 72 and bottom 92 are stored
        // as 720 and 700. Without a page there is no height to flip by, and the sides are stored
        // as given.
        const double h = PageHeight();
        if (GetPage()) FPDFRect->SetValues(l, h - t, r, h - b);
        else FPDFRect->SetValues(l, t, r, b);
        MarkChanged();
    }
    FRect = std::make_unique<TqzPDRect>(l, t, r, b);
    RefreshAppearance();
}

// ---- texts -----------------------------------------------------------------

const std::string& TqzPDAnnot::GetContents() {
    // An empty field means "not read yet". A missing or empty entry is simply looked up again at
    // the next call.
    if (FContents.empty()) ReadText("Contents", FContents);
    return FContents;
}

void TqzPDAnnot::SetContents(std::string_view Value) {
    // The entry is written before the redraw below, which works from the dictionary and would
    // otherwise show the old text.
    PutText("Contents", Value);
    FContents = Value;
    RefreshAppearance(TqzAnnotChange::Text);
}

const std::string& TqzPDAnnot::GetName() {
    if (FName.empty()) ReadText("NM", FName);
    return FName;
}

void TqzPDAnnot::SetName(std::string_view Value) {
    PutText("NM", Value);
    FName = Value;
}

const std::string& TqzPDAnnot::GetTitle() {
    // A missing /T gives an empty title, but one that is present and not a string raises
    // ExBadAnnotation. The other texts treat both cases as empty.
    if (FTitle.empty() && Entry("T") && !ReadText("T", FTitle)) throw ExBadAnnotation();
    return FTitle;
}

void TqzPDAnnot::SetTitle(std::string_view Value) {
    PutText("T", Value);
    FTitle = Value;
}

TqzPDDate* TqzPDAnnot::GetDate() {
    // Parsed once and kept. Without a text in /M nothing is kept, so the result is nullptr and the
    // next call looks again.
    if (!FDate) {
        std::string text;
        if (ReadText("M", text)) FDate = std::make_unique<TqzPDDate>(text);
    }
    return FDate.get();
}

// ---- appearance entries ----------------------------------------------------

TqzPDColorValue TqzPDAnnot::GetColor() {
    // Read at every call, so a change made directly in the dictionary is seen; when /C is not an
    // array the last known colour is returned.
    ReadColor("C", FColor);
    return FColor;
}

void TqzPDAnnot::SetColor(const TqzPDColorValue& AValue) {
    // The checked value, not the argument, is what gets written and kept.
    const TqzPDColorValue Value = PDNumberCheck::Color(AValue, "an annotation's colour");
    WriteColor("C", Value);
    FColor = Value;
    RefreshAppearance(TqzAnnotChange::Colour);
}

TqzPDAnnotFlags TqzPDAnnot::GetFlags() {
    // The cast to unsigned makes the mask well defined for a negative /F: -1 comes out as all the
    // known flags.
    if (auto* f = PDAs<TqzPDInteger>(Entry("F")))
        FFlags = static_cast<TqzPDAnnotFlags>(static_cast<uint32_t>(f->GetValue()) & kPDAnnotAllFlags);
    return FFlags;
}

void TqzPDAnnot::SetFlags(TqzPDAnnotFlags Value) {
    FFlags = Value & kPDAnnotAllFlags;
    PutEntry("F", std::make_unique<TqzPDInteger>(FFlags));
}

void TqzPDAnnot::SetFlag(TqzPDAnnotFlag AFlag, bool AOn) {
    // Starts from the flags in the dictionary, so the others survive. With 4 set, switching on the
    // bit worth 2 gives 6, and switching it off again gives 4.
    const TqzPDAnnotFlags flags = GetFlags();
    SetFlags(AOn ? flags | PDAnnotFlagBit(AFlag) : flags & ~PDAnnotFlagBit(AFlag));
}

TqzAnnotBorderStyle TqzPDAnnot::GetBorderStyle() {
    // Reading passes false, so looking at the style never adds a /BS. An unknown style name leaves
    // the kept style as it was.
    if (TqzPDDictionary* bs = SubDict("BS", false))
        if (auto* s = bs->NameEntry("S")) {
            const auto it = std::find(kBorderStyleNames.begin(), kBorderStyleNames.end(), s->GetValue());
            if (it != kBorderStyleNames.end())
                FBorderStyle = static_cast<TqzAnnotBorderStyle>(it - kBorderStyleNames.begin());
        }
    return FBorderStyle;
}

void TqzPDAnnot::SetBorderStyle(TqzAnnotBorderStyle Value) {
    if (TqzPDDictionary* bs = SubDict("BS", GetDict() != nullptr)) {
        bs->SetKeyValue("S", std::make_unique<TqzPDName>(kBorderStyleNames[static_cast<size_t>(Value)]));
        // The new value went into the sub-dictionary, so the annotation's own dictionary has to be
        // marked separately.
        MarkChanged();
    }
    FBorderStyle = Value;
    RefreshAppearance();
}

double TqzPDAnnot::GetBorderWidth() {
    // A missing or non-numeric /W leaves the kept width untouched.
    if (TqzPDDictionary* bs = SubDict("BS", false)) PDNumberValue(bs->LookUp("W"), FBorderWidth);
    return FBorderWidth;
}

void TqzPDAnnot::SetBorderWidth(double Value) {
    PDNumberCheck::Width(Value, "a border width");
    if (TqzPDDictionary* bs = SubDict("BS", GetDict() != nullptr)) {
        bs->SetKeyValue("W", std::make_unique<TqzPDReal>(Value));
        MarkChanged();
    }
    FBorderWidth = Value;
    RefreshAppearance();
}

TqzPDAnnotType TqzPDAnnot::GetAnnotType() {
    std::string name;
    if (ReadName("Subtype", name)) PDAnnotTypeFromName(name, FAnnotType);
    return FAnnotType;
}

void TqzPDAnnot::RefreshAppearance(TqzAnnotChange AChange) {
    TqzPDDictionary* dict = GetDict();
    TqzPDDocument* doc = GetDocument();
    // Needs both the dictionary and the document, and does nothing for an annotation still being
    // built in memory. AChange tells the redraw what kind of change was made.
    if (dict && doc) PDRedrawAnnotAppearance(*doc, *dict, AChange);
}

void TqzPDAnnot::SetOpacity(double Value) {
    FOpacity = PDNumberCheck::Fraction(Value, "an annotation's opacity");
    PutReal("CA", FOpacity);
}

// ---- actions, page, optional content --------------------------------------

std::vector<std::unique_ptr<TqzPDAction>>& TqzPDAnnot::GetActions() {
    // A null pointer means /A has not been read; an empty list is a finished read. MakeAction
    // gives nullptr for a dictionary it has no class for, and that is not added, so the read puts
    // no null entries in the list.
    if (!FActions) {
        FActions = std::make_unique<std::vector<std::unique_ptr<TqzPDAction>>>();
        if (TqzPDBaseObject* a = Entry("A"))
            if (auto action = TqzPDAction::MakeAction(GetDocument(), this, a)) FActions->push_back(std::move(action));
    }
    return *FActions;
}

TqzPDAction* TqzPDAnnot::GetAdditionalAction() {
    if (!FAdditionalActionRead) {
        // A flag of its own is needed because nullptr is also a valid answer; testing the pointer
        // would repeat the read at every call.
        FAdditionalActionRead = true;
        if (TqzPDBaseObject* aa = Entry("AA")) FAdditionalAction = TqzPDAction::MakeAction(GetDocument(), this, aa);
    }
    return FAdditionalAction.get();
}

TqzPDPage* TqzPDAnnot::GetPage() {
    TqzPDDictionary* dict = GetDict();
    // A kept page wins over everything. After that /P decides, and the parent element is used
    // alone only when /P is missing.
    if (TqzPDPage* kept = FPage.Get(); kept || !dict) return kept;
    auto* parentPage = dynamic_cast<TqzPDPage*>(FParentElement);
    if (TqzPDBaseObject* p = dict->LookupRefObj("P")) {
        // Most annotations name the page that lists them: no search then.
        // Another page is looked up at each call, not kept: it may be
        // deleted while this annotation lives on.
        const TqzPDBaseObject* own = parentPage ? parentPage->GetBaseObject() : nullptr;
        // Object numbers are compared, so the reference need not be resolved. For example, /P 12 0
        // R matches a parent page whose object number is 12.
        if (own && p->IsIndirectRef() && own->GetObjNumber() == p->GetObjNumber()) FPage = TqzPDPageHandle(parentPage);
        else if (TqzPDDocument* doc = GetDocument(); doc && p->IsIndirectRef()) return doc->GetPageByIndRef(p);
    } else {
        FPage = TqzPDPageHandle(parentPage);
    }
    return FPage.Get();
}

TqzPDDictionary* TqzPDAnnot::GetOCMDL() {
    // Kept after the first good read. A missing /OC gives nullptr, while one of the wrong type
    // raises ExBadAnnotation and keeps nothing.
    if (!FOCMD) {
        TqzPDBaseObject* oc = Entry("OC");
        if (!oc) return nullptr;
        auto* dict = PDAs<TqzPDDictionary>(oc);
        if (!dict || !(dict->IsDict("OCG") || dict->IsDict("OCMD") || dict->IsDict("OC"))) throw ExBadAnnotation();
        FOCMD = dict;
    }
    return FOCMD;
}

void TqzPDAnnot::Update() {
    TqzPDDictionary* dict = GetDict();
    TqzPDBaseObject* parent = FParentElement ? FParentElement->GetBaseObject() : nullptr;
    if (!dict) return;
    // Removed before the new parent is examined, so no stale /Parent remains when there is none or
    // it is a direct object. A reference can be made only to an object with a number of its own.
    dict->Remove("Parent");
    if (parent && !parent->IsDirect())
        dict->Add("Parent", std::make_unique<TqzPDIndirectRef>(parent->GetObjNumber(), parent->GetGenNumber()));
    MarkChanged();
}

bool TqzPDAnnot::IsValid() {
    TqzPDDictionary* dict = GetDict();
    // Looks at this dictionary's own /Rect, so a field that takes its rectangle from a kid does
    // not pass, even though GetRect finds one.
    return dict && dict->IsDict("Annot") && dict->ArrayEntry("Rect");
}

// ---- helpers for the kinds ---------------------------------------------------

TqzPDBaseObject* TqzPDAnnot::Entry(std::string_view AKey) {
    TqzPDDictionary* dict = GetDict();
    return dict ? dict->LookUp(AKey) : nullptr;
}

void TqzPDAnnot::MarkChanged() {
    if (TqzPDDictionary* dict = GetDict()) dict->SetIsChanged(true);
}

void TqzPDAnnot::PutEntry(std::string_view AKey, std::unique_ptr<TqzPDBaseObject> AValue) {
    TqzPDDictionary* dict = GetDict();
    // Without a dictionary the value is discarded, and a setter's change then lives in its field
    // alone.
    if (!dict) return;
    dict->SetKeyValue(AKey, std::move(AValue));
    MarkChanged();
}

void TqzPDAnnot::PutReal(std::string_view AKey, double AValue) { PutEntry(AKey, std::make_unique<TqzPDReal>(AValue)); }

void TqzPDAnnot::PutInteger(std::string_view AKey, int32_t AValue) {
    PutEntry(AKey, std::make_unique<TqzPDInteger>(AValue));
}

void TqzPDAnnot::PutBool(std::string_view AKey, bool AValue) {
    if (TqzPDDictionary* dict = GetDict()) {
        SetPDBoolEntry(*dict, AKey, AValue);
        MarkChanged();
    }
}

void TqzPDAnnot::RemoveEntry(std::string_view AKey) {
    TqzPDDictionary* dict = GetDict();
    // Checked first so that removing an entry that is not there does not mark the dictionary
    // changed.
    if (!dict || !dict->LookupRefObj(AKey)) return;
    dict->Remove(AKey);
    MarkChanged();
}

// Hands ownership of the value to the caller, or returns nullptr when there is no such entry. The
// search is by index because the swap that yields the old value works on a position.
std::unique_ptr<TqzPDBaseObject> TqzPDAnnot::TakeEntry(std::string_view AKey) {
    TqzPDDictionary* dict = GetDict();
    if (!dict) return nullptr;
    for (int32_t i = 0; i < dict->GetLength(); ++i)
        if (dict->GetKey(i) == AKey) {
            // Swapped for a null first, so the entry comes out whole.
            TqzPDObjectPtr taken = dict->SetValue(i, std::make_unique<TqzPDNull>());
            dict->Remove(AKey);
            MarkChanged();
            return taken;
        }
    return nullptr;
}

void TqzPDAnnot::PutName(std::string_view AKey, std::string_view AName) {
    PutEntry(AKey, std::make_unique<TqzPDName>(AName));
}

void TqzPDAnnot::PutText(std::string_view AKey, std::string_view AText) { PutEntry(AKey, MakePDFTextString(AText)); }

// Returns false and leaves AText alone when the entry is missing or not a string; GetTitle uses
// that result to tell a bad /T from an empty one.
bool TqzPDAnnot::ReadText(std::string_view AKey, std::string& AText) {
    auto* s = PDAs<TqzPDString>(Entry(AKey));
    if (!s) return false;
    AText = PDFTextToUTF8(StringBytes(*s));
    return true;
}

bool TqzPDAnnot::ReadName(std::string_view AKey, std::string& AName) {
    auto* n = PDAs<TqzPDName>(Entry(AKey));
    if (!n) return false;
    AName = n->GetValue();
    return true;
}

bool TqzPDAnnot::ReadNumber(std::string_view AKey, double& AValue) { return PDNumberValue(Entry(AKey), AValue); }

bool TqzPDAnnot::ReadBool(std::string_view AKey, bool& AValue) {
    auto* b = PDAs<TqzPDBoolean>(Entry(AKey));
    if (!b) return false;
    AValue = b->GetValue();
    return true;
}

bool TqzPDAnnot::ReadTransparentInterior(bool& AKept) {
    // Loaded, the interior is transparent exactly when /IC gives no colour.
    if (GetDict()) {
        // A missing /IC, one that is not an array and an empty array all count as transparent.
        // Without a dictionary the caller's kept value stands.
        auto* ic = PDAs<TqzPDArray>(Entry("IC"));
        AKept = !ic || ic->GetLength() == 0;
    }
    return AKept;
}

void TqzPDAnnot::WriteTransparentInterior(bool AValue, bool& AKept, const TqzPDColorValue& AInterior) {
    AKept = AValue;
    if (!GetDict()) return;
    // Opaque again: the interior colour kept is written when /IC has none.
    auto* ic = PDAs<TqzPDArray>(Entry("IC"));
    // Transparency is expressed by the absence of /IC, so switching it on drops the colour from
    // the file. An /IC that already holds a colour is not overwritten when switching it off.
    if (AValue) RemoveEntry("IC");
    else if (!ic || ic->GetLength() == 0) WriteColor("IC", AInterior);
    RefreshAppearance();
}

TqzPDDictionary* TqzPDAnnot::SubDict(std::string_view AKey, bool AMake) {
    TqzPDDictionary* dict = GetDict();
    // Made to be written into: one named by reference becomes this
    // annotation's own first, or every annotation naming it would change.
    if (AMake && dict)
        if (auto* own = PDAs<TqzPDDictionary>(PDOwnEntry(*dict, AKey))) return own;
    // Also reached when AMake is set but the entry is missing or of another type; in that case the
    // code below puts an empty dictionary in its place.
    if (auto* d = PDAs<TqzPDDictionary>(Entry(AKey))) return d;
    if (!AMake || !dict) return nullptr;
    auto fresh = std::make_unique<TqzPDDictionary>(dict->GetParentDoc());
    TqzPDDictionary* made = fresh.get();
    PutEntry(AKey, std::move(fresh));
    return made;
}

bool TqzPDAnnot::ReadColor(std::string_view AKey, TqzPDColorValue& AColor) {
    auto* array = PDAs<TqzPDArray>(Entry(AKey));
    if (!array) return false;
    const int32_t n = array->GetLength();
    // The length of the array chooses the colour space: 0 none, 1 gray, 4 CMYK, and any other
    // length RGB. An array of five numbers is therefore read as RGB from its first three.
    const int32_t used = n == 0 ? 0 : n == 1 ? 1 : n == 4 ? 4 : 3;
    AColor.ColorSpace = n == 0   ? TqzPDColorSpaceType::csNone
                        : n == 1 ? TqzPDColorSpaceType::csDeviceGray
                        : n == 4 ? TqzPDColorSpaceType::csDeviceCMYK
                                 : TqzPDColorSpaceType::csDeviceRGB;
    // A component that is missing or not a number keeps its stored value.
    for (int32_t i = 0; i < used; ++i) PDNumberValue(array->Get(i), AColor.Value[static_cast<size_t>(i)]);
    return true;
}

void TqzPDAnnot::WriteColor(std::string_view AKey, const TqzPDColorValue& AColor, bool AOnlyExisting) {
    TqzPDDictionary* dict = GetDict();
    // AOnlyExisting is for callers that may update a colour but must not introduce one.
    if (!dict || (AOnlyExisting && !Entry(AKey))) return;
    PutEntry(AKey, MakePDColorArray(AColor, dict->GetParentDoc()));
}

std::unique_ptr<TqzPDArray> MakePDColorArray(const TqzPDColorValue& AColor, TqzPDObjectSource* ADoc) {
    // The count must match the space, since ReadColor recognises the space by the array's length
    // alone.
    const int n = AColor.ColorSpace == TqzPDColorSpaceType::csDeviceGray   ? 1
                  : AColor.ColorSpace == TqzPDColorSpaceType::csDeviceCMYK ? 4
                                                                           : 3;
    auto array = std::make_unique<TqzPDArray>(ADoc);
    for (int i = 0; i < n; ++i) array->Add(std::make_unique<TqzPDReal>(AColor.Value[static_cast<size_t>(i)]));
    return array;
}

void TqzPDAnnot::ReadLineEnding(int AIndex, TqzLineStyle& AStyle) {
    // AStyle is changed only by a known name at AIndex, so the caller's value serves as the
    // default.
    auto* le = PDAs<TqzPDArray>(Entry("LE"));
    auto* name = le ? le->NameObjAt(AIndex) : nullptr;
    if (!name) return;
    const auto it = std::find(kLineStyleNames.begin(), kLineStyleNames.end(), name->GetValue());
    if (it != kLineStyleNames.end()) AStyle = static_cast<TqzLineStyle>(it - kLineStyleNames.begin());
}

void TqzPDAnnot::WriteLineEnding(int AIndex, TqzLineStyle AStyle) {
    TqzPDDictionary* dict = GetDict();
    if (!dict) return;
    // Written in place only when it is this annotation's own.
    auto* le = PDAs<TqzPDArray>(PDOwnEntry(*dict, "LE"));
    // Nothing usable there: a new array goes into the dictionary, and the pointer to it stays
    // valid after the move.
    if (!le) {
        auto fresh = std::make_unique<TqzPDArray>(dict->GetParentDoc());
        le = fresh.get();
        PutEntry("LE", std::move(fresh));
    }
    while (le->GetLength() < 2) le->Add(std::make_unique<TqzPDName>("None"));
    // AIndex has to be 0 or 1 to be sure of a slot, as the padding above guarantees two. Setting
    // index 1 to ClosedArrow on a new array gives [None ClosedArrow], leaving the other end plain.
    le->SetValue(std::make_unique<TqzPDName>(PDLineStyleName(AStyle)), AIndex);
    le->SetIsChanged(true);
    MarkChanged();
}

void TqzPDAnnot::ReadBorderEffect(double& AIntensity, bool& AIsCloudy) {
    TqzPDDictionary* be = SubDict("BE", false);
    // Without a /BE both arguments keep their values, as AIsCloudy also does for a style other
    // than C or S.
    if (!be) return;
    PDNumberValue(be->LookUp("I"), AIntensity);
    if (auto* s = be->NameEntry("S")) {
        if (s->GetValue() == "C") AIsCloudy = true;
        else if (s->GetValue() == "S") AIsCloudy = false;
    }
}

void TqzPDAnnot::WriteIntensity(double AValue) {
    // Writes the entry only: keeping the value and redrawing the appearance are left to the
    // caller.
    if (TqzPDDictionary* be = SubDict("BE", GetDict() != nullptr)) {
        be->SetKeyValue("I", std::make_unique<TqzPDReal>(AValue));
        MarkChanged();
    }
}

void TqzPDAnnot::WriteCloudy(bool AValue) {
    if (TqzPDDictionary* be = SubDict("BE", GetDict() != nullptr)) {
        be->SetKeyValue("S", std::make_unique<TqzPDName>(AValue ? "C" : "S"));
        MarkChanged();
    }
}

// Joins the numbers with commas, so [10 20 30 40] gives "10,20,30,40". Items that are not numbers
// are left out, and without an array the text is empty.
std::string TqzPDAnnot::ReadVerticesText() {
    auto* vertices = PDAs<TqzPDArray>(Entry("Vertices"));
    if (!vertices) return {};
    std::string text;
    const int32_t n = vertices->GetLength();
    text.reserve(static_cast<size_t>(n) * 4);
    bool first = true;
    for (int32_t i = 0; i < n; ++i) {
        TqzPDBaseObject* e = vertices->GetRefObj(i);
        std::string item;
        if (auto* in = PDAs<TqzPDInteger>(e)) item = IntToAnsiStr(in->GetValue());
        else if (auto* r = PDAs<TqzPDReal>(e)) item = FloatToPDFStr(r->GetValue());
        else continue;
        // Goes by what has been written and not by the index, or a skipped first item would leave
        // a leading comma.
        if (!first) text += ',';
        text += item;
        first = false;
    }
    return text;
}

void TqzPDAnnot::WriteVerticesText(std::string_view AText) {
    TqzPDDictionary* dict = GetDict();
    // An empty text changes nothing; it does not clear the vertices.
    if (!dict || AText.empty()) return;
    // Every item is parsed before anything is written: a text item that is
    // not a number leaves /Vertices as it was. The array takes as many
    // numbers as the text holds, so none set is lost.
    std::vector<double> values;
    // For the last item the missing comma counts as the end of the text, which puts from one past
    // it and ends the loop. With "10,20" the items start at 0 and 3, then from is 6. The <= means
    // that an empty item after a trailing comma is parsed too.
    for (size_t from = 0; from <= AText.size();) {
        const size_t comma = std::min(AText.find(',', from), AText.size());
        values.push_back(PDNumberCheck::Coordinate(PDFStrToFloat(AText.substr(from, comma - from)), "a vertex"));
        from = comma + 1;
    }
    // Odd positions are y values and are flipped in the loop below: "10,20" on a page 792 high is
    // stored as 10 and 772.
    const double h = PageHeight();
    auto vertices = std::make_unique<TqzPDArray>(dict->GetParentDoc());
    for (size_t i = 0; i < values.size(); ++i)
        vertices->Add(std::make_unique<TqzPDReal>(i % 2 ? h - values[i] : values[i]));
    PutEntry("Vertices", std::move(vertices));
}
