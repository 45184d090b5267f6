// Every shown string of the corpus, walked with GetNextChar as the
// interpreter meets it, against the glyphs mutool trace reports for the
// same page in the same order: the glyph the outliner draws (by the face's
// glyph name, or by index where the face keeps no names, as mutool prints
// it) and the advance.
//
// Advances of simple fonts follow the file's /Widths, which writers round
// (to whole glyph units, sometimes to a tenth), while mutool reports the
// face's own advance wherever the two are that close. A simple-font advance
// is right when it equals the /Widths entry and mutool's lies within that
// entry's rounding; composite fonts must agree within 0.0001.

#include "FontOutliner.h"
#include "FontProcessor.h"
#include "MiniPdf.h"
#include "OpenDocument.h"
#include "PDArray.h"
#include "PDBaseDoc.h"
#include "PDDictionary.h"
#include "PDDictResources.h"
#include "PDExportDevice.h"
#include "PDFont.h"
#include "PDNumber.h"
#include "PDState.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <sstream>

using namespace orivant::test;

namespace {

struct Theirs {
    std::string font, glyph;
    double adv = 0;
};

struct Ours {
    std::string font, glyph;
    double adv = 0;
    bool cid = false, type3 = false, substitute = false, named = false;
    std::optional<double> width;  // the /Widths entry of the code, in glyph units
    double widthUnit = 1;         // the precision it is written with
    double faceAdvance = NAN;     // the drawn glyph's advance in the face itself
    double faceUnit = 1;          // one design unit of the face, in glyph units
    std::string where;
};

std::string Attr(const std::string& line, const std::string& name) {
    const std::string key = " " + name + "=\"";
    const auto p = line.find(key);
    if (p == std::string::npos) return {};
    const auto e = line.find('"', p + key.size());
    return line.substr(p + key.size(), e - p - key.size());
}

bool HasAttr(const std::string& line, const std::string& name) {
    return line.find(" " + name + "=\"") != std::string::npos;
}

// The glyphs of every page in drawing order. A span mutool repeats for
// the stroke or clip of a text it has just filled (render modes 2 and 4 to
// 6) is one showing, as are the extra Unicode characters of one glyph
// (entries without a glyph).
std::map<int, std::vector<Theirs>> MutoolGlyphs(const std::filesystem::path& file) {
    std::map<int, std::vector<Theirs>> pages;
    const CommandResult r = run({"mutool", "trace", file.string()});
    std::istringstream in(r.out);
    int page = 0;
    std::string font;
    std::vector<std::string> block, previous;
    std::vector<Theirs> blockGlyphs;
    std::string kind, previousKind;
    bool inText = false, previousJustEnded = false;
    for (std::string line; std::getline(in, line);) {
        const auto start = line.find_first_not_of(' ');
        const std::string_view l = start == std::string::npos ? std::string_view() : std::string_view(line).substr(start);
        if (l.starts_with("<page ")) {
            page = std::atoi(Attr(line, "number").c_str());
            previous.clear();
            previousJustEnded = false;
            continue;
        }
        const bool textStart = l.starts_with("<fill_text") || l.starts_with("<stroke_text") ||
                               l.starts_with("<clip_text") || l.starts_with("<clip_stroke_text") ||
                               l.starts_with("<ignore_text");
        const bool textEnd = l.starts_with("</fill_text") || l.starts_with("</stroke_text") ||
                             l.starts_with("</clip_text") || l.starts_with("</clip_stroke_text") ||
                             l.starts_with("</ignore_text");
        if (textStart) {
            inText = true;
            kind = std::string(l.substr(0, l.find(' ')));
            block.clear();
            blockGlyphs.clear();
        } else if (textEnd) {
            inText = false;
            const bool repeat = previousJustEnded && kind != previousKind && block == previous;
            if (!repeat) pages[page].insert(pages[page].end(), blockGlyphs.begin(), blockGlyphs.end());
            previous = block;
            previousKind = kind;
            previousJustEnded = true;
            continue;
        } else if (inText && l.starts_with("<span ")) {
            font = Attr(line, "font");
            block.push_back(line);
        } else if (inText && l.starts_with("<g ")) {
            block.push_back(line);
            if (!HasAttr(line, "glyph")) continue;
            blockGlyphs.push_back({font, Attr(line, "glyph"), std::atof(Attr(line, "adv").c_str())});
        }
        if (!textStart && !textEnd && !inText && !l.empty()) previousJustEnded = false;
    }
    return pages;
}

// Fonts are named alike when one name, without its subset tag, begins the
// other (mutool shortens long names and names a composite font by its
// descendant).
bool SameFont(std::string a, std::string b) {
    auto strip = [](std::string& s) {
        if (s.size() > 7 && s[6] == '+') s.erase(0, 7);
    };
    strip(a);
    strip(b);
    return a.empty() || b.empty() || a.starts_with(b) || b.starts_with(a);
}

// The /Widths entry of a simple font's code and the unit it is written in.
std::optional<double> WidthsEntry(TqzPDFont& AFont, int ACode, double& AUnit) {
    TqzPDDictionary* dict = AFont.GetBaseObject();
    auto* widths = dict ? dynamic_cast<TqzPDArray*>(dict->LookUp("Widths")) : nullptr;
    double first = 0;
    if (!widths || !PDNumberValue(dict->LookUp("FirstChar"), first)) return std::nullopt;
    double w = 0;
    const int at = ACode - static_cast<int>(first);
    if (at < 0 || at >= widths->GetLength() || !PDNumberValue(widths->Get(at), w)) return std::nullopt;
    AUnit = 1;
    while (AUnit > 1e-4 && std::fabs(w / AUnit - std::round(w / AUnit)) > 1e-6) AUnit /= 10;
    return w;
}

// Walks each shown string with GetNextChar and asks the outliner which
// glyph it draws, the way the image device does.
class GlyphTraceDevice : public TqzPDExportDevice {
public:
    // Strings come through BeginString, so glyph by glyph.
    explicit GlyphTraceDevice(std::string AWhere) : FWhere(std::move(AWhere)) { FUseDrawChar = true; }
    std::vector<Ours> Glyphs;

