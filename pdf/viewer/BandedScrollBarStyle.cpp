/*
 * Paints, measures and hit-tests scroll bars on top of the application's current style, and passes
 * everything else straight to that style. A paint enters at drawComplexControl, which either calls
 * DrawBar once or calls it for each strip of a tall bar. DrawBar, hit testing and the thumb all
 * take their rectangles from subControlRect, so what is drawn and what a click hits agree when the
 * bar has its own button length. The per-bar choices are read from the widget's dynamic properties
 * at each call; nothing is cached between calls.
 */
#include "BandedScrollBarStyle.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyleOption>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cstdint>

namespace {
// Fetched anew at each call, so a changed application style takes effect at once and no pointer to
// the old one is kept. An object of this class must not itself be the application's style: each
// forward below would then call itself without end.
QStyle& Look() { return *QApplication::style(); }

// The arrow buttons' length the bar asks for, 0 for the look's layout.
int ButtonLength(const QWidget* AWidget) {
    // A property that was never set reads as 0 and a negative one is raised to 0, so callers need
    // only test for above 0.
    return AWidget ? std::max(AWidget->property(TBandedScrollBarStyle::kButtonProperty).toInt(), 0) : 0;
}
bool IsFlat(const QWidget* AWidget) {
    return AWidget && AWidget->property(TBandedScrollBarStyle::kFlatProperty).toBool();
}

// The parts of a bar whose arrow buttons are AButton pixels long: the
// buttons at the two ends (each at most half the bar), the groove between
// them and the thumb in it, as long as the page is of the whole (never
// shorter than AMinThumb, never longer than the groove).
QRect OwnPart(const QStyleOptionSlider& AOption, QStyle::SubControl ASub, int AButton, int AMinThumb) {
    const QRect all = AOption.rect;
    const bool horizontal = AOption.orientation == Qt::Horizontal;
    const int length = std::max(horizontal ? all.width() : all.height(), 0);
    // With buttons of 30 on a bar 50 long, each gets 25 and the groove is 0, never negative.
    const int button = std::min(AButton, length / 2);
    const int groove = length - 2 * button;
    // Widened before subtracting, since the distance between two int limits may not fit an int.
    // The product of groove and page below needs 64 bits for the same reason.
    const int64_t range = int64_t{AOption.maximum} - AOption.minimum;
    const int64_t page = std::max(AOption.pageStep, 0);
    int thumb = groove;
    // A bar with nothing to scroll keeps a thumb that fills the groove. Past this test the divisor
    // is at least 1, even with a page step of 0.
    if (range > 0) {
        thumb = static_cast<int>(int64_t{groove} * page / (range + page));
        // The lower bound is itself capped at the groove, because std::clamp requires its low
        // limit not to exceed its high one.
        thumb = std::clamp(thumb, std::min(std::max(AMinThumb, 0), groove), groove);
    }
    // Only the groove's free length is spread over the values. A bar 200 long with buttons of 20
    // has a groove of 160; for values 0 to 300 and a page of 100 the thumb is 160 * 100 / 400 =
    // 40. At position 150 it has moved 60 of the free 120, so it covers 80 to 120, the page parts
    // 20 to 80 and 120 to 180.
    const int thumbAt =
        button + QStyle::sliderPositionFromValue(AOption.minimum, AOption.maximum, AOption.sliderPosition,
                                                 groove - thumb, AOption.upsideDown);
    int from = 0, to = 0;
    switch (ASub) {
    case QStyle::SC_ScrollBarSubLine: from = 0, to = button; break;
    case QStyle::SC_ScrollBarAddLine: from = length - button, to = length; break;
    case QStyle::SC_ScrollBarGroove: from = button, to = length - button; break;
    case QStyle::SC_ScrollBarSubPage: from = button, to = thumbAt; break;
    case QStyle::SC_ScrollBarAddPage: from = thumbAt + thumb, to = length - button; break;
    case QStyle::SC_ScrollBarSlider: from = thumbAt, to = thumbAt + thumb; break;
    default: return {};
    }
    // The part runs from "from" up to but not including "to"; equal ends give an invalid
    // rectangle, which DrawBar skips.
    const QRect part = horizontal ? QRect(all.left() + from, all.top(), to - from, all.height())
                                  : QRect(all.left(), all.top() + from, all.width(), to - from);
    // Right to left, a horizontal bar is mirrored as a whole, so the subtracting button lands at
    // the right end. Vertical bars are not mirrored.
    return horizontal ? QStyle::visualRect(AOption.direction, all, part) : part;
}

// The parts a click can land on. The groove is left out because it spans the thumb and both page
// parts.
constexpr QStyle::SubControl kBarParts[] = {QStyle::SC_ScrollBarSlider, QStyle::SC_ScrollBarSubLine,
                                            QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubPage,
                                            QStyle::SC_ScrollBarAddPage};
}  // namespace

