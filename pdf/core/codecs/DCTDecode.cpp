/*
 * Decodes JPEG data, sequential or progressive with Huffman coding, into rows of interleaved 8-bit
 * samples that LookChar, GetChar and Read hand out as a byte stream. Reset parses the headers up
 * to the first scan and sizes the buffers; the first read calls it if nobody has. A sequential
 * frame whose first scan holds all its components is then decoded one MCU row per refill, while
 * other frames have their scans gathered into FCoeffs inside Reset. Both ways lead through
 * TransformBlock into FPlanes, which hold a single MCU row, and through Upsample into FOut. The
 * bit reader and the marker reader share the input block and FPendingMarker, so FillBits can stop
 * at a marker that ReadMarker later returns.
 */
#include "DCTDecode.h"

#include "LargeBuffer.h"
#include "StreamExceptions.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Natural (row-major) position of each zig-zag position; padded so that a
// position run past 63 by corrupt data still lands inside a block.
constexpr std::array<uint8_t, 80> ZigZag = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33,
    40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36,
    29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54,
    47, 55, 62, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

// cos(k pi / 16) and sqrt(1/2) times 4096.
constexpr int32_t C1 = 4017, C3 = 3406, C5 = 2276, C7 = 799;
// Worked number: cos(2 pi / 16) is 0.92388, and times 4096 that is 3784.2, kept as 3784. R2 equals
// cos(4 pi / 16) as well, so it also serves as the factor for inputs 0 and 4 of the transform.
constexpr int32_t C2 = 3784, C6 = 1567, R2 = 2896;

// Saturates where a plain cast would wrap: 40000 becomes 32767, not -25536. Corrupt data can
// produce such values, and a wrapped one would flip its sign.
inline int16_t Sat16(int64_t v) {
    return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
}

inline uint8_t Clip(int64_t v) { return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255)); }

// The YCbCr to RGB products in 16.16 fixed point, indexed by the chroma byte.
struct YccTables {
    std::array<int32_t, 256> crR{}, cbG{}, crG{}, cbB{};
    YccTables() {
        for (int i = 0; i < 256; ++i) {
            int c = i - 128;
            // Chroma bytes are centred on 128, so 128 gives a product of 0 and leaves grey
            // untouched. For cr = 228, c is 100 and the product 9188100, which is about 140.2
            // after the shift by 16. Rounding is left to the users of the table, which add 32768
            // once to the whole sum.
            crR[i] = 91881 * c;
            cbG[i] = -22553 * c;
            crG[i] = -46802 * c;
            cbB[i] = 116130 * c;
        }
    }
};
const YccTables Ycc;

// ReadFrameInfo rejects sampling factors outside 1 to 4, so an MCU is at most 32 x 32 pixels and
// has at most 16 blocks of one component.
constexpr int MaxSampling = 4;

}  // namespace

// Nothing is read from the stream here. The colour transform is stored twice because an Adobe
// marker or the default choice in Reset overwrites FColorXForm, and the next Reset must start
// again from the caller's value.
TqzDCTDecode::TqzDCTDecode(TqzStream* AStream, int AColorXForm)
    : FStream(AStream), FInitialColorXForm(AColorXForm), FColorXForm(AColorXForm) {}

TqzDCTDecode::~TqzDCTDecode() { Close(); }

// Releases the image buffers and marks the decoder as ended. Once decoding has started, reads
// after this find FOut empty with FDone set and return -1 until the next Reset. Reset itself
// relies on that state when the headers turn out to be unusable.
void TqzDCTDecode::Close() {
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    for (auto& p : FPlanes) std::vector<uint8_t>().swap(p);
    for (auto& c : FCoeffs) c.reset();
    std::vector<uint8_t>().swap(FOut);
    FOutPos = FOutEnd = 0;
    FDone = true;
}

// Where the input stands in the JPEG data: the bytes read ahead do not count.
int64_t TqzDCTDecode::GetPosition() { return FStream ? FStream->GetPosition() - (FInEnd - FInPos) : 0; }

// ---------------------------------------------------------------- headers

bool TqzDCTDecode::RefillInput() {
    FInPos = 0;
    // A read that delivers 0 bytes counts as the end of the data. The old block is overwritten, so
    // this may run only when its bytes are used up.
    FInEnd = FStream->Read(std::span<uint8_t>(FInBuf));
    return FInEnd > 0;
}

// Big-endian: the bytes 01 10 give 272. The value -1 for missing input cannot be mistaken for a
// result, since real ones run from 0 to 65535.
int TqzDCTDecode::Read16() {
    int hi = ReadByte();
    int lo = ReadByte();
    if (hi < 0 || lo < 0) return -1;
    return (hi << 8) | lo;
}

// Returns the byte after the FF, or -1 at the end of the data. Bytes that are not part of a marker
// are passed over, which is also how the rest of an abandoned scan is left behind on the way to
// the next header.
int TqzDCTDecode::ReadMarker() {
    // FillBits has already consumed both bytes of this marker. Without this step it would be lost
    // and the search would run on to the following one.
    if (FPendingMarker >= 0) {
        int m = FPendingMarker;
        FPendingMarker = -1;
        return m;
    }
    for (;;) {
        int c = ReadByte();
        while (c != 0xFF) {
            if (c < 0) return -1;
            c = ReadByte();
        }
        // A marker may be preceded by several FF fill bytes; the first byte that differs is the
        // code.
        do {
            c = ReadByte();
        } while (c == 0xFF);
        if (c < 0) return -1;
        if (c != 0) return c;  // FF 00 is stuffing, not a marker
    }
}

bool TqzDCTDecode::SkipSegment() {
    int len = Read16();
    if (len < 0) return false;
    // The length counts its own two bytes, so the loop starts at 2: a length of 16 skips 14 more
    // bytes, and lengths of 2 or less skip none.
    for (int i = 2; i < len; ++i)
        if (ReadByte() < 0) return false;
    return true;
}

// Returns true just after a scan header, with the input standing at the scan's coded data. Reset
// uses it for the first scan and DecodeImage for the later ones, so tables and the restart
// interval may be redefined between scans.
bool TqzDCTDecode::ReadHeader() {
    for (;;) {
        int m = ReadMarker();
        switch (m) {
        case 0xD8:
            // This marker stands alone, with no length field after it, so there is nothing to
            // skip.
            break;
        case 0xC0:
        case 0xC1:
        case 0xC2:
            if (!ReadFrameInfo(m)) return false;
            break;
        case 0xC4:
            if (!ReadHuffmanTables()) return false;
            break;
        case 0xDB:
            if (!ReadQuantTables()) return false;
            break;
        case 0xDD:
            if (!ReadRestartInterval()) return false;
            break;
        case 0xE0:
            if (!ReadJFIFMarker()) return false;
            break;
        case 0xEE:
            if (!ReadAdobeMarker()) return false;
            break;
        case 0xDA:
            return ReadScanInfo();
        default:
            // Other application segments and comments are skipped; the end of
            // the image, the end of the data and every other frame kind
            // (12-bit, lossless, hierarchical, arithmetic coding) end here.
            if (m < 0xE0) return false;
            if (!SkipSegment()) return false;
            break;
        }
    }
}

