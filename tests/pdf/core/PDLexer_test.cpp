// Tokens of PDF syntax from raw bytes: numbers, strings, names, keywords,
// comments, limits and the end of the data.
#include "MemoryStream.h"
#include "PDFBuilder.h"
#include "PDLexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One token written as text: "i:12", "r:0.5", "s:bytes", "h:hex", "n:name",
// "c:command", "b:true", "null", "eof", "err".
using orivant::test::pdf::describe;

// Every token up to and including the first end of input.
std::vector<std::string> lex(const std::string& bytes) {
    auto stream = MakeMemoryStream(bytes);
    TqzPDLexer lexer(stream.get());
    std::vector<std::string> out;
    for (int guard = 0; guard < 10000; ++guard) {
        auto token = lexer.GetObject();
        out.push_back(describe(token.get()));
        if (token->IsEOF()) break;
    }
    return out;
}

using Tokens = std::vector<std::string>;

TEST(PDLexer, TokenTable) {
    struct Case { std::string in; Tokens out; };
    const std::string name130(130, 'x');
    const std::string name100k(100000, 'y');
    const Case cases[] = {
        // numbers
        {"12 -3 .5 -.5 4.", {"i:12", "i:-3", "r:0.5", "r:-0.5", "r:4", "eof"}},
        // integers keep 64 bits (offsets and lengths past 2 and 4 GB)
        {"4294967295", {"i:4294967295", "eof"}},
        {"4294967296 2147483648 -1 -2147483648", {"i:4294967296", "i:2147483648", "i:-1", "i:-2147483648", "eof"}},
        {"9223372036854775807 -9223372036854775808", {"i:9223372036854775807", "i:-9223372036854775808", "eof"}},
        // beyond 64 bits: the nearest real, not a wrapped integer
        {"9223372036854775808 1000000000000000000000000000000", {"r:9.223372037e+18", "r:1e+30", "eof"}},
        {"- --5", {"i:0", "i:0", "i:-5", "eof"}},
        {"1.-5 1.2.3", {"r:1.5", "r:1.2", "r:0.3", "eof"}},
        {"3000000000.5 -3000000000.25", {"r:3000000000", "r:-3000000000", "eof"}},
        {"0.000001 123.456789012", {"r:1e-06", "r:123.456789", "eof"}},
        // tiny reals keep their value however many zeros lead
        {"0.00000000000000000001 -0.000000000000000000000000000000123", {"r:1e-20", "r:-1.23e-31", "eof"}},
        // past a double's range: the largest double; below it: zero
        {"1" + std::string(400, '0') + ".5 0." + std::string(400, '0') + "1",
         {"r:1.797693135e+308", "r:0", "eof"}},
        // leading zeros carry no value, however many there are
        {std::string(1200, '0') + "5 -" + std::string(1200, '0') + "27 000 -00.5",
         {"i:5", "i:-27", "i:0", "r:-0.5", "eof"}},
        {std::string(1200, '0') + "1.5 " + std::string(1200, '0') + "9223372036854775808",
         {"r:1.5", "r:9.223372037e+18", "eof"}},
        // a leading "+" is the sign, in objects and in content alike
        {"+200 +.5 -.5 +0 +1.5 +007", {"i:200", "r:0.5", "r:-0.5", "i:0", "r:1.5", "i:7", "eof"}},
        {"+10 +10 +50 +50 re", {"i:10", "i:10", "i:50", "i:50", "c:re", "eof"}},
        {"+5 5+", {"i:5", "i:5", "i:0", "eof"}},
        // keywords and their case
        {"true false null True NULL obj R", {"b:true", "b:false", "null", "c:True", "c:NULL", "c:obj", "c:R", "eof"}},
        // delimiters
        {"<< >> [ ] > { } )x", {"c:<<", "c:>>", "c:[", "c:]", "err", "err", "err", "c:)x", "eof"}},
        {"<<>>[]", {"c:<<", "c:>>", "c:[", "c:]", "eof"}},
        // names
        {"/Type/Page /A#20B / /x", {"n:Type", "n:Page", "n:A B", "n:", "n:x", "eof"}},
        // a name or keyword is one token whatever its length
        {"/" + name130 + " ", {"n:" + name130, "eof"}},
        {name130, {"c:" + name130, "eof"}},
        {"/" + name100k + "/x", {"n:" + name100k, "n:x", "eof"}},
        // hex strings: white space dropped, other bytes kept, odd length kept
        {"<41 42\nG> <414> <>", {"h:4142G", "h:414", "h:", "eof"}},
        {"<4142", {"h:4142", "eof"}},
        // literal strings
        {"(a\\\r\nb)", {"s:ab", "eof"}},
        {"(a\\\rb)(a\\\nb)", {"s:ab", "s:ab", "eof"}},
        {"(a\\101)(\\777)(\\0a)(\\1234)", {"s:aA", "s:\xFF", std::string("s:\0a", 4), "s:S4", "eof"}},
        {"(\\n\\r\\t\\b\\f\\(\\)\\\\\\q)", {"s:\n\r\t\b\f()\\q", "eof"}},
        {"(a(b)c)", {"s:a(b)c", "eof"}},
        {"(a\\(b)", {"s:a(b", "eof"}},
        // an unescaped end of line, CR, LF or CR LF, is one LF; an escaped
        // \\r is a CR
        {"(raw\r\nline)", {"s:raw\nline", "eof"}},
        {"(a\rb)(a\nb)(a\r)(\r\r\n\n\r)", {"s:a\nb", "s:a\nb", "s:a\n", "s:\n\n\n\n", "eof"}},
        {"(a\\r\rb)(\\r\\n)(end\r", {"s:a\r\nb", "s:\r\n", "s:end\n", "eof"}},
        {"(open", {"s:open", "eof"}},
        {"(end\\", {"s:end", "eof"}},
        // comments
        {"1 % note\r\n2", {"i:1", "i:2", "eof"}},
        {"1 %only", {"i:1", "eof"}},
        {"%a\r%b\n3", {"i:3", "eof"}},
        {"", {"eof"}},
        {std::string("\0\t\f 7", 5), {"i:7", "eof"}},
    };
    for (const auto& c : cases) EXPECT_EQ(lex(c.in), c.out) << "input: " << c.in;
}

