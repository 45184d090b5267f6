#include "qzFormWidgetPaint.h"

#include "PDColorValue.h"
#include "PDFormField.h"
#include "PDObjectAccess.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// Distance of the lines of a multi-line value, in font sizes.
constexpr double kLineSpacing = 1.2;

QColor FromBGR(uint32_t AColor) { return QColor(AColor & 0xFF, (AColor >> 8) & 0xFF, (AColor >> 16) & 0xFF); }

// The name without its subset tag, style suffix and encoding: "ABCDEF+Arial,Bold"
// and "Arial-BoldMT" both give "Arial".
QString BaseName(const QString& AName) {
    QString name = AName;
    if (const int plus = name.indexOf(u'+'); plus == 6) name = name.mid(plus + 1);
    for (QChar stop : {u'-', u','})
        if (const int at = name.indexOf(stop); at > 0) name.truncate(at);
    return name;
}

// The value as lines the layout breaks at: field values end their lines
// with CR, LF or both.
QString HardBreaks(QString AText, bool AMultiline) {
    const QChar br = AMultiline ? QChar(QChar::LineSeparator) : QChar(u' ');
    AText.replace(QStringLiteral("\r\n"), QString(br));
    AText.replace(u'\r', br);
    AText.replace(u'\n', br);
    return AText;
}

}  // namespace

double FieldBorderWidth(TqzPDFFormField& AField) {
    TqzPDFormField* field = AField.Field();
    TqzPDDictionary* dict = field ? field->GetDict() : nullptr;
    double width = 1;
    if (!dict) return width;
    if (AsPDDict(dict->LookUp("BS"))) width = field->GetBorderWidth();
    else if (TqzPDArray* border = AsPDArray(dict->LookUp("Border")); border && border->GetLength() >= 3)
        width = PDNumberOr(border->Get(2), 1);
    // A border wider than any field is a broken file's, not a look.
    return std::isfinite(width) ? std::clamp(width, 0.0, 100.0) : 1.0;
}

QColor FieldBorderColor(TqzPDFFormField& AField) {
    TqzPDFormField* field = AField.Field();
    if (!field) return {};
    const TqzPDColorValue color = field->GetBorderColor();
    if (color.ColorSpace == TqzPDColorSpaceType::csNone) return {};
    return FromBGR(FieldColorToRGB(color));
}

QString FieldCaption(TqzPDFFormPushButton& AButton) {
    TqzPDFormField* field = AButton.Field();
    TqzPDDictionary* dict = field ? field->GetDict() : nullptr;
    TqzPDDictionary* mk = dict ? AsPDDict(dict->LookUp("MK")) : nullptr;
    // A button made here and not yet written has no dictionary: its caption
    // is its own.
    if (dict && !(mk && mk->LookUp("CA"))) return {};
    return QString::fromStdU16String(AButton.GetNormalCaption());
}

QString FieldFontFamily(std::u16string_view AName) {
    const QString base = BaseName(QString::fromUtf16(AName.data(), static_cast<qsizetype>(AName.size())));
    const QString lower = base.toLower();
    if (lower.startsWith(u"helv") || lower.startsWith(u"arial")) return QStringLiteral("Liberation Sans");
    if (lower.startsWith(u"tiro") || lower.startsWith(u"times")) return QStringLiteral("Liberation Serif");
    if (lower.startsWith(u"cour")) return QStringLiteral("Liberation Mono");
    if (!base.isEmpty() && QFontDatabase::hasFamily(base)) return base;
    return QStringLiteral("Liberation Sans");
}

QFont FieldFont(std::u16string_view AName, int APixelSize) {
    QFont font(FieldFontFamily(AName));
    font.setPixelSize(std::max(1, APixelSize));
    const QString name = QString::fromUtf16(AName.data(), static_cast<qsizetype>(AName.size()));
    if (name.contains(u"Bold", Qt::CaseInsensitive) || name.endsWith(u"Bo") || name.endsWith(u"BI"))
        font.setBold(true);
    if (name.contains(u"Italic", Qt::CaseInsensitive) || name.contains(u"Oblique", Qt::CaseInsensitive) ||
        name.endsWith(u"It") || name.endsWith(u"BI") || name.endsWith(u"Ob"))
        font.setItalic(true);
    // Form values are laid out on whole-pixel advances nowhere else: keep
    // the outline's own widths so a line is as long as the page's.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QFont FieldFontFitted(TqzPDFFormField& AField, const QFont& AFont, const QString& AText) {
    TqzPDFormField* field = AField.Field();
    TqzPDDictionary* font = field ? field->DAFontDict() : nullptr;
    TqzPDArray* widths = font ? AsPDArray(font->LookUp("Widths")) : nullptr;
    if (!widths || AFont.pixelSize() <= 0) return AFont;
    const double first = PDNumberOr(font->LookUp("FirstChar"), -1);
    if (!(first >= 0 && first <= 255)) return AFont;
    double thousandths = 0;
    QString shown;
    for (const QChar c : AText) {
        const char16_t code = c.unicode();
        if (code == u'\r' || code == u'\n') continue;
        // Codes where the single-byte encodings of form fonts agree with
        // the characters; anything else is placed by the twin's own widths.
        if (code < 32 || (code >= 127 && code < 160) || code > 255) return AFont;
        const int at = int(code) - int(first);
        if (at < 0 || at >= widths->GetLength()) return AFont;
        const double w = PDNumberOr(widths->Get(at), 0);
        if (!(w > 0 && w < 10000)) return AFont;
        thousandths += w;
        shown += c;
    }
    if (shown.isEmpty()) return AFont;
    const double ours = QFontMetricsF(AFont).horizontalAdvance(shown);
    if (!(ours > 0)) return AFont;
    const double stretch = std::clamp(thousandths / 1000 * AFont.pixelSize() / ours, 0.5, 2.0);
    if (std::abs(stretch - 1) < 0.01) return AFont;
    QFont fitted = AFont;
    fitted.setStretch(static_cast<int>(std::lround(stretch * 100)));
    return fitted;
}