// Frame dimensions are stored only after the whole segment has passed its checks. FGotFrame is set
// last, and ReadScanInfo refuses a scan until it is. A height or width of 0 is rejected, as is any
// precision but 8 bits.
bool TqzDCTDecode::ReadFrameInfo(int AMarker) {
    if (FGotFrame) return false;  // one frame per image
    int len = Read16();
    int precision = ReadByte();
    int height = Read16();
    int width = Read16();
    int n = ReadByte();
    if (len < 0 || precision != 8 || height <= 0 || width <= 0 || n < 1 || n > 4) return false;
    // Multiplied in 64 bits, as 65535 x 65535 does not fit in a signed 32-bit int. The limit
    // bounds the buffers that Reset allocates later.
    if (uint64_t(width) * uint64_t(height) > MaxPixels) return false;
    for (int i = 0; i < n; ++i) {
        DCTCompInfo& c = FCompInfo[i];
        c.id = ReadByte();
        int s = ReadByte();
        c.quantTable = ReadByte();
        if (c.id < 0 || s < 0 || c.quantTable < 0 || c.quantTable > 3) return false;
        // One byte holds both factors: 0x21 means 2 across and 1 down.
        c.hSample = s >> 4;
        c.vSample = s & 0x0F;
        if (c.hSample < 1 || c.hSample > MaxSampling || c.vSample < 1 || c.vSample > MaxSampling)
            return false;
    }
    // The fixed fields take 8 bytes including the length, and each component takes 3, so 17 for
    // three components. Bytes beyond that are consumed to leave the input at the next marker.
    for (int i = 8 + 3 * n; i < len; ++i)
        if (ReadByte() < 0) return false;
    FProgressive = AMarker == 0xC2;
    FWidth = width;
    FHeight = height;
    FNumComps = n;
    FGotFrame = true;
    return true;
}

// One segment may define several tables, each made of an index byte, 16 counts (codes per length)
// and the symbols. A table number can be defined again later, which replaces the earlier contents.
bool TqzDCTDecode::ReadHuffmanTables() {
    int len = Read16();
    if (len < 0) return false;
    len -= 2;
    while (len > 0) {
        int index = ReadByte();
        if (index < 0 || (index & 0x0F) > 3) return false;
        // Bit 4 of the index selects the AC set and the low bits the number: 0x11 is AC table 1.
        DCTHuffTable& t = (index & 0x10) ? FacHuffTables[index & 0x0F] : FdcHuffTables[index & 0x0F];
        std::array<int, 17> counts{};
        int total = 0;
        for (int l = 1; l <= 16; ++l) {
            counts[l] = ReadByte();
            if (counts[l] < 0) return false;
            total += counts[l];
        }
        if (total > 256) return false;
        for (int i = 0; i < total; ++i) {
            int c = ReadByte();
            if (c < 0) return false;
            t.sym[i] = static_cast<uint8_t>(c);
        }
        // A table may be redefined, and entries of its former codes must not survive. An entry of
        // 0 tells DecodeHuffman that no short code matches.
        t.look.fill(0);
        // Codes are numbered upwards within a length, and the next length continues at twice the
        // following number. With one code of 2 bits and five of 3 bits, the first is 00; then (0 +
        // 1) << 1 = 2, so the others are 010 to 110, and 4-bit codes start at (2 + 5) << 1 = 14,
        // or 1110.
        int code = 0, symIdx = 0;
        for (int l = 1; l <= 16; ++l) {
            t.firstSym[l] = symIdx;
            t.firstCode[l] = code;
            t.numCodes[l] = counts[l];
            if (l <= DCTHuffTable::LookBits) {
                for (int i = 0; i < counts[l]; ++i) {
                    int c = code + i;
                    if (c >= (1 << l)) break;  // over-full table: the rest cannot occur
                    int shift = DCTHuffTable::LookBits - l;
                    // A code shorter than LookBits fills every index that begins with it, whatever
                    // bits follow. Each entry has the length in the high byte and the symbol in
                    // the low one: length 3 and symbol 5 are stored as 773. As lengths start at 1,
                    // a filled entry is not 0.
                    for (int j = c << shift; j < (c + 1) << shift; ++j)
                        t.look[j] = static_cast<uint16_t>((l << 8) | t.sym[symIdx + i]);
                }
            }
            symIdx += counts[l];
            code = (code + counts[l]) << 1;
        }
        t.defined = true;
        len -= 17 + total;
    }
    return true;
}

bool TqzDCTDecode::ReadQuantTables() {
    int len = Read16();
    if (len < 0) return false;
    len -= 2;
    while (len > 0) {
        int index = ReadByte();
        if (index < 0 || (index >> 4) > 1 || (index & 0x0F) > 3) return false;
        bool wide = (index >> 4) == 1;
        auto& q = FQuantTables[index & 0x0F];
        for (int k = 0; k < 64; ++k) {
            int v = wide ? Read16() : ReadByte();
            if (v < 0) return false;
            // Values arrive in zig-zag order and are stored in natural order, the order the block
            // readers use for coefficients, so the transform can multiply them index by index. The
            // third value (k = 2), for example, goes to position 8, the start of the second row.
            q[ZigZag[k]] = static_cast<uint16_t>(v);
        }
        FQuantDefined[index & 0x0F] = true;
        // One index byte plus 64 values of one or two bytes.
        len -= wide ? 129 : 65;
    }
    return true;
}

bool TqzDCTDecode::ReadRestartInterval() {
    if (Read16() != 4) return false;
    int v = Read16();
    if (v < 0) return false;
    // An interval of 0 is valid and turns restart handling off in CheckRestart. The new value
    // takes effect when RestartState next loads the counter.
    FRestartInterval = v;
    return true;
}

// The flag set here matters only when neither the caller nor an Adobe marker has settled the
// colour transform. The segment is consumed to its end whether or not the identifier matches.
bool TqzDCTDecode::ReadJFIFMarker() {
    int len = Read16();
    if (len < 0) return false;
    len -= 2;
    if (len >= 5) {
        std::array<int, 5> b{};
        for (int& c : b) {
            c = ReadByte();
            if (c < 0) return false;
        }
        if (b[0] == 'J' && b[1] == 'F' && b[2] == 'I' && b[3] == 'F' && b[4] == 0)
            FGotJFIFMarker = true;
        len -= 5;
    }
    for (; len > 0; --len)
        if (ReadByte() < 0) return false;
    return true;
}

bool TqzDCTDecode::ReadAdobeMarker() {
    int len = Read16();
    if (len < 0) return false;
    len -= 2;
    // A short segment or one written by someone else is only skipped.
    if (len >= 12) {
        std::array<int, 12> b{};
        for (int& c : b) {
            c = ReadByte();
            if (c < 0) return false;
        }
        len -= 12;
        if (b[0] == 'A' && b[1] == 'd' && b[2] == 'o' && b[3] == 'b' && b[4] == 'e') {
            // The twelfth byte is the transform code. It replaces the value given to the
            // constructor, so the file's own statement wins over the caller's.
            FColorXForm = b[11];
            FGotAdobeMarker = true;
        }
    }
    for (; len > 0; --len)
        if (ReadByte() < 0) return false;
    return true;
}