    void BeginString(TqzPDState& State, std::string_view Str) override {
        TqzPDFont* font = State.GetFont();
        if (!font) return;
        const bool type3 = font->GetFontType() == TqzPDFontType::Type3;
        const bool vertical = font->WritingMode() == TqzWritingMode::wmVertical;
        for (size_t i = 0; i < Str.size();) {
            TqzNextChar c;
            font->GetNextChar(Str, i, c);
            const int byte = static_cast<uint8_t>(Str[i]);
            Ours g;
            g.font = font->GetOrginalName();
            g.cid = font->IsCIDFont();
            g.type3 = type3;
            g.named = !c.CharName.empty();
            g.adv = vertical ? std::fabs(c.Dy) : c.Dx * (type3 ? font->GetFontMatrix().GetM11() : 1);
            g.where = FWhere + " " + font->GetOrginalName() + " code " + std::to_string(c.Code) +
                      (c.CharName.empty() ? "" : " /" + c.CharName);
            if (type3) {
                g.glyph = std::to_string(byte);
            } else {
                uint64_t key = 0;
                uint32_t gid = 0;
                FOutliner.Identify(State, static_cast<uint32_t>(c.Code), c.CharName, key, gid);
                bool embedded = false;
                TqzFontProcessor* face = FOutliner.GetProcessor(key, &embedded);
                g.substitute = !embedded;
                if (face) {
                    const std::string name = face->GlyphName(gid);
                    g.glyph = name.empty() ? std::to_string(gid) : name;
                    g.faceAdvance = face->GlyphAdvance(gid);
                    if (const uint32_t upem = face->FaceUnitsPerEm()) g.faceUnit = 1000.0 / upem;
                }
                if (!g.cid) g.width = WidthsEntry(*font, byte, g.widthUnit);
            }
            Glyphs.push_back(std::move(g));
            i += static_cast<size_t>(std::max(1, c.Processed));
        }
    }

private:
    std::string FWhere;
    TqzFontOutliner FOutliner;
};

// True when an /ExtGState of the page's resources sets the font, which gs
// leaves to Tf here (it takes the opacities alone).
bool GStateSetsFont(TqzPDPage& APage) {
    auto* res = dynamic_cast<TqzPDDictResources*>(APage.GetResource());
    TqzPDDictionary* dict = res ? res->GetDict() : nullptr;
    auto* states = dict ? dynamic_cast<TqzPDDictionary*>(dict->LookUp("ExtGState")) : nullptr;
    for (int32_t i = 0; states && i < states->GetLength(); ++i) {
        auto* gs = dynamic_cast<TqzPDDictionary*>(states->GetValue(i));
        if (gs && gs->LookUp("Font")) return true;
    }
    return false;
}

struct Tally {
    int glyphs = 0, same = 0;
    int advances = 0, advancesExact = 0, advancesFair = 0, byFaceAdvance = 0;
};

// Our walk of every page of a file against mutool's, glyph by glyph; each
// disagreement is noted.
class TraceComparison {
public:
    Tally simple, cid, type3;
    int substituted = 0, unnamed = 0, pages = 0, fontByGState = 0, reported = 0;
    std::ostringstream report;
    std::vector<Ours> lastPage;  // our glyphs of the last page compared
    bool glyphsOnly = false;     // fixtures whose widths are not the faces' own

