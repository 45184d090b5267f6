// The choice widgets: radio groups with their items, list boxes and combo
// boxes.

#include "PDArray.h"
#include "PDChoiceField.h"
#include "PDDictionary.h"
#include "PDObjectAccess.h"
#include "PDRadioButtonField.h"
#include "qzChoiceEntries.h"
#include "qzCstPDFDocTypes.h"
#include "qzExProPDFDoc.h"
#include "qzFormWidget.h"
#include "qzFormWidgetPaint.h"
#include "qzInput.h"
#include "qzPageManager.h"
#include "qzPageSurface.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <set>

namespace {

QColor TextOf(const TqzPDFViewer* AViewer) { return AViewer ? AViewer->GetFormTextColor() : QColor(Qt::black); }

// The colour printed forms mark the chosen entries of a list with.
const QColor kChosenEntry(153, 193, 218);

void SetWidgetColors(QWidget& AWidget, const QColor& AFill, const TqzPDFViewer* AViewer) {
    QPalette palette = AWidget.palette();
    palette.setColor(QPalette::Base, AFill);
    // A combo box's face and the scroll bars are drawn from shaded button
    // colours, which a clear colour would turn black.
    palette.setColor(QPalette::Button, AFill.alpha() == 255 ? AFill : QColor(Qt::white));
    palette.setColor(QPalette::Text, TextOf(AViewer));
    palette.setColor(QPalette::ButtonText, TextOf(AViewer));
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight, kChosenEntry);
        palette.setColor(group, QPalette::HighlightedText, TextOf(AViewer));
    }
    AWidget.setPalette(palette);
}

// The entries of a list box as its field's appearance shows them: the
// field's font, one entry every 1.2 font sizes from a point below the top,
// each text two points in with its baseline three quarters of the font
// size below its entry's top. APixelsPerPoint: at the viewer's zoom.
void SetListLook(TqzListInput& AList, const QFont& AFont, double APixelsPerPoint) {
    AList.setFont(AFont);
    AList.setSpacing(0);
    AList.setUniformItemSizes(true);
    const int pitch = std::max(1, static_cast<int>(std::lround(1.2 * AFont.pixelSize())));
    for (int i = 0; i < AList.count(); ++i) AList.item(i)->setSizeHint(QSize(0, pitch));
    AList.SetEntryPlacement(APixelsPerPoint, 2 * APixelsPerPoint, 0.75 * AFont.pixelSize());
}

TqzPDFormChoiceBox* ChoiceOf(TqzPDFFormField& AField) { return dynamic_cast<TqzPDFormChoiceBox*>(AField.Field()); }

// The entries a choice field has chosen, by index (qzChoiceEntries.h):
// one, or several for a list that takes more than one.
std::vector<int32_t> ChosenEntries(TqzPDFFormField& AField) {
    TqzPDFormChoiceBox* choice = ChoiceOf(AField);
    return choice ? ChosenChoiceEntries(*choice) : std::vector<int32_t>();
}

// The editor's box from the widget's first rectangle, without insets.
QRect EditorBox(const TqzRect& r) {
    auto round = [](double v) { return std::isfinite(v) ? static_cast<int>(NearEven(std::clamp(v, -1e8, 1e8))) : 0; };
    return QRect(round(std::min(r.Left, r.Right)), round(std::min(r.Top, r.Bottom)), round(std::fabs(r.Right - r.Left)),
                 round(std::fabs(r.Top - r.Bottom)));
}

}  // namespace

// ---- TqzRadioGroup ----

