/*
 * Reads a page's attributes from its dictionary and writes them back. Look-ups try the page's own
 * entry first and, for boxes that inherit, rotation and resources, then ask FInheritedProp.
 * Rectangles, resources and contents are built on first use and kept until FreeResources. Setters
 * check their numbers before they touch the dictionary, and change a value in place only when it
 * is stored directly there. Update readies the dictionary for saving, while
 * PushInheritedAttributes copies inherited values into it.
 */
#include "PDPage.h"

#include "PDAction.h"
#include "PDArray.h"
#include "PDBaseDoc.h"
#include "PDBaseExceptions.h"
#include "PDCatalog.h"
#include "PDContentStream.h"
#include "PDContents.h"
#include "PDDictResources.h"
#include "PDDictionary.h"
#include "PDDocument.h"
#include "PDExportDevice.h"
#include "PDFormField.h"
#include "PDIndirectRef.h"
#include "PDInheritedProperty.h"
#include "PDInteger.h"
#include "PDNumber.h"
#include "PDNumberCheck.h"
#include "PDReal.h"

#include <cmath>

TqzPDPage::TqzPDPage(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement, TqzPDDictionary* ABaseObject) {
    FParentDoc = AParentDoc;  // the only document pointer a page keeps
    FParentElement = AParentElement;
    FBaseObject = ABaseObject;
}

// Any of the form's fields may have found this page through a widget's
// /P, whether the page's list was made or not: each forgets it.
TqzPDPage::~TqzPDPage() {
    TqzPDDocument* doc = GetDocument();
    if (TqzPDCatalog* catalog = doc ? doc->GetCatalog() : nullptr) catalog->ForgetPage(this);
}

TqzPDDocument* TqzPDPage::GetDocument() const { return static_cast<TqzPDDocument*>(FParentDoc); }

TqzPDDictionary* TqzPDPage::GetDict() const { return static_cast<TqzPDDictionary*>(FBaseObject); }

void TqzPDPage::SetInheritedProp(std::shared_ptr<TqzPDInheritedProperty> Value) { FInheritedProp = std::move(Value); }

// Pointers handed out earlier by the box, resource and contents getters are dead after this,
// except the contents when DoNotFreeContents is set and whatever FInheritedProp owns. The
// dictionary is untouched, so the next getter builds the object again.
void TqzPDPage::FreeResources() {
    if (!DoNotFreeContents) FContents.reset();
    FMediaBox.reset();
    FCropBox.reset();
    FRareBoxes.reset();
    FResource.reset();
    FIsInheritedMediaBox = FIsInheritedCropBox = false;
}

TqzPDRect* TqzPDPage::OwnBox(std::unique_ptr<TqzPDRect>& AKept, const char* AKey, bool AMissingGivesEmpty) {
    // The kept rectangle is given without a look at the dictionary, so an entry replaced elsewhere
    // shows only after FreeResources.
    if (AKept) return AKept.get();
    TqzPDDictionary* dict = GetDict();
    TqzPDBaseObject* v = dict ? dict->LookUp(AKey) : nullptr;
    if (v) {
        // An entry of the wrong kind is an error here; it does not fall back to the inherited box.
        if (!v->IsArray()) throw ExBadPage("Bad Page object");
        AKept = std::make_unique<TqzPDRect>(static_cast<TqzPDArray*>(v));
        return AKept.get();
    }
    if (AMissingGivesEmpty) {
        AKept = std::make_unique<TqzPDRect>();
        return AKept.get();
    }
    return nullptr;
}

TqzPDRect* TqzPDPage::GetMediabox() {
    if (TqzPDRect* own = OwnBox(FMediaBox, "MediaBox", false)) {
        FIsInheritedMediaBox = false;
        return own;
    }
    TqzPDRect* inherited = FInheritedProp ? FInheritedProp->GetMediaBox() : nullptr;
    // The flag tells what the last call found. Before any call, and when there is no box at all,
    // it is false.
    FIsInheritedMediaBox = inherited != nullptr;
    return inherited;
}

