/*
 * Offers six viewer flags of a document and keeps no values of its own. Getters read through one
 * borrowed engine pointer and answer false without it; setters write through it and do nothing
 * without it. The wrapper must not be used once the engine's object is gone.
 */
#include "qzPDFViewerPreferences.h"

#include "PDDocument.h"
#include "PDViewerPref.h"

// The pointer is fetched once, here; a null document gives an empty wrapper.
TqzPDFViewerPreferences::TqzPDFViewerPreferences(TqzPDDocument* Doc) : FPrefs(Doc ? Doc->GetViewerPref() : nullptr) {}

// Copies the pointer, not the flags: SetFitWindow(true) on the clone shows in the original too.
std::unique_ptr<TqzPDFViewerPreferences> TqzPDFViewerPreferences::Clone() const {
    auto copy = std::make_unique<TqzPDFViewerPreferences>();
    copy->FPrefs = FPrefs;
    return copy;
}

bool TqzPDFViewerPreferences::GetHideToolbar() const { return FPrefs && FPrefs->GetHideToolBar(); }
bool TqzPDFViewerPreferences::GetHideMenubar() const { return FPrefs && FPrefs->GetHideMenuBar(); }
bool TqzPDFViewerPreferences::GetHideWindowUI() const { return FPrefs && FPrefs->GetHideWindowUI(); }
bool TqzPDFViewerPreferences::GetFitWindow() const { return FPrefs && FPrefs->GetFitWindow(); }
bool TqzPDFViewerPreferences::GetCenterWindow() const { return FPrefs && FPrefs->GetCenterWindow(); }
bool TqzPDFViewerPreferences::GetDisplayDocTitle() const { return FPrefs && FPrefs->GetDisplayDocTitle(); }

void TqzPDFViewerPreferences::SetHideToolbar(bool Value) {
    if (FPrefs) FPrefs->SetHideToolBar(Value);
}
void TqzPDFViewerPreferences::SetHideMenubar(bool Value) {
    if (FPrefs) FPrefs->SetHideMenuBar(Value);
}
void TqzPDFViewerPreferences::SetHideWindowUI(bool Value) {
    if (FPrefs) FPrefs->SetHideWindowUI(Value);
}
void TqzPDFViewerPreferences::SetFitWindow(bool Value) {
    if (FPrefs) FPrefs->SetFitWindow(Value);
}
void TqzPDFViewerPreferences::SetCenterWindow(bool Value) {
    if (FPrefs) FPrefs->SetCenterWindow(Value);
}
void TqzPDFViewerPreferences::SetDisplayDocTitle(bool Value) {
    if (FPrefs) FPrefs->SetDisplayDocTitle(Value);
}
