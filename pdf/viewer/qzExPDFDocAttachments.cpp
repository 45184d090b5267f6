// Embedded files and file attachments written into a folder.

#include "PDDocument.h"
#include "PDExportFiles.h"
#include "PDFileAttachmentAnnot.h"
#include "PDPage.h"
#include "qzCommon.h"
#include "qzExPDFDoc.h"

#include <system_error>

// Returns the number of files written, embedded files and page attachments together, or 0 without
// a document.
int TqzExPDFDocument::SaveFileAttachmentTo(const std::filesystem::path& APathName) {
    const TqzDocumentLock lock(FDocumentLock);
    if (!FPDDoc) return 0;
    std::error_code error;
    // The error_code overload returns false on a file system error instead of throwing, so a
    // missing or unreadable path also ends in EFileOpenError.
    if (!std::filesystem::is_directory(APathName, error))
        throw EFileOpenError("Not a folder: " + APathName.string());
    int written = FPDDoc->SaveEmbeddedFiles(APathName);
    const int32_t count = PageCount();
    // Pages count from 1, attachments on a page from 0.
    for (int32_t p = 1; p <= count; ++p) {
        TqzPDPage* page = FPDDoc->GetPage(p);
        const int32_t attachments = page ? page->GetAttachmentCount() : 0;
        for (int32_t i = 0; i < attachments; ++i) {
            TqzPDFileAttachmentAnnot* annot = page->GetAttachment(i);
            if (!annot) continue;
            const std::string fileName = PDUnescapeBackslashes(annot->GetFileName());
            std::u16string newName;
            // The handler runs while the document lock is held; leaving newName empty keeps the
            // stored name.
            if (OnAttachmentNameChange) OnAttachmentNameChange(*this, UTF8ToWideStr(fileName), newName);
            // Whatever the file or the handler names, only its last part is
            // taken, inside the folder.
            std::string name = PDSafeExportName(newName.empty() ? fileName : WideStrToUTF8(newName));
            // The first attachment on page 3 becomes "page3-attachment1" when no usable name is
            // left.
            if (name.empty()) name = "page" + std::to_string(p) + "-attachment" + std::to_string(i + 1);
            const auto copy = [this, p, i](TqzPlatformStream& AOut) { return FPDDoc->SaveAttachments(AOut, p, i); };
            // A failed write is just not counted, and the loop goes on to the next attachment.
            if (PDWriteExportedFile(copy, APathName, name)) ++written;
        }
    }
    return written;
}
