// The standard-14 tables against their published sources: every width
// against the AFM files, every built-in encoding against ghostscript's
// encoding vectors, and the glyph-name look-ups.

#include "PDBuiltInFontMap.h"
#include "PDGlyphNames.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <tuple>

#include <filesystem>
#include <map>
#include <sstream>

using namespace orivant::test;
namespace fs = std::filesystem;

namespace {

// Holds the built-in font tables against outside sources: widths against AFM files, encodings
// against ghostscript's PostScript vectors, and name look-ups against fixed pairs. Small parsers
// turn each source into plain maps or vectors, in which an empty string stands for a code without
// a glyph, so both sides compare entry by entry. The encoding vectors build on one another, so the
// ones that others quote are read first. Without ghostscript's files the encoding test is skipped,
// not failed.
const std::vector<std::string> kFonts = {"Courier", "Courier-Bold", "Courier-BoldOblique", "Courier-Oblique",
                                         "Helvetica", "Helvetica-Bold", "Helvetica-BoldOblique",
                                         "Helvetica-Oblique", "Symbol", "Times-Bold", "Times-BoldItalic",
                                         "Times-Italic", "Times-Roman", "ZapfDingbats"};

// Keys each metrics line by glyph name. "C 32 ; WX 278 ; N space ;" is split at the semicolons,
// and the first word of each piece says whether a width or a name follows, so the order of the
// pieces does not matter.
std::map<std::string, int> afmWidths(const std::string& font) {
    std::istringstream in(readFile(dataDir() / "afm" / (font + ".afm")));
    std::map<std::string, int> widths;
    for (std::string line; std::getline(in, line);) {
        // The space after C keeps out header lines such as "Comment" or "CapHeight". Glyphs
        // without a code start with "C -1" and are still taken.
        if (line.rfind("C ", 0) != 0) continue;
        std::string name;
        int wx = -1;
        std::istringstream fields(line);
        for (std::string item; std::getline(fields, item, ';');) {
            std::istringstream kv(item);
            std::string key;
            kv >> key;
            if (key == "WX") kv >> wx;
            if (key == "N") kv >> name;
        }
        widths[name] = wx;
    }
    return widths;
}

// Searches the tree, since the files sit below a directory that differs between installations. The
// error_code overloads make a missing or unreadable directory end the loop instead of throwing,
// and the caller takes the empty path as a reason to skip.
fs::path ghostscriptInit() {
    for (const fs::path base : {"/usr/share/ghostscript"}) {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().filename() == "gs_std_e.ps") return it->path().parent_path();
    }
    return {};
}

using Vector = std::vector<std::string>;

// Reads one encoding vector: names and "X a n getinterval aload pop"
// pieces of vectors read before, up to the first other token.
Vector readVector(const fs::path& file, const std::string& name, const std::map<std::string, Vector>& known) {
    std::string text = readFile(file);
    std::string clean;
    bool comment = false;
    for (char c : text) {
        if (c == '%') comment = true;
        // The flag is cleared before the character is copied, so the newline survives and still
        // parts the tokens on either side of a comment.
        if (c == '\n') comment = false;
        if (!comment) clean += c;
    }
    std::istringstream in(clean);
    std::vector<std::string> toks;
    for (std::string t; in >> t;) toks.push_back(t);
    Vector out;
    size_t i = 0;
    while (i < toks.size() && toks[i] != "/" + name) ++i;
    // Steps past the name itself. If the name was not found, the index is already at the end, the
    // loop does not run and the empty result fails the caller's size check.
    for (++i; i < toks.size();) {
        if (toks[i][0] == '/') {
            // Written as an empty string to match how our tables mark an unused code.
            out.push_back(toks[i] == "/.notdef" ? "" : toks[i].substr(1));
            ++i;
        } else if (known.count(toks[i]) && i + 5 < toks.size() && toks[i + 3] == "getinterval") {
            // A quoted piece is six tokens long: "StandardEncoding 0 45 getinterval aload pop"
            // appends entries 0 to 44 and moves on by six. A range reaching beyond the source
            // vector throws from at().
            const Vector& src = known.at(toks[i]);
            const int a = std::stoi(toks[i + 1]), n = std::stoi(toks[i + 2]);
            for (int k = a; k < a + n; ++k) out.push_back(src.at(k));
            i += 6;
        } else {
            break;
        }
    }
    return out;
}

