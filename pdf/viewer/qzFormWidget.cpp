#include "qzFormWidget.h"

#include "PDArray.h"
#include "PDDictionary.h"
#include "PDDocument.h"
#include "PDObjectAccess.h"
#include "PDPage.h"
#include "PDRadioButtonField.h"
#include "qzCstPDFDocTypes.h"
#include "qzExProPDFDoc.h"
#include "qzFormWidgetPaint.h"
#include "qzHostEvent.h"
#include "qzInput.h"
#include "qzPageManager.h"
#include "qzPageSurface.h"
#include "qzWidgetManager.h"

#include <QCursor>
#include <QFontMetrics>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>
#include <set>

namespace {

// Window coordinates stay well inside an int, so a huge field rectangle
// cannot overflow a sum of position and size.
constexpr double kCoordLimit = INT_MAX / 4;

int Round(double V) {
    if (!std::isfinite(V)) return 0;
    return static_cast<int>(NearEven(std::clamp(V, -kCoordLimit, kCoordLimit)));
}

QColor FromBGR(uint32_t AColor) { return QColor(AColor & 0xFF, (AColor >> 8) & 0xFF, (AColor >> 16) & 0xFF); }

// The symbols are drawn with DejaVu Sans, which every Linux desktop has;
// the characters stand for the dingbats the fields name.
QFont SymbolFont(int APixelSize) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(std::max(1, APixelSize));
    return font;
}

// A symbol drawn centred in the widget.
void DrawCentred(QPainter& APainter, const QRect& ABox, const QString& AText) {
    const QFontMetrics metrics(APainter.font());
    const int x = Round(ABox.width() / 2.0 - metrics.horizontalAdvance(AText) / 2.0);
    const int y = Round(ABox.height() / 2.0 - metrics.height() / 2.0);
    APainter.drawText(QRect(x, y, metrics.horizontalAdvance(AText) + 1, metrics.height()), Qt::AlignLeft, AText);
}

}  // namespace

QString CheckBoxSymbolText(TqzPDFFormCheckboxSymbol ASymbol) {
    switch (ASymbol) {
    case TqzPDFFormCheckboxSymbol::pfcsCheck: return QString(QChar(0x2714));    // dingbat $FC
    case TqzPDFFormCheckboxSymbol::pfcsCircle: return QString(QChar(0x25CF));   // $6C
    case TqzPDFFormCheckboxSymbol::pfcsCross: return QString(QChar(0x2718));    // $FB
    case TqzPDFFormCheckboxSymbol::pfcsDiamond: return QString(QChar(0x25C6));  // $74
    case TqzPDFFormCheckboxSymbol::pfcsSquare: return QString(QChar(0x25A0));   // $6E
    case TqzPDFFormCheckboxSymbol::pfcsStar: return QString(QChar(0x2605));     // $AB
    }
    return QString(QChar(0x2714));
}

QString RadioSymbolText(TqzPDFFormCheckboxSymbol ASymbol, bool AChecked) {
    if (ASymbol == TqzPDFFormCheckboxSymbol::pfcsCircle)
        return QString(QChar(AChecked ? 0x25C9 : 0x25CB));  // $A4 and $A1
    if (!AChecked) return {};
    if (ASymbol == TqzPDFFormCheckboxSymbol::pfcsStar) return QString(QChar(0x272A));  // $B5
    return CheckBoxSymbolText(ASymbol);
}

// ---- TqzViewerFormWidget ----

TqzViewerFormWidget::TqzViewerFormWidget(TqzWidgetElement APageElement, TqzPageSurface* AOwner,
                                         TqzPDFViewer* AViewer)
    : TqzPDFViewerWidget(APageElement, AOwner, AViewer), FViewer(AViewer), FPageSurface(AOwner) {
    setCursor(Qt::IBeamCursor);
    setMouseTracking(true);
}

int32_t TqzViewerFormWidget::PageNumber() const { return FPageSurface ? FPageSurface->ConnectedPage() : 0; }

double TqzViewerFormWidget::PixelsPerPoint() const {
    return GetScreenDPI() / 72.0 * (FViewer ? FViewer->GetZoom() : 100.0) / 100.0;
}