// Resolves the scan's component ids to frame indices. FScanOrder is indexed by place in the scan,
// whereas the fields of FScanInfo that hold table numbers are indexed by component. Table numbers
// may be as high as 15 here, so TableOk must approve them before a block is read.
bool TqzDCTDecode::ReadScanInfo() {
    if (!FGotFrame) return false;
    int len = Read16();
    int n = ReadByte();
    if (len < 0 || n < 1 || n > 4 || len != 2 * n + 6) return false;
    FScanInfo = DCTScanInfo{};
    FScanInfo.numComps = n;
    for (int i = 0; i < n; ++i) {
        int id = ReadByte();
        int tables = ReadByte();
        if (id < 0 || tables < 0) return false;
        int comp = -1;
        // The component at the same place is tried first, so a frame that gives several components
        // the same id can still be matched in order. The search is for scans that list a subset or
        // another order.
        if (i < FNumComps && FCompInfo[i].id == id) {
            comp = i;
        } else {
            for (int j = 0; j < FNumComps; ++j)
                if (FCompInfo[j].id == id) comp = j;
        }
        // A component listed twice is refused. This also stops a scan that names more components
        // than the frame has, since there are no unused ones left.
        if (comp < 0 || FScanInfo.comp[comp]) return false;
        FScanInfo.comp[comp] = true;
        FScanOrder[i] = comp;
        FScanInfo.dcHuffTable[comp] = tables >> 4;
        FScanInfo.acHuffTable[comp] = tables & 0x0F;
    }
    int ss = ReadByte(), se = ReadByte(), a = ReadByte();
    if (ss < 0 || se < 0 || a < 0) return false;
    FScanInfo.firstCoeff = ss;
    FScanInfo.lastCoeff = se;
    FScanInfo.ah = a >> 4;
    FScanInfo.al = a & 0x0F;
    return true;
}

// ---------------------------------------------------------------- bits

void TqzDCTDecode::RestartState() {
    // Bits still held belong to the padding before a restart marker or to an earlier scan, and
    // must not run into the new segment. The DC predictors and the end-of-band run start afresh
    // for the same reason: a segment is coded without reference to the one before.
    FInputBuf = 0;
    FInputBits = 0;
    FRestartCtr = FRestartInterval;
    for (auto& c : FCompInfo) c.prevDC = 0;
    FEobRun = 0;
}

// Called before each MCU, or before each block in a scan of one component. With an interval of 4,
// markers are expected before units 4, 8 and so on, counting from 0. A missing or out-of-turn
// marker makes the caller stop.
bool TqzDCTDecode::CheckRestart() {
    if (FRestartInterval > 0) {
        if (FRestartCtr == 0) {
            if (ReadMarker() != FRestartMarker) return false;
            // The markers cycle through D0 to D7: after D7, (0xD7 + 1) & 7 is 0 and D0 is due
            // again.
            FRestartMarker = 0xD0 | ((FRestartMarker + 1) & 7);
            RestartState();
        }
        --FRestartCtr;
    }
    return true;
}

// Appends whole bytes to the bit buffer while it has room, and tells
// whether ANeed bits are held. Filling stops in front of a marker (which is
// kept for ReadMarker) and at the end of the data, so bits are never taken
// from beyond the entropy-coded segment: the bits a scan decodes are the same
// however far ahead the buffer runs.
inline bool TqzDCTDecode::FillBits(int ANeed) {
    // Up to 56 held bits leave room for one more byte in the 64-bit buffer. Used bits are not
    // cleared; they are shifted out at the top, so readers must mask what they take.
    while (FInputBits <= 56) {
        // Plain data bytes straight from the read-ahead block.
        if (FInPos < FInEnd && FInBuf[FInPos] != 0xFF && FPendingMarker < 0 && !FInputEnded) {
            FInputBuf = (FInputBuf << 8) | FInBuf[FInPos++];
            FInputBits += 8;
            continue;
        }
        if (FPendingMarker >= 0 || FInputEnded) break;
        int c = ReadByte();
        if (c < 0) {
            FInputEnded = true;
            break;
        }
        // In coded data FF 00 stands for a data byte FF, in which case c goes into the buffer
        // below. Anything else after the FF is a marker, whose code is parked in FPendingMarker
        // and blocks further filling until ReadMarker takes it.
        if (c == 0xFF) {
            int c2 = ReadByte();
            while (c2 == 0xFF) c2 = ReadByte();
            if (c2 < 0) {
                FInputEnded = true;
                break;
            }
            if (c2 != 0) {
                FPendingMarker = c2;
                break;
            }
        }
        FInputBuf = (FInputBuf << 8) | static_cast<uint64_t>(c);
        FInputBits += 8;
    }
    return FInputBits >= ANeed;
}

inline int TqzDCTDecode::ReadBit() {
    if (FInputBits == 0 && !FillBits(1)) {
        FBitError = true;
        return -1;
    }
    --FInputBits;
    return static_cast<int>((FInputBuf >> FInputBits) & 1);
}

// When too few bits are left, nothing is consumed, the result is -1 and FBitError is set. Callers
// that add the result to something at once, as the end-of-band runs do, rely on testing the flag
// afterwards.
inline int TqzDCTDecode::ReadBits(int ACount) {
    if (ACount == 0) return 0;
    if (FInputBits < ACount && !FillBits(ACount)) {
        FBitError = true;
        return -1;
    }
    FInputBits -= ACount;
    return static_cast<int>((FInputBuf >> FInputBits) & ((1u << ACount) - 1));
}

inline int TqzDCTDecode::DecodeHuffman(const DCTHuffTable& ATable) {
    // The result is ignored on purpose: the last code before a marker may be shorter than 16 bits,
    // so having fewer is not an error yet.
    if (FInputBits < 16) FillBits(16);
    if (FInputBits >= DCTHuffTable::LookBits) {
        int e = ATable.look[(FInputBuf >> (FInputBits - DCTHuffTable::LookBits)) &
                            ((1 << DCTHuffTable::LookBits) - 1)];
        // A high byte of 0 means the code is longer than LookBits or does not exist. No bits have
        // been consumed then, so the loop below can start from the first one.
        if (e >> 8) {
            FInputBits -= e >> 8;
            return e & 0xFF;
        }
    }
    int code = 0;
    for (int l = 1; l <= 16; ++l) {
        int bit = ReadBit();
        if (bit < 0) return -1;
        code = (code << 1) | bit;
        // Bits 101 in the example table with one 2-bit and five 3-bit codes: at length 2 the code
        // is 2, which is 2 past the first code and outside its single entry. At length 3 the code
        // is 5, 3 past the first code 2, so the symbol is number 1 + 3 = 4.
        int off = code - ATable.firstCode[l];
        if (off >= 0 && off < ATable.numCodes[l]) {
            int idx = ATable.firstSym[l] + off;
            return idx > 255 ? 0 : ATable.sym[idx];
        }
    }
    FBitError = true;
    return -1;
}

// Reads a value of ASize bits in which a leading 0 marks a negative number. For size 3, 101 is 5
// and stays 5, while 010 is 2, below 4, and becomes 2 - 8 + 1 = -5. Failures return 0, which is
// also a valid value, so callers must test FBitError.
inline int TqzDCTDecode::ReceiveExtend(int ASize) {
    if (ASize == 0) return 0;
    if (ASize > 16) {
        FBitError = true;
        return 0;
    }
    int v = ReadBits(ASize);
    if (v < 0) return 0;
    return v < (1 << (ASize - 1)) ? v - (1 << ASize) + 1 : v;
}

// ---------------------------------------------------------------- blocks

bool TqzDCTDecode::TableOk(int AIndex, bool AAc) const {
    // The range test comes first because scan headers can carry table numbers up to 15. The block
    // readers index the tables without a check and depend on this having been called.
    return AIndex >= 0 && AIndex < 4 && (AAc ? FacHuffTables : FdcHuffTables)[AIndex].defined;
}

