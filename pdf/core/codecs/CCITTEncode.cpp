#include "CCITTEncode.h"

#include "CCITTCodes.h"

#include <algorithm>
#include <vector>

namespace {

// Collects codes most significant bit first.
class TBitWriter {
public:
    void Put(uint32_t ABits, int ALength) {
        FAcc = (FAcc << ALength) | (ABits & ((1u << ALength) - 1));
        FCount += ALength;
        while (FCount >= 8) {
            FCount -= 8;
            FOut.push_back(static_cast<char>((FAcc >> FCount) & 0xFF));
        }
    }
    void Put(ccitt::TCodeWord ACode) { Put(ACode.Bits, ACode.Length); }
    // Zero bits up to the next byte.
    std::string Finish() {
        if (FCount > 0) Put(0, 8 - FCount);
        return std::move(FOut);
    }

private:
    uint64_t FAcc = 0;
    int FCount = 0;
    std::string FOut;
};

// A run of any length: the 2560 code as often as needed, a make-up code,
// then the terminating code.
void PutRun(TBitWriter& AOut, bool AWhite, int32_t ALength) {
    while (ALength > 2559) {
        AOut.Put(ccitt::RunCode(AWhite, 2560));
        ALength -= 2560;
    }
    if (ALength > 63) {
        AOut.Put(ccitt::RunCode(AWhite, ALength / 64 * 64));
        ALength %= 64;
    }
    AOut.Put(ccitt::RunCode(AWhite, ALength));
}

bool Black(const uint8_t* ARow, int32_t AX) { return (ARow[AX >> 3] >> (7 - (AX & 7))) & 1; }

// The changing elements of a row: every position whose pixel differs from
// the one before (the pixel before the first counts as white), so even
// entries turn to black and odd ones to white; then the width twice, which
// ends every search.
void FindChanges(const uint8_t* ARow, int32_t AColumns, std::vector<int32_t>& AChanges) {
    AChanges.clear();
    bool colour = false;
    for (int32_t x = 0; x < AColumns; ++x) {
        // Whole bytes of the current colour are skipped at once.
        if ((x & 7) == 0 && x + 8 <= AColumns && ARow[x >> 3] == (colour ? 0xFF : 0x00)) {
            x += 7;
            continue;
        }
        if (Black(ARow, x) != colour) {
            AChanges.push_back(x);
            colour = !colour;
        }
    }
    AChanges.push_back(AColumns);
    AChanges.push_back(AColumns);
}

// The first changing element right of APosition (at or right of 0 when
// APosition is -1) whose index has the parity AParity (0: turns to black);
// the width when there is none.
int32_t NextChange(const std::vector<int32_t>& AChanges, size_t& AIndex, int32_t APosition, int AParity) {
    // a0 only moves right, but a search for the other parity may have
    // stepped over elements right of the new a0: go back to them first.
    while (AIndex > 0 && AChanges[AIndex - 1] > APosition) --AIndex;
    while (AIndex + 2 < AChanges.size() && (AChanges[AIndex] <= APosition || int(AIndex & 1) != AParity)) ++AIndex;
    return AIndex + 2 < AChanges.size() ? AChanges[AIndex] : AChanges.back();
}

void EncodeTwoDimRow(TBitWriter& AOut, const std::vector<int32_t>& ACur, const std::vector<int32_t>& ARef,
                     int32_t AColumns) {
    int32_t a0 = -1;
    bool white = true;  // the colour at a0
    size_t ci = 0, ri = 0;
    while (a0 < AColumns) {
        const int want = white ? 0 : 1;  // parity of an element that leaves a0's colour
        const int32_t a1 = NextChange(ACur, ci, a0, want);
        const int32_t b1 = NextChange(ARef, ri, a0, want);
        const int32_t b2 = ri + 1 < ARef.size() ? ARef[ri + 1] : AColumns;
        if (b2 < a1) {
            AOut.Put(ccitt::ModeCode(ccitt::mdPass));
            a0 = b2;
            continue;
        }
        const int32_t d = a1 - b1;
        if (d >= -3 && d <= 3) {
            static constexpr ccitt::TMode kVertical[] = {ccitt::mdVL3, ccitt::mdVL2, ccitt::mdVL1, ccitt::mdV0,
                                                         ccitt::mdVR1, ccitt::mdVR2, ccitt::mdVR3};
            AOut.Put(ccitt::ModeCode(kVertical[d + 3]));
            a0 = a1;
            white = !white;
            continue;
        }
        const int32_t a2 = ci + 1 < ACur.size() ? ACur[ci + 1] : AColumns;
        AOut.Put(ccitt::ModeCode(ccitt::mdHorizontal));
        PutRun(AOut, white, a1 - std::max(a0, 0));
        PutRun(AOut, !white, a2 - a1);
        a0 = a2;
    }
}

}  // namespace

std::string CCITTEncodeRows(std::span<const uint8_t> ARows, int32_t AColumns, int32_t ARowCount,
                            size_t ARowStride, int32_t AK) {
    if (AColumns < 1 || ARowCount < 0) return {};
    const size_t rowBytes = (static_cast<size_t>(AColumns) + 7) / 8;
    if (ARowStride < rowBytes) return {};
    if (ARowCount > 0 && ARows.size() < ARowStride * static_cast<size_t>(ARowCount - 1) + rowBytes) return {};

    TBitWriter out;
    std::vector<int32_t> cur, ref;
    if (AK >= 0) {
        for (int32_t y = 0; y < ARowCount; ++y) {
            FindChanges(ARows.data() + ARowStride * static_cast<size_t>(y), AColumns, cur);
            int32_t start = 0;
            bool white = true;
            for (size_t i = 0; i + 1 < cur.size(); ++i) {
                PutRun(out, white, cur[i] - start);
                start = cur[i];
                white = !white;
                if (start == AColumns) break;
            }
        }
        return out.Finish();
    }
    ref = {AColumns, AColumns};  // the imaginary white row
    for (int32_t y = 0; y < ARowCount; ++y) {
        FindChanges(ARows.data() + ARowStride * static_cast<size_t>(y), AColumns, cur);
        EncodeTwoDimRow(out, cur, ref, AColumns);
        std::swap(cur, ref);
    }
    // End of facsimile block: two EOL codes.
    out.Put(1, 12);
    out.Put(1, 12);
    return out.Finish();
}
