// The page's annotations: the list built from /Annots, attachments by
// index, removal, and writing new annotations into the page.

#include "PDAction.h"
#include "PDAnnot.h"
#include "PDAnnotAppearance.h"
#include "PDArray.h"
#include "PDBaseDoc.h"
#include "PDBaseExceptions.h"
#include "PDBoolean.h"
#include "PDButtonCharacteristics.h"
#include "PDCaretAnnot.h"
#include "PDCatalog.h"
#include "PDCircleAnnot.h"
#include "PDDictionary.h"
#include "PDDocument.h"
#include "PDFileAttachmentAnnot.h"
#include "PDFormField.h"
#include "PDFreeTextAnnot.h"
#include "PDIndirectRef.h"
#include "PDInteger.h"
#include "PDLineAnnot.h"
#include "PDLinkAnnot.h"
#include "PDMarkUpAnnot.h"
#include "PDName.h"
#include "PDNumberCheck.h"
#include "PDObjectAccess.h"
#include "PDPage.h"
#include "PDPolyLineAnnot.h"
#include "PDPolygonAnnot.h"
#include "PDReal.h"
#include "PDSquareAnnot.h"
#include "PDStream.h"
#include "PDString.h"
#include "PDTextAnnot.h"
#include "MemoryStream.h"
#include "PDValues.h"
#include "qzCommon.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <unordered_set>

// Turns the dictionaries in a page's /Annots into annotation objects on first need, and keeps
// objects and array in step as annotations are removed or written. Callers see a list of plain
// pointers, while a second list keeps the objects behind them alive. Edits of the array first make
// sure that the page holds one of its own, so an array reached through a reference is never
// changed in place. Removal takes an annotation out of both the array and the visible list;
// writing builds a dictionary, stores it under a new object number, then adds a reference and a
// list entry. Annotation objects measure y from the top of the page, so each y is flipped against
// the page height when written.
struct TqzPDPage::TAnnotList {
    explicit TAnnotList(TqzPDPage* APage) : Page(APage) {}
    // The form's fields listed here live on with the form: they go back
    // under the catalog, so none keeps pointing at a page that is gone.
    ~TAnnotList() {
        TqzPDDocument* doc = Page->GetDocument();
        for (TqzPDAnnotPtr& a : Owned) {
            // Objects the page owns are freed together with the vector; only those that outlive
            // the list have to be unhooked from the page.
            if (!a || a.get_deleter().Owned) continue;
            a->ForgetPage(Page);
            // A field whose parent is by now something other than this page keeps that parent.
            if (a->GetParentElement() == Page) a->SetParentElement(doc ? doc->GetCatalog() : nullptr);
        }
    }
    TqzPDPage* Page;
    // Every object made for the page, removed ones included, so a pointer
    // handed out stays good while the page lives; the form's own fields
    // are listed here without being owned.
    std::vector<TqzPDAnnotPtr> Owned;
    // The annotations callers see, as plain pointers to objects held by Owned. Removal drops the
    // entry here but not the object. GetAnnots hands out this very vector, so a removal during a
    // caller's loop over it invalidates the iterators.
    std::vector<TqzPDAnnot*> Items;
    // The file attachments among Items, filled anew by each GetAttachmentCount and so only as
    // fresh as the last call.
    std::vector<TqzPDFileAttachmentAnnot*> Attachments;
};

// The delete stands here because TAnnotList is a complete type only from its definition above.
void TqzPDPage::TAnnotListDeleter::operator()(TAnnotList* AList) const { delete AList; }

