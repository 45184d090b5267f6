/*
 * Covers the images found on a page with widgets that can be selected, framed, tinted, copied and
 * saved. UpdateWidget places a widget through the viewer's transform and enables it only in the
 * select tool. The mouse handlers then change pen and brush, which double as the selection state
 * that Selected reads back. A press also settles FAutoPopup, which contextMenuEvent consults, so
 * the press must be handled before the menu event. Menu commands either act at once or are queued
 * to the viewer, whose changes can delete the widget.
 */
#include "qzPageElementWidget.h"
#include "qzViewerGuard.h"

#include "qzExProPDFDoc.h"
#include "qzPDFClasses.h"
#include "qzPDFViewer.h"
#include "qzPageManager.h"
#include "qzPageSurface.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QMenu>

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>

namespace {
// Page units handed to the viewer's transform stay well inside an int.
int PageCoord(double V) {
    // Infinities become 0 here; the clamp below would turn them into a huge coordinate instead.
    if (!std::isfinite(V)) return 0;
    // A quarter of the int range leaves room to add two such values. Ties go to the even number:
    // 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int>(NearEven(std::clamp(V, double(INT_MIN / 4), double(INT_MAX / 4))));
}

// The positions of the tool items in the image menu.
constexpr int kFirstToolItem = 4;
// Must keep the order of the tool texts in the menu: entry i belongs to menu position 4 + i, after
// three image commands (0 to 2) and a separator (3).
constexpr TqzViewerMode kToolItems[] = {TqzViewerMode::vmSelect, TqzViewerMode::vmHand, TqzViewerMode::vmZoom,
                                        TqzViewerMode::vmSnapshot, TqzViewerMode::vmHighlight};
}  // namespace

TqzContentWidget::TqzContentWidget(TqzWidgetElement APageElement, TqzPageSurface* AOwner, TqzPDFViewer* AViewer)
    : TqzPDFViewerWidget(APageElement, AOwner, AViewer), FViewer(AViewer), FPageSurface(AOwner) {}

TqzContentWidget::~TqzContentWidget() = default;

// Null when the widget has no element or one of another type; the type check is what makes the
// downcast valid.
TqzPDFImageElement* TqzContentWidget::ImageElement() const {
    TqzPDFPageElement* e = ContentElement();
    if (!e || e->GetElementType() != TqzPDFElementType::etImage) return nullptr;
    return static_cast<TqzPDFImageElement*>(e);
}

void TqzContentWidget::UpdateWidget() {
    TqzPDFImageElement* image = ImageElement();
    if (!FViewer || !image) return;
    const int32_t page = FPageSurface ? FPageSurface->ConnectedPage() : 0;
    // Both corners go through the view's transform, so the widget covers
    // its image at any zoom and turn of the page.
    const int x = PageCoord(image->FX), y = PageCoord(image->FY);
    // Elements are listed on the page as shown (its crop box turned).
    const QPoint a = FViewer->GetTransformedShownPoint(QPointF(x, y), page);
    // Origin and size are rounded separately and added as doubles, so the sum cannot overflow an
    // int. With FX 10.4 and a scaled width of 20.6 the right edge is 10 + 21 = 31.
    const QPoint b = FViewer->GetTransformedShownPoint(
        QPointF(PageCoord(double(x) + PageCoord(image->FScaledWidth)), PageCoord(double(y) + PageCoord(image->FScaledHeight))),
        page);
    // A turned page can swap the corners, so they are put in order first: (100, 50) and (40, 90)
    // give left 38, top 48, right 100, bottom 90.
    SetRect({double(std::min(a.x(), b.x())) - 2, double(std::min(a.y(), b.y())) - 2, double(std::max(a.x(), b.x())),
             double(std::max(a.y(), b.y()))});
    const bool select = FViewer->GetViewerMode() == TqzViewerMode::vmSelect;
    setCursor(select || !FPageSurface ? QCursor(Qt::ArrowCursor) : FPageSurface->cursor());
    // Each update sets this afresh, overriding what the last press decided.
    FAutoPopup = select;
    setEnabled(select);
    // In the other tools the page under the image takes the mouse (the
    // hand drags, the marquee starts).
    setAttribute(Qt::WA_TransparentForMouseEvents, !select);
}

// Accepted even when no menu is shown, so that the event does not travel on to the parent widget.
void TqzContentWidget::contextMenuEvent(QContextMenuEvent* Event) {
    Event->accept();
    if (FAutoPopup && FPopUp) FPopUp->popup(Event->globalPos());
}

