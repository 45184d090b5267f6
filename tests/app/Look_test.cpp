// The "Carbon" look: every colour role set in every group, the resource
// style sheet, dialog buttons without icons, the interface font, and every
// Persian text of the shell laid out without a missing glyph.
#include "CarbonColors.h"
#include "CarbonStyle.h"
#include "CoursePlayer.h"
#include "AppTestSupport.h"
#include "RegOption.h"
#include "ShellTexts.h"
#include "U_Main.h"
#include "U_Settings.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QFontInfo>
#include <QGlyphRun>
#include <QStyle>
#include <QTest>
#include <QTextLayout>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace orivant::app {
namespace {

TEST(CarbonLook, PaletteSetsEveryRoleInEveryGroup) {
    const QPalette p = CarbonPalette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            if (role == QPalette::NoRole) continue;
            EXPECT_TRUE(p.isBrushSet(group, QPalette::ColorRole(role))) << "group " << group << " role " << role;
        }
    EXPECT_EQ(p.color(QPalette::Active, QPalette::Window).rgba(), carbon::Window);
    EXPECT_EQ(p.color(QPalette::Disabled, QPalette::WindowText).rgba(), carbon::DisabledText);
    EXPECT_NE(p.color(QPalette::Disabled, QPalette::ButtonText), p.color(QPalette::Active, QPalette::ButtonText));
    // Dark: text lighter than its background.
    EXPECT_GT(p.color(QPalette::Active, QPalette::WindowText).lightness(),
              p.color(QPalette::Active, QPalette::Window).lightness());
    // The application wears it.
    EXPECT_EQ(QApplication::palette().color(QPalette::Disabled, QPalette::Text).rgba(), carbon::DisabledText);
}

TEST(CarbonLook, FusionWithTextOnlyDialogButtonsAndTheSheet) {
    QStyle* style = QApplication::style();
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->styleHint(QStyle::SH_DialogButtonBox_ButtonsHaveIcons), 0);
    const QString sheet = CarbonStyleSheet();
    EXPECT_TRUE(sheet.contains(QStringLiteral("QGroupBox")));
    EXPECT_EQ(qApp->styleSheet(), sheet);
}

TEST(CarbonLook, InterfaceFontIsNotoArabicUiThenDejaVu) {
    const QFont font = CarbonFont();
    EXPECT_EQ(font.families(), (QStringList{"Noto Sans Arabic UI", "DejaVu Sans"}));
    EXPECT_EQ(font.pointSize(), 9);
    EXPECT_EQ(QFontInfo(QApplication::font()).family(), QStringLiteral("Noto Sans Arabic UI"));
}

TEST(CarbonLook, EveryPersianTextLaysOutWithoutMissingGlyphs) {
    const QFont font = CarbonFont();
    for (std::string_view text : texts::PersianTexts) {
        const QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
        SCOPED_TRACE(text);
        QTextLayout layout(s, font);
        QTextOption option;
        option.setTextDirection(Qt::RightToLeft);
        layout.setTextOption(option);
        layout.beginLayout();
        while (layout.createLine().isValid()) {
        }
        layout.endLayout();
        int glyphs = 0;
        for (const QGlyphRun& run : layout.glyphRuns()) {
            for (quint32 index : run.glyphIndexes()) {
                EXPECT_NE(index, 0u) << "missing glyph in " << run.rawFont().familyName().toStdString();
                ++glyphs;
            }
        }
        EXPECT_GE(glyphs, s.size() / 2) << "the text was shaped at all";
    }
}

TEST(CarbonLook, SettingsWindowIsRightToLeftWithItsCaption) {
    test::TStandInPlayer player;
    TRegOption options(test::TestHome() / "look.conf", "Software\\Orivant");
    TF_Settings settings(options, player);
    EXPECT_EQ(settings.layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(settings.windowTitle().toStdString(), texts::SettingsCaption);
    EXPECT_EQ(settings.size(), QSize(396, 204));
    EXPECT_EQ(settings.BitBtn1->text().toStdString(), texts::SaveCaption);
    EXPECT_TRUE(settings.BitBtn1->icon().isNull());
    EXPECT_EQ(settings.Com_R->layoutDirection(), Qt::LeftToRight);
}

}  // namespace
}  // namespace orivant::app

namespace orivant::app {
namespace {

double Luminance(QRgb c) {
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

double ContrastRatio(QRgb a, QRgb b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The tool bar's playback glyphs stand out from the dark bar as its text
// does: on a screenshot of the bar, the body of each button's glyph (at
// least three quarters of the pixels that differ from the bar's ground, and
// no fewer than a small glyph has) reaches a contrast ratio of 4.5 against
// the ground, pause glyph included.
constexpr int MinGlyphPixels = 24;

TEST(CarbonLook, ToolBarGlyphsStandOutFromTheBar) {
    test::ClearRecords();
    auto player = std::make_unique<test::TStandInPlayer>();
    test::TStandInPlayer& stand = *player;
    orivant::test::TempDir dir;
    TF_MainPlayer window(std::move(player));
    window.AppFolder = dir.path();
    window.ArchiveFolder = dir / "Archive";
    window.resize(900, 500);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto check = [&](const char* state) {
        const QImage bar = window.Panel_Tools->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The bar's ground where no control lies: its top left corner,
        // inside the layout's margin.
        const QRgb ground = bar.pixel(2, 2);
        for (QToolButton* b : {window.Img_Play, window.Img_Stop, window.IMG_Speed, window.Img_Vol, window.Image3,
                               window.Img_Settings}) {
            SCOPED_TRACE(std::string(state) + " " + b->objectName().toStdString());
            const QRect r = b->geometry() & bar.rect();
            ASSERT_FALSE(r.isEmpty());
            // The glyph: every pixel told apart from the ground at all.
            int glyph = 0, strong = 0;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x) {
                    const double c = ContrastRatio(bar.pixel(x, y), ground);
                    if (c >= 1.5) ++glyph;
                    if (c >= 4.5) ++strong;
                }
            EXPECT_GE(strong, MinGlyphPixels) << "a glyph's worth of pixels stands out, not a dot";
            EXPECT_GE(strong * 4, glyph * 3) << strong << " of " << glyph
                                             << " glyph pixels stand out: the glyph's body, not only its edge";
        }
    };
    check("stopped");
    const std::filesystem::path video = dir / "v.ovt";
    orivant::test::writeFile(video, test::CourseBytes(std::string(5000, 'v'), '0', "V"));
    window.OpenCourseFile(video.string());
    stand.ReportOpen();
    check("playing");
    test::ClearRecords();
}

}  // namespace
}  // namespace orivant::app
