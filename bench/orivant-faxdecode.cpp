// Decodes raw fax data (a TIFF strip's bytes) through the CCITTFaxDecode
// stage, as a PDF image stream would be read, and prints the number of
// decoded bytes; with OUT, the decoded rows are written there too.
//
//   orivant-faxdecode FILE K COLUMNS [OUT]
#include "FileStream.h"
#include "PDDictionary.h"
#include "PDFilterManager.h"
#include "PDInteger.h"
#include "PDName.h"
#include "PlatformStream.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s FILE K COLUMNS [OUT]\n", argv[0]);
        return 2;
    }
    auto file = std::make_shared<TqzPlatformFileStream>(argv[1], TqzPlatformFileStream::fmOpenRead);
    auto parms = std::make_unique<TqzPDDictionary>();
    parms->Add("K", std::make_unique<TqzPDInteger>(std::atoi(argv[2])));
    parms->Add("Columns", std::make_unique<TqzPDInteger>(std::atoi(argv[3])));
    auto dict = std::make_shared<TqzPDDictionary>();
    dict->Add("Filter", std::make_unique<TqzPDName>("CCITTFaxDecode"));
    dict->Add("DecodeParms", std::move(parms));
    auto stream =
        TqzPDFilterManager::GetFilter(dict, TqzMakeRef<TqzFileStream>(file, 0, file->GetSize(), true));
    stream->Reset();
    std::vector<uint8_t> buf(1 << 16);
    uint64_t total = 0;
    std::ofstream out;
    if (argc == 5) out.open(argv[4], std::ios::binary);
    for (;;) {
        const uint32_t got = stream->Read(std::span<uint8_t>(buf));
        total += got;
        if (out.is_open()) out.write(reinterpret_cast<const char*>(buf.data()), got);
        if (got < buf.size()) break;
    }
    std::printf("%llu\n", static_cast<unsigned long long>(total));
    return total ? 0 : 1;
}
