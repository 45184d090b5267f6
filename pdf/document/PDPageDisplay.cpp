// The page's display path: boxes and rotation for the device, the content
// run, and the annotation pass that draws form-field widgets from their
// normal appearance streams.

#include "PDPage.h"

#include "PDAppearanceStream.h"
#include "PDArray.h"
#include "PDCatalog.h"
#include "PDContentStream.h"
#include "PDContents.h"
#include "PDDeviceCMYKColorSpace.h"
#include "PDDeviceGrayColorSpace.h"
#include "PDDeviceRGBColorSpace.h"
#include "PDDictResources.h"
#include "PDDictionary.h"
#include "PDDocument.h"
#include "PDExportDevice.h"
#include "PDForm.h"
#include "PDName.h"
#include "PDNumber.h"
#include "PDState.h"
#include "PDString.h"
#include "PDValues.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <exception>

namespace {

// Field trees nest at most this deep in the annotation pass.
constexpr int kMaxAnnotDepth = 32;
// Annotation flags (the /F entry).
constexpr int32_t kFlagInvisible = 1, kFlagHidden = 2, kFlagPrint = 4, kFlagNoView = 32;

int32_t NormalisedRotation(int64_t ASum) {
    int64_t r = ASum % 360;
    if (r < 0) r += 360;
    // Only quarter turns exist; anything else shows the page upright.
    return r % 90 == 0 ? static_cast<int32_t>(r) : 0;
}

TqzPDDictionary* AsDict(TqzPDBaseObject* AObject) {
    return AObject && AObject->IsDict() ? static_cast<TqzPDDictionary*>(AObject) : nullptr;
}

std::string StateText(TqzPDBaseObject* V) {
    if (V && V->IsString()) return static_cast<TqzPDString*>(V)->GetString();
    if (V && V->IsName()) return static_cast<TqzPDName*>(V)->GetValue();
    return {};
}

// The resources an appearance stream draws with: its own, and the page's
// fonts when its own resources name no fonts at all.
class TAppearanceResources : public TqzPDResourceServices {
public:
    TAppearanceResources(TqzPDResourceServices* AOwn, TqzPDResourceServices* APage) : FOwn(AOwn), FPage(APage) {
        auto* dict = dynamic_cast<TqzPDDictResources*>(AOwn);
        FOwnFonts = !dict || !dict->GetDict() || dict->GetDict()->LookUp("Font");
    }
    TqzPDColorSpace* LookUpColorSpace(std::string_view Name) override {
        return FOwn ? FOwn->LookUpColorSpace(Name) : nullptr;
    }
    TqzPDGState* LookUpGState(std::string_view Name) override { return FOwn ? FOwn->LookUpGState(Name) : nullptr; }
    TqzPDFont* LookUpFont(std::string_view Name) override {
        TqzPDResourceServices* from = FOwnFonts ? FOwn : FPage;
        return from ? from->LookUpFont(Name) : nullptr;
    }
    TqzPDBaseObject* LookUpXObject(std::string_view Name) override {
        return FOwn ? FOwn->LookUpXObject(Name) : nullptr;
    }
    TqzPDPattern* LookUpPattern(std::string_view Name) override { return FOwn ? FOwn->LookUpPattern(Name) : nullptr; }
    TqzPDBaseObject* LookUpShading(std::string_view Name) override {
        return FOwn ? FOwn->LookUpShading(Name) : nullptr;
    }

private:
    TqzPDResourceServices* FOwn;
    TqzPDResourceServices* FPage;
    bool FOwnFonts;
};

}  // namespace

// The page box, rotation and resolutions of a display, and the annotations
// its pass has drawn.
struct TqzDisplayInfo {
    int32_t Rotate = 0;
    std::array<double, 4> Box{0, 0, 612, 792};
    double hDPI = 72, vDPI = 72;
    bool Printing = false;
    bool Widgets = false;
    // Without Widgets, those of signature fields all the same.
    bool SignatureWidgets = false;
    std::set<uint32_t> Drawn;
};

