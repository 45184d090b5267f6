#include "PDShowOperatorScan.h"

#include "MemoryStream.h"
#include "PDArray.h"
#include "PDCommand.h"
#include "PDContentStream.h"
#include "PDDictionary.h"
#include "PDLexer.h"
#include "PDString.h"
#include "CryptStandardSecurity.h"
#include "qzCommon.h"

#include <array>

namespace {

using C = TqzPDContentStream;

// Where the token after APos starts: past white space and comments.
size_t TokenStart(std::string_view AData, size_t APos) {
    while (APos < AData.size()) {
        if (IsWhiteSpaceChar(static_cast<unsigned char>(AData[APos]))) {
            ++APos;
        } else if (AData[APos] == '%') {
            while (APos < AData.size() && AData[APos] != '\n' && AData[APos] != '\r') ++APos;
        } else {
            break;
        }
    }
    return APos;
}

bool IsShowOperator(std::string_view AName) { return AName == "Tj" || AName == "TJ" || AName == "'" || AName == "\""; }

// The bytes a string token shows (a hex string's digits made bytes).
std::string Shown(const TqzPDBaseObject& AToken) {
    const auto& s = static_cast<const TqzPDString&>(AToken);
    return s.IsHexString() ? StandardSecurity::HexToBytes(s.GetString()) : s.GetString();
}

struct TToken {
    TqzPDObjectPtr Object;
    size_t Start = 0, End = 0;
    std::vector<TToken> Elements;  // an array's own elements
    bool Nested = false;           // an array holding containers
};

// Deeper containers than this are not followed.
constexpr size_t kMaxDepth = 64;

}  // namespace

bool ScanShowOperators(std::string_view AData, std::vector<TqzShowOperator>& AOps, bool& AOpenEnd) {
    AOps.clear();
    AOpenEnd = false;
    auto stream = MakeMemoryStream(AData);
    TqzPDLexer lexer{TqzStreamRef(stream)};
    std::vector<TToken> pending;  // operands at the top level
    bool dropped = false;         // operands beyond the interpreter's count
    std::vector<TToken> open;     // containers being read, innermost last
    // A complete object: an element of the array being read, or an operand.
    const auto place = [&](TToken&& AToken) {
        if (!open.empty()) {
            if (open.back().Object->IsArray()) open.back().Elements.push_back(std::move(AToken));
        } else if (pending.size() < kMaxOperands) {
            pending.push_back(std::move(AToken));
        } else {
            dropped = true;
        }
    };
    for (;;) {
        const size_t before = static_cast<size_t>(lexer.GetPosition());
        TqzPDObjectPtr object = lexer.GetObject();
        if (!object || object->IsEOF()) break;
        if (object->IsError()) return false;
        const size_t end = static_cast<size_t>(lexer.GetPosition());
        TToken token{std::move(object), TokenStart(AData, before), end, {}, false};
        if (token.Object->IsCommand()) {
            const std::string name = static_cast<TqzPDCommand&>(*token.Object).Value();
            // The parser reads "n g R" as a reference and handles ID inside
            // objects its own way: not followed here.
            if (name == "R" || (name == "ID" && !open.empty())) return false;
            if (name == "[" || name == "<<") {
                if (open.size() >= kMaxDepth) return false;
                if (!open.empty()) open.back().Nested = true;
                token.Object = name == "[" ? TqzPDObjectPtr(std::make_unique<TqzPDArray>())
                                           : TqzPDObjectPtr(std::make_unique<TqzPDDictionary>());
                open.push_back(std::move(token));
                continue;
            }
            if (!open.empty()) {
                const bool array = open.back().Object->IsArray();
                if ((name == "]" && !array) || (name == ">>" && array)) return false;
                if (name != "]" && name != ">>") {
                    // A keyword inside a container is one of its elements.
                    if (array) open.back().Elements.push_back(std::move(token));
                    continue;
                }
                TToken done = std::move(open.back());
                open.pop_back();
                done.End = end;
                place(std::move(done));
                continue;
            }
            if (name == "ID") {
                // Out of an inline image: the parser still takes the byte
                // after it.
                lexer.SkipChar();
            } else if (name == "BI") {
                // The image's entries up to ID, then its data up to EI.
                int32_t depth = 0;
                for (;;) {
                    TqzPDObjectPtr entry = lexer.GetObject();
                    if (!entry || entry->IsEOF() || entry->IsError()) return false;
                    if (entry->IsCommand("R")) return false;
                    if (entry->IsCommand("[") || entry->IsCommand("<<")) ++depth;
                    if (entry->IsCommand("]") || entry->IsCommand(">>")) --depth;
                    if (entry->IsCommand("ID")) {
                        if (depth != 0) return false;
                        break;
                    }
                    if (depth < 0 || depth > static_cast<int32_t>(kMaxDepth)) return false;
                }
                lexer.SkipChar();
                std::string data;
                if (!C::ReadInlineImageData(*stream, data, 0)) return false;
            } else if (IsShowOperator(name)) {
                const C::TqzOperator* op = C::FindOperator(name);
                std::array<TqzPDBaseObject*, kMaxOperands> operands{};
                for (size_t i = 0; i < pending.size(); ++i) operands[i] = pending[i].Object.get();
                int32_t count = 0;
                if (op && C::TakesOperands(*op, std::span(operands.data(), pending.size()), count)) {
                    TqzShowOperator show;
                    show.Name = name;
                    show.Start = pending.empty() ? token.Start : pending.front().Start;
                    show.End = end;
                    const bool array = name == "TJ";
                    show.Editable =
                        !dropped && static_cast<size_t>(count) == pending.size() && !(array && pending.front().Nested);
                    const std::vector<TToken>& parts = array ? pending.front().Elements : pending;
                    for (const TToken& part : parts) {
                        TqzShowOperator::TPart p{part.Start, part.End, -1};
                        if (part.Object->IsString()) {
                            p.String = static_cast<int32_t>(show.Strings.size());
                            show.Strings.push_back(Shown(*part.Object));
                        }
                        show.Parts.push_back(p);
                    }
                    AOps.push_back(std::move(show));
                }
            }
            pending.clear();
            dropped = false;
            continue;
        }
        place(std::move(token));
    }
    AOpenEnd = !open.empty() || !pending.empty() || dropped;
    return true;
}
