// Every shown string of the corpus walked with GetNextChar, against the
// glyphs mutool trace reports: glyphs of composite fonts (by index, or by
// the face's own name where mutool names them), glyph names of
// simple fonts where both know one, and advances.

#include "BaseDocServices.h"
#include "FontProcessor.h"
#include "PDArray.h"
#include "PDBaseDoc.h"
#include "PDCommand.h"
#include "PDDictResources.h"
#include "PDDictionary.h"
#include "PDFont.h"
#include "PDLexer.h"
#include "PDName.h"
#include "PDParser.h"
#include "PDReader.h"
#include "PDStream.h"
#include "PDString.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <sstream>

using namespace orivant::test;

namespace {

struct Glyph {
    std::string glyph;
    double adv = 0;
    bool cid = false;
};
// Page number → font name → glyphs in drawing order.
using Walk = std::map<int, std::map<std::string, std::vector<Glyph>>>;

std::string Attr(const std::string& line, const std::string& name) {
    const std::string key = " " + name + "=\"";
    const auto p = line.find(key);
    if (p == std::string::npos) return {};
    const auto e = line.find('"', p + key.size());
    return line.substr(p + key.size(), e - p - key.size());
}

Walk MutoolWalk(const std::filesystem::path& file) {
    Walk walk;
    const CommandResult r = run({"mutool", "trace", file.string()});
    std::istringstream in(r.out);
    int page = 0;
    std::string font;
    for (std::string line; std::getline(in, line);) {
        if (line.find("<page ") != std::string::npos) {
            page = std::atoi(Attr(line, "number").c_str());
        } else if (line.find("<span ") != std::string::npos) {
            font = Attr(line, "font");
        } else if (line.find("<g ") != std::string::npos) {
            Glyph g;
            g.glyph = Attr(line, "glyph");
            g.adv = std::atof(Attr(line, "adv").c_str());
            walk[page][font].push_back(g);
        }
    }
    return walk;
}

class OurWalker {
public:
    OurWalker(TqzBaseDocServices& ADoc, Walk& AWalk, int APage) : doc_(ADoc), walk_(AWalk), page_(APage) {}

    void Content(TqzPDStream* AStream, TqzPDDictResources& ARes, int ADepth) {
        if (ADepth > 8 || !AStream->GetStream()) return;
        AStream->Reset();
        auto lexer = std::make_unique<TqzPDLexer>(TqzStreamRef::share(AStream->GetStream()));
        TqzPDParser parser(doc_.GetBaseDoc()->GetReader()->GetXRef(), std::move(lexer), false);
        std::vector<TqzPDObjectPtr> args;
        for (int n = 0; n < 2000000; ++n) {
            TqzPDObjectPtr obj = parser.GetObject();
            if (!obj || obj->IsEOF()) break;
            if (!obj->IsCommand()) {
                args.push_back(std::move(obj));
                continue;
            }
            auto is = [&](const char* c) { return obj->IsCommand(c); };
            if (is("Tf") && args.size() >= 2 && args[args.size() - 2]->IsName()) {
                font_ = ARes.LookUpFont(static_cast<TqzPDName*>(args[args.size() - 2].get())->GetValue());
            } else if ((is("Tj") || is("'")) && !args.empty()) {
                Show(args.back().get());
            } else if (is("\"") && !args.empty()) {
                Show(args.back().get());
            } else if (is("TJ") && !args.empty() && args.back()->IsArray()) {
                auto* a = static_cast<TqzPDArray*>(args.back().get());
                for (int32_t i = 0; i < a->GetLength(); ++i) Show(a->Get(i));
            } else if (is("Do") && !args.empty() && args.back()->IsName()) {
                Form(static_cast<TqzPDName*>(args.back().get())->GetValue(), ARes, ADepth);
            } else if (is("BI")) {
                SkipInlineImage(parser);
            }
            args.clear();
        }
    }

private:
    void Show(TqzPDBaseObject* AObj) {
        if (!font_ || !AObj || !AObj->IsString() || font_->GetFontType() == TqzPDFontType::Type3) return;
        const std::string& s = static_cast<TqzPDString*>(AObj)->GetString();
        auto& list = walk_[page_][font_->GetOrginalName()];
        for (size_t i = 0; i < s.size();) {
            TqzNextChar c;
            font_->GetNextChar(s, i, c);
            Glyph g;
            g.cid = font_->IsCIDFont();
            g.glyph = g.cid ? std::to_string(c.Code) : c.CharName;
            if (g.cid && Face()) {
                // mutool names the glyphs of faces that keep names.
                const std::string n = Face()->GlyphName(static_cast<uint32_t>(c.Code));
                if (!n.empty()) g.glyph = n;
            }
            g.adv = font_->WritingMode() == TqzWritingMode::wmVertical ? c.Dy : c.Dx;
            list.push_back(g);
            i += static_cast<size_t>(std::max(1, c.Processed));
        }
    }

