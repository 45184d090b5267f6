#include "FontOutliner.h"

#include "FontConfigLoad.h"

#include "FontProcessor.h"
#include "PD8bitFont.h"
#include "PDBuiltInFontMap.h"
#include "PDFont.h"
#include "PDGlyphNames.h"
#include "PDState.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <fontconfig/fontconfig.h>

namespace {

// Outlines are taken at this size and scaled to one em: large enough that
// FreeType's 26.6 rounding stays far below a pixel.
constexpr uint32_t kOutlineSize = 1000;

bool Has(std::string_view AName, std::string_view APart) { return AName.find(APart) != std::string_view::npos; }

// The installed family standing in for a font that brings no file of its
// own: the URW faces for the standard fonts and their look-alikes, chosen
// by name first and by the descriptor's flags after.
std::string StandInFamily(const TqzPDFont& AFont) {
    std::string_view name = AFont.GetOrginalName();
    if (const size_t plus = name.find('+'); plus != std::string_view::npos) name.remove_prefix(plus + 1);
    if (Has(name, "Courier")) return "Nimbus Mono PS";
    if (Has(name, "Times")) return "Nimbus Roman";
    if (Has(name, "Helvetica") || Has(name, "Arial")) return "Nimbus Sans";
    if (Has(name, "Symbol")) return "Standard Symbols PS";
    if (Has(name, "Zapf") || Has(name, "Dingbats")) return "D050000L";
    if (AFont.IsFixedWidth()) return "Nimbus Mono PS";
    if (AFont.IsSerif()) return "Nimbus Roman";
    return "Nimbus Sans";
}

}  // namespace

TqzFontOutliner::TqzFace::TqzFace() = default;
TqzFontOutliner::TqzFace::~TqzFace() = default;
TqzFontOutliner::TqzFace::TqzFace(TqzFace&&) noexcept = default;

TqzFontOutliner::TqzFontOutliner() = default;
TqzFontOutliner::~TqzFontOutliner() = default;

namespace {

// What a face costs beyond its font file: FreeType's face, sizes and glyph
// slot.
constexpr size_t kFaceOverhead = size_t{32} << 10;

// What a font without a file of its own (or whose file cannot be opened)
// is drawn with depends on its names and these flags only.
std::string StandInIdentity(const TqzPDFont& AFont) {
    const int flags = (AFont.IsBold() ? 1 : 0) | (AFont.IsItalic() ? 2 : 0) | (AFont.IsFixedWidth() ? 4 : 0) |
                      (AFont.IsSerif() ? 8 : 0) | (AFont.IsCIDFont() ? 16 : 0);
    std::string identity = "name:" + std::to_string(flags);
    for (const std::string* part : {&AFont.GetOrginalName(), &AFont.GetEmbeddedFontName(), &AFont.GetName()}) {
        identity += '\0';
        identity += *part;
    }
    return identity;
}

std::string FileIdentity(const TqzFontFileId& AId) {
    return "file:" + std::to_string(AId.Hash) + ":" + std::to_string(AId.Size);
}

size_t OutlineBytes(const QPainterPath& APath) {
    return 64 + static_cast<size_t>(APath.elementCount()) * sizeof(QPainterPath::Element);
}

}  // namespace

void TqzFontOutliner::SetFaceLimit(size_t AMaxBytes) {
    FMaxFaceBytes = AMaxBytes;
    Trim();
}

TqzFontOutliner::TqzFace& TqzFontOutliner::FaceOf(TqzPDFont& AFont, uint64_t& AKey) {
    ++FUseCount;
    if (auto known = FFonts.find(&AFont); known != FFonts.end()) {
        // An expired entry is of a font gone, and another now at its address.
        if (!known->second.Lifetime.expired())
            if (auto face = FFaces.find(known->second.Key); face != FFaces.end()) {
                face->second.LastUse = FUseCount;
                AKey = face->first;
                return face->second;
            }
        FFonts.erase(known);
    }
    TqzFontFileId id;
    if (AFont.GetEmbeddedFontId(id)) {
        const std::string identity = FileIdentity(id);
        if (auto shared = FByIdentity.find(identity); shared != FByIdentity.end()) {
            TqzFace& face = FFaces.at(shared->second);
            // Bytes in hand are compared with the face's; a file the
            // document knew by its stream is taken at the hash it kept.
            const std::vector<uint8_t>* held = AFont.HeldEmbeddedFontStream();
            const std::span<const uint8_t> mine = face.Processor->HeldFontBytes();
            if (!held || std::equal(held->begin(), held->end(), mine.begin(), mine.end())) {
                if (held) AFont.TakeEmbeddedFontStream();  // the face has them
                return Bind(AFont, shared->second, AKey);
            }
            return MakeFace(AFont, {}, AKey);  // the same hash of other bytes
        }
        return MakeFace(AFont, identity, AKey);
    }
    return MakeFace(AFont, {}, AKey);
}

