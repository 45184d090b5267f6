// Every decoding filter on untrusted bytes, through the chain the parser
// builds. The first input byte picks the filter, the next ones its
// DecodeParms; the rest is the encoded data (for JBIG2, the first part may
// become the globals stream). The data are read byte by byte, then again in
// bulk after a reset: both must give the same bytes, and neither may crash.

#include "EVarnello.h"
#include "FuzzSupport.h"
#include "MemoryStream.h"
#include "PDBoolean.h"
#include "PDDictionary.h"
#include "PDFilterManager.h"
#include "PDInteger.h"
#include "PDName.h"
#include "PDStream.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A larger output is a legitimate decompression ratio, not a fault; stop
// reading there so the run stays within the time limit.
constexpr size_t kMaxOutput = size_t(8) << 20;

struct Input {
    std::string_view Rest;
    uint8_t Take() {
        if (Rest.empty()) return 0;
        const uint8_t b = uint8_t(Rest.front());
        Rest.remove_prefix(1);
        return b;
    }
};

void AddInt(TqzPDDictionary& d, const char* key, int value) { d.Add(key, std::make_unique<TqzPDInteger>(value)); }
void AddBool(TqzPDDictionary& d, const char* key, bool value) {
    d.Add(key, std::make_unique<TqzPDBoolean>(value));
}

void PredictorParms(TqzPDDictionary& d, Input& in, bool lzw) {
    static constexpr std::array<int, 8> predictors = {1, 2, 10, 11, 12, 13, 14, 15};
    static constexpr std::array<int, 5> bits = {1, 2, 4, 8, 16};
    const uint8_t a = in.Take(), b = in.Take();
    AddInt(d, "Predictor", predictors[a % predictors.size()]);
    AddInt(d, "Colors", 1 + (a >> 3) % 4);
    AddInt(d, "BitsPerComponent", bits[(a >> 5) % bits.size()]);
    AddInt(d, "Columns", 1 + b);
    if (lzw) AddInt(d, "EarlyChange", (a >> 7) & 1);
}

void FaxParms(TqzPDDictionary& d, Input& in) {
    const uint8_t a = in.Take(), b = in.Take(), c = in.Take();
    AddInt(d, "K", int(int8_t(a)) % 4 == 0 ? 0 : (int8_t(a) < 0 ? -1 : a % 8));
    AddBool(d, "EndOfLine", b & 1);
    AddBool(d, "EncodedByteAlign", b & 2);
    AddBool(d, "EndOfBlock", !(b & 4));
    AddBool(d, "BlackIs1", b & 8);
    AddInt(d, "Columns", 1 + c * 8 + (b >> 4));
    if (b & 0x80) AddInt(d, "Rows", 1 + c);
}

struct Filter {
    const char* Name;
    void (*Parms)(TqzPDDictionary&, Input&);
};

const std::array<Filter, 9> kFilters = {{
    {"FlateDecode", [](TqzPDDictionary& d, Input& in) { PredictorParms(d, in, false); }},
    {"LZWDecode", [](TqzPDDictionary& d, Input& in) { PredictorParms(d, in, true); }},
    {"ASCII85Decode", nullptr},
    {"ASCIIHexDecode", nullptr},
    {"RunLengthDecode", nullptr},
    {"CCITTFaxDecode", FaxParms},
    {"DCTDecode", [](TqzPDDictionary& d, Input& in) { AddInt(d, "ColorTransform", int(in.Take() % 3) - 1); }},
    {"JPXDecode", nullptr},
    {"JBIG2Decode",
     [](TqzPDDictionary& d, Input& in) {
         // The globals: a length byte pair, then that many bytes.
         size_t n = in.Take();
         n = (n << 8) | in.Take();
         if (n == 0) return;
         n = std::min(n, in.Rest.size());
         auto globals = std::make_unique<TqzPDStream>(MakeMemoryStream(in.Rest.substr(0, n)),
                                                      std::make_shared<TqzPDDictionary>());
         in.Rest.remove_prefix(n);
         d.Add("JBIG2Globals", std::move(globals));
     }},
}};

std::string ByBytes(TqzPDStream& s) {
    std::string out;
    for (int c = s.GetChar(); c != -1 && out.size() < kMaxOutput; c = s.GetChar()) out.push_back(char(c));
    return out;
}

std::string InBulk(TqzPDStream& s) {
    std::string out;
    std::vector<uint8_t> buf(4099);
    size_t piece = 1;
    while (out.size() < kMaxOutput) {
        piece = std::min(piece, kMaxOutput - out.size());
        const uint32_t got = s.Read(std::span<uint8_t>(buf.data(), piece));
        out.append(reinterpret_cast<const char*>(buf.data()), got);
        if (got < piece) break;
        piece = piece * 7 % buf.size() + 1;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    orivant::fuzz::SetUpProcess(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{std::string_view(reinterpret_cast<const char*>(data), size)};
    const Filter& filter = kFilters[in.Take() % kFilters.size()];
    auto dict = std::make_shared<TqzPDDictionary>();
    dict->Add("Filter", std::make_unique<TqzPDName>(filter.Name));
    if (filter.Parms) {
        auto parms = std::make_unique<TqzPDDictionary>();
        filter.Parms(*parms, in);
        dict->Add("DecodeParms", std::move(parms));
    }
    try {
        auto stream = TqzPDFilterManager::GetFilter(dict, MakeMemoryStream(in.Rest));
        if (!stream) return 0;
        const std::string bytes = ByBytes(*stream);
        stream->Reset();
        const std::string bulk = InBulk(*stream);
        if (bytes.size() < kMaxOutput && bulk != bytes) {
            std::fprintf(stderr, "%s: bulk read gives %zu bytes, byte reads %zu\n", filter.Name, bulk.size(),
                         bytes.size());
            std::abort();
        }
    } catch (const EVarnello&) {
    }
    return 0;
}
