#pragma once
// Read and write access to the standard entries of the document's
// information dictionary (Title, Author, Subject, Keywords, Creator,
// Producer, CreationDate, ModDate), and the XMP text passed through from
// the document.
//
// Values read come back as UTF-8: a text string with the UTF-16 mark is
// decoded as UTF-16, any other as PDFDocEncoding. Values written are hex
// text (the component turns its text into "FEFF" and four hex digits per
// UTF-16 unit, dates into two hex digits per byte) and are stored as hex
// strings.

#include "qzObject.h"

#include <string>
#include <string_view>

class TqzPDBaseObject;
class TqzPDCatalog;
class TqzPDDictionary;
class TqzPDDocument;

enum class TqzPDCustomInfoSchema { scAdobePDF, scBasic, scDublinCore, scJobTicket, scRightsManagement, scPagedText };

class TqzPDDocInfo : public TqzObject {
public:
    // The producer text every document this engine writes carries.
    static constexpr std::string_view kProducer = "Pendrake Varnello 5.0.0.297";

    // Takes the information dictionary from the base document (which makes
    // one when the file has none), keeps the producer it had, and sets
    // /Producer to ours.
    TqzPDDocInfo(TqzPDDocument* AParentDoc, TqzPDCatalog* ACatalog);

    // Each getter reads its entry once and keeps what it found; a missing
    // entry gives the empty text and is looked up again next time.
    const std::string& GetTitle() { return Cached(FTitle, "Title"); }
    const std::string& GetAuthor() { return Cached(FAuthor, "Author"); }
    const std::string& GetSubject() { return Cached(FSubject, "Subject"); }
    const std::string& GetKeyword() { return Cached(FKeyword, "Keywords"); }
    const std::string& GetCreator() { return Cached(FCreator, "Creator"); }
    // The producer the file had when it was loaded.
    const std::string& GetProducer() { return Cached(FProducer, "Producer"); }
    // "d/m/yyyy/ h:m:s", every number without leading zeros.
    const std::string& GetCreateDate() { return CachedDate(FCreateDate, "CreationDate"); }
    const std::string& GetModeDate() { return CachedDate(FModDate, "ModDate"); }

    // AHexText is stored as a hex string, replacing the entry. Text that is
    // not hex digits is stored as the hex form of its bytes, so the file
    // stays valid whatever a caller hands in. The getter then reads the new
    // entry: it answers what was last set.
    void SetTitle(std::string_view AHexText) { SetHex(FTitle, "Title", AHexText); }
    void SetAuthor(std::string_view AHexText) { SetHex(FAuthor, "Author", AHexText); }
    void SetSubject(std::string_view AHexText) { SetHex(FSubject, "Subject", AHexText); }
    void SetKeyword(std::string_view AHexText) { SetHex(FKeyword, "Keywords", AHexText); }
    void SetCreator(std::string_view AHexText) { SetHex(FCreator, "Creator", AHexText); }
    void SetCreateDate(std::string_view AHexText) { SetHex(FCreateDate, "CreationDate", AHexText); }
    void SetModeDate(std::string_view AHexText) { SetHex(FModDate, "ModDate", AHexText); }
    // Stored as a literal string; the getter answers it from then on.
    void SetProducer(std::string_view AValue);

    // By the entry's exact key ("Author", "Subject", "Producer", "Title",
    // "Creator", "Keywords", "ModDate", "CreationDate"); any other key
    // leaves Value as it was.
    void GetInfo(std::string_view InfoKey, std::string& Value);
    // By the same keys ("Producer" stored as a literal); any other key does
    // nothing.
    void SetDocInfo(std::string_view InfoKey, std::string_view Value);

    std::string GetXMLMetaData();
    void AddCustomPDMetadata(std::string_view, std::string_view, TqzPDCustomInfoSchema) {}
    void SetXMPMetadataArrayItem(std::string_view, std::string_view, std::string_view, int, std::string_view) {}
    int CountXMPMetadataArrayItems(std::string_view, std::string_view) { return 0; }
    std::string GetXMPMetadataArrayItem(std::string_view, std::string_view, int) { return {}; }

    TqzPDDictionary* GetInfoDict() const { return FPDFInfoObj; }

private:
    const std::string& Cached(std::string& AField, std::string_view AKey);
    const std::string& CachedDate(std::string& AField, std::string_view AKey);
    void SetHex(std::string& ACache, std::string_view AKey, std::string_view AHexText);
    void WriteProducer(std::string_view AValue);

    TqzPDDocument* FParentDoc;
    TqzPDCatalog* FCatalog;
    TqzPDDictionary* FPDFInfoObj = nullptr;
    std::string FAuthor, FCreateDate, FCreator, FModDate, FProducer, FSubject, FTitle, FKeyword;
};

// The text of a PDF text string's bytes as UTF-8: UTF-16BE after its mark,
// UTF-8 after its mark, else PDFDocEncoding.
std::string PDFTextToUTF8(std::string_view ABytes);
// The same for a string object (hex strings decoded); empty for any other
// object or none.
std::string PDFStringToUTF8(TqzPDBaseObject* AObject);
