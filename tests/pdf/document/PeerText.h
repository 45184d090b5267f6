#pragma once
// Written text as the peers see it: pdftotext's logical text, pdffonts'
// rows, pdftoppm's rendering, and a rendered line compared with hb-view's
// drawing of the same text in the same face.

#include "TestSupport.h"

#include <QImage>
#include <QRect>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace orivant::test {

inline std::string PdfText(const std::filesystem::path& file) {
    auto r = run({"pdftotext", "-raw", "-enc", "UTF-8", file.string(), "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // pdftotext marks right-to-left lines with embedding controls
    // (U+202A to U+202E): they are its own, not the file's.
    std::string t = std::regex_replace(r.out, std::regex("\xE2\x80[\xAA-\xAE]"), "");
    while (!t.empty() && (t.back() == '\n' || t.back() == '\f' || t.back() == ' ')) t.pop_back();
    return t;
}

// pdffonts' rows: name and the "emb" column.
inline std::vector<std::pair<std::string, bool>> PdfFonts(const std::filesystem::path& file) {
    auto r = run({"pdffonts", file.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::pair<std::string, bool>> out;
    std::istringstream in(r.out);
    std::string line;
    const std::regex row(R"(^(\S+)\s+.*\s(yes|no)\s+(yes|no)\s+(yes|no)\s+\d+\s+\d+\s*$)");
    for (int n = 0; std::getline(in, line); ++n) {
        std::smatch m;
        if (n >= 2 && std::regex_match(line, m, row)) out.push_back({m[1], m[2] == "yes"});
    }
    return out;
}

// pdftoppm's grey rendering of page 1, with the environment settings given.
inline QImage PopplerGray(const std::filesystem::path& file, const std::vector<std::string>& env = {}, int dpi = 72) {
    TempDir out;
    std::vector<std::string> argv = {"env"};
    argv.insert(argv.end(), env.begin(), env.end());
    for (const char* a : {"pdftoppm", "-gray", "-singlefile", "-r"}) argv.push_back(a);
    argv.push_back(std::to_string(dpi));
    argv.push_back(file.string());
    argv.push_back((out / "p").string());
    auto r = run(argv);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    return QImage(QString::fromStdString((out / "p.pgm").string())).convertToFormat(QImage::Format_Grayscale8);
}

// The box of the dark pixels.
inline QRect Ink(const QImage& img) {
    int l = img.width(), t = img.height(), r = -1, b = -1;
    for (int y = 0; y < img.height(); ++y) {
        const uchar* row = img.constScanLine(y);
        for (int x = 0; x < img.width(); ++x)
            if (row[x] < 160) l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
    }
    return r < 0 ? QRect() : QRect(QPoint(l, t), QPoint(r, b));
}

// PSNR of two renderings of the same line: each is cut to its ink with a
// margin, the best of the one-pixel shifts is taken, and pixels are
// compared as means of 4x4 blocks: the two renderers place glyphs at
// different sub-pixel phases and anti-alias differently, which must not
// count, while a glyph missing, unjoined or misplaced must.
inline double InkPsnr(const QImage& a, const QImage& b) {
    const QRect ia = Ink(a), ib = Ink(b);
    if (ia.isNull() || ib.isNull()) return 0;
    const int w = (std::max(ia.width(), ib.width()) + 8) & ~3, h = (std::max(ia.height(), ib.height()) + 8) & ~3;
    auto at = [](const QImage& img, int x, int y) {
        return (x >= 0 && y >= 0 && x < img.width() && y < img.height()) ? double(img.constScanLine(y)[x]) : 255.0;
    };
    double best = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            double se = 0;
            int n = 0;
            for (int y = 0; y < h; y += 4)
                for (int x = 0; x < w; x += 4) {
                    double pa = 0, pb = 0;
                    for (int k = 0; k < 16; ++k) {
                        pa += at(a, ia.left() - 4 + x + k % 4, ia.top() - 4 + y + k / 4);
                        pb += at(b, ib.left() - 4 + x + dx + k % 4, ib.top() - 4 + y + dy + k / 4);
                    }
                    se += (pa - pb) * (pa - pb) / 256;
                    ++n;
                }
            const double mse = se / n;
            best = std::max(best, mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse));
        }
    return best;
}

inline QImage HbView(const std::string& fontFile, int faceIndex, int size, std::u16string_view text,
             const std::string& option = "--margin=10") {
    TempDir out;
    const std::filesystem::path png = out / "hb.png";
    auto r = run({"hb-view", option, "--face-index=" + std::to_string(faceIndex), "--font-size=" + std::to_string(size),
                  "--margin=10", "--output-format=png", "--output-file=" + png.string(), fontFile, utf8(text)});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return QImage(QString::fromStdString(png.string())).convertToFormat(QImage::Format_Grayscale8);
}

}  // namespace orivant::test