    void File(const std::filesystem::path& file) {
        std::unique_ptr<TqzPDDocument> doc;
        try {
            doc = OpenDocument(file);
        } catch (const std::exception&) {
            return;
        }
        const auto theirs = MutoolGlyphs(file);
        for (int p = 1; p <= doc->PageCount(); ++p) {
            const std::string where = file.filename().string() + " p" + std::to_string(p);
            GlyphTraceDevice dev(where);
            TqzPDPage* page = doc->GetPage(p);
            RenderPage(*doc, p, dev, 72);
            lastPage = dev.Glyphs;
            const auto tp = theirs.find(p);
            Page(*page, where, dev.Glyphs, tp == theirs.end() ? std::vector<Theirs>() : tp->second);
        }
    }

    void Print() const {
        std::printf("pages %d (%d left out: font set by gs); simple glyphs %d/%d, advances %d/%d (within 0.0001: "
                    "%d, rest the face's own advance against /Widths: %d; %d unnamed codes without widths); "
                    "composite glyphs %d/%d (%d more drawn by a stand-in face), advances %d/%d (within 0.0001: "
                    "%d); Type 3 glyphs %d/%d, advances %d/%d\n",
                    pages, fontByGState, simple.same, simple.glyphs, simple.advancesFair, simple.advances,
                    simple.advancesExact, simple.byFaceAdvance, unnamed, cid.same, cid.glyphs, substituted,
                    cid.advancesFair, cid.advances, cid.advancesExact, type3.same, type3.glyphs,
                    type3.advancesExact, type3.advances);
    }

private:
    void Note(const std::string& s) {
        if (++reported <= 60) report << s << "\n";
    }

    void Page(TqzPDPage& page, const std::string& where, const std::vector<Ours>& ours,
              const std::vector<Theirs>& t) {
        if (ours.empty() && t.empty()) return;
        if (GStateSetsFont(page)) {
            ++fontByGState;
            return;
        }
        ++pages;
        // Our page content is mutool's glyph list or the start of it
        // (mutool goes on with the annotations' appearances).
        auto* annots = dynamic_cast<TqzPDArray*>(page.GetDict()->LookUp("Annots"));
        const bool mayHaveMore = annots && annots->GetLength() > 0;
        EXPECT_TRUE(ours.size() == t.size() || (ours.size() < t.size() && mayHaveMore))
            << where << ": " << ours.size() << " glyphs, mutool " << t.size();
        for (size_t i = 0; i < ours.size() && i < t.size(); ++i) {
            const Ours& o = ours[i];
            const Theirs& m = t[i];
            if (!SameFont(o.font, m.font)) {
                ADD_FAILURE() << where << " glyph " << i << ": out of step, font " << o.font << ", mutool "
                              << m.font;
                return;
            }
            Glyph(o, m);
        }
    }

