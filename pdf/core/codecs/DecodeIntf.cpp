/*
 * Supplies the decoder defaults: every password is refused, and bulk reads loop over the virtual
 * single-byte calls.
 */
#include "DecodeIntf.h"

#include "FillBytes.h"

bool TqzDecode::CheckPassword(TqzEncryptionSettings*, std::string_view) { return false; }

uint32_t TqzDecode::Read(std::span<uint8_t> Buffer) {
    return FillBytes(Buffer, [this] { return GetChar(); });
}

uint32_t TqzDecode::ReadRaw(std::span<uint8_t> Buffer) {
    return FillBytes(Buffer, [this] { return ReadRawChar(); });
}
