// Glyph outlines per second from the embedded font of one font object:
//   orivant-glyphbench FILE.pdf OBJECT-NUMBER [SECONDS]
// prints the rate as a plain number.

#include "BenchTool.h"
#include "FontProcessor.h"
#include "PDBaseDoc.h"
#include "PDDictionary.h"
#include "PDDocument.h"
#include "PDFont.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

// Loads the document, builds a font from the numbered dictionary object and decomposes the
// outlines of its embedded font in whole passes until the time is used up. Exits with 2 on too few
// arguments and 1 when no outline data could be had.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FILE.pdf OBJECT-NUMBER [SECONDS]\n", argv[0]);
        return 2;
    }
    const double seconds = argc > 3 ? ArgNumber(argv[3], 1.0) : 1.0;
    TqzPDDocument doc;
    doc.LoadDocument(argv[1]);
    TqzPDBaseObject* obj = doc.GetBaseDoc()->GetObject(static_cast<uint32_t>(std::atoi(argv[2])));
    if (!obj || !obj->IsDict()) return 1;
    auto font = TqzPDFont::MakeFont(&doc, "F", static_cast<TqzPDDictionary*>(obj));
    const std::vector<uint8_t>* bytes = font ? font->GetEmbeddedFontStream() : nullptr;
    if (!bytes) return 1;
    uint8_t err = 0;
    TqzFontProcessor processor(*bytes, err, 12);
    if (err) return 1;
    // The floor of 2 makes a pass try glyph 1 even when the count is 0 or 1; a count of 300 gives
    // glyphs 1 to 299.
    const uint32_t glyphs = static_cast<uint32_t>(std::max(2, processor.GetGlyphCount()));
    TqzGlyphOutline out;
    uint64_t done = 0;
    size_t points = 0;
    const auto start = std::chrono::steady_clock::now();
    double elapsed = 0;
    while (elapsed < seconds) {
        for (uint32_t g = 1; g < glyphs; ++g) {
            if (processor.DecomposeOutlineGlyph(0, g, TqzGlyphKind::gkGlyphIndex, out, 12) == fperr::kOk) {
                points += out.Points.size();
                ++done;
            }
        }
        // Read once per pass, so a run ends up to one pass late; the rate divides by this real
        // time, not by the limit.
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Also catches a limit of zero or less, where no pass ran and the division below would be by
    // zero.
    if (points == 0) return 1;
    std::printf("%.0f\n", done / elapsed);
    return 0;
}
