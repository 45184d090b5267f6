/*
 * Paints the shapes laid over a page and hands their mouse events to the host. Setters store a
 * value and ask for a repaint; paintEvent then builds the outline with ShapePath, fills it blended
 * or opaque, and lets a subclass draw on top through PaintOver with the same painter. Presses,
 * moves and releases meet in one function that calls OnMouse, if it is set.
 */
#include "qzViewerWidgets.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

TqzViewerWidget::TqzViewerWidget(QWidget* AParent) : QWidget(AParent) {
    // The page below shows through whatever the shape leaves unpainted.
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, Qt sends moves only while a button is down, and OnMouse would miss plain
    // hovering.
    setMouseTracking(true);
    // Stays empty, and so unpainted, until someone gives it a geometry.
    resize(0, 0);
}

TqzViewerWidget::~TqzViewerWidget() = default;

void TqzViewerWidget::SetTransparent(bool Value) {
    if (Value == FTransparent) return;
    FTransparent = Value;
    update();
}

void TqzViewerWidget::SetShape(TqzShapeType Value) {
    if (Value == FShape) return;
    FShape = Value;
    update();
}

void TqzViewerWidget::SetBrushColor(const QColor& Value) {
    if (Value == FBrushColor) return;
    FBrushColor = Value;
    update();
}

void TqzViewerWidget::SetPenColor(const QColor& Value) {
    if (Value == FPenColor) return;
    FPenColor = Value;
    update();
}

// The attribute has the opposite sense: taking no mouse means setting it, and Qt then passes the
// events to what lies below.
void TqzViewerWidget::SetTakesMouse(bool Value) { setAttribute(Qt::WA_TransparentForMouseEvents, !Value); }

// Without a parent the shape is no longer deleted along with the surface, so whoever holds it must
// delete it.
void TqzViewerWidget::Detach() {
    hide();
    if (parentWidget()) setParent(nullptr);
}

QPainterPath TqzViewerWidget::ShapePath(TqzShapeType AShape, QSizeF ASize) {
    QRectF box(QPointF(0, 0), ASize);
    const double s = std::min(ASize.width(), ASize.height());
    const bool even = AShape == TqzShapeType::stSquare || AShape == TqzShapeType::stRoundSquare ||
                      AShape == TqzShapeType::stCircle;
    // In a 100 x 40 box, s is 40 and the even shapes get a 40 x 40 box starting at x = 30. The
    // round corners have radius 40 / 8 = 5.
    if (even) box = QRectF((ASize.width() - s) / 2, (ASize.height() - s) / 2, s, s);
    QPainterPath path;
    switch (AShape) {
    case TqzShapeType::stRectangle:
    case TqzShapeType::stSquare: path.addRect(box); break;
    case TqzShapeType::stRoundRect:
    case TqzShapeType::stRoundSquare: path.addRoundedRect(box, s / 8, s / 8); break;
    case TqzShapeType::stEllipse:
    case TqzShapeType::stCircle: path.addEllipse(box); break;
    }
    return path;
}

void TqzViewerWidget::paintEvent(QPaintEvent*) {
    if (width() <= 0 || height() <= 0) return;
    QPainter painter(this);
    const bool round = FShape != TqzShapeType::stRectangle && FShape != TqzShapeType::stSquare;
    painter.setRenderHint(QPainter::Antialiasing, round);
    if (FTransparent) {
        // Multiplied into the page; where the engine cannot blend, a
        // half-translucent fill still lets the page through.
        if (painter.paintEngine() && painter.paintEngine()->hasFeature(QPaintEngine::BlendModes)) {
            painter.setCompositionMode(QPainter::CompositionMode_Multiply);
            painter.fillPath(ShapePath(FShape, QSizeF(size())), FBrushColor);
        } else {
            // The brush's own alpha is replaced, not scaled.
            QColor c = FBrushColor;
            c.setAlpha(128);
            painter.fillPath(ShapePath(FShape, QSizeF(size())), c);
        }
        // Back to normal painting, or what PaintOver draws would be multiplied into the page too.
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else {
        // The outline lies inside the box, one pixel wide.
        const QPainterPath path = ShapePath(FShape, QSizeF(size()) - QSizeF(1, 1)).translated(0.5, 0.5);
        // In a 20 x 10 widget the path runs from 0.5 to 19.5 across, so the one-pixel pen covers 0
        // to 20 and is not cut at the edge.
        painter.fillPath(path, FBrushColor);
        painter.setPen(QPen(FPenColor, 1));
        painter.drawPath(path);
    }
    PaintOver(painter);
}

void TqzViewerWidget::Mouse(TqzViewerMouseActivity Activity, QMouseEvent* Event) {
    // Accepted even without a handler, so Qt does not pass the event on to the page surface.
    Event->accept();
    if (!OnMouse) return;
    try {
        // A copy: the handler may free this widget, and what it holds.
        const auto handler = OnMouse;
        // Touch no member after this call, since the widget may be gone.
        handler(*this, Activity, *Event);
    } catch (const std::exception&) {
        // A host's handler does not end the event loop.
    }
}

void TqzViewerWidget::mousePressEvent(QMouseEvent* Event) { Mouse(TqzViewerMouseActivity::vmaButtonDown, Event); }

void TqzViewerWidget::mouseMoveEvent(QMouseEvent* Event) { Mouse(TqzViewerMouseActivity::vmaMoving, Event); }

void TqzViewerWidget::mouseReleaseEvent(QMouseEvent* Event) { Mouse(TqzViewerMouseActivity::vmaButtonUp, Event); }

TqzHighlightWidget::TqzHighlightWidget(QWidget* AParent) : TqzViewerWidget(AParent) { SetTransparent(true); }

TqzRegionSelectionWidget::TqzRegionSelectionWidget(QWidget* AParent) : TqzHighlightWidget(AParent) {
    // The pen is used only by the opaque branch of paintEvent, so this blue shows only after
    // SetTransparent(false).
    SetPenColor(QColor(0x00, 0x00, 0xFF));
    FLabelFont = QFont(QStringLiteral("Arial"));
    FLabelFont.setPointSize(7);
}

// Resets the shape to a rectangle whatever was set before; a different shape has to be set after
// the type.
void TqzRegionSelectionWidget::SetSelectionType(TqzSelectionType Value) {
    FSelectionType = Value;
    SetShape(TqzShapeType::stRectangle);
}

void TqzRegionSelectionWidget::SetLabelColor(const QColor& Value) {
    FLabelColor = Value;
    update();
}

// Asks for a repaint, which a change through the LabelFont() reference does not.
void TqzRegionSelectionWidget::SetLabelFont(const QFont& Value) {
    FLabelFont = Value;
    update();
}

void TqzRegionSelectionWidget::SetLabelText(const QString& Value) {
    FLabelText = Value;
    update();
}

void TqzRegionSelectionWidget::PaintOver(QPainter& APainter) {
    if (FLabelText.isEmpty()) return;
    APainter.setRenderHint(QPainter::Antialiasing, false);
    APainter.setFont(FLabelFont);
    const QFontMetrics metrics(FLabelFont);
    // The 4 extra pixels leave 2 on each side of the centred text: an advance of 38 gives a box 42
    // wide.
    const QRect box(0, 0, metrics.horizontalAdvance(FLabelText) + 4, metrics.height());
    APainter.fillRect(box, FLabelColor);
    // The label's text in red.
    APainter.setPen(QColor(0xFF, 0x00, 0x00));
    APainter.drawText(box, Qt::AlignCenter, FLabelText);
}
