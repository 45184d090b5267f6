/*
 * Rewinds the inner stream, reads it in chunks and regroups the bytes into fours for EncodeGroup.
 * Bytes that do not fill a group wait in group until the next read, so short reads do not change
 * the text. The end mark is written even when there was no data.
 */
#include "ASCII85Encode.h"

#include "PDBaseExceptions.h"

#include <algorithm>
#include <array>
#include <string>

namespace {

void EncodeGroup(const std::array<uint8_t, 4>& bytes, int n, std::string& out) {
    uint32_t value = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) |
                     (uint32_t(bytes[2]) << 8) | bytes[3];
    // A short group of zeros is spelled out, since "z" would decode to four bytes.
    if (n == 4 && value == 0) {
        out.push_back('z');
        return;
    }
    char digits[5];
    for (int i = 4; i >= 0; --i) {
        digits[i] = static_cast<char>(value % 85 + 33);
        value /= 85;
    }
    out.append(digits, static_cast<size_t>(n + 1));
}

}  // namespace

uint32_t TqzASCII85Encode::Write(TqzStream* OutStream, uint32_t Count) {
    if (!FStream || !OutStream) throw ExInvalidStream();
    FStream->Reset();
    std::array<uint8_t, 4> group{};
    int pending = 0;
    uint64_t total = 0;
    uint32_t written = 0;
    std::array<uint8_t, 1024> chunk;
    std::string out;
    for (;;) {
        size_t want = chunk.size();
        // Once total reaches Count, want is 0 and the loop ends before another read.
        if (Count > 0) want = std::min<uint64_t>(want, Count - total);
        if (want == 0) break;
        uint32_t got = FStream->Read(std::span<uint8_t>(chunk.data(), want));
        if (got == 0) break;
        total += got;
        out.clear();
        for (uint32_t i = 0; i < got; ++i) {
            group[static_cast<size_t>(pending++)] = chunk[i];
            if (pending == 4) {
                EncodeGroup(group, 4, out);
                pending = 0;
            }
        }
        written += OutStream->Write(std::string_view(out));
    }
    out.clear();
    if (pending > 0) {
        // Clears bytes left over from the previous group, which would otherwise enter the value.
        std::fill(group.begin() + pending, group.end(), uint8_t(0));
        EncodeGroup(group, pending, out);
    }
    out += "~>";
    written += OutStream->Write(std::string_view(out));
    return written;
}
