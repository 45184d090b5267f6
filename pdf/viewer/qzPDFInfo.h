#pragma once
// The document-information entries as the component publishes them: texts
// as UTF-16 (written into the file as UTF-16 text strings with their
// mark), dates as the engine's date text, and the XMP text.

#include <string>
#include <string_view>

class TqzPDDocInfo;

class TqzPDFInfo {
public:
    // AInfo: the engine document's information object; not owned, and
    // valid as long as the engine document keeps its document.
    explicit TqzPDFInfo(TqzPDDocInfo* AInfo) : FPDInfo(AInfo) {}

    std::u16string GetTitle() const;
    void SetTitle(std::u16string_view Value);
    std::u16string GetAuthor() const;
    void SetAuthor(std::u16string_view Value);
    std::u16string GetSubject() const;
    void SetSubject(std::u16string_view Value);
    std::u16string GetKeywords() const;
    void SetKeywords(std::u16string_view Value);
    std::u16string GetCreator() const;
    void SetCreator(std::u16string_view Value);
    // The producer the file had; not written through this object.
    std::u16string GetProducer() const;
    // "d/m/yyyy/ h:m:s" as the engine gives it.
    std::string GetCreationDate() const;
    // A PDF date ("D:YYYYMMDDHHmmSS...").
    void SetCreationDate(std::string_view Value);
    std::string GetModDate() const;
    void SetModDate(std::string_view Value);
    std::string GetXMLMetaData() const;

private:
    TqzPDDocInfo* FPDInfo;
};
