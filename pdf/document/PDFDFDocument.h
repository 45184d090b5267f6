#pragma once
// Writes the values of a document's form fields as a Forms Data Format file:
// a header, one object holding /FDF (the fields, the document's version and
// file name), a trailer naming it as the root, and "%%EOF". Fields come in
// page order (each page's widgets in order), then the fields no page shows;
// push buttons are left out and a signature field carries no value.
// Qualified names become a tree of /Kids, so fields of the same partial
// name under different parents stay apart. Strings are written escaped, and
// text beyond ASCII as UTF-16 with its mark, so any value survives.

#include "PDElement.h"

#include <filesystem>
#include <memory>
#include <string>

class TqzPDDocument;
class TqzPlatformStream;

class TqzPDFDFDocument : public TqzPDElement {
public:
    // Writes into AStream at its position; the caller keeps the stream.
    TqzPDFDFDocument(TqzPDDocument* AParentDoc, TqzPlatformStream& AStream);
    // The same into a stream the object takes over and frees with itself.
    TqzPDFDFDocument(TqzPDDocument* AParentDoc, std::unique_ptr<TqzPlatformStream> AStream);
    // Writes a new file at the path.
    TqzPDFDFDocument(TqzPDDocument* AParentDoc, std::filesystem::path FDFDocumentPath);
    ~TqzPDFDFDocument() override;

    // Writes the whole file; true. A file that cannot be made raises
    // ExFileCreateError, a failing write ExFileWriteError (a file at the
    // path is then left as it was).
    bool ExportToFDFDocument();

    // The PDF's name written as /F and /UF, in place of the one the
    // document was loaded from (a document read from memory has none).
    void SetPDFFileName(std::filesystem::path Value) { FPDFFileName = std::move(Value); }

    const std::string& GetHeader() const { return FHeader; }
    // The whole text the last export wrote.
    const std::string& GetText() const { return FText; }

private:
    std::string BuildText();

    TqzPDDocument* FDoc;
    TqzPlatformStream* FStream = nullptr;
    std::unique_ptr<TqzPlatformStream> FOwnedStream;
    std::filesystem::path FFileName;
    std::filesystem::path FPDFFileName;
    std::string FHeader;
    std::string FText;
};