int TqzViewerFormWidget::ScreenFontHeight() const {
    TqzPDFFormField* field = FormField();
    const double zoom = FViewer ? FViewer->GetZoom() : 100.0;
    int32_t size = field ? field->GetFont().Size : 0;
    // An automatic size (0) follows the box, as a viewer of the page
    // would show it.
    if (size <= 0) size = 10;
    const double pixels = size * GetScreenDPI() / 72.0 * zoom / 100.0;
    return std::clamp(static_cast<int>(pixels), 1, 2000);
}

TqzRect TqzViewerFormWidget::FieldRectInPixels() const {
    TqzPDFFormField* field = FormField();
    return field ? field->GetRect() : TqzRect{};
}

void TqzViewerFormWidget::DoOnMouseEnter() {
    SetPenWidth(1);
    update();
}

void TqzViewerFormWidget::DoOnMouseLeave() {
    SetPenWidth(0);
    update();
}

void TqzViewerFormWidget::DoOnMouseDown(Qt::MouseButton, Qt::KeyboardModifiers Shift, int, int) {
    ReportMouseDown(Shift);
}

bool TqzViewerFormWidget::ReportMouseDown(Qt::KeyboardModifiers Shift) {
    if (FViewer) {
        FViewer->ClearInternalHighlightRegions();
        FViewer->ClearHighlightRegions();
        FViewer->ClearSelectedRegions();
    }
    if (FPageSurface) FPageSurface->SetCurrentWidget(this);
    return DoFocusChange() && DoViewerMouseActivity(Shift, TqzPDFViewer::TqzFormMouseActivity::fmaClick);
}

void TqzViewerFormWidget::DoKeyDown(int& Key, Qt::KeyboardModifiers Shift) {
    if (Key != Qt::Key_Tab && Key != Qt::Key_Backtab) return;
    if (FPageSurface) {
        if (Key == Qt::Key_Backtab || Shift.testFlag(Qt::ShiftModifier))
            FPageSurface->FocusPrior(this);
        else
            FPageSurface->FocusNext(this);
    }
    Key = 0;
}

void TqzViewerFormWidget::DoKeyPress(QChar& Key) {
    if (Key == u'\t') Key = QChar(0);
}

// Through RaiseHostEvent (qzHostEvent.h): whatever a handler frees
// meanwhile waits for the event loop, and the widget checks afterwards
// that it still stands (a handler that deletes the viewer takes the
// widget with it).
bool TqzViewerFormWidget::DoViewerMouseActivity(Qt::KeyboardModifiers Shift,
                                                TqzPDFViewer::TqzFormMouseActivity AActivity) {
    if (Released() || !FViewer) return !Released();
    const QPoint at = QCursor::pos();
    return RaiseHostEvent(*this, FViewer->OnFormMouseActivity, *FViewer, Shift, AActivity, PageNumber(), at.x(),
                          at.y(), FormField()) &&
           !Released();
}

bool TqzViewerFormWidget::DoFocusChange() {
    if (Released() || !FViewer) return !Released();
    return RaiseHostEvent(*this, FViewer->OnFormFieldFocus, *FViewer, FormField()) && !Released();
}

bool TqzViewerFormWidget::DoValueChange() {
    if (Released()) return false;
    // Writing the value made the field's appearance anew: a page that
    // draws it draws it again.
    if (FPageSurface) FPageSurface->FieldValueChanged();
    if (FLeaving) {
        // Dropped with the widget should it go first.
        QTimer::singleShot(0, this, [this] { RaiseValueChange(); });
        return true;
    }
    return RaiseValueChange();
}

void TqzViewerFormWidget::LeaveInput() {
    const QPointer<TqzViewerFormWidget> self(this);
    FLeaving = true;
    SetFormValue();
    if (self) FLeaving = false;
}

bool TqzViewerFormWidget::RaiseValueChange() {
    if (Released()) return false;
    if (!FViewer) return true;
    return RaiseHostEvent(*this, FViewer->OnFormFieldValueChanged, *FViewer, FormField()) && !Released();
}

void TqzViewerFormWidget::paintEvent(QPaintEvent* Event) {
    TqzPDFViewerWidget::paintEvent(Event);
    PaintLook();
}

TqzRect TqzViewerFormWidget::PlacedRect(const TqzRect& R) const {
    if (!FPageSurface || !FViewer) return R;
    // The page's crop box, /Rotate and the view's zoom and turn all come
    // from the one conversion every placement on the page uses.
    const int32_t page = PageNumber();
    const QPoint a = FViewer->GetTransformedComponentPoint(QPointF(R.Left, R.Top), page);
    const QPoint b = FViewer->GetTransformedComponentPoint(QPointF(R.Right, R.Bottom), page);
    return {double(a.x()), double(a.y()), double(b.x()), double(b.y())};
}