TqzPDRect* TqzPDPage::GetCropbox() {
    if (TqzPDRect* own = OwnBox(FCropBox, "CropBox", false)) {
        FIsInheritedCropBox = false;
        return own;
    }
    TqzPDRect* inherited = FInheritedProp ? FInheritedProp->GetCropBox() : nullptr;
    FIsInheritedCropBox = inherited != nullptr;
    return inherited;
}

TqzPDRect* TqzPDPage::GetBleedbox() {
    if (!FRareBoxes) FRareBoxes = std::make_unique<TRareBoxes>();
    return OwnBox(FRareBoxes->Bleed, "BleedBox", true);
}

TqzPDRect* TqzPDPage::GetTrimBox() {
    if (!FRareBoxes) FRareBoxes = std::make_unique<TRareBoxes>();
    return OwnBox(FRareBoxes->Trim, "TrimBox", true);
}

void TqzPDPage::SetBox(std::unique_ptr<TqzPDRect>& AKept, const char* AKey, double L, double T, double R, double B) {
    TqzPDDictionary* dict = GetDict();
    if (!dict) return;
    // Only an array written in the page's own dictionary is written
    // through: one named by reference may be other pages' box too.
    TqzPDBaseObject* stored = dict->LookupRefObj(AKey);
    if (stored && stored->IsArray()) {
        auto* own = static_cast<TqzPDArray*>(stored);
        // The kept rectangle may stand over an inherited, shared or since replaced array. Unless
        // it views the very array stored here, it is made anew, or the values would go elsewhere.
        if (!AKept || AKept->GetArray() != own) AKept = std::make_unique<TqzPDRect>(own);
        AKept->SetValues(L, T, R, B);
        return;
    }
    auto array = std::make_unique<TqzPDArray>(GetDocument()->GetBaseDoc());
    for (double v : {L, T, R, B}) array->Add(std::make_unique<TqzPDReal>(v));
    // Taken before the move: the dictionary owns the array from then on, and the kept rectangle
    // only views it.
    TqzPDArray* made = array.get();
    dict->SetKeyValue(AKey, std::move(array));
    AKept = std::make_unique<TqzPDRect>(made);
    AKept->SetValues(L, T, R, B);
}

void TqzPDPage::SetMediaBox(double ALeft, double ATop, double ARight, double ABottom) {
    // Checked first, so a refused number leaves the old box in place. ATop is the second number of
    // the array, which in a usual PDF box is the lower edge.
    PDNumberCheck::Rect(TqzPDRect(ALeft, ATop, ARight, ABottom), "a page's media box");
    SetBox(FMediaBox, "MediaBox", ALeft, ATop, ARight, ABottom);
    FIsInheritedMediaBox = false;
}

void TqzPDPage::SetCropBox(double ALeft, double ATop, double ARight, double ABottom) {
    PDNumberCheck::Rect(TqzPDRect(ALeft, ATop, ARight, ABottom), "a page's crop box");
    SetBox(FCropBox, "CropBox", ALeft, ATop, ARight, ABottom);
    FIsInheritedCropBox = false;
}

int32_t TqzPDPage::GetRotate() {
    TqzPDDictionary* dict = GetDict();
    TqzPDBaseObject* v = dict ? dict->LookUp("Rotate") : nullptr;
    if (v) {
        int32_t value = 0;
        // An own entry that is not an integer gives 0; the inherited rotation is not asked.
        return PDIntegerValue(v, value) ? value : 0;
    }
    return FInheritedProp ? FInheritedProp->GetRotate() : 0;
}

void TqzPDPage::SetRotate(int32_t Value) {
    if (Value % 90 != 0)
        throw ExBadNumber("Bad number: a page's rotation " + std::to_string(Value) + " is not a multiple of 90");
    TqzPDDictionary* dict = GetDict();
    if (!dict) return;
    // The remainder keeps the sign in C++: -90 stays -90, then 270 after adding 360. The second
    // remainder brings positive turns back into range: 450 gives 90, then 450, then 90.
    const int32_t v = ((Value % 360) + 360) % 360;
    // Written through only into the page's own entry, not into an object
    // other pages may name too.
    TqzPDBaseObject* existing = dict->LookupRefObj("Rotate");
    if (existing && existing->IsInteger()) {
        static_cast<TqzPDInteger*>(existing)->SetValue(v);
        dict->SetIsChanged(true);
    } else {
        dict->SetKeyValue("Rotate", std::make_unique<TqzPDInteger>(v));
    }
}

