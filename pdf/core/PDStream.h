#pragma once
// A stream object: its dictionary and its data stream (a window on the file,
// or the decoding chain over it). The data stream is counted and shared with
// clones; the dictionary is shared with clones too and lives as long as the
// last holder.

#include "BaseStream.h"
#include "PDBaseObject.h"
#include "PDObjectSource.h"

#include <memory>
#include <string>

class TqzPDDictionary;

class TqzPDStream : public TqzPDBaseObject {
public:
    TqzPDStream(TqzStreamRef AStream, std::shared_ptr<TqzPDDictionary> ADict, uint32_t AObjNumber,
                uint32_t AGenNumber);
    TqzPDStream(TqzStreamRef AStream, std::shared_ptr<TqzPDDictionary> ADict);
    // An empty stream object with an empty dictionary.
    explicit TqzPDStream(TqzPDObjectSource* AParentDoc);
    ~TqzPDStream() override;

    bool IsStream() const override { return true; }
    // Shares the data stream and the dictionary.
    TqzPDObjectPtr Clone() override;
    // Shares the source's base data stream and copies its dictionary.
    void Assign(TqzPDBaseObject* ASourceObj) override;
    // Data without a filter are compressed with Flate; changed data whose
    // filters decode without loss are decoded and compressed with Flate;
    // any other data are written as read, with their /Filter and /DecodeParms.

    TqzPDDictionary* GetDict() const { return FDict.get(); }
    const std::shared_ptr<TqzPDDictionary>& GetSharedDict() const { return FDict; }
    void SetDict(std::shared_ptr<TqzPDDictionary> ADict);
    TqzStream* GetStream() const { return FStream.get(); }
    void SetStream(TqzStreamRef AStream) { FStream = std::move(AStream); }
    bool Isof(std::string_view ADictType) const;
    TqzPDObjectSource* GetParentDoc() const { return FParentDoc; }
    void SetParentDoc(TqzPDObjectSource* Value) { FParentDoc = Value; }

    // Pass-through to the data stream (-1 / 0 / nothing without one).
    int GetChar();
    int LookChar();
    // Any failure of the data stream raises ExInvalidStream.
    void Reset();
    void Close();
    int64_t GetPosition();
    void SetPosition(int64_t Offset, TSeekOrigin Origin);
    uint32_t Read(std::span<uint8_t> Buffer);
    uint32_t Read(std::string& Buffer, uint32_t Count);
    uint32_t Write(std::span<const uint8_t> Buffer);
    uint32_t Write(std::string_view Buffer);
    // The next line, followed by zero bytes up to Count characters.
    std::string ReadLine(int32_t Count);
    // Window operations, when the data stream is a window.
    int64_t GetStart();
    void MoveStart(int64_t Delta);
    // A new stream object over a window of the same storage, with ADict;
    // nullptr when the data stream is not a window.
    std::unique_ptr<TqzPDStream> MakeSubStream(int64_t AStart, int64_t ALength, bool ALimited,
                                               std::shared_ptr<TqzPDDictionary> ADict);

private:
    friend void AssignPDObject(TqzPDBaseObject*, TqzPDBaseObject*, int);
    void AssignFrom(TqzPDBaseObject* ASourceObj, int ADepth);
    TqzBaseStream* Window() const;

    TqzStreamRef FStream;
    std::shared_ptr<TqzPDDictionary> FDict;
    TqzPDObjectSource* FParentDoc = nullptr;
};