TqzRect TqzViewerFormWidget::PlacedPageRect(double AX1, double AY1, double AX2, double AY2) const {
    constexpr double k = 96.0 / 72;
    if (!FPageSurface || !FViewer) return {AX1 * k, AY1 * k, AX2 * k, AY2 * k};
    const int32_t page = PageNumber();
    const QPoint a = FViewer->GetTransformedPagePoint(QPointF(AX1, AY1), page);
    const QPoint b = FViewer->GetTransformedPagePoint(QPointF(AX2, AY2), page);
    return {double(a.x()), double(a.y()), double(b.x()), double(b.y())};
}

namespace {

// What an entry of an array stands for: the object it refers to (by
// number), or the dictionary written in place.
std::pair<uint32_t, const TqzPDDictionary*> EntryIdentity(TqzPDArray& AArray, int32_t AIndex) {
    const TqzPDBaseObject* stored = AArray.GetRefObj(AIndex);
    if (stored && stored->IsIndirectRef()) return {stored->GetObjNumber(), nullptr};
    return {0, AArray.DictAt(AIndex)};
}

// An annotation the viewer does not show: /F Hidden (2) or NoView (32).
bool HiddenAnnot(TqzPDDictionary& AAnnot) {
    const double flags = PDNumberOr(AAnnot.LookUp("F"), 0);
    if (!std::isfinite(flags)) return false;
    return (static_cast<int64_t>(std::clamp(flags, -1e15, 1e15)) & (2 | 32)) != 0;
}

}  // namespace

std::optional<std::vector<int32_t>> TqzViewerFormWidget::ShownKidsOnPage(TqzExProPDFDocument& ADoc,
                                                                         TqzPDFFormField& AField, int32_t APage) {
    const std::lock_guard<std::recursive_mutex> lock(ADoc.DocumentLock());
    TqzPDFormField* engine = AField.Field();
    TqzPDDictionary* dict = engine ? engine->GetDict() : nullptr;
    TqzPDArray* kids = dict ? dict->ArrayEntry("Kids") : nullptr;
    TqzPDDocument* pd = ADoc.GetPDDoc();
    TqzPDPage* page = kids && pd && APage >= 1 && APage <= ADoc.PageCount() ? pd->GetPage(APage) : nullptr;
    TqzPDArray* annots = page && page->GetDict() ? page->GetDict()->ArrayEntry("Annots") : nullptr;
    if (!annots) return std::nullopt;
    // The page's /Annots says which widgets are on it; /P may be missing
    // or name another page.
    std::set<std::pair<uint32_t, const TqzPDDictionary*>> listed, taken;
    for (int32_t i = 0; i < annots->GetLength(); ++i) listed.insert(EntryIdentity(*annots, i));
    bool any = false;
    std::vector<int32_t> out;
    for (int32_t k = 0; k < kids->GetLength(); ++k) {
        TqzPDDictionary* kid = kids->DictAt(k);
        const auto identity = EntryIdentity(*kids, k);
        if (!kid || kid == dict || !listed.contains(identity)) continue;
        any = true;
        if (HiddenAnnot(*kid) || !taken.insert(identity).second) continue;
        out.push_back(k);
    }
    if (!any) return std::nullopt;
    return out;
}

std::vector<int32_t> TqzViewerFormWidget::WidgetKidsOnPage(TqzExProPDFDocument& ADoc, TqzPDFFormField& AField,
                                                           int32_t APage) {
    if (AField.GetFieldType() == TqzPDFFormFieldType::ftRadio) return {-1};
    std::optional<std::vector<int32_t>> shown = ShownKidsOnPage(ADoc, AField, APage);
    if (!shown) return {-1};
    std::vector<int32_t> out;
    const std::lock_guard<std::recursive_mutex> lock(ADoc.DocumentLock());
    TqzPDArray* kids = AField.Field()->GetDict()->ArrayEntry("Kids");
    // A kid with a name of its own is a field of its own.
    for (const int32_t k : *shown)
        if (TqzPDDictionary* kid = kids->DictAt(k); kid && !kid->LookUp("T")) out.push_back(k);
    if (out.empty() && !shown->empty()) out.push_back(-1);
    return out;
}

