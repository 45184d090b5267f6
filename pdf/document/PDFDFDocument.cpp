#include "PDFDFDocument.h"

#include "AtomicFile.h"
#include "MemoryStream.h"
#include "PDArray.h"
#include "PDBaseDoc.h"
#include "PDBaseExceptions.h"
#include "PDCatalog.h"
#include "PDChoiceField.h"
#include "PDDictionary.h"
#include "PDDocument.h"
#include "PDFormField.h"
#include "PDIndirectRef.h"
#include "PDName.h"
#include "PDObjectWriter.h"
#include "PDPage.h"
#include "PDString.h"
#include "PlatformStream.h"
#include "qzCommon.h"

#include <map>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

namespace {

// A text string: as it is when plain ASCII, else UTF-16BE with its mark
// (hex), which every reader decodes the same way.
std::unique_ptr<TqzPDString> TextString(std::string_view AUtf8) {
    for (unsigned char c : AUtf8)
        if (c >= 0x80) return std::make_unique<TqzPDString>(std::u16string_view(UTF8ToWideStr(AUtf8)));
    return std::make_unique<TqzPDString>(std::string(AUtf8));
}

std::unique_ptr<TqzPDName> Name(std::string_view AValue) {
    auto name = std::make_unique<TqzPDName>("");
    name->SetName(std::string(AValue));  // kept as it is: no "#" decoding
    return name;
}

// "1.2" .. "1.7" for the versions FDF knows, else empty.
std::string VersionText(TqzPDVersion AVersion) {
    const int minor = static_cast<int>(AVersion);
    return minor >= 2 && minor <= 7 ? "1." + std::to_string(minor) : std::string();
}

void PutValue(TqzPDDictionary& AEntry, TqzPDFormField& AField) {
    switch (AField.GetFormFieldType()) {
    case TqzFormFieldType::ftCheckBox:
    case TqzFormFieldType::ftRadio:
        // No state is no value (a box without /V is off as it stands).
        if (const std::string& value = AField.GetValue(); !value.empty()) AEntry.Add("V", Name(value));
        break;
    case TqzFormFieldType::ftListBox:
    case TqzFormFieldType::ftComboBox:
        if (auto* choice = dynamic_cast<TqzPDFormChoiceBox*>(&AField)) {
            const std::vector<std::string> values = choice->GetSelectedValues();
            if (values.size() > 1) {
                auto array = std::make_unique<TqzPDArray>();
                for (const std::string& v : values) array->Add(TextString(v));
                AEntry.Add("V", std::move(array));
                break;
            }
        }
        AEntry.Add("V", TextString(AField.GetValue()));
        break;
    case TqzFormFieldType::ftText:
        AEntry.Add("V", TextString(AField.GetValue()));
        break;
    default:
        // A signature's value is the signature dictionary of the PDF: it has
        // no meaning in FDF and is not written.
        break;
    }
}

// The fields in the order the file lists them: each page's widgets in
// order (a widget stands for its own field or its /Parent's), then fields
// no page shows.
std::vector<TqzPDFormField*> FieldsInOrder(TqzPDDocument& ADoc) {
    std::vector<TqzPDFormField*> out;
    TqzPDCatalog* catalog = ADoc.GetCatalog();
    if (!catalog) return out;
    const std::vector<TqzPDFormField*>& fields = catalog->GetFormFields();
    std::unordered_map<const TqzPDBaseObject*, TqzPDFormField*> byDict;
    for (TqzPDFormField* f : fields)
        if (f->GetBaseObject()) byDict.emplace(f->GetBaseObject(), f);
    std::unordered_set<TqzPDFormField*> listed;
    const auto take = [&](TqzPDFormField* AField) {
        if (AField && listed.insert(AField).second) out.push_back(AField);
    };
    const int32_t pages = ADoc.PageCount();
    for (int32_t p = 1; p <= pages; ++p) {
        TqzPDPage* page = ADoc.GetPage(p);
        const std::vector<TqzPDAnnot*>* annots = page ? page->GetAnnots() : nullptr;
        if (!annots) continue;
        for (TqzPDAnnot* a : *annots) {
            TqzPDDictionary* dict = a->GetDict();
            if (!dict) continue;
            auto it = byDict.find(dict);
            if (it == byDict.end()) it = byDict.find(dict->LookUp("Parent"));
            if (it != byDict.end()) take(it->second);
        }
    }
    for (TqzPDFormField* f : fields) take(f);
    return out;
}

// The parts of a qualified name ("a.b.c").
std::vector<std::string> NameParts(const std::string& AName) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t dot; (dot = AName.find('.', from)) != std::string::npos; from = dot + 1)
        parts.push_back(AName.substr(from, dot - from));
    parts.push_back(AName.substr(from));
    return parts;
}