namespace {

// /Kids of fields are followed at most this deep when removing.
constexpr int kMaxKidsDepth = 64;

// Does the object (as stored in an array, and resolved) stand for the
// dictionary ATarget? Numbered dictionaries compare by number, direct ones
// by identity.
bool IsTarget(TqzPDBaseObject* AStored, TqzPDBaseObject* AResolved, const TqzPDDictionary* ATarget) {
    if (!AStored || !ATarget) return false;
    if (ATarget->IsDirect()) return AResolved == ATarget;
    return AStored->IsIndirectRef() && AStored->GetObjNumber() == ATarget->GetObjNumber();
}

// Takes out one reference at most: a second one to the same number stays, and a number that is not
// there changes nothing. Entries are compared as stored, without loading the objects they refer
// to.
void RemoveFirstRef(TqzPDArray& AAnnots, uint32_t ANumber) {
    for (int32_t i = 0; i < AAnnots.GetLength(); ++i)
        if (TqzPDBaseObject* e = AAnnots.GetRefObj(i); e && e->IsIndirectRef() && e->GetObjNumber() == ANumber) {
            AAnnots.Remove(i);
            return;
        }
}

std::unique_ptr<TqzPDArray> Reals(std::initializer_list<double> AValues) {
    auto array = std::make_unique<TqzPDArray>();
    for (double v : AValues) array->Add(std::make_unique<TqzPDReal>(v));
    return array;
}

// Three components, which PDF reads as an RGB colour.
std::unique_ptr<TqzPDArray> ColorArray(const TqzPDColorValue& AColor) {
    return Reals({AColor.Value[0], AColor.Value[1], AColor.Value[2]});
}

// Numbers of comma text as reals, every second one (a y) flipped against
// the page height; an item that is not a number raises EConvertError.
std::unique_ptr<TqzPDArray> FlippedNumbers(std::string_view AText, double AHeight) {
    auto array = std::make_unique<TqzPDArray>();
    // Without this, empty text would go through the loop once and be read as one empty item.
    if (AText.empty()) return array;
    size_t from = 0;
    // With a height of 800, "10,20,30,40" becomes 10 780 30 760. The last item ends at the end of
    // the text, which puts from one past the size and stops the loop. After a trailing comma from
    // equals the size, so one more, empty item is still read.
    for (int32_t i = 0; from <= AText.size(); ++i) {
        const size_t comma = std::min(AText.find(',', from), AText.size());
        const double v = PDNumberCheck::Coordinate(PDFStrToFloat(AText.substr(from, comma - from)), "a vertex");
        array->Add(std::make_unique<TqzPDReal>(i % 2 ? AHeight - v : v));
        from = comma + 1;
    }
    return array;
}

std::unique_ptr<TqzPDArray> LineEndings(TqzLineStyle ABegin, TqzLineStyle AEnd) {
    auto array = std::make_unique<TqzPDArray>();
    array->Add(std::make_unique<TqzPDName>(PDLineStyleName(ABegin)));
    array->Add(std::make_unique<TqzPDName>(PDLineStyleName(AEnd)));
    return array;
}

// The intensity is written for a plain border as well, where /S is "S" rather than "C".
std::unique_ptr<TqzPDDictionary> BorderEffect(bool AIsCloudy, double AIntensity) {
    auto be = std::make_unique<TqzPDDictionary>();
    be->Add("S", std::make_unique<TqzPDName>(AIsCloudy ? "C" : "S"));
    be->Add("I", std::make_unique<TqzPDReal>(AIntensity));
    return be;
}

std::string NowPDFDate() {
    const std::time_t now = std::time(nullptr);
    // The C library counts years from 1900 and months from 0, hence the additions below: a tm_mon
    // of 0 is month 1. The time is the machine's local time.
    std::tm local{};
    localtime_r(&now, &local);
    TqzPDFDate date;
    date.Year = static_cast<uint16_t>(local.tm_year + 1900);
    date.Month = static_cast<uint16_t>(local.tm_mon + 1);
    date.Day = static_cast<uint16_t>(local.tm_mday);
    date.Hour = static_cast<uint16_t>(local.tm_hour);
    date.Minute = static_cast<uint16_t>(local.tm_min);
    date.Second = static_cast<uint16_t>(local.tm_sec);
    return FormatPDFDate(date);
}

// The entries every new annotation gets, in their order. An attachment
// has /Type before (with its icon) and /T holding its author, /F 0.
void AddCommonAnnotEntries(TqzPDAnnot& AAnnot, TqzPDDictionary& ADict, double AHeight,
                           TqzPDFileAttachmentAnnot* AAttachment) {
    // The rectangle object is the caller's to change: checked as written.
    const TqzPDRect& r = PDNumberCheck::Rect(*AAnnot.GetRect(), "an annotation's rectangle");
    // With a height of 800, a Top of 100 and a Bottom of 150 become 700 and 650, so the upper edge
    // comes first. PDF accepts any two opposite corners of a rectangle, so the order needs no
    // sorting.
    ADict.Add("Rect", Reals({r.GetLeft(), AHeight - r.GetTop(), r.GetRight(), AHeight - r.GetBottom()}));
    ADict.Add("C", ColorArray(AAnnot.GetColor()));
    ADict.Add("F", std::make_unique<TqzPDInteger>(AAttachment ? 0 : AAnnot.GetFlags()));
    ADict.Add("CA", std::make_unique<TqzPDReal>(AAnnot.GetOpacity()));
    if (!AAttachment) ADict.Add("Type", std::make_unique<TqzPDName>("Annot"));
    ADict.Add("T", MakePDFTextString(AAttachment ? AAttachment->GetAuthor() : AAnnot.GetTitle()));
    ADict.Add("NM", MakePDFTextString(AAnnot.GetName()));
    ADict.Add("Contents", MakePDFTextString(AAnnot.GetContents()));
    auto bs = std::make_unique<TqzPDDictionary>();
    const TqzAnnotBorderStyle style = AAnnot.GetBorderStyle();
    if (style == TqzAnnotBorderStyle::absDashed) {
        // Dashes of 3 units with gaps of 2; the entry is written for the dashed style alone.
        auto dash = std::make_unique<TqzPDArray>();
        dash->Add(std::make_unique<TqzPDInteger>(3));
        dash->Add(std::make_unique<TqzPDInteger>(2));
        bs->Add("D", std::move(dash));
    }
    // Indexed by the enum's value, so the order here has to follow TqzAnnotBorderStyle, and a
    // style added there needs a name here.
    constexpr std::array<std::string_view, 5> kStyles = {"S", "D", "B", "I", "U"};
    bs->Add("Type", std::make_unique<TqzPDName>("Border"));
    bs->Add("S", std::make_unique<TqzPDName>(kStyles[static_cast<size_t>(style)]));
    bs->Add("W", std::make_unique<TqzPDReal>(AAnnot.GetBorderWidth()));
    ADict.Add("BS", std::move(bs));
    ADict.Add("M", std::make_unique<TqzPDString>(NowPDFDate()));
}

std::string ReadWholeFile(const std::string& AFileName) {
    // Binary mode keeps the bytes as they are on systems that would translate line ends. An empty
    // file gives an empty string, not an error.
    std::ifstream in(AFileName, std::ios::binary);
    if (!in) throw ExFileOpenError();
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reaching the end of the file sets other flags than bad(), so only a real read error raises
    // here.
    if (in.bad()) throw ExFileOpenError();
    return bytes;
}

// The last part of a file name, with "\" and "/" both separating folders.
std::string BaseFileName(std::string_view AName) {
    // "docs\a/b.txt" gives "b.txt", a name without separators comes back whole, and one that ends
    // in a separator gives an empty string.
    const size_t cut = AName.find_last_of("/\\");
    return std::string(cut == std::string_view::npos ? AName : AName.substr(cut + 1));
}

// What the page lists for the annotation dictionary ADict: MakeAnnot's
// object, but a widget of a field with widgets of its own (a radio group's,
// a check box's with one widget per answer) is listed as a widget over its
// own dictionary, so every widget is an annotation of its page with its own
// rectangle and state. The field MakeAnnot moved under the page comes back
// in AField, for the list to keep (it hands the field back on going).
TqzPDAnnotPtr PageAnnot(TqzPDDocument* ADoc, TqzPDPage* APage, TqzPDBaseObject* ADict, TqzPDAnnotPtr& AField) {
    auto annot = TqzPDAnnot::MakeAnnot(ADoc, APage, ADict);
    // An object made for this call is what the page lists; the checks below concern the form's own
    // fields alone.
    if (!annot || annot.get_deleter().Owned) return annot;
    // The field stands for ADict itself when both are one object or share an object number. Then
    // field and widget are one dictionary, and the field can be listed directly.
    const TqzPDBaseObject* own = annot->GetBaseObject();
    const bool same = own == ADict || (own && !own->IsDirect() && !ADict->IsDirect() &&
                                       own->GetObjNumber() == ADict->GetObjNumber());
    if (same) return annot;
    // Here ADict is one widget of a field that has its own dictionary. The field goes to the
    // caller, and a separate object over ADict takes its place in the page's list.
    AField = std::move(annot);
    auto widget = std::make_unique<TqzPDAnnot>(ADoc, APage, ADict);
    widget->SetAnnotType(TqzPDAnnotType::annotWidget);
    return TqzPDAnnotPtr(widget.release());
}

}  // namespace