void TqzViewerFormWidget::UpdateWidget() {
    TqzPDFFormField* field = FormField();
    if (!field || !field->IsAttached() || field->GetFieldType() == TqzPDFFormFieldType::ftRadio) return;
    if (FWidgetKid >= 0) {
        // One of the field's widgets: over its own /Rect.
        TqzExProPDFDocument* doc = FViewer ? FViewer->GetPDFDocument() : nullptr;
        if (!doc) return;
        const std::lock_guard<std::recursive_mutex> lock(doc->DocumentLock());
        TqzPDFormField* engine = field->Field();
        TqzPDDictionary* dict = engine ? engine->GetDict() : nullptr;
        TqzPDArray* kids = dict ? dict->ArrayEntry("Kids") : nullptr;
        TqzPDDictionary* kid = kids && FWidgetKid < kids->GetLength() ? kids->DictAt(FWidgetKid) : nullptr;
        TqzPDArray* rect = kid ? kid->ArrayEntry("Rect") : nullptr;
        if (!rect || rect->GetLength() < 4) return;
        SetRect(PlacedPageRect(rect->NumberAt(0, 0), rect->NumberAt(3, 0), rect->NumberAt(2, 0), rect->NumberAt(1, 0)));
        update();
        return;
    }
    SetRect(PlacedRect(FieldRectInPixels()));
    update();
}

QColor TqzViewerFormWidget::FieldFill() const {
    return FViewer ? FViewer->GetFormHighlightColor() : QColor(Qt::white);
}

// ---- TqzEdit ----

TqzEdit::TqzEdit(TqzWidgetElement APageElement, TqzPageSurface* AOwner, TqzPDFViewer* AViewer)
    : TqzViewerFormWidget(APageElement, AOwner, AViewer) {
    SetBrushColor(FieldFill());
    SetPenStyle(TqzPenStyle::psClear);
    if (TqzPDFFormField* field = FormField(); field && field->GetReadOnly()) setCursor(Qt::ArrowCursor);
}

TqzEdit::~TqzEdit() = default;

TqzPDFFormTextField* TqzEdit::TextField() const { return dynamic_cast<TqzPDFFormTextField*>(FormField()); }

void TqzEdit::DoOnMouseEnter() {
    TqzViewerFormWidget::DoOnMouseEnter();
    if (!DoViewerMouseActivity(Qt::ShiftModifier, TqzPDFViewer::TqzFormMouseActivity::fmaEnter)) return;
    SetPenStyle(TqzPenStyle::psSolid);
}

void TqzEdit::DoOnMouseLeave() {
    TqzViewerFormWidget::DoOnMouseLeave();
    if (!DoViewerMouseActivity(Qt::ShiftModifier, TqzPDFViewer::TqzFormMouseActivity::fmaExit)) return;
    SetPenStyle(TqzPenStyle::psClear);
}

void TqzEdit::DoOnMouseDown(Qt::MouseButton, Qt::KeyboardModifiers Shift, int, int) {
    if (ReportMouseDown(Shift)) ActivateInput();
}

QString TqzEdit::FieldText(TqzPDFFormTextField& AField) const {
    std::u16string value = AField.GetStoredValue();
    if (value.empty()) value = AField.GetDefaultValue();
    return QString::fromStdU16String(value);
}

void TqzEdit::LoadEditor(TqzPDFFormTextField& AField) {
    FLoadedText = FieldText(AField);
    FInput->SetText(FLoadedText);
    // As the editor holds it (cut to the field's length).
    FShownText = FInput->Text();
}