TEST(PDLexer, EndOfDataKeepsGivingFreshTokens) {
    auto stream = MakeMemoryStream("x");
    TqzPDLexer lexer(stream.get());
    EXPECT_TRUE(lexer.GetObject()->IsCommand("x"));
    auto a = lexer.GetObject();
    auto b = lexer.GetObject();
    ASSERT_TRUE(a->IsEOF());
    ASSERT_TRUE(b->IsEOF());
    EXPECT_NE(a.get(), b.get());
}

TEST(PDLexer, LineSkippingAndPositions) {
    struct Case { std::string in; int64_t after; };
    // SkiptoNextLine from the start of each input.
    const Case cases[] = {
        {"ab\r\ncd", 4}, {"ab\rcd", 3}, {"ab\ncd", 3}, {"\n\ncd", 1}, {"abc", 3}, {"ab\n\rcd", 3},
    };
    for (const auto& c : cases) {
        auto stream = MakeMemoryStream(c.in);
        TqzPDLexer lexer(stream.get());
        lexer.SkiptoNextLine();
        EXPECT_EQ(lexer.GetPosition(), c.after) << c.in;
    }
    auto stream = MakeMemoryStream("stream\r\nDATA");
    TqzPDLexer lexer(stream);
    EXPECT_TRUE(lexer.GetObject()->IsCommand("stream"));
    EXPECT_EQ(lexer.GetPosition(), 6);  // the byte after a keyword stays unread
    lexer.SkiptoNextLine();
    EXPECT_EQ(lexer.GetPosition(), 8);
    lexer.SetPosition(1);
    EXPECT_EQ(describe(lexer.GetObject().get()), "c:tream");
    lexer.SetPosition(9);
    lexer.SkipChar();
    EXPECT_EQ(describe(lexer.GetObject().get()), "c:TA");
}

TEST(PDLexer, HugeInputsStayLinear) {
    // Deep parentheses are counted, not recursed.
    std::string deep = "(" + std::string(200000, '(') + std::string(200000, ')') + ")";
    auto tokens = lex(deep);
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0].size(), 2u + 400000u);
    // A long hex string is kept whole.
    std::string hex = "<" + std::string(100000, 'A') + ">";
    tokens = lex(hex);
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0].size(), 2u + 100000u);
}

}  // namespace
