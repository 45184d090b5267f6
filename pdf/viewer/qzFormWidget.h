#pragma once
// Widgets for the form fields of a page: a live control over each shown
// field, drawn in the viewer's form colours. A change made through a
// widget is written to the field's wrapper at once (check boxes, radio
// items) or when its editor is left (text, list and combo boxes), and
// reported through the viewer's OnFormFieldValueChanged once per real
// change. Field actions never run here: a push button click is only
// reported.
//
// Leaving a box writes only what the user changed in it: a value the host
// set meanwhile is shown (ShowFieldValue), never overwritten by what the
// box showed before. A handler of the host may reset, reload or close the
// document or change its pages; each call of one (TqzHostCall) is followed
// by a check that the widget still stands before it goes on.
//
// Main thread only.

#include "qzFormWidgetPaint.h"
#include "qzPDFFormField.h"
#include "qzPDFViewer.h"
#include "qzViewerWidget.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <vector>

class TqzEditInput;
class TqzListInput;
class TqzComboInput;
class TqzPageSurface;
class TqzPDRadioItem;

class TqzViewerFormWidget : public TqzPDFViewerWidget {
public:
    TqzViewerFormWidget(TqzWidgetElement APageElement, TqzPageSurface* AOwner, TqzPDFViewer* AViewer);

    void DoOnMouseEnter() override;
    void DoOnMouseLeave() override;
    void DoOnMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) override;
    // Tab moves to the next text field of the page, Shift+Tab to the one
    // before; the key is used up.
    void DoKeyDown(int& Key, Qt::KeyboardModifiers Shift) override;
    void DoKeyPress(QChar& Key) override;
    // Places the widget over its field on the surface.
    void UpdateWidget() override;
    TqzWidgetType GetWidgetType() const override { return TqzWidgetType::wtForm; }
    // Writes what the widget shows to the field.
    virtual void SetFormValue() {}

    // Each raises its viewer event; false when the widget was let go
    // meanwhile (the host's handler changed the document): the caller then
    // touches nothing of it but returns.
    bool DoViewerMouseActivity(Qt::KeyboardModifiers Shift, TqzPDFViewer::TqzFormMouseActivity AActivity);
    bool DoFocusChange();
    bool DoValueChange();
    // The user left the widget's editor (it is losing the focus): what it
    // shows goes to the field at once, the value event waits for the event
    // loop. Qt goes on with the editor once the focus has moved; a handler
    // that deleted the viewer from inside the move would leave it a freed
    // editor.
    void LeaveInput();

    // The displayed rectangle of a rectangle as the component gives a
    // field's (pixels, y down from the shown box's height): through the
    // viewer's conversion when on a surface, else as it is.
    TqzRect PlacedRect(const TqzRect& R) const;
    // The displayed rectangle of the rectangle with corners (AX1, AY1) and
    // (AX2, AY2) of the page's space (points, as a /Rect holds them).
    TqzRect PlacedPageRect(double AX1, double AY1, double AX2, double AY2) const;

    // The widget annotation of its field the widget stands for, where the
    // field has several (/Kids): its place there; -1 where the field is
    // its own widget. Each widget of a field stands over its own /Rect.
    int32_t WidgetKid() const { return FWidgetKid; }
    void SetWidgetKid(int32_t AKid) { FWidgetKid = AKid; }
    // The places in AField's /Kids of its widget annotations that the page
    // APage lists (its /Annots, whether or not they name their page);
    // {-1} for a field that is its own widget, and for a radio group (its
    // items are widgets of their own).
    static std::vector<int32_t> WidgetKidsOnPage(TqzExProPDFDocument& ADoc, TqzPDFFormField& AField,
                                                 int32_t APage);
    // The places in AField's /Kids of the widgets the page APage lists and
    // shows: each once (a kid listed twice is one widget), none hidden
    // (/F Hidden or NoView). Nothing when the page lists none of the kids
    // (the field is its own widget, or its kids name no page's /Annots).
    static std::optional<std::vector<int32_t>> ShownKidsOnPage(TqzExProPDFDocument& ADoc, TqzPDFFormField& AField,
                                                               int32_t APage);

