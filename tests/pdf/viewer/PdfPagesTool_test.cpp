// The page tool as a user runs it, against the peers on the same inputs:
// merges and extractions against `qpdf --empty --pages` (page order,
// `pdfinfo -box` boxes and rotation, every page rendered by pdftoppm
// byte-identical to the page it came from), delete, move and rotate
// against `qpdf --pages` and `qpdf --rotate`, text watermarks and rich
// text through pdftotext and pdffonts, and bad input failing cleanly.

#include "TestSupport.h"
#include "ViewerFixtures.h"

#include <QImage>

#include <gtest/gtest.h>

#include <regex>

using namespace orivant::test;
namespace fs = std::filesystem;

namespace {
#ifdef ORIVANT_PDFPAGES
const std::string kTool = ORIVANT_PDFPAGES;
#else
const std::string kTool;
#endif

// A PDF written by hand, made well-formed by qpdf.
fs::path Fix(const TempDir& dir, const std::string& name, const std::string& body) {
    writeFile(dir / (name + ".raw.pdf"), body);
    const fs::path out = dir / (name + ".pdf");
    const int rc = run({"qpdf", (dir / (name + ".raw.pdf")).string(), out.string()}).exitCode;
    return rc == 0 || rc == 3 ? out : fs::path();
}

// Pages of their own sizes, boxes and rotations, each with a label and a
// stroke near its corner so a wrong turn shows in the pixels.
std::string PagesBody(const std::vector<std::string>& entries, const std::string& treeExtra = "") {
    std::string body = "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n";
    std::string kids, objects;
    int next = 4;
    int label = 1;
    for (const std::string& e : entries) {
        const int page = next++, stream = next++;
        kids += std::to_string(page) + " 0 R ";
        const std::string content =
            "0 0 1 RG 4 w 30 40 m 200 60 l S BT /F1 20 Tf 40 100 Td (Page " + std::to_string(label++) + ") Tj ET";
        objects += std::to_string(page) + " 0 obj << /Type /Page /Parent 2 0 R " + e +
                   " /Resources << /Font << /F1 3 0 R >> >> /Contents " + std::to_string(stream) + " 0 R >> endobj\n";
        objects += std::to_string(stream) + " 0 obj << /Length " + std::to_string(content.size()) + " >> stream\n" +
                   content + "\nendstream endobj\n";
    }
    body += "2 0 obj << /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(entries.size()) + " " + treeExtra +
            " >> endobj\n3 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n" + objects +
            "trailer << /Root 1 0 R /Size " + std::to_string(next) + " >>\n%%EOF\n";
    return body;
}

std::string Md5(const std::string& bytes) {
    TempDir d;
    writeFile(d / "x", bytes);
    const std::string out = run({"md5sum", (d / "x").string()}).out;
    return out.substr(0, 32);
}

// MD5 of page p rendered by pdftoppm at 50 dpi.
std::string PageMd5(const fs::path& pdf, int p) {
    const CommandResult r =
        run({"pdftoppm", "-r", "50", "-f", std::to_string(p), "-l", std::to_string(p), pdf.string()});
    return r.exitCode == 0 && !r.out.empty() ? Md5(r.out) : "failed";
}

int Pages(const fs::path& pdf) {
    std::smatch m;
    const std::string info = run({"pdfinfo", pdf.string()}).out;
    return std::regex_search(info, m, std::regex("Pages: +([0-9]+)")) ? std::stoi(m[1]) : -1;
}

// pdfinfo's page lines: size, rotation and the five boxes of every page.
std::string Boxes(const fs::path& pdf) {
    const std::string info = run({"pdfinfo", "-box", "-f", "1", "-l", std::to_string(Pages(pdf)), pdf.string()}).out;
    std::string out;
    const std::regex line("Page +[0-9]+ [^\n]*\n");
    for (auto it = std::sregex_iterator(info.begin(), info.end(), line); it != std::sregex_iterator(); ++it)
        out += it->str();
    return out;
}

class PdfPagesTool : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(kTool.empty() || !fs::exists(kTool)) << "orivant-pdfpages not built";
        for (const char* t : {"qpdf", "pdfinfo", "pdftoppm", "pdftotext", "pdffonts", "md5sum"})
            if (!haveTool(t)) GTEST_SKIP() << t << " not installed";
        // Letter pages with crop boxes and their own rotations; A5 pages
        // inheriting their size and a rotation from the tree, with object
        // streams; a landscape page encrypted with an empty user password.
        sizes = Fix(dir, "sizes",
                    PagesBody({"/MediaBox [0 0 612 792]", "/MediaBox [0 0 612 792] /CropBox [36 36 400 600] /Rotate 90",
                               "/MediaBox [0 0 612 792] /Rotate 270"}));
        const fs::path a5 = Fix(dir, "a5raw", PagesBody({"", "/Rotate 180"}, "/MediaBox [0 0 420 595] /Rotate 90"));
        streams = dir / "streams.pdf";
        run({"qpdf", "--object-streams=generate", a5.string(), streams.string()});
        const fs::path wide = Fix(dir, "wide", PagesBody({"/MediaBox [0 0 842 595]"}));
        locked = dir / "locked.pdf";
        run({"qpdf", "--encrypt", "", "owner", "128", "--use-aes=y", "--", wide.string(), locked.string()});
        five = Fix(dir, "five",
                   PagesBody({"/MediaBox [0 0 612 792]", "/MediaBox [0 0 612 792]", "/MediaBox [0 0 300 300]",
                              "/MediaBox [0 0 612 792] /Rotate 90", "/MediaBox [0 0 612 792]"}));
        a4 = Fix(dir, "a4",
                 PagesBody({"/MediaBox [0 0 595 842]", "/MediaBox [0 0 595 842]", "/MediaBox [0 0 595 842]"}));
        for (const fs::path& p : {sizes, streams, locked, five, a4}) ASSERT_TRUE(fs::exists(p)) << p;
    }
    CommandResult Tool(std::vector<std::string> args) {
        args.insert(args.begin(), kTool);
        return run(args);
    }
    // Our output and qpdf's agree on boxes and rotations, and each of our
    // pages renders exactly like the peer's page at the same place.
    void SameAsPeer(const fs::path& ours, const fs::path& peer) {
        ASSERT_EQ(Pages(ours), Pages(peer));
        EXPECT_EQ(Boxes(ours), Boxes(peer));
        for (int p = 1; p <= Pages(ours); ++p) EXPECT_EQ(PageMd5(ours, p), PageMd5(peer, p)) << "page " << p;
    }
    TempDir dir;
    fs::path sizes, streams, locked, five, a4;
};

