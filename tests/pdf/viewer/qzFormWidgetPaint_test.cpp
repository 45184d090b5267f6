// What a text widget draws, against the appearance mutool makes for the same
// field (a form without appearances that asks for them): the border in the
// field's colour and width, comb cells, and the value in the field's font
// size, two points in, one line centred or many from the top. The widgets
// are filled white, as a viewer whose form colour is white shows them.

#include "qzFormWidget.h"
#include "qzFormWidgetPaint.h"
#include "qzPDFCacheManager.h"
#include "qzExProPDFDoc.h"
#include "qzPDFViewer.h"
#include "qzPageManager.h"
#include "qzPageSurface.h"

#include "TestSupport.h"

#include <QFontInfo>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

namespace fs = std::filesystem;
using namespace orivant::test;

namespace {

// One page with three text fields that have no appearances; the form asks
// readers to make them.
fs::path TextFieldForm(const TempDir& dir) {
    const std::string widget = "/Type /Annot /Subtype /Widget /P 4 0 R /F 4 /FT /Tx /DA (/Helv 12 Tf 0 g) ";
    const std::string body =
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 11 0 R 12 0 R] "
        "/NeedAppearances true /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 3 0 R >> >> >> >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [4 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> endobj\n"
        "4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [10 0 R 11 0 R 12 0 R] >> endobj\n"
        "10 0 obj << " + widget + "/T (name) /MK << /BC [0 0 0] >> /V (Hill Hall) /Rect [72 700 300 722] >> endobj\n"
        "11 0 obj << " + widget + "/T (code) /Ff 25165824 /MaxLen 5 /MK << /BC [0 0 0] >> /V (HELLO) "
        "/Rect [72 640 222 662] >> endobj\n"
        "12 0 obj << " + widget + "/T (notes) /Ff 4096 /MK << /BC [1 0 0] >> /BS << /W 2 >> /V (Hill\\rHall) "
        "/Rect [72 540 300 620] >> endobj\n"
        "trailer << /Root 1 0 R /Size 13 >>\n%%EOF\n";
    const fs::path raw = dir.path() / "fields.raw.pdf", out = dir.path() / "fields.pdf";
    writeFile(raw, body);
    const CommandResult r = run({"qpdf", raw.string(), out.string()});
    if (r.exitCode != 0 && r.exitCode != 3) return {};
    return out;
}

bool Dark(QRgb c) { return qGray(c) < 128; }

// Rows (or columns) of AImage inside ABox where at least AShare of the
// pixels across are dark.
std::vector<int> DarkLines(const QImage& AImage, const QRect& ABox, bool ARows, double AShare) {
    std::vector<int> out;
    const int n = ARows ? ABox.height() : ABox.width(), across = ARows ? ABox.width() : ABox.height();
    for (int i = 0; i < n; ++i) {
        int dark = 0;
        for (int j = 0; j < across; ++j)
            dark += Dark(ARows ? AImage.pixel(ABox.left() + j, ABox.top() + i) : AImage.pixel(ABox.left() + i, ABox.top() + j));
        if (dark >= AShare * across) out.push_back(i);
    }
    return out;
}

// The bands of rows holding ink inside ABox: [first, last] of each.
std::vector<std::pair<int, int>> InkBands(const QImage& AImage, const QRect& ABox) {
    std::vector<std::pair<int, int>> bands;
    for (int y = 0; y < ABox.height(); ++y) {
        bool ink = false;
        for (int x = 0; x < ABox.width() && !ink; ++x) ink = Dark(AImage.pixel(ABox.left() + x, ABox.top() + y));
        if (!ink) continue;
        if (!bands.empty() && bands.back().second == y - 1) bands.back().second = y;
        else bands.push_back({y, y});
    }
    return bands;
}

// The first column holding ink inside ABox, -1 without ink.
int FirstInkColumn(const QImage& AImage, const QRect& ABox) {
    for (int x = 0; x < ABox.width(); ++x)
        for (int y = 0; y < ABox.height(); ++y)
            if (Dark(AImage.pixel(ABox.left() + x, ABox.top() + y))) return x;
    return -1;
}

TEST(FormWidgetPaintTest, FieldFontsGoToInstalledTwinsOfTheirNames) {
    const struct {
        std::u16string name;
        const char* family;
        bool bold;
    } cases[] = {
        {u"Helv", "Liberation Sans", false},          {u"Helvetica-Bold", "Liberation Sans", true},
        {u"ArialMT", "Liberation Sans", false},       {u"ABCDEF+Arial,Bold", "Liberation Sans", true},
        {u"TiRo", "Liberation Serif", false},         {u"Times-Roman", "Liberation Serif", false},
        {u"Cour", "Liberation Mono", false},          {u"MyriadPro-Regular", "Liberation Sans", false},
        {u"DejaVuSans", "Liberation Sans", false},    {u"DejaVu Serif", "DejaVu Serif", false},
        {u"", "Liberation Sans", false},
    };
    for (const auto& c : cases) {
        const QFont font = FieldFont(c.name, 16);
        EXPECT_EQ(font.family().toStdString(), c.family) << utf8(c.name);
        EXPECT_EQ(font.bold(), c.bold) << utf8(c.name);
        EXPECT_EQ(font.pixelSize(), 16);
    }
    // The twins are there, so the text is drawn in them and not in a
    // substitute of the desktop's.
    EXPECT_EQ(QFontInfo(FieldFont(u"Helv", 16)).family().toStdString(), "Liberation Sans");
}

class FormWidgetPaintPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ORIVANT_REQUIRE_TOOL("qpdf");
        ORIVANT_REQUIRE_TOOL("mutool");
        ReplacePDFCacheManager(dir_.path() / "cache")->Activate();
    }
    void TearDown() override {
        viewer_.reset();
        FreePDFCacheManager();
    }

    TempDir dir_;
    TqzPDFDocument doc_;
    std::unique_ptr<TqzPDFViewer> viewer_;
};

TEST_F(FormWidgetPaintPeerTest, TextWidgetsDrawBorderCombAndValueWhereMutoolsAppearanceDoes) {
    const fs::path pdf = TextFieldForm(dir_);
    ASSERT_FALSE(pdf.empty());
    const fs::path peerFile = dir_.path() / "peer.ppm";
    ASSERT_EQ(run({"mutool", "draw", "-q", "-r", "96", "-o", peerFile.string(), pdf.string(), "1"}).exitCode, 0);
    const QImage peer = QImage(QString::fromStdString(peerFile.string())).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(peer.isNull());

    ASSERT_TRUE(doc_.LoadFromFile(pdf));
    viewer_ = std::make_unique<TqzPDFViewer>();
    viewer_->resize(900, 1100);
    viewer_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer_.get()));
    viewer_->SetFormHighlightColor(Qt::white);
    viewer_->SetInteractiveForms(true);
    viewer_->SetPDFDocument(&doc_);
    viewer_->SetZoom(100);
    viewer_->SetActive(true);
    QCoreApplication::processEvents();
    TqzPageSurface* surface = viewer_->PageManager().SurfaceOf(1);
    ASSERT_NE(surface, nullptr);
    const QImage ours = surface->grab().toImage().convertToFormat(QImage::Format_RGB32);

    std::map<std::string, QRect> boxes;
    for (const auto& w : surface->Widgets())
        if (auto* edit = dynamic_cast<TqzEdit*>(w.get()))
            boxes[utf8(edit->FormField()->GetFieldName())] = edit->geometry();
    ASSERT_EQ(boxes.size(), 3u);

    for (const auto& [name, box] : boxes) {
        SCOPED_TRACE(name);
        // Both draw a border on every side: dark rows at the top and the
        // bottom, dark columns at the left and the right.
        for (const QImage* image : {&ours, &peer}) {
            const char* who = image == &ours ? "ours" : "mutool";
            const std::vector<int> rows = DarkLines(*image, box, true, 0.9);
            const std::vector<int> cols = DarkLines(*image, box, false, 0.9);
            ASSERT_FALSE(rows.empty()) << who;
            ASSERT_FALSE(cols.empty()) << who;
            EXPECT_LE(rows.front(), 2) << who;
            EXPECT_GE(rows.back(), box.height() - 3) << who;
            EXPECT_LE(cols.front(), 2) << who;
            EXPECT_GE(cols.back(), box.width() - 3) << who;
        }
        // The comb's cell walls at the same columns.
        if (name == "code") {
            auto walls = [&](const QImage& AImage) {
                std::vector<int> out;
                for (int x : DarkLines(AImage, box.adjusted(0, 4, 0, -4), false, 0.9))
                    if (x > 3 && x < box.width() - 4 && (out.empty() || x > out.back() + 1)) out.push_back(x);
                return out;
            };
            const std::vector<int> a = walls(ours), b = walls(peer);
            ASSERT_EQ(a.size(), 4u);
            ASSERT_EQ(b.size(), 4u);
            for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 1) << "wall " << i;
        }
        // The value: the same number of lines, a single one within two
        // pixels of mutool's in height and place, starting as far in. (Many
        // lines follow the printed forms' own spacing, which mutool's
        // differs from by a few pixels.)
        const int inset = name == "notes" ? 5 : 4;
        const QRect inner = box.adjusted(inset, inset, -inset, -inset);
        const auto ourBands = InkBands(ours, inner), peerBands = InkBands(peer, inner);
        ASSERT_EQ(ourBands.size(), peerBands.size());
        for (size_t i = 0; i < ourBands.size() && name != "notes"; ++i) {
            EXPECT_NEAR(ourBands[i].first, peerBands[i].first, 2) << "line " << i;
            EXPECT_NEAR(ourBands[i].second, peerBands[i].second, 2) << "line " << i;
        }
        if (name != "code") {
            EXPECT_NEAR(FirstInkColumn(ours, inner), FirstInkColumn(peer, inner), 2);
        }
    }
}

}  // namespace
