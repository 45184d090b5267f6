#include "PDImageDev.h"
#include "PenDashes.h"
#include "PenScale.h"
#include "PDImageDevPaint.h"

#include "FontOutliner.h"
#include "GlyphOutliner.h"
#include "PDColor.h"
#include "PDContentStream.h"
#include "PDDeviceGrayColorSpace.h"
#include "PDPattern.h"
#include "PDPatternColorSpace.h"
#include "PDShading.h"
#include "PDDictionary.h"
#include "PDFont.h"
#include "PDICCBasedColorSpace.h"
#include "PDImage.h"
#include "PDImageReduce.h"
#include "PDImageRows.h"
#include "PDStream.h"
#include "PDState.h"
#include "PDValues.h"
#include "PagePictureFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace {

// A 16.16 colour component to 0 ... 255.
int Channel(int32_t C) { return std::clamp(static_cast<int>(std::lrint(C * 255.0 / 65536.0)), 0, 255); }

int Alpha(double Opacity) {
    if (!std::isfinite(Opacity)) return 255;
    return std::clamp(static_cast<int>(std::lrint(Opacity * 255)), 0, 255);
}

// Patterns are painted by their own road; a pattern colour here paints nothing.
// A DCT image whose samples are its pixels as they are: 8-bit RGB without
// decode ranges, colour transform parameter or masks of any kind. Its JPEG
// data go into the picture unchanged, decoded by our own decoder at replay.
bool PassesThroughAsJpeg(TqzPDImage& AImage, TqzPictureImage& AOut) {
    if (AImage.IsInlineImage() || AImage.ImageType() != stDCT || AImage.BitsPerComponent() != 8 ||
        AImage.ImageMask() || AImage.HasColorKeyMask() || AImage.Mask() || AImage.SoftMask())
        return false;
    TqzPDColorSpace* space = AImage.ColorSpace();
    if (auto* icc = dynamic_cast<TqzPDICCBasedColorSpace*>(space)) space = icc->GetAlt();
    if (!space || space->GetMode() != csDeviceRGB) return false;
    auto* stream = PDAs<TqzPDStream>(AImage.GetBaseObject());
    TqzPDDictionary* dict = stream ? stream->GetDict() : nullptr;
    if (!dict || dict->LookUp("Decode") || dict->LookUp("D")) return false;
    for (const char* key : {"DecodeParms", "DP"}) {
        TqzPDBaseObject* parms = dict->LookUp(key);
        if (parms && !parms->IsNull()) return false;
    }
    TqzOutFormat format{};
    std::string bytes;
    if (!AImage.SaveToStream(bytes, true, format) || format != ofJPEG || bytes.empty()) return false;
    AOut.Jpeg = std::move(bytes);
    AOut.Width = AImage.Width();
    AOut.Height = AImage.Height();
    return AOut.Width > 0 && AOut.Height > 0 &&
           static_cast<uint64_t>(AOut.Width) * static_cast<uint64_t>(AOut.Height) <= TqzPagePicture::kMaxImagePixels;
}

}  // namespace

namespace ImageDevPaint {

// The outline of a stroke in user space, for strokes painted with a
// pattern; never thinner than one pixel of the device UserToFrame reaches.
QPainterPath StrokeOutline(const QPainterPath& Path, const TqzPicturePen& Pen, const QTransform& UserToFrame) {
    const double scale = PenScaleOf(UserToFrame).Max;
    double width = Pen.Width;
    if (scale > 0 && width * scale < 1) width = 1 / scale;
    if (!std::isfinite(width) || width <= 0) width = 1;
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Pen.Cap == 1 ? Qt::RoundCap : Pen.Cap == 2 ? Qt::SquareCap : Qt::FlatCap);
    stroker.setJoinStyle(Pen.Join == 1 ? Qt::RoundJoin : Pen.Join == 2 ? Qt::BevelJoin : Qt::SvgMiterJoin);
    stroker.setMiterLimit(Pen.MiterLimit);
    if (!Pen.Dash.empty()) {
        stroker.setDashPattern(PenDashPattern(Pen.Dash, width));
        stroker.setDashOffset(Pen.DashPhase / width);
    }
    QPainterPath outline = stroker.createStroke(Path);
    outline.setFillRule(Qt::WindingFill);
    return outline;
}

bool FillIsPattern(const TqzPDState& S) {
    return S.GetFillPattern() || (S.GetFillColorSpace() && S.GetFillColorSpace()->GetMode() == csPattern);
}

bool StrokeIsPattern(const TqzPDState& S) {
    return S.GetStrokePattern() || (S.GetStrokeColorSpace() && S.GetStrokeColorSpace()->GetMode() == csPattern);
}

QRgb FillRgb(const TqzPDState& S) {
    TqzRGB rgb;
    S.GetFillRGB(rgb);
    return qRgba(Channel(rgb.R), Channel(rgb.G), Channel(rgb.B), Alpha(S.GetFillOpacity()));
}

