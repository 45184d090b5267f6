#pragma once
// The six viewer preferences of the document as the component shows them,
// read and written through the engine's viewer preferences.

#include <memory>

class TqzPDViewerPref;
class TqzPDDocument;

// The six viewer preferences of the document.
class TqzPDFViewerPreferences {
public:
    TqzPDFViewerPreferences() = default;
    explicit TqzPDFViewerPreferences(TqzPDDocument* Doc);
    std::unique_ptr<TqzPDFViewerPreferences> Clone() const;

    bool GetHideToolbar() const;
    bool GetHideMenubar() const;
    bool GetHideWindowUI() const;
    bool GetFitWindow() const;
    bool GetCenterWindow() const;
    bool GetDisplayDocTitle() const;
    void SetHideToolbar(bool Value);
    void SetHideMenubar(bool Value);
    void SetHideWindowUI(bool Value);
    void SetFitWindow(bool Value);
    void SetCenterWindow(bool Value);
    void SetDisplayDocTitle(bool Value);

private:
    TqzPDViewerPref* FPrefs = nullptr;  // not owned
};
