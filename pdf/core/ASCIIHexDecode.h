#pragma once
// Hexadecimal decoding: pairs of digits give bytes, white space is skipped,
// ">" ends the data (a lone last digit counts as followed by 0, also at the
// end of the input). A character that is not a digit counts as 0.

#include "DecodeIntf.h"
#include "Stream.h"

class TqzASCIIHexDecode : public TqzDecode {
public:
    explicit TqzASCIIHexDecode(TqzStream* AStream) : FStream(AStream) {}

    int LookChar() override;
    int GetChar() override;
    void Reset() override;

private:
    int NextChar();

    TqzStream* FStream;
    int FBuffer = -1;  // the looked-ahead byte
    bool FEof = false;
};
