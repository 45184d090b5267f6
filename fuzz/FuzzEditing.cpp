// Editing a document from untrusted bytes: a PDF file, then a sequence of
// public edits chosen by the input's last bytes. Pages are created, deleted,
// moved, turned, replaced and copied from the document itself and from a
// second copy of it; annotations and form fields are added, renamed, given
// values and removed; outline items are added, moved and deleted; and a save,
// in full or incrementally, with a reload, may come between any two steps.
// Every saved result must open again with as many pages as the document held
// when it was saved. A named engine failure is an answer; anything else
// escaping, or a saved file that does not open, is a fault.
//
// Input layout: <PDF bytes> <edit bytes> <count>, where the last byte is the
// number of edit bytes before it (two per step: the step and its argument).

#include "EVarnello.h"
#include "FuzzSupport.h"
#include "PDBookmark.h"
#include "PDDocument.h"
#include "PDFormField.h"
#include "PDPage.h"
#include "PDRect.h"
#include "PDSaveFlags.h"
#include "PDTextAnnot.h"
#include "PDTextField.h"
#include "PlatformStream.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

// Pages beyond this many are not walked one by one when counting.
constexpr int32_t kMaxCountedPages = 400;

[[noreturn]] void fault(const char* AWhat, const std::string& ADetail) {
    std::fprintf(stderr, "editing fault: %s: %s\n", AWhat, ADetail.c_str());
    std::abort();
}

// The pages the document really holds: /Count may say more than the tree
// has (page numbers then wrap), and only the pages held are saved. -1 when
// there are too many to count.
int32_t pagesHeld(TqzPDDocument& ADoc) {
    const int32_t count = ADoc.PageCount();
    if (count < 0 || count > kMaxCountedPages) return -1;
    std::set<TqzPDPage*> seen;
    for (int32_t n = 1; n <= count; ++n)
        if (TqzPDPage* page = ADoc.GetPage(n)) seen.insert(page);
    return static_cast<int32_t>(seen.size());
}

std::unique_ptr<TqzPDDocument> open(std::string_view ABytes) {
    auto doc = std::make_unique<TqzPDDocument>();
    doc->LoadDocument(std::make_shared<TqzPlatformMemoryStream>(ABytes));
    return doc;
}

class TEditor {
public:
    TEditor(std::string_view APdf) : FBytes(APdf) {}

    bool Start() {
        try {
            FDoc = open(FBytes);
            FOther = open(FBytes);
            return true;
        } catch (const EVarnello&) {
            return false;
        }
    }

    void Step(uint8_t AStep, uint8_t AArg) {
        try {
            Do(AStep, AArg);
        } catch (const EVarnello&) {
            // A refused edit leaves a document that must still save.
        } catch (const std::out_of_range&) {
            // So does a page range refused by the page tree.
        }
    }

    // A save of what the edits left, reopened.
    void SaveAndReload(bool AIncremental) {
        int32_t held = 0;
        auto saved = std::make_shared<TqzPlatformMemoryStream>();
        try {
            held = pagesHeld(*FDoc);
            TqzPDSaveFlags flags;
            flags.Incremental = AIncremental;
            flags.Full = !AIncremental;
            FDoc->SaveDocument(*saved, flags);
        } catch (const EVarnello&) {
            return;
        }
        std::unique_ptr<TqzPDDocument> again;
        try {
            FBytes = std::string(saved->View());
            again = open(FBytes);
        } catch (const std::exception& e) {
            fault(AIncremental ? "the incremental save does not open" : "the full save does not open", e.what());
        }
        const int32_t reopened = pagesHeld(*again);
        if (held >= 0 && reopened >= 0 && held != reopened)
            fault("the saved file holds another number of pages",
                  std::to_string(held) + " saved, " + std::to_string(reopened) + " read back");
        if (held >= 0 && again->PageCount() != held)
            fault("the saved page count is not the pages held",
                  std::to_string(held) + " held, /Count " + std::to_string(again->PageCount()));
        FDoc = std::move(again);
    }

private:
    TqzPDPage* Page(uint8_t AArg) {
        const int32_t count = FDoc->PageCount();
        return count > 0 ? FDoc->GetPage(AArg % count + 1) : nullptr;
    }

    TqzPDBookmark* Item(uint8_t AArg) {
        TqzPDBookmark* root = FDoc->GetBookmarkRoot();
        if (!root) return nullptr;
        TqzPDBookmark* item = root;
        for (int depth = 0; item && depth < (AArg & 3); ++depth) {
            TqzPDBookmark* child = item->GetChild((AArg >> 2) & 3);
            if (!child) break;
            item = child;
        }
        return item;
    }

