#include "PDSearchDev.h"

#include "FontOutliner.h"
#include "PD8bitFont.h"
#include "PDArray.h"
#include "PDDictionary.h"
#include "PDNumber.h"
#include "PDCIDFont.h"
#include "PDCMap.h"
#include "PDGlyphNames.h"
#include "PDLineAnalyzer.h"
#include "PDState.h"
#include "PDValues.h"
#include "qzWidestrings.h"

#include <QString>
#include <QTransform>

#include <algorithm>
#include <limits>
#include <cmath>

TqzSearchDevice::TqzSearchDevice(TqzWideStringList* AStrList) : FLines(AStrList) {
    FollowWholePage();
    // Glyph boxes come from the glyphs the fonts resolve; the characters
    // are found from the string's own codes (NextRawCode).
    FCIDToGIDNeeded = true;
    FOwnOutliner = std::make_unique<TqzFontOutliner>();
    FOutliner = FOwnOutliner.get();
}

TqzSearchDevice::~TqzSearchDevice() = default;

void TqzSearchDevice::SetFontList(const TqzFontMap* AFontList) {
    FFontList = AFontList;
    if (auto* own = dynamic_cast<TqzFontOutliner*>(FOwnOutliner.get())) own->SetFontList(AFontList);
}

bool TqzSearchDevice::CheckPageSlice(TqzObject*, double, double, int32_t, bool, bool, double, double, double,
                                     double) {
    return true;
}

void TqzSearchDevice::StartPage(int32_t nPage, TqzPDState& State) {
    TqzPDExportDevice::StartPage(nPage, State);
    FPageHeight = std::abs(State.GetPageHeight());
    if (!std::isfinite(FPageHeight)) FPageHeight = 0;
    FPageWidth = std::abs(State.GetPageWidth());
    if (!std::isfinite(FPageWidth)) FPageWidth = 0;
    FTextItems.clear();
    FNewTJ = true;
    FInString = false;
    FInPage = true;
}

void TqzSearchDevice::EndPage() {
    TqzPDExportDevice::EndPage();
    FInPage = false;
    FInString = false;
    // The page's lines come after whatever the list held before, which is
    // left as it was.
    if (FLines) {
        TqzLineAnalyzer analyzer(FTextItems, *FLines);
        analyzer.SetNeedFormatting(FMaintainTableAndColumn);
        analyzer.Analyze();
    }
    FTextItems.clear();
}

void TqzSearchDevice::UpdateTextMatrix(TqzPDState&) { FNewTJ = true; }

void TqzSearchDevice::UpdateTextPos(TqzPDState&) { FNewTJ = true; }

void TqzSearchDevice::BeginString(TqzPDState&, std::string_view Str) {
    FSingleString = false;
    FString.assign(Str);
    FStringPos = 0;
    FInString = true;
}

void TqzSearchDevice::EndString(TqzPDState&) {
    FSingleString = true;
    FInString = false;
}