// ABlock must be zeroed beforehand, as only coded coefficients are written. The DC value is coded
// as a difference from the component's previous block, so blocks must be decoded in scan order.
bool TqzDCTDecode::ReadSequentialBlock(int16_t* ABlock, DCTCompInfo& AComp, int ADcTable,
                                       int AAcTable) {
    const DCTHuffTable& dc = FdcHuffTables[ADcTable];
    const DCTHuffTable& ac = FacHuffTables[AAcTable];
    FBitError = false;
    int size = DecodeHuffman(dc);
    if (size < 0) return false;
    int diff = ReceiveExtend(size);
    if (FBitError) return false;
    // Kept bounded so that corrupt data cannot overflow the running sum.
    AComp.prevDC = std::clamp(AComp.prevDC + diff, -(1 << 20), 1 << 20);
    ABlock[0] = Sat16(AComp.prevDC);
    for (int k = 1; k < 64;) {
        int rs = DecodeHuffman(ac);
        if (rs < 0) return false;
        // The high half is the number of zeros to skip and the low half the size of the value:
        // 0x52 skips five zeros and then reads a 2-bit value. 0xF0 skips sixteen zeros with no
        // value.
        int r = rs >> 4, s = rs & 0x0F;
        if (s == 0) {
            if (r != 15) break;  // end of block
            k += 16;
            continue;
        }
        k += r;
        int v = ReceiveExtend(s);
        if (FBitError) return false;
        // A corrupt run can carry k past 63. The value's bits have been consumed by then and the
        // value itself is dropped.
        if (k < 64) ABlock[ZigZag[k]] = Sat16(v);
        ++k;
    }
    return true;
}

// A block is built up over several scans, so ABlock holds what earlier scans left. The scan
// parameters select one of four cases: first pass or refinement, for the DC coefficient or for a
// band of AC coefficients.
bool TqzDCTDecode::ReadProgressiveBlock(int16_t* ABlock, DCTCompInfo& AComp, int ADcTable,
                                        int AAcTable) {
    const DCTScanInfo& si = FScanInfo;
    FBitError = false;
    if (si.firstCoeff == 0) {
        if (si.ah == 0) {
            int size = DecodeHuffman(FdcHuffTables[ADcTable]);
            if (size < 0) return false;
            int diff = ReceiveExtend(size);
            if (FBitError) return false;
            AComp.prevDC = std::clamp(AComp.prevDC + diff, -(1 << 20), 1 << 20);
            ABlock[0] = Sat16(int64_t(AComp.prevDC) * (1 << si.al));
        } else {
            int bit = ReadBit();
            if (bit < 0) return false;
            // Supplies the next lower bit of the value, which works for negative numbers in two's
            // complement too. A DC of -6 first sent with al = 2 is stored as -8; at al = 1 the bit
            // is 1, and -8 | 2 gives -6.
            if (bit) ABlock[0] = static_cast<int16_t>(ABlock[0] | (1 << si.al));
        }
        return true;
    }

    const DCTHuffTable& ac = FacHuffTables[AAcTable];
    if (si.ah == 0) {
        // First pass over a band: values, zero runs and end-of-band runs.
        if (FEobRun > 0) {
            --FEobRun;
            return true;
        }
        for (int k = si.firstCoeff; k <= si.lastCoeff;) {
            int rs = DecodeHuffman(ac);
            if (rs < 0) return false;
            int r = rs >> 4, s = rs & 0x0F;
            if (s == 0) {
                if (r < 15) {
                    // The run covers 2^r blocks plus r extra bits, less the present one, which
                    // ends here. With r = 3 and bits 101 that leaves 7 + 5 = 12 further blocks of
                    // the scan with nothing in this band.
                    FEobRun = (1 << r) - 1;
                    if (r) FEobRun += ReadBits(r);
                    if (FBitError) return false;
                    break;
                }
                k += 16;
                continue;
            }
            k += r;
            int v = ReceiveExtend(s);
            if (FBitError) return false;
            if (k > si.lastCoeff) return false;
            ABlock[ZigZag[k]] = Sat16(int64_t(v) * (1 << si.al));
            ++k;
        }
        return true;
    }

    // Refinement of a band: one correction bit per coefficient already
    // non-zero, new coefficients of magnitude 1 << Al placed among the zeros.
    const int p1 = 1 << si.al;
    const int m1 = -p1;
    int k = si.firstCoeff;
    auto refine = [&](int16_t& coef) -> bool {
        int bit = ReadBit();
        if (bit < 0) return false;
        // Moves the value away from zero by one step: with p1 = 2, 4 becomes 6 and -4 becomes -6.
        // The test of the p1 bit keeps a step that has been made already from being made again.
        if (bit && (coef & p1) == 0) coef = Sat16(int64_t(coef) + (coef >= 0 ? p1 : m1));
        return true;
    };
    if (FEobRun == 0) {
        for (; k <= si.lastCoeff; ++k) {
            int rs = DecodeHuffman(ac);
            if (rs < 0) return false;
            int r = rs >> 4, s = rs & 0x0F;
            int value = 0;
            if (s) {
                // The sign bit of a new coefficient comes before the correction bits of those
                // passed on the way to its place, so it has to be read first.
                int bit = ReadBit();
                if (bit < 0) return false;
                value = bit ? p1 : m1;
            } else if (r != 15) {
                // Unlike in the first pass, the present block is counted in. The non-zero
                // coefficients in the rest of its band still need their correction bits, which the
                // part below reads before it lowers the count.
                FEobRun = 1 << r;
                if (r) FEobRun += ReadBits(r);
                if (FBitError) return false;
                break;
            }
            // Only coefficients that are still zero count towards the run r; non-zero ones met on
            // the way are refined. The loop stops on the zero where the new value belongs. For a
            // run of 15 without a value it stops on the sixteenth zero, which the outer loop then
            // steps over.
            while (k <= si.lastCoeff) {
                int16_t& coef = ABlock[ZigZag[k]];
                if (coef != 0) {
                    if (!refine(coef)) return false;
                } else {
                    if (r == 0) break;
                    --r;
                }
                ++k;
            }
            if (value && k <= si.lastCoeff) ABlock[ZigZag[k]] = static_cast<int16_t>(value);
        }
    }
    if (FEobRun > 0) {
        for (; k <= si.lastCoeff; ++k) {
            int16_t& coef = ABlock[ZigZag[k]];
            if (coef != 0 && !refine(coef)) return false;
        }
        --FEobRun;
    }
    return true;
}

// ---------------------------------------------------------------- transform