QRgb StrokeRgb(const TqzPDState& S) {
    TqzRGB rgb;
    S.GetStrokeRGB(rgb);
    return qRgba(Channel(rgb.R), Channel(rgb.G), Channel(rgb.B), Alpha(S.GetStrokeOpacity()));
}

}  // namespace ImageDevPaint

using namespace ImageDevPaint;

TqzPDImageDevice::TqzPDImageDevice(std::string* AImage, bool allowAntiAlias)
    : FImage(AImage), FAllowAntiAlias(allowAntiAlias) {
    FCIDToGIDNeeded = true;
    FollowWholePage();
}

TqzPDImageDevice::~TqzPDImageDevice() = default;

namespace {

// A font outliner looks families up in AFontList. An outliner that has the
// map already is left untouched: the document's outliner serves renders on
// other threads, which read it.
void LendFontList(TqzGlyphOutliner* AOutliner, const TqzFontMap* AFontList) {
    if (auto* fonts = dynamic_cast<TqzFontOutliner*>(AOutliner); fonts && fonts->GetFontList() != AFontList)
        fonts->SetFontList(AFontList);
}

}  // namespace

void TqzPDImageDevice::SetGlyphOutliner(TqzGlyphOutliner* AOutliner) {
    FOutliner = AOutliner;
    if (FFontList) LendFontList(FOutliner, FFontList);
}

void TqzPDImageDevice::SetFontList(const TqzFontMap* AFontList) {
    FFontList = AFontList;
    LendFontList(FOutliner, FFontList);
}

bool TqzPDImageDevice::CheckPageSlice(TqzObject*, double, double, int32_t, bool, bool, double, double, double,
                                      double) {
    return true;
}

int32_t TqzPDImageDevice::FramePixels(double Extent) {
    return std::isfinite(Extent) ? static_cast<int32_t>(std::clamp(std::ceil(Extent - 1e-6), 0.0, double(1 << 20)))
                                 : 0;
}

void TqzPDImageDevice::StartPage(int32_t, TqzPDState& State) {
    const double w = std::abs(State.GetPageWidth());
    const double h = std::abs(State.GetPageHeight());
    FPicture = std::make_unique<TqzPagePicture>(FramePixels(w), FramePixels(h), State.GethDPI(), State.GetvDPI());
    FPageHeight = h;
    FToFrame = QTransform(1, 0, 0, -1, 0, h);
    FType3Capture.reset();
    FType3Glyphs.clear();
    FType3RecordBytes = 0;
    FCellsRecording.clear();
    FCellPlaces.clear();
    FPatternCells.clear();
    FShadingIndex.clear();
    FShownGlyphs.clear();
    FGroups.clear();
    FSoftMasks.clear();
    FMaskSet = false;
    FSaveDepth = 0;
    FBlend = TqzBlendMode::Normal;
    FSavedLevels.clear();
    FTransformKnown = false;
    // The page background.
    QPainterPath page;
    page.addRect(0, 0, w, h);
    FPicture->SetTransform(QTransform());
    FPicture->FillPath(page, qRgb(255, 255, 255));
    FBackgroundItems = FPicture->GetItems().size();
    FBlends = false;
    FTransform = QTransform();
    FTransformKnown = true;
}

void TqzPDImageDevice::EndPage() {
    if (!FPicture) return;
    // Groups still open (a run that stopped inside one) are closed as
    // they are; a mask's group is dropped.
    while (!FGroups.empty()) {
        if (FGroups.back().SoftMask)
            FinishGroup();
        else
            CloseGroup(TqzBlendMode::Normal, 1);
    }
    while (FSaveDepth > 0) {
        FPicture->Restore();
        --FSaveDepth;
    }
    if (FBlends) FPicture->GroupPageItemsFrom(FBackgroundItems);
    if (FImage) {
        // A picture file can run to megabytes: moved in, not copied, when
        // it is all the stream holds.
        if (FImage->empty())
            *FImage = TqzPagePictureFile::Write(*FPicture);
        else
            FImage->append(TqzPagePictureFile::Write(*FPicture));
    }
    FDone = std::move(FPicture);
}

void TqzPDImageDevice::SaveState(TqzPDState&) {
    if (!FPicture) return;
    FPicture->Save();
    ++FSaveDepth;
    FSavedLevels.push_back({FBlend, FTransformKnown, FTransform});
}

void TqzPDImageDevice::RestoreState(TqzPDState&) {
    if (!FPicture || FSaveDepth == 0) return;
    FPicture->Restore();
    --FSaveDepth;
    FTransformKnown = false;
    if (!FSavedLevels.empty()) {
        // The restore brings back the transform of the save, so a form
        // drawn again in the same space needs no transform of its own.
        const SavedLevel& level = FSavedLevels.back();
        FBlend = level.Blend;
        FTransformKnown = level.TransformKnown;
        FTransform = level.Transform;
        FSavedLevels.pop_back();
    }
}