namespace {

// A highlight without an appearance of its own is drawn as readers draw
// it: each quadrilateral of /QuadPoints filled with /C under Multiply (so
// the words under it stay readable), at the opacity /CA. No colour, or an
// empty /C, draws nothing.
void DrawHighlight(TqzPDExportDevice& OutDev, const TqzDisplayInfo& ADisplay, int32_t APageNum,
                   TqzPDDictionary& AAnnot) {
    auto* quads = PDAs<TqzPDArray>(AAnnot.LookUp("QuadPoints"));
    auto* c = PDAs<TqzPDArray>(AAnnot.LookUp("C"));
    if (!quads || !c) return;
    const int32_t comps = c->GetLength();
    std::unique_ptr<TqzPDColorSpace> space;
    if (comps == 1) space = std::make_unique<TqzPDDeviceGrayColorSpace>();
    else if (comps == 3) space = std::make_unique<TqzPDDeviceRGBColorSpace>();
    else if (comps == 4) space = std::make_unique<TqzPDDeviceCMYKColorSpace>();
    else return;
    TqzColor color;
    for (int32_t i = 0; i < comps; ++i) {
        double v = 0;
        PDNumberValue(c->Get(i), v);
        color.Comps[static_cast<size_t>(i)] = static_cast<int32_t>(std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 1.0) * 65536);
    }
    auto state = std::make_unique<TqzPDState>(ADisplay.hDPI, ADisplay.vDPI, ADisplay.Rotate, ADisplay.Box);
    state->SetPageNumber(APageNum);
    state->SetFillColorSpace(std::move(space));
    state->SetFillColor(color);
    state->SetBlendMode(TqzBlendMode::Multiply);
    double opacity = 1;
    if (PDNumberValue(AAnnot.LookUp("CA"), opacity) && std::isfinite(opacity))
        state->SetFillOpacity(std::clamp(opacity, 0.0, 1.0));
    // Eight numbers per quadrilateral, its corners in the order readers
    // write them: the top edge left to right, then the bottom edge.
    constexpr int32_t kMaxQuads = 4096;
    const int32_t n = std::min(quads->GetLength() / 8, kMaxQuads);
    for (int32_t q = 0; q < n; ++q) {
        double p[8];
        bool ok = true;
        for (int32_t k = 0; k < 8; ++k)
            ok = ok && PDNumberValue(quads->Get(q * 8 + k), p[k]) && std::isfinite(p[k]);
        if (!ok) continue;
        state->MoveTo(p[0], p[1]);
        state->LineTo(p[2], p[3]);
        state->LineTo(p[6], p[7]);
        state->LineTo(p[4], p[5]);
        state->ClosePath();
    }
    if (!state->IsCurrentPath()) return;
    OutDev.ResetDevice(*state);
    OutDev.SaveState(*state);
    OutDev.UpdateAll(*state);
    OutDev.Fill(*state);
    state->ClearPath();
    OutDev.RestoreState(*state);
}

// Whether the widget belongs to a signature field: its own /FT, else the
// nearest one up its /Parent chain.
bool IsSignatureField(TqzPDDictionary& AWidget) {
    TqzPDDictionary* node = &AWidget;
    for (int depth = 0; node && depth <= kMaxAnnotDepth; ++depth) {
        if (TqzPDBaseObject* ft = node->LookUp("FT")) return ft->IsName("Sig");
        node = AsDict(node->LookUp("Parent"));
    }
    return false;
}

}  // namespace

void TqzPDPage::Display(TqzPDExportDevice& OutDev, double hDPI, double vDPI, int32_t Rotate, bool UseMediaBox,
                        bool Crop, bool Printing, bool RenderAnnots, bool SignatureWidgets) {
    DisplaySlice(OutDev, hDPI, vDPI, Rotate, UseMediaBox, Crop, -1, -1, -1, -1, Printing, RenderAnnots,
                 SignatureWidgets);
}

