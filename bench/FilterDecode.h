#pragma once
// Decoding a whole file through the filter stages a stream dictionary names,
// as a PDF stream's data is read off its file; the decoding benches share it.
#include "FileStream.h"
#include "PDDictionary.h"
#include "PDFilterManager.h"
#include "PlatformStream.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <span>
#include <vector>

// The number of decoded bytes; with AOut, they are written there too (to
// compare two builds' results).
inline uint64_t DecodeFileThroughFilters(const char* APath, const std::shared_ptr<TqzPDDictionary>& ADict,
                                         const char* AOut) {
    auto file = std::make_shared<TqzPlatformFileStream>(APath, TqzPlatformFileStream::fmOpenRead);
    auto stream = TqzPDFilterManager::GetFilter(ADict, TqzMakeRef<TqzFileStream>(file, 0, file->GetSize(), true));
    stream->Reset();
    std::vector<uint8_t> buf(1 << 16);
    uint64_t total = 0;
    std::ofstream out;
    if (AOut) out.open(AOut, std::ios::binary);
    for (;;) {
        const uint32_t got = stream->Read(std::span<uint8_t>(buf));
        total += got;
        if (out.is_open()) out.write(reinterpret_cast<const char*>(buf.data()), got);
        if (got < buf.size()) break;
    }
    return total;
}
