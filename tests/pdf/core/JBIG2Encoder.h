#pragma once
// A small JBIG2 encoder for the decoder tests: the MQ arithmetic coder
// (software conventions, sharing only the probability table with the
// decoder), generic regions in every template with adaptive pixels
// anywhere, and pattern dictionaries with the halftone regions drawn from
// them.

#include "JBIG2ArithDecoder.h"
#include "JBIG2Fixture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace jbig2test {

class MQEncoder {
public:
    void Encode(TqzCX& ATable, uint32_t ACx, int AD) {
        uint8_t& st = ATable[ACx];
        const jbig2::TqzQeRow& row = jbig2::QeTable[st >> 1];
        int mps = st & 1;
        FA -= row.qe;
        if (AD == mps) {
            if (FA & 0x8000) {
                FC += row.qe;
                return;
            }
            if (FA < row.qe) FA = row.qe;
            else FC += row.qe;
            st = uint8_t(row.nmps << 1 | mps);
        } else {
            if (FA < row.qe) FC += row.qe;
            else FA = row.qe;
            if (row.sw) mps = 1 - mps;
            st = uint8_t(row.nlps << 1 | mps);
        }
        do {
            FA <<= 1;
            FC <<= 1;
            if (--FCT == 0) ByteOut();
        } while ((FA & 0x8000) == 0);
    }
    // Ends the data with the 0xFF 0xAC marker.
    std::vector<uint8_t> Flush() {
        const uint32_t temp = FC + FA;
        FC |= 0xFFFF;
        if (FC >= temp) FC -= 0x8000;
        FC <<= FCT;
        ByteOut();
        FC <<= FCT;
        ByteOut();
        if (FBuf.back() != 0xFF) FBuf.push_back(0xFF);
        FBuf.push_back(0xAC);
        return std::vector<uint8_t>(FBuf.begin() + 1, FBuf.end());
    }

private:
    void ByteOut() {
        if (FBuf.back() == 0xFF) {
            FBuf.push_back(uint8_t(FC >> 20));
            FC &= 0xFFFFF;
            FCT = 7;
        } else if (FC < 0x8000000) {
            FBuf.push_back(uint8_t(FC >> 19));
            FC &= 0x7FFFF;
            FCT = 8;
        } else {
            ++FBuf.back();
            if (FBuf.back() == 0xFF) {
                FC &= 0x7FFFFFF;
                FBuf.push_back(uint8_t(FC >> 20));
                FC &= 0xFFFFF;
                FCT = 7;
            } else {
                FBuf.push_back(uint8_t(FC >> 19));
                FC &= 0x7FFFF;
                FCT = 8;
            }
        }
    }

    uint32_t FA = 0x8000, FC = 0;
    int FCT = 12;
    std::vector<uint8_t> FBuf{0};  // the byte before the data, then the data
};

// An adaptive pixel's place relative to the pixel coded.
struct AT {
    int x, y;
};

// The nominal adaptive pixels of each template.
inline std::vector<AT> nominalAT(int tmpl) {
    if (tmpl == 0) return {{3, -1}, {-3, -1}, {2, -2}, {-2, -2}};
    return {{tmpl == 1 ? 3 : 2, -1}};
}

// The context of the pixel at (x, y) in a template: the fixed pixels of the
// rows two above, one above and this one, then the adaptive ones.
inline uint32_t genericContext(const Bits& b, int tmpl, const std::vector<AT>& at, int x, int y) {
    struct Pix {
        int dx, dy, bit;
    };
    static const std::vector<Pix> fixed[4] = {
        {{-1, -2, 14}, {0, -2, 13}, {1, -2, 12}, {-2, -1, 9}, {-1, -1, 8}, {0, -1, 7}, {1, -1, 6}, {2, -1, 5},
         {-4, 0, 3}, {-3, 0, 2}, {-2, 0, 1}, {-1, 0, 0}},
        {{-1, -2, 12}, {0, -2, 11}, {1, -2, 10}, {2, -2, 9}, {-2, -1, 8}, {-1, -1, 7}, {0, -1, 6}, {1, -1, 5},
         {2, -1, 4}, {-3, 0, 2}, {-2, 0, 1}, {-1, 0, 0}},
        {{-1, -2, 9}, {0, -2, 8}, {1, -2, 7}, {-2, -1, 6}, {-1, -1, 5}, {0, -1, 4}, {1, -1, 3}, {-2, 0, 1},
         {-1, 0, 0}},
        {{-3, -1, 9}, {-2, -1, 8}, {-1, -1, 7}, {0, -1, 6}, {1, -1, 5}, {-4, 0, 3}, {-3, 0, 2}, {-2, 0, 1},
         {-1, 0, 0}},
    };
    static const int atBit[4][4] = {{4, 10, 11, 15}, {3}, {2}, {4}};
    uint32_t cx = 0;
    for (const Pix& p : fixed[tmpl]) cx |= uint32_t(b.get(x + p.dx, y + p.dy)) << p.bit;
    for (size_t i = 0; i < at.size(); ++i) cx |= uint32_t(b.get(x + at[i].x, y + at[i].y)) << atBit[tmpl][i];
    return cx;
}

