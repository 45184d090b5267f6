#pragma once
// Hand-built JBIG2 embedded streams for the decoder tests: segment headers,
// page information, and generic regions whose MMR data comes from
// ImageMagick's raw Group 4 writer.

#include "TestSupport.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace jbig2test {

inline void put32(std::string& s, uint32_t v) {
    for (int i = 3; i >= 0; --i) s.push_back(char((v >> (8 * i)) & 0xFF));
}
inline void put16(std::string& s, uint16_t v) {
    s.push_back(char(v >> 8));
    s.push_back(char(v & 0xFF));
}

// One segment: header (short or long referred-to form as the count needs)
// and data.
inline std::string segment(uint32_t number, int type, uint32_t page, const std::string& data,
                           const std::vector<uint32_t>& refs = {}, bool longPage = false,
                           bool forceLongRefs = false) {
    std::string s;
    put32(s, number);
    s.push_back(char((longPage ? 0x40 : 0) | (type & 0x3F)));
    if (refs.size() <= 4 && !forceLongRefs) {
        s.push_back(char(refs.size() << 5));
    } else {
        put32(s, 0xE0000000u | uint32_t(refs.size()));
        for (size_t i = 0; i < (refs.size() + 8) / 8; ++i) s.push_back(0);
    }
    for (uint32_t r : refs) {
        if (number <= 256) s.push_back(char(r));
        else if (number <= 65536) put16(s, uint16_t(r));
        else put32(s, r);
    }
    if (longPage) put32(s, page);
    else s.push_back(char(page));
    put32(s, uint32_t(data.size()));
    return s + data;
}

// Page information: flags bit 2 default pixel, bits 3-4 default operator,
// bit 6 operator override allowed.
inline std::string pageInfo(uint32_t w, uint32_t h, uint8_t flags = 0, uint16_t striping = 0) {
    std::string s;
    put32(s, w);
    put32(s, h);
    put32(s, 0);
    put32(s, 0);
    s.push_back(char(flags));
    put16(s, striping);
    return s;
}

inline std::string regionInfo(uint32_t w, uint32_t h, int32_t x, int32_t y, int op) {
    std::string s;
    put32(s, w);
    put32(s, h);
    put32(s, uint32_t(x));
    put32(s, uint32_t(y));
    s.push_back(char(op));
    return s;
}

// A bitmap of the tests: rows of ceil(w / 8) bytes, 1 = black.
struct Bits {
    int w = 0, h = 0;
    std::vector<uint8_t> bytes;
    int stride() const { return (w + 7) / 8; }
    int get(int x, int y) const {
        if (x < 0 || y < 0 || x >= w || y >= h) return 0;
        return (bytes[size_t(y * stride() + x / 8)] >> (7 - x % 8)) & 1;
    }
    void set(int x, int y, int v) {
        uint8_t& b = bytes[size_t(y * stride() + x / 8)];
        b = v ? uint8_t(b | (0x80 >> (x % 8))) : uint8_t(b & ~(0x80 >> (x % 8)));
    }
};

inline Bits blank(int w, int h, int v = 0) {
    Bits b{w, h, std::vector<uint8_t>(size_t(((w + 7) / 8) * h), 0)};
    if (v)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) b.set(x, y, 1);
    return b;
}

// A pseudo-random picture with runs of both colours (a pattern MMR codes
// in every mode).
inline Bits picture(int w, int h, uint32_t seed) {
    Bits b = blank(w, h);
    uint32_t s = seed;
    for (int y = 0; y < h; ++y) {
        int x = 0;
        int colour = (s >> 7) & 1;
        while (x < w) {
            s = s * 1103515245u + 12345u;
            int run = int((s >> 16) % (y % 5 == 0 ? 3u : 40u)) + 1;
            if ((s >> 12) % 17 == 0) run += 200;
            for (int k = 0; k < run && x < w; ++k, ++x) b.set(x, y, colour);
            colour ^= 1;
        }
    }
    return b;
}

// The one strip of a little-endian or big-endian TIFF file.
inline std::string tiffStrip(const std::string& t) {
    if (t.size() < 8) return {};
    const bool le = t[0] == 'I';
    auto u16 = [&](size_t o) -> uint32_t {
        if (o + 2 > t.size()) return 0;
        const uint32_t a = uint8_t(t[o]), b = uint8_t(t[o + 1]);
        return le ? a | b << 8 : a << 8 | b;
    };
    auto u32 = [&](size_t o) -> uint32_t { return le ? u16(o) | u16(o + 2) << 16 : u16(o) << 16 | u16(o + 2); };
    const size_t ifd = u32(4);
    const uint32_t n = u16(ifd);
    uint32_t offset = 0, count = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const size_t e = ifd + 2 + 12 * i;
        const uint32_t tag = u16(e), type = u16(e + 2);
        const uint32_t value = type == 3 ? u16(e + 8) : u32(e + 8);
        if (tag == 273) offset = value;
        if (tag == 279) count = value;
    }
    return offset + uint64_t(count) <= t.size() ? t.substr(offset, count) : std::string();
}

// Group 4 (T.6, MMR) data of the picture, written by ImageMagick into a
// one-strip TIFF. Made once per picture.
inline std::string group4(const Bits& b, const std::filesystem::path& dir) {
    static std::map<std::vector<uint8_t>, std::string> made;
    std::vector<uint8_t> key = b.bytes;
    key.push_back(uint8_t(b.w & 0xFF));
    key.push_back(uint8_t(b.w >> 8));
    auto it = made.find(key);
    if (it != made.end()) return it->second;
    std::string pbm = "P4\n" + std::to_string(b.w) + " " + std::to_string(b.h) + "\n";
    pbm.append(b.bytes.begin(), b.bytes.end());
    const auto in = dir / "in.pbm", out = dir / "out.tif";
    orivant::test::writeFile(in, pbm);
    std::filesystem::remove(out);
    orivant::test::run({"convert", in.string(), "-compress", "Group4", "-define",
                        "tiff:rows-per-strip=" + std::to_string(b.h), "-define", "tiff:fill-order=msb",
                        out.string()});
    std::string g4 = tiffStrip(orivant::test::readFile(out));
    made.emplace(std::move(key), g4);
    return g4;
}

// An immediate generic region coded with MMR.
inline std::string mmrRegion(const Bits& b, int32_t x, int32_t y, int op, const std::filesystem::path& dir) {
    return regionInfo(uint32_t(b.w), uint32_t(b.h), x, y, op) + std::string(1, '\x01') + group4(b, dir);
}

inline std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace jbig2test
