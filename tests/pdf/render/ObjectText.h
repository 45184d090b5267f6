#pragma once
// Test helper: PDF objects written as PDF syntax ("<< /Domain [0 1] >>"),
// built from the lexer's tokens, and stream objects over given bytes.

#include "MemoryStream.h"
#include "PDArray.h"
#include "PDDictionary.h"
#include "PDLexer.h"
#include "PDStream.h"

#include <memory>
#include <string>
#include <string_view>

namespace orivant::test {

inline TqzPDObjectPtr readObject(TqzPDLexer& lexer, int depth = 0) {
    TqzPDObjectPtr tok = lexer.GetObject();
    if (depth > 50) return tok;
    if (tok->IsCommand("[")) {
        auto arr = std::make_unique<TqzPDArray>();
        for (;;) {
            auto el = readObject(lexer, depth + 1);
            if (el->IsCommand("]") || el->IsEOF()) break;
            arr->Add(std::move(el));
        }
        return arr;
    }
    if (tok->IsCommand("<<")) {
        auto dict = std::make_unique<TqzPDDictionary>();
        for (;;) {
            auto key = readObject(lexer, depth + 1);
            if (!key->IsName()) break;
            auto value = readObject(lexer, depth + 1);
            dict->Add(key.get(), std::move(value));
        }
        return dict;
    }
    return tok;
}

// One object from its PDF text.
inline TqzPDObjectPtr pdfObject(std::string_view text) {
    auto stream = MakeMemoryStream(text);
    TqzPDLexer lexer{TqzStreamRef(stream)};
    return readObject(lexer);
}

// A stream object with the dictionary written as PDF text and the given
// (already decoded) data.
inline std::unique_ptr<TqzPDStream> pdfStream(std::string_view dictText, std::string_view data) {
    auto dictObj = pdfObject(dictText);
    std::shared_ptr<TqzPDDictionary> dict(static_cast<TqzPDDictionary*>(dictObj.release()));
    return std::make_unique<TqzPDStream>(TqzStreamRef(MakeMemoryStream(data)), dict);
}

}  // namespace orivant::test