// ---- the list -----------------------------------------------------------------

TqzPDPage::TAnnotList* TqzPDPage::AnnotList() {
    // Built once and then reused, so whoever changes /Annots later must change the list as well.
    if (FAnnots) return FAnnots.get();
    TqzPDDictionary* page = GetDict();
    TqzPDBaseObject* annots = page ? page->LookUp("Annots") : nullptr;
    // Nothing is cached for a page without /Annots, so a later call looks again. InsertAnnotation
    // relies on this for a page's first annotation.
    if (!annots) return nullptr;
    // Set before the entries are made: a nested call gets the unfinished list instead of starting
    // a second one.
    FAnnots.reset(new TAnnotList(this));
    auto* array = PDAs<TqzPDArray>(annots);
    // An /Annots that is not an array gives an empty list, not null.
    if (!array) return FAnnots.get();
    // A dictionary named twice in /Annots is listed once. Numbered ones are recognised by object
    // number, direct ones by address, since they have no number to compare.
    std::unordered_set<uint32_t> numbers;
    std::unordered_set<const TqzPDBaseObject*> direct;
    for (int32_t i = 0; i < array->GetLength(); ++i) {
        // Numbered first when written directly in the array: the object
        // made over it outlives its place there (RemoveAnnot, a renewed
        // array).
        TqzPDBaseObject* dict = GetDocument() ? PDIndirectDictAt(*GetDocument(), *array, i) : array->Get(i);
        if (!dict || !dict->IsDict()) continue;
        const bool seen = dict->IsDirect() ? !direct.insert(dict).second : !numbers.insert(dict->GetObjNumber()).second;
        if (seen) continue;
        TqzPDAnnotPtr field;
        auto annot = PageAnnot(GetDocument(), this, dict, field);
        if (field) FAnnots->Owned.push_back(std::move(field));
        if (!annot) continue;
        // Read before the move below empties annot; the object itself stays where it is, so the
        // pointer in Items remains valid.
        FAnnots->Items.push_back(annot.get());
        FAnnots->Owned.push_back(std::move(annot));
    }
    return FAnnots.get();
}

