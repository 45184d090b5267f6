#pragma once
// Six boolean entries of the document's /ViewerPreferences dictionary. Each
// is read once and kept; a setter writes the dictionary and keeps the value
// it wrote, so a getter answers what was last set.

#include "PDElement.h"

#include <cstdint>
#include <string_view>

class TqzPDViewerPref : public TqzPDElement {
public:
    TqzPDViewerPref(TqzObject* AParentDoc, TqzPDElement* AParentElement, TqzPDBaseObject* ABaseObject);

    // Keys as the standard spells them (/HideToolbar, /HideMenubar, ...);
    // a missing key or a value that is not a boolean reads false.
    bool GetHideToolBar() { return Read(FHideToolBar, "HideToolbar"); }
    bool GetHideMenuBar() { return Read(FHideMenuBar, "HideMenubar"); }
    bool GetHideWindowUI() { return Read(FHideWindowUI, "HideWindowUI"); }
    bool GetFitWindow() { return Read(FFitWindow, "FitWindow"); }
    bool GetCenterWindow() { return Read(FCenterWindow, "CenterWindow"); }
    bool GetDisplayDocTitle() { return Read(FDisPlayDocTitle, "DisplayDocTitle"); }
    // A boolean there changes in place; anything else is replaced by one.
    void SetHideToolBar(bool Value) { Write(FHideToolBar, "HideToolbar", Value); }
    void SetHideMenuBar(bool Value) { Write(FHideMenuBar, "HideMenubar", Value); }
    void SetHideWindowUI(bool Value) { Write(FHideWindowUI, "HideWindowUI", Value); }
    void SetFitWindow(bool Value) { Write(FFitWindow, "FitWindow", Value); }
    void SetCenterWindow(bool Value) { Write(FCenterWindow, "CenterWindow", Value); }
    void SetDisplayDocTitle(bool Value) { Write(FDisPlayDocTitle, "DisplayDocTitle", Value); }

private:
    bool Read(int32_t& ACache, std::string_view AKey);
    void Write(int32_t& ACache, std::string_view AKey, bool AValue);

    // -1 not read yet, 0 false, 1 true.
    int32_t FHideToolBar = -1;
    int32_t FHideMenuBar = -1;
    int32_t FHideWindowUI = -1;
    int32_t FFitWindow = -1;
    int32_t FCenterWindow = -1;
    int32_t FDisPlayDocTitle = -1;
};
