#pragma once
// A sequential byte stream with COM-style results (what picture recorders
// write into), and the adapter that offers one of our platform streams that
// way. The adapter never owns the stream it wraps.

#include <cstdint>
#include <span>

class TqzPlatformStream;

using HRESULT = int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);

class TqzSequentialStream {
public:
    virtual ~TqzSequentialStream() = default;
    // The count done goes to Done when given.
    virtual HRESULT Read(std::span<uint8_t> Buffer, uint32_t* Done) = 0;
    virtual HRESULT Write(std::span<const uint8_t> Buffer, uint32_t* Done) = 0;
};

class TqzStreamAdapter : public TqzSequentialStream {
public:
    explicit TqzStreamAdapter(TqzPlatformStream& AStream) : FStream(AStream) {}

    HRESULT Read(std::span<uint8_t> Buffer, uint32_t* Done) override;
    HRESULT Write(std::span<const uint8_t> Buffer, uint32_t* Done) override;
    // Copies up to cb bytes from the wrapped stream's position into stm, in
    // passes through a buffer of at most 1 MiB; ends early, successfully, at
    // the end of the data. A write that reports success but takes fewer
    // bytes than offered is E_FAIL; any failure of stm ends the copy with
    // its result; an exception gives E_UNEXPECTED. The totals go to cbRead
    // and cbWritten when given.
    HRESULT CopyTo(TqzSequentialStream& stm, uint64_t cb, uint64_t* cbRead, uint64_t* cbWritten);

private:
    TqzPlatformStream& FStream;
};
