#pragma once
// Pages rendered the way the viewer renders them (image device with glyphs
// from the font processor, picture file written, read back and replayed over
// white), the peer's rendering of the same file, and their luma PSNR.

#include "FontOutliner.h"
#include "OpenDocument.h"
#include "PagePictureFile.h"
#include "PDImageDev.h"
#include "TestSupport.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

namespace orivant::test {

struct Rendered {
    QImage Image;
    std::unique_ptr<TqzPagePicture> Picture;
};

// The page (from 1) at dpi through the image device with glyphs from the
// font processor, the picture file read back and replayed over white.
inline Rendered RenderFile(const std::filesystem::path& file, int dpi = 96, int page = 1) {
    Rendered out;
    auto doc = OpenDocument(file);
    TqzFontOutliner outliner;
    std::string bytes;
    TqzPDImageDevice device(&bytes);
    device.SetGlyphOutliner(&outliner);
    RenderPage(*doc, page, device, dpi);
    out.Picture = device.TakePicture();
    std::optional<TqzPagePicture> picture = TqzPagePictureFile::Read(bytes);
    if (!picture) return out;
    out.Image = QImage(picture->GetWidth(), picture->GetHeight(), QImage::Format_RGB32);
    out.Image.fill(Qt::white);
    QPainter painter(&out.Image);
    picture->Replay(painter, QRectF(0, 0, out.Image.width(), out.Image.height()));
    return out;
}

// The peer's picture goes to a folder of its own, never beside the input:
// a shared input (a corpus file) may be rendered by other tests at the same time.
inline QImage RenderPeer(const std::filesystem::path& file, int dpi = 96) {
    TempDir out;
    const std::filesystem::path stem = out / "peer";
    auto r = run({"pdftoppm", "-r", std::to_string(dpi), "-cropbox", "-singlefile", file.string(), stem.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return QImage(QString::fromStdString(stem.string() + ".ppm"));
}

// Luma PSNR after a 2x box downscale, so glyph edges anti-aliased a little
// differently do not dominate.
inline double Psnr(const QImage& A, const QImage& B) {
    if (A.size() != B.size() || A.isNull()) return 0;
    double se = 0;
    int n = 0;
    for (int y = 0; y + 1 < A.height(); y += 2)
        for (int x = 0; x + 1 < A.width(); x += 2) {
            double a = 0, b = 0;
            for (int k = 0; k < 4; ++k) {
                a += qGray(A.pixel(x + k % 2, y + k / 2));
                b += qGray(B.pixel(x + k % 2, y + k / 2));
            }
            se += (a - b) * (a - b) / 16;
            ++n;
        }
    const double mse = se / n;
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace orivant::test