// A Type 3 glyph is a character like any other: its text comes from the
// ToUnicode map, the encoding's glyph name or the code, its box spans the
// advance across the font's box (a nominal em when the box is empty). The
// glyph procedure need not run: what it draws is no text.
bool TqzSearchDevice::BeginType3Char(TqzPDState& State, double X, double Y, double Dx, double Dy, uint32_t Code,
                                     const TqzUnicodes&, int32_t) {
    TqzPDFont* font = State.GetFont();
    if (!font || !FInPage) return true;
    const uint32_t u = UnicodeOf(*font, Code, {});
    // The font's box in text space per unit of font size.
    QRectF em(0, -0.2, 1, 1);
    if (auto* box = PDAs<TqzPDArray>(font->GetBaseObject() ? font->GetBaseObject()->LookUp("FontBBox")
                                                                                : nullptr);
        box && box->GetLength() >= 4) {
        double v[4] = {};
        bool numbers = true;
        for (int i = 0; i < 4; ++i) numbers = numbers && PDNumberValue(box->Get(i), v[i]) && std::isfinite(v[i]);
        const TqzPDMatrix& m = font->GetFontMatrix();
        const QRectF mapped = QTransform(m.GetM11(), m.GetM12(), m.GetM21(), m.GetM22(), m.GetDx(), m.GetDy())
                                  .mapRect(QRectF(QPointF(v[0], v[1]), QPointF(v[2], v[3])).normalized());
        if (numbers && mapped.height() > 0 && std::isfinite(mapped.height())) em = mapped;
    }
    const double size = State.GetFontSize() == 0 ? 8 : State.GetFontSize();
    const double base = Y + State.GetRise();
    double left = X, right = X + Dx;
    if (std::abs(Dx) < 1e-9) left = X + em.left() * size * State.GetHorizScaling(), right = X + em.right() * size * State.GetHorizScaling();
    const QRectF cell = QRectF(QPointF(left, base + em.top() * size), QPointF(right, base + em.bottom() * size)).normalized();
    const QTransform toPage = TextToPage(State);
    QRectF box = toPage.mapRect(cell);
    if (!std::isfinite(box.x()) || !std::isfinite(box.y()) || !std::isfinite(box.width()) || !std::isfinite(box.height()))
        box = QRectF();
    const QPointF from = toPage.map(QPointF(X, base)), to = toPage.map(QPointF(X + Dx, base + Dy));
    if (OffPage(box, from)) {
        CharPlaced(State, X, Y, Dx, Dy, box);
        return true;
    }
    if (FNewTJ || FTextItems.empty()) FRunBaseline = BaselineOf(State, toPage, from);
    RecordCode(State, u, box, PenSpan(from, to, box));
    CharPlaced(State, X, Y, Dx, Dy, box);
    return true;
}

bool TqzSearchDevice::NextRawCode(TqzPDFont& AFont, uint32_t& ACode, uint32_t& ACID) {
    if (!FInString) return false;
    auto* cid = dynamic_cast<TqzPDCIDFont*>(&AFont);
    while (FStringPos < FString.size()) {
        TqzNextChar ch;
        const int drawn = AFont.GetNextChar(FString, FStringPos, ch);
        const size_t at = FStringPos;
        const size_t used = ch.Processed > 0 ? static_cast<size_t>(ch.Processed) : 1;
        FStringPos += used;
        if (drawn <= 0) continue;
        ACode = 0;
        for (size_t k = at; k < at + used && k < FString.size() && k < at + 4; ++k)
            ACode = ACode << 8 | static_cast<unsigned char>(FString[k]);
        ACID = ACode;
        if (cid && cid->GetCMap()) {
            int processed = 0;
            ACID = cid->GetCMap()->CodeToCID(FString, at, processed);
        }
        return true;
    }
    return false;
}