TqzRadioGroup::TqzRadioGroup(TqzWidgetElement APageElement, TqzPageSurface* AOwner, TqzPDFViewer* AViewer)
    : TqzViewerFormWidget(APageElement, AOwner, AViewer) {
    SetShape(TqzShapeType::stRoundSquare);
    SetBrushStyle(TqzBrushStyle::bsClear);
    SetPenStyle(TqzPenStyle::psClear);
    // Only the items show; the group lets the mouse through to them.
    setVisible(false);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    TqzPDFFormRadioButton* field = RadioField();
    auto* engine = field ? dynamic_cast<TqzPDFormRadioButton*>(field->Field()) : nullptr;
    if (!engine) return;
    const int32_t count = std::max(0, field->GetItemCount());
    FInput.resize(static_cast<size_t>(count));
    // The buttons the page lists and shows, where it lists any: a group
    // spread over pages shows on each page its own buttons.
    std::optional<std::set<const TqzPDDictionary*>> onPage;
    if (TqzExProPDFDocument* doc = AViewer ? AViewer->GetPDFDocument() : nullptr; doc && AOwner) {
        if (const auto kids = ShownKidsOnPage(*doc, *field, AOwner->ConnectedPage())) {
            const std::lock_guard<std::recursive_mutex> lock(doc->DocumentLock());
            TqzPDArray* array = engine->GetDict() ? engine->GetDict()->ArrayEntry("Kids") : nullptr;
            onPage.emplace();
            for (const int32_t k : *kids)
                if (array) onPage->insert(array->DictAt(k));
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        TqzPDRadioItem* button = engine->GetRadioItem(i);
        if (!button) continue;
        if (onPage && !onPage->contains(button->GetDict())) continue;
        auto item = std::make_unique<TqzRadioItem>(field, i, this, AOwner, AViewer);
        item->show();
        FInput[static_cast<size_t>(i)] = std::move(item);
    }
}

TqzRadioGroup::~TqzRadioGroup() = default;

TqzPDFFormRadioButton* TqzRadioGroup::RadioField() const {
    return dynamic_cast<TqzPDFFormRadioButton*>(FormField());
}

void TqzRadioGroup::UpdateWidget() {
    TqzViewerFormWidget::UpdateWidget();
    for (const auto& item : FInput)
        if (item) item->UpdateWidget();
}

void TqzRadioGroup::SetFormValue() {
    ShowFieldValue();
    DoValueChange();
}

void TqzRadioGroup::ShowFieldValue() {
    if (Released() || !RadioField() || !RadioField()->IsAttached()) return;
    // Each item shows whether it stands for the field's value now.
    for (const auto& item : FInput)
        if (item && item->Checked() != item->IsFieldsChoice()) item->SetChecked(!item->Checked());
}

void TqzRadioGroup::Release() {
    for (const auto& item : FInput)
        if (item) item->Release();
    TqzViewerFormWidget::Release();
}

// ---- TqzRadioItem ----

TqzRadioItem::TqzRadioItem(TqzPDFFormRadioButton* ARadioParent, int32_t AIndex, TqzRadioGroup* AGroup,
                           TqzPageSurface* AOwner, TqzPDFViewer* AViewer)
    : TqzViewerFormWidget(static_cast<TqzPDFFormField*>(ARadioParent), AOwner, AViewer), FIndex(AIndex),
      FParent(ARadioParent), RadioGroup(AGroup) {
    const bool circle = FParent->GetSymbol() == TqzPDFFormCheckboxSymbol::pfcsCircle;
    SetShape(circle ? TqzShapeType::stCircle : TqzShapeType::stRectangle);
    SetBrushColor(FieldFill());
    SetBrushStyle(TqzBrushStyle::bsClear);
    SetPenColor(Qt::black);
    SetPenWidth(1);
    SetPenStyle(TqzPenStyle::psClear);
    setCursor(Qt::ArrowCursor);
    if (TqzRect r; ItemRect(r)) SetRect(r);
    FChecked = IsFieldsChoice();
}

std::unique_lock<std::recursive_mutex> TqzRadioItem::LockDocument() const {
    TqzExProPDFDocument* doc = FViewer ? FViewer->GetPDFDocument() : nullptr;
    return doc ? std::unique_lock<std::recursive_mutex>(doc->DocumentLock()) : std::unique_lock<std::recursive_mutex>();
}

TqzPDRadioItem* TqzRadioItem::EngineItem() const {
    auto* engine = dynamic_cast<TqzPDFormRadioButton*>(FParent->Field());
    return engine ? engine->GetRadioItem(FIndex) : nullptr;
}

std::string TqzRadioItem::OnState() const {
    TqzPDRadioItem* item = EngineItem();
    TqzPDDictionary* widget = item ? item->GetDict() : nullptr;
    TqzPDDictionary* ap = widget ? AsPDDict(widget->LookUp("AP")) : nullptr;
    TqzPDDictionary* normal = ap ? AsPDDict(ap->LookUp("N")) : nullptr;
    for (int32_t k = 0; normal && k < normal->GetLength(); ++k)
        if (std::string key = normal->GetKey(k); key != "Off") return key;
    return {};
}

bool TqzRadioItem::IsFieldsChoice() const {
    const auto lock = LockDocument();
    auto* engine = dynamic_cast<TqzPDFormRadioButton*>(FParent->Field());
    const std::string on = engine ? OnState() : std::string();
    return !on.empty() && engine->GetValue() == on;
}

bool TqzRadioItem::SelectInField() {
    const auto lock = LockDocument();
    auto* engine = dynamic_cast<TqzPDFormRadioButton*>(FParent->Field());
    const std::string on = engine ? OnState() : std::string();
    if (on.empty()) return false;
    try {
        // The group's value: the widgets standing for it turn on, every
        // other one off, and a widget without a state gets one.
        engine->SetValue(on);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool TqzRadioItem::ItemRect(TqzRect& ARect) const {
    const auto lock = LockDocument();
    TqzPDRadioItem* item = EngineItem();
    // The /Rect as the file holds it, in page space: the same with or
    // without a /P naming the item's page (its rectangle as the engine
    // turns it is measured from the top of the page the item names, and
    // from 0 when it names none). Page space may run below zero (a media
    // box left of or below the origin): the placement takes the item where
    // it is.
    TqzPDRect* r = item ? item->GetPDFRect() : nullptr;
    if (!r) return false;
    ARect = PlacedPageRect(r->GetLeft(), r->GetTop(), r->GetRight(), r->GetBottom());
    return true;
}

void TqzRadioItem::SetChecked(bool Value) {
    FChecked = Value;
    update();
}

void TqzRadioItem::DoOnMouseDown(Qt::MouseButton, Qt::KeyboardModifiers Shift, int, int) {
    if (Released() || !FParent->IsAttached()) return;
    bool chosen = false;
    if (!FParent->GetReadOnly()) {
        if (FChecked) {
            // The field's selected item stays on, as does any item of a
            // group that must keep one. An item shown on that the field no
            // longer selects (its value was changed elsewhere) goes off;
            // the field's value is not this item's, so it stays.
            if (!FParent->GetAtleastOneSelectedItem() && !IsFieldsChoice()) FChecked = false;
        } else if (SelectInField()) {
            // An item that stands for no value (its widget has no on-state)
            // cannot be chosen: nothing is written for it.
            FChecked = true;
            chosen = true;
        }
    }
    update();
    const QPointer<TqzViewerFormWidget> self(this);
    // The group's value event may let the group and its items go (the
    // host's handler resets the document): nothing of them is touched then.
    if (chosen && RadioGroup) {
        RadioGroup->SetFormValue();
        if (!Stands(self)) return;
    }
    if (FPageSurface) FPageSurface->SetCurrentWidget(this);
    if (!DoFocusChange()) return;
    DoViewerMouseActivity(Shift, TqzPDFViewer::TqzFormMouseActivity::fmaClick);
}

void TqzRadioItem::UpdateWidget() {
    TqzRect r;
    if (!ItemRect(r)) return;
    SetRect(r);
    update();
}

void TqzRadioItem::PaintLook() {
    const TqzPDFFormCheckboxSymbol symbol = FParent->GetSymbol();
    const QString text = RadioSymbolText(symbol, FChecked);
    if (text.isEmpty() || width() <= 0 || height() <= 0) return;
    QPainter painter(this);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(std::max(1, std::min(width(), height())));
    painter.setFont(font);
    painter.setPen(TextOf(FViewer));
    painter.drawText(rect(), Qt::AlignCenter, text);
}

// ---- TqzListBox ----

TqzListBox::TqzListBox(TqzWidgetElement APageElement, TqzPageSurface* AOwner, TqzPDFViewer* AViewer)
    : TqzViewerFormWidget(APageElement, AOwner, AViewer) {
    SetBrushColor(FieldFill());
    SetPenStyle(TqzPenStyle::psSolid);
    ActivateInput();
}

TqzListBox::~TqzListBox() = default;

void TqzListBox::ActivateInput() {
    if (Released()) return;
    auto* field = dynamic_cast<TqzPDFFormListBox*>(FormField());
    if (FInput) {
        SetWidgetColors(*FInput, FieldFill(), FViewer);
        return;
    }
    if (!field || !FPageSurface) return;
    FInput = std::make_unique<TqzListInput>(FPageSurface.data());
    FInput->hide();
    FInput->setGeometry(EditorBox(GetRect()));
    FInput->setFrameShape(QFrame::NoFrame);
    FInput->setSelectionMode(field->GetIsMultiSelect() ? QAbstractItemView::ExtendedSelection
                                                       : QAbstractItemView::SingleSelection);
    const int32_t count = field->GetOptionCount();
    for (int32_t i = 0; i < count; ++i) FInput->addItem(QString::fromStdU16String(field->GetOptions(i)));
    SetListLook(*FInput, FieldFont(field->GetFont().Name, ScreenFontHeight()), PixelsPerPoint());
    LoadChoice(*field);
    FInput->setEnabled(!field->GetReadOnly());
    FInput->OnTab = [this](bool ABackward) {
        int key = ABackward ? Qt::Key_Backtab : Qt::Key_Tab;
        DoKeyDown(key, ABackward ? Qt::ShiftModifier : Qt::NoModifier);
    };
    FInput->OnExit = [this] { LeaveInput(); };
    // Emitted from inside the list's own mouse handler.
    QObject::connect(FInput.get(), &QListWidget::itemClicked, FInput.get(), [this] {
        const TqzControlCall call;
        if (!Released()) LastStep(DoFocusChange());
    });
    SetWidgetColors(*FInput, FieldFill(), FViewer);
    FInput->show();
    // The list shows from the entry the field names as its top one; without
    // one, a chosen entry below the box's first view comes to its top.
    TqzPDDictionary* dict = field->Field() ? field->Field()->GetDict() : nullptr;
    const double top = dict ? PDNumberOr(dict->LookUp("TI"), -1) : -1;
    if (top >= 0 && top < FInput->count()) FInput->ShowFromRow(static_cast<int>(top), true);
    else FInput->ShowFromRow(FInput->currentRow(), false);
}

void TqzListBox::LoadChoice(TqzPDFFormListBox& AField) {
    const std::vector<int32_t> chosen = ChosenEntries(AField);
    const bool several = AField.GetIsMultiSelect();
    FInput->clearSelection();
    FInput->setCurrentRow(-1);
    // Each chosen entry shows chosen (the first one only where the list
    // takes one); the first of them is the current entry.
    for (const int32_t row : chosen) {
        if (row < 0 || row >= FInput->count()) continue;
        if (FInput->currentRow() < 0) FInput->setCurrentRow(row);
        else if (several) FInput->item(row)->setSelected(true);
        if (!several) break;
    }
    FShownChoice = ChosenInList();
    FLoadedChoice = chosen;
}

std::vector<int32_t> TqzListBox::ChosenInList() const {
    std::vector<int32_t> out;
    if (!FInput) return out;
    for (int i = 0; i < FInput->count(); ++i)
        if (FInput->item(i)->isSelected()) out.push_back(i);
    return out;
}

bool TqzListBox::CanFocus() const { return FInput && FInput->isEnabled() && FInput->isVisible(); }

void TqzListBox::SetFocus() {
    if (CanFocus()) FInput->setFocus(Qt::OtherFocusReason);
    DoFocusChange();
}

void TqzListBox::SetFormValue() {
    auto* field = Released() ? nullptr : dynamic_cast<TqzPDFFormListBox*>(FormField());
    if (!FInput || !field || !field->IsAttached()) return;
    // Only a choice of the user's is written: a list showing the entries
    // it was given leaves the field as it is, so a value the host set
    // meanwhile stays. Entries are known by their index (texts may repeat)
    // and written by what they store.
    const std::vector<int32_t> picked = ChosenInList();
    if (picked == FShownChoice) return;
    if (field->GetIsMultiSelect()) {
        // Every chosen entry is written, in the list's order: writing only
        // the current one would drop the others from the saved form.
        if (picked.empty()) return;
        FShownChoice = picked;
        if (picked == ChosenEntries(*field)) return;
        FWriting = true;
        field->SetSelectedItemIndices(picked);
        FWriting = false;
        FLoadedChoice = ChosenEntries(*field);
        DoValueChange();
        return;
    }
    const int row = FInput->currentRow();
    if (row < 0) return;
    FShownChoice = picked;
    if (ChosenEntries(*field) == std::vector<int32_t>{row}) return;
    FWriting = true;
    field->SetSelectedItemIndex(row);
    FWriting = false;
    FLoadedChoice = ChosenEntries(*field);
    DoValueChange();
}

void TqzListBox::ShowFieldValue() {
    auto* field = FWriting || Released() ? nullptr : dynamic_cast<TqzPDFFormListBox*>(FormField());
    if (!FInput || !field || !field->IsAttached()) return;
    // The list's own choice stays while the field holds what it was given.
    if (ChosenEntries(*field) == FLoadedChoice) return;
    LoadChoice(*field);
}

void TqzListBox::Release() {
    if (FInput) {
        FInput->OnTab = nullptr;
        FInput->OnExit = nullptr;
        FInput->hide();
    }
    TqzViewerFormWidget::Release();
}

void TqzListBox::CommitInput() {
    // Only a list in use: one left was written as it was left, and writing
    // its rows again would undo a value set since by other means.
    if (FInput && FInput->hasFocus()) SetFormValue();
}

void TqzListBox::UpdateWidget() {
    TqzViewerFormWidget::UpdateWidget();
    if (!FInput) return;
    FInput->setGeometry(geometry());
    SetWidgetColors(*FInput, FieldFill(), FViewer);
}

// ---- TqzComboBox ----

TqzComboBox::TqzComboBox(TqzWidgetElement APageElement, TqzPageSurface* AOwner, TqzPDFViewer* AViewer)
    : TqzViewerFormWidget(APageElement, AOwner, AViewer) {
    ActivateInput();
}

TqzComboBox::~TqzComboBox() = default;

void TqzComboBox::DoOnMouseEnter() {
    TqzViewerFormWidget::DoOnMouseEnter();
    DoViewerMouseActivity(Qt::ShiftModifier, TqzPDFViewer::TqzFormMouseActivity::fmaEnter);
}

void TqzComboBox::LoadChoice(TqzPDFFormField& AField) {
    // A value one entry stores shows as that entry; typed text that is
    // no entry's shows none.
    const std::vector<int32_t> chosen = ChosenEntries(AField);
    FInput->setCurrentIndex(chosen.size() == 1 && chosen.front() < FInput->count() ? chosen.front() : -1);
    FShownIndex = FInput->currentIndex();
    FLoadedChoice = chosen;
}

void TqzComboBox::DoOnMouseLeave() {
    TqzViewerFormWidget::DoOnMouseLeave();
    DoViewerMouseActivity(Qt::ShiftModifier, TqzPDFViewer::TqzFormMouseActivity::fmaExit);
}

void TqzComboBox::ActivateInput() {
    if (Released()) return;
    auto* field = dynamic_cast<TqzPDFFormComboBox*>(FormField());
    if (FInput) {
        SetWidgetColors(*FInput, FieldFill(), FViewer);
        return;
    }
    if (!field || !FPageSurface) return;
    FInput = std::make_unique<TqzComboInput>(FPageSurface.data());
    FInput->hide();
    FInput->setGeometry(EditorBox(GetRect()));
    const int32_t count = field->GetOptionCount();
    for (int32_t i = 0; i < count; ++i) FInput->addItem(QString::fromStdU16String(field->GetOptions(i)));
    FInput->setFont(FieldFont(field->GetFont().Name, ScreenFontHeight()));
    LoadChoice(*field);
    FInput->setEnabled(!field->GetReadOnly());
    FInput->OnTab = [this](bool ABackward) {
        int key = ABackward ? Qt::Key_Backtab : Qt::Key_Tab;
        DoKeyDown(key, ABackward ? Qt::ShiftModifier : Qt::NoModifier);
    };
    FInput->OnExit = [this] { LeaveInput(); };
    // A choice is written as it is made: a drop-down closed with a
    // choice needs no further leaving of the box.
    // Emitted from inside the combo box's own handlers.
    QObject::connect(FInput.get(), &QComboBox::activated, FInput.get(), [this] {
        const TqzControlCall call;
        if (Released() || !DoFocusChange()) return;
        SetFormValue();
    });
    SetWidgetColors(*FInput, FieldFill(), FViewer);
    FInput->show();
}

bool TqzComboBox::CanFocus() const { return FInput && FInput->isEnabled() && FInput->isVisible(); }

void TqzComboBox::SetFocus() {
    if (CanFocus()) FInput->setFocus(Qt::OtherFocusReason);
    DoFocusChange();
}

void TqzComboBox::SetFormValue() {
    TqzPDFFormField* field = Released() ? nullptr : FormField();
    if (!FInput || !field || !field->IsAttached() || FInput->currentIndex() < 0) return;
    // Only a choice of the user's is written: a box showing the entry it
    // was given leaves the field as it is, so a value the host set
    // meanwhile stays.
    if (FInput->currentIndex() == FShownIndex) return;
    const int row = FShownIndex = FInput->currentIndex();
    // Entries are known by their index (texts may repeat) and written by
    // what they store.
    if (ChosenEntries(*field) == std::vector<int32_t>{row}) return;
    FWriting = true;
    if (auto* combo = dynamic_cast<TqzPDFFormComboBox*>(field)) combo->SetSelectedItemIndex(row);
    FWriting = false;
    FLoadedChoice = ChosenEntries(*field);
    DoValueChange();
}

void TqzComboBox::ShowFieldValue() {
    TqzPDFFormField* field = FWriting || Released() ? nullptr : FormField();
    if (!FInput || !field || !field->IsAttached()) return;
    // The box's own choice stays while the field holds what it was given.
    if (ChosenEntries(*field) == FLoadedChoice) return;
    LoadChoice(*field);
}

void TqzComboBox::Release() {
    if (FInput) {
        FInput->OnTab = nullptr;
        FInput->OnExit = nullptr;
        FInput->hide();
    }
    TqzViewerFormWidget::Release();
}

void TqzComboBox::CommitInput() {
    if (FInput && FInput->hasFocus()) SetFormValue();
}

void TqzComboBox::UpdateWidget() {
    TqzViewerFormWidget::UpdateWidget();
    if (!FInput) return;
    FInput->setGeometry(geometry());
    SetWidgetColors(*FInput, FieldFill(), FViewer);
}
