#include "JBIG2IOStream.h"

#include <algorithm>

TqzIOStream::TqzIOStream(Bytes AData, std::shared_ptr<jbig2::TqzJBIG2Budget> ABudget)
    : FData(std::move(AData)), FBudget(std::move(ABudget)) {
    if (!FData) FData = std::make_shared<const std::vector<uint8_t>>();
    if (!FBudget) FBudget = std::make_shared<jbig2::TqzJBIG2Budget>();
    FLength = static_cast<int64_t>(FData->size());
}

TqzIOStream::TqzIOStream(const TqzIOStream& AParent, int64_t AOffset, int64_t ALength)
    : FData(AParent.FData), FBudget(AParent.FBudget) {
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
        if (FBitOffset == 0 && ANob - i >= 8 && FStreamPos < FLength) {
            v = (v << 8) | (*FData)[static_cast<size_t>(FOffset + FStreamPos)];
            ++FStreamPos;
            i += 7;
            continue;
        }
        int b = ReadBit();
        if (b < 0) return -1;
        v = (v << 1) | b;
    }
    return v;
}

int TqzIOStream::ReadByte() { return static_cast<int>(ReadBits(8)); }

uint32_t TqzIOStream::GetBits(int ANob) {
    int64_t v = ReadBits(ANob);
    if (v < 0) throw TqzJBIG2Exception("JBIG2 data ended early");
    return static_cast<uint32_t>(v);
}

void TqzIOStream::SetStreamPos(int64_t APos) {
    FStreamPos = std::clamp<int64_t>(APos, 0, FLength);
    FBitOffset = 0;
}
