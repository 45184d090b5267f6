/*
 * Implements a child widget that paints a shape over a page surface and hands Qt's mouse and key
 * events to its DoOn and DoKey methods. SetRect places it, the other setters store a value and
 * request a repaint, and paintEvent draws from those values. Deletion runs through
 * FreeViewerWidget, which consults the count kept by TqzHostCall to choose between destroying a
 * widget at once and leaving it to the event loop.
 */
#include "qzViewerWidget.h"

#include "qzPageManager.h"
#include "qzPageSurface.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {
// Window coordinates are held well inside what an int holds, so that
// sums of a position and a size do not overflow.
constexpr double kCoordLimit = INT_MAX / 4;

// Clamped before the cast, because converting a double outside int's range is undefined. A NaN
// would pass through the clamp, so SetRect filters it out beforehand.
int Coord(double V) { return static_cast<int>(NearEven(std::clamp(V, -kCoordLimit, kCoordLimit))); }

Qt::PenStyle QtPenStyle(TqzPenStyle AStyle) {
    switch (AStyle) {
    case TqzPenStyle::psSolid: return Qt::SolidLine;
    case TqzPenStyle::psDash: return Qt::DashLine;
    case TqzPenStyle::psDot: return Qt::DotLine;
    case TqzPenStyle::psDashDot: return Qt::DashDotLine;
    case TqzPenStyle::psDashDotDot: return Qt::DashDotDotLine;
    case TqzPenStyle::psClear: return Qt::NoPen;
    default: return Qt::SolidLine;
    }
}
}  // namespace

TqzPDFViewerWidget::TqzPDFViewerWidget(TqzWidgetElement APageElement, TqzPageSurface* AOwner, TqzPDFViewer*)
    : QWidget(AOwner), FPageElement(APageElement) {
    // The page shows through whatever the shape leaves unpainted.
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
    // Stays empty, and so paints nothing, until SetRect gives it a geometry.
    resize(0, 0);
}

TqzPDFViewerWidget::~TqzPDFViewerWidget() = default;

void TqzPDFViewerWidget::Release() {
    FReleased = true;
    hide();
}

namespace {
// Host calls in progress (main thread).
int GHostCalls = 0;
// Calls of Qt's into our controls in progress (main thread).
int GControlCalls = 0;
}  // namespace

// Calls can nest, so they are counted rather than flagged: when an inner one ends, Running stays
// true for the outer one.
TqzControlCall::TqzControlCall() { ++GControlCalls; }
TqzControlCall::~TqzControlCall() { --GControlCalls; }
bool TqzControlCall::Running() { return GControlCalls > 0; }

TqzHostCall::TqzHostCall() { ++GHostCalls; }
TqzHostCall::~TqzHostCall() { --GHostCalls; }
bool TqzHostCall::Running() { return GHostCalls > 0; }

void FreeViewerWidget(std::unique_ptr<TqzPDFViewerWidget> AWidget) {
    if (!AWidget) return;
    // Hidden and marked released first, because with a deferred deletion the object lives on for a
    // while. When no host call is running, the unique_ptr destroys it on return.
    AWidget->Release();
    // The widget's own handler may be the one whose host call freed it.
    if (TqzHostCall::Running()) AWidget.release()->deleteLater();
}

void TqzViewerWidgetList::Delete(size_t AIndex) {
    // An index out of range throws here, before anything has changed. The entry is erased before
    // the widget is freed, so the list does not hold an empty pointer meanwhile.
    std::unique_ptr<TqzPDFViewerWidget> gone = std::move(FItems.at(AIndex));
    FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(AIndex));
    FreeViewerWidget(std::move(gone));
}

void TqzViewerWidgetList::Clear() {
    // Out of the list first: a widget let go may be looked for meanwhile.
    std::vector<std::unique_ptr<TqzPDFViewerWidget>> gone = std::move(FItems);
    FItems.clear();
    for (auto& w : gone) FreeViewerWidget(std::move(w));
}

TqzPDFFormField* TqzPDFViewerWidget::FormField() const {
    // get_if yields null when the variant holds another kind of element, so at most one of the
    // three accessors returns a pointer.
    auto* p = std::get_if<TqzPDFFormField*>(&FPageElement);
    return p ? *p : nullptr;
}

TqzPDFAnnotation* TqzPDFViewerWidget::Annotation() const {
    auto* p = std::get_if<TqzPDFAnnotation*>(&FPageElement);
    return p ? *p : nullptr;
}

TqzPDFPageElement* TqzPDFViewerWidget::ContentElement() const {
    auto* p = std::get_if<TqzPDFPageElement*>(&FPageElement);
    return p ? *p : nullptr;
}