void TqzPDImageDevice::ResetDevice(TqzPDState& State) {
    while (FPicture && FSaveDepth > 0) RestoreState(State);
}

void TqzPDImageDevice::ApplyTransform(const TqzPDState& State) {
    const TqzPDMatrix& m = State.GetCTM();
    const QTransform t =
        QTransform(m.GetM11(), m.GetM12(), m.GetM21(), m.GetM22(), m.GetDx(), m.GetDy()) * FToFrame;
    ApplyBlendMode(State);
    if (FTransformKnown && t == FTransform) return;
    FPicture->SetTransform(t);
    FTransform = t;
    FTransformKnown = true;
}

void TqzPDImageDevice::ApplyBlendMode(const TqzPDState& State) {
    if (State.GetBlendMode() == FBlend) return;
    FBlend = State.GetBlendMode();
    FBlends = FBlends || FBlend != TqzBlendMode::Normal;
    FPicture->SetBlendMode(FBlend);
}

bool TqzPDImageDevice::StrokesDots(const TqzPDState& State) {
    const double w = State.GetLineWidth();
    return State.GetLineCap() == 1 && std::isfinite(w) && w > 0;
}

QPainterPath TqzPDImageDevice::BuildPath(const TqzPDState& State, Qt::FillRule Rule, bool Dots) {
    QPainterPath path;
    path.setFillRule(Rule);
    const TqzPDPath& p = State.GetPath();
    const double dot = Dots ? State.GetLineWidth() / 1000 : 0;
    for (int32_t s = 0; s < p.GetSubPathCount(); ++s) {
        const TqzPDSubPath* sub = p.GetSubPath(s);
        path.moveTo(sub->X(0), sub->Y(0));
        // A bare start point (a lone moveto) has no segment and paints nothing.
        bool still = sub->GetPointCount() > 1;
        for (int32_t i = 1; still && i < sub->GetPointCount(); ++i)
            still = sub->X(i) == sub->X(0) && sub->Y(i) == sub->Y(0);
        if (still && dot > 0 && std::isfinite(sub->X(0) + dot)) {
            path.lineTo(sub->X(0) + dot, sub->Y(0));
            continue;
        }
        int32_t k = 0;
        for (int32_t n = 0; n < sub->GetNumPoints(); ++n) {
            if (sub->Curve(k + 1)) {
                path.cubicTo(sub->X(k + 1), sub->Y(k + 1), sub->X(k + 2), sub->Y(k + 2), sub->X(k + 3),
                             sub->Y(k + 3));
                k += 3;
            } else {
                path.lineTo(sub->X(k + 1), sub->Y(k + 1));
                k += 1;
            }
        }
        // Every closed subpath is closed as a figure, so its corner at the
        // start is joined, not capped.
        if (sub->IsClosed()) path.closeSubpath();
    }
    return path;
}

TqzPicturePen TqzPDImageDevice::MakePen(const TqzPDState& State) {
    TqzPicturePen pen;
    pen.Color = StrokeRgb(State);
    const double w = State.GetLineWidth();
    pen.Width = std::isfinite(w) && w > 0 ? static_cast<float>(w) : 0.0f;
    const int32_t cap = State.GetLineCap();
    pen.Cap = cap >= 0 && cap <= 2 ? static_cast<uint8_t>(cap) : 0;
    const int32_t join = State.GetLineJoin();
    pen.Join = join >= 0 && join <= 2 ? static_cast<uint8_t>(join) : 0;
    const double miter = State.GetMiterLimit();
    pen.MiterLimit = std::isfinite(miter) && miter >= 1 ? static_cast<float>(miter) : 1.0f;
    pen.Adjust = State.GetStrokeAdjust();
    TqzDashArray dash;
    int32_t count = 0;
    double phase = 0;
    State.GetLineDash(dash, count, phase);
    count = std::clamp<int32_t>(count, 0, static_cast<int32_t>(std::min<size_t>(dash.size(), 32)));
    bool any = false;
    for (int32_t i = 0; i < count; ++i) {
        const float l = std::isfinite(dash[i]) && dash[i] > 0 ? dash[i] : 0.0f;
        any = any || l > 0;
        pen.Dash.push_back(l);
    }
    // A dash of nothing but zeros is drawn solid.
    if (!any) pen.Dash.clear();
    pen.DashPhase = std::isfinite(phase) ? static_cast<float>(phase) : 0.0f;
    return pen;
}