// Drops the entries with this object number from the visible list only. The objects stay in Owned,
// /Annots is not touched, and annotations with a direct dictionary never match.
void TqzPDPage::ForgetAnnots(uint32_t AObjNumber) {
    if (!FAnnots) return;
    std::erase_if(FAnnots->Items, [AObjNumber](TqzPDAnnot* AAnnot) {
        const TqzPDDictionary* d = AAnnot->GetDict();
        return d && !d->IsDirect() && d->GetObjNumber() == AObjNumber;
    });
}

void TqzPDPage::ListNewAnnot(uint32_t AObjNumber) {
    TqzPDDocument* doc = GetDocument();
    TqzPDBaseObject* dict = doc && doc->GetBaseDoc() ? doc->GetBaseDoc()->GetObject(AObjNumber) : nullptr;
    // Without a built list there is nothing to update: the next AnnotList reads the array afresh.
    if (!FAnnots || !dict) return;
    TqzPDAnnotPtr field;
    auto made = PageAnnot(doc, this, dict, field);
    if (field) FAnnots->Owned.push_back(std::move(field));
    if (made) {
        // A field of the form can come back as the object already listed. The test compares
        // objects, not object numbers.
        if (std::find(FAnnots->Items.begin(), FAnnots->Items.end(), made.get()) != FAnnots->Items.end()) return;
        FAnnots->Items.push_back(made.get());
        FAnnots->Owned.push_back(std::move(made));
    }
}

// Null means that the page has no /Annots and no list was built; a page whose annotations were all
// removed gives an empty vector instead.
const std::vector<TqzPDAnnot*>* TqzPDPage::GetAnnots() {
    TAnnotList* list = AnnotList();
    return list ? &list->Items : nullptr;
}

int32_t TqzPDPage::GetAttachmentCount() {
    TAnnotList* list = AnnotList();
    if (!list) return 0;
    // Rebuilt on every call because Items changes with each removal and insertion.
    list->Attachments.clear();
    for (TqzPDAnnot* a : list->Items)
        if (auto* f = dynamic_cast<TqzPDFileAttachmentAnnot*>(a)) list->Attachments.push_back(f);
    return static_cast<int32_t>(list->Attachments.size());
}

TqzPDFileAttachmentAnnot* TqzPDPage::GetAttachment(int32_t Index) {
    // Counting first refreshes Attachments, so Index refers to the present state and the
    // attachments after a removed one move down by one. A count above zero also means that FAnnots
    // exists.
    const int32_t count = GetAttachmentCount();
    if (Index < 0 || Index >= count) return nullptr;
    return FAnnots->Attachments[static_cast<size_t>(Index)];
}

// Returns the array written directly in the page's dictionary, making one if needed; null only
// without a page dictionary. Code that edits /Annots goes through here, because an array behind a
// reference may serve other pages too.
TqzPDArray* TqzPDPage::OwnAnnots() {
    TqzPDDictionary* page = GetDict();
    TqzPDDocument* doc = GetDocument();
    if (!page) return nullptr;
    TqzPDBaseObject* stored = page->LookupRefObj("Annots");
    if (stored && !stored->IsIndirectRef() && stored->IsArray()) return static_cast<TqzPDArray*>(stored);
    // Must come before the copy: building the list numbers dictionaries written directly in the
    // old array, so the new array receives references to them and the list's objects and the array
    // still mean the same dictionaries.
    AnnotList();
    auto fresh = std::make_unique<TqzPDArray>(doc ? doc->GetBaseDoc() : nullptr);
    if (auto* shared = PDAs<TqzPDArray>(page->LookUp("Annots"))) {
        // Entries are copied as stored, references staying references, and the old array keeps its
        // contents.
        for (int32_t i = 0; i < shared->GetLength(); ++i) fresh->Add(shared->GetRefObjClone(i));
    } else if (stored && stored->IsIndirectRef() && page->LookUp("Annots")) {
        // A reference to something other than an array, such as a single annotation, is kept as
        // the new array's only entry.
        fresh->Add(stored->Clone());
    }
    page->SetKeyValue("Annots", std::move(fresh));
    page->SetIsChanged(true);
    // The array was moved into the dictionary, so the pointer is fetched from there.
    return page->ArrayEntry("Annots");
}