// /Fields as a tree of /Kids by qualified name: "a.b" and "a.c" share the
// entry of "a".
std::unique_ptr<TqzPDArray> FieldArray(TqzPDDocument& ADoc) {
    auto top = std::make_unique<TqzPDArray>();
    // The entry of each qualified prefix; the entries belong to the tree.
    std::map<std::string, TqzPDDictionary*> nodes;
    for (TqzPDFormField* field : FieldsInOrder(ADoc)) {
        if (field->GetFormFieldType() == TqzFormFieldType::ftButton) continue;
        std::string name = field->GetFullQualifiedName();
        if (name.empty()) name = field->GetFieldName();
        TqzPDArray* level = top.get();
        TqzPDDictionary* entry = nullptr;
        std::string prefix;
        for (const std::string& part : NameParts(name)) {
            prefix += (prefix.empty() ? "" : ".") + part;
            if (auto it = nodes.find(prefix); it != nodes.end()) {
                entry = it->second;
            } else {
                if (!level) {
                    // The parent was written as a field of its own: it
                    // gets /Kids beside its value.
                    entry->Add("Kids", std::make_unique<TqzPDArray>());
                    level = static_cast<TqzPDArray*>(entry->LookUp("Kids"));
                }
                auto made = std::make_unique<TqzPDDictionary>();
                made->Add("T", TextString(part));
                entry = made.get();
                level->Add(std::move(made));
                nodes.emplace(prefix, entry);
            }
            TqzPDBaseObject* kids = entry->LookUp("Kids");
            level = kids && kids->IsArray() ? static_cast<TqzPDArray*>(kids) : nullptr;
        }
        // A name listed twice keeps its first value.
        if (entry && !entry->LookUp("V")) PutValue(*entry, *field);
    }
    return top;
}

void Put(TqzPDObjectWriter& AWriter, TqzPDBaseObject& AObject) { AWriter.WriteValue(&AObject); }

}  // namespace

TqzPDFDFDocument::TqzPDFDFDocument(TqzPDDocument* AParentDoc, TqzPlatformStream& AStream)
    : FDoc(AParentDoc), FStream(&AStream) {
    FParentDoc = AParentDoc;
}

TqzPDFDFDocument::TqzPDFDFDocument(TqzPDDocument* AParentDoc, std::unique_ptr<TqzPlatformStream> AStream)
    : FDoc(AParentDoc), FStream(AStream.get()), FOwnedStream(std::move(AStream)) {
    FParentDoc = AParentDoc;
}

TqzPDFDFDocument::TqzPDFDFDocument(TqzPDDocument* AParentDoc, std::filesystem::path FDFDocumentPath)
    : FDoc(AParentDoc), FFileName(std::move(FDFDocumentPath)) {
    FParentDoc = AParentDoc;
}

TqzPDFDFDocument::~TqzPDFDFDocument() = default;

