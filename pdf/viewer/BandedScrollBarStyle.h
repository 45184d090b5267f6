#pragma once
// The style of the viewer's scroll bars: the application's style, to which
// every call goes, but a tall scroll bar is painted in bands of a few dozen
// rows.
//
// Qt's raster engine hands a span fill of more than about a hundred rows to
// its global thread pool in parts and waits for them. A scroll bar's groove
// and edges are such fills, and the viewer repaints its vertical bar at
// every step of a scroll: each paint then woke the pool's threads a dozen
// times for a strip a few pixels wide, which cost more than the fills
// themselves. Painted band by band, the same fills stay on the painting
// thread; the picture is the same.
//
// The calls go to whatever QApplication::style() is at the time, so the
// bars keep the application's look, its style sheet included; the style
// holds no other style. A bar may ask for a thickness and a shortest thumb
// of its own, for arrow buttons of a length of its own and for a flat look
// (the properties below). With arrow buttons of its own length the bar is
// laid out here (what clicks hit and where the thumb goes follow that), and
// painted part by part with the application's style; a flat bar is painted
// here in plain fills: the bar's colour, a darker thumb, bare arrows.
#include <QStyle>

class TBandedScrollBarStyle : public QStyle {
public:
    // Integer properties of a bar that replace the look's metric for that
    // bar when above 0: its thickness and the shortest its thumb gets.
    static constexpr const char* kExtentProperty = "orivantBarExtent";
    static constexpr const char* kSliderMinProperty = "orivantBarSliderMin";
    // Integer: the length of each arrow button when above 0 (else the
    // look's own layout). Boolean: the bar is painted flat.
    static constexpr const char* kButtonProperty = "orivantBarButton";
    static constexpr const char* kFlatProperty = "orivantBarFlat";

    // The rows of one band: below the 96 rows from which the engine fills in
    // parallel.
    static constexpr int kBandRows = 90;

    void drawComplexControl(ComplexControl Control, const QStyleOptionComplex* Option, QPainter* Painter,
                            const QWidget* Widget = nullptr) const override;

    void drawPrimitive(PrimitiveElement Element, const QStyleOption* Option, QPainter* Painter,
                       const QWidget* Widget = nullptr) const override;
    void drawControl(ControlElement Element, const QStyleOption* Option, QPainter* Painter,
                     const QWidget* Widget = nullptr) const override;
    QRect subElementRect(SubElement Element, const QStyleOption* Option,
                         const QWidget* Widget = nullptr) const override;
    SubControl hitTestComplexControl(ComplexControl Control, const QStyleOptionComplex* Option, const QPoint& Pos,
                                     const QWidget* Widget = nullptr) const override;
    QRect subControlRect(ComplexControl Control, const QStyleOptionComplex* Option, SubControl Sub,
                         const QWidget* Widget = nullptr) const override;
    int pixelMetric(PixelMetric Metric, const QStyleOption* Option = nullptr,
                    const QWidget* Widget = nullptr) const override;
    QSize sizeFromContents(ContentsType Type, const QStyleOption* Option, const QSize& Size,
                           const QWidget* Widget = nullptr) const override;
    int styleHint(StyleHint Hint, const QStyleOption* Option = nullptr, const QWidget* Widget = nullptr,
                  QStyleHintReturn* ReturnData = nullptr) const override;
    QPixmap standardPixmap(StandardPixmap Pixmap, const QStyleOption* Option = nullptr,
                           const QWidget* Widget = nullptr) const override;
    QIcon standardIcon(StandardPixmap Icon, const QStyleOption* Option = nullptr,
                       const QWidget* Widget = nullptr) const override;
    QPixmap generatedIconPixmap(QIcon::Mode Mode, const QPixmap& Pixmap, const QStyleOption* Option) const override;
    int layoutSpacing(QSizePolicy::ControlType First, QSizePolicy::ControlType Second, Qt::Orientation Orientation,
                      const QStyleOption* Option = nullptr, const QWidget* Widget = nullptr) const override;
    QPalette standardPalette() const override;
    void polish(QWidget* Widget) override;
    void unpolish(QWidget* Widget) override;
    QRect itemTextRect(const QFontMetrics& Metrics, const QRect& Rect, int Flags, bool Enabled,
                       const QString& Text) const override;
    QRect itemPixmapRect(const QRect& Rect, int Flags, const QPixmap& Pixmap) const override;
    void drawItemText(QPainter* Painter, const QRect& Rect, int Flags, const QPalette& Palette, bool Enabled,
                      const QString& Text, QPalette::ColorRole Role = QPalette::NoRole) const override;
    void drawItemPixmap(QPainter* Painter, const QRect& Rect, int Alignment, const QPixmap& Pixmap) const override;

private:
    // A scroll bar drawn whole, as its properties ask.
    void DrawBar(const QStyleOptionComplex* Option, QPainter* Painter, const QWidget* Widget) const;
};