void TqzEdit::ActivateInput() {
    // A widget let go may no longer reach its field's wrapper.
    TqzPDFFormTextField* field = Released() ? nullptr : TextField();
    if (!field || !FPageSurface) return;
    if (!FInput) {
        FInput = std::make_unique<TqzEditInput>(FPageSurface.data(), field->GetIsMultiline(), field->GetIsPassword());
        FInput->hide();
        const TqzRect& r = GetRect();
        FInput->setGeometry(Round(std::min(r.Left, r.Right)) + 2, Round(std::min(r.Top, r.Bottom)) + 2,
                            std::max(0, Round(std::fabs(r.Right - r.Left)) - 4),
                            std::max(0, Round(std::fabs(r.Top - r.Bottom)) - 4));
        FInput->SetMaxLength(field->GetMaxLength());
        LoadEditor(*field);
        QFont font = FieldFont(field->GetFont().Name, ScreenFontHeight());
        FInput->SetEditorFont(font);
        FInput->SetDoNotScroll(field->GetIsMultiline() && field->GetIsDoNotScroll());
        if (field->GetIsComb() && field->GetMaxLength() > 0 && FInput->LineEdit()) {
            // Each character in its own cell: the spacing spreads the
            // characters over the box.
            const QFontMetrics metrics(font);
            const double cell = double(FInput->width()) / field->GetMaxLength();
            font.setLetterSpacing(QFont::AbsoluteSpacing, std::max(0.0, cell - metrics.averageCharWidth()));
            FInput->SetEditorFont(font);
        }
        switch (field->GetJustification()) {
        case TqzPDFFieldJustification::fjCentered: FInput->SetAlignment(Qt::AlignHCenter); break;
        case TqzPDFFieldJustification::fjRightJustified: FInput->SetAlignment(Qt::AlignRight); break;
        default: FInput->SetAlignment(Qt::AlignLeft); break;
        }
        FInput->setEnabled(!field->GetReadOnly());
        FInput->OnTab = [this](bool ABackward) {
            int key = ABackward ? Qt::Key_Backtab : Qt::Key_Tab;
            DoKeyDown(key, ABackward ? Qt::ShiftModifier : Qt::NoModifier);
        };
        FInput->OnExit = [this] { DoOnExit(); };
        FInput->OnEnter = [this] { SetFormValue(); };
    } else if (FInput->isHidden()) {
        // Opened again: the field's value as it is now (it may have been set
        // since by other means), not what the editor held when it was left,
        // which leaving it once more would write back.
        LoadEditor(*field);
    }
    FInput->SetColors(FieldFill(), FViewer ? FViewer->GetFormTextColor() : QColor(Qt::black));
    FInput->show();
    FInput->raise();
    FInput->FocusEditor();
    // The widget leaves the value to the editor while it is open.
    update();
}

void TqzEdit::SetFormValue() {
    TqzPDFFormTextField* field = Released() ? nullptr : TextField();
    if (!FInput || !field || !field->IsAttached()) return;
    // Only a change of the user's is written: text the editor shows as it
    // was given (the value, or an empty field's default) leaves the field
    // as it is, so a value the host set meanwhile stays.
    const QString text = FInput->Text();
    if (text == FShownText) return;
    FShownText = text;
    if (text.toStdU16String() == field->GetStoredValue()) return;
    FWriting = true;
    field->SetValue(text.toStdU16String());
    FWriting = false;
    // What the field holds now is the editor's own.
    FLoadedText = FieldText(*field);
    DoValueChange();
}

void TqzEdit::CommitInput() {
    // A closed editor handed its text over when it was left.
    if (FInput && !FInput->isHidden()) SetFormValue();
}

void TqzEdit::DoOnExit() {
    const QPointer<TqzViewerFormWidget> self(this);
    LeaveInput();
    if (!Stands(self)) return;
    if (FInput) FInput->hide();
    update();
}

void TqzEdit::ShowFieldValue() {
    TqzPDFFormTextField* field = FWriting || Released() ? nullptr : TextField();
    if (!field) return;
    update();
    if (!FInput) return;
    // Unchanged where the field still holds what the editor was given: a
    // change the user typed stays, to be handed over.
    if (FieldText(*field) == FLoadedText) return;
    LoadEditor(*field);
}

void TqzEdit::Release() {
    if (FInput) {
        // Hidden without an exit: nothing goes to a field that may be gone.
        FInput->OnTab = nullptr;
        FInput->OnExit = nullptr;
        FInput->OnEnter = nullptr;
        FInput->hide();
    }
    TqzViewerFormWidget::Release();
}

void TqzEdit::UpdateWidget() {
    TqzViewerFormWidget::UpdateWidget();
    SetBrushColor(FieldFill());
    if (FInput && TextField()) {
        FInput->setGeometry(geometry().adjusted(2, 2, -2, -2));
        QFont font = FInput->Editor()->font();
        font.setPixelSize(ScreenFontHeight());
        FInput->SetEditorFont(font);
        FInput->SetColors(FieldFill(), FViewer ? FViewer->GetFormTextColor() : QColor(Qt::black));
    }
    update();
}

