#pragma once
// Helpers of the fax decoding tests: bilevel pictures, a bit writer for
// hand-made code streams, and fax data made by libtiff's encoder (tiffcp)
// from an uncompressed TIFF we write ourselves.

#include "FilterTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace faxtest {

// Packed rows, most significant bit first, 1 = black (as in a PBM file).
struct Bilevel {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bits;

    int rowBytes() const { return (width + 7) / 8; }
    bool black(int x, int y) const {
        return (bits[static_cast<size_t>(y * rowBytes() + x / 8)] >> (7 - x % 8)) & 1;
    }
    void set(int x, int y, bool isBlack) {
        uint8_t& b = bits[static_cast<size_t>(y * rowBytes() + x / 8)];
        const uint8_t m = static_cast<uint8_t>(0x80 >> (x % 8));
        b = isBlack ? static_cast<uint8_t>(b | m) : static_cast<uint8_t>(b & ~m);
    }
    static Bilevel blank(int w, int h) {
        Bilevel b;
        b.width = w;
        b.height = h;
        b.bits.assign(static_cast<size_t>(b.rowBytes() * h), 0);
        return b;
    }
};

// Writes codes given as text ("0011 0101", spaces ignored); bytes() pads
// the last byte with zeros.
class BitWriter {
public:
    BitWriter& put(std::string_view code) {
        for (char c : code) {
            if (c != '0' && c != '1') continue;
            acc_ = static_cast<uint8_t>((acc_ << 1) | (c == '1'));
            if (++n_ == 8) {
                out_.push_back(static_cast<char>(acc_));
                acc_ = 0;
                n_ = 0;
            }
        }
        return *this;
    }
    // Zero bits up to the next byte boundary.
    BitWriter& align() {
        while (n_ != 0) put("0");
        return *this;
    }
    // Zero bits so that `nextBits` more bits end on a byte boundary.
    BitWriter& alignToEnd(int nextBits) {
        while ((n_ + nextBits) % 8 != 0) put("0");
        return *this;
    }
    int pending() const { return n_; }
    std::string bytes() const {
        std::string s = out_;
        if (n_) s.push_back(static_cast<char>(acc_ << (8 - n_)));
        return s;
    }

private:
    std::string out_;
    uint8_t acc_ = 0;
    int n_ = 0;
};

// The decoder's rows for a picture: white bits 1 unless blackIs1.
inline std::string expectedRows(const Bilevel& img, bool blackIs1) {
    std::string s(img.bits.begin(), img.bits.end());
    if (!blackIs1)
        for (auto& c : s) c = static_cast<char>(~c);
    return s;
}

// Compares decoded rows with a picture, pixel by pixel (the padding bits at
// the end of a row are not pixels); reports the first difference.
inline ::testing::AssertionResult sameRows(const std::string& decoded, const Bilevel& img,
                                           bool blackIs1) {
    const size_t rb = static_cast<size_t>(img.rowBytes());
    const size_t want = rb * static_cast<size_t>(img.height);
    if (decoded.size() != want)
        return ::testing::AssertionFailure()
               << decoded.size() << " bytes decoded, " << want << " expected";
    const std::string expected = expectedRows(img, blackIs1);
    const int pad = static_cast<int>(rb * 8) - img.width;
    const uint8_t lastMask = static_cast<uint8_t>(0xFF << pad);
    for (size_t i = 0; i < want; ++i) {
        const uint8_t mask = (i % rb == rb - 1) ? lastMask : 0xFF;
        if ((decoded[i] ^ expected[i]) & mask)
            return ::testing::AssertionFailure()
                   << "row " << i / rb << " byte " << i % rb << ": got " << int(uint8_t(decoded[i]))
                   << ", expected " << int(uint8_t(expected[i]) & mask);
    }
    return ::testing::AssertionSuccess();
}

// ---- TIFF ---------------------------------------------------------------