namespace {
// The order of a box's array, which every caller of GetShownBox and WithinMediaBox relies on.
std::array<double, 4> Values(const TqzPDRect& R) { return {R.GetLeft(), R.GetTop(), R.GetRight(), R.GetBottom()}; }
}  // namespace

std::array<double, 4> TqzPDPage::WithinMediaBox(const TqzPDRect& ABox) {
    TqzPDRect* media = GetMediabox();
    if (!media) return Values(ABox);
    // A box may name its corners in either order, so both boxes are sorted before they are
    // compared.
    const double bl = std::min(ABox.GetLeft(), ABox.GetRight()), br = std::max(ABox.GetLeft(), ABox.GetRight());
    const double bb = std::min(ABox.GetTop(), ABox.GetBottom()), bt = std::max(ABox.GetTop(), ABox.GetBottom());
    const double ml = std::min(media->GetLeft(), media->GetRight()), mr = std::max(media->GetLeft(), media->GetRight());
    const double mb = std::min(media->GetTop(), media->GetBottom()), mt = std::max(media->GetTop(), media->GetBottom());
    // Most boxes lie within: they stay as they are written.
    if (bl >= ml && br <= mr && bb >= mb && bt <= mt) return Values(ABox);
    // With a media box of 0 0 612 792, a box of -10 20 600 800 becomes 0 20 600 792.
    const double l = std::max(bl, ml), r = std::min(br, mr), b = std::max(bb, mb), t = std::min(bt, mt);
    // Boxes that only touch count as apart: one from 612 to 700 across gives l = r = 612, and the
    // media box is the answer.
    if (!(l < r && b < t)) return Values(*media);
    return {l, b, r, t};
}

std::optional<std::array<double, 4>> TqzPDPage::GetShownBox() {
    // Both getters follow inheritance, so a page's own media box can cut a crop box that comes
    // from the page tree.
    if (TqzPDRect* crop = GetCropbox()) return WithinMediaBox(*crop);
    if (TqzPDRect* media = GetMediabox()) return Values(*media);
    return std::nullopt;
}

TqzPageSize TqzPDPage::GetPageSize() {
    const std::optional<std::array<double, 4>> r = GetShownBox();
    if (!r) return {};
    const auto [l, t, rt, b] = *r;
    // A box returned as written may have its corners reversed, so 612 792 0 0 still measures 612
    // by 792.
    return {std::abs(rt - l), std::abs(b - t)};
}

int32_t TqzPDPage::GetDuration() {
    int32_t value = 0;
    // A missing entry, or one PDIntegerValue does not accept, reads as 0; the duration is not
    // inherited.
    return GetDict() && PDIntegerValue(GetDict()->LookUp("Dur"), value) ? value : 0;
}

void TqzPDPage::SetDuration(int32_t Value) {
    PDNumberCheck::Seconds(Value, "a page's display duration");
    // Written whether or not the page had a /Dur before.
    if (GetDict()) GetDict()->SetKeyValue("Dur", std::make_unique<TqzPDInteger>(Value));
}

TqzPDDictionary* TqzPDPage::GetResourceDict() {
    TqzPDBaseObject* v = GetDict() ? GetDict()->LookUp("Resources") : nullptr;
    if (v && v->IsDict()) return static_cast<TqzPDDictionary*>(v);
    return FInheritedProp ? FInheritedProp->GetResourceDict() : nullptr;
}