    void Do(uint8_t AStep, uint8_t AArg) {
        const int32_t count = FDoc->PageCount();
        const int32_t n = count > 0 ? AArg % count + 1 : 1;
        const int32_t m = count > 0 ? (AArg >> 4) % count + 1 : 1;
        switch (AStep % 20) {
        case 0:
            FDoc->CreatePage(std::max(1, AArg % (count + 2)), TqzPDRect(0, 0, 200 + AArg, 300));
            break;
        case 1: FDoc->DeletePage(n); break;
        case 2: FDoc->DeletePages(n, m); break;
        case 3: FDoc->MovePage(std::min(count - 1, (AArg >> 4) % (count + 1)), n); break;
        case 4:
            if (TqzPDPage* page = Page(AArg)) page->SetRotate(90 * (AArg >> 6));
            break;
        case 5: FDoc->InsertPages(AArg % (count + 1), *FDoc, m, 1 + (AArg >> 6)); break;
        case 6: FDoc->InsertPages(AArg % (count + 1), *FOther, m, 1 + (AArg >> 6)); break;
        case 7: FDoc->ReplacePages(n, (AArg & 1) ? *FOther : *FDoc, m, 1 + (AArg >> 7)); break;
        case 8:
            if (TqzPDPage* page = Page(AArg)) {
                TqzPDTextAnnot note;
                note.SetRect(TqzPDRect(10, 40 + AArg, 60, 10 + AArg));
                note.SetContents("note " + std::to_string(AArg));
                page->InsertAnnotation(note);
            }
            break;
        case 9:
            if (TqzPDPage* page = Page(AArg)) {
                const auto* annots = page->GetAnnots();
                if (annots && !annots->empty()) page->RemoveAnnot(static_cast<int32_t>((AArg >> 4) % annots->size()));
            }
            break;
        case 10:
            if (TqzPDPage* page = Page(AArg)) {
                const auto* annots = page->GetAnnots();
                if (annots && !annots->empty())
                    if (TqzPDAnnot* annot = (*annots)[(AArg >> 4) % annots->size()]) annot->SetContents("changed");
            }
            break;
        case 11: {
            TqzPDFormTextField field;
            field.SetFieldName("f" + std::to_string(AArg));
            field.SetRect(TqzPDRect(20, 100 + AArg, 120, 80 + AArg));
            field.SetValue("v" + std::to_string(AArg));
            FDoc->AddFormField(field, n);
            break;
        }
        case 12:
            if (TqzPDFormField* field = FDoc->GetFormField(n, 1 + (AArg >> 6)))
                field->SetFieldName("r" + std::to_string(AArg));
            break;
        case 13:
            if (TqzPDFormField* field = FDoc->GetFormField(n, 1 + (AArg >> 6)))
                field->SetValue("value " + std::to_string(AArg));
            break;
        case 14: FDoc->RemoveFormField(n, 1 + (AArg >> 6)); break;
        case 15:
            if (TqzPDBookmark* item = Item(AArg)) item->AddNewChild("child", static_cast<TqzPDAction*>(nullptr), {});
            else if (!FDoc->GetBookmarkRoot())
                FDoc->CreateBookmarkRoot("root", static_cast<TqzPDAction*>(nullptr), {});
            break;
        case 16:
            if (TqzPDBookmark* item = Item(AArg)) {
                if (AArg & 0x40) item->AddNewPrev("prev", static_cast<TqzPDAction*>(nullptr), {});
                else item->AddNewNext("next", static_cast<TqzPDAction*>(nullptr), {});
            }
            break;
        case 17:
            if (TqzPDBookmark* item = Item(AArg)) {
                if (AArg & 0x40) item->DeleteNext();
                else item->DeleteChild((AArg >> 4) & 3);
            }
            break;
        case 18:
            // An item moved: taken out after its neighbour and linked again.
            if (TqzPDBookmark* item = Item(AArg))
                if (TqzPDBookmark* next = item->GetNext()) {
                    next->UnLink();
                    item->AddPrev(next);
                }
            break;
        case 19: SaveAndReload(AArg & 1); break;
        }
    }

    std::string FBytes;
    std::unique_ptr<TqzPDDocument> FDoc;
    std::unique_ptr<TqzPDDocument> FOther;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    orivant::fuzz::SetUpProcess(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t edits = std::min<size_t>(data[size - 1], size - 1) & ~size_t(1);
    const size_t pdf = size - 1 - edits;
    TEditor editor(std::string_view(reinterpret_cast<const char*>(data), pdf));
    if (!editor.Start()) return 0;
    for (size_t i = pdf; i + 1 < size - 1; i += 2) editor.Step(data[i], data[i + 1]);
    // Whatever the steps left is saved both ways.
    editor.SaveAndReload(true);
    editor.SaveAndReload(false);
    return 0;
}