void TqzPDPage::DisplaySlice(TqzPDExportDevice& OutDev, double hDPI, double vDPI, int32_t Rotate, bool UseMediaBox,
                             bool Crop, int32_t SliceX, int32_t SliceY, int32_t SliceW, int32_t SliceH,
                             bool Printing, bool RenderAnnots, bool SignatureWidgets) {
    if (!OutDev.CheckPageSlice(this, hDPI, vDPI, Rotate, UseMediaBox, Crop, SliceX, SliceY, SliceW, SliceH)) return;
    const int32_t rotate = NormalisedRotation(static_cast<int64_t>(Rotate) + GetRotate());
    TqzPDRect box;
    MakeBox(hDPI, vDPI, rotate, UseMediaBox, OutDev.GetUpsideDown(), SliceX, SliceY, SliceW, SliceH, box, Crop);
    TqzPDContents* contents = GetPDContents();
    // A page without contents that has annotations (stamps, ink) shows
    // them on an empty page like any other page; one with neither shows
    // nothing.
    std::unique_ptr<TqzPDContents> none;
    if (!contents) {
        TqzPDBaseObject* annots = GetDict() ? GetDict()->LookUp("Annots") : nullptr;
        if (!annots || !annots->IsArray() || static_cast<TqzPDArray*>(annots)->GetLength() == 0) return;
        none = std::make_unique<TqzPDContents>(GetDocument(), nullptr, this);
        contents = none.get();
    }
    // Cropped to what readers show: the crop box within the media box.
    const std::optional<std::array<double, 4>> clip = GetShownBox();
    // A page without any box is shown as a letter-size page.
    if (!box.GetIsValid()) box.SetValues(0, 0, 612, 792);
    TqzDisplayInfo display;
    display.Box = {box.GetLeft(), box.GetTop(), box.GetRight(), box.GetBottom()};
    display.Rotate = rotate;
    display.hDPI = hDPI;
    display.vDPI = vDPI;
    display.Printing = Printing;
    display.SignatureWidgets = SignatureWidgets;
    struct TGuard {
        TqzDisplayInfo*& Slot;
        ~TGuard() { Slot = nullptr; }
    } guard{FDisplay};
    FDisplay = &display;
    contents->Display(OutDev, FPageNum, RenderAnnots, clip, display.Box, rotate, vDPI, hDPI);
}

void TqzPDPage::MakeBox(double hDPI, double vDPI, int32_t Rotate, bool UseMediaBox, bool UpsideDown, int32_t SliceX,
                        int32_t SliceY, int32_t SliceW, int32_t SliceH, TqzPDRect& Box, bool& Crop) {
    // The crop box is taken within the media box; a page without a crop
    // box is cropped to its media box, one with a crop box alone shows that.
    const std::optional<std::array<double, 4>> shown = GetShownBox();
    TqzPDRect shownRect;
    if (shown) shownRect.SetValues((*shown)[0], (*shown)[1], (*shown)[2], (*shown)[3]);
    TqzPDRect* page = UseMediaBox ? GetMediabox() : nullptr;
    if (!page && shown) page = &shownRect;
    if (SliceW < 0 || SliceH < 0) {
        if (page) Box.Assign(page);
        if (!UseMediaBox) Crop = true;
        return;
    }
    if (!page || hDPI <= 0 || vDPI <= 0) return;
    const double x0 = SliceX * 72.0 / hDPI, x1 = (SliceX + SliceW) * 72.0 / hDPI;
    const double y0 = SliceY * 72.0 / vDPI, y1 = (SliceY + SliceH) * 72.0 / vDPI;
    const double L = page->GetLeft(), T = page->GetTop(), R = page->GetRight(), B = page->GetBottom();
    switch (Rotate) {
    case 90:
        if (UpsideDown) Box.SetValues(L + y0, T + x0, L + y1, T + x1);
        else Box.SetValues(R - y1, T + x0, R - y0, T + x1);
        break;
    case 180:
        if (UpsideDown) Box.SetValues(R - x1, T + y0, R - x0, T + y1);
        else Box.SetValues(R - x1, B - y1, R - x0, B - y0);
        break;
    case 270:
        if (UpsideDown) Box.SetValues(R - y1, B - x1, R - y0, B - x0);
        else Box.SetValues(L + y0, B - x1, L + y1, B - x0);
        break;
    default:
        if (UpsideDown) Box.SetValues(L + x0, B - y1, L + x1, B - y0);
        else Box.SetValues(L + x0, T + y0, L + x1, T + y1);
        break;
    }
}

