#pragma once
// The streams of a page's /Contents array read as the one content stream
// they are: a token, an array, a string or an inline image that one stream
// begins runs on into the next. Between two streams the reader gives one
// space, so the end of a stream always ends a number, a name or an
// operator (as peers read such pages). Each stream is decoded only when
// the reader reaches it and closed when it moves past it, so the page's
// data are never held whole.

#include "Stream.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class TqzPDBaseObject;

class TqzPDJoinedContents : public TqzStream {
public:
    using TqzStream::Read;
    using TqzStream::Write;

    // AParts: the page's content streams in order (not owned); entries that
    // are not streams are passed over.
    explicit TqzPDJoinedContents(std::vector<TqzPDBaseObject*> AParts);
    ~TqzPDJoinedContents() override;

    int LookChar() override;
    int GetChar() override;
    // Bytes given so far, separators included.
    int64_t GetPosition() override { return FPos; }
    int64_t GetSize() override { return -1; }
    // Back to the first stream.
    void Reset() override;
    // Only a move to the start (Reset) is possible.
    void SetPosition(int64_t APosition, TSeekOrigin ADirection) override;
    uint32_t Write(std::span<const uint8_t>) override { return 0; }
    TqzStream* GetBaseStream() override { return this; }
    TqzStream* GetUndecodedStream() override { return this; }
    TqzStreamType GetType() override { return stWeird; }
    void Close() override;

    // The stream being read, nullptr once all are read.
    const TqzPDBaseObject* GetCurrent() const { return FData ? FParts[FPart] : nullptr; }
    // The stream (its index in AParts) that holds the byte before
    // APosition, a position this reader gave; 0 for the start.
    size_t PartAt(int64_t APosition) const;

private:
    // Makes FPart the first readable stream at or after AIndex.
    void OpenPart(size_t AIndex);
    // Past the end of the stream being read: the separator, then the next.
    void Advance();

    std::vector<TqzPDBaseObject*> FParts;
    size_t FPart = 0;
    TqzStream* FData = nullptr;  // decoded data of FParts[FPart], owned by its stream object
    bool FSeparator = false;     // the space between two streams is next
    bool FStartPending = false;  // the first byte of FPart is still to come
    int64_t FPos = 0;
    // Where each stream reached so far begins (its first byte's position), in order.
    std::vector<std::pair<int64_t, size_t>> FStarts;
};
