#include "qzInput.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMimeData>
#include <QResizeEvent>
#include <QScrollBar>
#include <QPaintEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QWheelEvent>
#include <QVBoxLayout>

namespace {
// How close to the box's edges typing stops in a don't-scroll box, in
// pixels.
constexpr int kFullMargin = 50;

// Tab or Shift+Tab, handed to AOnTab; true when it was one.
bool TakeTab(QEvent* AEvent, const std::function<void(bool)>& AOnTab) {
    if (AEvent->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(AEvent);
    if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab) return false;
    if (AOnTab) AOnTab(key->key() == Qt::Key_Backtab || key->modifiers().testFlag(Qt::ShiftModifier));
    return true;
}

// Every way text comes in from outside (Ctrl+V, the context menu, the
// middle button, a drop) passes through insertFromMimeData: the editor
// may take less of it.
class TPlainEditor : public QPlainTextEdit {
public:
    TPlainEditor(QWidget* AParent, std::function<bool(const QMimeData&)> AOnInsert)
        : QPlainTextEdit(AParent), FOnInsert(std::move(AOnInsert)) {}

protected:
    void insertFromMimeData(const QMimeData* ASource) override {
        if (ASource && FOnInsert && FOnInsert(*ASource)) return;
        QPlainTextEdit::insertFromMimeData(ASource);
    }

private:
    std::function<bool(const QMimeData&)> FOnInsert;
};
}  // namespace

TqzEditInput::TqzEditInput(QWidget* AParent, bool AMultiline, bool APassword) : QWidget(AParent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (AMultiline) {
        FText = new TPlainEditor(this, [this](const QMimeData& ASource) { return FilterPaste(ASource); });
        FText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        FText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        FText->setTabChangesFocus(false);
        FText->installEventFilter(this);
        FText->viewport()->installEventFilter(this);
        connect(FText->document(), &QTextDocument::contentsChanged, this, [this] { UpdateScrollBars(); });
        layout->addWidget(FText);
    } else {
        FLine = new QLineEdit(this);
        if (APassword) FLine->setEchoMode(QLineEdit::Password);
        FLine->installEventFilter(this);
        // Enter ends the entry of a one-line field: the text is the field's.
        connect(FLine, &QLineEdit::returnPressed, this, [this] {
            if (OnEnter) OnEnter();
        });
        layout->addWidget(FLine);
    }
    Editor()->setFocusPolicy(Qt::StrongFocus);
}

QWidget* TqzEditInput::Editor() const {
    return FText ? static_cast<QWidget*>(FText) : static_cast<QWidget*>(FLine);
}

QString TqzEditInput::Text() const { return FText ? FText->toPlainText() : FLine->text(); }

void TqzEditInput::SetText(const QString& AText) {
    const QString text = FMaxLength > 0 ? AText.left(FMaxLength) : AText;
    if (FText)
        FText->setPlainText(text);
    else
        FLine->setText(text);
}

void TqzEditInput::SetMaxLength(int AValue) {
    FMaxLength = std::max(0, AValue);
    if (FLine) FLine->setMaxLength(FMaxLength > 0 ? FMaxLength : 32767);
}

void TqzEditInput::SetAlignment(Qt::Alignment AValue) {
    if (FLine) FLine->setAlignment(AValue | Qt::AlignVCenter);
    if (FText) {
        QTextOption option = FText->document()->defaultTextOption();
        option.setAlignment(AValue);
        FText->document()->setDefaultTextOption(option);
    }
}

void TqzEditInput::SetEditorFont(const QFont& AFont) { Editor()->setFont(AFont); }

void TqzEditInput::SetColors(const QColor& AFill, const QColor& AText) {
    QPalette palette = Editor()->palette();
    palette.setColor(QPalette::Base, AFill);
    palette.setColor(QPalette::Text, AText);
    Editor()->setPalette(palette);
}

void TqzEditInput::FocusEditor() {
    if (Editor()->isEnabled()) Editor()->setFocus(Qt::OtherFocusReason);
}