namespace {

// Eight 1-D inverse transforms side by side (even and odd halves, 12-bit
// fixed-point constants): x[k][j] is input k of transform j, y[k][j] its
// output k, rounded and shifted right by Shift. Written lane-wise so that
// the compiler can keep all eight transforms in vector registers.
template <int Shift>
[[gnu::always_inline]] inline void Idct8Lanes(const int32_t (&x)[8][8], int32_t (&y)[8][8]) {
    constexpr int32_t Round = 1 << (Shift - 1);
    for (int j = 0; j < 8; ++j) {
        const int32_t x0 = x[0][j], x1 = x[1][j], x2 = x[2][j], x3 = x[3][j];
        const int32_t x4 = x[4][j], x5 = x[5][j], x6 = x[6][j], x7 = x[7][j];
        const int32_t a0 = x0 * R2, a4 = x4 * R2;
        const int32_t t2 = x2 * C2 + x6 * C6;
        const int32_t t3 = x2 * C6 - x6 * C2;
        const int32_t e0 = a0 + a4 + t2, e3 = a0 + a4 - t2;
        const int32_t e1 = a0 - a4 + t3, e2 = a0 - a4 - t3;
        const int32_t o0 = x1 * C1 + x3 * C3 + x5 * C5 + x7 * C7;
        const int32_t o1 = x1 * C3 - x3 * C7 - x5 * C1 - x7 * C5;
        const int32_t o2 = x1 * C5 - x3 * C1 + x5 * C7 + x7 * C3;
        const int32_t o3 = x1 * C7 - x3 * C5 + x5 * C3 - x7 * C1;
        // Outputs k and 7 - k share their even and odd halves and differ in the sign of the odd
        // one. The constants applied to one output add up to at most 21641, so inputs limited to
        // 65535 give sums near 1.42e9, below the 2.15e9 that 32 bits can hold.
        y[0][j] = (e0 + o0 + Round) >> Shift;
        y[7][j] = (e0 - o0 + Round) >> Shift;
        y[1][j] = (e1 + o1 + Round) >> Shift;
        y[6][j] = (e1 - o1 + Round) >> Shift;
        y[2][j] = (e2 + o2 + Round) >> Shift;
        y[5][j] = (e2 - o2 + Round) >> Shift;
        y[3][j] = (e3 + o3 + Round) >> Shift;
        y[4][j] = (e3 - o3 + Round) >> Shift;
    }
}

// Dequantises one block and applies the separable inverse DCT in 32-bit
// arithmetic, rows first: rows keep two extra bits and are limited to
// +-65535 (real images stay well inside), which keeps the column sums inside
// 32 bits for any input. Integer arithmetic throughout, so every variant the
// processor picks gives the same samples; AVX2 machines get the wide one.
[[gnu::always_inline]] inline void IdctBlockBody(const int16_t* ACoeffs, const uint16_t* AQuant, uint8_t* AOut,
                                                 int AStride) {
    alignas(32) int32_t d[8][8];  // dequantised, natural order: d[row][column]
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 8; ++k)
            d[i][k] = std::clamp<int32_t>(int32_t(ACoeffs[i * 8 + k]) * int32_t(AQuant[i * 8 + k]), -32768, 32767);
    // Row pass: one lane per row.
    alignas(32) int32_t x[8][8], r[8][8];
    for (int k = 0; k < 8; ++k)
        for (int i = 0; i < 8; ++i) x[k][i] = d[i][k];
    Idct8Lanes<10>(x, r);  // r[k][i]: output k of row i
    // Column pass: one lane per column; its inputs are the rows' outputs.
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 8; ++k) x[i][k] = std::clamp(r[k][i], -65535, 65535);
    Idct8Lanes<12>(x, r);  // r[m][j]: row m of column j, 16 times the sample
    for (int m = 0; m < 8; ++m) {
        uint8_t* out = AOut + m * AStride;
        // Adding 8 before the shift by 4 rounds to nearest. The 128 undoes the level shift of
        // JPEG, whose samples are coded around zero.
        for (int j = 0; j < 8; ++j) out[j] = static_cast<uint8_t>(std::clamp(((r[m][j] + 8) >> 4) + 128, 0, 255));
    }
}

// The processor's variant is picked at the first call, not while the program
// is loaded (an ifunc resolver runs before the sanitizers' run-time exists).
template <class Fn>
Fn PickVariant(Fn AWide, Fn APlain) {
    __builtin_cpu_init();
    // Both variants are compiled from the same body, but the wide one contains AVX2 instructions
    // and may be called only after this test.
    return __builtin_cpu_supports("avx2") ? AWide : APlain;
}

[[gnu::target("avx2")]] void IdctBlockWide(const int16_t* ACoeffs, const uint16_t* AQuant, uint8_t* AOut,
                                           int AStride) {
    IdctBlockBody(ACoeffs, AQuant, AOut, AStride);
}
void IdctBlockPlain(const int16_t* ACoeffs, const uint16_t* AQuant, uint8_t* AOut, int AStride) {
    IdctBlockBody(ACoeffs, AQuant, AOut, AStride);
}
void IdctBlock(const int16_t* ACoeffs, const uint16_t* AQuant, uint8_t* AOut, int AStride) {
    static const auto variant = PickVariant(&IdctBlockWide, &IdctBlockPlain);
    variant(ACoeffs, AQuant, AOut, AStride);
}

// The 8 x 8 samples ASamples (8 bytes a line) averaged over groups of
// 8 / ABlockW across by 8 / ABlockH down into ABlockW x ABlockH samples
// (rounded half up).
void MeanOfGroups(const uint8_t* ASamples, uint8_t* AOut, int AStride, int ABlockW, int ABlockH) {
    // ABlockW and ABlockH must divide 8. For 4 x 4 output the groups are 2 x 2: samples 10, 10, 11
    // and 11 sum to 42, and (42 + 2) / 4 gives 11.
    const int gw = 8 / ABlockW, gh = 8 / ABlockH, n = gw * gh;
    for (int by = 0; by < ABlockH; ++by)
        for (int bx = 0; bx < ABlockW; ++bx) {
            int sum = 0;
            for (int y = by * gh; y < (by + 1) * gh; ++y)
                for (int x = bx * gw; x < (bx + 1) * gw; ++x) sum += ASamples[y * 8 + x];
            AOut[by * AStride + bx] = static_cast<uint8_t>((sum + n / 2) / n);
        }
}

}  // namespace

void TqzDCTDecode::TransformBlock(const int16_t* ACoeffs, const uint16_t* AQuant, uint8_t* AOut,
                                  int AStride, int ABlockW, int ABlockH) {
    // Smooth areas often code nothing but the DC term: one flat block, the
    // same samples the full transform gives for it.
    int acBits = 0;
    // The OR is zero only if all 63 AC coefficients are, which avoids a branch per coefficient.
    for (int k = 1; k < 64; ++k) acBits |= ACoeffs[k];
    if (acBits == 0) {
        // The steps repeat the shifts, roundings and limits of the full transform and must change
        // together with them. For a product of 80: (80 * 2896 + 512) >> 10 is 226, (226 * 2896 +
        // 2048) >> 12 is 160, and (160 + 8) >> 4 is 10, so the block is filled with 138.
        int32_t x0 = std::clamp<int32_t>(int32_t(ACoeffs[0]) * int32_t(AQuant[0]), -32768, 32767);
        int32_t r = std::clamp((x0 * R2 + 512) >> 10, -65535, 65535);
        int32_t c = (r * R2 + 2048) >> 12;
        const uint8_t v = Clip(((c + 8) >> 4) + 128);
        for (int k = 0; k < ABlockH; ++k) std::memset(AOut + k * AStride, v, size_t(ABlockW));
        return;
    }
    if (ABlockW == 8 && ABlockH == 8) {
        IdctBlock(ACoeffs, AQuant, AOut, AStride);
        return;
    }
    // Smaller blocks are the means of the full transform's samples as
    // clipped to 0 ... 255, so that they are exactly what averaging the
    // full decode gives (a transform straight to the means would keep the
    // ringing past black and white at sharp edges that the clipping takes
    // away). The transform is the lesser part of the work saved: every
    // stage after it handles the smaller rows.
    alignas(32) uint8_t samples[64];
    IdctBlock(ACoeffs, AQuant, samples, 8);
    MeanOfGroups(samples, AOut, AStride, ABlockW, ABlockH);
}