void TqzPDImageDevice::Stroke(TqzPDState& State) {
    if (!FPicture) return;
    if (FType3Capture) CaptureType3(State, true, Qt::WindingFill);
    if (StrokeIsPattern(State)) {
        // The stroke's outline, filled with the pattern.
        ApplyTransform(State);
        PaintWithPattern(State, true,
                         StrokeOutline(BuildPath(State, Qt::WindingFill, StrokesDots(State)), MakePen(State),
                                       FTransform),
                         State.GetStrokeOpacity());
        return;
    }
    ApplyTransform(State);
    FPicture->StrokePath(BuildPath(State, Qt::WindingFill, StrokesDots(State)), MakePen(State));
}

void TqzPDImageDevice::FillWith(TqzPDState& State, Qt::FillRule Rule) {
    if (!FPicture) return;
    if (FType3Capture) CaptureType3(State, false, Rule);
    if (FillIsPattern(State)) {
        PaintWithPattern(State, false, BuildPath(State, Rule), State.GetFillOpacity());
        return;
    }
    ApplyTransform(State);
    FPicture->FillPath(BuildPath(State, Rule), FillRgb(State));
}

void TqzPDImageDevice::PaintWithPattern(TqzPDState& State, bool Stroke, const QPainterPath& Path, double Opacity) {
    TqzPDPattern* pattern = Stroke ? State.GetStrokePattern() : State.GetFillPattern();
    const TqzPDColorSpace* space = Stroke ? State.GetStrokeColorSpace() : State.GetFillColorSpace();
    if (!pattern || !space || space->GetMode() != csPattern) return;
    if (auto* shading = dynamic_cast<TqzPDShaddingPattern*>(pattern)) {
        FillShadingPattern(State, *shading, Path, Opacity);
        return;
    }
    auto* tiling = dynamic_cast<TqzPDTilingPattern*>(pattern);
    if (!tiling) return;
    // Pattern space reaches frame pixels through the pattern's matrix, the
    // space the pattern was named in, and the page flip.
    const auto q = [](const TqzPDMatrix& m) {
        return QTransform(m.GetM11(), m.GetM12(), m.GetM21(), m.GetM22(), m.GetDx(), m.GetDy());
    };
    const QTransform place = q(tiling->GetMatrix()) * q(State.GetPatternBase()) * FToFrame;
    const int64_t index = RecordCell(State, *tiling, Stroke, place);
    if (index < 0) return;
    ApplyTransform(State);
    FPicture->FillPattern(Path, static_cast<uint32_t>(index), place);
}

void TqzPDImageDevice::FillShadingPattern(TqzPDState& State, TqzPDShaddingPattern& Pattern, const QPainterPath& Path,
                                          double Opacity) {
    TqzPDShading shading(Pattern.GetShading());
    if (shading.GetShadingType() == 0 || Path.isEmpty()) return;
    const auto q = [](const TqzPDMatrix& m) {
        return QTransform(m.GetM11(), m.GetM12(), m.GetM21(), m.GetM22(), m.GetDx(), m.GetDy());
    };
    const QTransform place = q(Pattern.GetMatrix()) * q(State.GetPatternBase()) * FToFrame;
    const int64_t index = ShadingIndex(shading, place);
    if (index < 0) return;
    ApplyTransform(State);
    const float opacity = static_cast<float>(std::isfinite(Opacity) ? std::clamp(Opacity, 0.0, 1.0) : 1.0);
    // The background is painted with the shading, within its box too.
    const std::optional<QRgb> background = FPicture->GetShadings()[static_cast<size_t>(index)].Background;
    FPicture->FillShading(Path, static_cast<uint32_t>(index), place, opacity,
                          background ? *background | 0xff000000u : 0);
}

void TqzPDImageDevice::DrawShading(TqzPDState& State, TqzPDShading& Shading) {
    if (!FPicture) return;
    SpoilType3Capture();
    ApplyTransform(State);
    const int64_t index = ShadingIndex(Shading, FTransform);
    if (index < 0) return;
    FPicture->FillShading(QPainterPath(), static_cast<uint32_t>(index), FTransform,
                          static_cast<float>(std::clamp(State.GetFillOpacity(), 0.0, 1.0)));
}

void TqzPDImageDevice::BeginGroup(TqzPDState&, bool Isolated, bool Knockout) {
    SpoilType3Capture();
    if (!FPicture) return;
    FGroups.push_back({Isolated, Knockout, std::exchange(FSaveDepth, 0), std::exchange(FSavedLevels, {}),
                       std::exchange(FBlend, TqzBlendMode::Normal)});
    FPicture->BeginGroup();
    FTransformKnown = false;
}

void TqzPDImageDevice::EndGroup(TqzPDState& State) {
    if (!FGroups.empty() && FGroups.back().SoftMask) return;
    CloseGroup(State.GetBlendMode(), State.GetFillOpacity());
}

