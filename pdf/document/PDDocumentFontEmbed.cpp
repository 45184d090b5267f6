// Embedding the installed font files of TrueType fonts that a document
// names without carrying them.

#include "FontProcessor.h"
#include "PD8bitFont.h"
#include "PDDictionary.h"
#include "PDDocument.h"
#include "qzFont.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <string>

namespace {

bool EqualsIgnoringCase(std::string_view A, std::string_view B) {
    return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Every occurrence of AWord, in any case, taken out of AText.
void EraseIgnoringCase(std::string& AText, std::string_view AWord) {
    for (size_t i = 0; i + AWord.size() <= AText.size();) {
        if (EqualsIgnoringCase(std::string_view(AText).substr(i, AWord.size()), AWord))
            AText.erase(i, AWord.size());
        else
            ++i;
    }
}

// The family a PDF font name stands for: what comes before a style part
// (",Bold", "-BoldItalic") without the PostScript suffixes "PSMT", "PS" and
// "MT" ("TimesNewRomanPS-BoldMT" is Times New Roman). fontconfig compares
// families ignoring blanks, so "TimesNewRoman" finds the family.
std::string FamilyOf(std::string_view AName) {
    std::string_view family = AName.substr(0, AName.find(','));
    family = family.substr(0, family.find('-'));
    for (std::string_view suffix : {"PSMT", "PS", "MT"})
        if (family.size() > suffix.size() + 1 && family.ends_with(suffix)) {
            family.remove_suffix(suffix.size());
            break;
        }
    return std::string(family);
}

// The descriptor of a simple font's dictionary; nullptr when it has none.
TqzPDDictionary* DescriptorOf(TqzPDFont& AFont) {
    TqzPDDictionary* dict = AFont.GetBaseObject();
    TqzPDBaseObject* descriptor = dict ? dict->LookUp("FontDescriptor") : nullptr;
    return descriptor && descriptor->IsDict() ? static_cast<TqzPDDictionary*>(descriptor) : nullptr;
}

bool HasFontFile(TqzPDDictionary& ADescriptor) {
    return ADescriptor.LookupRefObj("FontFile") || ADescriptor.LookupRefObj("FontFile2") ||
           ADescriptor.LookupRefObj("FontFile3");
}

}  // namespace

void TqzPDDocument::EmbedUsedTrueTypeFonts() { EmbedUsedTrueTypeFonts({}, 0, TqzPDFFontEmbeddingType::etSubset); }

std::string TqzPDDocument::CleanFontName(std::string_view AName) {
    std::string name;
    for (char c : AName)
        if (c != ' ' && c != '-' && c != ',') name += c;
    EraseIgnoringCase(name, "Bold");
    EraseIgnoringCase(name, "Italic");
    return name;
}

int TqzPDDocument::EmbedUsedTrueTypeFonts(std::string_view AFontName, int AFontStyles,
                                          TqzPDFFontEmbeddingType AEmbedType) {
    if (AEmbedType == TqzPDFFontEmbeddingType::etNone || !GetBaseDoc()) return 0;
    int embedded = 0;
    for (TqzPDFont* font : GetFontList()) {
        if (font->GetFontType() != TqzPDFontType::TrueType || font->HasEmbeddedFontFile()) continue;
        const std::string& name = font->GetOrginalName();
        int style = 0;
        if (font->IsItalic()) style = fsItalic;
        if (font->IsBold()) style = fsBold;
        const bool wanted =
            (AFontName.empty() && AFontStyles == 0) || (CleanFontName(name) == AFontName && style == AFontStyles);
        if (!wanted) continue;
        // Only the full form embeds; the subset form leaves the font as it is.
        if (AEmbedType != TqzPDFFontEmbeddingType::etFull) continue;
        TqzPDDictionary* descriptor = DescriptorOf(*font);
        if (!descriptor || HasFontFile(*descriptor)) continue;
        std::string file;
        int32_t index = 0;
        if (!FindSystemFontFile(FamilyOf(name), font->IsBold(), font->IsItalic(), file, index)) continue;
        uint8_t error = fperr::kOk;
        std::unique_ptr<TqzFontProcessor> face;
        try {
            face = std::make_unique<TqzFontProcessor>(file, error, 12, 72, 72, index);
        } catch (const std::exception&) {
            face.reset();
        }
        // /FontFile2 holds one face of TrueType outlines: a collection or a
        // CFF-flavoured font cannot go there.
        if (!face || error != fperr::kOk || !face->HasTrueTypeOutlines() || face->GetFaceCount() != 1) continue;
        const std::vector<uint8_t> bytes = face->GetFontStream();
        if (bytes.empty()) continue;
        if (TqzPD8bitFont::EmbedFontFile(*this, *descriptor, bytes)) {
            font->GetBaseObject()->SetIsChanged(true);
            ++embedded;
        }
    }
    return embedded;
}