void TqzDCTDecode::ColorTransform(uint8_t* ARow, size_t APixels) {
    const size_t n = static_cast<size_t>(FNumComps);
    for (size_t i = 0; i < APixels; ++i) {
        uint8_t* p = ARow + i * n;
        int32_t y = int32_t(p[0]) << 16;
        int cb = p[1], cr = p[2];
        uint8_t r = Clip((y + Ycc.crR[cr] + 32768) >> 16);
        uint8_t g = Clip((y + Ycc.cbG[cb] + Ycc.crG[cr] + 32768) >> 16);
        uint8_t b = Clip((y + Ycc.cbB[cb] + 32768) >> 16);
        // With four components the result is turned into its complement, giving cyan, magenta and
        // yellow from red, green and blue. The fourth byte is left as it is.
        if (n == 4) {
            r = 255 - r;
            g = 255 - g;
            b = 255 - b;
        }
        p[0] = r;
        p[1] = g;
        p[2] = b;
    }
}

namespace {

// The YCbCr to RGB transform of n pixels held in separate rows, in the same
// 16.16 fixed point as ColorTransform's tables (whose entries are these
// products), so both give the same bytes.
[[gnu::always_inline]] inline void YccPixel(const uint8_t* __restrict Y, const uint8_t* __restrict Cb,
                                            const uint8_t* __restrict Cr, uint8_t* __restrict R,
                                            uint8_t* __restrict G, uint8_t* __restrict B, int x) {
    auto clip = [](int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); };
    // The rounding half is added once here and so reaches all three sums. For Y = 100 and Cr = 228
    // red is (6553600 + 32768 + 9188100) >> 16 = 240.
    const int32_t y = (int32_t(Y[x]) << 16) + 32768;
    const int32_t cb = int32_t(Cb[x]) - 128, cr = int32_t(Cr[x]) - 128;
    R[x] = clip((y + 91881 * cr) >> 16);
    G[x] = clip((y - 22553 * cb - 46802 * cr) >> 16);
    B[x] = clip((y + 116130 * cb) >> 16);
}

// Runs of a fixed length, whose loops the compiler turns into vector code.
[[gnu::always_inline]] inline void YccToRgbBody(const uint8_t* __restrict Y, const uint8_t* __restrict Cb,
                                                const uint8_t* __restrict Cr, uint8_t* __restrict R,
                                                uint8_t* __restrict G, uint8_t* __restrict B, int n) {
    constexpr int Run = 32;
    int x = 0;
    for (; x + Run <= n; x += Run)
        for (int i = 0; i < Run; ++i) YccPixel(Y + x, Cb + x, Cr + x, R + x, G + x, B + x, i);
    // The pixels left over from the runs of 32 go through the same formula, so the width has no
    // influence on the values.
    for (; x < n; ++x) YccPixel(Y, Cb, Cr, R, G, B, x);
}

using YccToRgbFn = void (*)(const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, uint8_t*, uint8_t*, int);

[[gnu::target("avx2")]] void YccToRgbWide(const uint8_t* __restrict Y, const uint8_t* __restrict Cb,
                                          const uint8_t* __restrict Cr, uint8_t* __restrict R,
                                          uint8_t* __restrict G, uint8_t* __restrict B, int n) {
    YccToRgbBody(Y, Cb, Cr, R, G, B, n);
}
void YccToRgbPlain(const uint8_t* __restrict Y, const uint8_t* __restrict Cb, const uint8_t* __restrict Cr,
                   uint8_t* __restrict R, uint8_t* __restrict G, uint8_t* __restrict B, int n) {
    YccToRgbBody(Y, Cb, Cr, R, G, B, n);
}
void YccToRgb(const uint8_t* Y, const uint8_t* Cb, const uint8_t* Cr, uint8_t* R, uint8_t* G, uint8_t* B, int n) {
    static const YccToRgbFn variant = PickVariant<YccToRgbFn>(&YccToRgbWide, &YccToRgbPlain);
    variant(Y, Cb, Cr, R, G, B, n);
}

}  // namespace

// Three components with the colour transform: upsampled and transformed a
// stretch of pixels at a time, then interleaved.
void TqzDCTDecode::UpsampleYcc(int APlaneRow0, int AFirstRow, int ARows, uint8_t* AOut) {
    constexpr int Chunk = 512;
    alignas(32) uint8_t up[3][Chunk];
    alignas(32) uint8_t rgb[3][Chunk];
    const size_t rowBytes = size_t(FOutW) * 3;
    for (int r = 0; r < ARows; ++r) {
        const int y = AFirstRow + r;
        const uint8_t* src[3];
        for (int c = 0; c < 3; ++c) {
            const DCTCompInfo& ci = FCompInfo[c];
            const int64_t planeBase = (APlaneRow0 * int64_t(ci.yNum)) / ci.yDen;
            src[c] = FPlanes[c].data() +
                     size_t((y * int64_t(ci.yNum)) / ci.yDen - planeBase) * size_t(ci.blocksWide) * ci.blockW;
        }
        uint8_t* dst = AOut + size_t(r) * rowBytes;
        for (int x0 = 0; x0 < FOutW; x0 += Chunk) {
            const int m = std::min(Chunk, FOutW - x0);
            const uint8_t* p[3];
            for (int c = 0; c < 3; ++c) {
                // A plane as wide as the output is read in place. Otherwise samples are repeated
                // through the map, without interpolation.
                if (FCompInfo[c].xSame) {
                    p[c] = src[c] + x0;
                } else {
                    const int* xmap = FXMap[c].data() + x0;
                    for (int i = 0; i < m; ++i) up[c][i] = src[c][xmap[i]];
                    p[c] = up[c];
                }
            }
            YccToRgb(p[0], p[1], p[2], rgb[0], rgb[1], rgb[2], m);
            uint8_t* d = dst + size_t(x0) * 3;
            for (int i = 0; i < m; ++i) {
                d[3 * i] = rgb[0][i];
                d[3 * i + 1] = rgb[1][i];
                d[3 * i + 2] = rgb[2][i];
            }
        }
    }
}

// Lines are found as in UpsampleYcc, but components are written one after another into their
// places in the interleaved pixels. A colour transform of four components then runs over the
// finished rows in place.
void TqzDCTDecode::Upsample(int APlaneRow0, int AFirstRow, int ARows, uint8_t* AOut) {
    const int n = FNumComps;
    if (n == 3 && FColorXForm != 0) {
        UpsampleYcc(APlaneRow0, AFirstRow, ARows, AOut);
        return;
    }
    const size_t rowBytes = size_t(FOutW) * n;
    for (int c = 0; c < n; ++c) {
        const DCTCompInfo& ci = FCompInfo[c];
        const size_t stride = size_t(ci.blocksWide) * ci.blockW;
        const int* xmap = FXMap[c].data();
        const int64_t planeBase = (APlaneRow0 * int64_t(ci.yNum)) / ci.yDen;
        for (int r = 0; r < ARows; ++r) {
            int y = AFirstRow + r;
            const uint8_t* src =
                FPlanes[c].data() + size_t((y * int64_t(ci.yNum)) / ci.yDen - planeBase) * stride;
            uint8_t* dst = AOut + size_t(r) * rowBytes + c;
            if (ci.xSame) {
                for (int x = 0; x < FOutW; ++x) dst[size_t(x) * n] = src[x];
            } else {
                for (int x = 0; x < FOutW; ++x) dst[size_t(x) * n] = src[xmap[x]];
            }
        }
    }
    if (FColorXForm != 0 && (n == 3 || n == 4))
        ColorTransform(AOut, size_t(FOutW) * size_t(ARows));
}

// ---------------------------------------------------------------- decoding

