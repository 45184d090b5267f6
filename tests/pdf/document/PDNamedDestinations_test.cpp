// Named destinations: outline items, links and go-to actions that name
// their target in the /Names /Dests tree resolve to the pages pdfinfo
// gives, the tree read once however many items and links name it, and a
// tree changed after the first look-up is read again.

#include "../render/MiniPdf.h"
#include "PDAnnot.h"
#include "PDArray.h"
#include "PDBookmark.h"
#include "PDCatalog.h"
#include "PDDestination.h"
#include "PDDictionary.h"
#include "PDDocument.h"
#include "PDGoToAction.h"
#include "PDIndirectRef.h"
#include "PDLinkAnnot.h"
#include "PDName.h"
#include "PDNamedDestinations.h"
#include "PDPage.h"
#include "PDString.h"
#include "PlatformStream.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <sstream>

using namespace orivant::test;

namespace {

constexpr int kPages = 5;

std::string NameOf(int AIndex) {
    char name[16];
    std::snprintf(name, sizeof name, "d%05d", AIndex);
    return name;
}

// The destination, the go-to action or the /Dest entry that names it:
// even items and links by /Dest, odd ones by a go-to action.
std::string Target(int AIndex) {
    return AIndex % 2 ? "/A << /S /GoTo /D (" + NameOf(AIndex) + ") >>" : "/Dest (" + NameOf(AIndex) + ")";
}

// Catalog 1, pages 2, pages 3..7, outline root 8, the tree's root 9, its
// leaves (ALeaf names each; 0: every name in the root), then ACount outline
// items and ACount links on page 1. Name k stands for page k % 5 + 1.
std::string NamedPdf(int ACount, int ALeaf) {
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R /Outlines 8 0 R /Names << /Dests 9 0 R >> >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R] /Count 5 >>");
    for (int i = 0; i < kPages; ++i) pdf.add("");
    pdf.add("");
    pdf.add("");
    const auto entries = [](int AFrom, int ATo) {
        std::string out;
        for (int k = AFrom; k < ATo; ++k)
            out += "(" + NameOf(k) + ") [" + std::to_string(3 + k % kPages) + " 0 R /XYZ 0 " + std::to_string(k % 700) +
                   " 0] ";
        return out;
    };
    if (ALeaf <= 0) {
        pdf.set(9, "<< /Names [" + entries(0, ACount) + "] >>");
    } else {
        std::string kids;
        for (int k = 0; k < ACount; k += ALeaf) {
            const int end = std::min(ACount, k + ALeaf);
            kids += std::to_string(pdf.add("<< /Limits [(" + NameOf(k) + ") (" + NameOf(end - 1) + ")] /Names [" +
                                           entries(k, end) + "] >>")) +
                    " 0 R ";
        }
        pdf.set(9, "<< /Kids [" + kids + "] >>");
    }
    const int first = pdf.add("");
    for (int k = 1; k < ACount; ++k) pdf.add("");
    for (int k = 0; k < ACount; ++k)
        pdf.set(first + k, "<< /Title (" + NameOf(k) + ") /Parent 8 0 R " +
                               (k ? "/Prev " + std::to_string(first + k - 1) + " 0 R " : "") +
                               (k + 1 < ACount ? "/Next " + std::to_string(first + k + 1) + " 0 R " : "") +
                               Target(k) + " >>");
    pdf.set(8, "<< /Type /Outlines /First " + std::to_string(first) + " 0 R /Last " +
                   std::to_string(first + ACount - 1) + " 0 R /Count " + std::to_string(ACount) + " >>");
    std::string annots;
    for (int k = 0; k < ACount; ++k)
        annots += std::to_string(pdf.add("<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] " + Target(k) + " >>")) +
                  " 0 R ";
    for (int i = 0; i < kPages; ++i)
        pdf.set(3 + i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792]" +
                           (i == 0 ? " /Annots [" + annots + "]" : std::string()) + " >>");
    return pdf.bytes();
}

std::unique_ptr<TqzPDDocument> FromBytes(const std::string& ABytes) {
    auto doc = std::make_unique<TqzPDDocument>();
    doc->LoadDocument(std::make_shared<TqzPlatformMemoryStream>(ABytes));
    return doc;
}

// The page a destination, else a go-to action, leads to; 0 for none.
int PageOf(TqzPDDestination* ADest, TqzPDAction* AAction) {
    if (!ADest)
        if (auto* go = dynamic_cast<TqzPDGoToAction*>(AAction)) ADest = go->GetDestination();
    TqzPDPage* page = ADest ? ADest->GetPage() : nullptr;
    return page ? page->GetPageNum() : 0;
}