    void Glyph(const Ours& o, const Theirs& m) {
        Tally& tally = o.type3 ? type3 : o.cid ? cid : simple;
        // A face standing in for a composite font numbers its glyphs and
        // sizes them its own way (mutool reports its stand-in's advance,
        // though it places glyphs by the file's widths).
        if (o.cid && o.substitute) {
            ++substituted;
            return;
        }
        ++tally.glyphs;
        if (o.glyph == m.glyph) ++tally.same;
        else Note(o.where + ": glyph " + o.glyph + ", mutool " + m.glyph);
        // A code that names no glyph of a standard font without /Widths has
        // no width anywhere (the metrics list none for .notdef): we do not
        // move, mutool moves by its stand-in's .notdef.
        if (glyphsOnly) return;
        if (!o.cid && !o.type3 && !o.width && !o.named) {
            ++unnamed;
            return;
        }
        ++tally.advances;
        const bool exact = std::fabs(o.adv - m.adv) <= 0.0001 + 1e-9;
        tally.advancesExact += exact;
        // Otherwise mutool's number must be the face's own advance, a whole
        // number of design units, while ours is the file's width of the same
        // glyph, written to its own precision (writers truncate or round):
        // the two lie within one unit of each of them.
        const bool faceOwn = std::fabs(m.adv - o.faceAdvance) <= 2e-7;
        bool fair = exact;
        if (!exact && o.width) {
            const double w = *o.width / 1000;
            fair = std::fabs(o.adv - w) <= 1e-12 && std::fabs(m.adv - w) < (o.widthUnit + o.faceUnit) * 0.001 &&
                   faceOwn;
        } else if (!exact && o.cid) {
            fair = std::fabs(o.adv - m.adv) < (1 + o.faceUnit) * 0.001 && faceOwn;
        }
        tally.byFaceAdvance += !exact && fair;
        tally.advancesFair += fair;
        if (!fair) {
            std::ostringstream s;
            s.precision(9);
            s << o.where << ": advance " << o.adv << ", mutool " << m.adv << ", face " << o.faceAdvance
              << (o.width ? ", /Widths " + std::to_string(*o.width) : std::string());
            Note(s.str());
        }
    }
};

// A one-page file showing AHexText in font 5: a simple font of the given
// subtype and dictionary extras, descriptor 6 with the given flags, and
// the font program as stream 7 under the given /FontFile key.
std::string FontFixture(const std::string& ASubtype, const std::string& AFontExtras, int AFlags,
                        const std::string& AFileKey, const std::string& AFileDictOpen, const std::string& AProgram,
                        const std::string& AHexText) {
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 50] /Resources << /Font << /F1 5 0 R >> >> "
            "/Contents 4 0 R >>");
    pdf.addStream("<<", "BT /F1 20 Tf 10 10 Td <" + AHexText + "> Tj ET");
    pdf.add("<< /Type /Font /Subtype /" + ASubtype + " /BaseFont /AAAAAA+Fixture /FontDescriptor 6 0 R " +
            AFontExtras + " >>");
    pdf.add("<< /Type /FontDescriptor /FontName /AAAAAA+Fixture /Flags " + std::to_string(AFlags) +
            " /FontBBox [-200 -300 1100 1000] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 "
            "/StemV 80 /" + AFileKey + " 7 0 R >>");
    pdf.addStream(AFileDictOpen, AProgram);
    return pdf.bytes();
}

// A Type 1 program whose own encoding puts B at 65 and A at 66, embedded
// in a one-page file with the given descriptor flags and /Encoding entry,
// showing "ABC".
std::string Type1Fixture(int AFlags, const std::string& AEncoding) {
    std::string program = readFile("/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1");
    const std::string standard = "/Encoding StandardEncoding def";
    const auto at = program.find(standard);
    if (at == std::string::npos) return {};
    program.replace(at, standard.size(),
                    "/Encoding 256 array 0 1 255 {1 index exch /.notdef put} for dup 65 /B put dup 66 /A put "
                    "dup 67 /C put readonly def");
    return FontFixture("Type1", "/FirstChar 65 /LastChar 67 /Widths [667 667 722] " + AEncoding, AFlags, "FontFile",
                       "<< /Length1 " + std::to_string(program.size()) + " /Length2 0 /Length3 0", program, "414243");
}