std::string TqzPDFDFDocument::BuildText() {
    auto body = std::make_unique<TqzPDDictionary>();
    body->Add("Fields", FDoc ? FieldArray(*FDoc) : std::make_unique<TqzPDArray>());
    if (FDoc) {
        body->Add("Version", std::make_unique<TqzPDString>(VersionText(FDoc->GetVersion())));
        // The PDF by its bare name when the FDF lies in the same folder,
        // else by its whole path; nothing for a document read from memory.
        const std::filesystem::path& pdf = FPDFFileName.empty() ? FDoc->GetFileName() : FPDFFileName;
        if (!pdf.empty()) {
            std::error_code ec;
            const auto whole = [&ec](const std::filesystem::path& APath) {
                return std::filesystem::absolute(APath, ec).lexically_normal();
            };
            std::filesystem::path named = whole(pdf);
            if (ec) named = pdf;
            if (!FFileName.empty() && !ec && named.parent_path() == whole(FFileName).parent_path() && !ec)
                named = pdf.filename();
            const std::string text = named.string();
            body->Add("F", std::make_unique<TqzPDString>(text));
            body->Add("UF", TextString(text));
        }
    }
    TqzPDDictionary root;
    root.Add("FDF", std::move(body));

    // Only the document's /ID is taken from it: nothing in the FDF refers
    // into the PDF, and nothing is encrypted.
    TqzPDDictionary trailer;
    trailer.Add("Root", std::make_unique<TqzPDIndirectRef>(1, 0));
    TqzPDBaseDoc* base = FDoc ? FDoc->GetBaseDoc() : nullptr;
    TqzPDDictionary* pdfTrailer = base ? base->GetTrailer() : nullptr;
    TqzPDBaseObject* ids = pdfTrailer ? pdfTrailer->LookUp("ID") : nullptr;
    if (ids && ids->IsArray() && static_cast<TqzPDArray*>(ids)->GetLength() >= 2) {
        auto* source = static_cast<TqzPDArray*>(ids);
        auto copy = std::make_unique<TqzPDArray>();
        for (int32_t i = 0; i < 2; ++i)
            if (TqzPDBaseObject* id = source->Get(i); id && id->IsString())
                copy->Add(std::make_unique<TqzPDString>(static_cast<TqzPDString*>(id)->GetString(),
                                                        static_cast<TqzPDString*>(id)->IsHexString()));
        if (copy->GetLength() == 2) trailer.Add("ID", std::move(copy));
    }

    FHeader = "%FDF-" + FloatToPDFStr(1.2) + "\r\n";
    auto memory = MakeMemoryStream();
    {
        // No document behind the writer: references are written as they
        // stand and nothing is encrypted.
        TqzPDObjectWriter writer(memory.get(), nullptr, nullptr, TqzPDObjectWriter::TNumbering::Keep, false);
        writer.Put(FHeader);
        writer.Put("1 0 obj\r\n");
        Put(writer, root);
        writer.Put("\r\nendobj\r\ntrailer\r\n");
        Put(writer, trailer);
        writer.Put("\r\n%%EOF");
        writer.Flush();
    }
    return std::string(memory->GetMemStream()->View());
}

bool TqzPDFDFDocument::ExportToFDFDocument() {
    FText = BuildText();
    const auto write = [this](TqzPlatformStream& AStream) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(FText.data());
        if (AStream.Write(std::span<const uint8_t>(bytes, FText.size())) != FText.size())
            throw ExFileWriteError("File write error: the output took only part of the data");
    };
    if (FStream) {
        write(*FStream);
        return true;
    }
    if (FFileName.empty()) throw ExFileCreateError("Error occured when creating the File: no file name");
    std::unique_ptr<TqzAtomicFile> out;
    try {
        out = std::make_unique<TqzAtomicFile>(FFileName);
    } catch (const std::system_error& e) {
        throw ExFileCreateError("Error occured when creating the File: " + e.code().message());
    }
    try {
        write(out->Stream());
        out->Commit();
    } catch (const std::system_error& e) {
        throw ExFileWriteError("File write error: " + e.code().message());
    }
    return true;
}

bool TqzPDDocument::ExportToFDF(const std::filesystem::path& FDFDocumentPath,
                                const std::filesystem::path& APDFFileName) {
    TqzPDFDFDocument fdf(this, FDFDocumentPath);
    fdf.SetPDFFileName(APDFFileName);
    return fdf.ExportToFDFDocument();
}
