#pragma once
// Hard failures of the byte streams and codecs: a stream that is missing or
// cannot be read as its kind, an allocation that cannot be made and a caller
// buffer that cannot take the bytes.

#include "EVarnello.h"

ORIVANT_DECLARE_EXCEPTION(ExInvalidStream, EVarnello, "Invalid Stream");
ORIVANT_DECLARE_EXCEPTION(ExOutofMemory, EVarnello, "Out of Memory");
ORIVANT_DECLARE_EXCEPTION(ExInvalidBuffer, EVarnello, "Invalid Buffer");
// The compression library reported a failure; its message follows the text.
ORIVANT_DECLARE_EXCEPTION(ExCompressionError, EVarnello, "Compression error ");
