#pragma once
// Finding the text-showing operators (Tj, TJ, ', ") of decoded content as
// the content interpreter takes them, with the byte ranges of their
// operands, so that an editor can rewrite them and keep every other byte.
// It reads with the engine's own lexer and asks the interpreter's operator
// table which operators run; it gives up on what it cannot follow exactly
// as the interpreter does.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One text-showing operator of a content stream as the interpreter takes
// it: its name, the bytes from its first operand to its end, the strings
// it shows in order, and whether it can be rewritten (exactly its own
// operands before it, no nested arrays in a TJ).
struct TqzShowOperator {
    std::string Name;
    size_t Start = 0, End = 0;
    bool Editable = false;
    std::vector<std::string> Strings;
    // The operands' byte ranges (for TJ: the array's elements), each with
    // the index of the string it is in Strings, or -1.
    struct TPart {
        size_t Start = 0, End = 0;
        int32_t String = -1;
    };
    std::vector<TPart> Parts;
};

// The text-showing operators of decoded content AData, in order; false
// when the content cannot be followed (see above). AOpenEnd is set when
// operands or a container are left open at the end, for the next stream.
bool ScanShowOperators(std::string_view AData, std::vector<TqzShowOperator>& AOps, bool& AOpenEnd);
