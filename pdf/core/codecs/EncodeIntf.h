#pragma once
// The encoding side of a filter stream: it turns the data of its own inner
// stream (or a buffer) into the filter's encoded form.

#include "qzObject.h"

#include <cstdint>
#include <string_view>

class TqzStream;

class TqzEncodeBase : public TqzObject {
public:
    // Encodes the data of the encoder's inner stream into OutStream; returns
    // a byte count.
    virtual uint32_t Write(TqzStream* OutStream, uint32_t Count) = 0;
    // Encodes the first Count bytes of Buffer.
    virtual uint32_t Write(std::string_view Buffer, uint32_t Count);
};

// An encoder that writes nothing: the slot of filters we only decode.
class TqzEncode : public TqzEncodeBase {
public:
    uint32_t Write(TqzStream* OutStream, uint32_t Count) override;
    uint32_t Write(std::string_view Buffer, uint32_t Count) override;
};
