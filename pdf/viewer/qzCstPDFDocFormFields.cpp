// The document component's flat view of the form: fields counted and
// numbered over the pages, found by name or number, listed and filled as
// name=value lines, and removed.
//
// A page's engine list holds the fields whose widget is the field itself;
// a field with several widgets (a radio group) is the form's object, found
// through the /Parent of its first widget on the page. Both kinds are
// numbered here, so the numbering covers every field a reader of the form
// sees.

#include "qzCstPDFDoc.h"

#include "PDArray.h"
#include "PDCatalog.h"
#include "PDCheckBoxField.h"
#include "PDDictionary.h"
#include "PDDocument.h"
#include "PDFormField.h"
#include "PDPage.h"
#include "PDRadioButtonField.h"
#include "qzCommon.h"
#include "qzPDFFormField.h"
#include "qzWidestrings.h"

#include <map>
#include <unordered_map>
#include <unordered_set>

namespace {

// A field of a page: the engine object and, for the fields the page's
// engine list numbers itself, that number (0 for a form's field reached
// through its widgets).
struct TPageField {
    TqzPDFormField* Field;
    int32_t EngineIndex;
};

uint32_t ObjNumberOf(const TqzPDFormField* AField) {
    const TqzPDDictionary* d = AField ? AField->GetDict() : nullptr;
    return d && !d->IsDirect() ? d->GetObjNumber() : 0;
}

std::vector<TPageField> FieldsOfPage(TqzCustomPDFDocument& ADoc, TqzPDPage& APage) {
    std::vector<TPageField> out;
    const std::vector<TqzPDAnnot*>* annots = APage.GetAnnots();
    if (!annots) return out;
    std::unordered_set<const TqzPDBaseObject*> seen, seenEngine;
    int32_t engineIndex = 0;
    for (TqzPDAnnot* a : *annots) {
        TqzPDDictionary* widget = a->GetDict();
        const TqzPDBaseObject* parent = widget ? widget->LookUp("Parent") : nullptr;
        auto* field = dynamic_cast<TqzPDFormField*>(a);
        if (field && !seenEngine.insert(a->GetBaseObject()).second) continue;
        if (field) ++engineIndex;
        // A widget without a name of its own (its /FT repeated or not) is
        // one of its parent field's widgets.
        if (parent && !(widget && widget->LookUp("T")))
            if (TqzPDFormField* group = ADoc.FormFieldOfDict(parent)) {
                if (seen.insert(parent).second) out.push_back({group, 0});
                continue;
            }
        if (field && seen.insert(a->GetBaseObject()).second) out.push_back({field, engineIndex});
    }
    return out;
}

std::u16string NameOf(TqzPDFormField& AField) {
    const std::string& full = AField.GetFullQualifiedName();
    return UTF8ToWideStr(full.empty() ? AField.GetFieldName() : full);
}

}  // namespace

// The index keeps positions in the form's field list, keyed by dictionary
// address. It is checked against the list on every use (its first field,
// and the field a hit names, must be where they were) without touching a
// field it only remembers, so a list of another document is never trusted.
struct TqzCustomPDFDocument::TqzFormFieldIndex {
    const TqzPDFormField* First = nullptr;
    const TqzPDBaseObject* FirstDict = nullptr;
    size_t Listed = 0;
    std::unordered_map<const TqzPDBaseObject*, size_t> ByDict;
};

TqzPDFormField* TqzCustomPDFDocument::FormFieldOfDict(const TqzPDBaseObject* ADict) {
    const TqzDocumentLock lock(FDocumentLock);
    TqzPDCatalog* catalog = FPDDoc ? FPDDoc->GetCatalog() : nullptr;
    if (!catalog || !ADict) return nullptr;
    const std::vector<TqzPDFormField*>& fields = catalog->GetFormFields();
    for (int attempt = 0; attempt < 2; ++attempt) {
        TqzFormFieldIndex* index = FFormFieldIndex.get();
        if (!index || attempt > 0 || index->Listed > fields.size() ||
            (index->Listed > 0 && (fields[0] != index->First || fields[0]->GetBaseObject() != index->FirstDict))) {
            FFormFieldIndex = std::make_shared<TqzFormFieldIndex>();
            index = FFormFieldIndex.get();
        }
        // Fields listed since (a page registers the fields it writes) join.
        for (; index->Listed < fields.size(); ++index->Listed) {
            if (index->Listed == 0) {
                index->First = fields[0];
                index->FirstDict = fields[0]->GetBaseObject();
            }
            index->ByDict.emplace(fields[index->Listed]->GetBaseObject(), index->Listed);
        }
        const auto it = index->ByDict.find(ADict);
        if (it == index->ByDict.end()) return nullptr;
        if (fields[it->second]->GetBaseObject() == ADict) return fields[it->second];
    }
    return nullptr;
}

