// Embedding the installed files of TrueType fonts a document names without
// carrying them: which fonts each form of the call takes, which file each
// gets (against fc-match), and what is left alone (fonts with files, Type 1
// and composite fonts, fonts without a descriptor or without a match).

#include "DocumentFixtures.h"
#include "FontEmbedFixture.h"
#include "PD8bitFont.h"
#include "PDBaseDoc.h"
#include "PDDictionary.h"
#include "PDNumber.h"
#include "PDStream.h"
#include "qzFont.h"

#include <gtest/gtest.h>

#include <map>

using namespace orivant::test;
namespace fs = std::filesystem;

namespace {

// Null covers three cases: the object is not a dictionary, it has no /FontDescriptor, or that
// entry is not a dictionary.
TqzPDDictionary* Descriptor(TqzPDDocument& ADoc, int AFontObject) {
    auto* font = dynamic_cast<TqzPDDictionary*>(ADoc.GetBaseDoc()->GetObject(AFontObject));
    return font ? dynamic_cast<TqzPDDictionary*>(font->LookUp("FontDescriptor")) : nullptr;
}

// The decoded bytes of the descriptor's /FontFile2; empty without one.
std::string FontFile2(TqzPDDocument& ADoc, int AFontObject) {
    TqzPDDictionary* desc = Descriptor(ADoc, AFontObject);
    auto* file = desc ? dynamic_cast<TqzPDStream*>(desc->LookUp("FontFile2")) : nullptr;
    if (!file) return {};
    std::string bytes;
    // The same stream may be read more than once, as when a test asks for the size and then the
    // content, so each read starts with a reset.
    file->Reset();
    std::vector<uint8_t> chunk(1 << 16);
    // The buffer keeps its 64 KiB size while the last read may fill only part of it, so just the
    // first got bytes are appended; a read of zero ends the loop.
    for (uint32_t got; (got = file->Read(chunk)) > 0;) bytes.append(chunk.begin(), chunk.begin() + got);
    return bytes;
}

// The base fonts that have a /FontFile2 now.
std::set<std::string> WithFile(TqzPDDocument& ADoc, const FontEmbedFixture& AFixture) {
    std::set<std::string> names;
    // Fonts of the kind "embedded" carry a file before any call, so they are left out; otherwise
    // they would turn up in every result. A /FontFile2 that decodes to nothing counts as no file.
    for (const auto& f : AFixture.Fonts)
        if (f.Kind != "embedded" && !FontFile2(ADoc, f.Object).empty()) names.insert(f.Key);
    return names;
}

}  // namespace

TEST(PDDocumentFontEmbed, WhichFontsEachCallTakes) {
    const FontEmbedFixture fixture = MakeFontEmbedFixture(true);
    // Each row gives the arguments of one call and the keys of the fonts that must gain a file by
    // it; an empty set means the call must leave the document's fonts without new files.
    const struct {
        const char* what;
        std::string name;
        int styles;
        TqzPDFFontEmbeddingType type;
        std::set<std::string> embedded;
    } cases[] = {
        {"every font, in full", "", 0, TqzPDFFontEmbeddingType::etFull, {"F1", "F2", "F3", "F4", "F5"}},
        {"the subset form embeds nothing", "", 0, TqzPDFFontEmbeddingType::etSubset, {}},
        {"none embeds nothing", "", 0, TqzPDFFontEmbeddingType::etNone, {}},
        {"Arial, regular", "Arial", 0, TqzPDFFontEmbeddingType::etFull, {"F1"}},
        {"Arial, bold (Arial,Bold cleans to Arial)", "Arial", fsBold, TqzPDFFontEmbeddingType::etFull, {"F5"}},
        {"Arial, italic: none is", "Arial", fsItalic, TqzPDFFontEmbeddingType::etFull, {}},
        {"the cleaned name", "TimesNewRoman", 0, TqzPDFFontEmbeddingType::etFull, {"F2"}},
        {"blanks are not in cleaned names", "Courier New", 0, TqzPDFFontEmbeddingType::etFull, {}},
        {"a style without a name", "", fsBold, TqzPDFFontEmbeddingType::etFull, {}},
        {"a font no installed font stands for", "NoSuchFontAnywhere", 0, TqzPDFFontEmbeddingType::etFull, {}},
        {"a font with its file", "DejaVuSansMono", 0, TqzPDFFontEmbeddingType::etFull, {}},
    };
    for (const auto& c : cases) {
        // Embedding changes the document, so every row loads its own; the first row alone would
        // leave F1 to F5 with files and nothing for the later rows to take.
        auto doc = LoadBytes(fixture.Bytes);
        // The returned count must agree with the files found afterwards: "Arial" with fsBold gives
        // 1 and the set {F5}, "Arial" with fsItalic gives 0 and an empty set.
        const int count = doc->EmbedUsedTrueTypeFonts(c.name, c.styles, c.type);
        EXPECT_EQ(WithFile(*doc, fixture), c.embedded) << c.what;
        EXPECT_EQ(count, static_cast<int>(c.embedded.size())) << c.what;
        // A second call finds every font it could take with its file already.
        EXPECT_EQ(doc->EmbedUsedTrueTypeFonts(c.name, c.styles, c.type), 0) << c.what;
    }
    // The call with its default arguments embeds nothing, although the same empty name and zero
    // styles take five fonts once etFull is asked for.
    auto doc = LoadBytes(fixture.Bytes);
    doc->EmbedUsedTrueTypeFonts();
    EXPECT_TRUE(WithFile(*doc, fixture).empty());
}