TqzFontOutliner::TqzFace& TqzFontOutliner::MakeFace(TqzPDFont& AFont, std::string AIdentity, uint64_t& AKey) {
    TqzFace made;
    uint8_t err = fperr::kOk;
    // The processor keeps the file; the font need not.
    if (std::vector<uint8_t> bytes = AFont.TakeEmbeddedFontStream(); !bytes.empty()) {
        const size_t size = bytes.size();
        made.Processor = std::make_unique<TqzFontProcessor>(std::move(bytes), err, kOutlineSize);
        if (err == fperr::kOk) {
            made.Embedded = true;
            made.Bytes = size + kFaceOverhead;
            made.Identity = std::move(AIdentity);
        } else {
            made.Processor.reset();
        }
    }
    if (!made.Processor) {
        made.Bytes = kFaceOverhead;
        made.Identity = StandInIdentity(AFont);
        if (auto shared = FByIdentity.find(made.Identity); shared != FByIdentity.end())
            return Bind(AFont, shared->second, AKey);
        const std::string_view name = AFont.GetOrginalName();
        const bool bold = AFont.IsBold() || Has(name, "Bold");
        const bool italic = AFont.IsItalic() || Has(name, "Italic") || Has(name, "Oblique");
        if (const TqzInstalledFamily installed = InstalledFamilyOf(AFont); !installed.Family.empty())
            made.Processor = TqzFontProcessor::FromSystemFont(installed.Family, installed.Bold, installed.Italic,
                                                              kOutlineSize, err);
        if (!made.Processor && AFont.IsCIDFont())
            made.Processor = TqzFontProcessor::FromSystemFont("Noto Sans CJK JP", bold, italic, kOutlineSize, err);
        if (!made.Processor)
            made.Processor = TqzFontProcessor::FromSystemFont(StandInFamily(AFont), bold, italic, kOutlineSize, err);
        if (!made.Processor)
            made.Processor = TqzFontProcessor::FromSystemFont("DejaVu Sans", false, false, kOutlineSize, err);
    }
    const uint64_t key = FNextKey++;
    FFaceBytes += made.Bytes;
    if (!made.Identity.empty()) FByIdentity[made.Identity] = key;
    FFaces.emplace(key, std::move(made));
    TqzFace& face = Bind(AFont, key, AKey);
    Trim();
    return face;
}

TqzFontOutliner::TqzFace& TqzFontOutliner::Bind(TqzPDFont& AFont, uint64_t AFaceKey, uint64_t& AKey) {
    // Entries of fonts gone are swept once the map has doubled.
    if (FFonts.size() >= 2 * FFontsSwept + 64) {
        std::erase_if(FFonts, [](const auto& AEntry) { return AEntry.second.Lifetime.expired(); });
        FFontsSwept = FFonts.size();
    }
    FFonts[&AFont] = {AFont.GetLifetime(), AFaceKey};
    TqzFace& face = FFaces.at(AFaceKey);
    face.LastUse = FUseCount;
    AKey = AFaceKey;
    return face;
}

void TqzFontOutliner::Trim() {
    if (FFaceBytes <= FMaxFaceBytes) return;
    // The faces of live fonts stay: the page being drawn still uses them.
    std::set<uint64_t> live;
    std::erase_if(FFonts, [&live](const auto& AEntry) {
        if (AEntry.second.Lifetime.expired()) return true;
        live.insert(AEntry.second.Key);
        return false;
    });
    FFontsSwept = FFonts.size();
    while (FFaceBytes > FMaxFaceBytes) {
        auto oldest = FFaces.end();
        for (auto it = FFaces.begin(); it != FFaces.end(); ++it)
            if (!live.count(it->first) && (oldest == FFaces.end() || it->second.LastUse < oldest->second.LastUse))
                oldest = it;
        if (oldest == FFaces.end()) return;
        FFaceBytes -= oldest->second.Bytes;
        if (auto entry = FByIdentity.find(oldest->second.Identity);
            entry != FByIdentity.end() && entry->second == oldest->first)
            FByIdentity.erase(entry);
        FFaces.erase(oldest);
    }
}