// The arithmetic coding of a bitmap (no typical prediction).
inline void encodeGeneric(MQEncoder& enc, TqzCX& cx, const Bits& b, int tmpl, const std::vector<AT>& at,
                          const Bits* skip = nullptr) {
    for (int y = 0; y < b.h; ++y)
        for (int x = 0; x < b.w; ++x) {
            if (skip && skip->get(x, y)) continue;
            enc.Encode(cx, genericContext(b, tmpl, at, x, y), b.get(x, y));
        }
}

inline std::string str(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// An immediate generic region segment's data, arithmetic coded.
inline std::string genericRegion(const Bits& b, int tmpl, const std::vector<AT>& at, int32_t x = 0, int32_t y = 0,
                                 int op = 0) {
    std::string s = regionInfo(uint32_t(b.w), uint32_t(b.h), x, y, op);
    s.push_back(char(tmpl << 1));
    for (const AT& a : at) {
        s.push_back(char(int8_t(a.x)));
        s.push_back(char(int8_t(a.y)));
    }
    MQEncoder enc;
    TqzCX cx(65536);
    encodeGeneric(enc, cx, b, tmpl, at);
    return s + str(enc.Flush());
}

// A pattern dictionary's data: the patterns side by side in one bitmap,
// coded with the first adaptive pixel one pattern to the left.
inline std::string patternDictionary(const std::vector<Bits>& patterns, int tmpl) {
    const int pw = patterns[0].w, ph = patterns[0].h;
    Bits all = blank(pw * int(patterns.size()), ph);
    for (size_t i = 0; i < patterns.size(); ++i)
        for (int y = 0; y < ph; ++y)
            for (int x = 0; x < pw; ++x) all.set(int(i) * pw + x, y, patterns[i].get(x, y));
    std::string s(1, char(tmpl << 1));
    s.push_back(char(pw));
    s.push_back(char(ph));
    put32(s, uint32_t(patterns.size() - 1));
    std::vector<AT> at = nominalAT(tmpl);
    at[0] = {-pw, 0};
    MQEncoder enc;
    TqzCX cx(65536);
    encodeGeneric(enc, cx, all, tmpl, at);
    return s + str(enc.Flush());
}

// A halftone region's data: a grid of gw x gh cells, cell (m, n) at
// (n * step, m * step), showing pattern gray[m * gw + n]; the gray values
// go as Gray-coded bit planes, the highest first.
inline std::string halftoneRegion(uint32_t w, uint32_t h, int gw, int gh, int step, const std::vector<uint32_t>& gray,
                                  size_t patternCount, int tmpl) {
    std::string s = regionInfo(w, h, 0, 0, 0);
    s.push_back(char(tmpl << 1));
    put32(s, uint32_t(gw));
    put32(s, uint32_t(gh));
    put32(s, 0);
    put32(s, 0);
    put16(s, uint16_t(step * 256));
    put16(s, 0);
    int bpp = 0;
    while ((size_t(1) << bpp) < patternCount) ++bpp;
    std::vector<AT> at = nominalAT(tmpl);
    MQEncoder enc;
    TqzCX cx(65536);
    for (int j = bpp - 1; j >= 0; --j) {
        Bits plane = blank(gw, gh);
        for (int m = 0; m < gh; ++m)
            for (int n = 0; n < gw; ++n) {
                const uint32_t v = gray[size_t(m * gw + n)];
                plane.set(n, m, int(((v ^ (v >> 1)) >> j) & 1));
            }
        encodeGeneric(enc, cx, plane, tmpl, at);
    }
    return s + str(enc.Flush());
}

}  // namespace jbig2test