int TqzEditInput::ContentHeight() const {
    if (!FText) return 0;
    const QFontMetrics metrics(FText->font());
    const int lines = FText->document()->blockCount() > 0 ? FText->blockCount() : 1;
    int visualLines = 0;
    for (QTextBlock b = FText->document()->begin(); b.isValid(); b = b.next())
        visualLines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
    return std::max(lines, visualLines) * metrics.height();
}

bool TqzEditInput::BoxIsFull(bool AEnter) const {
    if (!FText) return false;
    if (ContentHeight() < height() - kFullMargin) return false;
    if (AEnter) return true;
    const QFontMetrics metrics(FText->font());
    const QString caretLine = FText->textCursor().block().text();
    return metrics.horizontalAdvance(caretLine) >= width() - kFullMargin;
}

bool TqzEditInput::FilterPaste(const QMimeData& ASource) {
    if (!FText || !FDoNotScroll) return false;
    if (ContentHeight() <= height() - kFullMargin) return false;
    // Only as much text as the selection gives room for goes in; the
    // clipboard (or what was dragged) is left as it was.
    const int room = static_cast<int>(FText->textCursor().selectedText().size());
    FText->textCursor().insertText(ASource.text().left(room));
    return true;
}

void TqzEditInput::UpdateScrollBars() {
    if (!FText) return;
    // A field that scrolls shows its bar once its text nears the bottom of
    // the box (one that does not scroll never); the lines wrap, so no
    // horizontal bar is ever needed. A box no taller than that margin would
    // show its bar before anything is typed, squeezing a one-line value
    // beside it: such a box shows the bar only once its text overflows it.
    // A box too short to hold a bar's arrows and handle shows none; its
    // text still scrolls with the caret.
    const int reach = height() > kFullMargin ? height() - kFullMargin : FText->viewport()->height() + 1;
    const bool roomForBar = height() >= FText->verticalScrollBar()->minimumSizeHint().height();
    const bool shown = !FDoNotScroll && roomForBar && ContentHeight() >= reach;
    const Qt::ScrollBarPolicy policy = shown ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (FText->verticalScrollBarPolicy() != policy) FText->setVerticalScrollBarPolicy(policy);
}

bool TqzEditInput::ScrollBarsShown() const {
    return FText && FText->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
}

void TqzEditInput::resizeEvent(QResizeEvent* AEvent) {
    QWidget::resizeEvent(AEvent);
    UpdateScrollBars();
}

namespace {

// Draws a list's entries at set places instead of the style's: a field's
// appearance puts its entries a border in from the top and its text on a
// baseline of its own, which a style's centred item text does not meet.
class TEntryDelegate : public QStyledItemDelegate {
public:
    TEntryDelegate(QObject* AParent, double ATop, double ALeft, double ABaseline)
        : QStyledItemDelegate(AParent), FTop(ATop), FLeft(ALeft), FBaseline(ABaseline) {}

    void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override {
        const QRectF entry = QRectF(AOption.rect).translated(0, FTop);
        const bool chosen = AOption.state.testFlag(QStyle::State_Selected);
        APainter->save();
        if (chosen) APainter->fillRect(entry, AOption.palette.color(QPalette::Highlight));
        APainter->setFont(AOption.font);
        APainter->setPen(AOption.palette.color(chosen ? QPalette::HighlightedText : QPalette::Text));
        APainter->drawText(QPointF(entry.left() + FLeft, entry.top() + FBaseline), AIndex.data(Qt::DisplayRole).toString());
        APainter->restore();
    }

private:
    double FTop, FLeft, FBaseline;
};

}  // namespace

