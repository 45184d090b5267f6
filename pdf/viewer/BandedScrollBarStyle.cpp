#include "BandedScrollBarStyle.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyleOption>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace {
QStyle& Look() { return *QApplication::style(); }
}  // namespace

void TBandedScrollBarStyle::drawComplexControl(ComplexControl Control, const QStyleOptionComplex* Option,
                                               QPainter* Painter, const QWidget* Widget) const {
    const QRect area = Option ? Option->rect : QRect();
    // Bands only where a band's rows are the device's rows: one logical
    // pixel per device pixel, no scaling or rotation, no see-through.
    const bool banded = Control == CC_ScrollBar && Painter && Painter->device() && area.height() > kBandRows &&
                        area.width() > 0 && Painter->device()->devicePixelRatio() == 1.0 &&
                        Painter->transform().type() <= QTransform::TxTranslate && Painter->opacity() == 1.0;
    if (!banded) {
        Look().drawComplexControl(Control, Option, Painter, Widget);
        return;
    }
    // Each band is drawn whole into its own image and laid in place. A clip
    // on the painter would not do: a style sets clips of its own, which
    // replace the band's, and parts would be drawn again in every band.
    QImage band(area.width(), kBandRows, QImage::Format_ARGB32_Premultiplied);
    for (int top = area.top(); top <= area.bottom(); top += kBandRows) {
        band.fill(Qt::transparent);
        {
            QPainter into(&band);
            into.translate(-area.left(), -top);
            Look().drawComplexControl(Control, Option, &into, Widget);
        }
        const int rows = std::min(kBandRows, area.bottom() + 1 - top);
        Painter->drawImage(QPoint(area.left(), top), band, QRect(0, 0, area.width(), rows));
    }
}

void TBandedScrollBarStyle::drawPrimitive(PrimitiveElement Element, const QStyleOption* Option, QPainter* Painter,
                                          const QWidget* Widget) const {
    Look().drawPrimitive(Element, Option, Painter, Widget);
}
void TBandedScrollBarStyle::drawControl(ControlElement Element, const QStyleOption* Option, QPainter* Painter,
                                        const QWidget* Widget) const {
    Look().drawControl(Element, Option, Painter, Widget);
}
QRect TBandedScrollBarStyle::subElementRect(SubElement Element, const QStyleOption* Option,
                                            const QWidget* Widget) const {
    return Look().subElementRect(Element, Option, Widget);
}
QStyle::SubControl TBandedScrollBarStyle::hitTestComplexControl(ComplexControl Control,
                                                                const QStyleOptionComplex* Option, const QPoint& Pos,
                                                                const QWidget* Widget) const {
    return Look().hitTestComplexControl(Control, Option, Pos, Widget);
}
QRect TBandedScrollBarStyle::subControlRect(ComplexControl Control, const QStyleOptionComplex* Option, SubControl Sub,
                                            const QWidget* Widget) const {
    return Look().subControlRect(Control, Option, Sub, Widget);
}
int TBandedScrollBarStyle::pixelMetric(PixelMetric Metric, const QStyleOption* Option, const QWidget* Widget) const {
    const char* own = Metric == PM_ScrollBarExtent      ? kExtentProperty
                      : Metric == PM_ScrollBarSliderMin ? kSliderMinProperty
                                                        : nullptr;
    if (own && Widget)
        if (const int v = Widget->property(own).toInt(); v > 0) return v;
    return Look().pixelMetric(Metric, Option, Widget);
}
QSize TBandedScrollBarStyle::sizeFromContents(ContentsType Type, const QStyleOption* Option, const QSize& Size,
                                              const QWidget* Widget) const {
    return Look().sizeFromContents(Type, Option, Size, Widget);
}
int TBandedScrollBarStyle::styleHint(StyleHint Hint, const QStyleOption* Option, const QWidget* Widget,
                                     QStyleHintReturn* ReturnData) const {
    return Look().styleHint(Hint, Option, Widget, ReturnData);
}
QPixmap TBandedScrollBarStyle::standardPixmap(StandardPixmap Pixmap, const QStyleOption* Option,
                                              const QWidget* Widget) const {
    return Look().standardPixmap(Pixmap, Option, Widget);
}
QIcon TBandedScrollBarStyle::standardIcon(StandardPixmap Icon, const QStyleOption* Option,
                                          const QWidget* Widget) const {
    return Look().standardIcon(Icon, Option, Widget);
}
QPixmap TBandedScrollBarStyle::generatedIconPixmap(QIcon::Mode Mode, const QPixmap& Pixmap,
                                                   const QStyleOption* Option) const {
    return Look().generatedIconPixmap(Mode, Pixmap, Option);
}
int TBandedScrollBarStyle::layoutSpacing(QSizePolicy::ControlType First, QSizePolicy::ControlType Second,
                                         Qt::Orientation Orientation, const QStyleOption* Option,
                                         const QWidget* Widget) const {
    return Look().layoutSpacing(First, Second, Orientation, Option, Widget);
}
QPalette TBandedScrollBarStyle::standardPalette() const { return Look().standardPalette(); }
void TBandedScrollBarStyle::polish(QWidget* Widget) { Look().polish(Widget); }
void TBandedScrollBarStyle::unpolish(QWidget* Widget) { Look().unpolish(Widget); }
QRect TBandedScrollBarStyle::itemTextRect(const QFontMetrics& Metrics, const QRect& Rect, int Flags, bool Enabled,
                                          const QString& Text) const {
    return Look().itemTextRect(Metrics, Rect, Flags, Enabled, Text);
}
QRect TBandedScrollBarStyle::itemPixmapRect(const QRect& Rect, int Flags, const QPixmap& Pixmap) const {
    return Look().itemPixmapRect(Rect, Flags, Pixmap);
}
void TBandedScrollBarStyle::drawItemText(QPainter* Painter, const QRect& Rect, int Flags, const QPalette& Palette,
                                         bool Enabled, const QString& Text, QPalette::ColorRole Role) const {
    Look().drawItemText(Painter, Rect, Flags, Palette, Enabled, Text, Role);
}
void TBandedScrollBarStyle::drawItemPixmap(QPainter* Painter, const QRect& Rect, int Alignment,
                                           const QPixmap& Pixmap) const {
    Look().drawItemPixmap(Painter, Rect, Alignment, Pixmap);
}
