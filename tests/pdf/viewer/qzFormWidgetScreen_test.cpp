// The corpus text-field form filled through the viewer's widgets on a
// virtual X screen: a real screenshot of the screen shows each typed value
// in its field, as wide and as tall as poppler prints the same value from
// the saved file, placed as the field's quadding (read by qpdf) says; the
// field left empty shows nothing.

#include "FormFieldFixtures.h"
#include "TestSupport.h"

#include <QImage>
#include <QStringList>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;
using namespace orivant::test;

namespace {

#ifdef ORIVANT_FORMSHOT

bool Dark(QRgb c) { return qGray(c) < 100; }

// The ink of a crop: its bounding box (empty without ink) and the number
// of runs of columns holding ink. Columns dark almost all the way down are
// the walls of comb cells, not text.
struct Ink {
    QRect box;
    int runs = 0;
};

Ink InkIn(const QImage& AImage, const QRect& ABox) {
    Ink ink;
    bool previous = false;
    for (int x = ABox.left(); x <= ABox.right(); ++x) {
        QRect column;
        for (int y = ABox.top(); y <= ABox.bottom(); ++y)
            if (AImage.valid(x, y) && Dark(AImage.pixel(x, y))) column |= QRect(x, y, 1, 1);
        const bool wall = column.height() * 10 >= ABox.height() * 8;
        const bool inked = !column.isEmpty() && !wall;
        if (inked) ink.box |= column;
        if (inked && !previous) ++ink.runs;
        previous = inked;
    }
    return ink;
}

// Xvfb serves one test process; its display number is the process's own,
// so tests running side by side do not meet on one server (-n before -a).
std::string XvfbServerNum() { return std::to_string(4200 + ::getpid() % 4000); }

TEST(FormWidgetScreen, FilledCorpusTextFieldsShowTheirValuesOnARealScreen) {
    ORIVANT_REQUIRE_TOOL("xvfb-run");
    ORIVANT_REQUIRE_TOOL("import");
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    ORIVANT_REQUIRE_TOOL("qpdf");
    ORIVANT_REQUIRE_FIXTURE(::orivant::test::corpusDir());
    const fs::path src = corpusDir() / "feature-files/textfields.pdf";
    ORIVANT_REQUIRE_FIXTURE(src);
    TempDir dir;
    const fs::path out = dir.path() / "shot";
    fs::create_directories(out);
    // Values for the fields in Tab order; the last field stays empty. The
    // comb fields take eleven characters.
    const std::vector<std::string> values = {"Ada Lovelace", "Notes here", "12345678901", "Centred",
                                             "Mid notes",    "ABCDEFGHIJK", "Right side",  "Right notes"};
    // The tool shows the filled form and says when it is ready; the
    // screenshot is taken then, and the tool saves the file as it ends.
    // The loop only guards against a tool that never gets ready.
    const std::string script =
        "\"$0\" \"$1\" \"$2\" \"$3\" \"$4\" \"$5\" \"$6\" \"$7\" \"$8\" \"$9\" \"${10}\" & pid=$!; "
        "for i in $(seq 1200); do [ -e \"$2/ready\" ] && break; kill -0 $pid 2>/dev/null || break; sleep 0.1; done; "
        "[ -e \"$2/ready\" ] && import -window root \"png:$2/shot.png\"; touch \"$2/stop\"; "
        "[ -e \"$2/ready\" ] || kill -9 $pid 2>/dev/null; wait $pid";
    // No session bus: without one, the bus library forks to start one, and
    // a child forked from a threaded program under AddressSanitizer can
    // hang in the allocator before it runs anything.
    std::vector<std::string> argv = {"env", "QT_QPA_PLATFORM=xcb", "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent",
                                     "xvfb-run", "-n", XvfbServerNum(), "-a",
                                     "-s", "-noreset -screen 0 1024x768x24", "sh", "-c", script, ORIVANT_FORMSHOT,
                                     src.string(), out.string()};
    argv.insert(argv.end(), values.begin(), values.end());
    const CommandResult r = run(argv);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QImage shot(QString::fromStdString((out / "shot.png").string()));
    ASSERT_FALSE(shot.isNull()) << r.err;

    // The saved file holds the values typed (qpdf's reading), and poppler
    // prints its page as the peer picture.
    const fs::path filled = out / "filled.pdf";
    std::map<std::string, std::string> saved;
    std::map<std::string, int> quadding;
    for (const QJsonObject& f : QpdfFields(filled)) {
        saved[QpdfText(f["fullname"])] = QpdfText(f["value"]);
        quadding[QpdfText(f["fullname"])] = f["quadding"].toInt();
    }
    ASSERT_EQ(run({"pdftoppm", "-r", "96", "-f", "1", "-l", "1", "-singlefile", filled.string(),
                   (dir.path() / "peer").string()})
                  .exitCode,
              0);
    const QImage peer(QString::fromStdString((dir.path() / "peer.ppm").string()));
    ASSERT_FALSE(peer.isNull());

    std::ifstream list(out / "fields.txt");
    std::string line;
    size_t n = 0;
    for (; std::getline(list, line); ++n) {
        std::istringstream in(line);
        std::string name;
        int sx, sy, px, py, w, h;
        ASSERT_TRUE(in >> name >> sx >> sy >> px >> py >> w >> h) << line;
        SCOPED_TRACE(name);
        const std::string value = n < values.size() ? values[n] : "";
        EXPECT_EQ(saved[name], value);
        // Three pixels in, the field's border is left out.
        const Ink ours = InkIn(shot, QRect(sx + 3, sy + 3, w - 6, h - 6));
        const Ink printed = InkIn(peer, QRect(px + 3, py + 3, w - 6, h - 6));
        if (value.empty()) {
            EXPECT_TRUE(ours.box.isEmpty());
            EXPECT_TRUE(printed.box.isEmpty());
            continue;
        }
        ASSERT_FALSE(ours.box.isEmpty()) << "no value on the screen";
        ASSERT_FALSE(printed.box.isEmpty());
        // One line of the same height.
        EXPECT_NEAR(ours.box.height(), printed.box.height(), 3);
        if (value.size() == 11 && w > 250 && h < 40 && ours.runs >= 11) {
            // A comb: each character in a cell of its own.
            EXPECT_EQ(ours.runs, 11);
            EXPECT_GT(ours.box.width(), w * 3 / 4);
            continue;
        }
        // The same text is as wide (the metric twin of the printed font).
        EXPECT_NEAR(ours.box.width(), printed.box.width(), std::max(4, printed.box.width() / 8));
        const int left = ours.box.left() - sx, right = sx + w - 1 - ours.box.right();
        switch (quadding[name]) {
        case 0: EXPECT_LT(left, 8); break;
        case 1: EXPECT_NEAR(left, right, 4); break;
        case 2: EXPECT_LT(right, 8); break;
        default: ADD_FAILURE() << "quadding " << quadding[name];
        }
    }
    EXPECT_EQ(n, values.size() + 1);
}

#endif

}  // namespace
