#pragma once
// One save's object output: PDF syntax into a buffered output stream, the
// cross-reference entries of the objects written, and the walk along
// references. The values know nothing of output: the writer walks their
// kinds and writes each one's syntax (strings encrypted for the object being
// written, references pointed at the output's numbers, stream data
// re-encoded or copied).
//
// Numbering: a full save gives every object it reaches the next free number
// of the save's cross-reference (1, 2, ... in the order they are found); the
// document's objects are not touched, the new numbers live in this writer's
// table. An incremental save writes objects under their own numbers.
//
// The walk is a work list: an object's references are numbered when the
// object is written and the objects behind them are queued, so a chain of any
// length costs no stack. A reference to an object that does not exist is
// written as null (its number could belong to another object in the output).

#include "CryptOutput.h"
#include "PDBaseObject.h"
#include "PDObjectSource.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TqzPDArray;
class TqzPDDictionary;
class TqzPDIndirectRef;
class TqzPDStream;
class TqzPDString;
class TqzPDXRef;
class TqzStream;

class TqzPDObjectWriter {
public:
    enum class TNumbering { Renumber, Keep };

    // AOut is written at its current position. ADoc resolves references
    // (nullptr: references are written as they are).
    TqzPDObjectWriter(TqzStream* AOut, TqzPDXRef* AXRef, TqzPDObjectSource* ADoc, TNumbering ANumbering,
                      bool AOnlyChanged);

    // Writes AObject in PDF syntax at AOut's position, in clear; returns
    // the bytes written. An indirect object takes the next number of AXRef
    // and its entry there, and the objects it refers to that were not
    // written yet follow it, numbered the same way (references resolve
    // through AXRef's document). AOnlyChanged writes the object under its
    // own number, and only when it changed. Commands, end-of-input and
    // error tokens write nothing. A nil AOut raises ExInvalidStream.
    static uint32_t WriteObject(TqzPDBaseObject& AObject, TqzStream* AOut, bool AOnlyChanged, TqzPDXRef* AXRef);
    ~TqzPDObjectWriter();
    TqzPDObjectWriter(const TqzPDObjectWriter&) = delete;
    TqzPDObjectWriter& operator=(const TqzPDObjectWriter&) = delete;

    void SetCrypt(TqzPDOutputCrypt ACrypt) { FCrypt = std::move(ACrypt); }
    const TqzPDOutputCrypt& GetCrypt() const { return FCrypt; }
    // The document object written in clear (the encryption dictionary).
    void SetClearObject(uint32_t AObjNum) { FClearObject = AObjNum; }
    // The object whose key encrypts what is written outside WriteIndirect.
    void SetCurrentObject(uint32_t ANumber, uint32_t AGen) {
        FCurrent = {ANumber, AGen, false, false, FRoomObject != 0 && ANumber == FRoomObject};
    }
    // The reserved signature dictionary: a name of spaces only in it is the
    // room the signature is later written into in place, so it is written as
    // raw spaces there (and escaped everywhere else, where it is a name).
    void SetRoomObject(uint32_t AObjNum) { FRoomObject = AObjNum; }

    // ---- output
    void Put(std::string_view AText);
    void Put(char AChar) { Put(std::string_view(&AChar, 1)); }
    void PutInt(int64_t AValue);
    // Position in the output stream (offsets of cross-reference entries).
    int64_t Position() const { return FBase + FFlushed + static_cast<int64_t>(FBuffer.size()); }
    // Hands the buffered bytes to the output stream; ExFileWriteError when
    // the stream takes fewer than it was given.
    void Flush();
    // Bytes put since the writer was made.
    uint64_t Written() const { return FFlushed + FBuffer.size(); }

    // ---- objects
    // Writes AObject (indirect: with its frame, under the number the
    // numbering gives it) and then every object reached from it that was not
    // written yet. Returns the output number of AObject (0 for a direct one).
    uint32_t WriteRoot(TqzPDBaseObject* AObject);
    // The output number of the document's object AOldNumber, queued to be
    // written when it was not yet; 0 when the object does not exist.
    uint32_t NumberFor(uint32_t AOldNumber);
    // Writes what NumberFor queued.
    void DrainQueue();
    // Writes one indirect object with its frame under ANumber, AGen.
    // AClear: nothing in it is encrypted (the encryption dictionary).
    void WriteIndirect(TqzPDBaseObject* AObject, uint32_t ANumber, uint32_t AGen, bool AClear = false);
    bool IsWritten(uint32_t AOldNumber) const;
    // Where the body of the object written under output number N began
    // (right after its "obj" line); -1 when it was not written.
    int64_t BodyOffset(uint32_t ANumber) const;

    // ---- what bodies use
    // A direct value inside the object being written.
    void WriteValue(TqzPDBaseObject* AValue);
    void WriteName(std::string_view AName);
    void WriteString(const TqzPDString& AString);
    void WriteReference(const TqzPDIndirectRef& ARef);
    // "<<", the entries but those ASkip accepts, AExtra's output, ">>".
    void WriteDictionary(TqzPDDictionary& ADict, const std::function<bool(std::string_view)>& ASkip = {},
                         const std::function<void()>& AExtra = {});
    void WriteArray(TqzPDArray& AArray);
    // /Filter and /DecodeParms without their leading /Crypt stage.
    void WriteFiltersAfterCrypt(TqzPDDictionary& ADict);
    void WriteStream(TqzPDStream& AStream);

    // Whether AObject or anything directly inside it changed since it was read.
    static bool IsDeepChanged(TqzPDBaseObject* AObject);

private:
    // The object's syntax without number and frame, by its kind.
    void WriteBody(TqzPDBaseObject& AObject);

    struct TCurrent {
        uint32_t Number = 0;  // output number of the object being written
        uint32_t Gen = 0;
        bool Clear = false;   // nothing in it is encrypted
        bool Metadata = false;
        bool Room = false;    // the reserved signature dictionary
    };
    bool ShouldEncrypt() const { return FCrypt.Enabled && !FCurrent.Clear; }

    TqzStream* FOut;
    TqzPDXRef* FXRef;
    TqzPDObjectSource* FDoc;
    TNumbering FNumbering;
    bool FOnlyChanged;
    TqzPDOutputCrypt FCrypt;
    uint32_t FClearObject = 0;
    uint32_t FRoomObject = 0;

    std::string FBuffer;
    int64_t FBase = 0;
    uint64_t FFlushed = 0;
    int FDepth = 0;

    TCurrent FCurrent;
    std::vector<uint32_t> FNewNumber;     // old number -> output number (0: none yet)
    std::vector<uint8_t> FWrittenOld;     // old numbers written or queued
    std::vector<int64_t> FBodyOffsets;    // output number -> body offset
    std::deque<uint32_t> FQueue;          // old numbers waiting to be written
};