std::string TqzPDPage::GetAnnotStateValue(uint32_t AObjNumber) {
    TqzPDCatalog* catalog = GetDocument()->GetCatalog();
    if (!catalog || !AsDict(catalog->GetAcroFormField())) return {};
    TqzPDBaseObject* annots = GetDict() ? GetDict()->LookUp("Annots") : nullptr;
    if (!annots || !annots->IsArray()) return {};
    auto* a = static_cast<TqzPDArray*>(annots);
    for (int32_t i = 0; i < a->GetLength(); ++i) {
        TqzPDDictionary* d = AsDict(a->Get(i));
        if (d && d->GetObjNumber() == AObjNumber) return StateText(d->LookUp("V"));
    }
    for (int32_t i = 0; i < a->GetLength(); ++i) {
        TqzPDDictionary* d = AsDict(a->Get(i));
        TqzPDBaseObject* kids = d ? d->LookUp("Kids") : nullptr;
        if (!kids || !kids->IsArray()) continue;
        auto* k = static_cast<TqzPDArray*>(kids);
        for (int32_t j = 0; j < k->GetLength(); ++j) {
            TqzPDBaseObject* kid = k->GetRefObj(j);
            if (kid && kid->GetObjNumber() == AObjNumber) return StateText(d->LookUp("V"));
        }
    }
    return {};
}

void TqzPDPage::RenderAnnots(TqzPDExportDevice& OutDev, double hDPI, double vDPI, bool AWidgets) {
    TqzPDBaseObject* annots = GetDict() ? GetDict()->LookUp("Annots") : nullptr;
    if (!annots || !annots->IsArray()) return;
    // Outside a display the page is shown upright on its media box.
    TqzDisplayInfo own;
    if (!FDisplay) {
        if (TqzPDRect* mb = GetMediabox()) own.Box = {mb->GetLeft(), mb->GetTop(), mb->GetRight(), mb->GetBottom()};
    }
    TqzDisplayInfo& display = FDisplay ? *FDisplay : own;
    display.hDPI = hDPI;
    display.vDPI = vDPI;
    display.Widgets = AWidgets;
    display.Drawn.clear();
    // Each annotation's state is its own /V, read where it stands: finding
    // it again by number in /Annots made a page of many links quadratic.
    TqzPDCatalog* catalog = GetDocument()->GetCatalog();
    const bool form = catalog && AsDict(catalog->GetAcroFormField());
    auto* a = static_cast<TqzPDArray*>(annots);
    for (int32_t i = 0; i < a->GetLength(); ++i) {
        TqzPDDictionary* d = AsDict(a->Get(i));
        if (!d) continue;
        RenderAnnot(OutDev, display, *d, form ? StateText(d->LookUp("V")) : std::string(), 0);
    }
}

void TqzPDPage::RenderAnnot(TqzPDExportDevice& OutDev, TqzDisplayInfo& ADisplay, TqzPDDictionary& AAnnot,
                            const std::string& AState, int ADepth) {
    // An annotation met again (listed twice, or a /Kids loop) is drawn once.
    if (ADepth > kMaxAnnotDepth) return;
    if (!AAnnot.IsDirect() && !ADisplay.Drawn.insert(AAnnot.GetObjNumber()).second) return;
    TqzPDBaseObject* subtype = AAnnot.LookUp("Subtype");
    const bool widget = subtype && subtype->IsName("Widget");
    if (widget || (subtype && subtype->IsName() && !subtype->IsName("Popup"))) {
        int32_t flags = 0;
        PDIntegerValue(AAnnot.LookUp("F"), flags);
        if (widget) {
            if (flags & (kFlagInvisible | kFlagHidden)) return;
            // Without widgets the caller lays live ones over the fields;
            // a signature field has none, so its appearance comes with the
            // page, as readers show it.
            if (!ADisplay.Widgets &&
                !(ADisplay.SignatureWidgets && !(flags & kFlagNoView) && IsSignatureField(AAnnot)))
                return;
        } else if (ADisplay.Printing ? !(flags & kFlagPrint) || (flags & kFlagHidden)
                                     : (flags & (kFlagHidden | kFlagNoView))) {
            return;
        }
        // The appearance is made under its own resources element, so that
        // a stream of /N without /Subtype is a form too; names its form
        // does not give come from the page.
        TqzPDAppearanceStream appearance(GetDocument(), &AAnnot, AState, GetResource());
        if (appearance.FormXObject())
            DrawAppearance(OutDev, ADisplay, AAnnot, appearance);
        else if (!AsDict(AAnnot.LookUp("AP")) && subtype->IsName("Highlight"))
            DrawHighlight(OutDev, ADisplay, FPageNum, AAnnot);
        return;
    }
    if (subtype || !ADisplay.Widgets) return;
    TqzPDBaseObject* kids = AAnnot.LookUp("Kids");
    if (!kids || !kids->IsArray()) return;
    TqzPDBaseObject* v = AAnnot.LookUp("V");
    const std::string state = v && v->IsName() ? static_cast<TqzPDName*>(v)->GetValue() : std::string();
    auto* k = static_cast<TqzPDArray*>(kids);
    for (int32_t i = 0; i < k->GetLength(); ++i)
        if (TqzPDDictionary* kid = AsDict(k->Get(i))) RenderAnnot(OutDev, ADisplay, *kid, state, ADepth + 1);
}