bool TqzEditInput::eventFilter(QObject* AObject, QEvent* AEvent) {
    if (TakeTab(AEvent, OnTab)) return true;
    if (AEvent->type() == QEvent::FocusOut && AObject == Editor()) {
        auto* focus = static_cast<QFocusEvent*>(AEvent);
        // A context menu or a drop-down of the editor itself is no exit.
        if (focus->reason() != Qt::PopupFocusReason && OnExit) OnExit();
    }
    if (AEvent->type() == QEvent::KeyPress && FText) {
        auto* key = static_cast<QKeyEvent*>(AEvent);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const QString typed = key->text();
        if (FDoNotScroll) {
            // Lower-case letters, digits and Enter stop at a full box; other
            // keys (capitals, punctuation) still go in, as they always did.
            const bool guarded = enter || (typed.size() == 1 && ((typed[0] >= u'0' && typed[0] <= u'9') ||
                                                                (typed[0] >= u'a' && typed[0] <= u'z')));
            if (guarded && BoxIsFull(enter)) {
                ++FSwallowed;
                QApplication::beep();
                return true;
            }
        }
        if (FMaxLength > 0 && !typed.isEmpty() && typed[0].isPrint() &&
            FText->toPlainText().size() - FText->textCursor().selectedText().size() >= FMaxLength)
            return true;
    }
    return QWidget::eventFilter(AObject, AEvent);
}

// The lists and combo boxes take the focus from a click or from their
// widget, never as the first stop of the window's focus chain: a page just
// shown has no field in use.
TqzListInput::TqzListInput(QWidget* AParent) : QListWidget(AParent) { setFocusPolicy(Qt::ClickFocus); }

bool TqzListInput::event(QEvent* AEvent) { return TakeTab(AEvent, OnTab) || QListWidget::event(AEvent); }

void TqzListInput::focusOutEvent(QFocusEvent* Event) {
    QListWidget::focusOutEvent(Event);
    if (OnExit) OnExit();
}

void TqzListInput::wheelEvent(QWheelEvent* Event) {
    if (!hasFocus()) {
        Event->ignore();
        return;
    }
    QListWidget::wheelEvent(Event);
}

void TqzListInput::SetEntryPlacement(double ATop, double ALeft, double ABaseline) {
    QAbstractItemDelegate* old = itemDelegate();
    setItemDelegate(new TEntryDelegate(this, ATop, ALeft, ABaseline));
    // The view's own delegate is a child of the view; a replaced one of ours goes now.
    if (old && old->parent() == this) old->deleteLater();
    viewport()->update();
}

void TqzListInput::ShowFromRow(int ARow, bool AAlways) {
    FTopRow = ARow >= 0 && ARow < count() ? ARow : -1;
    FTopAlways = AAlways;
    ScrollToTopRow();
}

void TqzListInput::resizeEvent(QResizeEvent* Event) {
    QListWidget::resizeEvent(Event);
    ScrollToTopRow();
}

void TqzListInput::ScrollToTopRow() {
    // The first view only: later sizes (a new zoom) keep where the user
    // scrolled to.
    if (FTopRow < 0 || FTopRow >= count() || viewport()->height() <= 0) return;
    doItemsLayout();
    QListWidgetItem* row = item(FTopRow);
    if (FTopAlways || visualItemRect(row).bottom() >= viewport()->height())
        scrollToItem(row, QAbstractItemView::PositionAtTop);
    FTopRow = -1;
}

TqzComboInput::TqzComboInput(QWidget* AParent) : QComboBox(AParent) { setFocusPolicy(Qt::ClickFocus); }

bool TqzComboInput::event(QEvent* AEvent) { return TakeTab(AEvent, OnTab) || QComboBox::event(AEvent); }

void TqzComboInput::wheelEvent(QWheelEvent* Event) {
    // Ignored, the event goes up to the surface and the view's scroll area.
    if (!hasFocus()) {
        Event->ignore();
        return;
    }
    QComboBox::wheelEvent(Event);
}

void TqzComboInput::focusOutEvent(QFocusEvent* Event) {
    QComboBox::focusOutEvent(Event);
    // Opening the drop-down is no exit.
    if (Event->reason() != Qt::PopupFocusReason && OnExit) OnExit();
}
