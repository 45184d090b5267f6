// Decodes a JPEG file through the DCTDecode stage, as a PDF image stream
// would be read, and prints the number of decoded bytes; with OUT, the
// decoded bytes are written there too (to compare two builds' results).
//
//   orivant-dctdecode FILE [OUT]
#include "FileStream.h"
#include "PlatformStream.h"
#include "PDDictionary.h"
#include "PDFilterManager.h"
#include "PDName.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s FILE [OUT]\n", argv[0]);
        return 2;
    }
    // The JPEG bytes are read off the file, as an image stream's data is
    // read off its PDF file.
    auto file = std::make_shared<TqzPlatformFileStream>(argv[1], TqzPlatformFileStream::fmOpenRead);
    auto dict = std::make_shared<TqzPDDictionary>();
    dict->Add("Filter", std::make_unique<TqzPDName>("DCTDecode"));
    auto stream =
        TqzPDFilterManager::GetFilter(dict, TqzMakeRef<TqzFileStream>(file, 0, file->GetSize(), true));
    stream->Reset();
    std::vector<uint8_t> buf(1 << 16);
    uint64_t total = 0;
    std::ofstream out;
    if (argc == 3) out.open(argv[2], std::ios::binary);
    for (;;) {
        uint32_t got = stream->Read(std::span<uint8_t>(buf));
        total += got;
        if (out.is_open()) out.write(reinterpret_cast<const char*>(buf.data()), got);
        if (got < buf.size()) break;
    }
    std::printf("%llu\n", static_cast<unsigned long long>(total));
    return total ? 0 : 1;
}