namespace {

// Removes the first occurrence of APart (compared without regard to case
// when AnyCase); true when there was one.
bool EraseFirst(std::string& AName, std::string_view APart, bool AnyCase) {
    auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    const size_t at = AnyCase ? lower(AName).find(lower(std::string(APart))) : AName.find(APart);
    if (at == std::string::npos) return false;
    AName.erase(at, APart.size());
    return true;
}

// Family names as fontconfig compares them: without blanks, any case.
std::string FamilyKey(const char* AName) {
    std::string key;
    for (const char* c = AName; c && *c; ++c)
        if (*c != ' ') key += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    return key;
}

// The installed family fontconfig matches for AFamily when it is that
// family or one the configuration binds to it strongly (its metric
// aliases); the families it appends weakly (those preferred for a generic
// name) do not count. Empty when there is none.
std::string MetricMatch(const std::string& AFamily, bool ABold, bool AItalic) {
    WaitForFontConfig();
    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(), FcPatternDestroy);
    if (!pattern) return {};
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(AFamily.c_str()));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, ABold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern.get(), FC_SLANT, AItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    std::vector<std::string> accepted;
    FcValue value;
    FcValueBinding binding;
    for (int i = 0; FcPatternGetWithBinding(pattern.get(), FC_FAMILY, i, &value, &binding) == FcResultMatch; ++i)
        if (value.type == FcTypeString && binding != FcValueBindingWeak)
            accepted.push_back(FamilyKey(reinterpret_cast<const char*>(value.u.s)));
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> match(FcFontMatch(nullptr, pattern.get(), &result),
                                                                 FcPatternDestroy);
    FcChar8* family = nullptr;
    if (!match || FcPatternGetString(match.get(), FC_FAMILY, 0, &family) != FcResultMatch || !family) return {};
    const std::string key = FamilyKey(reinterpret_cast<const char*>(family));
    if (std::find(accepted.begin(), accepted.end(), key) == accepted.end()) return {};
    return reinterpret_cast<const char*>(family);
}

}  // namespace

TqzFontOutliner::TqzInstalledFamily TqzFontOutliner::InstalledFamilyOf(const TqzPDFont& AFont) const {
    TqzInstalledFamily out;
    // The standard 14 (and the names that stand for them) are drawn from
    // their URW faces, at the standard advances.
    if (!AFont.IsCIDFont() && !TqzPD8bitFont::StandardNameFor(AFont.GetOrginalName()).empty()) return out;
    std::string name = !AFont.GetEmbeddedFontName().empty() ? AFont.GetEmbeddedFontName() : AFont.GetName();
    // A subset tag names no family.
    if (name.size() > 7 && name[6] == '+') name.erase(0, 7);
    if (name.empty()) return out;
    const TqzFontMap& map = FFontList ? *FFontList : InstalledFontMap();
    out.Bold = AFont.IsBold();
    out.Italic = AFont.IsItalic();
    if (std::string family = FontMapFamily(map, name); !family.empty()) {
        out.Family = std::move(family);
        return out;
    }
    std::string clean;
    for (char c : name)
        if (c != ' ' && c != ',' && c != '+' && c != '-') clean += c;
    EraseFirst(clean, "PS", false);
    EraseFirst(clean, "MT", false);
    if (EraseFirst(clean, "Bold", true)) out.Bold = true;
    if (EraseFirst(clean, "Italic", true)) out.Italic = true;
    if (EraseFirst(clean, "Oblique", true)) out.Italic = true;
    if (clean.empty()) return out;
    if (std::string family = FontMapFamily(map, clean); !family.empty()) {
        out.Family = std::move(family);
        return out;
    }
    // Not installed under that name: fontconfig's match, accepted when it
    // is the family asked for or its metric alias (Arial Narrow's
    // Liberation Sans Narrow), never a family preferred for a generic name.
    out.Family = MetricMatch(clean, out.Bold, out.Italic);
    return out;
}