// ---- removal ------------------------------------------------------------------

void TqzPDPage::RemoveAnnot(int32_t AnnotIndex) {
    TAnnotList* list = AnnotList();
    // A page without a list ignores any index, while a bad index on a page with one raises.
    if (!list) return;
    if (AnnotIndex < 0 || static_cast<size_t>(AnnotIndex) >= list->Items.size())
        throw std::out_of_range("annotation index out of range");
    RemoveAnnot(list->Items[static_cast<size_t>(AnnotIndex)]);
}

void TqzPDPage::RemoveAnnot(TqzPDAnnot* AnnotObject) {
    TAnnotList* list = AnnotList();
    TqzPDDictionary* target = AnnotObject ? AnnotObject->GetDict() : nullptr;
    TqzPDDictionary* page = GetDict();
    // OwnAnnots would create an array where there is none, so it is called only when the page
    // already has one to remove from.
    auto* annots = page && page->ArrayEntry("Annots") ? OwnAnnots() : nullptr;
    if (!list || !target || !annots) return;

    // Takes the entry out of Items only; the object stays in Owned, so AnnotObject remains usable
    // to the end of this call and for the caller afterwards.
    const auto takeFromList = [&] {
        for (auto it = list->Items.begin(); it != list->Items.end(); ++it) {
            TqzPDDictionary* d = (*it)->GetDict();
            if (d == target || (!target->IsDirect() && d && d->GetObjNumber() == target->GetObjNumber())) {
                list->Items.erase(it);
                return;
            }
        }
    };
    const auto takeFromAnnots = [&] {
        if (target->IsDirect()) {
            for (int32_t i = 0; i < annots->GetLength(); ++i)
                if (annots->GetRefObj(i) == target) return annots->Remove(i);
        } else {
            RemoveFirstRef(*annots, target->GetObjNumber());
        }
    };
    // Arrays already walked. Damaged files can have /Kids that lead back to themselves, and this
    // ends such a loop before the depth limit does.
    std::unordered_set<const TqzPDBaseObject*> visited;
    // Walks an array from its end; true once the target was found in it.
    std::function<bool(TqzPDArray&, bool, int)> walk = [&](TqzPDArray& AArray, bool AIsAnnots, int ADepth) {
        if (ADepth > kMaxKidsDepth || !visited.insert(&AArray).second) return false;
        for (int32_t i = AArray.GetLength() - 1; i >= 0; --i) {
            TqzPDBaseObject* stored = AArray.GetRefObj(i);
            TqzPDBaseObject* resolved = AArray.Get(i);
            if (IsTarget(stored, resolved, target)) {
                // Widgets of a field listed in /Annots go with it.
                if (auto* kids = target->ArrayEntry("Kids"))
                    for (int32_t k = kids->GetLength() - 1; k >= 0; --k)
                        if (TqzPDBaseObject* kid = kids->GetRefObj(k); kid && kid->IsIndirectRef())
                            RemoveFirstRef(*annots, kid->GetObjNumber());
                // The target leaves the list and /Annots wherever it was found, since a widget
                // found under a field's /Kids may be listed in /Annots as well.
                takeFromList();
                takeFromAnnots();
                // For /Annots itself takeFromAnnots has already done this, and removing index i
                // again would take a neighbour. In a /Kids array i still holds, as only /Annots
                // was changed above.
                if (!AIsAnnots) AArray.Remove(i);
                return true;
            }
            // The entry is not the target, so its /Kids are searched before the next entry is
            // tried.
            if (auto* d = PDAs<TqzPDDictionary>(resolved))
                if (auto* kids = d->ArrayEntry("Kids"))
                    if (walk(*kids, false, ADepth + 1)) return true;
        }
        return false;
    };
    // A target that neither /Annots nor the fields under it contain leaves the page unchanged.
    if (!walk(*annots, true, 0)) return;
    page->SetIsChanged(true);
    // A direct dictionary has no number that others could refer to, so no references remain to be
    // cleared.
    if (target->IsDirect()) return;
    // Nothing the page keeps may still lead to the removed annotation (a
    // save would keep it): its pop-up goes with it, replies to it stand
    // alone, and an annotation whose pop-up it was has none.
    const uint32_t number = target->GetObjNumber();
    const auto refersTo = [number](TqzPDDictionary& ADict, std::string_view AKey) {
        TqzPDBaseObject* ref = ADict.LookupRefObj(AKey);
        return ref && ref->IsIndirectRef() && ref->GetObjNumber() == number;
    };
    const TqzPDBaseObject* ownPopup = target->LookupRefObj("Popup");
    std::vector<TqzPDDictionary*> popups;
    for (int32_t i = 0; i < annots->GetLength(); ++i) {
        auto* d = annots->DictAt(i);
        if (!d || d == target) continue;
        // The link between an annotation and its pop-up can be written on either side, so both are
        // tested: the target's /Popup here and the other's /Parent below.
        const bool isOwnPopup = ownPopup && ownPopup->IsIndirectRef() && !d->IsDirect() &&
                                d->GetObjNumber() == ownPopup->GetObjNumber();
        // /Parent alone is not enough, because a widget uses the same key for its field; hence the
        // check of /Subtype.
        if (isOwnPopup || (refersTo(*d, "Parent") && d->LookUp("Subtype") && d->LookUp("Subtype")->IsName("Popup")))
            popups.push_back(d);
        for (const char* key : {"IRT", "Popup"})
            if (refersTo(*d, key)) d->Remove(key), d->SetIsChanged(true);
    }
    // Pop-ups are removed only after the loop over /Annots, since each removal changes that array.
    // The nested call cannot come back to the target, which is no longer there to be found.
    for (TqzPDDictionary* popup : popups)
        for (TqzPDAnnot* a : list->Items)
            if (a->GetDict() == popup) {
                // This erases from the vector being looped over, so the loop has to end at once.
                RemoveAnnot(a);
                break;
            }
}

