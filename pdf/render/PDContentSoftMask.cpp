// Soft masks set by the gs operator: the mask's group (a form) runs as
// nested content that the device keeps as the mask, which then applies to
// what is painted while the graphics state holds it.

#include "PDContentStream.h"

#include "PDArray.h"
#include "PDColor.h"
#include "PDColorSpace.h"
#include "PDDictionary.h"
#include "PDExportDevice.h"
#include "PDForm.h"
#include "PDFunction.h"
#include "PDName.h"
#include "PDNumber.h"
#include "PDState.h"
#include "PDStream.h"
#include "PDValues.h"

#include <algorithm>
#include <cmath>

using C = TqzPDContentStream;

namespace {

uint8_t Byte(int32_t A16) { return static_cast<uint8_t>(std::clamp<long>(std::lround(A16 * 255.0 / 65536.0), 0, 255)); }

// /S, /BC (in the colour space of the group, black when missing) and /TR.
TqzSoftMaskParams ReadParams(TqzPDDictionary& AMask, TqzPDDictionary* AGroupDict, bool ALuminosity) {
    TqzSoftMaskParams p;
    p.Luminosity = ALuminosity;
    for (size_t i = 0; i < p.Transfer.size(); ++i) p.Transfer[i] = static_cast<uint8_t>(i);
    auto* group = AGroupDict ? AGroupDict->DictEntry("Group") : nullptr;
    std::unique_ptr<TqzPDColorSpace> space =
        group && group->LookUp("CS") ? TqzPDColorSpace::MakeColorSpace(group->LookUp("CS"), "") : nullptr;
    if (auto* bc = PDAs<TqzPDArray>(AMask.LookUp("BC")); bc && space) {
        TqzColor color;
        const int32_t n = std::min<int32_t>(space->GetNoOfComps(), static_cast<int32_t>(color.Comps.size()));
        bool ok = bc->GetLength() >= n && n > 0;
        for (int32_t i = 0; ok && i < n; ++i) {
            double v = 0;
            ok = PDNumberValue(bc->Get(i), v) && std::isfinite(v);
            color.Comps[static_cast<size_t>(i)] = static_cast<int32_t>(std::clamp(v, -32768.0, 32767.0) * 65536);
        }
        if (ok) {
            TqzRGB rgb;
            space->GetRGB(color, rgb);
            p.Backdrop = {Byte(rgb.R), Byte(rgb.G), Byte(rgb.B)};
        }
    }
    if (TqzPDBaseObject* tr = AMask.LookUp("TR"); tr && !(tr->IsName() && tr->IsName("Identity"))) {
        std::unique_ptr<TqzPDFunction> f = TqzPDFunction::MakeFunction(tr);
        if (f && f->IsOk() && f->GetOutputSize() >= 1) {
            for (size_t i = 0; i < p.Transfer.size(); ++i) {
                TqzDoubleArray in{}, out{};
                in[0] = static_cast<double>(i) / 255.0;
                f->Transform(in, out);
                const double v = std::isfinite(out[0]) ? std::clamp(out[0], 0.0, 1.0) : 0.0;
                p.Transfer[i] = static_cast<uint8_t>(std::lround(v * 255));
            }
        }
    }
    return p;
}

}  // namespace

void C::SetSoftMask(TqzPDBaseObject* AMask) {
    if (!AMask) return;
    auto* mask = PDAs<TqzPDDictionary>(AMask);
    auto* kind = mask ? mask->NameEntry("S") : nullptr;
    TqzPDBaseObject* group = mask ? mask->LookUp("G") : nullptr;
    const bool luminosity = kind && kind->GetValue() == "Luminosity";
    // /None, and a mask without a group to draw, leave nothing masked.
    if (!kind || !(luminosity || kind->GetValue() == "Alpha") || !TqzPDForm::IsFormStream(group)) {
        FExportDev->ClearSoftMask(*FState);
        return;
    }
    if (FExportDev->UseSoftMask(*FState, mask)) return;
    // A mask whose group sets the same mask again, or masks nested past
    // the limit of forms, mask nothing.
    bool running = FNesting >= kMaxNesting;
    for (const TqzPDContentStream* run = this; run && !running; run = run->FOuterRun)
        running = run->Reads(group);
    if (running) {
        FExportDev->ClearSoftMask(*FState);
        return;
    }
    TqzPDForm form(FParentDoc, Resources(), group);
    const TqzSoftMaskParams params = ReadParams(*mask, static_cast<TqzPDStream*>(group)->GetDict(), luminosity);
    if (!SaveState()) return;
    if (!FExportDev->BeginSoftMask(*FState)) {
        RestoreState();
        return;
    }
    // The group draws in the space in force here, with its own matrix and
    // within its box, at full opacity in the normal blend mode. The mask is
    // kept under the space of the gs operator, where it is then looked up.
    const TqzPDMatrix gsSpace = FState->GetCTM();
    EnterFormSpace(form);
    TqzPDContentStream nested(FParentDoc, group);
    nested.FNesting = FNesting + 1;
    nested.FOuterRun = this;
    std::unique_ptr<TqzPDState> inner = FState->Copy();
    inner->SetBlendMode(TqzBlendMode::Normal);
    inner->SetFillOpacity(1);
    inner->SetStrokeOpacity(1);
    try {
        nested.DispalyObject(*FExportDev, std::move(inner), form.GetResources());
    } catch (...) {
        FState->SetCTM(gsSpace);
        FExportDev->EndSoftMask(*FState, mask, params);
        RestoreState();
        throw;
    }
    FState->SetCTM(gsSpace);
    FExportDev->EndSoftMask(*FState, mask, params);
    RestoreState();
    FFontChanged = true;
    // In force from here, at the save level of the gs operator.
    if (!FExportDev->UseSoftMask(*FState, mask)) FExportDev->ClearSoftMask(*FState);
}
