/*
 * Wraps a platform stream as a COM-style sequential stream, turning exceptions into result codes
 * so that none reaches the caller. Read and Write pass straight through to the wrapped stream,
 * while CopyTo pumps bytes from its current position into another sequential stream.
 */
#include "qzStreamAdpt.h"

#include "PlatformStream.h"

#include <algorithm>
#include <vector>

HRESULT TqzStreamAdapter::Read(std::span<uint8_t> Buffer, uint32_t* Done) {
    try {
        const size_t n = FStream.Read(Buffer);
        if (Done) *Done = static_cast<uint32_t>(n);
        return S_OK;
    } catch (...) {
        if (Done) *Done = 0;
        return E_FAIL;
    }
}

HRESULT TqzStreamAdapter::Write(std::span<const uint8_t> Buffer, uint32_t* Done) {
    try {
        const size_t n = FStream.Write(Buffer);
        if (Done) *Done = static_cast<uint32_t>(n);
        // Done already holds the partial count here, so a caller can see how far a short write
        // got.
        return n == Buffer.size() ? S_OK : E_FAIL;
    } catch (...) {
        if (Done) *Done = 0;
        return E_FAIL;
    }
}

HRESULT TqzStreamAdapter::CopyTo(TqzSequentialStream& stm, uint64_t cb, uint64_t* cbRead, uint64_t* cbWritten) {
    constexpr uint64_t kBuffer = 1u << 20;
    constexpr uint64_t kPass = 0x7FFFFFFF;
    HRESULT result = S_OK;
    uint64_t totalRead = 0, totalWritten = 0;
    try {
        std::vector<uint8_t> buffer(static_cast<size_t>(std::min(cb, kBuffer)));
        // The break on an empty read leaves only the inner loop; this flag stops the outer one,
        // with result still S_OK.
        bool atEnd = false;
        while (cb != 0 && !atEnd && result == S_OK) {
            // For a cb of 5 GiB this gives two full passes and a third of 1073741826 bytes.
            uint64_t budget = std::min(cb, kPass);
            while (budget != 0) {
                const size_t want = static_cast<size_t>(std::min<uint64_t>(budget, buffer.size()));
                const size_t got = FStream.Read(std::span(buffer.data(), want));
                if (got == 0) {
                    atEnd = true;
                    break;
                }
                totalRead += got;
                uint32_t written = 0;
                result = stm.Write(std::span<const uint8_t>(buffer.data(), got), &written);
                totalWritten += written;
                if (result == S_OK && written != got) result = E_FAIL;
                if (result != S_OK) break;
                cb -= got;
                budget -= got;
            }
        }
    } catch (...) {
        // The totals below still cover the pieces finished before the exception.
        result = E_UNEXPECTED;
    }
    if (cbRead) *cbRead = totalRead;
    if (cbWritten) *cbWritten = totalWritten;
    return result;
}