void TBandedScrollBarStyle::drawComplexControl(ComplexControl Control, const QStyleOptionComplex* Option,
                                               QPainter* Painter, const QWidget* Widget) const {
    // Without an option the area is empty, which fails the height test below and leads to the
    // plain path.
    const QRect area = Option ? Option->rect : QRect();
    // Bands only where a band's rows are the device's rows: one logical
    // pixel per device pixel, no scaling or rotation, no see-through.
    const bool banded = Control == CC_ScrollBar && Painter && Painter->device() && area.height() > kBandRows &&
                        area.width() > 0 && Painter->device()->devicePixelRatio() == 1.0 &&
                        Painter->transform().type() <= QTransform::TxTranslate && Painter->opacity() == 1.0;
    // A bar that is not banded still goes through DrawBar, so its flat look or own buttons do not
    // depend on its height.
    if (!banded) {
        if (Control == CC_ScrollBar) DrawBar(Option, Painter, Widget);
        else Look().drawComplexControl(Control, Option, Painter, Widget);
        return;
    }
    // Each band is drawn whole into its own image and laid in place. A clip
    // on the painter would not do: a style sets clips of its own, which
    // replace the band's, and parts would be drawn again in every band.
    QImage band(area.width(), kBandRows, QImage::Format_ARGB32_Premultiplied);
    // A bar 200 rows high is laid down as strips of 90, 90 and 20 rows.
    for (int top = area.top(); top <= area.bottom(); top += kBandRows) {
        // The one image serves each band in turn; without the wipe, the previous band would show
        // through wherever the bar leaves pixels unpainted.
        band.fill(Qt::transparent);
        {
            // The inner block ends this painter before the image is read, and before the next
            // round fills it and opens another painter on it.
            QPainter into(&band);
            // Moves the band's first row to row 0 of the image, so DrawBar works in the same
            // coordinates as on the real painter and the image's edges cut off the rest.
            into.translate(-area.left(), -top);
            DrawBar(Option, &into, Widget);
        }
        // bottom() is the last row inside the area, hence the + 1.
        const int rows = std::min(kBandRows, area.bottom() + 1 - top);
        Painter->drawImage(QPoint(area.left(), top), band, QRect(0, 0, area.width(), rows));
    }
}

