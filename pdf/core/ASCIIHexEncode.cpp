/*
 * Turns the bytes of the inner stream into hex text, passed on in pieces of about 4096 characters.
 * Empty input still gives the end mark.
 */
#include "ASCIIHexEncode.h"

#include "PDBaseExceptions.h"

#include <string>

uint32_t TqzASCIIHexEncode::Write(TqzStream* OutStream, uint32_t Count) {
    if (!FStream || !OutStream) throw ExInvalidStream();
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    uint32_t written = 0;
    uint64_t done = 0;
    for (int c = -1; Count == 0 || done < Count; ++done) {
        c = FStream->GetChar();
        if (c < 0) break;
        // The break comes before byte 65, 129 and so on, so exactly 64 bytes get none.
        if (done > 0 && done % 64 == 0) out.push_back('\r');
        out.push_back(kDigits[c >> 4]);
        out.push_back(kDigits[c & 15]);
        if (out.size() >= 4096) {
            written += OutStream->Write(std::string_view(out));
            out.clear();
        }
    }
    out.push_back('>');
    written += OutStream->Write(std::string_view(out));
    return written;
}