// The appearance form is mapped onto the annotation's rectangle as the PDF
// format lays down: its box, carried through its matrix, is fitted to the
// rectangle, and the form is clipped to its box.
void TqzPDPage::DrawAppearance(TqzPDExportDevice& OutDev, const TqzDisplayInfo& ADisplay, TqzPDDictionary& AAnnot,
                               TqzPDAppearanceStream& AAppearance) {
    auto* formObject = dynamic_cast<TqzPDForm*>(AAppearance.FormXObject());
    const TqzPDRect* destRect = AAppearance.DestRect();
    if (!formObject || !destRect || !formObject->GetBaseObject()) return;
    TqzPDForm& form = *formObject;
    const TqzPDRect& rect = *destRect;
    const auto bbox = form.GetBBox();
    if (!bbox) return;
    const TqzPDMatrix m = form.GetMatrix();
    const auto& b = *bbox;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (int i = 0; i < 4; ++i) {
        const double x = (i & 1) ? b[2] : b[0], y = (i & 2) ? b[3] : b[1];
        const double tx = x * m.GetM11() + y * m.GetM21() + m.GetDx();
        const double ty = x * m.GetM12() + y * m.GetM22() + m.GetDy();
        if (i == 0 || tx < minX) minX = tx;
        if (i == 0 || tx > maxX) maxX = tx;
        if (i == 0 || ty < minY) minY = ty;
        if (i == 0 || ty > maxY) maxY = ty;
    }
    const double rx1 = std::min(rect.GetLeft(), rect.GetRight()), rx2 = std::max(rect.GetLeft(), rect.GetRight());
    const double ry1 = std::min(rect.GetTop(), rect.GetBottom()), ry2 = std::max(rect.GetTop(), rect.GetBottom());
    const double sx = maxX > minX ? (rx2 - rx1) / (maxX - minX) : 1;
    const double sy = maxY > minY ? (ry2 - ry1) / (maxY - minY) : 1;
    const TqzPDMatrix fit(sx, 0, 0, sy, rx1 - minX * sx, ry1 - minY * sy);

    auto state = std::make_unique<TqzPDState>(ADisplay.hDPI, ADisplay.vDPI, ADisplay.Rotate, ADisplay.Box);
    state->SetPageNumber(FPageNum);
    // The annotation's own blend mode composes its whole appearance.
    if (TqzPDBaseObject* bm = AAnnot.LookUp("BM")) state->SetBlendMode(ReadBlendMode(bm));
    OutDev.ResetDevice(*state);
    OutDev.SaveState(*state);
    state->ConcatCTM(fit);
    state->ConcatCTM(m);
    // Patterns the appearance names are placed in its own space, as a
    // form's are where Do draws it.
    state->SetPatternBase(state->GetCTM());
    OutDev.UpdateCTM(*state, fit);
    state->MoveTo(b[0], b[1]);
    state->LineTo(b[2], b[1]);
    state->LineTo(b[2], b[3]);
    state->LineTo(b[0], b[3]);
    state->ClosePath();
    OutDev.Clip(*state);
    state->ClearPath();
    // An appearance that is a transparency group meets the page as one
    // object under the annotation's blend mode; its own objects start from
    // the normal one.
    const std::optional<TqzPDTransparencyGroup> group = form.GetTransparencyGroup();
    std::unique_ptr<TqzPDState> inner = state->Copy();
    if (group) {
        inner->SetBlendMode(TqzBlendMode::Normal);
        OutDev.BeginGroup(*state, group->Isolated, group->Knockout);
    }
    try {
        TqzPDContentStream nested(GetDocument(), form.GetBaseObject());
        TAppearanceResources resources(form.GetResources(), GetResource());
        nested.DispalyObject(OutDev, std::move(inner), &resources);
    } catch (const std::exception&) {
        // A broken appearance draws what it drew; the pass goes on.
    }
    if (group) OutDev.EndGroup(*state);
    OutDev.RestoreState(*state);
}
