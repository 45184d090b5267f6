// Builds the bitmap of every image XObject of a PDF file and writes each as
// a PPM file (RGB) into a folder, as pdfimages -ppm does with its images.
//
//   orivant-imageconvert FILE OUTPREFIX
#include "PDBaseDoc.h"
#include "PDDictionary.h"
#include "PDImage.h"
#include "PDInteger.h"
#include "PDName.h"
#include "PDValues.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FILE OUTPREFIX\n", argv[0]);
        return 2;
    }
    TqzPDBaseDoc doc;
    doc.LoadDocument(std::filesystem::path(argv[1]), "");
    int32_t size = 0;
    if (auto* s = PDAs<TqzPDInteger>(doc.GetTrailer()->LookUp("Size"))) size = s->GetValue();
    int count = 0;
    TqzImageBitmap bitmap;
    std::vector<uint8_t> row;
    for (int32_t n = 1; n < size; ++n) {
        auto* stream = PDAs<TqzPDStream>(doc.GetObject(uint32_t(n)));
        if (!stream) continue;
        auto* subtype = PDAs<TqzPDName>(stream->GetDict()->LookUp("Subtype"));
        if (!subtype || subtype->GetValue() != "Image") continue;
        TqzPDImage image(nullptr, stream);
        if (!image.SaveToBitmap(bitmap)) continue;
        // Gray images go out as PGM, as pdfimages writes them.
        const bool gray = image.ColorSpace() && image.ColorSpace()->GetNoOfComps() == 1;
        std::string name = std::string(argv[2]) + "-" + std::to_string(count++) + (gray ? ".pgm" : ".ppm");
        FILE* f = std::fopen(name.c_str(), "wb");
        if (!f) return 1;
        std::fprintf(f, "%s\n%d %d\n255\n", gray ? "P5" : "P6", bitmap.Width, bitmap.Height);
        row.resize(size_t(bitmap.Width) * 3);
        for (int32_t y = 0; y < bitmap.Height; ++y) {
            const uint8_t* p = bitmap.Row(y);
            if (gray) {
                for (int32_t x = 0; x < bitmap.Width; ++x) row[size_t(x)] = p[x * 4 + 1];
                std::fwrite(row.data(), 1, size_t(bitmap.Width), f);
                continue;
            }
            for (int32_t x = 0; x < bitmap.Width; ++x) {
                row[size_t(x) * 3] = p[x * 4 + 2];
                row[size_t(x) * 3 + 1] = p[x * 4 + 1];
                row[size_t(x) * 3 + 2] = p[x * 4];
            }
            std::fwrite(row.data(), 1, row.size(), f);
        }
        std::fclose(f);
    }
    std::printf("%d\n", count);
    return count ? 0 : 1;
}