// pdfinfo -dests: each name with its page.
std::map<std::string, int> PdfinfoDests(const std::filesystem::path& AFile) {
    const CommandResult r = run({"pdfinfo", "-dests", AFile.string()});
    std::map<std::string, int> out;
    const std::regex line(R"re(^\s*(\d+)\s+\[.*\]\s+"(.*)"\s*$)re");
    std::istringstream lines(r.out);
    for (std::string text; std::getline(lines, text);)
        if (std::smatch m; std::regex_match(text, m, line)) out[m[2]] = std::stoi(m[1]);
    return out;
}

}  // namespace

// Two thousand outline items and as many links, each naming its own
// destination, in a tree of one leaf (as many generators write it) and in
// one of small leaves: each resolves to the page pdfinfo gives its name,
// and the tree's names are read once, then one for each use. Each look-up
// used to walk the tree from the start: about two million names read.
TEST(PDNamedDestinations, ItemsAndLinksResolveWithTheTreeReadOnce) {
    constexpr int kCount = 2000;
    TempDir dir;
    for (const int leaf : {0, 64}) {
        SCOPED_TRACE("names per leaf " + std::to_string(leaf));
        const std::string bytes = NamedPdf(kCount, leaf);
        auto doc = FromBytes(bytes);
        std::vector<int> items, links;
        for (TqzPDBookmark* b = doc->GetBookmarkRoot()->GetFirstChild(); b; b = b->GetNext())
            items.push_back(PageOf(b->GetDestination(), b->GetAction()));
        for (TqzPDAnnot* a : *doc->GetPage(1)->GetAnnots())
            if (auto* link = dynamic_cast<TqzPDLinkAnnot*>(a)) links.push_back(PageOf(link->GetDestination(), link->GetAction()));
        ASSERT_EQ(items.size(), static_cast<size_t>(kCount));
        ASSERT_EQ(links.size(), static_cast<size_t>(kCount));
        for (int k = 0; k < kCount; ++k) {
            EXPECT_EQ(items[static_cast<size_t>(k)], k % kPages + 1) << k;
            EXPECT_EQ(links[static_cast<size_t>(k)], k % kPages + 1) << k;
        }
        EXPECT_LE(doc->GetCatalog()->NamedDestinations().NamesRead(), static_cast<uint64_t>(3 * kCount));

        if (std::system("command -v pdfinfo >/dev/null 2>&1") != 0) continue;
        const auto file = dir.path() / ("named" + std::to_string(leaf) + ".pdf");
        writeFile(file, bytes);
        const auto peer = PdfinfoDests(file);
        ASSERT_EQ(peer.size(), static_cast<size_t>(kCount));
        for (int k = 0; k < kCount; k += 97) EXPECT_EQ(peer.at(NameOf(k)), items[static_cast<size_t>(k)]) << k;
    }
}

// A tree changed after the first look-up: a name moved within its leaf
// is found at its new place, a name given another destination leads
// there, and a name added is found once the map is told to forget.
TEST(PDNamedDestinations, ATreeChangedAfterTheFirstLookUpIsReadAgain) {
    auto doc = FromBytes(NamedPdf(4, 0));
    auto* root = dynamic_cast<TqzPDDictionary*>(doc->GetCatalog()->GetBaseObject());
    ASSERT_NE(root, nullptr);
    auto* tree = dynamic_cast<TqzPDDictionary*>(dynamic_cast<TqzPDDictionary*>(root->LookUp("Names"))->LookUp("Dests"));
    ASSERT_NE(tree, nullptr);
    const auto pageOf = [&](const std::string& AName) {
        TqzPDString name{std::string(AName)};
        TqzPDArray* dest = ResolveNamedDestination(doc.get(), &name);
        TqzPDPage* page = dest ? doc->GetPageByIndRef(dest->GetRefObj(0)) : nullptr;
        return page ? page->GetPageNum() : 0;
    };
    EXPECT_EQ(pageOf("d00002"), 3);
    auto* names = dynamic_cast<TqzPDArray*>(tree->LookUp("Names"));
    ASSERT_NE(names, nullptr);
    // The first pair goes: every other name moves two places up.
    names->Remove(0);
    names->Remove(0);
    // d00003 now leads to page 5.
    auto dest = std::make_unique<TqzPDArray>();
    dest->Add(std::make_unique<TqzPDIndirectRef>(7, 0));
    dest->Add(std::make_unique<TqzPDName>("Fit"));
    names->SetValue(std::move(dest), 5);
    EXPECT_EQ(pageOf("d00002"), 3);
    EXPECT_EQ(pageOf("d00003"), 5);
    EXPECT_EQ(pageOf("d00000"), 0);
    names->Add(std::make_unique<TqzPDString>(std::string("added")));
    auto added = std::make_unique<TqzPDArray>();
    added->Add(std::make_unique<TqzPDIndirectRef>(6, 0));
    names->Add(std::move(added));
    doc->GetCatalog()->NamedDestinations().Forget();
    EXPECT_EQ(pageOf("added"), 4);
}
