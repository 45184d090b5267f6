#pragma once
// ASCII base-85 decoding: groups of five characters "!".."u" give four
// bytes, "z" gives four zero bytes, "~" ends the data. White space is
// skipped anywhere; other characters are not checked and count with their
// value minus 33. A last short group (ended by "~" or by the end of the
// input) is padded with "u" and gives one byte less than its characters.

#include "DecodeIntf.h"
#include "Stream.h"

#include <array>

class TqzASCII85Decode : public TqzDecode {
public:
    explicit TqzASCII85Decode(TqzStream* AStream) : FStream(AStream) {}

    int LookChar() override;
    int GetChar() override;
    int64_t GetPosition() override;
    void Reset() override;

private:
    bool NextGroup();
    int NextChar();

    TqzStream* FStream;
    std::array<uint8_t, 4> FBinaryIn{};
    int FIndex = 0;  // next byte of FBinaryIn to deliver
    int FN = 0;      // valid bytes in FBinaryIn
    bool FEof = false;
};