bool PaintFieldText(QPainter& APainter, const QRectF& ABox, const QString& AText, const TqzFieldTextLook& ALook) {
    if (AText.isEmpty() || ABox.width() <= 0 || ABox.height() <= 0) return false;
    const QFont font = APainter.font();
    const QFontMetricsF metrics(font, APainter.device());
    const double pad = ALook.Padding;
    // One line sits where the printed appearance puts it: its em box on
    // the middle of the box, the baseline 0.22 of the size above the em
    // box's foot (the font's own ascent and descent would set it higher
    // for fonts with tall ascenders).
    const double size = font.pixelSize() > 0 ? font.pixelSize() : metrics.height();
    const double baseline = ABox.top() + (ABox.height() + size) / 2 - 0.22 * size;
    APainter.save();
    APainter.setClipRect(ABox, Qt::IntersectClip);
    bool overflow = false;
    const QString text = HardBreaks(AText, ALook.Multiline && ALook.CombCells == 0);
    if (ALook.CombCells > 0) {
        const double cell = ABox.width() / ALook.CombCells;
        const qsizetype count = std::min<qsizetype>(text.size(), ALook.CombCells);
        for (qsizetype i = 0; i < count; ++i) {
            const QString ch(text.at(i));
            const double x = ABox.left() + double(i) * cell + (cell - metrics.horizontalAdvance(ch)) / 2;
            APainter.drawText(QPointF(x, baseline), ch);
        }
        overflow = text.size() > ALook.CombCells;
    } else if (!ALook.Multiline) {
        const double width = metrics.horizontalAdvance(text);
        double x = ABox.left() + pad;
        if (ALook.Justification == TqzPDFFieldJustification::fjCentered) x = ABox.center().x() - width / 2;
        else if (ALook.Justification == TqzPDFFieldJustification::fjRightJustified) x = ABox.right() - pad - width;
        APainter.drawText(QPointF(x, baseline), text);
        overflow = width > ABox.width() - 2 * pad;
    } else {
        QTextLayout layout(text, font, APainter.device());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setAlignment(ALook.Justification == TqzPDFFieldJustification::fjCentered ? Qt::AlignHCenter
                            : ALook.Justification == TqzPDFFieldJustification::fjRightJustified ? Qt::AlignRight
                                                                                                 : Qt::AlignLeft);
        layout.setTextOption(option);
        const double lineWidth = std::max(1.0, ABox.width() - 2 * pad);
        double bottom = ABox.top();
        layout.beginLayout();
        for (int n = 0;; ++n) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(lineWidth);
            // The first baseline one font size below the padding, the
            // others a line spacing apart.
            const double lineBaseline = ABox.top() + pad + size + n * kLineSpacing * size;
            line.setPosition(QPointF(pad, lineBaseline - line.ascent() - ABox.top()));
            bottom = lineBaseline + line.descent();
            // Lines far below the box cost layout time for nothing.
            if (bottom > ABox.bottom() + 4 * size) break;
        }
        layout.endLayout();
        layout.draw(&APainter, ABox.topLeft());
        overflow = bottom > ABox.bottom() + 0.5;
    }
    APainter.restore();
    return overflow;
}

void PaintFieldBorder(QPainter& APainter, const QRectF& ABox, TqzPDFFormField& AField, const TqzFieldTextLook& ALook) {
    const QColor color = FieldBorderColor(AField);
    if (!color.isValid()) return;
    TqzPDFormField* field = AField.Field();
    // Whole pixels, as the peers' stroke adjustment draws thin borders:
    // crisp lines on the box's edge rather than two pale half-lines.
    const double width = FieldBorderWidth(AField) * ALook.PixelsPerPoint;
    if (!(width > 0) || !field) return;
    APainter.save();
    APainter.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(color, width);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setCapStyle(Qt::FlatCap);
    const TqzAnnotBorderStyle style = field->GetBorderStyle();
    if (style == TqzAnnotBorderStyle::absDashed) pen.setDashPattern({3, 3});
    APainter.setPen(pen);
    APainter.setBrush(Qt::NoBrush);
    // The stroke lies inside the box, as the appearance draws it.
    const QRectF line = ABox.adjusted(width / 2.0, width / 2.0, -width / 2.0, -width / 2.0);
    if (style == TqzAnnotBorderStyle::absUnderline) APainter.drawLine(line.bottomLeft(), line.bottomRight());
    else APainter.drawRect(line);
    if (ALook.CombCells > 1) {
        pen.setStyle(Qt::SolidLine);
        APainter.setPen(pen);
        const double cell = ABox.width() / ALook.CombCells;
        for (int i = 1; i < ALook.CombCells; ++i) {
            const double x = ABox.left() + i * cell;
            APainter.drawLine(QPointF(x, line.top()), QPointF(x, line.bottom()));
        }
    }
    APainter.restore();
}
