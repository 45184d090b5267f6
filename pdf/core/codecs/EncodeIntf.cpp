/*
 * Default encoders that ignore their input and report zero bytes.
 */
#include "EncodeIntf.h"

uint32_t TqzEncodeBase::Write(std::string_view, uint32_t) { return 0; }

uint32_t TqzEncode::Write(TqzStream*, uint32_t) { return 0; }

uint32_t TqzEncode::Write(std::string_view, uint32_t) { return 0; }
