// The whole road a document takes in the program, from untrusted bytes:
// open through the document model, then for each of the first pages render
// the page picture at a low resolution, replay it into a small image, write
// and read back its file form, and extract the page's text. A named engine
// failure is an answer; anything else escaping is a fault.

#include "EVarnello.h"
#include "FuzzSupport.h"
#include "PDDocument.h"
#include "PDTextExportDev.h"
#include "PagePicture.h"
#include "PagePictureFile.h"
#include "PlatformStream.h"
#include "qzWidestrings.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

namespace {

constexpr int kPages = 3;
constexpr double kDpi = 18;

void Page(TqzPDDocument& doc, int32_t n) {
    try {
        if (std::unique_ptr<TqzPagePicture> picture = doc.RenderPagePicture(n, kDpi, kDpi, n == 1, n == 2)) {
            QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
            QPainter painter(&image);
            TqzPDDocument::PlayPicture(*picture, painter, 48, 48, n == 3 ? 90 : 0);
            const std::string file = TqzPagePictureFile::Write(*picture);
            TqzPDDocument::RenderImageToDC(file, painter, 24, 24, 0);
            // Seeds for the picture file target: run this target over the
            // document seeds with ORIVANT_FUZZ_PICTURES set to a folder.
            if (const char* folder = std::getenv("ORIVANT_FUZZ_PICTURES")) {
                static int written = 0;
                std::ofstream(std::string(folder) + "/picture-" + std::to_string(++written), std::ios::binary)
                    << file;
            }
        }
    } catch (const EVarnello&) {
    }
    try {
        TqzWideStringList lines(true);
        TqzTextExport text(&lines, true);
        doc.DisplayPage(text, n, 72, 72, 0, false, true, false, false);
    } catch (const EVarnello&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    orivant::fuzz::SetUpProcess(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        TqzPDDocument doc;
        doc.LoadDocument(std::make_shared<TqzPlatformMemoryStream>(
            std::string_view(reinterpret_cast<const char*>(data), size)));
        const int32_t count = std::min<int32_t>(doc.PageCount(), kPages);
        for (int32_t n = 1; n <= count; ++n) Page(doc, n);
    } catch (const EVarnello&) {
    }
    return 0;
}