uint32_t TqzSearchDevice::UnicodeOf(TqzPDFont& AFont, uint32_t ACode, std::string_view ACharName) {
    uint32_t raw = 0, cid = 0;
    FGlyphText.clear();
    FGlyphIsNoText = false;
    FGlyphFromFace = false;
    const bool haveRaw = NextRawCode(AFont, raw, cid);
    if (const TqzPDCMapParser* map = AFont.GetToUnicode(); map && haveRaw) {
        // The producer said the glyph stands for no text (a decoration, a
        // second half drawn apart): nothing is read for it.
        if (map->MapsToNothing(raw)) {
            FGlyphIsNoText = true;
            return 0;
        }
        const int64_t u = map->GetCode(raw);
        if (u > 0) {
            FGlyphText = map->GetText(raw);
            return static_cast<uint32_t>(u);
        }
    }
    if (const auto* cidFont = dynamic_cast<const TqzPDCIDFont*>(&AFont)) {
        const TqzPDCMap* cmap = cidFont->GetCMap();
        if (!haveRaw || !cmap) return ACode;
        // The collection's map knows the character: embedded composite
        // fonts hand the devices a CID or glyph index, others the map's
        // value already.
        if (const int64_t u = cmap->CIDToUnicode(static_cast<uint16_t>(cid)); u > 0)
            return AFont.HasEmbeddedFontFile() ? static_cast<uint32_t>(u) : ACode;
        // Without such a map, the CIDs of the identity collections are read
        // as Unicode values (never the glyph index a CID-to-glyph map gives
        // it); the CID of any other collection stands for no character that
        // can be told.
        // A font that brings a ToUnicode map says its CIDs are no
        // characters: a code the map leaves out reads as the glyph's
        // character in the embedded face's own map, else as nothing.
        const bool mapped = AFont.GetToUnicode() != nullptr;
        if (cidFont->ReadsCIDsAsUnicode() && cid != 0 && !mapped) return cid;
        FGlyphIsNoText = true;
        FGlyphFromFace = mapped;
        return 0;
    }
    const bool zapf = AFont.GetName().find("ZapfDingbats") != std::string::npos;
    std::string_view name = ACharName;
    if (const auto* simple = dynamic_cast<const TqzPD8bitFont*>(&AFont); name.empty() && simple && haveRaw && raw < 256)
        name = simple->GetEncoding(static_cast<int32_t>(raw));
    if (std::u32string text = GlyphNameToText(name, zapf); !text.empty()) {
        // A name of U+0000 stands for no character.
        std::erase(text, U'\0');
        if (text.empty()) {
            FGlyphIsNoText = true;
            return 0;
        }
        if (text.size() > 1) {
            const QString units = QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size()));
            FGlyphText.assign(reinterpret_cast<const char16_t*>(units.utf16()), static_cast<size_t>(units.size()));
        }
        return static_cast<uint32_t>(text.front());
    }
    // A name that stands for no character leaves the code, as peers read it.
    const uint32_t code = ACode == 0 && haveRaw ? raw : ACode;
    // A code below the space that the encoding names nothing (glyphs
    // numbered from 1 by their producer) would read as a control
    // character: it stands for no text.
    if (name.empty() && code < 0x20) {
        FGlyphIsNoText = true;
        return 0;
    }
    return code;
}

QTransform TqzSearchDevice::TextToPage(const TqzPDState& AState) const {
    const TqzPDMatrix& tm = AState.GetTextMatrix();
    const TqzPDMatrix& ctm = AState.GetCTM();
    return QTransform(tm.GetM11(), tm.GetM12(), tm.GetM21(), tm.GetM22(), tm.GetDx(), tm.GetDy()) *
           QTransform(ctm.GetM11(), ctm.GetM12(), ctm.GetM21(), ctm.GetM22(), ctm.GetDx(), ctm.GetDy()) *
           QTransform(1, 0, 0, -1, 0, FPageHeight);
}

QRectF TqzSearchDevice::GlyphBox(TqzPDState& AState, double X, double Y, uint32_t ACode,
                                 std::string_view ACharName) {
    uint64_t font = 0;
    uint32_t glyph = 0;
    FBoxFont = 0;
    FBoxGlyph = 0;
    if (!FOutliner || !FOutliner->Identify(AState, ACode, ACharName, font, glyph)) return {};
    FBoxFont = font;
    FBoxGlyph = glyph;
    auto found = FOutlines.find({font, glyph});
    if (found == FOutlines.end()) found = FOutlines.emplace(std::make_pair(font, glyph), FOutliner->Outline(font, glyph)).first;
    if (found->second.isEmpty()) return {};
    // A font size of 0 is placed as 8, as it is drawn; the state keeps its 0.
    const double size = AState.GetFontSize() == 0 ? 8 : AState.GetFontSize();
    const QTransform toPage =
        QTransform(size * AState.GetHorizScaling(), 0, 0, size, X, Y + AState.GetRise()) * TextToPage(AState);
    const QRectF box = toPage.map(found->second).boundingRect();
    const bool finite = std::isfinite(box.x()) && std::isfinite(box.y()) && std::isfinite(box.width()) &&
                        std::isfinite(box.height());
    return finite ? box : QRectF();
}

