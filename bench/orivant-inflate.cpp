// Inflates a zlib file through the engine's FlateDecode chain, bulk path,
// reading the file the way a PDF is read (a buffered window over the file)
// and writing the decoded bytes to standard output.
//   orivant-inflate <file.z>
#include "FileStream.h"
#include "PDDictionary.h"
#include "PDFilterManager.h"
#include "PDName.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: orivant-inflate <file.z>\n");
        return 2;
    }
    try {
        auto file = std::make_shared<TqzPlatformFileStream>(argv[1], TqzPlatformFileStream::fmOpenRead);
        auto raw = TqzStreamRef::adopt(new TqzFileStream(file, 0, file->GetSize(), true));
        auto dict = std::make_shared<TqzPDDictionary>();
        dict->Add("Filter", std::make_unique<TqzPDName>("FlateDecode"));
        auto stream = TqzPDFilterManager::GetFilter(dict, raw);
        stream->Reset();
        std::vector<uint8_t> buf(1 << 16);
        for (;;) {
            uint32_t got = stream->Read(buf);
            if (got == 0) break;
            std::fwrite(buf.data(), 1, got, stdout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orivant-inflate: %s\n", e.what());
        return 1;
    }
    return 0;
}