namespace {

// The Apple Roman code of a glyph name, 0 when it has none.
uint32_t MacRomanCodeOf(std::string_view AName) {
    const qzfontdata::TqzEncodingTable* mac = EncodingTableByName("MacRomanEncoding");
    if (!mac || AName.empty()) return 0;
    for (uint32_t c = 1; c < 256; ++c)
        if (const char* n = (*mac)[c]; n && AName == n) return c;
    return 0;
}

// A byte in a Windows symbol map: the byte itself or one of the private
// use pages symbol fonts keep single-byte codes in.
uint32_t GlyphOfSymbolByte(TqzFontProcessor& AFace, uint32_t AByte) {
    for (uint32_t page : {0u, 0xF000u, 0xF100u, 0xF200u})
        if (const uint32_t g = AFace.GlyphInCharMap(TqzCharMapKind::cmSymbol, page + AByte)) return g;
    return 0;
}

// A Type 1 or CFF program (or a face standing in by name): the glyph of
// the encoding's name; a code the encoding leaves unnamed draws the glyph
// the program's own encoding puts there.
uint32_t Type1Glyph(TqzFontProcessor& AFace, uint32_t ACode, std::string_view AName, bool AZapf) {
    if (!AName.empty()) {
        if (const uint32_t g = AFace.GlyphOfName(AName)) return g;
        if (const uint32_t u = GlyphNameToUnicode(AName, AZapf))
            if (const uint32_t g = AFace.GlyphInCharMap(TqzCharMapKind::cmUnicode, u)) return g;
        return AFace.GlyphOfCode(ACode, false);
    }
    if (const uint32_t g = AFace.GlyphInCharMap(TqzCharMapKind::cmBuiltIn, ACode)) return g;
    if (const uint32_t g = GlyphOfSymbolByte(AFace, ACode)) return g;
    if (const uint32_t g = AFace.GlyphInCharMap(TqzCharMapKind::cmMacRoman, ACode)) return g;
    return AFace.GlyphInCharMap(TqzCharMapKind::cmUnicode, ACode);
}

// An embedded TrueType program: a symbolic font's bytes go straight into
// the symbol or Apple Roman map; a non-symbolic font's glyph names go
// through the Unicode map, or, lacking one, the Apple Roman map; after
// that a byte is tried in the symbol map and a name among the names the
// program keeps itself.
uint32_t TrueTypeGlyph(TqzFontProcessor& AFace, const TqzPD8bitFont& AFont, uint32_t ACode, std::string_view AName) {
    const bool haveByte = !AFont.CodeIsUnicode();
    const bool symbolic = AFont.IsSymbolic();
    const bool haveUnicodeMap = AFace.HasCharMap(TqzCharMapKind::cmUnicode);
    uint32_t g = 0;
    if (symbolic && haveByte) {
        if ((g = GlyphOfSymbolByte(AFace, ACode))) return g;
        if ((g = AFace.GlyphInCharMap(TqzCharMapKind::cmMacRoman, ACode))) return g;
    }
    // A symbolic font's names count only where the file gives an encoding.
    const bool useName = !AName.empty() && (!symbolic || AFont.HasEncoding());
    if (useName) {
        const uint32_t u = GlyphNameToUnicode(AName, false);
        if (haveUnicodeMap) {
            if (u && (g = AFace.GlyphInCharMap(TqzCharMapKind::cmUnicode, u))) return g;
        } else if (const uint32_t mac = MacRomanCodeOf(AName)) {
            if ((g = AFace.GlyphInCharMap(TqzCharMapKind::cmMacRoman, mac))) return g;
        }
    }
    if (haveByte && (g = GlyphOfSymbolByte(AFace, ACode))) return g;
    if (useName && (g = AFace.GlyphOfName(AName))) return g;
    if (!haveByte) return 0;
    if ((g = AFace.GlyphInCharMap(TqzCharMapKind::cmMacRoman, ACode))) return g;
    return AFace.GlyphInCharMap(TqzCharMapKind::cmUnicode, ACode);
}

}  // namespace