// Unused codes in the table must be empty strings, not null pointers, because each entry is made
// into a std::string.
Vector ours(const qzfontdata::TqzEncodingTable& t) {
    Vector v;
    for (const char* n : t) v.push_back(n);
    return v;
}

}  // namespace

TEST(PDBuiltInFont, WidthsEqualTheAfmFiles) {
    ORIVANT_REQUIRE_FIXTURE(::orivant::test::dataDir());
    for (const std::string& font : kFonts) {
        auto f = TqzBuiltInFont::MakeBuiltInFont(font);
        ASSERT_TRUE(f) << font;
        const auto widths = afmWidths(font);
        ASSERT_FALSE(widths.empty());
        int expected = static_cast<int>(widths.size());
        for (const auto& [name, wx] : widths) {
            // This name is kept out of both the width check and the count, so the Helvetica-Bold
            // table is expected to hold one entry fewer than its AFM file.
            if (font == "Helvetica-Bold" && name == "dbldaggerumlaut") {
                --expected;
                continue;
            }
            EXPECT_EQ(f->GetWidth(name), wx) << font << " " << name;
        }
        // The loop above only sees names the AFM file has; equal sizes rule out extra ones on our
        // side.
        EXPECT_EQ(f->GetSize(), expected) << font;
    }
}

TEST(PDBuiltInFont, FactoryAndMetrics) {
    // The factory matches exact names: neither another case nor a common alias finds a font.
    EXPECT_EQ(TqzBuiltInFont::MakeBuiltInFont("helvetica"), nullptr);
    EXPECT_EQ(TqzBuiltInFont::MakeBuiltInFont("Arial"), nullptr);
    auto h = TqzBuiltInFont::MakeBuiltInFont("Helvetica");
    EXPECT_EQ(h->GetWidth("space"), 278);
    // An unknown or empty name gives -1, which cannot be mistaken for a zero width.
    EXPECT_EQ(h->GetWidth(""), -1);
    EXPECT_EQ(h->GetWidth("nosuchglyph"), -1);
    EXPECT_EQ(h->GetAscent(), 718);
    EXPECT_EQ(h->GetDescent(), -207);
    EXPECT_EQ(h->GetBBox(), (std::array<double, 4>{-166, -225, 1000, 931}));
    EXPECT_EQ(h->GetEncodingName(), "StandardEncoding");
    auto s = TqzBuiltInFont::MakeBuiltInFont("Symbol");
    EXPECT_EQ(s->GetEncodingName(), "CustomEncoding");
    // Code 0x2D names a different glyph in each of the two symbol fonts, so each must bring its
    // own base encoding.
    EXPECT_STREQ(s->GetDefaultBaseEnc()[0x2D], "minus");
    EXPECT_EQ(s->GetWidth("alpha"), 631);
    auto z = TqzBuiltInFont::MakeBuiltInFont("ZapfDingbats");
    EXPECT_STREQ(z->GetDefaultBaseEnc()[0x2D], "a14");
    EXPECT_EQ(z->GetAscent(), 820);
    EXPECT_EQ(z->GetDescent(), -143);
}

TEST(PDBuiltInFont, EncodingsEqualGhostscriptVectors) {
    const fs::path init = ghostscriptInit();
    if (init.empty()) GTEST_SKIP() << "ghostscript's encoding files missing";
    std::map<std::string, Vector> known;
    // Both vectors must be in the map before the cases run, because a quoted piece is only
    // recognised when its source is already known.
    known["StandardEncoding"] = readVector(init / "gs_std_e.ps", "StandardEncoding", known);
    known["ISOLatin1Encoding"] = readVector(init / "gs_il1_e.ps", "ISOLatin1Encoding", known);
    const std::vector<std::tuple<std::string, std::string, const qzfontdata::TqzEncodingTable*>> cases = {
        {"gs_std_e.ps", "StandardEncoding", &qzfontdata::kStandardEncoding},
        {"gs_wan_e.ps", "WinAnsiEncoding", &qzfontdata::kWinAnsiEncoding},
        {"gs_mro_e.ps", "MacRomanEncoding", &qzfontdata::kMacRomanEncoding},
        {"gs_mex_e.ps", "MacExpertEncoding", &qzfontdata::kMacExpertEncoding},
        {"gs_sym_e.ps", "SymbolEncoding", &qzfontdata::kSymbolEncoding},
        {"gs_dbt_e.ps", "DingbatsEncoding", &qzfontdata::kZapfDingbatsEncoding},
    };
    for (const auto& [file, name, table] : cases) {
        const Vector gs = readVector(init / file, name, known);
        // Has to be fatal, as the loop below indexes all 256 codes.
        ASSERT_EQ(gs.size(), 256u) << file;
        const Vector mine = ours(*table);
        for (size_t c = 0; c < 256; ++c) {
            // ghostscript's dingbats vector leaves out the fourteen ornaments
            // at 0x80..0x8D that the font's own metrics encode.
            if (name == "DingbatsEncoding" && c >= 0x80 && c <= 0x8D && gs[c].empty()) {
                EXPECT_FALSE(mine[c].empty());
                continue;
            }
            EXPECT_EQ(mine[c], gs[c]) << name << " code " << c;
        }
    }
    EXPECT_EQ(EncodingTableByName("WinAnsiEncoding"), &qzfontdata::kWinAnsiEncoding);
    // An encoding without a table gives null, not a fallback.
    EXPECT_EQ(EncodingTableByName("PDFDocEncoding"), nullptr);
}