void TqzEdit::PaintLook() {
    TqzPDFFormTextField* field = TextField();
    if (!field || width() <= 2 || height() <= 2) return;
    QPainter painter(this);
    const TqzFieldTextLook look = TextLook(*field);
    PaintFieldBorder(painter, QRectF(rect()), *field, look);
    // While the editor is open it shows the value: an editor the page shows
    // through would show it twice.
    if (FInput && FInput->isVisible()) return;
    painter.setPen(FViewer ? FViewer->GetFormTextColor() : QColor(Qt::black));
    QString text = QString::fromStdU16String(field->GetStoredValue());
    if (field->GetIsPassword()) text.fill(QChar(0x2022));
    painter.setFont(FieldFontFitted(*field, FieldFont(field->GetFont().Name, ScreenFontHeight()), text));
    // The padding counts the border already: the box is the whole widget.
    const bool overflow = PaintFieldText(painter, QRectF(rect()), text, look);
    // A left-justified value too long for its box says so with a "+" at
    // the bottom right, as printed forms do.
    FOverflow = overflow && look.Justification == TqzPDFFieldJustification::fjLeftJustified;
    if (FOverflow)
        painter.drawText(QRect(1, 1, width() - 2, height() - 2), Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine,
                         QStringLiteral("+"));
}

TqzFieldTextLook TqzEdit::TextLook(TqzPDFFormTextField& AField) const {
    TqzFieldTextLook look;
    look.Justification = AField.GetJustification();
    look.Multiline = AField.GetIsMultiline();
    const int32_t cells = AField.GetMaxLength();
    if (AField.GetIsComb() && !look.Multiline && !AField.GetIsPassword() && cells > 0 && cells <= 1000)
        look.CombCells = cells;
    look.PixelsPerPoint = PixelsPerPoint();
    // Appearances keep their text a point inside the border.
    look.Padding = (1 + FieldBorderWidth(AField)) * look.PixelsPerPoint;
    return look;
}

// ---- TqzCheckBox ----

TqzCheckBox::TqzCheckBox(TqzWidgetElement APageElement, TqzPageSurface* AOwner, TqzPDFViewer* AViewer)
    : TqzViewerFormWidget(APageElement, AOwner, AViewer) {
    SetShape(TqzShapeType::stSquare);
    auto* box = dynamic_cast<TqzPDFFormCheckBox*>(FormField());
    SetBrushColor(BoxFill());
    FCheckSymbol = CheckBoxSymbolText(box ? box->GetSymbol() : TqzPDFFormCheckboxSymbol::pfcsCheck);
    // The outline in the field's own border colour, where it has one.
    if (box)
        if (const QColor border = FieldBorderColor(*box); border.isValid()) SetPenColor(border);
    setCursor(Qt::ArrowCursor);
    SetPenStyle(TqzPenStyle::psSolid);
    SetPenWidth(0);
    Checked = box && box->GetStoredChecked();
}

void TqzCheckBox::DoOnMouseDown(Qt::MouseButton, Qt::KeyboardModifiers Shift, int, int) {
    if (!ReportMouseDown(Shift)) return;
    auto* box = dynamic_cast<TqzPDFFormCheckBox*>(FormField());
    if (!box || !box->IsAttached() || box->GetReadOnly()) return;
    Checked = !Checked;
    box->SetChecked(Checked);
    update();
    // Last: the host's handler may reset the document and with it the
    // widget.
    DoValueChange();
}

void TqzCheckBox::ShowFieldValue() {
    auto* box = Released() ? nullptr : dynamic_cast<TqzPDFFormCheckBox*>(FormField());
    if (!box || !box->IsAttached() || box->GetStoredChecked() == Checked) return;
    Checked = !Checked;
    update();
}

void TqzCheckBox::DoOnMouseEnter() {
    TqzViewerFormWidget::DoOnMouseEnter();
    SetPenWidth(2);
    DoViewerMouseActivity(Qt::ShiftModifier, TqzPDFViewer::TqzFormMouseActivity::fmaEnter);
}

void TqzCheckBox::DoOnMouseLeave() {
    TqzViewerFormWidget::DoOnMouseLeave();
    SetPenWidth(1);
    DoViewerMouseActivity(Qt::ShiftModifier, TqzPDFViewer::TqzFormMouseActivity::fmaExit);
}

QColor TqzCheckBox::BoxFill() const {
    TqzPDFFormField* box = FormField();
    const uint32_t back = box ? box->GetBackgroundColor() : 0;
    return back ? FromBGR(back) : FieldFill();
}