// One line on stderr ending in a newline.
bool OneLine(const std::string& s) { return !s.empty() && s.back() == '\n' && s.find('\n') == s.size() - 1; }

}  // namespace

TEST_F(PdfPagesTool, MergeAndExtractMatchQpdf) {
    const fs::path ours = dir / "merged.pdf", peer = dir / "peer.pdf";
    const CommandResult r = Tool({"merge", ours.string(), sizes.string(), streams.string(), locked.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(
        run({"qpdf", "--empty", "--pages", sizes.string(), streams.string(), locked.string(), "--", peer.string()})
            .exitCode,
        0);
    EXPECT_EQ(Pages(ours), 6);
    SameAsPeer(ours, peer);
    // The inherited rotation and size reached the copies.
    EXPECT_TRUE(std::regex_search(Boxes(ours), std::regex("Page +4 rot: +90"))) << Boxes(ours);
    EXPECT_TRUE(std::regex_search(Boxes(ours), std::regex("Page +5 rot: +180"))) << Boxes(ours);
    EXPECT_EQ(run({"qpdf", "--check", ours.string()}).exitCode, 0);

    const fs::path part = dir / "part.pdf", peerPart = dir / "peerpart.pdf";
    ASSERT_EQ(Tool({"extract", ours.string(), "6,2-3,2", part.string()}).exitCode, 0);
    ASSERT_EQ(run({"qpdf", "--empty", "--pages", peer.string(), "6,2-3,2", "--", peerPart.string()}).exitCode, 0);
    SameAsPeer(part, peerPart);
}

TEST_F(PdfPagesTool, DeleteMoveRotateInsertMatchQpdf) {
    struct Case {
        std::vector<std::string> ours;  // after IN, before OUT
        std::vector<std::string> peer;  // qpdf arguments after IN, before OUT
    };
    const std::string in = five.string();
    const std::vector<Case> cases = {
        {{"delete", "2-3"}, {"--pages", in, "1,4-5", "--"}},
        {{"delete", "5,1"}, {"--pages", in, "2-4", "--"}},
        {{"delete", "3,1,3"}, {"--pages", in, "2,4-5", "--"}},
        {{"move", "1", "4"}, {"--pages", in, "2-4,1,5", "--"}},
        {{"move", "5", "2"}, {"--pages", in, "1,5,2-4", "--"}},
        {{"rotate", "1,3", "90"}, {"--rotate=90:1,3"}},
        {{"rotate", "", "180"}, {"--rotate=180"}},
        {{"rotate", "4", "0"}, {"--rotate=0:4"}},
        {{"rotate", "2-", "-90"}, {"--rotate=270:2-5"}},
    };
    int k = 0;
    for (const Case& c : cases) {
        std::string what;
        for (const std::string& a : c.ours) what += a + " ";
        SCOPED_TRACE(what);
        const fs::path ours = dir / ("o" + std::to_string(k) + ".pdf"), peer = dir / ("p" + std::to_string(k) + ".pdf");
        ++k;
        std::vector<std::string> args = {c.ours[0], in};
        args.insert(args.end(), c.ours.begin() + 1, c.ours.end());
        args.push_back(ours.string());
        const CommandResult r = Tool(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::vector<std::string> q = {"qpdf", in};
        q.insert(q.end(), c.peer.begin(), c.peer.end());
        q.push_back(peer.string());
        const int rc = run(q).exitCode;
        ASSERT_TRUE(rc == 0 || rc == 3) << rc;
        SameAsPeer(ours, peer);
    }
    // Insert after page 2 in range order.
    const fs::path ours = dir / "ins.pdf", peer = dir / "insp.pdf";
    ASSERT_EQ(Tool({"insert", in, "2", sizes.string(), "3,1", ours.string()}).exitCode, 0);
    ASSERT_EQ(
        run({"qpdf", "--empty", "--pages", in, "1-2", sizes.string(), "3,1", in, "3-5", "--", peer.string()}).exitCode,
        0);
    SameAsPeer(ours, peer);
}

TEST_F(PdfPagesTool, OutputMayBeAnInput) {
    const fs::path work = dir / "work.pdf";
    fs::copy_file(five, work);
    ASSERT_EQ(Tool({"extract", work.string(), "4-5", work.string()}).exitCode, 0);
    EXPECT_EQ(Pages(work), 2);
    EXPECT_EQ(PageMd5(work, 1), PageMd5(five, 4));
    const CommandResult r = Tool({"merge", work.string(), work.string(), sizes.string(), work.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Pages(work), 7);
    EXPECT_EQ(PageMd5(work, 6), PageMd5(five, 4));
    EXPECT_EQ(PageMd5(work, 3), PageMd5(sizes, 1));
}

TEST_F(PdfPagesTool, BadInputFailsCleanlyAndLeavesOutAlone) {
    const fs::path out = dir / "out.pdf";
    writeFile(out, "keep me");
    const fs::path damaged = dir / "damaged.pdf", needsPassword = dir / "needs.pdf";
    writeFile(damaged, "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << >>\n%%EOF\n");
    run({"qpdf", "--encrypt", "user", "owner", "128", "--use-aes=y", "--", five.string(), needsPassword.string()});
    ASSERT_TRUE(fs::exists(needsPassword));
    struct Case {
        std::vector<std::string> args;
        std::string message;  // part of the error line
    };
    const std::string in = five.string(), o = out.string();
    const std::vector<Case> cases = {
        {{"delete", in, "2-x", o}, "Invalid page range (2-x)"},
        {{"delete", in, "0", o}, "Invalid page number (0)"},
        {{"delete", in, "1-5", o}, "every page"},
        {{"delete", in, "", o}, "every page"},
        {{"delete", in, "5,1-4,2", o}, "every page"},
        {{"extract", in, "3-9", o}, "Invalid page range (3-9)"},
        {{"extract", in, "6", o}, "Invalid page number (6)"},
        {{"rotate", in, "1", "45", o}, "Invalid rotation (45)"},
        {{"rotate", in, "1", "ninety", o}, "angle must be a number"},
        {{"move", in, "9", "1", o}, "Invalid page number (9)"},
        {{"insert", in, "7", five.string(), "1", o}, "AFTER must be from 0 to 5"},
        {{"merge", o, in, damaged.string()}, "damaged.pdf"},
        {{"merge", o, needsPassword.string(), in}, "Password required"},
        {{"watermark", in, "1", "x", o, "--size", "0"}, "--size"},
        {{"richtext", in, "1", "10", "10", "<font size=big>x", o}, "big"},
        {{"frobnicate", in}, "unknown command"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[c.args.size() > 2 ? 2 : 1]);
        const CommandResult r = Tool(c.args);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_TRUE(OneLine(r.err)) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(readFile(out), "keep me");
    }
    EXPECT_EQ(readFile(five), readFile(dir / "five.pdf"));
}

TEST_F(PdfPagesTool, TextWatermarkPlacementVariablesAndLayers) {
    // Centred on an A4 page: the text's box (pdftotext) centred on the
    // page horizontally, its top half a line above the middle.
    const fs::path out = dir / "wm.pdf";
    ASSERT_EQ(Tool({"watermark", a4.string(), "2", "Draft copy", out.string(), "--size", "20"}).exitCode, 0);
    const std::string bbox = run({"pdftotext", "-f", "2", "-l", "2", "-bbox", out.string(), "-"}).out;
    std::smatch m;
    double xMin = 1e9, xMax = -1e9, yMin = 1e9, yMax = -1e9;
    std::string text;
    const std::regex word("xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)<");
    for (auto it = std::sregex_iterator(bbox.begin(), bbox.end(), word); it != std::sregex_iterator(); ++it) {
        if ((*it)[5] == "Page" || (*it)[5] == "2") continue;  // the page's own label
        xMin = std::min(xMin, PeerNumber((*it)[1].str()));
        yMin = std::min(yMin, PeerNumber((*it)[2].str()));
        xMax = std::max(xMax, PeerNumber((*it)[3].str()));
        yMax = std::max(yMax, PeerNumber((*it)[4].str()));
        text += (*it)[5].str() + " ";
    }
    EXPECT_EQ(text, "Draft copy ");
    EXPECT_NEAR((xMin + xMax) / 2, 297.5, 1.5) << bbox;
    // Ascent plus descent of Liberation Sans (0.905 + 0.212 em) at 20 points is the cell.
    EXPECT_NEAR(yMin, 421 - 0.5 * 1.117 * 20, 1.5) << bbox;
    // Only page 2 has it.
    EXPECT_EQ(run({"pdftotext", "-f", "1", "-l", "1", out.string(), "-"}).out.find("Draft"), std::string::npos);

    // Page variables on every page, any case.
    const fs::path vars = dir / "vars.pdf";
    ASSERT_EQ(Tool({"watermark", a4.string(), "", "Seite <%PageNo%> von <%totpage%>", vars.string(), "--size", "12"})
                  .exitCode,
              0);
    for (int p = 1; p <= 3; ++p) {
        const std::string t =
            run({"pdftotext", "-f", std::to_string(p), "-l", std::to_string(p), vars.string(), "-"}).out;
        EXPECT_NE(t.find("Seite " + std::to_string(p) + " von 3"), std::string::npos) << t;
    }

    // Turkish text before the variable: the dotted capital I lower-cases
    // to two units, which must not shift where the variable is cut out.
    const fs::path turkish = dir / "tr.pdf";
    ASSERT_EQ(Tool({"watermark", a4.string(), "1-2", "\u0130stanbul <%PageNo%>", turkish.string(), "--size", "12"})
                  .exitCode,
              0);
    for (int p = 1; p <= 2; ++p) {
        const std::string t =
            run({"pdftotext", "-f", std::to_string(p), "-l", std::to_string(p), turkish.string(), "-"}).out;
        EXPECT_NE(t.find("\u0130stanbul " + std::to_string(p)), std::string::npos) << t;
    }
    EXPECT_EQ(run({"pdftotext", "-f", "3", "-l", "3", turkish.string(), "-"}).out.find("stanbul"), std::string::npos);

    // A Persian watermark extracts as the logical text; RTL marks aside.
    const fs::path persian = dir / "fa.pdf";
    ASSERT_EQ(Tool({"watermark", a4.string(), "1", "نسخه آزمایشی", persian.string(), "--size", "30"}).exitCode, 0);
    std::string raw = run({"pdftotext", "-raw", persian.string(), "-"}).out;
    for (const std::string mark : {"\u202B", "\u202C", "\u200F"})
        for (size_t at; (at = raw.find(mark)) != std::string::npos;) raw.erase(at, mark.size());
    EXPECT_NE(raw.find("نسخه آزمایشی"), std::string::npos) << raw;

    // Text of the page's own drawing with a white box over the middle:
    // under it the watermark is hidden, over it it shows.
    std::string body = PagesBody({"/MediaBox [0 0 595 842]"});
    body.replace(body.find("0 0 1 RG"), 8, "1 1 1 rg 0 300 595 250 re f 0 0 1 RG");
    const fs::path boxed = Fix(dir, "boxed", body);
    auto darkPixels = [&](const fs::path& pdf) {
        const std::string ppm =
            run({"pdftoppm", "-r", "36", "-gray", "-x", "0", "-y", "150", "-W", "297", "-H", "125", pdf.string()}).out;
        QImage img;
        img.loadFromData(QByteArray::fromStdString(ppm));
        int dark = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) dark += qGray(img.pixel(x, y)) < 128;
        return dark;
    };
    const fs::path under = dir / "under.pdf", over = dir / "over.pdf";
    ASSERT_EQ(Tool({"watermark", boxed.string(), "", "HIDDEN", under.string(), "--size", "60", "--under"}).exitCode, 0);
    ASSERT_EQ(Tool({"watermark", boxed.string(), "", "HIDDEN", over.string(), "--size", "60"}).exitCode, 0);
    EXPECT_EQ(darkPixels(under), 0);
    EXPECT_GT(darkPixels(over), 100);
}

TEST_F(PdfPagesTool, RichTextRunsFollowEachOther) {
    const fs::path out = dir / "rich.pdf";
    const CommandResult r =
        Tool({"richtext", a4.string(), "1,3", "72", "100",
              "plain <b>bold</b> <i>it</i> <FONT SIZE=20 COLOR=\"#FF0000\" FACE=\"Courier New\">big</FONT> "
              "<br>tail",
              out.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string bbox = run({"pdftotext", "-f", "1", "-l", "1", "-bbox", out.string(), "-"}).out;
    std::vector<std::tuple<std::string, double, double, double>> words;  // text, xMin, xMax, yMin
    const std::regex word("xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)<");
    for (auto it = std::sregex_iterator(bbox.begin(), bbox.end(), word); it != std::sregex_iterator(); ++it)
        if ((*it)[5] != "Page" && (*it)[5] != "1")
            words.emplace_back((*it)[5].str(), PeerNumber((*it)[1].str()), PeerNumber((*it)[3].str()),
                               PeerNumber((*it)[2].str()));
    ASSERT_EQ(words.size(), 5u) << bbox;
    EXPECT_EQ(std::get<0>(words[0]), "plain");
    EXPECT_NEAR(std::get<1>(words[0]), 72, 0.5);
    EXPECT_NEAR(std::get<3>(words[0]), 100, 0.5);  // the cell's top at Y
    EXPECT_EQ(std::get<0>(words[1]), "bold");
    EXPECT_EQ(std::get<0>(words[3]), "big");
    EXPECT_EQ(std::get<0>(words[4]), "&lt;br&gt;tail");  // an unknown tag stays text
    for (size_t i = 1; i < words.size(); ++i) {
        // Left to right, never overlapping, the tops on one line.
        EXPECT_GT(std::get<1>(words[i]), std::get<2>(words[i - 1]) - 0.5) << std::get<0>(words[i]);
        EXPECT_NEAR(std::get<3>(words[i]), 100, 0.5) << std::get<0>(words[i]);
    }
    // The bigger run is taller.
    EXPECT_GT(std::get<2>(words[3]) - std::get<1>(words[3]), 3 * 12 * 0.6 - 1);
    const std::string fonts = run({"pdffonts", out.string()}).out;
    for (const char* f : {"LiberationSans ", "LiberationSans-Bold", "LiberationSans-Italic", "LiberationMono"})
        EXPECT_NE(fonts.find(f), std::string::npos) << f << "\n" << fonts;
    // Page 2 was not in the range.
    EXPECT_EQ(run({"pdftotext", "-f", "2", "-l", "2", out.string(), "-"}).out.find("plain"), std::string::npos);
    EXPECT_NE(run({"pdftotext", "-f", "3", "-l", "3", out.string(), "-"}).out.find("plain"), std::string::npos);
}

TEST_F(PdfPagesTool, PersianWatermarkDrawsLikeHarfBuzz) {
    // The shaped line as pdftoppm draws it against hb-view's drawing of the
    // same text in the face the PDF names: same ink extent, same shapes.
    for (const char* t : {"hb-view", "fc-match"})
        if (!haveTool(t)) GTEST_SKIP() << t << " not installed";
    const std::string text = "نسخه آزمایشی";
    const fs::path out = dir / "fa.pdf";
    ASSERT_EQ(Tool({"watermark", a4.string(), "1", text, out.string(), "--size", "30"}).exitCode, 0);
    std::smatch m;
    const std::string fonts = run({"pdffonts", out.string()}).out;
    ASSERT_TRUE(std::regex_search(fonts, m, std::regex("\\n([A-Za-z0-9+-]+) +CID TrueType"))) << fonts;
    std::string face = m[1];
    if (face.size() > 7 && face[6] == '+') face = face.substr(7);  // a subset's tag
    const std::string file = run({"fc-match", "-f", "%{file}", ":postscriptname=" + face}).out;
    ASSERT_FALSE(file.empty());
    const fs::path hb = dir / "hb.png";
    ASSERT_EQ(
        run({"hb-view", "--font-file=" + file, "--font-size=30", "--margin=0", "-O", "png", "-o", hb.string(), text})
            .exitCode,
        0);
    QImage ours;
    ASSERT_TRUE(ours.loadFromData(
        QByteArray::fromStdString(run({"pdftoppm", "-r", "72", "-gray", "-f", "1", "-l", "1", out.string()}).out)));
    QImage peer(QString::fromStdString(hb.string()));
    ASSERT_FALSE(peer.isNull());
    // The ink of each, cropped; the page's own label lies far below.
    auto ink = [](const QImage& img, int maxY) {
        QRect box;
        for (int y = 0; y < std::min(maxY, img.height()); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qGray(img.pixel(x, y)) < 128) box = box.united(QRect(x, y, 1, 1));
        return box;
    };
    const QRect a = ink(ours, 600), b = ink(peer, peer.height());
    ASSERT_FALSE(a.isEmpty());
    ASSERT_FALSE(b.isEmpty());
    EXPECT_NEAR(a.width(), b.width(), 2);
    EXPECT_NEAR(a.height(), b.height(), 2);
    const QSize common(std::min(a.width(), b.width()), std::min(a.height(), b.height()));
    EXPECT_GE(Psnr(ours.copy(QRect(a.topLeft(), common)), peer.copy(QRect(b.topLeft(), common))), 15.0);
    // Centred on the page as measured.
    EXPECT_NEAR(a.center().x(), 297.5, 3);
}

// A merge of a Flate-compressed file and encrypted ones, each source freed
// once its pages are in: the output checks clean and each page renders as
// the page it came from.
TEST_F(PdfPagesTool, MergedCompressedAndEncryptedSourcesCheckClean) {
    const fs::path packed = dir / "packed.pdf", rc4 = dir / "rc4.pdf", out = dir / "merged.pdf";
    ASSERT_EQ(run({"qpdf", "--compress-streams=y", "--object-streams=generate", five.string(), packed.string()})
                  .exitCode,
              0);
    ASSERT_NE(readFile(packed).find("/FlateDecode"), std::string::npos);
    ASSERT_EQ(run({"qpdf", "--allow-weak-crypto", "--encrypt", "", "owner", "128", "--use-aes=n", "--",
                   sizes.string(), rc4.string()})
                  .exitCode,
              0);
    const CommandResult r = Tool({"merge", out.string(), packed.string(), locked.string(), rc4.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const CommandResult check = run({"qpdf", "--check", out.string()});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    EXPECT_EQ(check.err, "");
    ASSERT_EQ(Pages(out), 5 + 1 + 3);
    const std::vector<std::pair<fs::path, int>> from = {{five, 1},   {five, 2},  {five, 3},  {five, 4}, {five, 5},
                                                        {locked, 1}, {sizes, 1}, {sizes, 2}, {sizes, 3}};
    for (int p = 1; p <= 9; ++p)
        EXPECT_EQ(PageMd5(out, p), PageMd5(from[p - 1].first, from[p - 1].second)) << "page " << p;
}

// A watermark on page 1 of a file whose two pages share one /Contents
// array leaves page 2 as it was.
TEST_F(PdfPagesTool, WatermarkLeavesAPageThatSharedTheContents) {
    std::string body = PagesBody({"/MediaBox [0 0 595 842]", "/MediaBox [0 0 595 842]"});
    // Both pages draw the first page's stream through one array.
    const std::regex contents("/Contents ([0-9]+) 0 R");
    body = std::regex_replace(body, contents, "/Contents 99 0 R");
    body.replace(body.find("trailer"), 0, "99 0 obj [5 0 R] endobj\n");
    const fs::path shared = Fix(dir, "shared", body);
    ASSERT_FALSE(shared.empty());
    const fs::path out = dir / "wm.pdf";
    const CommandResult r = Tool({"watermark", shared.string(), "1", "Draft", out.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0);
    EXPECT_EQ(PageMd5(out, 2), PageMd5(shared, 2));
    EXPECT_NE(PageMd5(out, 1), PageMd5(shared, 1));
    EXPECT_EQ(run({"pdftotext", "-f", "2", "-l", "2", out.string(), "-"}).out.find("Draft"), std::string::npos);
}

// Deleting a page of a file whose root page-tree node has no /Type: the
// pages listed (the root's /Kids, not only its /Count) are one fewer.
TEST_F(PdfPagesTool, DeleteOnARootWithoutType) {
    std::string bytes = readFile(five);
    const std::string typed = "/Type /Pages";
    const size_t at = bytes.find(typed);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, typed.size(), std::string(typed.size(), ' '));
    ASSERT_EQ(bytes.find(typed), std::string::npos);
    const fs::path untyped = dir / "untyped.pdf", out = dir / "deleted.pdf", peer = dir / "peer.pdf";
    writeFile(untyped, bytes);
    ASSERT_EQ(Pages(untyped), 5);
    const CommandResult r = Tool({"delete", untyped.string(), "1", out.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string listed = run({"qpdf", "--show-pages", out.string()}).out;
    const std::regex page("(^|\n)page [0-9]+:");
    EXPECT_EQ(std::distance(std::sregex_iterator(listed.begin(), listed.end(), page), std::sregex_iterator()), 4)
        << listed;
    EXPECT_EQ(Pages(out), 4);
    const int rc = run({"qpdf", five.string(), "--pages", five.string(), "2-5", "--", peer.string()}).exitCode;
    ASSERT_TRUE(rc == 0 || rc == 3);
    SameAsPeer(out, peer);
}

namespace {
// Blank pages of the given page entries (no content), for pixels that are
// the watermark's alone.
std::string BlankPagesBody(const std::vector<std::string>& entries) {
    std::string body = "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n";
    std::string kids, objects;
    int next = 3;
    for (const std::string& e : entries) {
        const int page = next++;
        kids += std::to_string(page) + " 0 R ";
        objects += std::to_string(page) + " 0 obj << /Type /Page /Parent 2 0 R " + e + " >> endobj\n";
    }
    return body + "2 0 obj << /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(entries.size()) +
           " >> endobj\n" + objects + "trailer << /Root 1 0 R /Size " + std::to_string(next) + " >>\n%%EOF\n";
}

// Page p as pdftoppm shows it at 96 dpi: its size, and the box of the
// pixels that are not white (the mark).
struct Shown {
    QSize size;
    QRect ink;
};
Shown ShownPage(const fs::path& pdf, int p) {
    const std::string ppm = run({"pdftoppm", "-r", "96", "-f", std::to_string(p), "-l", std::to_string(p), pdf.string()}).out;
    QImage img;
    img.loadFromData(QByteArray::fromStdString(ppm));
    Shown s{img.size(), QRect()};
    int left = img.width(), top = img.height(), right = -1, bottom = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            if (qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    if (right >= 0) s.ink = QRect(QPoint(left, top), QPoint(right, bottom));
    return s;
}
}  // namespace

// A centred watermark, text or picture, stands in the middle of every page
// as pdftoppm shows it, whatever the page's /Rotate (-90 is 270, 450 is
// 90): the mark's box is centred within 2 pixels at 96 dpi, and a
// picture's box keeps the picture's own size and shape.
TEST_F(PdfPagesTool, CentredWatermarksStandInTheMiddleOfTurnedPages) {
    const fs::path turned = Fix(dir, "turned",
                                BlankPagesBody({"/MediaBox [0 0 612 792]", "/MediaBox [0 0 612 792] /Rotate 90",
                                                "/MediaBox [0 0 612 792] /Rotate 180",
                                                "/MediaBox [0 0 612 792] /Rotate 270"}));
    const fs::path minus = Fix(dir, "minus",
                               BlankPagesBody({"/MediaBox [0 0 612 792] /Rotate -90",
                                               "/MediaBox [0 0 612 792] /Rotate -180",
                                               "/MediaBox [0 0 612 792] /Rotate -270",
                                               "/MediaBox [0 0 612 792] /Rotate 450"}));
    ASSERT_FALSE(turned.empty());
    ASSERT_FALSE(minus.empty());
    // qpdf keeps the angle as written.
    EXPECT_NE(readFile(minus).find("/Rotate -90"), std::string::npos);
    const fs::path picture = dir / "mark.png";
    {
        QImage red(120, 80, QImage::Format_RGB32);
        red.fill(qRgb(220, 0, 0));
        ASSERT_TRUE(red.save(QString::fromStdString(picture.string())));
    }
    struct Mark {
        std::vector<std::string> what;  // in place of TEXT
        const char* name;
    };
    const Mark marks[] = {{{"HOH"}, "text"}, {{"--image", picture.string()}, "picture"}};
    for (const fs::path& in : {turned, minus}) {
        for (const Mark& m : marks) {
            SCOPED_TRACE(in.filename().string() + " " + m.name);
            const fs::path out = dir / (in.stem().string() + "-" + m.name + ".pdf");
            std::vector<std::string> args = {"watermark", in.string(), "1-4"};
            args.insert(args.end(), m.what.begin(), m.what.end());
            args.push_back(out.string());
            const CommandResult r = Tool(args);
            ASSERT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0);
            for (int p = 1; p <= 4; ++p) {
                SCOPED_TRACE("page " + std::to_string(p));
                const Shown s = ShownPage(out, p);
                ASSERT_FALSE(s.ink.isNull()) << "no mark on the page";
                const QPointF centre = QRectF(s.ink).adjusted(0, 0, 1, 1).center();
                EXPECT_NEAR(centre.x(), s.size.width() / 2.0, 2.0);
                EXPECT_NEAR(centre.y(), s.size.height() / 2.0, 2.0);
                if (std::string(m.name) == "picture") {
                    EXPECT_NEAR(s.ink.width(), 120, 2);
                    EXPECT_NEAR(s.ink.height(), 80, 2);
                }
            }
        }
    }
    // The option's misuse is refused like any other.
    const CommandResult bad =
        Tool({"watermark", turned.string(), "1", "--image", picture.string(), (dir / "x.pdf").string(), "--size", "9"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("--size"), std::string::npos) << bad.err;
    const CommandResult missing =
        Tool({"watermark", turned.string(), "1", "--image", (dir / "none.png").string(), (dir / "x.pdf").string()});
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_TRUE(OneLine(missing.err)) << missing.err;
    EXPECT_FALSE(fs::exists(dir / "x.pdf"));
}
