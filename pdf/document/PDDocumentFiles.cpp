// The blank document, the fonts of the pages, and the export of embedded
// files and attachments.

#include "AtomicFile.h"
#include "PDArray.h"
#include "PDCatalog.h"
#include "PDDictionary.h"
#include "PDDocInfo.h"
#include "PDDocument.h"
#include "PDExportFiles.h"
#include "PDFileAttachmentAnnot.h"
#include "PDName.h"
#include "PDNumberCheck.h"
#include "PDPage.h"
#include "PDRect.h"
#include "PDStream.h"
#include "PDString.h"
#include "PDValues.h"
#include "PlatformStream.h"
#include "qzCommon.h"

#include <algorithm>
#include <functional>
#include <set>
#include <system_error>

namespace {
// Name trees and page lists are walked at most this deep.
constexpr int kMaxTreeDepth = 64;

// The embedded file stream of a file spec (/EF /UF, else /EF /F).
TqzPDStream* EmbeddedStream(TqzPDBaseObject* ASpec) {
    // Anything that is not a dictionary leaves spec null and ends in nullptr, so the walk can pass
    // a /Names value straight in without checking its type first.
    auto* spec = PDAs<TqzPDDictionary>(ASpec);
    auto* ef = spec ? spec->DictEntry("EF") : nullptr;
    if (!ef) return nullptr;
    for (const char* key : {"UF", "F"})
        if (auto* s = ef->StreamEntry(key)) return s;
    return nullptr;
}

// The file's own name: the file entry's /UF, else its /F, else the name tree's
// key (keys are identifiers a writer may choose freely, "notes" for
// "notes.txt").
std::string SpecFileName(TqzPDBaseObject* ASpec, TqzPDBaseObject* AKey) {
    // An entry that is missing or converts to empty text falls through to the next. With an empty
    // /UF, /F "notes.txt" and the key "notes" the result is "notes.txt"; the key is used only when
    // neither entry gives a name, and the result can still be empty.
    if (auto* spec = PDAs<TqzPDDictionary>(ASpec))
        for (const char* key : {"UF", "F"})
            if (std::string name = PDFStringToUTF8(spec->LookUp(key)); !name.empty()) return name;
    return PDFStringToUTF8(AKey);
}

// Copies the decoded data of the stream into the stream AOut; false when
// the data cannot be read.
bool CopyStreamData(TqzPDStream& AData, TqzPlatformStream& AOut) {
    // Moves at most 65536 bytes per turn until Read returns 0, so a large file is never held here
    // whole. The handler covers reading and writing alike, and chunks written before a failure
    // stay in AOut: on false the caller must discard the output.
    try {
        AData.Reset();
        std::vector<uint8_t> chunk(1 << 16);
        for (uint32_t got; (got = AData.Read(chunk)) > 0;)
            AOut.Write(std::span<const uint8_t>(chunk.data(), got));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The attachment's bytes into AOut; false when it has none or they cannot
// be read.
bool CopyAttachment(TqzPDFileAttachmentAnnot& AAnnot, TqzPlatformStream& AOut) {
    // An exception becomes false, so one unreadable attachment does not end the loop over the
    // others in SaveAttachments.
    try {
        return AAnnot.SaveToStream(AOut);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace


std::string TqzPDDocument::BlankDocumentText() {
    // The xref offsets and the startxref value are byte positions in the joined text, so changing
    // the length of a line means recomputing those after it. The first three lines take 10, 7 and
    // 2 bytes with their CR LF, which puts object 1 at 19; the table itself starts at 397. The
    // runs of blanks count too.
    const std::vector<std::string> lines = {
        "%PDF-1.4", "%\xE2\xE3\xCF\xD3", "",
        "1 0 obj", "<<", "/Type /Catalog", "/Pages 3 0 R", ">>", "endobj", "",
        "2 0 obj", "<<", "/Producer (" + std::string(50, ' ') + ")", ">>", "endobj", "",
        "3 0 obj", "<<", "/Type /Pages", "/Count 1", "/Kids [ 4 0 R ]", ">>", "endobj", "",
        "4 0 obj", "<<", "/Contents [ 5 0 R ]", std::string(25, ' '), "/Type /Page", "/Parent 3 0 R", ">>",
        "endobj", "",
        "5 0 obj", "<<", "/Length 3", ">>", "stream", "", "", "endstream", "endobj",
        "xref", "0 6", "0000000000 65535 f", "0000000019 00000 n", "0000000076 00000 n", "0000000167 00000 n",
        "0000000235 00000 n", "0000000338 00000 n",
        "trailer", "<<", "/Size 6", "/Root 1 0 R", "/Info 2 0 R", ">>", "startxref", "397", "%%EOF",
    };
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        // CR LF goes between lines, not after the last. Each 18-character xref entry thereby
        // becomes the 20 bytes the PDF format requires.
        if (i) text += "\r\n";
        text += lines[i];
    }
    return text;
}

void TqzPDDocument::NewDocument(const TqzPDRect& Rect) {
    // Refused before the loaded document is closed for the new one.
    PDNumberCheck::Rect(Rect, "a page's media box");
    // The stream is shared with the document, which reads its objects from it after this call
    // returns.
    LoadDocument(std::make_shared<TqzPlatformMemoryStream>(BlankDocumentText()), false);
    // The blank text has no /MediaBox, so the page gets its size only here, after the load.
    if (TqzPDPage* page = GetPage(1))
        page->SetMediaBox(Rect.GetLeft(), Rect.GetTop(), Rect.GetRight(), Rect.GetBottom());
}

std::vector<TqzPDFont*> TqzPDDocument::GetFontList(int32_t APageNum) {
    std::vector<TqzPDFont*> fonts;
    TqzPDPage* page = GetPage(APageNum);
    TqzPDDictionary* resources = page ? page->GetResourceDict() : nullptr;
    auto* fontDict = resources ? resources->DictEntry("Font") : nullptr;
    // A non-null fontDict implies a non-null page, so page needs no second test here.
    TqzPDResourceServices* services = fontDict ? page->GetResource() : nullptr;
    if (!services) return fonts;
    for (int32_t i = 0; i < fontDict->GetLength(); ++i) {
        TqzPDFont* font = nullptr;
        // The try stands inside the loop so that one broken font costs only its own entry and the
        // rest are still listed.
        try {
            font = services->LookUpFont(fontDict->GetKey(i));
        } catch (const std::exception&) {
            // A font that cannot be read is not listed.
        }
        if (font) fonts.push_back(font);
    }
    return fonts;
}

std::vector<TqzPDFont*> TqzPDDocument::GetFontList() {
    std::vector<TqzPDFont*> fonts;
    // A font dictionary shared by several pages is listed once.
    std::set<const void*> seen;
    const int32_t count = PageCount();
    for (int32_t p = 1; p <= count; ++p)
        for (TqzPDFont* font : GetFontList(p)) {
            const TqzPDDictionary* dict = font->GetBaseObject();
            // An indirect dictionary is identified by its object number, so separate font objects
            // made from it on different pages count as one: object 12 used on pages 1 and 3 is
            // listed for page 1 only. The number is merely stored as a pointer value and must
            // never be dereferenced. A direct dictionary has no number of its own, so the font
            // object's address stands in.
            const void* key = dict && dict->GetObjNumber() != TqzPDBaseObject::kDirect
                                  ? reinterpret_cast<const void*>(static_cast<uintptr_t>(dict->GetObjNumber()))
                                  : static_cast<const void*>(font);
            if (seen.insert(key).second) fonts.push_back(font);
        }
    return fonts;
}

void TqzPDDocument::EnumFonts(int32_t FirstPage, int32_t LastPage) {
    if (!OnEnumFontEvent) return;
    bool more = true;
    // The range is clipped to existing pages: -2 to 99 in a five-page document visits 1 to 5.
    // PageCount is asked again before each page, so a handler that changes the page list is taken
    // into account.
    for (int32_t p = std::max(FirstPage, 1); more && p <= std::min(LastPage, PageCount()); ++p)
        for (TqzPDFont* font : GetFontList(p)) {
            // The handler gets a copy of the name; what it writes there is dropped.
            std::string name = font->GetName();
            OnEnumFontEvent(*this, *font, name, more);
            // Leaves the font loop at once; the test of more in the outer loop then stops the
            // pages.
            if (!more) break;
        }
}

int TqzPDDocument::SaveEmbeddedFiles(const std::filesystem::path& ADirectory) {
    TqzPDDictionary* root = FCatalog ? PDAs<TqzPDDictionary>(FCatalog->GetBaseObject()) : nullptr;
    auto* names = root ? root->DictEntry("Names") : nullptr;
    auto* tree = names ? names->DictEntry("EmbeddedFiles") : nullptr;
    int written = 0, unnamed = 0;
    // The tree's leaves in order: /Names pairs of each node, /Kids below.
    std::set<TqzPDDictionary*> visited;
    std::function<void(TqzPDDictionary*, int)> walk = [&](TqzPDDictionary* node, int depth) {
        // The root has depth 0, so nodes down to depth 64 are read. The visited set ends cycles in
        // /Kids and keeps a node reached twice from being exported twice.
        if (!node || depth > kMaxTreeDepth || !visited.insert(node).second) return;
        if (auto* pairs = node->ArrayEntry("Names"))
            for (int32_t i = 0; i + 1 < pairs->GetLength(); i += 2) {
                TqzPDStream* data = EmbeddedStream(pairs->Get(i + 1));
                if (!data) continue;
                std::string name = PDSafeExportName(SpecFileName(pairs->Get(i + 1), pairs->Get(i)));
                // The counter runs through the whole tree and advances even when the file then
                // fails to be written, so the numbers can have gaps.
                if (name.empty()) name = std::to_string(++unnamed);
                const auto copy = [data](TqzPlatformStream& AOut) { return CopyStreamData(*data, AOut); };
                if (PDWriteExportedFile(copy, ADirectory, name)) ++written;
            }
        if (auto* kids = node->ArrayEntry("Kids"))
            for (int32_t i = 0; i < kids->GetLength(); ++i)
                walk(kids->DictAt(i), depth + 1);
    };
    walk(tree, 0);
    return written;
}

int TqzPDDocument::SaveAttachments(const std::filesystem::path& ADirectory) {
    int written = 0, unnamed = 0;
    const int32_t count = PageCount();
    for (int32_t p = 1; p <= count; ++p) {
        TqzPDPage* page = GetPage(p);
        const int32_t attachments = page ? page->GetAttachmentCount() : 0;
        for (int32_t i = 0; i < attachments; ++i) {
            TqzPDFileAttachmentAnnot* annot = page->GetAttachment(i);
            // Escapes are undone first, so that PDSafeExportName judges the characters the file
            // name will really have.
            std::string name = PDSafeExportName(PDUnescapeBackslashes(annot->GetFileName()));
            // Numbering continues from page to page, so unnamed attachments on different pages do
            // not get the same number.
            if (name.empty()) name = std::to_string(++unnamed);
            const auto copy = [annot](TqzPlatformStream& AOut) { return CopyAttachment(*annot, AOut); };
            if (PDWriteExportedFile(copy, ADirectory, name)) ++written;
        }
    }
    return written;
}

bool TqzPDDocument::SaveAttachments(TqzPlatformStream& AStream, int32_t PageIndex, int32_t AttachmentIndex) {
    TqzPDPage* page = GetPage(PageIndex);
    TqzPDFileAttachmentAnnot* annot = page ? page->GetAttachment(AttachmentIndex) : nullptr;
    // A missing page, a missing attachment and a failed copy all give false; the caller cannot
    // tell them apart.
    return annot && CopyAttachment(*annot, AStream);
}