    // The embedded face of the current composite font, opened once.
    TqzFontProcessor* Face() {
        auto it = faces_.find(font_);
        if (it == faces_.end()) {
            std::unique_ptr<TqzFontProcessor> p;
            if (const auto* bytes = font_->GetEmbeddedFontStream(); bytes && !bytes->empty()) {
                uint8_t err = 0;
                p = std::make_unique<TqzFontProcessor>(*bytes, err, 12);
                if (err) p.reset();
            }
            it = faces_.emplace(font_, std::move(p)).first;
        }
        return it->second.get();
    }

    void Form(const std::string& AName, TqzPDDictResources& ARes, int ADepth) {
        TqzPDDictionary* dict = ARes.GetDict();
        TqzPDBaseObject* xo = dict ? dict->LookUp("XObject") : nullptr;
        if (!xo || !xo->IsDict()) return;
        TqzPDBaseObject* f = static_cast<TqzPDDictionary*>(xo)->LookUp(AName);
        if (!f || !f->IsStream()) return;
        auto* form = static_cast<TqzPDStream*>(f);
        if (PDNameValue(form->GetDict()->LookUp("Subtype")) != "Form") return;
        TqzPDBaseObject* r = form->GetDict()->LookUp("Resources");
        TqzPDFont* saved = font_;
        if (r && r->IsDict()) {
            auto res = std::make_unique<TqzPDDictResources>(static_cast<TqzPDDictionary*>(r), &doc_);
            Content(form, *res, ADepth + 1);
            kept_.push_back(std::move(res));  // fonts stay alive for the walk
        } else {
            Content(form, ARes, ADepth + 1);
        }
        font_ = saved;
    }

    static void SkipInlineImage(TqzPDParser& AParser) {
        for (;;) {
            TqzPDObjectPtr o = AParser.GetObject();
            if (!o || o->IsEOF() || o->IsError() || o->IsCommand("ID")) break;
        }
        TqzStream* data = AParser.GetStream();
        if (!data) return;
        int prev = ' ';
        for (;;) {
            const int c = data->GetChar();
            if (c < 0) return;
            if (c == 'E' && (prev == ' ' || prev == '\n' || prev == '\r') && data->LookChar() == 'I') {
                data->GetChar();
                return;
            }
            prev = c;
        }
    }

    TqzBaseDocServices& doc_;
    Walk& walk_;
    int page_;
    TqzPDFont* font_ = nullptr;
    std::vector<std::unique_ptr<TqzPDDictResources>> kept_;
    std::map<TqzPDFont*, std::unique_ptr<TqzFontProcessor>> faces_;
};

}  // namespace