bool TqzFontOutliner::Identify(TqzPDState& State, uint32_t Code, std::string_view CharName, uint64_t& FontKey,
                               uint32_t& Glyph) {
    TqzPDFont* font = State.GetFont();
    if (!font) return false;
    TqzFace& face = FaceOf(*font, FontKey);
    if (!face.Processor) return false;
    TqzFontProcessor& p = *face.Processor;
    Glyph = 0;
    if (font->IsCIDFont()) {
        // Composite fonts hand over the glyph index (or the CID, which is
        // the index FreeType takes for CID-keyed faces); a face standing in
        // is asked by the code, a Unicode value.
        Glyph = face.Embedded ? Code : p.GlyphOfCode(Code, false);
        return Glyph != 0;
    }
    const auto* simple = dynamic_cast<const TqzPD8bitFont*>(font);
    const bool zapf = font->GetOrginalName().find("ZapfDingbats") != std::string::npos;
    const bool trueTypeFace = face.Embedded && p.HasTrueTypeOutlines();
    if (simple && trueTypeFace)
        Glyph = TrueTypeGlyph(p, *simple, Code, CharName);
    else
        Glyph = Type1Glyph(p, Code, CharName, zapf);
    return Glyph != 0;
}

TqzFontProcessor* TqzFontOutliner::GetProcessor(uint64_t FontKey, bool* AEmbedded) {
    auto found = FFaces.find(FontKey);
    if (found == FFaces.end()) return nullptr;
    if (AEmbedded) *AEmbedded = found->second.Embedded;
    return found->second.Processor.get();
}

QPainterPath TqzFontOutliner::Outline(uint64_t FontKey, uint32_t Glyph) {
    auto found = FFaces.find(FontKey);
    if (found == FFaces.end() || !found->second.Processor) return {};
    TqzFace& face = found->second;
    auto [kept, fresh] = face.Outlines.try_emplace(Glyph);
    if (fresh) {
        kept->second = MakeOutline(*face.Processor, Glyph);
        face.Bytes += OutlineBytes(kept->second);
        FFaceBytes += OutlineBytes(kept->second);
    }
    return kept->second;
}

uint32_t TqzFontOutliner::UnicodeOfGlyph(uint64_t FontKey, uint32_t Glyph) {
    auto found = FFaces.find(FontKey);
    if (found == FFaces.end() || !found->second.Processor || !found->second.Embedded) return 0;
    return found->second.Processor->UnicodeOfGlyph(Glyph);
}

QPainterPath TqzFontOutliner::MakeOutline(TqzFontProcessor& AProcessor, uint32_t Glyph) {
    QPainterPath path;
    TqzGlyphOutline out;
    if (AProcessor.DecomposeOutlineGlyph(0, Glyph, TqzGlyphKind::gkGlyphIndex, out, kOutlineSize) != fperr::kOk)
        return path;
    path.setFillRule(out.EvenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    // Processor points are y down at the outline size; the picture wants
    // one em, y up.
    constexpr double s = 1.0 / kOutlineSize;
    const std::vector<double>& v = out.Points;
    // Outlines are kept for every later page: room for their elements only,
    // not what growing one element at a time would leave (a curve takes
    // three, a move or a line one).
    int elements = 0;
    for (size_t k = 0; k < v.size();) {
        const int cmd = static_cast<int>(v[k]);
        if (cmd < 1 || cmd > 4) break;
        elements += cmd <= 2 ? 1 : 3;
        k += cmd <= 2 ? 3 : cmd == 3 ? 5 : 7;
    }
    path.reserve(elements);
    size_t i = 0;
    auto pt = [&](size_t k) { return QPointF(v[k] * s, -v[k + 1] * s); };
    while (i < v.size()) {
        const int cmd = static_cast<int>(v[i]);
        if (cmd == 1 && i + 2 < v.size()) {
            path.moveTo(pt(i + 1));
            i += 3;
        } else if (cmd == 2 && i + 2 < v.size()) {
            path.lineTo(pt(i + 1));
            i += 3;
        } else if (cmd == 3 && i + 4 < v.size()) {
            path.quadTo(pt(i + 1), pt(i + 3));
            i += 5;
        } else if (cmd == 4 && i + 6 < v.size()) {
            path.cubicTo(pt(i + 1), pt(i + 3), pt(i + 5));
            i += 7;
        } else {
            break;
        }
    }
    return path;
}