std::vector<TqzPDFormField*> TqzCustomPDFDocument::PageFormFields(int32_t APageNo) {
    const TqzDocumentLock lock(FDocumentLock);
    std::vector<TqzPDFormField*> out;
    if (!FPDDoc || APageNo < 1 || APageNo > PageCount()) return out;
    if (TqzPDPage* page = FPDDoc->GetPage(APageNo))
        for (const TPageField& f : FieldsOfPage(*this, *page)) out.push_back(f.Field);
    return out;
}

int32_t TqzCustomPDFDocument::GetFormFieldCount() {
    const TqzDocumentLock lock(FDocumentLock);
    if (!FPDDoc) return 0;
    int32_t count = 0;
    for (int32_t p = 1; p <= PageCount(); ++p)
        if (TqzPDPage* page = FPDDoc->GetPage(p)) count += static_cast<int32_t>(FieldsOfPage(*this, *page).size());
    FFormFieldCount = count;
    FFormFieldCountLoad = FLoadSerial;
    return count;
}

void TqzCustomPDFDocument::NoteFormFieldsListed() {
    const TqzDocumentLock lock(FDocumentLock);
    FFormFieldsListedLoad = FLoadSerial;
}

TqzPDFormField* TqzCustomPDFDocument::FindFormField(int32_t FieldNo, int32_t& APageNo) {
    const TqzDocumentLock lock(FDocumentLock);
    APageNo = 0;
    if (!FPDDoc || FieldNo < 1) return nullptr;
    int32_t before = 0;
    for (int32_t p = 1; p <= PageCount(); ++p) {
        TqzPDPage* page = FPDDoc->GetPage(p);
        if (!page) continue;
        const std::vector<TPageField> fields = FieldsOfPage(*this, *page);
        if (FieldNo <= before + static_cast<int32_t>(fields.size())) {
            APageNo = p;
            return fields[static_cast<size_t>(FieldNo - before - 1)].Field;
        }
        before += static_cast<int32_t>(fields.size());
    }
    return nullptr;
}

// Wrappers find their field on every use, and a field widget reads several
// properties each time it is placed or painted: listing the page's fields
// for each would make a page of many fields quadratic. So the places of a
// page's fields are kept with what they were found from: the page's
// annotation objects (compared whole, pointer by pointer, on every use) and
// the form's field list (its storage and length). The memo keeps positions
// only: a hit is read from the live list and must still carry the object
// number asked for, so no object that went is ever reached.
struct TqzCustomPDFDocument::TqzPageFieldMemo {
    struct TPlace {
        bool InForm;   // in the form's field list, else in the page's annotations
        size_t Index;  // in that list
    };
    struct TPage {
        const TqzPDDocument* Doc = nullptr;
        const TqzPDPage* Page = nullptr;
        std::vector<TqzPDAnnot*> Annots;
        bool FormListed = false;
        const void* FormData = nullptr;
        size_t FormSize = 0;
        std::unordered_map<uint32_t, TPlace> Fields;  // by object number; the first field wins

        // Whether it was made from what the page and the form hold now.
        bool Current(const TqzPDDocument* ADoc, const TqzPDPage* APage, const std::vector<TqzPDAnnot*>* AAnnots,
                     TqzPDCatalog* ACatalog) const {
            if (Doc != ADoc || Page != APage) return false;
            if (AAnnots ? Annots != *AAnnots : !Annots.empty()) return false;
            const bool listed = ACatalog && ACatalog->HasFormFieldList();
            if (listed != FormListed) return false;
            if (!listed) return true;
            const std::vector<TqzPDFormField*>& form = ACatalog->GetFormFields();
            return FormData == form.data() && FormSize == form.size();
        }
    };
    std::unordered_map<int32_t, TPage> Pages;
    // A few pages are in view at a time; the memo does not grow past that.
    static constexpr size_t kMaxPages = 32;
};


