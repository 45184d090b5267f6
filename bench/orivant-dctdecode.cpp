// Decodes a JPEG file through the DCTDecode stage, as a PDF image stream
// would be read, and prints the number of decoded bytes; with OUT, the
// decoded bytes are written there too (to compare two builds' results).
//
//   orivant-dctdecode FILE [OUT]
#include "FilterDecode.h"
#include "PDName.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s FILE [OUT]\n", argv[0]);
        return 2;
    }
    // The JPEG bytes are read off the file, as an image stream's data is
    // read off its PDF file.
    auto dict = std::make_shared<TqzPDDictionary>();
    dict->Add("Filter", std::make_unique<TqzPDName>("DCTDecode"));
    const uint64_t total = DecodeFileThroughFilters(argv[1], dict, argc == 3 ? argv[2] : nullptr);
    std::printf("%llu\n", static_cast<unsigned long long>(total));
    return total ? 0 : 1;
}
