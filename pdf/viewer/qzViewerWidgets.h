#pragma once
// The shapes the viewer lays over its page surfaces: the search hit, the
// regions a host highlights and the regions the user selects. Each is a
// light child widget of the surface of its page that keeps its rectangle in
// page units (screen pixels of the unrotated page at 100 %), so the viewer
// can place it again after a zoom, a rotation or a new surface.
//
// A transparent shape multiplies its colour into the page below (white
// paper takes the colour, dark text stays dark), the way a highlighter
// marks paper; an opaque one is filled and outlined.
//
// Main thread only.

#include "PDSearchDev.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

// The sky blue of selections and search hits (15780518 as a BGR value).
inline const QColor kSkyBlue(0xA6, 0xCA, 0xF0);

class QMouseEvent;
class QPainter;
class QPainterPath;
class TqzObject;
class TqzRegion;

enum class TqzShapeType { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };
enum class TqzViewerMouseActivity { vmaButtonDown, vmaButtonUp, vmaMoving, vmaSelecting };

class TqzViewerWidget : public QWidget {
public:
    // A mouse press, move or release on the shape, in its own pixels.
    using TqzWidgetMouseEvent =
        std::function<void(TqzViewerWidget& Sender, TqzViewerMouseActivity Activity, const QMouseEvent& Event)>;

    explicit TqzViewerWidget(QWidget* AParent = nullptr);
    ~TqzViewerWidget() override;

    // The rectangle on the page, in page units; left/right and top/bottom
    // need not be ordered.
    const TqzIntRect& ActualBoundsRect() const { return FActualBoundsRect; }
    void SetActualBoundsRect(const TqzIntRect& Value) { FActualBoundsRect = Value; }
    int32_t PageIndex() const { return FPageIndex; }
    void SetPageIndex(int32_t Value) { FPageIndex = Value; }
    // What the host attached; not owned.
    TqzObject* AssociatedObj() const { return FAssociatedObj; }
    void SetAssociatedObj(TqzObject* Value) { FAssociatedObj = Value; }
    TqzRegion* AssociatedRgn() const { return FAssociatedRgn; }
    void SetAssociatedRgn(TqzRegion* Value) { FAssociatedRgn = Value; }
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    TqzShapeType Shape() const { return FShape; }
    void SetShape(TqzShapeType Value);
    QColor BrushColor() const { return FBrushColor; }
    void SetBrushColor(const QColor& Value);
    QColor PenColor() const { return FPenColor; }
    void SetPenColor(const QColor& Value);
    // Shown as a tool tip when not empty.
    QString Hint() const { return toolTip(); }
    void SetHint(const QString& Value) { setToolTip(Value); }
    // A shape that takes no mouse lets presses through to the page.
    void SetTakesMouse(bool Value);

    // Moves the shape off its surface (hidden, no parent), so the surface
    // can go while the shape lives on.
    void Detach();

    TqzWidgetMouseEvent OnMouse;

    // The outline of the shape in a width x height box, as the shape is
    // painted: squares and circles take the shorter side, centred; round
    // corners have a quarter of the shorter side.
    static QPainterPath ShapePath(TqzShapeType AShape, QSizeF ASize);

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    // What a subclass draws over the shape.
    virtual void PaintOver(QPainter&) {}

private:
    void Mouse(TqzViewerMouseActivity Activity, QMouseEvent* Event);

    TqzIntRect FActualBoundsRect;
    int32_t FPageIndex = 0;
    TqzObject* FAssociatedObj = nullptr;
    TqzRegion* FAssociatedRgn = nullptr;
    bool FTransparent = false;
    TqzShapeType FShape = TqzShapeType::stRectangle;
    QColor FBrushColor = QColor(0x80, 0x80, 0x80);
    QColor FPenColor = Qt::black;
};

// The shape of a highlighted region and of the search hit: transparent,
// grey until given a colour.
class TqzHighlightWidget : public TqzViewerWidget {
public:
    explicit TqzHighlightWidget(QWidget* AParent = nullptr);
};

enum class TqzSelectionType { stImage, stText };

// The shape of a selected region, with its label ("Region 1", ...) in the
// top-left corner.
class TqzRegionSelectionWidget : public TqzHighlightWidget {
public:
    explicit TqzRegionSelectionWidget(QWidget* AParent = nullptr);

    TqzSelectionType SelectionType() const { return FSelectionType; }
    void SetSelectionType(TqzSelectionType Value);
    QColor LabelColor() const { return FLabelColor; }
    void SetLabelColor(const QColor& Value);
    const QFont& LabelFont() const { return FLabelFont; }
    QFont& LabelFont() { return FLabelFont; }
    void SetLabelFont(const QFont& Value);
    const QString& LabelText() const { return FLabelText; }
    void SetLabelText(const QString& Value);

protected:
    void PaintOver(QPainter& APainter) override;

private:
    TqzSelectionType FSelectionType = TqzSelectionType::stText;
    QColor FLabelColor = QColor(0x00, 0xFF, 0xFF);  // aqua
    QFont FLabelFont;
    QString FLabelText;
};