TqzPDFormField* TqzCustomPDFDocument::ResolveFormField(int32_t APageNo, uint32_t AObjNum) {
    const TqzDocumentLock lock(FDocumentLock);
    if (!FPDDoc || AObjNum == 0 || APageNo < 1 || APageNo > PageCount()) return nullptr;
    TqzPDPage* page = FPDDoc->GetPage(APageNo);
    if (!page) return nullptr;
    const std::vector<TqzPDAnnot*>* annots = page->GetAnnots();
    TqzPDCatalog* catalog = FPDDoc->GetCatalog();
    if (!FPageFieldMemo) FPageFieldMemo = std::make_shared<TqzPageFieldMemo>();
    auto found = FPageFieldMemo->Pages.find(APageNo);
    if (found == FPageFieldMemo->Pages.end() || !found->second.Current(FPDDoc.get(), page, annots, catalog)) {
        // Listing the fields may list the form's fields first (and renew the
        // form's index): the memo takes the lists as they are afterwards.
        const std::vector<TPageField> fields = FieldsOfPage(*this, *page);
        TqzPageFieldMemo::TPage memo;
        memo.Doc = FPDDoc.get();
        memo.Page = page;
        if (annots) memo.Annots = *annots;
        memo.FormListed = catalog && catalog->HasFormFieldList();
        const std::vector<TqzPDFormField*>* form = memo.FormListed ? &catalog->GetFormFields() : nullptr;
        if (form) {
            memo.FormData = form->data();
            memo.FormSize = form->size();
        }
        std::unordered_map<const TqzPDAnnot*, size_t> onPage;
        for (size_t i = 0; i < memo.Annots.size(); ++i) onPage.emplace(memo.Annots[i], i);
        for (const TPageField& f : fields) {
            const uint32_t number = ObjNumberOf(f.Field);
            if (number == 0 || memo.Fields.contains(number)) continue;
            if (const auto at = onPage.find(f.Field); at != onPage.end()) {
                memo.Fields.emplace(number, TqzPageFieldMemo::TPlace{false, at->second});
            } else if (form && FFormFieldIndex) {
                const auto in = FFormFieldIndex->ByDict.find(f.Field->GetBaseObject());
                if (in != FFormFieldIndex->ByDict.end() && in->second < form->size() &&
                    (*form)[in->second] == f.Field)
                    memo.Fields.emplace(number, TqzPageFieldMemo::TPlace{true, in->second});
            }
        }
        if (FPageFieldMemo->Pages.size() >= TqzPageFieldMemo::kMaxPages) FPageFieldMemo->Pages.clear();
        found = FPageFieldMemo->Pages.insert_or_assign(APageNo, std::move(memo)).first;
    }
    const TqzPageFieldMemo::TPage& memo = found->second;
    const auto hit = memo.Fields.find(AObjNum);
    if (hit == memo.Fields.end()) return nullptr;
    TqzPDFormField* field = nullptr;
    if (hit->second.InForm) {
        const std::vector<TqzPDFormField*>& form = catalog->GetFormFields();
        if (hit->second.Index < form.size()) field = form[hit->second.Index];
    } else if (annots && hit->second.Index < annots->size()) {
        field = dynamic_cast<TqzPDFormField*>((*annots)[hit->second.Index]);
    }
    return field && ObjNumberOf(field) == AObjNum ? field : nullptr;
}

const TqzPDPage* TqzCustomPDFDocument::EnginePageOf(int32_t APageNo) {
    const TqzDocumentLock lock(FDocumentLock);
    return FPDDoc && APageNo >= 1 && APageNo <= PageCount() ? FPDDoc->GetPage(APageNo) : nullptr;
}

TqzPDFormField* TqzCustomPDFDocument::ResolveFormField(int32_t& APageNo, const TqzPDPage* APage, uint32_t AObjNum) {
    const TqzDocumentLock lock(FDocumentLock);
    if (TqzPDFormField* field = ResolveFormField(APageNo, AObjNum)) return field;
    if (!FPDDoc || !APage) return nullptr;
    for (int32_t p = 1; p <= PageCount(); ++p)
        if (p != APageNo && FPDDoc->GetPage(p) == APage) {
            TqzPDFormField* field = ResolveFormField(p, AObjNum);
            if (field) APageNo = p;
            return field;
        }
    return nullptr;
}

bool TqzCustomPDFDocument::RemovePageFormField(int32_t APageNo, TqzPDFormField* AField) {
    const TqzDocumentLock lock(FDocumentLock);
    if (!FPDDoc || !AField || APageNo < 1 || APageNo > PageCount()) return false;
    TqzPDPage* page = FPDDoc->GetPage(APageNo);
    if (!page) return false;
    for (const TPageField& f : FieldsOfPage(*this, *page)) {
        if (f.Field != AField) continue;
        if (f.EngineIndex > 0) {
            FPDDoc->RemoveFormField(APageNo, f.EngineIndex);
        } else {
            // A group is no entry of the page's own list: the page finds it
            // by its partial name among the form's fields with a widget here.
            FPDDoc->RemoveFormField(APageNo, AField->GetFieldName());
        }
        return true;
    }
    return false;
}

int32_t TqzCustomPDFDocument::GetFieldIndexOf(std::u16string_view FieldName) {
    const TqzDocumentLock lock(FDocumentLock);
    if (!FPDDoc) return 0;
    int32_t n = 0;
    for (int32_t p = 1; p <= PageCount(); ++p)
        if (TqzPDPage* page = FPDDoc->GetPage(p))
            for (const TPageField& f : FieldsOfPage(*this, *page)) {
                ++n;
                if (NameOf(*f.Field) == FieldName) return n;
            }
    return 0;
}

