#pragma once
// The bit reader every JBIG2 class reads through: a window on the encoded
// bytes held in memory, read most significant bit first. Windows on the same
// bytes share them and the image's work budget.
//
// The Read* forms return -1 at the end of the window; the Get* forms raise
// TqzJBIG2Exception there (headers and Huffman codes, where a short read
// cannot be decoded on).

#include "JBIG2Error.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class TqzIOStream {
public:
    using Bytes = std::shared_ptr<const std::vector<uint8_t>>;

    // A window on all of AData.
    TqzIOStream(Bytes AData, std::shared_ptr<jbig2::TqzJBIG2Budget> ABudget);
    // A window of ALength bytes starting AOffset bytes into AParent's window,
    // cut to what AParent's window holds.
    TqzIOStream(const TqzIOStream& AParent, int64_t AOffset, int64_t ALength);

    int ReadBit();
    // ANob (0 to 32) bits as an unsigned value; -1 when the window ends first.
    int64_t ReadBits(int ANob);
    int ReadByte();
    // 2, 4 and 8 bytes big-endian from the current bit (no alignment
    // first); -1 when the window ends first.
    int64_t ReadInt16();
    int64_t ReadInt32();
    int64_t ReadInt64();
    // Up to ALen bytes from the current byte into ABuff at AOff, never past
    // the window end (nor past ABuff); the bit offset is kept. The count
    // read, or -1 at the window end.
    int64_t Read(std::span<uint8_t> ABuff, int64_t AOff, int64_t ALen);
    uint32_t GetBits(int ANob);
    int GetBit() { return static_cast<int>(GetBits(1)); }
    uint8_t GetU8() { return static_cast<uint8_t>(GetBits(8)); }
    uint16_t GetU16() { return static_cast<uint16_t>(GetBits(16)); }
    uint32_t GetU32() { return GetBits(32); }
    int8_t GetS8() { return static_cast<int8_t>(GetU8()); }
    int32_t GetS32() { return static_cast<int32_t>(GetU32()); }
    // To the start of the next byte when inside one.
    void SkipBits() {
        if (FBitOffset) {
            FBitOffset = 0;
            ++FStreamPos;
        }
    }
    // AN bytes on (clamped to the window); the bit offset is kept.
    void SkipBytes(int64_t AN) { Seek(1, AN); }
    // From the window start (AOrigin 0), the current position (1) or back
    // from the window end (2); the result is clamped to the window and the
    // bit offset is kept.
    void Seek(int AOrigin, int64_t AOffset);
    // Byte position within the window (bits of a partly read byte not counted).
    int64_t GetStreamPos() const { return FStreamPos; }
    int64_t GetStreamPosition() const { return FStreamPos; }
    void SetStreamPos(int64_t APos);
    int64_t GetLength() const { return FLength; }
    bool AtEnd() const { return FStreamPos >= FLength; }
    // The window's bytes.
    std::span<const uint8_t> Window() const {
        return std::span<const uint8_t>(FData->data() + FOffset, static_cast<size_t>(FLength));
    }
    // The window's absolute start in the shared bytes.
    int64_t GetOffset() const { return FOffset; }
    const Bytes& Data() const { return FData; }
    jbig2::TqzJBIG2Budget& Budget() const { return *FBudget; }
    const std::shared_ptr<jbig2::TqzJBIG2Budget>& SharedBudget() const { return FBudget; }

private:
    Bytes FData;
    std::shared_ptr<jbig2::TqzJBIG2Budget> FBudget;
    int64_t FOffset = 0;
    int64_t FLength = 0;
    int64_t FStreamPos = 0;
    int FBitOffset = 0;
};