// A TrueType program whose character maps are replaced by the given ones:
// each a (platform, encoding) pair with its code-to-glyph pairs (the codes
// of an Apple Roman map below 256). The new 'cmap' table goes at the end
// of the file and the table directory points there.
struct CharMap {
    uint16_t platform, encoding;
    std::vector<std::pair<uint32_t, uint32_t>> codes;
};

std::string WithCharMaps(std::string AProgram, const std::vector<CharMap>& AMaps) {
    auto put16 = [](std::string& s, uint32_t v) {
        s.push_back(char(v >> 8));
        s.push_back(char(v));
    };
    auto put32 = [&](std::string& s, uint32_t v) {
        put16(s, v >> 16);
        put16(s, v & 0xFFFF);
    };
    std::vector<std::string> subtables;
    for (const CharMap& m : AMaps) {
        std::string t;
        if (m.platform == 1) {  // format 0: one glyph byte per code
            std::string glyphs(256, '\0');
            for (auto [code, gid] : m.codes) glyphs[code] = char(gid);
            put16(t, 0);
            put16(t, 262);
            put16(t, 0);
            t += glyphs;
        } else {  // format 4: one segment per code, then the closing one
            auto codes = m.codes;
            std::sort(codes.begin(), codes.end());
            const uint32_t segs = uint32_t(codes.size()) + 1;
            put16(t, 4);
            put16(t, 16 + segs * 8);
            put16(t, 0);
            put16(t, segs * 2);
            uint32_t p = 1, e = 0;
            while (p * 2 <= segs) p *= 2, ++e;
            put16(t, p * 2);
            put16(t, e);
            put16(t, segs * 2 - p * 2);
            for (auto [code, gid] : codes) put16(t, code);
            put16(t, 0xFFFF);
            put16(t, 0);
            for (auto [code, gid] : codes) put16(t, code);
            put16(t, 0xFFFF);
            for (auto [code, gid] : codes) put16(t, (gid - code) & 0xFFFF);
            put16(t, 1);
            for (uint32_t i = 0; i < segs; ++i) put16(t, 0);
        }
        subtables.push_back(t);
    }
    std::string cmap;
    put16(cmap, 0);
    put16(cmap, uint32_t(AMaps.size()));
    uint32_t offset = 4 + 8 * uint32_t(AMaps.size());
    for (size_t i = 0; i < AMaps.size(); ++i) {
        put16(cmap, AMaps[i].platform);
        put16(cmap, AMaps[i].encoding);
        put32(cmap, offset);
        offset += uint32_t(subtables[i].size());
    }
    for (const std::string& t : subtables) cmap += t;
    while (AProgram.size() % 4) AProgram.push_back('\0');
    const uint32_t at = uint32_t(AProgram.size());
    AProgram += cmap;
    const auto u16 = [&](size_t o) { return uint32_t(uint8_t(AProgram[o])) << 8 | uint8_t(AProgram[o + 1]); };
    for (uint32_t i = 0, n = u16(4); i < n; ++i) {
        const size_t entry = 12 + 16 * size_t(i);
        if (AProgram.compare(entry, 4, "cmap") != 0) continue;
        std::string fields;
        put32(fields, at);
        put32(fields, uint32_t(cmap.size()));
        AProgram.replace(entry + 8, 8, fields);
    }
    return AProgram;
}

// A one-page file showing AText in an embedded TrueType program.
std::string TrueTypeFixture(const std::string& AProgram, int AFlags, const std::string& AEncoding,
                            const std::string& AText) {
    std::string widths;
    for (int c = 0; c < 256; ++c) widths += " 600";
    return FontFixture("TrueType", "/FirstChar 0 /LastChar 255 /Widths [" + widths + "] " + AEncoding, AFlags,
                       "FontFile2", "<< /Length1 " + std::to_string(AProgram.size()), AProgram, AText);
}

