#pragma once
// Fax coding of bilevel pictures for the CCITTFaxDecode filter: the
// one-dimensional scheme of ITU-T T.4 (K = 0: every row as alternating
// white and black runs, starting with a white one, no EOL codes, rows not
// byte-aligned) and the two-dimensional scheme of ITU-T T.6 (K = -1: every
// row coded against the row above, the first against an imaginary white
// row, the data closed by the end-of-facsimile-block code). The last byte
// is padded with zero bits.
//
// The filter stage itself keeps an encoder that writes nothing: fax data
// need the picture's width, which a byte stream does not carry, so pictures
// are coded whole through CCITTEncodeRows.

#include "EncodeIntf.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

class TqzCCITTEncode : public TqzEncode {};

// Codes ARowCount rows of AColumns pixels held packed, eight pixels a byte,
// most significant bit first, 1 = black, each row starting ARowStride bytes
// after the one before. AK below 0 selects the two-dimensional scheme, any
// other value the one-dimensional one. Rows the data do not hold, and
// columns below 1, give empty data.
std::string CCITTEncodeRows(std::span<const uint8_t> ARows, int32_t AColumns, int32_t ARowCount,
                            size_t ARowStride, int32_t AK);
