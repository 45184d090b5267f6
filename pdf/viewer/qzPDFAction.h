#pragma once
// The component's actions over the engine's (go to a page, go to a page of
// another file, launch, URI, script). Each kind's constructor makes an
// engine action of its own; a wrapper made over an existing engine action
// (an outline item's) only refers to it. Texts cross to the engine as UTF-8.

#include "PDAction.h"
#include "qzPDFDestination.h"

#include <QColor>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class TqzPDFLaunchActionType : uint8_t { atOpen, atPrint };
enum class TqzFormFieldActionTriggers : uint8_t;  // PDFormField.h

class TqzPDFAction {
public:
    virtual ~TqzPDFAction();
    TqzPDFAction(const TqzPDFAction&) = delete;
    TqzPDFAction& operator=(const TqzPDFAction&) = delete;

    bool GetIsCompositeAction() const { return FisComposite; }
    TqzPDAction* GetEngineAction() const { return FAction; }

protected:
    // Owns AOwned; or refers to AShared.
    explicit TqzPDFAction(std::unique_ptr<TqzPDAction> AOwned);
    explicit TqzPDFAction(TqzPDAction* AShared) : FAction(AShared) {}

    TqzPDAction* FAction;
    std::unique_ptr<TqzPDAction> FOwned;
    bool FisComposite = false;
};

class TqzPDFURIAction : public TqzPDFAction {
public:
    TqzPDFURIAction();
    explicit TqzPDFURIAction(TqzPDAction* AShared) : TqzPDFAction(AShared) {}
    std::u16string GetURI() const;
    void SetURI(std::u16string_view Value);
};

class TqzPDFGoToAction : public TqzPDFAction {
public:
    TqzPDFGoToAction();
    TqzPDFGoToAction(int32_t APageNo, TqzPDFDestinationType ADestinationType);
    // Top for dtFitH, Left for dtFitV.
    TqzPDFGoToAction(int32_t APageNo, TqzPDFDestinationType ADestinationType, double ATopOrLeft);
    TqzPDFGoToAction(int32_t APageNo, TqzPDFDestinationType ADestinationType, double ALeft, double ATop,
                     double AZoom);
    TqzPDFGoToAction(int32_t APageNo, TqzPDFDestinationType ADestinationType, double ALeft, double ABottom,
                     double ARight, double ATop);
    explicit TqzPDFGoToAction(TqzPDAction* AShared) : TqzPDFAction(AShared) {}

    virtual int32_t GetPageNo() const { return FPageNo; }
    virtual void SetPageNo(int32_t Value) { FPageNo = Value; }
    // FitAll reads dtFit, the others their own; FitZoom and none read dtXYZ.
    TqzPDFDestinationType GetDestinationType() const;
    void SetDestinationType(TqzPDFDestinationType Value);
    // The numbers of the action's destination; 0 without one.
    double GetLeft() const { return Rect() ? Rect()->GetLeft() : 0; }
    double GetBottom() const { return Rect() ? Rect()->GetBottom() : 0; }
    double GetRight() const { return Rect() ? Rect()->GetRight() : 0; }
    double GetTop() const { return Rect() ? Rect()->GetTop() : 0; }
    double GetZoom() const { return GetRight(); }
    void SetLeft(double Value);
    void SetBottom(double Value);
    void SetRight(double Value);
    void SetTop(double Value);
    // Positions and the zoom checked as TqzPDFDestination's are.
    void SetZoom(double Value);

protected:
    explicit TqzPDFGoToAction(std::unique_ptr<TqzPDAction> AOwned) : TqzPDFAction(std::move(AOwned)) {}
    // The five shapes of the constructors, for this class and the remote one.
    void Init(int32_t APageNo, TqzPDFDestinationType AType, int ACount, double A = 0, double B = 0, double C = 0,
              double D = 0);
    TqzPDRect* Rect() const;

    int32_t FPageNo = 0;
};

class TqzPDFGoToRAction : public TqzPDFGoToAction {
public:
    TqzPDFGoToRAction();
    TqzPDFGoToRAction(int32_t APageNo, TqzPDFDestinationType ADestinationType);
    TqzPDFGoToRAction(int32_t APageNo, TqzPDFDestinationType ADestinationType, double ATopOrLeft);
    TqzPDFGoToRAction(int32_t APageNo, TqzPDFDestinationType ADestinationType, double ALeft, double ATop,
                      double AZoom);
    TqzPDFGoToRAction(int32_t APageNo, TqzPDFDestinationType ADestinationType, double ALeft, double ABottom,
                      double ARight, double ATop);
    explicit TqzPDFGoToRAction(TqzPDAction* AShared) : TqzPDFGoToAction(AShared) {}

    // Held zero-based, here and in the engine action.
    int32_t GetPageNo() const override { return FPageNo + 1; }
    void SetPageNo(int32_t Value) override;
    std::string GetFileName() const;
    void SetFileName(std::string_view Value);
    bool GetOpenInNewWindow() const;
    void SetOpenInNewWindow(bool Value);
};

class TqzPDFLaunchAction : public TqzPDFAction {
public:
    TqzPDFLaunchAction();
    explicit TqzPDFLaunchAction(TqzPDAction* AShared) : TqzPDFAction(AShared) {}
    std::string GetApplicationToLaunch() const;
    void SetApplicationToLaunch(std::string_view Value);
    std::string GetParameterToApplication() const;
    void SetParameterToApplication(std::string_view Value);
    bool GetOpenInNewWindow() const;
    void SetOpenInNewWindow(bool Value);
    TqzPDFLaunchActionType GetLaunchActionType() const;
    void SetLaunchActionType(TqzPDFLaunchActionType Value);
};

class TqzPDFJavaScriptAction : public TqzPDFAction {
public:
    TqzPDFJavaScriptAction();
    explicit TqzPDFJavaScriptAction(TqzPDAction* AShared) : TqzPDFAction(AShared) {}
    std::string GetJavaScript() const;
    void SetJavaScript(std::string_view Value);
};

// Any engine action, referred to and not owned.
class THackqzPDFAction : public TqzPDFAction {
public:
    explicit THackqzPDFAction(TqzPDAction* AAction) : TqzPDFAction(AAction) {}
};

// Several actions, each with the trigger it runs on; it has no engine
// action of its own. A form field given one takes each of its actions.
class TqzPDFCompositeAction : public TqzPDFAction {
public:
    struct TqzPart {
        std::unique_ptr<TqzPDFAction> Action;
        TqzFormFieldActionTriggers Trigger;
    };
    TqzPDFCompositeAction();
    // Appends AAction (nothing for nullptr).
    void Add(std::unique_ptr<TqzPDFAction> AAction, TqzFormFieldActionTriggers ATrigger);
    const std::vector<TqzPart>& GetParts() const { return FParts; }

private:
    std::vector<TqzPart> FParts;
};

// What a new or changed outline item looks like.
class TqzBookmarkAttribute {
public:
    TqzBookmarkAttribute() = default;
    TqzBookmarkAttribute(bool ABold, bool AItalic, bool AUnderline, bool AStrikeOut, QColor AOutlineColor)
        : Bold(ABold), Italic(AItalic), Underline(AUnderline), StrikeOut(AStrikeOut), OutlineColor(AOutlineColor) {}

    // The font styles.
    bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
    QColor OutlineColor = QColor(0, 0, 0);
};
