#pragma once
// Builds complete objects (arrays, dictionaries, streams, references) from
// the tokens of a lexer, looking two tokens ahead: "N G R" is a reference,
// a dictionary followed by "stream" a stream object. Malformed input gives
// error tokens, never exceptions; containers nest at most kPDMaxNesting deep.

#include "CryptSettings.h"
#include "PDBaseObject.h"
#include "PDDictionary.h"
#include "PDLexer.h"

#include <memory>
#include <string_view>
#include <vector>

class TqzPDXRef;
class TqzPDString;

class TqzPDParser : public TqzObject {
public:
    // Takes the lexer, resets its stream and reads the first two tokens.
    // AXRef may be null (no document: references stay unresolved, nothing
    // is decrypted).
    TqzPDParser(TqzPDXRef* AXRef, std::unique_ptr<TqzPDLexer> ALexer, bool AAllowStreams);
    ~TqzPDParser() override;

    // The next complete object; the caller owns it. A non-empty AFileKey
    // asks for decryption of strings (and streams) with AObjNum and AGenNum
    // as key numbers, when the document is encrypted.
    TqzPDObjectPtr GetObject(std::string_view AFileKey = {},
                             TqzCryptAlgorithm AEncryptAlg = TqzCryptAlgorithm::cryptRC4,
                             int32_t AKeyLength = 0, uint32_t AObjNum = 0, uint32_t AGenNum = 0);
    int64_t GetPosition();
    // Where the last object GetObject gave ends in the lexer's stream (the
    // lexer itself reads two tokens further).
    int64_t GetLastEnd() const { return FLastEnd; }
    TqzStream* GetStream();
    TqzPDLexer* GetLexer() const { return FLexer.get(); }

private:
    struct TRequest {
        bool DecryptStrings;
        bool DecryptStreams;
        uint32_t ObjNum;
        uint32_t GenNum;
    };
    // Decrypts every string inside AObject (dictionaries, arrays and a
    // stream's dictionary) in place.
    void DecryptStrings(TqzPDBaseObject* AObject, const TRequest& AReq, int ADepth);
    std::string DecryptBytes(const TqzPDString& AString, const TRequest& AReq);
    TqzPDObjectPtr ReadObject(const TRequest& AReq, int ADepth);
    TqzPDObjectPtr ReadArray(const TRequest& AReq, int ADepth);
    TqzPDObjectPtr ReadDictionary(const TRequest& AReq, int ADepth);
    TqzPDObjectPtr ReadStream(std::unique_ptr<class TqzPDDictionary> ADict, const TRequest& AReq);
    TqzPDObjectPtr ReadString(const TRequest& AReq);
    void ShiftTokens();
    // Reads two fresh tokens from the lexer's position.
    void Refill();
    // Length of the data from AStart: /Length when "endstream" follows it
    // after white space, else the bytes up to the first "endstream" found;
    // -1 when neither gives an end.
    int64_t FindStreamEnd(int64_t AStart, int64_t ALength, int64_t& AAfterEnd);
    bool MatchesAt(int64_t APos, std::string_view AText, int64_t& AAfter);
    TqzPDObjectSource* Doc() const;
    const TqzEncryptionSettings* Encryption() const;

    TqzPDXRef* FXRef;
    std::unique_ptr<TqzPDLexer> FLexer;
    TqzPDObjectPtr FBufObject1;
    TqzPDObjectPtr FBufObject2;
    int64_t FBufEnd1 = 0, FBufEnd2 = 0;  // where the two tokens end
    int64_t FLastEnd = 0;
    int32_t FInlineImage = 0;
    // Elements and entries of the containers being read, innermost last:
    // a container is built only when complete, with room for exactly its
    // own elements.
    std::vector<TqzPDObjectPtr> FArrayItems;
    std::vector<TqzDictEntry> FDictItems;
    bool FAllowStreams;
};