void TBandedScrollBarStyle::DrawBar(const QStyleOptionComplex* Option, QPainter* Painter,
                                    const QWidget* Widget) const {
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(Option);
    const bool flat = IsFlat(Widget);
    // Flat comes first: a flat bar without its own button length is still painted here, using the
    // look's layout. With neither property, or an option that is not a slider's, the look draws
    // the whole bar.
    if (!bar || !Painter || (!flat && ButtonLength(Widget) == 0)) {
        Look().drawComplexControl(CC_ScrollBar, Option, Painter, Widget);
        return;
    }
    const bool horizontal = bar->orientation == Qt::Horizontal;
    if (flat) {
        // Plain fills: the bar in its colour, the thumb darker (darker still
        // while held), the arrows bare on the bar.
        Painter->fillRect(bar->rect, bar->palette.color(QPalette::Button));
        const QRect thumb = subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, Widget);
        // Both tests are needed: the sunken state belongs to the whole bar and may come from a
        // pressed arrow button.
        const bool held = (bar->activeSubControls & SC_ScrollBarSlider) && (bar->state & State_Sunken);
        if (thumb.isValid()) Painter->fillRect(thumb, bar->palette.color(held ? QPalette::Dark : QPalette::Mid));
        const PrimitiveElement arrows[2] = {horizontal ? PE_IndicatorArrowLeft : PE_IndicatorArrowUp,
                                            horizontal ? PE_IndicatorArrowRight : PE_IndicatorArrowDown};
        const SubControl lines[2] = {SC_ScrollBarSubLine, SC_ScrollBarAddLine};
        for (int i = 0; i < 2; ++i) {
            // Copies only the base fields, such as state, palette and direction, which is enough
            // for an arrow.
            QStyleOption arrow = *bar;
            arrow.rect = subControlRect(CC_ScrollBar, bar, lines[i], Widget);
            if (!arrow.rect.isValid()) continue;
            // Right to left, the left button adds.
            const bool mirrored = horizontal && bar->direction == Qt::RightToLeft;
            // When mirrored, the subtracting button (i = 0) sits at the right and so takes
            // arrows[1], the right arrow.
            Look().drawPrimitive(arrows[mirrored ? 1 - i : i], &arrow, Painter, Widget);
        }
        return;
    }
    // Buttons of the bar's own length: each part drawn by the look where
    // this layout puts it.
    const struct {
        SubControl sub;
        ControlElement element;
    } parts[] = {{SC_ScrollBarSubPage, CE_ScrollBarSubPage}, {SC_ScrollBarAddPage, CE_ScrollBarAddPage},
                 {SC_ScrollBarSubLine, CE_ScrollBarSubLine}, {SC_ScrollBarAddLine, CE_ScrollBarAddLine},
                 {SC_ScrollBarSlider, CE_ScrollBarSlider}};
    // The thumb comes last, so it lies over anything the look paints beyond a page part's edge.
    for (const auto& part : parts) {
        QStyleOptionSlider one = *bar;
        one.rect = subControlRect(CC_ScrollBar, bar, part.sub, Widget);
        // At the minimum, for instance, the page part before the thumb has no length.
        if (!one.rect.isValid()) continue;
        // The option carries one pressed and hover state for the whole bar. It is cleared and
        // given back only to the active part; otherwise pressing one arrow would show each part
        // pressed.
        one.state &= ~(State_Sunken | State_MouseOver);
        if (bar->activeSubControls & part.sub) one.state |= bar->state & (State_Sunken | State_MouseOver);
        if (horizontal) one.state |= State_Horizontal;
        Look().drawControl(part.element, &one, Painter, Widget);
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
    // Must take the same condition as subControlRect: with its own button length the bar is tested
    // against its own layout, otherwise the look tests against its own.
    if (Control == CC_ScrollBar && ButtonLength(Widget) > 0 && qstyleoption_cast<const QStyleOptionSlider*>(Option)) {
        for (SubControl part : kBarParts)
            if (subControlRect(Control, Option, part, Widget).contains(Pos)) return part;
        return SC_None;
    }
    return Look().hitTestComplexControl(Control, Option, Pos, Widget);
}
QRect TBandedScrollBarStyle::subControlRect(ComplexControl Control, const QStyleOptionComplex* Option, SubControl Sub,
                                            const QWidget* Widget) const {
    // The shortest thumb is asked through this class's pixelMetric, so the bar's own property is
    // honoured before the look's metric.
    if (const int button = ButtonLength(Widget); Control == CC_ScrollBar && button > 0)
        if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(Option))
            return OwnPart(*bar, Sub, button, pixelMetric(PM_ScrollBarSliderMin, Option, Widget));
    return Look().subControlRect(Control, Option, Sub, Widget);
}
int TBandedScrollBarStyle::pixelMetric(PixelMetric Metric, const QStyleOption* Option, const QWidget* Widget) const {
    const char* own = Metric == PM_ScrollBarExtent      ? kExtentProperty
                      : Metric == PM_ScrollBarSliderMin ? kSliderMinProperty
                                                        : nullptr;
    // An unset, zero or negative value falls through to the look, as does a call without a widget.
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
// From here down QStyle has bodies of its own, so dropping an override would still compile but
// quietly replace the application's behaviour with the base class's.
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