TqzImageElement::TqzImageElement(TqzWidgetElement APageElement, TqzPageSurface* AOwner, TqzPDFViewer* AViewer)
    : TqzContentWidget(APageElement, AOwner, AViewer) {
    SetPenColor(QColor(0x80, 0x80, 0x80));
    SetBrushStyle(TqzBrushStyle::bsClear);
    SetPenStyle(TqzPenStyle::psClear);
    SetPenMode(TqzPenMode::pmMask);
    if (FViewer && FViewer->GetViewerMode() == TqzViewerMode::vmSelect &&
        FViewer->GetRotationAngle() == TqzRotationAngle::ra0)
        setCursor(Qt::ArrowCursor);

    FPopUp = new QMenu(this);
    // Commands on the image run at once; commands on the view run once the
    // menu's event is over, since the view may drop this widget's surface
    // (and the menu with it) while it lays the pages out again.
    auto add = [this](const char* AText, auto ACommand) {
        QAction* action = FPopUp->addAction(QString::fromLatin1(AText));
        QObject::connect(action, &QAction::triggered, this, [this, ACommand] { GuardedCommand(FViewer, ACommand); });
        return action;
    };
    auto addViewCommand = [this](const char* AText, auto ACommand) {
        QAction* action = FPopUp->addAction(QString::fromLatin1(AText));
        QObject::connect(action, &QAction::triggered, this, [this, ACommand] {
            if (!FViewer) return;
            // The queued call may run after this widget is gone, so it carries a guarded viewer
            // pointer and not this.
            QPointer<TqzPDFViewer> viewer(FViewer);
            QMetaObject::invokeMethod(
                FViewer, [viewer, ACommand] { if (viewer) GuardedCommand(viewer.data(), [&] { ACommand(*viewer); }); },
                Qt::QueuedConnection);
        });
        return action;
    };
    // The order of these calls fixes the positions that MenuItem, ToolMode and kFirstToolItem
    // count on; an item added before the tools shifts them all.
    add("Copy Image", [this] { CopyImage(); });
    add("Save Image", [this] { SaveImage(); });
    add("Clear Selection", [this] { ClearSelection(); });
    FPopUp->addSeparator();
    auto* tools = new QActionGroup(FPopUp);
    tools->setExclusive(true);
    const char* const toolTexts[] = {"Select Tool", "Hand Tool", "Zoom Tool", "Snapshot Tool", "Highlight Tool"};
    for (int i = 0; i < 5; ++i) {
        QAction* action = add(toolTexts[i], [this, i] { ToolMode(kFirstToolItem + i); });
        action->setCheckable(true);
        action->setChecked(i == 0);
        tools->addAction(action);
    }
    FPopUp->addSeparator();
    addViewCommand("Reset Viewer", [](TqzPDFViewer& AViewer) { AViewer.ResetViewer(); });
    add("Rotate Clockwise", [] {});
    addViewCommand("Zoom in", [](TqzPDFViewer& AViewer) { AViewer.ZoomIn(); });
    addViewCommand("Zoom out", [](TqzPDFViewer& AViewer) { AViewer.ZoomOut(); });
    FPopUp->addSeparator();
    add("Print", [] {});
}

// Separators count as positions too. An index outside the menu gives null, which callers test for.
QAction* TqzImageElement::MenuItem(int AIndex) const {
    const QList<QAction*> items = FPopUp->actions();
    return AIndex >= 0 && AIndex < items.size() ? items[AIndex] : nullptr;
}

void TqzImageElement::ToolMode(int AItem) {
    if (!FViewer) return;
    // AItem has to be a tool position, 4 to 8: item 6 reads entry 2, the zoom tool.
    const TqzViewerMode mode = kToolItems[AItem - kFirstToolItem];
    // The group is exclusive, so checking this item unchecks the tool that was checked before.
    if (QAction* item = MenuItem(AItem)) item->setChecked(true);
    // Keep this widget alive across the viewer's update of its surfaces.
    QPointer<TqzImageElement> self(this);
    FViewer->SetViewerMode(mode);
    if (self && mode != TqzViewerMode::vmSelect) self->RemoveFocus();
}

// The selection has no flag of its own: whatever sets the brush also decides this, while the pen
// plays no part.
bool TqzImageElement::Selected() const {
    return BrushStyle() == TqzBrushStyle::bsSolid && BrushColor() == kSkyBlue;
}