bool TqzDCTDecode::ReadMCURow() {
    // The counter moves on before decoding. A row that fails part way is not emitted: LookChar
    // ends the output there, so what the caller has received consists of complete rows.
    const int row = FNextMCURow++;
    for (int mx = 0; mx < FMCUsWide; ++mx) {
        if (!CheckRestart()) return false;
        for (int i = 0; i < FScanInfo.numComps; ++i) {
            int c = FScanOrder[i];
            DCTCompInfo& ci = FCompInfo[c];
            const size_t stride = size_t(ci.blocksWide) * ci.blockW;
            for (int by = 0; by < ci.vSample; ++by) {
                for (int bx = 0; bx < ci.hSample; ++bx) {
                    // Cleared for each block, because ReadSequentialBlock writes only the
                    // coefficients it finds.
                    int16_t blk[64] = {};
                    if (!ReadSequentialBlock(blk, ci, FScanInfo.dcHuffTable[c],
                                             FScanInfo.acHuffTable[c]))
                        return false;
                    // The row number plays no part, since the planes are reused for every MCU row.
                    // For luma with two blocks across, block 1 of MCU 3 starts at column (3 * 2 +
                    // 1) * 8 = 56 at full scale.
                    uint8_t* out = FPlanes[c].data() + size_t(by) * ci.blockH * stride +
                                   size_t(mx * ci.hSample + bx) * ci.blockW;
                    TransformBlock(blk, FQuantTables[ci.quantTable].data(), out,
                                   static_cast<int>(stride), ci.blockW, ci.blockH);
                }
            }
        }
    }
    EmitMCURow(row);
    return true;
}

void TqzDCTDecode::TransformMCURow() {
    const int row = FNextMCURow++;
    for (int c = 0; c < FNumComps; ++c) {
        const DCTCompInfo& ci = FCompInfo[c];
        const size_t stride = size_t(ci.blocksWide) * ci.blockW;
        const uint16_t* quant = FQuantTables[ci.quantTable].data();
        for (int by = 0; by < ci.vSample; ++by) {
            // FCoeffs cover the whole image, so here the MCU row does enter the offset: block rows
            // above, times blocks per row, times 64 coefficients.
            const int16_t* coeffs = FCoeffs[c].get() + size_t(row * ci.vSample + by) * ci.blocksWide * 64;
            uint8_t* plane = FPlanes[c].data() + size_t(by) * ci.blockH * stride;
            for (int bx = 0; bx < ci.blocksWide; ++bx)
                TransformBlock(coeffs + size_t(bx) * 64, quant, plane + size_t(bx) * ci.blockW,
                               static_cast<int>(stride), ci.blockW, ci.blockH);
        }
    }
    EmitMCURow(row);
}

void TqzDCTDecode::EmitMCURow(int ARow) {
    const int y0 = ARow * FOutMCUHeight;
    // The last MCU row may reach below the image. With 100 output lines and 16 per MCU row, row 6
    // starts at 96 and delivers 4 lines.
    const int rows = std::max(0, std::min(FOutMCUHeight, FOutH - y0));
    Upsample(y0, y0, rows, FOut.data());
    FOutPos = 0;
    FOutEnd = size_t(rows) * FOutW * FNumComps;
}

// Decodes one scan into FCoeffs. It reports no failure: on an error it returns with the blocks
// read so far kept, and DecodeImage goes on to look for another header.
void TqzDCTDecode::ReadScan() {
    RestartState();
    FRestartMarker = 0xD0;
    const DCTScanInfo& si = FScanInfo;
    // Scans that cannot be decoded are passed over.
    if (FProgressive) {
        if (si.firstCoeff > si.lastCoeff || si.lastCoeff > 63 || si.ah > 13 || si.al > 13) return;
        // In a progressive frame the DC coefficient has scans of its own, and a band of AC
        // coefficients belongs to a single component. Scans that break either rule are not
        // attempted.
        if (si.firstCoeff == 0 && si.lastCoeff != 0) return;
        if (si.firstCoeff > 0 && si.numComps != 1) return;
    }
    for (int i = 0; i < si.numComps; ++i) {
        int c = FScanOrder[i];
        // Refining the DC coefficient takes plain bits, so such a scan is accepted without a
        // Huffman table.
        bool dcNeeded = !FProgressive || (si.firstCoeff == 0 && si.ah == 0);
        bool acNeeded = !FProgressive || si.firstCoeff > 0;
        if (dcNeeded && !TableOk(si.dcHuffTable[c], false)) return;
        if (acNeeded && !TableOk(si.acHuffTable[c], true)) return;
    }
    auto block = [&](int c, int bx, int by) -> bool {
        DCTCompInfo& ci = FCompInfo[c];
        int16_t* blk = FCoeffs[c].get() + (size_t(by) * ci.blocksWide + bx) * 64;
        if (FProgressive)
            return ReadProgressiveBlock(blk, ci, si.dcHuffTable[c], si.acHuffTable[c]);
        // A sequential scan codes its blocks completely, so old contents are cleared. Progressive
        // scans must find the earlier passes intact.
        std::fill(blk, blk + 64, int16_t(0));
        return ReadSequentialBlock(blk, ci, si.dcHuffTable[c], si.acHuffTable[c]);
    };
    if (si.numComps == 1) {
        int c = FScanOrder[0];
        const DCTCompInfo& ci = FCompInfo[c];
        // A scan of one component holds only the blocks its own size needs, without padding to
        // whole MCUs. At width 100 in 4:2:0, luma has 13 blocks per row here, though blocksWide is
        // 7 * 2 = 14. The offset into FCoeffs still uses blocksWide.
        int compW = static_cast<int>((int64_t(FWidth) * ci.hSample + FMaxH - 1) / FMaxH);
        int compH = static_cast<int>((int64_t(FHeight) * ci.vSample + FMaxV - 1) / FMaxV);
        int bw = (compW + 7) / 8, bh = (compH + 7) / 8;
        for (int by = 0; by < bh; ++by)
            for (int bx = 0; bx < bw; ++bx)
                if (!CheckRestart() || !block(c, bx, by)) return;
        return;
    }
    for (int my = 0; my < FMCUsHigh; ++my) {
        for (int mx = 0; mx < FMCUsWide; ++mx) {
            if (!CheckRestart()) return;
            for (int i = 0; i < si.numComps; ++i) {
                int c = FScanOrder[i];
                const DCTCompInfo& ci = FCompInfo[c];
                for (int by = 0; by < ci.vSample; ++by)
                    for (int bx = 0; bx < ci.hSample; ++bx)
                        if (!block(c, mx * ci.hSample + bx, my * ci.vSample + by)) return;
            }
        }
    }
}

void TqzDCTDecode::DecodeImage() {
    for (int c = 0; c < FNumComps; ++c) {
        const size_t n = size_t(FCompInfo[c].blocksWide) * FCompInfo[c].blocksHigh * 64;
        // The zeros from calloc are required: progressive scans build on what a block holds, and
        // blocks that no scan reaches must transform to a flat area.
        FCoeffs[c].reset(static_cast<int16_t*>(std::calloc(n, sizeof(int16_t))));
        if (!FCoeffs[c]) {
            Close();
            throw ExOutofMemory();
        }
        AdviseLargeBuffer(FCoeffs[c].get(), n * sizeof(int16_t));
    }
    // Reset has already read the first scan header, hence the scan before the header. The loop
    // ends at the end of the image or data, or at a header that cannot be used, and the picture is
    // made from the scans read until then.
    do {
        ReadScan();
    } while (ReadHeader());
    FWholeFrame = true;
}