// ---- writing new annotations ----------------------------------------------------

void TqzPDPage::InsertAnnotation(TqzPDAnnot& Annot) {
    TqzPDDocument* doc = GetDocument();
    TqzPDDictionary* page = GetDict();
    TqzPDBaseDoc* base = doc ? doc->GetBaseDoc() : nullptr;
    if (!page || !base) return;
    const double h = GetPageHeight();
    auto dict = std::make_unique<TqzPDDictionary>(base);
    TqzPDDictionary& d = *dict;
    const auto subtype = [&](TqzPDAnnotType AType) { d.Add("Subtype", std::make_unique<TqzPDName>(PDAnnotTypeName(AType))); };
    const auto common = [&] { AddCommonAnnotEntries(Annot, d, h, nullptr); };
    // Leaving /IC out is how a transparent interior is written.
    const auto interior = [&](bool ATransparent, const TqzPDColorValue& AColor) {
        if (!ATransparent) d.Add("IC", ColorArray(AColor));
    };
    // Objects after the annotation (a file attachment's) get the numbers
    // right after it.
    uint32_t number = 0;
    // Waits here until the annotation is stored, then follows it into the document.
    std::vector<std::unique_ptr<TqzPDBaseObject>> more;

    if (auto* a = dynamic_cast<TqzPDFileAttachmentAnnot*>(&Annot)) {
        const std::string path = a->GetFileName();
        // Read before any object number is taken, so a file that cannot be read raises with the
        // document unchanged.
        std::string bytes = ReadWholeFile(path);
        // The annotation refers to the file specification through /FS, and that refers to the
        // stream through /EF, so all three numbers are needed before the dictionaries are filled.
        number = doc->NewObjectNumber();
        const uint32_t specNumber = doc->NewObjectNumber();
        const uint32_t streamNumber = doc->NewObjectNumber();
        auto spec = std::make_unique<TqzPDDictionary>(specNumber, 0, base);
        const std::string name = BaseFileName(path);
        spec->Add("Type", std::make_unique<TqzPDName>("Filespec"));
        spec->Add("F", MakePDFTextString(name));
        spec->Add("UF", MakePDFTextString(name));
        auto ef = std::make_unique<TqzPDDictionary>(base);
        ef->Add("F", std::make_unique<TqzPDIndirectRef>(streamNumber, 0));
        spec->Add("EF", std::move(ef));
        auto streamDict = std::make_shared<TqzPDDictionary>(base);
        const auto size = static_cast<int32_t>(bytes.size());
        streamDict->Add("Length", std::make_unique<TqzPDInteger>(size));
        auto params = std::make_unique<TqzPDDictionary>();
        params->Add("CreationDate", std::make_unique<TqzPDString>(NowPDFDate()));
        params->Add("ModDate", std::make_unique<TqzPDString>(NowPDFDate()));
        params->Add("Size", std::make_unique<TqzPDInteger>(size));
        streamDict->Add("Params", std::move(params));
        auto stream = std::make_unique<TqzPDStream>(MakeMemoryStream(bytes), std::move(streamDict), streamNumber, 0);
        stream->SetIsChanged(true);
        more.push_back(std::move(spec));
        more.push_back(std::move(stream));

        // The common entries write the annotation's colour as /C, so the icon's colour is put
        // there first. This changes the caller's object.
        a->SetColor(a->GetIconColor());
        d.Add("Type", std::make_unique<TqzPDName>("Annot"));
        subtype(TqzPDAnnotType::annotFileAttachment);
        d.Add("Name", std::make_unique<TqzPDName>(PDAttachmentIconName(a->GetAttachmentIcon())));
        AddCommonAnnotEntries(Annot, d, h, a);
        d.Add("Subj", MakePDFTextString(a->GetSubject()));
        d.Add("FS", std::make_unique<TqzPDIndirectRef>(specNumber, 0));
    } else if (auto* l = dynamic_cast<TqzPDLineAnnot*>(&Annot)) {
        subtype(TqzPDAnnotType::annotLine);
        common();
        interior(l->GetTransparantInterior(), l->GetInteriorColor());
        d.Add("L", Reals({l->GetX1(), h - l->GetY1(), l->GetX2(), h - l->GetY2()}));
        d.Add("LE", LineEndings(l->GetLineBeginningStyle(), l->GetLineEndingStyle()));
    } else if (auto* s = dynamic_cast<TqzPDShapeAnnot*>(&Annot); s && !dynamic_cast<TqzPDPolygonAnnot*>(&Annot)) {
        // Circles and squares.
        subtype(s->GetAnnotType());
        common();
        interior(s->GetTransparantInterior(), s->GetInteriorColor());
        d.Add("BE", BorderEffect(s->GetIsCloudy(), s->GetIntensity()));
    } else if (auto* c = dynamic_cast<TqzPDCaretAnnot*>(&Annot)) {
        subtype(TqzPDAnnotType::annotCaret);
        common();
        d.Add("Sy", std::make_unique<TqzPDName>(c->GetCaretSymbol() == TqzCaretSymbol::csParagraph ? "P" : "None"));
    } else if (auto* pl = dynamic_cast<TqzPDPolyLineAnnot*>(&Annot)) {
        // Numbers that cannot be read raise here, while everything built so far is local, so the
        // page stays as it was.
        auto vertices = FlippedNumbers(pl->GetVertices(), h);
        subtype(TqzPDAnnotType::annotPolyLine);
        common();
        interior(pl->GetTransparantInterior(), pl->GetInteriorColor());
        d.Add("LE", LineEndings(pl->GetLineBeginningStyle(), pl->GetLineEndingStyle()));
        d.Add("Vertices", std::move(vertices));
    } else if (auto* pg = dynamic_cast<TqzPDPolygonAnnot*>(&Annot)) {
        auto vertices = FlippedNumbers(pg->GetVertices(), h);
        subtype(TqzPDAnnotType::annotPolygon);
        common();
        interior(pg->GetTransparantInterior(), pg->GetInteriorColor());
        d.Add("BE", BorderEffect(pg->GetIsCloudy(), pg->GetIntensity()));
        d.Add("Vertices", std::move(vertices));
    } else if (auto* k = dynamic_cast<TqzPDLinkAnnot*>(&Annot)) {
        // Indexed by the highlight type's value; the order has to follow that enum.
        constexpr std::array<std::string_view, 4> kHighlight = {"I", "O", "P", "N"};
        subtype(TqzPDAnnotType::annotLink);
        common();
        d.Add("H", std::make_unique<TqzPDName>(kHighlight[static_cast<size_t>(k->GetHighLightType())]));
        // A link without an action is written without one: it does nothing.
        if (TqzPDAction* action = k->GetAction()) d.Add("A", MakeActionDict(*action));
    } else if (auto* t = dynamic_cast<TqzPDTextAnnot*>(&Annot)) {
        subtype(TqzPDAnnotType::annotText);
        common();
        d.Add("Open", std::make_unique<TqzPDBoolean>(t->GetOpen()));
    } else if (auto* f = dynamic_cast<TqzPDFreeTextAnnot*>(&Annot)) {
        subtype(TqzPDAnnotType::annotFreeText);
        common();
        // The enum's number goes out as it is, so its values have to match PDF's 0 for left, 1 for
        // centred and 2 for right.
        d.Add("Q", std::make_unique<TqzPDInteger>(static_cast<int32_t>(f->GetTextAllign())));
        d.Add("DS", MakePDFTextString(f->GetDefaultStyle()));
        // The default appearance a free text must have, in the style's size
        // and colour (what viewers that redraw it use).
        const TqzFont& font = f->GetFont();
        const uint32_t rgb = PDColorToRGB(font.GetColor());
        // A size of 0 or less is written as 12, giving "/Helv 12 Tf". Red is the lowest byte of
        // rgb, so 0x0000FF is pure red.
        d.Add("DA", std::make_unique<TqzPDString>(
                        "/Helv " + FloatToPDFStr(font.GetSize() > 0 ? font.GetSize() : 12) + " Tf " +
                        RGBToPDFColorStr(static_cast<uint8_t>(rgb & 0xFF), static_cast<uint8_t>(rgb >> 8 & 0xFF),
                                         static_cast<uint8_t>(rgb >> 16 & 0xFF)) + " rg"));
    } else if (auto* m = dynamic_cast<TqzPDMarkUpAnnot*>(&Annot)) {
        auto quads = FlippedNumbers(m->GetQuadPoints(), h);
        switch (m->GetAnnotType()) {
        case TqzPDAnnotType::annotHighlight:
        case TqzPDAnnotType::annotUnderline:
        case TqzPDAnnotType::annotSquiggly:
        case TqzPDAnnotType::annotStrikeOut: subtype(m->GetAnnotType()); break;
        default: break;
        }
        common();
        d.Add("QuadPoints", std::move(quads));
    } else {
        // Other kinds of annotation are not written: no number has been taken and nothing stored.
        return;
    }

    // Fetched before the new reference enters /Annots. A list built after that would already
    // contain the annotation, and the code below would add it twice.
    TAnnotList* list = AnnotList();
    // An attachment took its number earlier; the other kinds get theirs only now, when nothing in
    // their entries can raise any more.
    if (!number) number = doc->NewObjectNumber();
    d.SetObjNumber(number);
    d.SetGenNumber(0);
    d.SetIsChanged(true);
    // The collection owns the dictionary from here on, so the code below works with the pointer it
    // returns.
    auto* written = static_cast<TqzPDDictionary*>(base->AddToCollection(std::move(dict)));
    for (auto& o : more) base->AddToCollection(std::move(o));
    // Drawn the same everywhere, by readers that make no appearance of
    // their own too.
    if (written && !written->LookUp("AP")) PDWriteAnnotAppearance(*doc, *written);

    // The array gets a reference, not the dictionary, and only once the object behind it is in the
    // collection.
    OwnAnnots()->Add(std::make_unique<TqzPDIndirectRef>(number, 0));
    page->SetIsChanged(true);

    if (list) {
        // The list gets an object of its own over the stored dictionary; Annot stays the caller's.
        // None of the kinds written above is a widget, so PageAnnot's handling of fields is not
        // needed.
        if (auto made = TqzPDAnnot::MakeAnnot(doc, this, written)) {
            list->Items.push_back(made.get());
            list->Owned.push_back(std::move(made));
        }
    } else {
        // The page had no /Annots before, so the list is built from the new array and picks up the
        // annotation there.
        AnnotList();
    }
}