uint32_t TqzPDImageDevice::FinishGroup() {
    while (FSaveDepth > 0) {
        FPicture->Restore();
        --FSaveDepth;
    }
    OpenGroup open = std::move(FGroups.back());
    FGroups.pop_back();
    const uint32_t index = FPicture->EndGroup(open.Isolated, open.Knockout);
    FSaveDepth = open.SaveDepth;
    FSavedLevels = std::move(open.SavedLevels);
    FBlend = open.Blend;
    FTransformKnown = false;
    return index;
}

void TqzPDImageDevice::CloseGroup(TqzBlendMode Mode, double Opacity) {
    if (!FPicture || FGroups.empty()) return;
    const uint32_t index = FinishGroup();
    FBlends = FBlends || Mode != TqzBlendMode::Normal;
    FPicture->DrawGroup(index, Mode, static_cast<float>(std::isfinite(Opacity) ? std::clamp(Opacity, 0.0, 1.0) : 1.0));
}

QTransform TqzPDImageDevice::UserToFrame(const TqzPDState& State) const {
    const TqzPDMatrix& m = State.GetCTM();
    return QTransform(m.GetM11(), m.GetM12(), m.GetM21(), m.GetM22(), m.GetDx(), m.GetDy()) * FToFrame;
}

// Masks are recorded in frame pixels; inside a pattern cell, which records
// in pattern space, none is taken (the pattern fill as a whole still is
// masked by the mask in force where it paints).
bool TqzPDImageDevice::BeginSoftMask(TqzPDState& State) {
    SpoilType3Capture();
    if (!FPicture || !FCellsRecording.empty()) return false;
    BeginGroup(State, true, false);
    FGroups.back().SoftMask = true;
    return true;
}

void TqzPDImageDevice::EndSoftMask(TqzPDState& State, const void* Key, const TqzSoftMaskParams& Params) {
    if (!FPicture || FGroups.empty() || !FGroups.back().SoftMask) return;
    TqzPictureSoftMask mask;
    mask.Group = FinishGroup();
    mask.Luminosity = Params.Luminosity;
    mask.Backdrop = qRgb(Params.Backdrop[0], Params.Backdrop[1], Params.Backdrop[2]);
    mask.Transfer = Params.Transfer;
    FSoftMasks.push_back({Key, UserToFrame(State), FPicture->AddSoftMask(mask)});
}

bool TqzPDImageDevice::UseSoftMask(TqzPDState& State, const void* Key) {
    SpoilType3Capture();
    if (!FPicture || !FCellsRecording.empty()) return false;
    const QTransform place = UserToFrame(State);
    for (const KeptMask& kept : FSoftMasks)
        if (kept.Key == Key && kept.Place == place) {
            FPicture->SetSoftMask(kept.Index);
            FMaskSet = true;
            return true;
        }
    return false;
}

void TqzPDImageDevice::ClearSoftMask(TqzPDState&) {
    // Most files name /SMask /None in every graphics state: nothing to
    // record until a mask was set.
    if (!FPicture || !FCellsRecording.empty() || !FMaskSet) return;
    FPicture->SetSoftMask(TqzPagePicture::kNoSoftMask);
}

int64_t TqzPDImageDevice::ShadingIndex(TqzPDShading& Shading, const QTransform& ShadingToFrame) {
    // Function-based shadings are sampled at the scale they are drawn at,
    // to a factor of two.
    int64_t scale = 0;
    if (Shading.GetShadingType() == 1) {
        const double s = std::sqrt(std::abs(ShadingToFrame.determinant()));
        scale = std::isfinite(s) && s > 0 ? static_cast<int64_t>(std::floor(std::log2(s))) : 0;
    }
    const std::pair<const void*, int64_t> key{Shading.GetBaseObject(), scale};
    if (auto it = FShadingIndex.find(key); it != FShadingIndex.end()) return it->second;
    std::optional<TqzPictureShading> built = Shading.Build(ShadingToFrame);
    const int64_t index = built ? int64_t{FPicture->AddShading(std::move(*built))} : -1;
    FShadingIndex.emplace(key, index);
    return index;
}