// Starts over from the beginning of the stream. Unusable headers raise no exception: the size
// becomes 0 and reads return -1. For a frame that cannot be streamed the decoding of all scans
// happens here, so the call may take long.
void TqzDCTDecode::Reset() {
    if (!FStream) throw ExInvalidStream();
    Close();
    FStarted = true;
    FStream->Reset();
    FInPos = FInEnd = 0;
    FProgressive = FInterleaved = FGotFrame = false;
    FGotJFIFMarker = FGotAdobeMarker = false;
    FWidth = FHeight = FNumComps = 0;
    FOutW = FOutH = 0;
    // The wanted scale is taken over only here, so a change has no effect on a decode under way.
    // Values other than 2, 4 and 8 count as 1.
    FScale = FScaleWanted == 2 || FScaleWanted == 4 || FScaleWanted == 8 ? FScaleWanted : 1;
    FColorXForm = FInitialColorXForm;
    FRestartInterval = 0;
    FQuantDefined.fill(false);
    for (auto& t : FdcHuffTables) t.defined = false;
    for (auto& t : FacHuffTables) t.defined = false;
    FPendingMarker = -1;
    FInputEnded = false;
    FInputBuf = 0;
    FInputBits = 0;
    FNextMCURow = 0;
    FWholeFrame = false;

    FHeaderOk = ReadHeader();
    if (!FHeaderOk) {
        FWidth = FHeight = FNumComps = 0;
        FOutW = FOutH = 0;
        return;
    }
    // Scans of a lone component run block by block whatever its sampling factors say. With both
    // set to 1 an MCU is one block, which matches that order.
    if (FNumComps == 1) FCompInfo[0].hSample = FCompInfo[0].vSample = 1;
    FMaxH = FMaxV = 1;
    for (int c = 0; c < FNumComps; ++c) {
        FMaxH = std::max(FMaxH, FCompInfo[c].hSample);
        FMaxV = std::max(FMaxV, FCompInfo[c].vSample);
    }
    FMCUWidth = FMaxH * 8;
    FMCUHeight = FMaxV * 8;
    // Rounded up, so that a partial MCU at the edge is counted: 100 pixels with 16-pixel MCUs need
    // 7.
    FMCUsWide = (FWidth + FMCUWidth - 1) / FMCUWidth;
    FMCUsHigh = (FHeight + FMCUHeight - 1) / FMCUHeight;
    FOutW = (FWidth + FScale - 1) / FScale;
    FOutH = (FHeight + FScale - 1) / FScale;
    FOutMCUHeight = FMCUHeight / FScale;
    // A component takes of the scale what its plane can: at 1/2 the chroma
    // planes of a 4:2:0 frame are whole-sized already, and are decoded whole.
    auto ownDivisor = [this](int ASample, int AMax) {
        // Finds the largest of 8, 4, 2 and 1 that leaves the plane no coarser than the output, or
        // 1 if none does. At scale 2 with 4:2:0, luma gets 2, and chroma gets 1.
        int d = 8;
        while (d > 1 && d * AMax > FScale * ASample) d /= 2;
        return d;
    };
    for (int c = 0; c < FNumComps; ++c) {
        DCTCompInfo& ci = FCompInfo[c];
        ci.blocksWide = FMCUsWide * ci.hSample;
        ci.blocksHigh = FMCUsHigh * ci.vSample;
        const int dx = ownDivisor(ci.hSample, FMaxH), dy = ownDivisor(ci.vSample, FMaxV);
        ci.blockW = 8 / dx;
        ci.blockH = 8 / dy;
        // Output line y is found in plane line y * yNum / yDen. For 4:2:0 chroma the ratio is 1/2
        // at full scale and 2/2 at scale 2, where nothing needs repeating.
        ci.yNum = FScale * ci.vSample;
        ci.yDen = FMaxV * dy;
        ci.xSame = FScale * ci.hSample == FMaxH * dx;
        FXMap[c].resize(FOutW);
        for (int x = 0; x < FOutW; ++x)
            FXMap[c][x] = static_cast<int>((int64_t(x) * FScale * ci.hSample) / (int64_t(FMaxH) * dx));
    }
    // Reached with -1 only if neither the constructor's argument nor an Adobe marker gave a value.
    // Three components are then transformed unless there is no JFIF marker and the ids are 82, 71
    // and 66; other counts are left as they are.
    if (FColorXForm == -1) {
        if (FNumComps == 3) {
            if (FGotJFIFMarker)
                FColorXForm = 1;
            else if (FCompInfo[0].id == 82 && FCompInfo[1].id == 71 && FCompInfo[2].id == 66)
                FColorXForm = 0;
            else
                FColorXForm = 1;
        } else {
            FColorXForm = 0;
        }
    }
    FInterleaved = FScanInfo.numComps == FNumComps;
    FDone = false;

    // Streaming needs one scan that completes the rows in order. In other frames later scans still
    // add to the first row, so the coefficients of the whole image must be held.
    const bool wholeFrame = FProgressive || !FInterleaved;
    if (!wholeFrame) {
        for (int i = 0; i < FNumComps; ++i) {
            int c = FScanOrder[i];
            // ReadMCURow uses the tables unchecked, so a missing one ends the decode here. The
            // size stays known, but reads return -1.
            if (!TableOk(FScanInfo.dcHuffTable[c], false) || !TableOk(FScanInfo.acHuffTable[c], true)) {
                FDone = true;
                return;
            }
        }
    }
    try {
        for (int c = 0; c < FNumComps; ++c)
            FPlanes[c].assign(size_t(FCompInfo[c].blocksWide) * FCompInfo[c].blockW * FCompInfo[c].vSample *
                                  FCompInfo[c].blockH,
                              0);
        // Room for a full MCU row; EmitMCURow sets FOutEnd lower when the last one is cropped.
        FOut.resize(size_t(FOutW) * FOutMCUHeight * FNumComps);
    } catch (const std::bad_alloc&) {
        Close();
        throw ExOutofMemory();
    }
    if (wholeFrame) {
        DecodeImage();
        return;
    }
    // ReadScan does the same for the other frames. Here the scan header has been read and
    // ReadMCURow continues straight into the coded data.
    FRestartMarker = 0xD0;
    RestartState();
}

// ---------------------------------------------------------------- output

int TqzDCTDecode::LookChar() {
    if (!FStarted) Reset();  // the first read starts decoding
    if (FOutPos == FOutEnd) {
        // Setting FDone makes the end final, so later calls keep returning -1 until a Reset.
        if (FDone || FNextMCURow >= FMCUsHigh) {
            FDone = true;
            return -1;
        }
        if (FWholeFrame) {
            TransformMCURow();
        } else if (!ReadMCURow()) {
            FDone = true;
            FOutPos = FOutEnd = 0;
            return -1;
        }
    }
    return FOut[FOutPos];
}

int TqzDCTDecode::GetChar() {
    int c = LookChar();
    if (c >= 0) ++FOutPos;
    return c;
}

uint32_t TqzDCTDecode::Read(std::span<uint8_t> Buffer) {
    size_t n = 0;
    if (!FStarted) Reset();
    while (n < Buffer.size() && n < UINT32_MAX) {
        // LookChar serves to refill FOut without consuming a byte, so at least one is ready
        // afterwards. A result shorter than Buffer therefore means the output has ended, save for
        // the limit of the 32-bit count.
        if (FOutPos == FOutEnd && LookChar() < 0) break;
        size_t take = std::min({FOutEnd - FOutPos, Buffer.size() - n, size_t(UINT32_MAX) - n});
        std::memcpy(Buffer.data() + n, FOut.data() + FOutPos, take);
        FOutPos += take;
        n += take;
    }
    return static_cast<uint32_t>(n);
}