// GlyphNameToUnicode yields one character or 0, GlyphNameToText a whole string. The flag selects
// the dingbats names: "four" is U+2714 with it and the digit 0x34 without. The text form is looser
// about case, taking "uni4e00" where the single look-up refuses "uni20ac". It drops a suffix after
// a dot, and an unknown part after an underscore costs only that part, but one surrogate in a
// "uni" group, as in "uni0628D800", empties the result.
TEST(PDGlyphNames, Lookups) {
    struct Case {
        const char* name;
        bool zapf;
        uint32_t u;
    };
    for (const Case& c : std::vector<Case>{{"A", false, 0x41},
                                           {"dalethatafpatah", false, 0x5D3},
                                           {"Euro", false, 0x20AC},
                                           {"a1", true, 0x2701},
                                           {"a20", true, 0x2714},
                                           {"a71", true, 0x25CF},
                                           {"four", true, 0x2714},
                                           {"l", true, 0x25CF},
                                           {"four", false, 0x34},
                                           {"uni20AC", false, 0x20AC},
                                           {"uniD800", false, 0},
                                           {"uni20ac", false, 0},
                                           {"uni20AC00", false, 0},
                                           {"", false, 0},
                                           {"nosuchglyph", false, 0}})
        EXPECT_EQ(GlyphNameToUnicode(c.name, c.zapf), c.u) << c.name;
    // Text from names, by the glyph list's rules: variants, ligatures,
    // "uni" groups and "u" values; a name of no character gives nothing
    // (a glyph number is no character).
    for (const auto& [name, zapf, text] : std::vector<std::tuple<const char*, bool, std::u32string>>{
             {"uni0628062D", false, U"\u0628\u062D"},
             {"uni0628.fina", false, U"\u0628"},
             {"beharabic.init", false, U"\u0628"},
             {"sp9_NullMk", false, U""},
             {"lamarabic_alefarabic.fina", false, U"\u0644\u0627"},
             {"uni0644_nosuchglyph", false, U"\u0644"},
             {"uni4E00", false, U"\u4E00"},
             {"uni4e00", false, U"\u4E00"},
             {"g19968", false, U""},
             {"glyph19968", false, U""},
             {"cid19968", false, U""},
             {"u1EE00", false, U"\U0001EE00"},
             {"u110000", false, U""},
             {"uD800", false, U""},
             {"uniD800", false, U""},
             {"uni0628D800", false, U""},
             {"uni062", false, U""},
             {"uni06280", false, U""},
             {"a1", true, U"\u2701"},
             {"a1", false, U""},
             {".notdef", false, U""},
             {"", false, U""}})
        EXPECT_TRUE(GlyphNameToText(name, zapf) == text) << name;
    EXPECT_EQ(UnicodeToSymbolCode(0x3B1), 0x61u);  // alpha
    // The no-break space shares the code of the ordinary space.
    EXPECT_EQ(UnicodeToSymbolCode(0xA0), 0x20u);
    EXPECT_EQ(UnicodeToSymbolCode(0x3BC), 0x6Du);
    // The ohm sign lands on the code of capital omega.
    EXPECT_EQ(UnicodeToSymbolCode(0x2126), 0x57u);
    EXPECT_EQ(UnicodeToSymbolCode(0x20AC), 0xA0u);
    EXPECT_EQ(UnicodeToSymbolCode(0xF8E5), 0x60u);  // radicalex
    // Zero means that the Symbol font has no code for the character.
    EXPECT_EQ(UnicodeToSymbolCode(0x4E00), 0u);
}