// Each font gets the file fontconfig matches for its family and style
// (fc-match under the same configuration), whole, with /Length1.
TEST(PDDocumentFontEmbed, TheFileIsFontconfigsMatch) {
    ORIVANT_REQUIRE_TOOL("fc-match");
    const FontEmbedFixture fixture = MakeFontEmbedFixture();
    auto doc = LoadBytes(fixture.Bytes);
    // All five must be embedded before the comparison below means anything, hence an assertion
    // that ends the test.
    ASSERT_EQ(doc->EmbedUsedTrueTypeFonts({}, 0, TqzPDFFontEmbeddingType::etFull), 5);
    // The families are spelled with their blanks, as fontconfig knows them, not in the cleaned
    // form the embedding call matches by; bold is asked for with the ":bold" suffix.
    const std::map<std::string, std::string> patterns = {{"F1", "Arial"},
                                                         {"F2", "Times New Roman"},
                                                         {"F3", "Courier New"},
                                                         {"F4", "DejaVu Sans"},
                                                         {"F5", "Arial:bold"}};
    for (const auto& f : fixture.Fonts) {
        auto it = patterns.find(f.Key);
        // Fixture fonts without a pattern are not expected to get a file and are passed over.
        if (it == patterns.end()) continue;
        // The format prints the bare path with no line end, so the output can be opened as a file
        // name as it stands.
        const auto r = run({"fc-match", "-f", "%{file}", it->second});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string expected = readFile(r.out);
        // The sizes are compared first because a mismatch then prints two short numbers; the
        // content goes through a plain truth check, which keeps whole font files out of the
        // failure message.
        EXPECT_EQ(FontFile2(*doc, f.Object).size(), expected.size()) << f.BaseFont << " " << r.out;
        EXPECT_TRUE(FontFile2(*doc, f.Object) == expected) << f.BaseFont << " " << r.out;
        TqzPDDictionary* desc = Descriptor(*doc, f.Object);
        auto* file = dynamic_cast<TqzPDStream*>(desc->LookUp("FontFile2"));
        ASSERT_NE(file, nullptr);
        int32_t length1 = 0;
        // /Length1 states the length of the decoded font program, so it is held against the size
        // of the installed file and not against the stored length of the stream.
        ASSERT_TRUE(PDIntegerValue(file->GetDict()->LookUp("Length1"), length1));
        EXPECT_EQ(length1, static_cast<int32_t>(expected.size())) << f.BaseFont;
    }
}

// The engine's step on its own: a new numbered stream entered in the
// document; nothing for an empty file.
TEST(PDDocumentFontEmbed, EmbedFontFile) {
    const FontEmbedFixture fixture = MakeFontEmbedFixture();
    auto doc = LoadBytes(fixture.Bytes);
    TqzPDDictionary* desc = Descriptor(*doc, fixture.Fonts[0].Object);
    ASSERT_NE(desc, nullptr);
    // Taken before both calls: the empty one must leave this number as it is, the one with bytes
    // must raise it by exactly one.
    const int32_t last = doc->GetLastObjectNumber();
    EXPECT_EQ(TqzPD8bitFont::EmbedFontFile(*doc, *desc, {}), nullptr);
    EXPECT_EQ(desc->LookUp("FontFile2"), nullptr);
    EXPECT_EQ(doc->GetLastObjectNumber(), last);
    // Five bytes are no complete font; the step is expected to store what it is given without
    // needing a usable font program.
    const std::vector<uint8_t> bytes = {0, 1, 0, 0, 42};
    TqzPDStream* file = TqzPD8bitFont::EmbedFontFile(*doc, *desc, bytes);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(static_cast<int32_t>(file->GetObjNumber()), last + 1);
    EXPECT_EQ(doc->GetLastObjectNumber(), last + 1);
    // The descriptor's entry and the lookup by object number must both lead to the returned stream
    // itself, not to a copy.
    EXPECT_EQ(desc->LookUp("FontFile2"), file);
    EXPECT_EQ(doc->GetBaseDoc()->GetObject(last + 1), file);
}

// Separators (commas, hyphens, blanks) and the words bold and italic in either case are dropped,
// the rest stays: "Arial-BoldItalicMT" keeps its "MT". "Bo-ld" gives an empty name, which shows
// that the separators go first: without the hyphen it reads "Bold", and that is then removed.
TEST(PDDocumentFontEmbed, CleanFontName) {
    const std::pair<const char*, const char*> cases[] = {
        {"Arial,Bold", "Arial"},         {"Times New Roman", "TimesNewRoman"}, {"Arial-BoldItalicMT", "ArialMT"},
        {"CourierNew,bolditalic", "CourierNew"}, {"", ""}, {"BOLDITALIC", ""}, {"Bo-ld", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(TqzPDDocument::CleanFontName(in), out) << in;
}
