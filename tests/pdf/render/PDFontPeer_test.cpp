// Fonts of real files against poppler's pdffonts: the font type and the
// embedded flag of every font the tool lists in the corpus.

#include "OpenDocument.h"
#include "PDBaseDoc.h"
#include "PDDictionary.h"
#include "PDFont.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace orivant::test;

namespace {

// Takes pdffonts' table for each corpus file, cuts it into columns, and loads every listed font
// object through our own reader to compare type and embedding. The object number ties a row to our
// font, so rows without one are passed over. Type names must be spelled exactly as the tool prints
// them, since they are compared as strings. Files that either side cannot read are skipped, and
// the final count keeps the test from passing on nothing.
const char* PopplerTypeName(TqzPDFontType t) {
    switch (t) {
    case TqzPDFontType::Type1: return "Type 1";
    case TqzPDFontType::Type1C: return "Type 1C";
    case TqzPDFontType::Type1COT: return "Type 1C (OT)";
    case TqzPDFontType::Type3: return "Type 3";
    case TqzPDFontType::TrueType: return "TrueType";
    case TqzPDFontType::TrueTypeOT: return "TrueType (OT)";
    case TqzPDFontType::CIDType0: return "CID Type 0";
    case TqzPDFontType::CIDType0C: return "CID Type 0C";
    case TqzPDFontType::CIDType0COT: return "CID Type 0C (OT)";
    case TqzPDFontType::CIDType2: return "CID TrueType";
    case TqzPDFontType::CIDType2OT: return "CID TrueType (OT)";
    default: return "unknown";
    }
}

std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(' ');
    // An all-blank cell has no first character, and substr would throw on npos.
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

struct PeerFont {
    std::string name, type;
    bool embedded = false;
    // Stays zero when the last column does not begin with a number.
    uint32_t object = 0;
};

std::vector<PeerFont> pdffonts(const std::filesystem::path& file) {
    std::vector<PeerFont> fonts;
    const CommandResult r = run({"pdffonts", file.string()});
    if (r.exitCode != 0) return fonts;
    std::istringstream in(r.out);
    std::string header, dashes, line;
    std::getline(in, header);
    std::getline(in, dashes);
    // Column starts from the dashes line.
    std::vector<size_t> starts{0};
    // A column starts at each dash that follows a space: "--- ---" gives 0 and 4. The loop begins
    // at 1, so column 0 is seeded above.
    for (size_t i = 1; i < dashes.size(); ++i)
        if (dashes[i - 1] == ' ' && dashes[i] == '-') starts.push_back(i);
    // The object number is read from the seventh column, index 6.
    if (starts.size() < 7) return fonts;
    while (std::getline(in, line)) {
        // Also keeps the substr calls below within the line, as they throw past its end.
        if (line.size() < starts[6]) continue;
        PeerFont f;
        f.name = Trim(line.substr(0, starts[1]));
        f.type = Trim(line.substr(starts[1], starts[2] - starts[1]));
        f.embedded = Trim(line.substr(starts[3], starts[4] - starts[3])) == "yes";
        std::istringstream id(line.substr(starts[6]));
        id >> f.object;
        fonts.push_back(f);
    }
    return fonts;
}

}  // namespace

TEST(PDFontPeer, TypeAndEmbeddingEqualPdffonts) {
    ORIVANT_REQUIRE_FIXTURE(::orivant::test::corpusDir());
    ORIVANT_REQUIRE_TOOL("pdffonts");
    int compared = 0;
    for (const auto& file : corpusFiles()) {
        const auto peer = pdffonts(file);
        if (peer.empty()) continue;
        std::unique_ptr<TqzPDDocument> doc;
        try {
            doc = OpenDocument(file);
        } catch (const std::exception&) {
            continue;
        }
        for (const PeerFont& p : peer) {
            if (p.object == 0) continue;
            TqzPDBaseObject* obj = doc->GetBaseDoc()->GetObject(p.object);
            // Must stop the test here, because the cast below relies on a dictionary.
            ASSERT_TRUE(obj && obj->IsDict()) << file << " " << p.object;
            auto font = TqzPDFont::MakeFont(doc.get(), "F", static_cast<TqzPDDictionary*>(obj));
            ASSERT_TRUE(font) << file << " " << p.name;
            EXPECT_EQ(PopplerTypeName(font->GetFontType()), p.type) << file.filename() << " " << p.name;
            // A Type 3 font's glyphs are always in the file.
            const bool embedded = font->GetFontType() == TqzPDFontType::Type3 ||
                                  font->GetEmbeddingType() != TqzPDFFontEmbeddingType::etNone;
            EXPECT_EQ(embedded, p.embedded)
                << file.filename() << " " << p.name;
            ++compared;
        }
    }
    EXPECT_GT(compared, 150);
}