void TqzCheckBox::UpdateWidget() {
    TqzViewerFormWidget::UpdateWidget();
    SetBrushColor(BoxFill());
    update();
}

void TqzCheckBox::PaintLook() {
    if (!Checked || width() <= 0 || height() <= 0) return;
    QPainter painter(this);
    painter.setFont(SymbolFont(Round(0.7 * width())));
    painter.setPen(isEnabled() ? (FViewer ? FViewer->GetFormTextColor() : QColor(Qt::black))
                               : palette().color(QPalette::Disabled, QPalette::Text));
    DrawCentred(painter, rect(), FCheckSymbol);
}

// ---- TqzPushButton ----

TqzPushButton::TqzPushButton(TqzWidgetElement APageElement, TqzPageSurface* AOwner, TqzPDFViewer* AViewer)
    : TqzViewerFormWidget(APageElement, AOwner, AViewer) {
    SetPenStyle(TqzPenStyle::psSolid);
    SetPenWidth(3);
    setCursor(Qt::PointingHandCursor);
    const uint32_t back = FormField() ? FormField()->GetBackgroundColor() : 0;
    // A button without a background of its own has the look of a button.
    SetBrushColor(back ? FromBGR(back) : palette().color(QPalette::Button));
    if (FormField())
        if (const QColor border = FieldBorderColor(*FormField()); border.isValid()) SetPenColor(border);
}

void TqzPushButton::DoOnMouseEnter() {
    TqzViewerFormWidget::DoOnMouseEnter();
    SetPenWidth(4);
}

void TqzPushButton::DoOnMouseLeave() {
    TqzViewerFormWidget::DoOnMouseLeave();
    SetPenWidth(3);
}

void TqzPushButton::PaintLook() {
    auto* button = dynamic_cast<TqzPDFFormPushButton*>(FormField());
    if (!button || width() <= 0 || height() <= 0) return;
    QPainter painter(this);
    const QString caption = FieldCaption(*button);
    painter.setFont(FieldFontFitted(*button, FieldFont(button->GetFont().Name, ScreenFontHeight()), caption));
    painter.setPen(FViewer ? FViewer->GetFormTextColor() : QColor(Qt::black));
    DrawCentred(painter, rect(), caption);
}

// ---- registration ----

void RegisterFormWidgetClasses() {
    static const bool registered = [] {
        RegisterFormWidgetClass<TqzEdit, TqzPDFFormTextField>();
        RegisterFormWidgetClass<TqzCheckBox, TqzPDFFormCheckBox>();
        RegisterFormWidgetClass<TqzPushButton, TqzPDFFormPushButton>();
        RegisterFormWidgetClass<TqzRadioGroup, TqzPDFFormRadioButton>();
        RegisterFormWidgetClass<TqzListBox, TqzPDFFormListBox>();
        RegisterFormWidgetClass<TqzComboBox, TqzPDFFormComboBox>();
        // Hooks a host set before the first page was shown stay its own.
        TqzWidgetManager& manager = WidgetManager();
        const auto fieldRect = [](const TqzPDFFormField& AField) {
            // The wrapper reads its field (in screen pixels); reading
            // changes nothing.
            return const_cast<TqzPDFFormField&>(AField).GetRect();
        };
        const auto fieldsOfPage = [](TqzExProPDFDocument& ADoc, int32_t APage) {
            TqzWidgetManager::TqzFormFieldList out;
            const TqzAdditionalPreferences hidden =
                AdditionalPreferenceBit(afpInvisible) | AdditionalPreferenceBit(afpHidden);
            // Listing the fields counts as counting the form (SetFormFields
            // fills only a counted form); the count itself is taken when it
            // is needed, not for every page shown.
            ADoc.NoteFormFieldsListed();
            // The page's own fields, in field order: numbering every field
            // of the document for each page shown would walk the whole form.
            for (std::unique_ptr<TqzPDFFormField>& field : ADoc.GetPDFFormFieldsOfPage(APage))
                if (!(field->GetAdditionalPreferences() & hidden)) out.push_back(std::move(field));
            return out;
        };
        if (!manager.FormFieldRect) manager.FormFieldRect = fieldRect;
        if (!manager.FormFieldsOfPage) manager.FormFieldsOfPage = fieldsOfPage;
        return true;
    }();
    (void)registered;
}
