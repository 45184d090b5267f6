#pragma once
// The in-place editors of the form-field widgets: real edit controls laid
// over a widget on its page surface. Tab and Shift+Tab reach the widget
// (through an event filter) instead of moving Qt's focus.
//
// Main thread only.

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QWidget>

#include <functional>

class QMimeData;

// A text editor: one line (a password shows dots), or several lines for a
// multi-line field. A field that does not scroll takes no more text once
// its box is full.
class TqzEditInput : public QWidget {
public:
    TqzEditInput(QWidget* AParent, bool AMultiline, bool APassword);

    QString Text() const;
    void SetText(const QString& AText);
    // 0: no limit.
    void SetMaxLength(int AValue);
    void SetAlignment(Qt::Alignment AValue);
    void SetDoNotScroll(bool AValue) {
        FDoNotScroll = AValue;
        UpdateScrollBars();
    }
    bool DoNotScroll() const { return FDoNotScroll; }
    void SetEditorFont(const QFont& AFont);
    void SetColors(const QColor& AFill, const QColor& AText);
    void FocusEditor();
    // The control that holds the text and the keyboard focus.
    QWidget* Editor() const;
    QLineEdit* LineEdit() const { return FLine; }
    QPlainTextEdit* TextEdit() const { return FText; }

    // Tab (false) or Shift+Tab (true) pressed in the editor.
    std::function<void(bool ABackward)> OnTab;
    // The editor lost the keyboard focus.
    std::function<void()> OnExit;
    // Enter in a one-line editor.
    std::function<void()> OnEnter;
    // A key the box has no room for was swallowed (the beep).
    int SwallowedKeys() const { return FSwallowed; }
    // Whether a multi-line editor that scrolls shows its scroll bar: once
    // its text is within 50 pixels of the box's bottom (a box no taller
    // than that: once its text overflows it; never in a box too short to
    // hold a bar).
    bool ScrollBarsShown() const;

protected:
    bool eventFilter(QObject* AObject, QEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    // Whether a typed character would not fit a don't-scroll box.
    bool BoxIsFull(bool AEnter) const;
    // The height of the text's lines as wrapped, in pixels.
    int ContentHeight() const;
    // Text coming in from outside (paste, middle button, drop) into a full
    // don't-scroll box keeps only as much as the selection it replaces;
    // true when it was taken here.
    bool FilterPaste(const QMimeData& ASource);
    void UpdateScrollBars();

    QLineEdit* FLine = nullptr;
    QPlainTextEdit* FText = nullptr;
    int FMaxLength = 0;
    bool FDoNotScroll = false;
    int FSwallowed = 0;
};

// The list of a list box; Tab goes to the widget.
class TqzListInput : public QListWidget {
public:
    explicit TqzListInput(QWidget* AParent);
    std::function<void(bool ABackward)> OnTab;
    std::function<void()> OnExit;
    // Once the list has a size, entry ARow comes to its top: always, or
    // with AAlways false only when it would be out of view.
    void ShowFromRow(int ARow, bool AAlways);
    // Entries drawn where a field's appearance draws them: the first one
    // ATop pixels below the list's top, each text ALeft pixels in with its
    // baseline ABaseline pixels below its entry's top, a chosen entry filled
    // in the highlight colour over its whole height.
    void SetEntryPlacement(double ATop, double ALeft, double ABaseline);

protected:
    bool event(QEvent* AEvent) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    // The wheel scrolls the list only while the user is in it (it has the
    // focus); otherwise it goes on to the pages below.
    void wheelEvent(QWheelEvent* Event) override;

private:
    void ScrollToTopRow();

    int FTopRow = -1;
    bool FTopAlways = false;
};

// The drop-down of a combo box; Tab goes to the widget.
class TqzComboInput : public QComboBox {
public:
    explicit TqzComboInput(QWidget* AParent);
    std::function<void(bool ABackward)> OnTab;
    std::function<void()> OnExit;

protected:
    bool event(QEvent* AEvent) override;
    void focusOutEvent(QFocusEvent* Event) override;
    // A wheel turned over the box while the user is not in it (it has no
    // focus) scrolls the pages below, instead of stepping the box through
    // its entries, each step a value written to the field.
    void wheelEvent(QWheelEvent* Event) override;
};