protected:
    // Whether AWidget still stands after a host call: not deleted, not let
    // go by its list.
    static bool Stands(const QPointer<TqzViewerFormWidget>& AWidget) { return AWidget && !AWidget->Released(); }
    // The base's mouse-down: regions cleared, the focus and the click
    // reported; false when the widget was let go meanwhile.
    bool ReportMouseDown(Qt::KeyboardModifiers Shift);
    TqzPDFViewer* Viewer() const { return FViewer; }
    TqzPageSurface* PageSurface() const { return FPageSurface.data(); }
    int32_t PageNumber() const;
    // The field's text height on screen, in pixels, at the viewer's zoom.
    int ScreenFontHeight() const;
    // Screen pixels per point at the viewer's zoom.
    double PixelsPerPoint() const;
    // What the widget and its editor fill the field with: the viewer's
    // FormHighlightColor (white without a viewer).
    QColor FieldFill() const;
    // The field's rectangle in pixels at 100 %, y from the top.
    TqzRect FieldRectInPixels() const;

    // The widget's shape, then what PaintLook draws over it.
    void paintEvent(QPaintEvent* Event) override;
    // What a kind of field draws over its shape in its own look.
    virtual void PaintLook() {}

    TqzPDFViewer* FViewer;
    QPointer<TqzPageSurface> FPageSurface;

private:
    // Calls the host's OnFormFieldValueChanged; false when the widget was
    // let go meanwhile.
    bool RaiseValueChange();

    // Set while LeaveInput writes the value.
    bool FLeaving = false;
    int32_t FWidgetKid = -1;
};

class TqzEdit : public TqzViewerFormWidget {
public:
    TqzEdit(TqzWidgetElement APageElement, TqzPageSurface* AOwner, TqzPDFViewer* AViewer);
    ~TqzEdit() override;

    void DoOnMouseEnter() override;
    void DoOnMouseLeave() override;
    void DoOnMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) override;
    // Shows the in-place editor over the widget (made on first use) and
    // focuses it.
    void ActivateInput() override;
    void UpdateWidget() override;
    void SetFormValue() override;
    // While the editor is open, its text goes to the field.
    void CommitInput() override;
    // The editor was left: its text goes to the field, it hides.
    void DoOnExit();
    void ShowFieldValue() override;
    void Release() override;

    TqzEditInput* Input() const { return FInput.get(); }
    TqzPDFFormTextField* TextField() const;
    // Whether the last paint found the value too long for the box (the
    // "+" marker drawn).
    bool ShowsOverflowMarker() const { return FOverflow; }

protected:
    void PaintLook() override;

private:
    TqzFieldTextLook TextLook(TqzPDFFormTextField& AField) const;
    // The field's value as the editor shows it when it opens (its default
    // when it has none).
    QString FieldText(TqzPDFFormTextField& AField) const;
    // Puts the field's text into the editor; what the user types after is
    // measured against it.
    void LoadEditor(TqzPDFFormTextField& AField);

    std::unique_ptr<TqzEditInput> FInput;
    // The text the editor was last given from the field: the editor holds
    // a change of the user's only while its text differs from it.
    QString FShownText;
    // The field's text the editor was given then (before any cut to the
    // field's length).
    QString FLoadedText;
    // Set while the widget writes its field (the change is its own).
    bool FWriting = false;
    bool FOverflow = false;
};

class TqzCheckBox : public TqzViewerFormWidget {
public:
    TqzCheckBox(TqzWidgetElement APageElement, TqzPageSurface* AOwner, TqzPDFViewer* AViewer);

    void DoOnMouseEnter() override;
    void DoOnMouseLeave() override;
    void DoOnMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) override;
    void UpdateWidget() override;
    void ShowFieldValue() override;

    bool Checked = false;
    const QString& CheckSymbol() const { return FCheckSymbol; }

protected:
    void PaintLook() override;

private:
    // The box's own background colour, or the field fill where it has none.
    QColor BoxFill() const;
    QString FCheckSymbol;
};

class TqzPushButton : public TqzViewerFormWidget {
public:
    TqzPushButton(TqzWidgetElement APageElement, TqzPageSurface* AOwner, TqzPDFViewer* AViewer);

    void DoOnMouseEnter() override;
    void DoOnMouseLeave() override;

protected:
    void PaintLook() override;
};

class TqzRadioItem;

// The group itself stays hidden; each item of the field is a widget of
// its own on the surface.
class TqzRadioGroup : public TqzViewerFormWidget {
public:
    TqzRadioGroup(TqzWidgetElement APageElement, TqzPageSurface* AOwner, TqzPDFViewer* AViewer);
    ~TqzRadioGroup() override;

    void UpdateWidget() override;
    // Unchecks every item but the field's selected one; reports the change.
    void SetFormValue() override;
    // Each item shows whether the field's value is its own (no event).
    void ShowFieldValue() override;
    void Release() override;

