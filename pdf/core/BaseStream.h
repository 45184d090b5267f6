#pragma once
// Base of the streams that are a window on some storage (memory, a file, an
// inner stream). A window is its own base and undecoded stream.

#include "Stream.h"

class TqzBaseStream : public TqzStream {
public:
    TqzStream* GetBaseStream() override { return this; }
    TqzStream* GetUndecodedStream() override { return this; }

    // A new window on the same storage, positioned at AStart; empty when the
    // stream cannot make one.
    virtual TqzRef<TqzBaseStream> MakeSubStream(int64_t AStart, int64_t ALength, bool ALimited) = 0;
    virtual int64_t GetStart() = 0;
    virtual void MoveStart(int64_t Delta) = 0;
};

using TqzBaseStreamRef = TqzRef<TqzBaseStream>;