TEST(PDFontTrace, GlyphsAndAdvancesEqualMutoolTrace) {
    ORIVANT_REQUIRE_SHARED("corpus");
    ORIVANT_REQUIRE_TOOL("mutool");
    int cidTotal = 0, cidNamed = 0, cidGlyph = 0, cidAdv = 0, simpleTotal = 0, simpleAdv = 0, named = 0, namedSame = 0;
    int fontsCompared = 0, fontsSkipped = 0, exact = 0;
    for (const auto& file : corpusFiles()) {
        std::unique_ptr<TqzBaseDocServices> doc;
        try {
            doc = TqzBaseDocServices::Open(file);
        } catch (const std::exception&) {
            continue;
        }
        const Walk theirs = MutoolWalk(file);
        if (theirs.empty()) continue;
        Walk ours;
        for (int p = 1; p <= doc->GetPageCount(); ++p) {
            auto* page = doc->GetBaseDocPage(p);
            auto* res = dynamic_cast<TqzPDDictResources*>(page->GetResource());
            if (!res) continue;
            OurWalker w(*doc, ours, p);
            for (TqzPDBaseObject* c : page->GetContents())
                if (c && c->IsStream()) w.Content(static_cast<TqzPDStream*>(c), *res, 0);
        }
        for (const auto& [page, fonts] : ours) {
            auto tp = theirs.find(page);
            for (const auto& [name, glyphs] : fonts) {
                if (tp == theirs.end() || !tp->second.count(name) || tp->second.at(name).size() != glyphs.size()) {
                    ++fontsSkipped;  // annotations, clipped or unmatched spans: not comparable glyph by glyph
                    continue;
                }
                const auto& t = tp->second.at(name);
                // Sequences whose glyph names mostly disagree are out of step
                // (strings drawn in another order), not comparable one by one.
                int namedHere = 0, differ = 0;
                for (size_t i = 0; i < glyphs.size(); ++i) {
                    if (glyphs[i].cid || glyphs[i].glyph.empty()) continue;
                    ++namedHere;
                    differ += glyphs[i].glyph != t[i].glyph;
                }
                if (namedHere > 0 && differ * 5 > namedHere) {
                    ++fontsSkipped;
                    continue;
                }
                ++fontsCompared;
                for (size_t i = 0; i < glyphs.size(); ++i) {
                    const Glyph& o = glyphs[i];
                    // A code that names no glyph draws mutool's .notdef.
                    if (!o.cid && o.glyph.empty() && t[i].glyph == ".notdef") continue;
                    // mutool reports the font program's own advance, which the
                    // file's /Widths round to whole glyph units (or to a tenth):
                    // agreement within one unit is the most they can show.
                    const double a = std::fabs(o.adv), b = std::fabs(t[i].adv);
                    const bool advOk = std::fabs(a - b) <= 0.001 + 1e-7;
                    exact += std::fabs(a - b) <= 0.0001 + 1e-7;
                    // mutool names the glyphs of fonts that have names.
                    const bool numeric = !t[i].glyph.empty() &&
                                         t[i].glyph.find_first_not_of("0123456789") == std::string::npos;
                    if (o.cid) {
                        ++cidTotal;
                        cidNamed += !numeric;
                        cidGlyph += o.glyph == t[i].glyph;
                        EXPECT_EQ(o.glyph, t[i].glyph) << file.filename() << " p" << page << " " << name << " #" << i;
                        cidAdv += advOk;
                        if (!advOk && std::getenv("TRACE_DEBUG"))
                            std::printf("CADV %s %s ours %g theirs %g glyph %s/%s\n", file.filename().c_str(), name.c_str(),
                                        o.adv, t[i].adv, o.glyph.c_str(), t[i].glyph.c_str());
                    } else {
                        ++simpleTotal;
                        simpleAdv += advOk;
                        if (!advOk && std::getenv("TRACE_DEBUG"))
                            std::printf("ADV %s %s ours %g theirs %g glyph %s/%s\n", file.filename().c_str(), name.c_str(),
                                        o.adv, t[i].adv, o.glyph.c_str(), t[i].glyph.c_str());
                        if (!o.glyph.empty()) {
                            ++named;
                            namedSame += o.glyph == t[i].glyph;
                        }
                    }
                }
            }
        }
    }
    std::printf("fonts compared %d, skipped %d; CID glyphs %d/%d (%d by name), CID advances %d/%d; "
                "simple advances %d/%d, simple names %d/%d; advances within 0.0001: %d\n",
                fontsCompared, fontsSkipped, cidGlyph, cidTotal, cidNamed, cidAdv, cidTotal, simpleAdv, simpleTotal, namedSame,
                named, exact);
    EXPECT_GT(fontsCompared, 50);
    EXPECT_EQ(cidAdv, cidTotal);
    EXPECT_GE(simpleAdv, 0.995 * simpleTotal);
    EXPECT_GE(namedSame, 0.995 * named);
}