std::unique_ptr<TqzWideStringList> TqzCustomPDFDocument::GetFormFieldValues() {
    // Text still in a viewer's open editor is the field's value.
    const TqzReadGate gate(*this);
    const TqzDocumentLock lock(FDocumentLock);
    if (!FPDDoc) return nullptr;
    auto list = std::make_unique<TqzWideStringList>();
    // Every field, whatever count was kept before. A list box with several
    // values selected lists them on its one line, separated by tabs, and
    // SetFormFields takes them back from there.
    for (int32_t p = 1; p <= PageCount(); ++p)
        if (TqzPDPage* page = FPDDoc->GetPage(p))
            for (const TPageField& f : FieldsOfPage(*this, *page))
                list->Add(NameOf(*f.Field) + u"=" + FieldValueText(*f.Field));
    return list;
}

void TqzCustomPDFDocument::SetFormFields(const TqzWideStringList& Data) {
    if (SetFormFieldsLocked(Data)) NotifyFieldValuesChanged();
}

bool TqzCustomPDFDocument::SetFormFieldsLocked(const TqzWideStringList& Data) {
    const TqzDocumentLock lock(FDocumentLock);
    // Fields a viewer listed count as counted: the count is taken here, of
    // the form as it is now.
    if (FPDDoc && FFormFieldsListedLoad == FLoadSerial) GetFormFieldCount();
    if (!FPDDoc || FFormFieldCountLoad != FLoadSerial || FFormFieldCount == 0) return false;
    // The first value each name is given.
    std::map<std::u16string, std::string, std::less<>> values;
    for (int32_t i = 0; i < Data.GetCount(); ++i) {
        const std::u16string line = Data.Get(i);
        const size_t eq = line.find(u'=');
        if (eq == std::u16string::npos || eq == 0) continue;
        values.emplace(line.substr(0, eq), WideStrToUTF8(std::u16string_view(line).substr(eq + 1)));
    }
    if (values.empty()) return false;
    for (int32_t p = 1; p <= PageCount(); ++p) {
        TqzPDPage* page = FPDDoc->GetPage(p);
        if (!page) continue;
        for (const TPageField& f : FieldsOfPage(*this, *page)) {
            const auto it = values.find(NameOf(*f.Field));
            if (it == values.end()) continue;
            if (auto* box = dynamic_cast<TqzPDFormCheckBox*>(f.Field)) {
                // A box takes only one of its two states.
                if (it->second != box->GetOption(0) && it->second != box->GetOption(1)) continue;
            }
            SetFieldValueText(*f.Field, it->second);
        }
    }
    return true;
}

void TqzCustomPDFDocument::RemoveFormField(int32_t FieldNo) {
    bool removed = false;
    {
        const TqzDocumentLock lock(FDocumentLock);
        int32_t page = 0;
        if (TqzPDFormField* field = FindFormField(FieldNo, page)) removed = RemovePageFormField(page, field);
    }
    // The viewers drop the field's widget, as they show an added one; told
    // once the lock is let go, since a rendering thread may wait for it.
    if (removed) NotifyLinkedControls(TqzLinkedNotice::PageContentChanged);
}

void TqzCustomPDFDocument::RemoveFormField(std::u16string_view FieldName) {
    bool removed = false;
    {
        const TqzDocumentLock lock(FDocumentLock);
        if (!FPDDoc) return;
        for (int32_t p = 1; p <= PageCount() && !removed; ++p) {
            TqzPDPage* page = FPDDoc->GetPage(p);
            if (!page) continue;
            const std::vector<TPageField> fields = FieldsOfPage(*this, *page);
            for (auto it = fields.rbegin(); it != fields.rend(); ++it)
                if (NameOf(*it->Field) == FieldName) {
                    removed = RemovePageFormField(p, it->Field);
                    break;
                }
        }
    }
    if (removed) NotifyLinkedControls(TqzLinkedNotice::PageContentChanged);
}

TqzPDFFormFieldType TqzCustomPDFDocument::GetFormFieldType(int32_t) { return TqzPDFFormFieldType::ftText; }
TqzPDFFormFieldType TqzCustomPDFDocument::GetFormFieldType(std::u16string_view) {
    return TqzPDFFormFieldType::ftText;
}
std::unique_ptr<TqzWideStringList> TqzCustomPDFDocument::GetFormFieldAllowedValues(int32_t) { return nullptr; }
std::unique_ptr<TqzWideStringList> TqzCustomPDFDocument::GetFormFieldAllowedValues(std::u16string_view) {
    return nullptr;
}