// The cell runs as nested content in pattern space on a copy of the state:
// no path, no pattern, and as colour black for a coloured pattern, for an
// uncoloured one the colour given with it in the pattern space's
// underlying space.
int64_t TqzPDImageDevice::RecordCell(TqzPDState& State, TqzPDTilingPattern& Pattern, bool Stroke,
                                     const QTransform& APlace) {
    const auto box = Pattern.GetBBox();
    const double xs = Pattern.GetCellXSpacing(), ys = Pattern.GetCellYSpacing();
    if (!box || xs == 0 || ys == 0 || (*box)[2] <= (*box)[0] || (*box)[3] <= (*box)[1]) return -1;
    const bool uncoloured = Pattern.GetPaintType() == 2;
    std::unique_ptr<TqzPDColorSpace> under;
    TqzColor color;
    QRgb rgb = qRgb(0, 0, 0);
    if (uncoloured) {
        if (auto* space = dynamic_cast<TqzPDPatternColorSpace*>(Stroke ? State.GetStrokeColorSpace()
                                                                        : State.GetFillColorSpace());
            space && space->GetUnder()) {
            under = space->GetUnder()->Copy();
            if (Stroke)
                State.GetStrokeColor(color);
            else
                State.GetFillColor(color);
            TqzRGB c;
            under->GetRGB(color, c);
            rgb = qRgb(Channel(c.R), Channel(c.G), Channel(c.B));
        }
    }
    const std::pair<const void*, QRgb> key{Pattern.GetBaseObject(), uncoloured ? rgb : 0};
    if (auto it = FPatternCells.find(key); it != FPatternCells.end()) return it->second;
    if (static_cast<int32_t>(FCellsRecording.size()) >= kMaxPatternDepth ||
        std::find(FCellsRecording.begin(), FCellsRecording.end(), Pattern.GetBaseObject()) != FCellsRecording.end())
        return -1;

    std::unique_ptr<TqzPDState> cell = State.Copy();
    cell->SetCTM(TqzPDMatrix());
    cell->SetPatternBase(TqzPDMatrix());
    cell->ClearPath();
    cell->SetFillPattern(nullptr);
    cell->SetStrokePattern(nullptr);
    if (under) {
        cell->SetStrokeColorSpace(under->Copy());
        cell->SetFillColorSpace(std::move(under));
        cell->SetFillColor(color);
        cell->SetStrokeColor(color);
    } else {
        cell->SetFillColorSpace(std::make_unique<TqzPDDeviceGrayColorSpace>());
        cell->SetStrokeColorSpace(std::make_unique<TqzPDDeviceGrayColorSpace>());
        cell->SetFillColor(TqzColor());
        cell->SetStrokeColor(TqzColor());
    }

    // What the device keeps about the page is set aside while the cell runs.
    const int32_t saveDepth = std::exchange(FSaveDepth, 0);
    std::vector<SavedLevel> savedLevels = std::exchange(FSavedLevels, {});
    const TqzBlendMode blend = std::exchange(FBlend, TqzBlendMode::Normal);
    const QTransform toFrame = std::exchange(FToFrame, QTransform());
    QPainterPath textClip = std::exchange(FTextClip, QPainterPath());
    const bool hasTextClip = std::exchange(FHasTextClip, false);
    FTransformKnown = false;
    FCellsRecording.push_back(Pattern.GetBaseObject());
    // A cell inside a cell: its place is in the outer cell's space.
    FCellPlaces.push_back(FCellPlaces.empty() ? APlace : APlace * FCellPlaces.back());
    const size_t groups = FGroups.size();
    FPicture->BeginPattern();
    try {
        TqzPDContentStream run(Pattern.GetDocument(), Pattern.GetBaseObject());
        run.DispalyObject(*this, std::move(cell), Pattern.GetResources());
    } catch (const std::exception&) {
        // A damaged cell keeps what it drew before the damage.
    }
    while (FGroups.size() > groups) CloseGroup(TqzBlendMode::Normal, 1);
    while (FSaveDepth > 0) {
        FPicture->Restore();
        --FSaveDepth;
    }
    const auto& b = *box;
    const uint32_t index = FPicture->EndPattern(QRectF(b[0], b[1], b[2] - b[0], b[3] - b[1]), xs, ys);
    FCellsRecording.pop_back();
    FCellPlaces.pop_back();
    FSaveDepth = saveDepth;
    FSavedLevels = std::move(savedLevels);
    FBlend = blend;
    FToFrame = toFrame;
    FTextClip = std::move(textClip);
    FHasTextClip = hasTextClip;
    FTransformKnown = false;
    FPatternCells.emplace(key, index);
    return index;
}

void TqzPDImageDevice::Fill(TqzPDState& State) { FillWith(State, Qt::WindingFill); }

void TqzPDImageDevice::EvenOddFill(TqzPDState& State) { FillWith(State, Qt::OddEvenFill); }

void TqzPDImageDevice::ClipWith(TqzPDState& State, Qt::FillRule Rule) {
    if (!FPicture) return;
    SpoilType3Capture();
    ApplyTransform(State);
    FPicture->ClipPath(BuildPath(State, Rule), true);
}

void TqzPDImageDevice::Clip(TqzPDState& State) { ClipWith(State, Qt::WindingFill); }

void TqzPDImageDevice::EvenOddClip(TqzPDState& State) { ClipWith(State, Qt::OddEvenFill); }

void TqzPDImageDevice::ClipToStrokePath(TqzPDState& State) {
    if (!FPicture) return;
    SpoilType3Capture();
    ApplyTransform(State);
    const QPainterPath path = BuildPath(State, Qt::WindingFill, StrokesDots(State));
    if (!StrokeIsPattern(State)) FPicture->StrokePath(path, MakePen(State));
    FPicture->ClipPath(path, false);
}