void TqzPDPage::AddButtonCharacteristics(const TqzButtonCharacteristics& Field, TqzPDDictionary& MK) {
    // An empty array means no background colour at all, which differs from white.
    MK.Add("BG", Field.Transparent ? std::make_unique<TqzPDArray>() : ColorArray(Field.BackGroundColor));
    MK.Add("BC", ColorArray(Field.BorderColor));
    // Orientation counts quarter turns: a value of 1 gives 90 and 3 gives 270.
    MK.Add("R", std::make_unique<TqzPDInteger>(90 * static_cast<int32_t>(Field.Orientation)));
    // Captions depend on the kind: a push button has three, a check box one symbol, and other
    // kinds get only the entries above.
    if (Field.Kind == TqzButtonKind::bkPushButton) {
        MK.Add("AC", MakePDFTextString(Field.DownCaption));
        MK.Add("RC", MakePDFTextString(Field.RollOverCaption));
        MK.Add("CA", MakePDFTextString(Field.NormalCaption));
    } else if (Field.Kind == TqzButtonKind::bkCheckBox) {
        // Indexed by the symbol's value, so the order has to follow that enum. The entries are
        // single characters meant for a symbol font, not text to be read.
        constexpr std::array<const char*, 6> kSymbols = {"4", "l", "8", "u", "n", "H"};
        MK.Add("CA", std::make_unique<TqzPDString>(kSymbols[static_cast<size_t>(Field.Symbol)]));
    }
}