TqzPDResourceServices* TqzPDPage::GetResource() {
    if (FResource) return FResource.get();
    TqzPDBaseObject* v = GetDict() ? GetDict()->LookUp("Resources") : nullptr;
    if (v && v->IsDict()) {
        FResource = std::make_unique<TqzPDDictResources>(static_cast<TqzPDDictionary*>(v), GetDocument());
        return FResource.get();
    }
    // Not kept in FResource: the object belongs to the inherited property, and pages below the
    // same node can share it. FResource therefore stands only for the page's own resources, which
    // Update relies on.
    return FInheritedProp ? FInheritedProp->GetResource() : nullptr;
}

TqzPDContents* TqzPDPage::GetPDContents() {
    if (FContents) return FContents.get();
    TqzPDBaseObject* v = GetDict() ? GetDict()->LookupRefObj("Contents") : nullptr;
    if (!v) return nullptr;
    // The value goes in as stored, so a reference is passed on as a reference.
    FContents = std::make_unique<TqzPDContents>(GetDocument(), v, this);
    return FContents.get();
}

std::vector<TqzPDBaseObject*> TqzPDPage::GetContents() {
    TqzPDContents* c = GetPDContents();
    return c ? c->GetStreams() : std::vector<TqzPDBaseObject*>{};
}

void TqzPDPage::Update() {
    TqzPDDictionary* dict = GetDict();
    if (!dict) return;
    dict->SetIsChanged(true);
    dict->SetIsWritten(false);
    // Fonts being written bring their widths and Unicode maps up to date.
    if (FResource) FResource->Update();
    else if (TqzPDDictResources* inherited = FInheritedProp ? FInheritedProp->GetResource() : nullptr)
        inherited->Update();
    TqzPDBaseObject* parent = FParentElement ? FParentElement->GetBaseObject() : nullptr;
    // Written only for a parent with an object number, since a reference needs one. With a direct
    // parent or none, /Parent stays as it was.
    if (parent && !parent->IsDirect())
        dict->SetKeyValue("Parent", std::make_unique<TqzPDIndirectRef>(parent->GetObjNumber(), parent->GetGenNumber()));
}

void TqzPDPage::PushInheritedAttributes() {
    TqzPDDictionary* dict = GetDict();
    if (!dict || !FInheritedProp) return;
    auto boxCopy = [&](const char* key, TqzPDRect* box) {
        if (dict->LookUp(key) || !box) return;
        auto array = std::make_unique<TqzPDArray>(GetDocument()->GetBaseDoc());
        // A box that stands on an array is copied element by element as stored, so references
        // among them remain; otherwise its four numbers are written.
        if (TqzPDArray* src = box->GetArray()) {
            for (int32_t i = 0; i < src->GetLength(); ++i) array->Add(src->GetRefObjClone(i));
        } else {
            for (double v : {box->GetLeft(), box->GetTop(), box->GetRight(), box->GetBottom()})
                array->Add(std::make_unique<TqzPDReal>(v));
        }
        dict->Add(key, std::move(array));
    };
    boxCopy("MediaBox", FInheritedProp->GetMediaBox());
    boxCopy("CropBox", FInheritedProp->GetCropBox());
    if (!dict->LookUp("Rotate")) {
        const int32_t r = FInheritedProp->GetRotate();
        // 0 is what a page without /Rotate has anyway, so it is not written.
        if (r != 0) dict->Add("Rotate", std::make_unique<TqzPDInteger>(r));
    }
    if (!dict->LookUp("Resources")) {
        // The node's value as it is stored: a reference stays a reference.
        for (TqzPDInheritedProperty* p = FInheritedProp.get(); p; p = p->GetParent().get()) {
            TqzPDBaseObject* v = p->GetNode()->LookUp("Resources");
            if (v && v->IsDict()) {
                dict->Add("Resources", p->GetNode()->LookupRefObjClone("Resources"));
                break;
            }
        }
    }
}

std::unique_ptr<TqzPDDictionary> TqzPDPage::MakeActionDict(TqzPDAction& AAction) {
    // The leading :: is needed, as the member of the same name hides the free function.
    return ::MakeActionDict(AAction, TqzActionDictCopy::Page, GetDocument(), this);
}
