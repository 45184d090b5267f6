#pragma once
// Turns the bytes of a stream into PDF tokens, each a new object of the value
// family: numbers, strings, names, booleans, null, keywords and delimiters as
// commands, end of input, and error tokens. Malformed input never raises: it
// gives error tokens, and every call past the end gives a new end-of-input
// token.

#include "PDBaseObject.h"
#include "Stream.h"

#include <cstdint>
#include <string>

class TqzPDLexer : public TqzObject {
public:
    // Reads AStream without holding it; it must outlive the lexer.
    explicit TqzPDLexer(TqzStream* AStream);
    // Holds a count of AStream (the lexer owns the stream with its other holders).
    explicit TqzPDLexer(TqzStreamRef AStream);
    TqzPDLexer(const TqzPDLexer&) = delete;
    TqzPDLexer& operator=(const TqzPDLexer&) = delete;

    // The next token; the caller owns it.
    TqzPDObjectPtr GetObject();
    int64_t GetPosition();
    // Moves the stream to APosition from its beginning.
    void SetPosition(int64_t APosition);
    TqzStream* GetStream() const { return FStream; }
    void SkipChar();
    // Consumes bytes through the next LF, CR LF or lone CR (or to the end).
    void SkiptoNextLine();

private:
    TqzPDObjectPtr ReadNumber(int AFirst);
    TqzPDObjectPtr ReadName();
    TqzPDObjectPtr ReadKeyword(int AFirst);
    TqzPDObjectPtr ReadHexString();
    TqzPDObjectPtr ReadLiteralString();
    // The regular bytes that follow, appended to FTokenBuf: a name or keyword
    // is one token whatever its length, as a string is.
    void CollectRegular();

    TqzStream* FStream;
    TqzStreamRef FOwnedStream;  // set when the lexer holds a count of FStream
    std::string FTokenBuf;      // the name, keyword or string being collected
};
