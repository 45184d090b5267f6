// Text of page ranges into lists and UTF-16 text files.

#include "AtomicFile.h"
#include "PDDocument.h"
#include "PDTextExportDev.h"
#include "PlatformStream.h"
#include "qzExPDFDoc.h"
#include "qzWidestrings.h"

#include <array>
#include <string>
#include <system_error>

// Pulls page text out of the document by displaying each page on a text device that appends to a
// line list, which is then returned or written to a file. AppendPageText is the shared step; it
// neither locks nor checks FPDDoc, so its callers must do both first. Page ranges given as text go
// through ParsePageRange, and pages are handled in the order it yields.
void TqzExPDFDocument::AppendPageText(TqzWideStringList& ALines, int32_t APageNo, bool AWysiwygSpacing) {
    TqzTextExport device(&ALines, AWysiwygSpacing);
    device.SetFontList(&GetSystemFontList());
    FPDDoc->DisplayPage(device, APageNo, 72, 72, 0, true, false, false, false);
}

std::unique_ptr<TqzWideStringList> TqzExPDFDocument::ExtractText(std::u16string_view FromPages,
                                                                  bool WysiwygSpacing, bool PageBreak) {
    const TqzDocumentLock lock(FDocumentLock);
    if (!FPDDoc || !GetIsLoaded()) throw EPDFException("No document loaded");
    TqzPageNumbers pages;
    ParsePageRange(FromPages, PageCount(), pages);
    auto lines = std::make_unique<TqzWideStringList>();
    for (const int32_t page : pages) {
        const int32_t from = lines->GetCount();
        AppendPageText(*lines, page, WysiwygSpacing);
        if (!PageBreak) continue;
        // Fonts may map a code to U+000C: taken out of the page's own
        // lines, so that only the break lines read as page ends.
        for (int32_t i = from; i < lines->GetCount(); ++i)
            if (std::u16string text = lines->Get(i); text.find(u'\f') != std::u16string::npos) {
                // A line holding nothing else stays in the list as an empty one, so the count and
                // the loop's indexes hold.
                std::erase(text, u'\f');
                lines->Put(i, text);
            }
        lines->Add(u"\f");
    }
    return lines;
}

// Returns null without a loaded document, where the overload taking a range string throws. That
// overload locks FDocumentLock again on the same thread, so the lock has to be re-entrant.
std::unique_ptr<TqzWideStringList> TqzExPDFDocument::ExtractText(int32_t FromPage, int32_t ToPage,
                                                                  bool WysiwygSpacing, bool PageBreak) {
    const TqzDocumentLock lock(FDocumentLock);
    if (!FPDDoc || !GetIsLoaded()) return nullptr;
    // Pages 3 and 7 give "3-7"; digits and the hyphen are ASCII, so copying char by char yields
    // valid UTF-16.
    const std::string range = std::to_string(FromPage) + "-" + std::to_string(ToPage);
    return ExtractText(std::u16string(range.begin(), range.end()), WysiwygSpacing, PageBreak);
}

std::unique_ptr<TqzWideStringList> TqzExPDFDocument::ExtractText(std::u16string_view APageRange, bool PageBreak) {
    return ExtractText(APageRange, true, PageBreak);
}

void TqzExPDFDocument::SaveAsText(const std::filesystem::path& FileName, std::u16string_view APageRange,
                                  bool PageBreak) {
    const TqzDocumentLock lock(FDocumentLock);
    if (!FPDDoc || !GetIsLoaded()) return;
    TqzPageNumbers pages;
    ParsePageRange(APageRange, PageCount(), pages);
    TqzWideStringList lines;
    for (const int32_t page : pages) {
        if (PageBreak) {
            // Here PageBreak puts a heading such as "Page 3" before each page's text instead of a
            // form feed after it.
            const std::string head = "Page " + std::to_string(page);
            lines.Add(std::u16string(head.begin(), head.end()));
        }
        AppendPageText(lines, page, true);
    }
    // Written once at the end: the whole list after every page would cost
    // the square of the page count.
    try {
        TqzAtomicFile out(FileName);
        // The UTF-16 little-endian byte order mark, which must precede the text.
        static constexpr std::array<uint8_t, 2> kMark = {0xFF, 0xFE};
        out.Stream().Write(kMark);
        lines.SaveToStream(out.Stream());
        // Reached only when both writes succeeded, since an exception skips it.
        out.Commit();
    } catch (const std::system_error& e) {
        throw EFileOpenError(std::string("Could not create file: ") + e.what());
    }
}