TqzRunBaseline TqzSearchDevice::BaselineOf(const TqzPDState& AState, const QTransform& AToPage,
                                           const QPointF& AOrigin) {
    TqzRunBaseline b;
    // The em square on the page: its x axis must run to the right without
    // climbing (slanted glyphs are upright still), its y axis upwards.
    const double size = AState.GetFontSize() == 0 ? 8 : AState.GetFontSize();
    const double width = size * AState.GetHorizScaling();
    const double ax = AToPage.m11() * width, ay = AToPage.m12() * width;
    const double vy = AToPage.m22() * size;
    b.Upright = std::isfinite(ax) && std::isfinite(vy) && std::isfinite(AOrigin.y()) && ax > 0 && vy < 0 &&
                std::abs(ay) <= 0.02 * ax;
    if (b.Upright) {
        b.Y = AOrigin.y();
        b.Size = -vy;
        return b;
    }
    // Any other way round: the direction of the pen and, square to it, the
    // baseline's place and the em's height. A text matrix that flattens the
    // em to nothing leaves the run without either.
    const double length = std::hypot(ax, ay);
    const double vx = AToPage.m21() * size;
    if (!(length > 0) || !std::isfinite(length) || !std::isfinite(AOrigin.x()) || !std::isfinite(AOrigin.y()))
        return b;
    TqzRunBaseline turned;
    turned.Turned = true;
    turned.DirX = ax / length;
    turned.DirY = ay / length;
    turned.Size = std::abs(turned.Across(vx, vy));
    turned.Y = turned.Across(AOrigin.x(), AOrigin.y());
    if (!(turned.Size > 0) || !std::isfinite(turned.Size) || !std::isfinite(turned.Y)) return b;
    return turned;
}

