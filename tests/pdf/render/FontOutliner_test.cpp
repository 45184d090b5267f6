// The font outliner across the pages of a document: every page's resources
// make their own font objects, and those of one font dictionary share one
// face, so later pages draw with the glyphs and outlines the first page made,
// to the same pixels a fresh outliner gives.
#include "FontOutliner.h"
#include "OpenDocument.h"
#include "PagePicture.h"
#include "PDImageDev.h"
#include "TestSupport.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <set>

using namespace orivant::test;

namespace {

QImage Replayed(const TqzPagePicture& APicture) {
    QImage image(APicture.GetWidth(), APicture.GetHeight(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    APicture.Replay(painter, QRectF(0, 0, image.width(), image.height()));
    return image;
}

std::unique_ptr<TqzPagePicture> Render(TqzPDDocument& ADoc, int APage, TqzFontOutliner& AOutliner) {
    TqzPDImageDevice device(nullptr);
    device.SetGlyphOutliner(&AOutliner);
    RenderPage(ADoc, APage, device, 96);
    return device.TakePicture();
}

std::set<uint64_t> FontKeys(const TqzPagePicture& APicture) {
    std::set<uint64_t> keys;
    for (const auto& [font, glyph] : APicture.GetOutlineKeys()) keys.insert(font);
    return keys;
}

}  // namespace

TEST(FontOutliner, PagesOfOneDocumentShareTheFacesOfTheirFonts) {
    ORIVANT_REQUIRE_TOOL("ps2pdf");
    TempDir dir;
    // Three pages in the same two fonts, each font one dictionary.
    std::string ps = "%!PS\n";
    for (int page = 1; page <= 3; ++page)
        ps += "/Times-Roman findfont 24 scalefont setfont 72 700 moveto (Page " + std::to_string(page) +
              " of the same fonts) show\n/Helvetica-Bold findfont 18 scalefont setfont 72 650 moveto "
              "(Quick brown fox " + std::to_string(page * 7) + ") show showpage\n";
    writeFile(dir / "pages.ps", ps);
    const auto made = run({"ps2pdf", (dir / "pages.ps").string(), (dir / "pages.pdf").string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    auto doc = OpenDocument(dir / "pages.pdf");
    ASSERT_TRUE(doc);

    TqzFontOutliner shared;
    std::set<uint64_t> firstKeys;
    for (int page = 1; page <= 3; ++page) {
        const auto picture = Render(*doc, page, shared);
        ASSERT_TRUE(picture) << page;
        const std::set<uint64_t> keys = FontKeys(*picture);
        ASSERT_EQ(keys.size(), 2u) << page;
        for (uint64_t key : keys) EXPECT_NE(shared.GetProcessor(key), nullptr) << page;
        if (page == 1)
            firstKeys = keys;
        else
            EXPECT_EQ(keys, firstKeys) << "page " << page << " opened its fonts again";
        // What a fresh outliner draws for the page alone.
        TqzFontOutliner fresh;
        const auto alone = Render(*doc, page, fresh);
        ASSERT_TRUE(alone) << page;
        const QImage image = Replayed(*picture);
        EXPECT_EQ(image, Replayed(*alone)) << page;
        QImage white(image.size(), image.format());
        white.fill(Qt::white);
        EXPECT_NE(image, white) << "the page has its text";
    }
}