    TqzPDFFormRadioButton* RadioField() const;
    // One slot per item of the field; null where the item has no widget.
    const std::vector<std::unique_ptr<TqzRadioItem>>& Input() const { return FInput; }

private:
    std::vector<std::unique_ptr<TqzRadioItem>> FInput;
};

class TqzRadioItem : public TqzViewerFormWidget {
public:
    TqzRadioItem(TqzPDFFormRadioButton* ARadioParent, int32_t AIndex, TqzRadioGroup* AGroup,
                 TqzPageSurface* AOwner, TqzPDFViewer* AViewer);

    void DoOnMouseEnter() override {}
    void DoOnMouseLeave() override {}
    void DoOnMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) override;
    void UpdateWidget() override;

    bool Checked() const { return FChecked; }
    void SetChecked(bool Value);
    int32_t Index() const { return FIndex; }
    // Whether the field's value is the one this item stands for (its
    // widget's on-state). Items and export values are counted apart (a
    // widget may have no on-state, or several), so the item is matched by
    // its own state, never by the field's option index.
    bool IsFieldsChoice() const;

protected:
    void PaintLook() override;

private:
    // The item's place on its surface, from its /Rect through its page's
    // space; false when the item has none.
    bool ItemRect(TqzRect& ARect) const;
    // The document's lock, when the viewer has a document.
    std::unique_lock<std::recursive_mutex> LockDocument() const;
    // The engine's widget of the item (call under LockDocument); nullptr
    // once the field is gone.
    TqzPDRadioItem* EngineItem() const;
    // The value the item stands for: the first state of its widget's
    // normal appearance other than Off; empty when it has none. Under
    // LockDocument.
    std::string OnState() const;
    // Makes the field's value the item's own; false when the item stands
    // for no value or the field refuses it.
    bool SelectInField();

    bool FChecked = false;
    int32_t FIndex;
    TqzPDFFormRadioButton* FParent;
    TqzRadioGroup* RadioGroup;
};

class TqzListBox : public TqzViewerFormWidget {
public:
    TqzListBox(TqzWidgetElement APageElement, TqzPageSurface* AOwner, TqzPDFViewer* AViewer);
    ~TqzListBox() override;

    void ActivateInput() override;
    bool CanFocus() const override;
    void SetFocus() override;
    void UpdateWidget() override;
    void SetFormValue() override;
    // While the list has the focus, its choice goes to the field.
    void CommitInput() override;
    void ShowFieldValue() override;
    void Release() override;

    TqzListInput* Input() const { return FInput.get(); }

private:
    // Chooses the entries of the field's value in the list.
    void LoadChoice(TqzPDFFormListBox& AField);
    // The entries chosen in the list, by index, ascending.
    std::vector<int32_t> ChosenInList() const;

    std::unique_ptr<TqzListInput> FInput;
    // The entries (by index) the list was last given from the field: the
    // list holds a choice of the user's only while its own differ from them.
    std::vector<int32_t> FShownChoice;
    // The field's chosen entries the list was given then.
    std::vector<int32_t> FLoadedChoice;
    bool FWriting = false;
};

class TqzComboBox : public TqzViewerFormWidget {
public:
    TqzComboBox(TqzWidgetElement APageElement, TqzPageSurface* AOwner, TqzPDFViewer* AViewer);
    ~TqzComboBox() override;

    void DoOnMouseEnter() override;
    void DoOnMouseLeave() override;
    void ActivateInput() override;
    bool CanFocus() const override;
    void SetFocus() override;
    void UpdateWidget() override;
    void SetFormValue() override;
    // While the box has the focus, its choice goes to the field.
    void CommitInput() override;
    void ShowFieldValue() override;
    void Release() override;

    TqzComboInput* Input() const { return FInput.get(); }

private:
    // Chooses the entry of the field's value in the box (none when its
    // value is no entry).
    void LoadChoice(TqzPDFFormField& AField);

    std::unique_ptr<TqzComboInput> FInput;
    // The entry the box was last given from the field (-1: none).
    int FShownIndex = -1;
    // The field's chosen entries (by index) the box was given then.
    std::vector<int32_t> FLoadedChoice;
    bool FWriting = false;
};

// The character a check-box symbol shows, checked (and for radio items
// the one of an unchecked circle), as DejaVu Sans draws it.
QString CheckBoxSymbolText(TqzPDFFormCheckboxSymbol ASymbol);
QString RadioSymbolText(TqzPDFFormCheckboxSymbol ASymbol, bool AChecked);

// Registers the form-field widgets and sets the manager's field hooks.
void RegisterFormWidgetClasses();