void TqzImageElement::Highlight() {
    if (!FViewer || FViewer->GetViewerMode() != TqzViewerMode::vmSelect ||
        FViewer->GetRotationAngle() != TqzRotationAngle::ra0)
        return;
    SetPenWidth(3);
    SetPenStyle(TqzPenStyle::psDashDotDot);
}

// A selected image keeps its frame when the mouse leaves; only the frame of a mere hover is
// cleared.
void TqzImageElement::RemoveHighlight() {
    if (!FViewer || FViewer->GetViewerMode() != TqzViewerMode::vmSelect ||
        FViewer->GetRotationAngle() != TqzRotationAngle::ra0 || Selected())
        return;
    SetPenStyle(TqzPenStyle::psClear);
}

void TqzImageElement::RemoveFocus() {
    SetPenStyle(TqzPenStyle::psClear);
    // White multiplied into the page leaves it as it is.
    SetBrushStyle(TqzBrushStyle::bsSolid);
    // Any colour other than sky blue also makes Selected false, which is how the selection ends.
    SetBrushColor(Qt::white);
}

void TqzImageElement::DoOnMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers, int, int) {
    if (!FViewer || FViewer->GetViewerMode() != TqzViewerMode::vmSelect ||
        FViewer->GetRotationAngle() != TqzRotationAngle::ra0 || (Button == Qt::RightButton && !Selected())) {
        // The menu event that may follow this press then shows nothing, as for a right press on an
        // image not selected.
        FAutoPopup = false;
        return;
    }
    // The tool may have been changed outside this menu, so the check marks are matched to the
    // viewer's mode at each press that gets this far.
    for (int i = 0; i < 5; ++i)
        if (QAction* item = MenuItem(kFirstToolItem + i)) item->setChecked(kToolItems[i] == FViewer->GetViewerMode());
    FViewer->ClearInternalHighlightRegions();
    FViewer->ClearHighlightRegions();
    FViewer->ClearSelectedRegions();
    // One image is selected at a time.
    for (const auto& surface : FViewer->PageManager().VisiblePages())
        for (const auto& widget : surface->Widgets())
            if (widget.get() != this) widget->RemoveFocus();
    // The frame decides what the press does: any frame but a solid one selects the image, and a
    // solid one, left by an earlier press, releases it.
    if (PenStyle() != TqzPenStyle::psSolid) {
        FAutoPopup = true;
        SetBrushStyle(TqzBrushStyle::bsSolid);
        SetBrushColor(kSkyBlue);
        SetPenWidth(3);
        SetPenStyle(TqzPenStyle::psSolid);
    } else {
        RemoveFocus();
    }
}

QImage TqzImageElement::Picture() const {
    TqzPDFImageElement* image = ImageElement();
    if (!image) return {};
    const std::vector<uint8_t>& bytes = image->GetImage().Data();
    QImage picture;
    // The length is passed as an int, so it is capped at INT_MAX. If decoding fails, the picture
    // stays null, and the callers test for that.
    picture.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(std::min<size_t>(bytes.size(), INT_MAX)),
                         image->FIsJPEG ? "JPEG" : "BMP");
    return picture;
}

void TqzImageElement::CopyImage() {
    const QImage picture = Picture();
    // Without a picture the clipboard keeps what it holds.
    if (picture.isNull()) return;
    QApplication::clipboard()->setImage(picture);
}

bool TqzImageElement::SaveImageTo(const QString& AFileName) const {
    const QImage picture = Picture();
    // Tested before the file is opened, since opening truncates it: an existing file survives when
    // there is no picture to write.
    if (picture.isNull()) return false;
    const std::string bytes = TqzExProPDFDocument::EncodeBMP(picture);
    QFile file(AFileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // A short write counts as failure, and so does a failed flush, because buffered bytes may meet
    // a disk error only then.
    return file.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size()) &&
           file.flush();
}

void TqzImageElement::SaveImage() {
    auto* dialog = new QFileDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setNameFilter(QStringLiteral("Bitmap (*.bmp)"));
    // Completes a name typed without an extension: scan becomes scan.bmp.
    dialog->setDefaultSuffix(QStringLiteral("bmp"));
    QPointer<TqzImageElement> self(this);
    // Runs after SaveImage has returned, and only when a file was chosen; a cancelled dialog
    // writes nothing. A failed save is reported in the viewer's status.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [self](const QString& AFile) {
        if (self && !self->SaveImageTo(AFile) && self->FViewer)
            self->FViewer->SetStatus(QStringLiteral("The image could not be saved to ") + AFile);
    });
    dialog->open();
}
