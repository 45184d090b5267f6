/*
 * Passes single bytes through from an inner stream while counting them down, and reports the end
 * once a limited view has used up its count.
 */
#include "EmbededStream.h"

#include <limits>

TqzEmbededStream::TqzEmbededStream(TqzStream* AStream, int32_t ALength, bool ALimited)
    : FStream(AStream), FLength(ALength), FLimited(ALimited) {}

uint32_t TqzEmbededStream::Write(std::span<const uint8_t>) { return 0; }

int TqzEmbededStream::LookChar() {
    if (!FStream || (FLimited && FLength <= 0)) return -1;
    return FStream->LookChar();
}

int TqzEmbededStream::GetChar() {
    if (!FStream || (FLimited && FLength <= 0)) return -1;
    // An unlimited view keeps counting down; stop at the floor instead of
    // overflowing.
    if (FLength > std::numeric_limits<int32_t>::min()) --FLength;
    return FStream->GetChar();
}

int64_t TqzEmbededStream::GetPosition() { return FStream ? FStream->GetPosition() : 0; }

// Bulk reads and writes transfer nothing; data comes only through LookChar and GetChar.
uint32_t TqzEmbededStream::Read(std::span<uint8_t>) { return 0; }
