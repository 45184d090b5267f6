#pragma once
// Hard failures of the security handler's ciphers.

#include "EVarnello.h"

ORIVANT_DECLARE_EXCEPTION(ExInvalidKeyLen, EVarnello, "RC4: Invalid key length");