// One table of an OpenType file ("" when it has none).
std::string SfntTable(const std::string& AFile, std::string_view ATag) {
    const auto u32 = [&](size_t o) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | uint8_t(AFile[o + i]);
        return v;
    };
    if (AFile.size() < 12) return {};
    const uint32_t n = u32(4) >> 16;
    for (uint32_t i = 0; i < n && 12 + 16 * size_t(i + 1) <= AFile.size(); ++i) {
        const size_t entry = 12 + 16 * size_t(i);
        if (AFile.compare(entry, 4, ATag) != 0) continue;
        const size_t at = u32(entry + 8), length = u32(entry + 12);
        return at + length <= AFile.size() ? AFile.substr(at, length) : std::string();
    }
    return {};
}

// A one-page file showing AText (hex) in a Type 1 font over a /FontFile3
// program of the given subtype.
std::string FontFile3Fixture(const std::string& AProgram, const char* AFileSubtype, int AFlags,
                             const std::string& AEncoding, const std::string& AText) {
    return FontFixture("Type1", AEncoding, AFlags, "FontFile3", std::string("<< /Subtype /") + AFileSubtype, AProgram,
                       AText);
}

// A hand-made file against mutool trace, and the glyphs we draw against
// the ones the case expects (so that agreement cannot be vacuous).
void ExpectGlyphs(const std::filesystem::path& AFile, const std::string& AName,
                  const std::vector<std::string>& AWant, bool AGlyphsOnly) {
    TraceComparison compare;
    compare.glyphsOnly = AGlyphsOnly;
    compare.File(AFile);
    EXPECT_EQ(compare.reported, 0) << AName << "\n" << compare.report.str();
    std::vector<std::string> ours;
    for (const Ours& o : compare.lastPage) ours.push_back(o.glyph);
    EXPECT_EQ(ours, AWant) << AName;
}

}  // namespace

TEST(PDFontTrace, GlyphsAndAdvancesEqualMutoolTrace) {
    ORIVANT_REQUIRE_FIXTURE(::orivant::test::corpusDir());
    ORIVANT_REQUIRE_TOOL("mutool");
    const auto files = corpusFiles();
    ASSERT_FALSE(files.empty()) << "missing fixture: no PDF in the corpus";
    TraceComparison compare;
    for (const auto& file : files) compare.File(file);
    compare.Print();
    EXPECT_EQ(compare.reported, 0) << compare.report.str();
}

// An embedded Type 1 program draws by its own encoding wherever the file
// gives no base encoding, symbolic or not, and under /Differences.
TEST(PDFontTrace, Type1ProgramEncodingAsMutoolDraws) {
    ORIVANT_REQUIRE_TOOL("mutool");
    if (!std::filesystem::exists("/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1"))
        GTEST_SKIP() << "fonts-urw-base35 missing";
    TempDir dir;
    const struct Case {
        const char* name;
        int flags;
        const char* encoding;
        std::vector<std::string> want;
    } cases[] = {
        {"symbolic", 4, "", {"B", "A", "C"}},
        {"non-symbolic", 32, "", {"B", "A", "C"}},
        {"differences", 32, "/Encoding << /Differences [67 /D] >>", {"B", "A", "D"}},
        {"symbolic differences", 4, "/Encoding << /Differences [67 /D] >>", {"B", "A", "D"}},
        {"named base", 32, "/Encoding /WinAnsiEncoding", {"A", "B", "C"}},
    };
    for (const Case& c : cases) {
        const auto file = dir / (std::string(c.name) + ".pdf");
        writeFile(file, Type1Fixture(c.flags, c.encoding));
        ExpectGlyphs(file, c.name, c.want, false);
    }
}