inline void put16(std::string& s, uint32_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void put32(std::string& s, uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// An uncompressed one-strip TIFF, 0 = white (so the fax coder's white runs
// are the picture's white).
inline std::string tiffFile(const Bilevel& img) {
    struct Tag { uint16_t tag, type; uint32_t value; };
    const uint32_t dataSize = static_cast<uint32_t>(img.bits.size());
    const Tag tags[] = {{256, 4, uint32_t(img.width)}, {257, 4, uint32_t(img.height)},
                        {258, 3, 1}, {259, 3, 1}, {262, 3, 0}, {273, 4, 0}, {277, 3, 1},
                        {278, 4, uint32_t(img.height)}, {279, 4, dataSize}};
    const uint32_t ifdSize = 2 + 12 * uint32_t(std::size(tags)) + 4;
    const uint32_t dataOffset = 8 + ifdSize;
    std::string s = "II";
    put16(s, 42);
    put32(s, 8);
    put16(s, uint16_t(std::size(tags)));
    for (const Tag& t : tags) {
        put16(s, t.tag);
        put16(s, t.type);
        put32(s, 1);
        const uint32_t v = t.tag == 273 ? dataOffset : t.value;
        if (t.type == 3) {
            put16(s, v);
            put16(s, 0);
        } else {
            put32(s, v);
        }
    }
    put32(s, 0);
    s.append(img.bits.begin(), img.bits.end());
    return s;
}

struct FaxStrip {
    std::string data;        // the coded strip
    uint32_t t4Options = 0;  // Group3Options: 1 = two-dimensional, 4 = fill before EOL
    bool ok = false;
};

// Reads the single strip of a little-endian TIFF that tiffcp wrote.
inline FaxStrip readStrip(const std::string& tif) {
    FaxStrip r;
    auto u16 = [&](size_t at) -> uint32_t {
        return at + 2 <= tif.size() ? uint8_t(tif[at]) | uint8_t(tif[at + 1]) << 8 : 0;
    };
    auto u32 = [&](size_t at) -> uint32_t { return u16(at) | u16(at + 2) << 16; };
    if (tif.size() < 8 || tif.compare(0, 2, "II") != 0) return r;
    const size_t ifd = u32(4);
    const uint32_t n = u16(ifd);
    uint32_t offset = 0, count = 0, strips = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const size_t e = ifd + 2 + 12 * i;
        const uint32_t tag = u16(e), type = u16(e + 2);
        const uint32_t value = type == 3 ? u16(e + 8) : u32(e + 8);
        if (tag == 273) offset = value, strips = u32(e + 4);
        if (tag == 279) count = value;
        if (tag == 292) r.t4Options = value;
    }
    if (strips != 1 || uint64_t(offset) + count > tif.size()) return r;
    r.data = tif.substr(offset, count);
    r.ok = true;
    return r;
}

// The picture coded by tiffcp with `scheme` ("g3:1d", "g3:2d:fill", "g4"...),
// made once per scheme and picture name.
inline const FaxStrip& encodeWithLibtiff(const std::string& name, const Bilevel& img,
                                         const std::string& scheme) {
    static std::map<std::string, FaxStrip> made;
    const std::string key = name + "/" + scheme;
    auto it = made.find(key);
    if (it != made.end()) return it->second;
    orivant::test::TempDir dir;
    orivant::test::writeFile(dir / "in.tif", tiffFile(img));
    auto res = orivant::test::run({"tiffcp", "-c", scheme, "-r", std::to_string(img.height + 1),
                                   (dir / "in.tif").string(), (dir / "out.tif").string()});
    FaxStrip strip;
    if (res.exitCode == 0) strip = readStrip(orivant::test::readFile(dir / "out.tif"));
    if (!strip.ok) ADD_FAILURE() << "tiffcp -c " << scheme << ": " << res.err;
    return made.emplace(key, std::move(strip)).first->second;
}

// ---- pictures -----------------------------------------------------------

// Something like a scanned page: blocks, lines of "text", a frame, noise,
// solid and empty rows; an odd width, so rows end inside a byte.
inline const Bilevel& pagePicture() {
    static const Bilevel img = [] {
        Bilevel b = Bilevel::blank(613, 157);
        std::mt19937 rng(7);
        for (int y = 0; y < b.height; ++y)
            for (int x = 0; x < b.width; ++x) {
                bool on = false;
                if (x < 3 || x >= b.width - 3 || y < 2 || y >= b.height - 2) on = true;  // frame
                if (y >= 20 && y < 60 && (x / 9) % 3 != 2 && ((x * 7 + y * 3) % 11) < 5) on = true;
                if (y >= 70 && y < 72) on = true;                                         // rule
                if (y >= 80 && y < 120 && x > 40 && x < 300 && rng() % 3 == 0) on = true;  // noise
                if (y >= 80 && y < 120 && x >= 320 && x < 600 && (x - y) % 17 < 2) on = true;
                if (y >= 130 && y < 140 && x >= 100 && x < 500) on = true;                 // block
                b.set(x, y, on);
            }
        return b;
    }();
    return img;
}

// Row r: a white run of r pixels, then black to the end. Every run length
// of both colours from 0 to the width appears, so every terminating and
// make-up code of the tables is used.
inline const Bilevel& runLadder() {
    static const Bilevel img = [] {
        Bilevel b = Bilevel::blank(2700, 2701);
        for (int y = 0; y < b.height; ++y)
            for (int x = y; x < b.width; ++x) b.set(x, y, true);
        return b;
    }();
    return img;
}

// Rows wider than 16-bit positions can hold.
inline const Bilevel& widePicture() {
    static const Bilevel img = [] {
        Bilevel b = Bilevel::blank(40000, 6);
        for (int y = 0; y < b.height; ++y)
            for (int x = 0; x < b.width; ++x)
                b.set(x, y, (x / (37 + y * 5)) % 2 == 1 || (x > 33000 && x < 33000 + y * 100));
        return b;
    }();
    return img;
}

}  // namespace faxtest