TqzPenSpan TqzSearchDevice::InkSpan(const QRectF& ABox) const {
    const TqzRunBaseline& b = FRunBaseline;
    if (!b.Turned) return {ABox.left(), ABox.right()};
    const double xs[2] = {ABox.left(), ABox.right()}, ys[2] = {ABox.top(), ABox.bottom()};
    TqzPenSpan span{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (const double x : xs)
        for (const double y : ys) {
            span.Left = std::min(span.Left, b.Along(x, y));
            span.Right = std::max(span.Right, b.Along(x, y));
        }
    return span;
}

TqzPenSpan TqzSearchDevice::PenSpan(const QPointF& AFrom, const QPointF& ATo, const QRectF& ABox) const {
    const double from = FRunBaseline.Along(AFrom.x(), AFrom.y()), to = FRunBaseline.Along(ATo.x(), ATo.y());
    const TqzPenSpan pen{std::min(from, to), std::max(from, to)};
    if (!std::isfinite(pen.Left) || !std::isfinite(pen.Right)) return InkSpan(ABox);
    return pen;
}

void TqzSearchDevice::DrawChar(TqzPDState& State, double X, double Y, double Dx, double Dy, uint32_t Code,
                               std::string_view CharName) {
    TqzPDFont* font = State.GetFont();
    if (!font || !FInPage) return;
    uint32_t u = UnicodeOf(*font, Code, CharName);
    const QRectF box = GlyphBox(State, X, Y, Code, CharName);
    if (FGlyphFromFace && FOutliner && FBoxFont != 0) {
        if (const uint32_t own = FOutliner->UnicodeOfGlyph(FBoxFont, FBoxGlyph)) {
            u = own;
            FGlyphIsNoText = false;
        }
    }
    // The pen's span: from the origin to where the advance ends (the ink's
    // right edge for a glyph that does not advance).
    const QTransform toPage = TextToPage(State);
    const QPointF from = toPage.map(QPointF(X, Y + State.GetRise()));
    const QPointF to = toPage.map(QPointF(X + Dx, Y + Dy + State.GetRise()));
    if (OffPage(box, from)) {
        CharPlaced(State, X, Y, Dx, Dy, box);
        return;
    }
    if (FNewTJ || FTextItems.empty()) FRunBaseline = BaselineOf(State, toPage, from);
    TqzPenSpan pen = PenSpan(from, to, box);
    if (pen.Right - pen.Left < 1e-6 && box.width() > 0) pen.Right = std::max(pen.Right, InkSpan(box).Right);
    RecordCode(State, u, box, pen);
    CharPlaced(State, X, Y, Dx, Dy, box);
}

void TqzSearchDevice::CharPlaced(TqzPDState&, double, double, double, double, const QRectF&) {}

bool TqzSearchDevice::OffPage(const QRectF& ABox, const QPointF& AOrigin) const {
    // Without a page size nothing is off it.
    if (!(FPageWidth > 0) || !(FPageHeight > 0)) return false;
    if (ABox.width() > 0 || ABox.height() > 0)
        return ABox.right() < 0 || ABox.left() > FPageWidth || ABox.bottom() < 0 || ABox.top() > FPageHeight;
    if (!std::isfinite(AOrigin.x()) || !std::isfinite(AOrigin.y())) return false;
    return AOrigin.x() < 0 || AOrigin.x() > FPageWidth || AOrigin.y() < 0 || AOrigin.y() > FPageHeight;
}

void TqzSearchDevice::RecordCode(TqzPDState& AState, uint32_t AUnicode, const QRectF& ABox, const TqzPenSpan& APen) {
    if (FGlyphIsNoText) {
        FGlyphIsNoText = false;
    } else if (!FGlyphText.empty()) {
        const std::u16string text = std::move(FGlyphText);
        FGlyphText.clear();
        for (size_t i = 0; i < text.size(); ++i) Record(AState, text[i], ABox, APen, i > 0);
    } else if (AUnicode > 0xFFFF && AUnicode <= 0x10FFFF) {
        // Both halves of the pair get the glyph's box.
        Record(AState, static_cast<char16_t>(0xD800 + ((AUnicode - 0x10000) >> 10)), ABox, APen);
        Record(AState, static_cast<char16_t>(0xDC00 + ((AUnicode - 0x10000) & 0x3FF)), ABox, APen, true);
    } else {
        Record(AState, static_cast<char16_t>(AUnicode & 0xFFFF), ABox, APen);
    }
    FSingleString = true;
}

void TqzSearchDevice::Record(TqzPDState& AState, char16_t AChar, const QRectF& ABox, const TqzPenSpan& APen,
                             bool ASameGlyph) {
    if (ASameGlyph && !FTextItems.empty() && !FTextItems.back()->FCharBoundingRect.empty()) {
        // A glyph's further characters share its rectangle, also the one
        // put after the character before when the glyph has no ink: they
        // stay one glyph (a ligature's letters keep their order).
        TqzFormatingTextElement& element = *FTextItems.back();
        element.FText.push_back(AChar);
        element.FCharPen.push_back(APen);
        element.FCharBoundingRect.push_back(element.FCharBoundingRect.back());
        return;
    }
    const bool hasBox = ABox.width() != 0 && ABox.height() != 0;
    const TqzFormatingRect box(ABox.x(), ABox.y(), ABox.width(), ABox.height());
    const bool vertical = AState.GetFont() && AState.GetFont()->WritingMode() == TqzWritingMode::wmVertical;
    if (FNewTJ || FTextItems.empty() || FTextItems.back()->FVertical != vertical) {
        FNewTJ = false;
        const TqzFormatingTextElement* previous = FTextItems.empty() ? nullptr : FTextItems.back().get();
        if (!FTextItems.empty()) FTextItems.back()->Complete();
        auto element = std::make_unique<TqzFormatingTextElement>();
        element->FText.push_back(AChar);
        element->FCharPen.push_back(APen);
        element->FFont = MakeTextElementFont(AState);
        element->FBaseline = FRunBaseline;
        element->FVertical = vertical;
        if (hasBox) {
            element->FBoundingRect = TqzFormatingRect(box.GetX(), box.Bottom(), 0, 0);
            element->FCharBoundingRect.push_back(box);
        } else if (!previous) {
            // Nothing drawn before it to follow: on an upright line it sits
            // where its pen does (a page set in reading order starts at its
            // right-hand end), else at the page's corner.
            double x = 0, y = 0;
            if (FRunBaseline.Upright && std::isfinite(APen.Left) && std::isfinite(FRunBaseline.Y))
                x = APen.Left, y = FRunBaseline.Y;
            element->FBoundingRect = TqzFormatingRect(x, y, 0, 0);
            element->FCharBoundingRect.emplace_back(x, y - 7, 3.6, 7);
        } else {
            double x = previous->FBoundingRect.Right();
            const double y = previous->FBoundingRect.GetY();
            // A glyph without ink placed left of the run before (text drawn
            // right to left, a space between two words) sits where its pen
            // does. Pens are compared with pens where the run has them: a
            // letter's ink may start left of its pen, and the space put
            // after that ink would land inside the word.
            double previousLeft = std::numeric_limits<double>::infinity();
            for (const TqzPenSpan& pen : previous->FCharPen)
                if (std::isfinite(pen.Left)) previousLeft = std::min(previousLeft, pen.Left);
            if (!std::isfinite(previousLeft)) previousLeft = previous->FBoundingRect.GetX();
            // Only where both pens measure page x.
            if (!FRunBaseline.Turned && !previous->FBaseline.Turned && std::isfinite(APen.Left) &&
                APen.Right > APen.Left && APen.Right <= previousLeft + 0.01)
                x = APen.Left;
            element->FBoundingRect = TqzFormatingRect(x, y, 0, 0);
            element->FCharBoundingRect.emplace_back(x, y - 7, 3.6, 7);
        }
        FTextItems.push_back(std::move(element));
        return;
    }
    TqzFormatingTextElement& element = *FTextItems.back();
    element.FText.push_back(AChar);
    element.FCharPen.push_back(APen);
    element.FFont = MakeTextElementFont(AState);
    if (hasBox) {
        element.FCharBoundingRect.push_back(box);
    } else {
        const TqzFormatingRect& last = element.FCharBoundingRect.back();
        element.FCharBoundingRect.emplace_back(last.Right(), last.GetY(), 3.6, last.GetHeight());
    }
}

bool GetLineCharRect(const TqzWideStringList* AList, int32_t ALineIndex, int32_t ACharNo, TqzIntRect& ARect) {
    ARect = TqzIntRect();
    if (!AList || ALineIndex < 0 || ALineIndex >= AList->GetCount()) return false;
    const auto* line = dynamic_cast<const TqzLine*>(AList->qzGetObject(ALineIndex));
    if (!line) return false;
    const TqzPDRect* r = line->GetRect(ACharNo - 1);
    if (!r) return false;
    auto whole = [](double v) {
        return std::isfinite(v) ? static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0)) : 0;
    };
    ARect.Left = whole(std::floor(r->GetLeft()));
    ARect.Top = whole(std::floor(r->GetTop()));
    ARect.Right = whole(std::ceil(r->GetRight()));
    ARect.Bottom = whole(std::ceil(r->GetBottom()));
    return true;
}

void GetLineText(std::u16string& AText, const TqzWideStringList* AList, int32_t AIndex) {
    AText.clear();
    if (AList && AIndex >= 0 && AIndex < AList->GetCount()) AText = AList->Get(AIndex);
}

// Destructors do not throw here, so freeing always succeeds.
bool FreeObjectSafe(std::unique_ptr<TqzObject>& AObject) {
    AObject.reset();
    return true;
}

int CompareLines(TqzWideStringList& AList, int32_t AIndex1, int32_t AIndex2) {
    const auto* a = dynamic_cast<const TqzLine*>(AList.qzGetObject(AIndex1));
    const auto* b = dynamic_cast<const TqzLine*>(AList.qzGetObject(AIndex2));
    const int32_t ya = a ? a->GetStartY() : 0, yb = b ? b->GetStartY() : 0;
    return ya < yb ? -1 : ya > yb ? 1 : 0;
}
