// The component's FDF export of its form fields.

#include "qzExPDFDoc.h"

#include "PDDocument.h"

bool TqzExPDFDocument::ExportFDFDataTo(const std::filesystem::path& AFileName) {
    // Text still in a viewer's open editor is part of what is exported.
    const TqzReadGate gate(*this);
    const TqzDocumentLock lock(FDocumentLock);
    if (!FPDDoc || !GetIsLoaded()) return false;
    // The engine document was read from a copy of the file: the FDF names
    // the file the component loaded.
    return FPDDoc->ExportToFDF(AFileName, GetFileName());
}
