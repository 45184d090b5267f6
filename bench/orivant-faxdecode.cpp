// Decodes raw fax data (a TIFF strip's bytes) through the CCITTFaxDecode
// stage, as a PDF image stream would be read, and prints the number of
// decoded bytes; with OUT, the decoded rows are written there too.
//
//   orivant-faxdecode FILE K COLUMNS [OUT]
#include "FilterDecode.h"
#include "PDInteger.h"
#include "PDName.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s FILE K COLUMNS [OUT]\n", argv[0]);
        return 2;
    }
    auto parms = std::make_unique<TqzPDDictionary>();
    parms->Add("K", std::make_unique<TqzPDInteger>(std::atoi(argv[2])));
    parms->Add("Columns", std::make_unique<TqzPDInteger>(std::atoi(argv[3])));
    auto dict = std::make_shared<TqzPDDictionary>();
    dict->Add("Filter", std::make_unique<TqzPDName>("CCITTFaxDecode"));
    dict->Add("DecodeParms", std::move(parms));
    const uint64_t total = DecodeFileThroughFilters(argv[1], dict, argc == 5 ? argv[4] : nullptr);
    std::printf("%llu\n", static_cast<unsigned long long>(total));
    return total ? 0 : 1;
}