void TqzPDImageDevice::DrawChar(TqzPDState& State, double X, double Y, double, double, uint32_t Code,
                                std::string_view CharName) {
    if (!FPicture || !FOutliner) return;
    SpoilType3Capture();
    const int render = static_cast<int>(State.GetRender());
    // Modes 4 to 6 paint like 0 to 2, 3 and 7 paint nothing; 4 to 7 also
    // add the glyph to the clip that ET applies.
    const int paint = render >= 4 && render <= 6 ? render - 4 : render;
    const bool clip = render >= 4 && render <= 7;
    if ((paint < 0 || paint > 2) && !clip) return;
    // A font shows the same codes again and again: each code is looked up
    // in the font once per page. Fonts of forms live only while their form
    // runs, so the font's dictionary is part of the key too.
    TqzPDFont* shownFont = State.GetFont();
    const std::tuple<const void*, const void*, uint32_t> shown{shownFont,
                                                               shownFont ? shownFont->GetBaseObject() : nullptr, Code};
    auto known = FShownGlyphs.find(shown);
    if (known == FShownGlyphs.end()) {
        uint64_t font = 0;
        uint32_t glyph = 0;
        int64_t outline = -1;
        if (FOutliner->Identify(State, Code, CharName, font, glyph)) {
            outline = FPicture->FindOutline(font, glyph);
            if (outline < 0) outline = FPicture->AddOutline(font, glyph, FOutliner->Outline(font, glyph));
        }
        known = FShownGlyphs.emplace(shown, outline).first;
    }
    const int64_t index = known->second;
    if (index < 0) return;
    // A font size of 0 draws at 8, the state keeps its 0.
    const double size = State.GetFontSize() == 0 ? 8 : State.GetFontSize();
    const TqzPDMatrix& tm = State.GetTextMatrix();
    const QTransform glyphToUser =
        QTransform(size * State.GetHorizScaling(), 0, 0, size, X, Y + State.GetRise()) *
        QTransform(tm.GetM11(), tm.GetM12(), tm.GetM21(), tm.GetM22(), tm.GetDx(), tm.GetDy());
    ApplyTransform(State);
    if (clip) {
        FTextClip.addPath((glyphToUser * FTransform).map(FPicture->GetOutlines()[static_cast<size_t>(index)]));
        FHasTextClip = true;
    }
    if (paint < 0 || paint > 2) return;
    // Glyphs painted with a pattern: the pattern within the outline, or
    // within the outline's stroke.
    const bool fills = paint != 1, strokes = paint != 0;
    const bool fillPattern = fills && FillIsPattern(State), strokePattern = strokes && StrokeIsPattern(State);
    if (fillPattern || strokePattern) {
        const QPainterPath glyph = glyphToUser.map(FPicture->GetOutlines()[static_cast<size_t>(index)]);
        if (fillPattern) {
            PaintWithPattern(State, false, glyph, State.GetFillOpacity());
        } else if (fills) {
            ApplyTransform(State);
            FPicture->DrawGlyphs({{static_cast<uint32_t>(index), glyphToUser}}, TqzGlyphPaint::Fill, FillRgb(State),
                                 TqzPicturePen());
        }
        ApplyTransform(State);
        if (strokePattern)
            PaintWithPattern(State, true, StrokeOutline(glyph, MakePen(State), FTransform), State.GetStrokeOpacity());
        else if (strokes)
            FPicture->DrawGlyphs({{static_cast<uint32_t>(index), glyphToUser}}, TqzGlyphPaint::Stroke, FillRgb(State),
                                 MakePen(State));
        return;
    }
    TqzPicturePen pen;
    if (paint != 0) pen = MakePen(State);
    FPicture->DrawGlyphs({{static_cast<uint32_t>(index), glyphToUser}}, static_cast<TqzGlyphPaint>(paint),
                         FillRgb(State), pen);
}

// The glyphs shown in the clipping render modes, gathered in frame pixels,
// become one clip at the end of the text object.
void TqzPDImageDevice::EndTextObject(TqzPDState&) {
    if (!FHasTextClip) return;
    FHasTextClip = false;
    QPainterPath clip = std::exchange(FTextClip, QPainterPath());
    if (!FPicture) return;
    clip.setFillRule(Qt::WindingFill);
    FPicture->SetTransform(QTransform());
    FTransform = QTransform();
    FTransformKnown = true;
    FPicture->ClipPath(clip, true);
}

void TqzPDImageDevice::DrawImage(TqzPDState& State, TqzPDImage& Image) {
    if (!FPicture) return;
    SpoilType3Capture();
    // An image's own /SMask takes the place of the soft mask in force.
    if (FMaskSet && !Image.ImageMask() && Image.SoftMask()) {
        SaveState(State);
        FPicture->SetSoftMask(TqzPagePicture::kNoSoftMask);
        DrawImageData(State, Image);
        RestoreState(State);
        return;
    }
    DrawImageData(State, Image);
}