void TqzPDFViewerWidget::SetRect(const TqzRect& Value) {
    FRect = Value;
    const double l = Value.Left, t = Value.Top, r = Value.Right, b = Value.Bottom;
    // FRect keeps even such a value as given; only the geometry falls back to empty.
    if (!std::isfinite(l) || !std::isfinite(t) || !std::isfinite(r) || !std::isfinite(b)) {
        setGeometry(0, 0, 0, 0);
        return;
    }
    // Edges may come in either order: Left 50 and Right 10 give x 10 and width 40.
    setGeometry(Coord(std::min(l, r)), Coord(std::min(t, b)), Coord(std::abs(r - l)), Coord(std::abs(b - t)));
}

void TqzPDFViewerWidget::SetShape(TqzShapeType Value) {
    FShape = Value;
    update();
}

void TqzPDFViewerWidget::SetPenStyle(TqzPenStyle Value) {
    FPenStyle = Value;
    update();
}

void TqzPDFViewerWidget::SetPenWidth(int Value) {
    // A width of 0 still paints a one-pixel outline; psClear is what removes it.
    FPenWidth = std::max(Value, 0);
    update();
}

void TqzPDFViewerWidget::SetPenColor(const QColor& Value) {
    FPenColor = Value;
    update();
}

void TqzPDFViewerWidget::SetPenMode(TqzPenMode Value) {
    FPenMode = Value;
    update();
}

void TqzPDFViewerWidget::SetBrushStyle(TqzBrushStyle Value) {
    FBrushStyle = Value;
    update();
}

void TqzPDFViewerWidget::SetBrushColor(const QColor& Value) {
    FBrushColor = Value;
    update();
}

void TqzPDFViewerWidget::paintEvent(QPaintEvent*) {
    if (width() <= 0 || height() <= 0) return;
    QPainter painter(this);
    const bool round = FShape != TqzShapeType::stRectangle && FShape != TqzShapeType::stSquare;
    painter.setRenderHint(QPainter::Antialiasing, round);
    const bool mask = FPenMode == TqzPenMode::pmMask;
    const bool blends = painter.paintEngine() && painter.paintEngine()->hasFeature(QPaintEngine::BlendModes);
    // Multiplying keeps the page readable under the shape: white turns into the colour, black
    // stays black.
    if (mask && blends) painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    auto tone = [&](QColor c) {
        // Where the engine cannot multiply, half the colour lets the page
        // through.
        if (mask && !blends) c.setAlpha(128);
        return c;
    };
    // The outline lies inside the box.
    const int pen = FPenStyle == TqzPenStyle::psClear ? 0 : std::max(FPenWidth, 1);
    // A stroke is centred on its path, so the path shrinks by the pen width and moves in by half
    // of it. In a 100 x 40 box with pen 4 it is 96 x 36 at (2, 2), and the stroke just reaches the
    // box's edge. A pen wider than the box would give a negative size, which is raised to 0.
    const QSizeF inner = QSizeF(size()) - QSizeF(pen, pen);
    const QPainterPath path = TqzViewerWidget::ShapePath(FShape, inner.expandedTo(QSizeF(0, 0)))
                                  .translated(pen / 2.0, pen / 2.0);
    // Filled before the outline, which then lies on top. Brush styles other than bsSolid leave the
    // inside unpainted.
    if (FBrushStyle == TqzBrushStyle::bsSolid) painter.fillPath(path, tone(FBrushColor));
    if (pen > 0) {
        QPen p(tone(FPenColor), pen, QtPenStyle(FPenStyle));
        p.setJoinStyle(Qt::MiterJoin);
        painter.setPen(p);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
}

void TqzPDFViewerWidget::mousePressEvent(QMouseEvent* Event) {
    // An accepted press is not passed on to the page surface underneath.
    Event->accept();
    const QPoint at = Event->position().toPoint();
    DoOnMouseDown(Event->button(), Event->modifiers(), at.x(), at.y());
}

void TqzPDFViewerWidget::enterEvent(QEnterEvent* Event) {
    QWidget::enterEvent(Event);
    DoOnMouseEnter();
}

void TqzPDFViewerWidget::leaveEvent(QEvent* Event) {
    QWidget::leaveEvent(Event);
    DoOnMouseLeave();
}

void TqzPDFViewerWidget::keyPressEvent(QKeyEvent* Event) {
    int key = Event->key();
    DoKeyDown(key, Event->modifiers());
    // A key that is 0 after DoKeyDown ends the event here, with neither DoKeyPress nor the base
    // class called.
    if (key == 0) return;
    QString text = Event->text();
    // Keys without text, such as the arrows, and texts of several UTF-16 units skip DoKeyPress.
    if (text.size() == 1) {
        QChar c = text.at(0);
        DoKeyPress(c);
    }
    // The base class ignores keys it has no use for, so they travel on to the parent widget even
    // after DoKeyPress ran.
    QWidget::keyPressEvent(Event);
}
