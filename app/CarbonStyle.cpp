/*
 * Builds the dark look from the constants in CarbonColors.h and puts it on the application as four
 * layers: a proxy style over Fusion, the palette, the font and the style sheet. The palette is
 * filled in two passes, the same colours for every group first and the disabled exceptions after.
 * LightGlyph stands apart from this: it recolours the icons of whatever style the caller passes
 * in.
 */
#include "CarbonStyle.h"

#include "CarbonColors.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleFactory>

#include <utility>

namespace orivant::app {

namespace {

// Fusion, but push buttons of dialogs carry text only, whatever the desktop
// theme would add.
class TCarbonStyle : public QProxyStyle {
public:
    TCarbonStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Gives a role the same colour in all three groups, so a window that loses the focus keeps its
// colours. It writes the disabled group too, so a different disabled colour has to be set
// afterwards.
void setAllGroups(QPalette& p, QPalette::ColorRole role, QRgb value) {
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(group, role, QColor::fromRgb(value));
}

}  // namespace

QPalette CarbonPalette() {
    using namespace carbon;
    QPalette p;
    setAllGroups(p, QPalette::Window, Window);
    setAllGroups(p, QPalette::WindowText, WindowText);
    setAllGroups(p, QPalette::Base, Base);
    setAllGroups(p, QPalette::AlternateBase, AlternateBase);
    setAllGroups(p, QPalette::Button, Button);
    setAllGroups(p, QPalette::ButtonText, ButtonText);
    setAllGroups(p, QPalette::BrightText, BrightText);
    setAllGroups(p, QPalette::Light, Light);
    setAllGroups(p, QPalette::Midlight, Midlight);
    setAllGroups(p, QPalette::Mid, Mid);
    setAllGroups(p, QPalette::Dark, Dark);
    setAllGroups(p, QPalette::Shadow, Shadow);
    // Text in edit fields and lists shares the ordinary text colour; it has no constant of its
    // own.
    setAllGroups(p, QPalette::Text, WindowText);
    setAllGroups(p, QPalette::Highlight, Highlight);
    setAllGroups(p, QPalette::HighlightedText, HighlightedText);
    setAllGroups(p, QPalette::Link, Link);
    setAllGroups(p, QPalette::LinkVisited, LinkVisited);
    setAllGroups(p, QPalette::ToolTipBase, ToolTipBase);
    setAllGroups(p, QPalette::ToolTipText, ToolTipText);
    setAllGroups(p, QPalette::PlaceholderText, PlaceholderText);
    // These come after the calls above, which would otherwise overwrite the disabled group again.
    // Roles not named here, such as Base or Link, look the same when disabled.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText,
                      QPalette::PlaceholderText, QPalette::HighlightedText, QPalette::BrightText})
        p.setColor(QPalette::Disabled, role, QColor::fromRgb(DisabledText));
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor::fromRgb(DisabledHighlight));
    return p;
}

QFont CarbonFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans Arabic UI"), QStringLiteral("DejaVu Sans")});
    font.setPointSize(9);
    return font;
}

QString CarbonStyleSheet() {
    QFile file(QStringLiteral(":/carbon.qss"));
    // Without the resource the sheet is empty, and style, palette and font still apply.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

void ApplyCarbonStyle(QApplication& app) {
    QApplication::setStyle(new TCarbonStyle);  // the application takes it
    // The palette follows the style because changing the application's style can reset the
    // palette.
    QApplication::setPalette(CarbonPalette());
    QApplication::setFont(CarbonFont());
    app.setStyleSheet(CarbonStyleSheet());
}

// Paints up to eight pixmaps, four sizes in two modes, so Qt need not derive the disabled look
// itself. The icon stays empty when the style has no such glyph.
QIcon LightGlyph(const QStyle& AStyle, QStyle::StandardPixmap AKind) {
    const QIcon source = AStyle.standardIcon(AKind);
    QIcon icon;
    for (int size : {16, 24, 32, 48})
        for (const auto& [mode, colour] : {std::pair{QIcon::Normal, carbon::ButtonText},
                                           std::pair{QIcon::Disabled, carbon::DisabledText}}) {
            // With ratio 1.0 the size is counted in real pixels, whatever the screen's scaling.
            QPixmap glyph = source.pixmap(QSize(size, size), 1.0);
            if (glyph.isNull()) continue;
            QPainter painter(&glyph);
            // SourceIn keeps the alpha already in the pixmap and takes only the colour from the
            // fill: a half transparent edge pixel stays half transparent, and the empty
            // surroundings stay empty.
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(glyph.rect(), QColor::fromRgb(colour));
            // The painter has to let go of the pixmap before the icon takes it.
            painter.end();
            icon.addPixmap(glyph, mode);
        }
    return icon;
}

}  // namespace orivant::app