std::pair<double, double> TqzPDImageDevice::ShownExtent(const TqzPDState& State) const {
    // A pattern cell records in pattern space: it is taken as painted
    // where it is recorded (a later use drawn larger shows it coarser).
    constexpr double kUnknown = std::numeric_limits<double>::infinity();
    const QTransform m = FCellPlaces.empty() ? UserToFrame(State) : UserToFrame(State) * FCellPlaces.back();
    const double across = std::hypot(m.m11(), m.m12()), down = std::hypot(m.m21(), m.m22());
    return {std::isfinite(across) ? across : kUnknown, std::isfinite(down) ? down : kUnknown};
}

void TqzPDImageDevice::DrawImageData(TqzPDState& State, TqzPDImage& Image) {
    // An image object is decoded once per page and size it is kept at; an
    // inline image lives only for its operator, so its key is its number on
    // the page. The top bit keeps the two kinds of key apart.
    const bool stencil = Image.IsStencil();
    uint64_t key = Image.IsInlineImage() ? (uint64_t{1} << 63) | FInlineImages++
                                         : static_cast<uint64_t>(reinterpret_cast<uintptr_t>(Image.GetBaseObject()));
    if (Image.ImageMask()) key = key * 0x9E3779B97F4A7C15ull ^ FillRgb(State);
    // The image is kept at no more pixels than the frame shows it with: the
    // picture's resolution bounds what any replay of it can show.
    const auto [across, down] = ShownExtent(State);
    const auto [bw, bh] = Image.BitmapSize();
    const int32_t tw = KeptExtent(bw, across), th = KeptExtent(bh, down);
    if (tw < bw || th < bh) key = (key ^ (uint64_t(uint32_t(tw)) << 32 | uint32_t(th))) * 0xBF58476D1CE4E5B9ull;
    int64_t index = Image.IsInlineImage() ? -1 : FPicture->FindImage(key);
    if (index < 0) {
        // JPEG data the frame shows at about their size are kept as they
        // are; larger ones are decoded now, averaged down row by row.
        TqzPictureImage jpeg;
        if (Image.Width() <= kJpegSlack * across && Image.Height() <= kJpegSlack * down &&
            PassesThroughAsJpeg(Image, jpeg)) {
            DrawStoredImage(State, FPicture->AddImage(key, std::move(jpeg)));
            return;
        }
        auto rows = TqzPDImageRows::Make(Image, tw, th);
        if (!rows) return;
        QImage pixels = ReduceImageRows(*rows, tw, th);
        if (pixels.isNull()) return;
        TqzPictureImage stored;
        stored.Width = pixels.width();
        stored.Height = pixels.height();
        stored.Pixels = std::move(pixels);
        index = FPicture->AddImage(key, std::move(stored));
    }
    if (stencil && FillIsPattern(State))
        DrawStencilWithPattern(State, static_cast<uint32_t>(index));
    else
        DrawStoredImage(State, static_cast<uint32_t>(index));
}

int32_t TqzPDImageDevice::KeptExtent(int32_t AOwn, double AShown) {
    if (AOwn <= 0 || !(AShown < double(AOwn))) return AOwn;
    // A part pixel shown counts as a whole one.
    return std::clamp(static_cast<int32_t>(std::ceil(AShown - 1e-6)), 1, AOwn);
}

// The mask's shape becomes an alpha soft mask over the unit square the
// image fills, and the pattern paints the square through it. Inside a
// pattern cell (recorded in pattern space, where masks are not taken) the
// mask is drawn in the fill colour as before.
void TqzPDImageDevice::DrawStencilWithPattern(TqzPDState& State, uint32_t Index) {
    if (!FCellsRecording.empty()) {
        DrawStoredImage(State, Index);
        return;
    }
    // Blend mode and transform go to the page's list, not the mask's group.
    ApplyBlendMode(State);
    FPicture->BeginGroup();
    FPicture->SetTransform(UserToFrame(State));
    FPicture->DrawImage(Index, 1);
    TqzPictureSoftMask mask;
    mask.Group = FPicture->EndGroup(true, false);
    mask.Luminosity = false;
    const uint32_t shape = FPicture->AddSoftMask(mask);
    FPicture->Save();
    FPicture->SetSoftMask(shape);
    FTransformKnown = false;
    QPainterPath unit;
    unit.addRect(0, 0, 1, 1);
    PaintWithPattern(State, false, unit, State.GetFillOpacity());
    FPicture->Restore();
    FTransformKnown = false;
}

void TqzPDImageDevice::DrawStoredImage(TqzPDState& State, uint32_t Index) {
    if (!FPicture) return;
    ApplyTransform(State);
    FPicture->DrawImage(Index, static_cast<float>(std::clamp(State.GetFillOpacity(), 0.0, 1.0)));
}