// Embedded TrueType programs: a symbolic font's bytes go into its Windows
// symbol map (at the byte or at F000 and up) or its Apple Roman map; a
// non-symbolic font's glyph names go through its Unicode map, or its Apple
// Roman map, or the names the program keeps.
TEST(PDFontTrace, TrueTypeCharMapsAsMutoolDraws) {
    ORIVANT_REQUIRE_TOOL("mutool");
    const std::filesystem::path source = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
    if (!std::filesystem::exists(source)) GTEST_SKIP() << "fonts-liberation2 missing";
    const std::string original = readFile(source);
    uint8_t err = 0;
    TqzFontProcessor face(std::vector<uint8_t>(original.begin(), original.end()), err, 12);
    ASSERT_EQ(err, 0);
    auto g = [&](uint32_t unicode) { return face.GlyphOfCode(unicode, false); };
    const uint32_t A = g('A'), B = g('B'), C = g('C'), Z = g('Z'), Adieresis = g(0xC4), Euro = g(0x20AC);
    ASSERT_TRUE(A && B && C && Z && Adieresis && Euro && Adieresis < 256);
    TempDir dir;
    const struct Case {
        const char* name;
        std::vector<CharMap> maps;
        int flags;
        const char* encoding;
        const char* text;  // hex
        std::vector<std::string> want;
    } cases[] = {
        {"symbol map at F000", {{3, 0, {{0xF041, B}, {0xF042, A}}}}, 4, "", "4142", {"B", "A"}},
        {"symbol map at the byte", {{3, 0, {{0x41, C}}}}, 4, "", "41", {"C"}},
        {"symbolic, Apple Roman map", {{1, 0, {{0x41, B}}}}, 4, "", "41", {"B"}},
        {"symbolic prefers the symbol map",
         {{3, 1, {{0x41, A}}}, {3, 0, {{0xF041, C}}}}, 4, "", "41", {"C"}},
        {"Unicode map by name", {{3, 1, {{0x41, A}, {0x20AC, Euro}}}}, 32, "/Encoding /WinAnsiEncoding", "4180",
         {"A", "Euro"}},
        {"Apple Roman map by name", {{1, 0, {{0x41, Z}, {0x80, Adieresis}}}}, 32,
         "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /Adieresis] >>", "41", {"Adieresis"}},
        {"non-symbolic with a symbol map", {{3, 0, {{0xF041, B}}}}, 32, "", "41", {"B"}},
        {"no map: the program's names", {}, 32, "/Encoding /WinAnsiEncoding", "4243", {"B", "C"}},
    };
    for (const Case& c : cases) {
        const auto file = dir / (std::string(c.name) + ".pdf");
        writeFile(file, TrueTypeFixture(WithCharMaps(original, c.maps), c.flags, c.encoding, c.text));
        ExpectGlyphs(file, c.name, c.want, true);
    }
}

// CFF programs (bare, and inside OpenType): glyph names through the
// program's charset, codes through its own encoding.
TEST(PDFontTrace, CffProgramsAsMutoolDraws) {
    ORIVANT_REQUIRE_TOOL("mutool");
    const std::filesystem::path source = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
    if (!std::filesystem::exists(source)) GTEST_SKIP() << "fonts-urw-base35 missing";
    const std::string otf = readFile(source);
    const std::string cff = SfntTable(otf, "CFF ");
    ASSERT_FALSE(cff.empty());
    TempDir dir;
    const struct Case {
        const char* name;
        bool wholeFile;
        int flags;
        const char* encoding;
        const char* text;  // hex
        std::vector<std::string> want;
    } cases[] = {
        {"named base", false, 32, "/Encoding /WinAnsiEncoding", "4180", {"A", "Euro"}},
        {"own encoding", false, 4, "", "4142", {"A", "B"}},
        {"differences by charset name", false, 32, "/Encoding << /Differences [65 /Adieresis /ae] >>", "4142",
         {"Adieresis", "ae"}},
        {"OpenType", true, 32, "/Encoding /WinAnsiEncoding", "4180", {"A", "Euro"}},
    };
    for (const Case& c : cases) {
        const auto file = dir / (std::string(c.name) + ".pdf");
        writeFile(file, c.wholeFile ? FontFile3Fixture(otf, "OpenType", c.flags, c.encoding, c.text)
                                    : FontFile3Fixture(cff, "Type1C", c.flags, c.encoding, c.text));
        ExpectGlyphs(file, c.name, c.want, true);
    }
}
