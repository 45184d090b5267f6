// Text shown wholly off the page (outside the box the page is shown in,
// on a page turned or not) is not on the page: the search and text-export
// devices leave it out, as pdftotext and mutool do, and keep what is on the
// page. Outside a crop box but inside the media box the peers part (mutool
// leaves it out, pdftotext reads it): what is not shown is not read.

#include "PageText.h"

#include <gtest/gtest.h>

using namespace orivant::test;

TEST(PDTextOffPage, TextWhollyOffThePageIsNotRead) {
    ORIVANT_REQUIRE_TOOL("pdftotext");
    const std::string content = "BT /F1 12 Tf 150 100 Td (Seen) Tj ET BT /F1 12 Tf 150 250 Td (Above) Tj ET "
                                "BT /F1 12 Tf -200 100 Td (Left) Tj ET BT /F1 12 Tf 600 100 Td (Right) Tj ET "
                                "BT /F1 12 Tf 150 -50 Td (Below) Tj ET BT /F1 12 Tf 20 20 Td (Corner) Tj ET";
    const struct {
        const char* what;
        std::string pageExtra;
        QString text;
        bool asPdftotext;
    } cases[] = {
        {"the media box", "", "SeenCorner", true},
        {"a page turned a quarter", "/Rotate 90", "SeenCorner", true},
        {"a page turned half", "/Rotate 180", "SeenCorner", true},
        {"a crop box", "/CropBox [100 0 500 200]", "Seen", false},
        {"a crop box on a page turned half", "/CropBox [100 0 500 200] /Rotate 180", "Seen", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::filesystem::path file = dir / "page.pdf";
        writeFile(file, onePagePdf("[0 0 500 200]", kHelveticaResources, content, c.pageExtra));
        // Letters, sorted: the order of lines on a turned page is not what
        // this is about.
        if (c.asPdftotext) EXPECT_EQ(Letters(PeerReadingText(file)), Letters(c.text)) << "pdftotext";
        for (const bool exportDevice : {false, true})
            EXPECT_EQ(Letters(Joined(RenderPageText(file, 1, exportDevice))), Letters(c.text))
                << (exportDevice ? "export" : "search") << " device";
    }
}
