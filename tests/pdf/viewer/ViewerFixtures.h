#pragma once
// Small PDFs for the document component's tests, written by hand and made
// well-formed by qpdf, and the peer tools' views of corpus pages.

#include "LinkedControl.h"
#include "TestSupport.h"

#include <QImage>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace orivant::test {

// A linked control that keeps the notices it is sent; inside runs during
// each one.
struct Recorder : LinkedControl {
    std::vector<TqzLinkedNotice> seen;
    std::function<void()> inside;
    void Perform(TqzLinkedNotice ANotice, TqzCustomPDFDocument&) override {
        seen.push_back(ANotice);
        if (inside) inside();
    }
};

// BODY written as NAME.raw.pdf in DIR and rewritten by qpdf as NAME.pdf, so
// its cross-reference table is right; empty when qpdf failed.
inline std::filesystem::path QpdfMended(const TempDir& dir, const std::string& name, const std::string& body) {
    const auto raw = dir / (name + ".raw.pdf");
    writeFile(raw, body);
    const auto out = dir / (name + ".pdf");
    const CommandResult r = run({"qpdf", raw.string(), out.string()});
    if (r.exitCode != 0 && r.exitCode != 3) return {};
    return out;
}

// A PDF of the given page dictionaries' extra entries and contents, one
// page each (Helvetica as /F1), through qpdf so the cross-reference table
// is right. Empty path when qpdf failed.
inline std::filesystem::path MakePdf(const TempDir& dir, const std::string& name,
                                     const std::vector<std::pair<std::string, std::string>>& pages) {
    std::string body = "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n";
    std::string kids;
    int next = 4;
    std::string objects;
    for (const auto& [extra, content] : pages) {
        const int page = next++, stream = next++;
        kids += std::to_string(page) + " 0 R ";
        objects += std::to_string(page) + " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + extra +
                   " /Resources << /Font << /F1 3 0 R >> >> /Contents " + std::to_string(stream) +
                   " 0 R >> endobj\n";
        objects += std::to_string(stream) + " 0 obj << /Length " + std::to_string(content.size()) +
                   " >> stream\n" + content + "\nendstream endobj\n";
    }
    body += "2 0 obj << /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >> endobj\n";
    body += "3 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> endobj\n";
    body += objects + "trailer << /Root 1 0 R >>\n%%EOF\n";
    return QpdfMended(dir, name, body);
}

// A number as the peer tools print it, whatever the locale.
inline double PeerNumber(std::string_view s) {
    double v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

// Peak signal-to-noise ratio of two renderings of a page over the area
// they share: luma after a 2x box downscale, so half-pixel differences of
// anti-aliasing weigh little (as bench/orivant-pagecmp measures).
// Infinity when they are equal.
inline double Psnr(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    const int w = std::min(x.width(), y.width()) / 2, h = std::min(x.height(), y.height()) / 2;
    auto luma = [](const QImage& img, int X, int Y) {
        double sum = 0;
        for (int dy = 0; dy < 2; ++dy) {
            const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(2 * Y + dy));
            for (int dx = 0; dx < 2; ++dx) {
                const QRgb c = row[2 * X + dx];
                sum += 0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c);
            }
        }
        return sum / 4;
    };
    double sum = 0;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const double d = luma(x, i, j) - luma(y, i, j);
            sum += d * d;
        }
    const double mse = w > 0 && h > 0 ? sum / (double(w) * double(h)) : 0;
    return mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace orivant::test
