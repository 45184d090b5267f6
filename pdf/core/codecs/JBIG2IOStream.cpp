/*
 * Reads bits and bytes from a window on a shared, constant buffer. The position is a byte index
 * plus a bit offset: bit reads move both, while Read and Seek move only the byte index. A child
 * window shares its parent's buffer and budget but has its own position, so reading it leaves the
 * parent where it was.
 */
#include "JBIG2IOStream.h"

#include <algorithm>
#include <climits>

TqzIOStream::TqzIOStream(Bytes AData, std::shared_ptr<jbig2::TqzJBIG2Budget> ABudget)
    : FData(std::move(AData)), FBudget(std::move(ABudget)) {
    // Replacing null pointers here lets the other methods dereference both members without a
    // check.
    if (!FData) FData = std::make_shared<const std::vector<uint8_t>>();
    if (!FBudget) FBudget = std::make_shared<jbig2::TqzJBIG2Budget>();
    FLength = static_cast<int64_t>(FData->size());
}

TqzIOStream::TqzIOStream(const TqzIOStream& AParent, int64_t AOffset, int64_t ALength)
    : FData(AParent.FData), FBudget(AParent.FBudget) {
    // AOffset counts from the parent's window start, not its read position, and is clamped first
    // so the remaining length cannot be negative. In a 10-byte parent, offset 8 and length 5 give
    // 2 bytes.
    AOffset = std::clamp<int64_t>(AOffset, 0, AParent.FLength);
    ALength = std::clamp<int64_t>(ALength, 0, AParent.FLength - AOffset);
    FOffset = AParent.FOffset + AOffset;
    FLength = ALength;
}

int TqzIOStream::ReadBit() {
    if (FStreamPos >= FLength) return -1;
    int bit = ((*FData)[static_cast<size_t>(FOffset + FStreamPos)] >> (7 - FBitOffset)) & 1;
    if (++FBitOffset == 8) {
        FBitOffset = 0;
        ++FStreamPos;
    }
    return bit;
}

int64_t TqzIOStream::ReadBits(int ANob) {
    int64_t v = 0;
    for (int i = 0; i < ANob; ++i) {
        // Whole bytes are taken at once, but only on a byte boundary; the loop's own ++i supplies
        // the eighth bit.
        if (FBitOffset == 0 && ANob - i >= 8 && FStreamPos < FLength) {
            v = (v << 8) | (*FData)[static_cast<size_t>(FOffset + FStreamPos)];
            ++FStreamPos;
            i += 7;
            continue;
        }
        int b = ReadBit();
        // The bits read before the end stay consumed.
        if (b < 0) return -1;
        v = (v << 1) | b;
    }
    return v;
}

int TqzIOStream::ReadByte() { return static_cast<int>(ReadBits(8)); }

namespace {
int64_t ReadBytesBigEndian(TqzIOStream& AStream, int ACount) {
    uint64_t v = 0;
    for (int i = 0; i < ACount; ++i) {
        const int b = AStream.ReadByte();
        if (b < 0) return -1;
        v = v << 8 | uint64_t(b);
    }
    return static_cast<int64_t>(v);
}
}  // namespace

int64_t TqzIOStream::ReadInt16() { return ReadBytesBigEndian(*this, 2); }
int64_t TqzIOStream::ReadInt32() { return ReadBytesBigEndian(*this, 4); }
int64_t TqzIOStream::ReadInt64() { return ReadBytesBigEndian(*this, 8); }

int64_t TqzIOStream::Read(std::span<uint8_t> ABuff, int64_t AOff, int64_t ALen) {
    if (FStreamPos >= FLength) return -1;
    if (AOff < 0 || ALen <= 0 || AOff >= int64_t(ABuff.size())) return 0;
    const int64_t n = std::min({ALen, FLength - FStreamPos, int64_t(ABuff.size()) - AOff});
    std::copy_n(FData->data() + FOffset + FStreamPos, size_t(n), ABuff.data() + AOff);
    FStreamPos += n;
    return n;
}

void TqzIOStream::Seek(int AOrigin, int64_t AOffset) {
    const int64_t base = AOrigin == 1 ? FStreamPos : AOrigin == 2 ? FLength : 0;
    int64_t pos = 0;
    // Offsets far outside the window only need to land beyond its edge.
    const int64_t delta = AOrigin == 2 ? (AOffset == INT64_MIN ? INT64_MAX : -AOffset) : AOffset;
    if (__builtin_add_overflow(base, delta, &pos)) pos = delta < 0 ? 0 : FLength;
    FStreamPos = std::clamp<int64_t>(pos, 0, FLength);
}

uint32_t TqzIOStream::GetBits(int ANob) {
    int64_t v = ReadBits(ANob);
    if (v < 0) throw TqzJBIG2Exception("JBIG2 data ended early");
    return static_cast<uint32_t>(v);
}

void TqzIOStream::SetStreamPos(int64_t APos) {
    FStreamPos = std::clamp<int64_t>(APos, 0, FLength);
    // Unlike Seek, this lands on a byte boundary.
    FBitOffset = 0;
}
