#pragma once
// We do not write fax data: the encoder slot of the CCITT stage writes
// nothing and returns 0.

#include "EncodeIntf.h"

class TqzCCITTEncode : public TqzEncode {};
