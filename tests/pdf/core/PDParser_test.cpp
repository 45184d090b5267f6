// Objects from tokens: references, containers, streams, inline images and
// the limits that keep hostile input harmless.
#include "PDFBuilder.h"
#include "PDInteger.h"
#include "PDLexer.h"
#include "PDParser.h"

#include <gtest/gtest.h>

using orivant::test::pdf::describe;
using orivant::test::pdf::streamData;

namespace {

// Keeps a reference to the stream beside the one the lexer holds. Members are destroyed in reverse
// order, so the parser goes first.
struct Parsed {
    TqzRef<TqzMemoryStream> stream;
    std::unique_ptr<TqzPDParser> parser;
};

Parsed parserOver(const std::string& bytes, bool allowStreams = true) {
    Parsed p;
    p.stream = MakeMemoryStream(bytes);
    // The lexer gets a reference of its own to the same stream, so moving Parsed out of this
    // function does not disturb it.
    p.parser = std::make_unique<TqzPDParser>(nullptr, std::make_unique<TqzPDLexer>(TqzStreamRef(p.stream)),
                                             allowStreams);
    return p;
}

// Every object up to the end of input, described.
std::vector<std::string> parseAll(const std::string& bytes) {
    auto p = parserOver(bytes);
    std::vector<std::string> out;
    // The bound turns a parser that never reports the end into a failed comparison instead of a
    // hang.
    for (int i = 0; i < 100; ++i) {
        TqzPDObjectPtr o = p.parser->GetObject();
        if (o->IsEOF()) break;
        out.push_back(describe(o.get()));
    }
    return out;
}

TEST(PDParser, ReferencesIntegersAndArrays) {
    // The prefixes in the expected text give the kind: i for an integer, c for a command, n for a
    // name, s for a string and h for a hex string. A reference is written as
    // ref:number/generation.
    struct Case {
        std::string input;
        std::vector<std::string> objects;
    } cases[] = {
        {"1 0 R", {"ref:1/0"}},
        {"1 0 obj", {"i:1", "i:0", "c:obj"}},
        {"1 R", {"i:1", "c:R"}},
        {"[1 R]", {"[i:1 c:R]"}},
        {"[1 2 R]", {"[ref:1/2]"}},
        {"[1 2 3 0 R /N (s) <4142>]", {"[i:1 i:2 ref:3/0 n:N s:s h:4142]"}},
        {"[[1] [2 [3]]]", {"[[i:1] [i:2 [i:3]]]"}},
        {"[1 2", {"[i:1 i:2]"}},
        {"] >> endobj", {"c:]", "c:>>", "c:endobj"}},
    };
    // Two integers form a reference only when R follows, so the parser has to look ahead and give
    // the integers back otherwise. In "[1 2 3 0 R" the first two stay integers and 3 0 R is
    // joined. Closing marks without an opening come back as commands.
    for (const auto& c : cases) EXPECT_EQ(parseAll(c.input), c.objects) << c.input;
}

TEST(PDParser, DictionariesSkipNonKeysAndGiveLoneKeysNull) {
    struct Case {
        std::string input;
        std::string dict;
    } cases[] = {
        {"<< /A 1 /B [2] /C << /D 3 0 R >> >>", "<<A=i:1 B=[i:2] C=<<D=ref:3/0>>>>"},
        {"<< 1 /A 2 >>", "<<A=i:2>>"},
        // A key directly before the end has no value: null, and the
        // dictionary ends there.
        {"<< /A 1 /B >>", "<<A=i:1 B=null>>"},
        {"<< /A 1 /B", "<<A=i:1>>"},
    };
    // A token that is not a name is skipped where a key is expected, so in "<< 1 /A 2 >>" the pair
    // still lines up. A last key gets null when ">>" follows, but is dropped when the input simply
    // ends.
    for (const auto& c : cases) {
        auto objects = parseAll(c.input);
        // Stops the test here, because objects[0] below needs at least one element.
        ASSERT_FALSE(objects.empty()) << c.input;
        EXPECT_EQ(objects[0], c.dict) << c.input;
    }
    // The ">>" is used up as the end of the dictionary and not as the value of /A, so 5 is a
    // separate object.
    EXPECT_EQ(parseAll("<< /A >> 5"), (std::vector<std::string>{"<<A=null>>", "i:5"}));
}

TEST(PDParser, NestedContainersKeepTheirOwnElementsAndGrowAfterReading) {
    struct Case {
        std::string input;
        std::string object;
    } cases[] = {
        {"[1 [2 3] << /A [4 << /B 5 >> 6] /C 7 >> 8]", "[i:1 [i:2 i:3] <<A=[i:4 <<B=i:5>> i:6] C=i:7>> i:8]"},
        {"<< /Kids [1 0 R 2 0 R] /Type /Pages /Count 2 /Odd#20Key [[] <<>>] >>",
         "<<Kids=[ref:1/0 ref:2/0] Type=n:Pages Count=i:2 Odd Key=[[] <<>>]>>"},
        {"[[[[]]] [] [[1]] 2]", "[[[[]]] [] [[i:1]] i:2]"},
        {"<< /A << /A << /A 1 >> >> /A 2 >>", "<<A=<<A=<<A=i:1>>>> A=i:2>>"},
        // An unfinished inner container ends with the input.
        {"[1 << /A [2", "[i:1 <<A=[i:2]>>]"},
    };
    // Repeated keys are both kept in reading order, and "#20" in a key is decoded to a space.
    for (const auto& c : cases) {
        auto p = parserOver(c.input);
        TqzPDObjectPtr o = p.parser->GetObject();
        EXPECT_EQ(describe(o.get()), c.object) << c.input;
        // The outer container must have consumed all of its input; a closing mark taken by the
        // wrong level would leave something behind.
        EXPECT_TRUE(p.parser->GetObject()->IsEOF()) << c.input;
    }
    // A parsed container has room for exactly its own elements; adding
    // past that keeps every element and lookup.
    auto p = parserOver("<< /Type /Page /MediaBox [0 0 612 792] /Rotate 90 >>");
    TqzPDObjectPtr o = p.parser->GetObject();
    auto* d = static_cast<TqzPDDictionary*>(o.get());
    // Reading is not an edit, so the flag is clear, although a dictionary built directly starts
    // out marked.
    EXPECT_FALSE(d->GetIsChanged());
    auto* box = static_cast<TqzPDArray*>(d->LookUp("MediaBox"));
    // Held across the additions below to show that growing the store moves the pointers to the
    // values and not the values.
    TqzPDBaseObject* third = box->GetRefObj(2);
    for (int i = 0; i < 9; ++i) box->Add(std::make_unique<TqzPDInteger>(i));
    for (int i = 0; i < 9; ++i) d->Add("K" + std::to_string(i), std::make_unique<TqzPDInteger>(i));
    EXPECT_EQ(box->GetRefObj(2), third);  // values themselves never move
    // Four parsed elements and nine added ones make 13, so index 12 holds the last number, 8.
    EXPECT_EQ(describe(box->GetRefObj(12)), "i:8");
    EXPECT_EQ(describe(d->LookUp("Rotate")), "i:90");
    EXPECT_EQ(describe(d->LookUp("K8")), "i:8");
    EXPECT_EQ(describe(d->LookUp("Type")), "n:Page");
    // Three parsed keys plus nine added ones.
    EXPECT_EQ(d->GetLength(), 12);

    // Containers too large for the room behind their store keep every element.
    std::string big = "[", bigDict = "<<";
    // 70000 lies above 65536, so a count or index kept in 16 bits would wrap. The lookup of K65536
    // aims at the first entry beyond that limit.
    for (int i = 0; i < 70000; ++i) {
        big += std::to_string(i) + " ";
        bigDict += "/K" + std::to_string(i) + " " + std::to_string(i) + " ";
    }
    auto pa = parserOver(big + "]");
    TqzPDObjectPtr a = pa.parser->GetObject();
    ASSERT_TRUE(a->IsArray());
    EXPECT_EQ(static_cast<TqzPDArray*>(a.get())->GetLength(), 70000);
    EXPECT_EQ(describe(static_cast<TqzPDArray*>(a.get())->GetRefObj(69999)), "i:69999");
    auto pd = parserOver(bigDict + ">>");
    TqzPDObjectPtr bd = pd.parser->GetObject();
    ASSERT_TRUE(bd->IsDict());
    EXPECT_EQ(static_cast<TqzPDDictionary*>(bd.get())->GetLength(), 70000);
    EXPECT_EQ(describe(static_cast<TqzPDDictionary*>(bd.get())->LookUp("K65536")), "i:65536");
}

TEST(PDParser, StreamDataWindowFollowsLengthOrTheEndstreamKeyword) {
    // The 7 after each stream shows where parsing resumes. A /Length that does not lead to the
    // keyword gives way to the search: with 8 declared and ten bytes present, all ten are
    // returned. The line break before "endstream" is not part of the data.
    struct Case {
        const char* what;
        std::string input;
        std::string data;
    } cases[] = {
        {"exact, CR LF", "<< /Length 10 >> stream\r\n0123456789\r\nendstream 7", "0123456789"},
        {"exact, LF", "<< /Length 3 >>stream\nabc\nendstream 7", "abc"},
        {"lone CR", "<< /Length 3 >> stream\rabc endstream 7", "abc"},
        {"length too short", "<< /Length 8 >> stream\r\n0123456789\r\nendstream 7", "0123456789"},
        {"length too long", "<< /Length 40 >> stream\n0123456789\nendstream 7", "0123456789"},
        // Binary data that lexes as anything must not fool the search.
        {"binary, wrong length", "<< /Length 2 >> stream\n" + std::string("(<<\0[\xff)", 7) + "\nendstream 7",
         std::string("(<<\0[\xff)", 7)},
    };
    for (const auto& c : cases) {
        auto p = parserOver(c.input);
        TqzPDObjectPtr o = p.parser->GetObject();
        // Must stop on failure, since streamData below expects a stream.
        ASSERT_TRUE(o->IsStream()) << c.what << ": " << describe(o.get());
        EXPECT_EQ(streamData(o.get()), c.data) << c.what;
        // Reading goes on after the keyword.
        EXPECT_EQ(describe(p.parser->GetObject().get()), "i:7") << c.what;
    }
}

TEST(PDParser, StreamWithoutUsableLengthEndsAtEndstream) {
    // The data is there up to the keyword even when /Length cannot say how
    // long it is; dropping it would lose it in a save.
    for (std::string input : {"<< /Length /X >> stream\nabc\nendstream 7", "<< >> stream\nabc\nendstream 7",
                              "<< /Length 3.0 >> stream\nabc\nendstream 7"}) {
        auto p = parserOver(input);
        TqzPDObjectPtr stream = p.parser->GetObject();
        // The window ends before the line break, so the data is three bytes and not four.
        EXPECT_EQ(streamData(stream.get()), "abc") << input;
        EXPECT_EQ(describe(p.parser->GetObject().get()), "i:7") << input;
    }
    // With streams disallowed the dictionary comes back and "stream" is a keyword.
    auto p = parserOver("<< /Length 3 >> stream\nabc\nendstream", false);
    EXPECT_EQ(describe(p.parser->GetObject().get()), "<<Length=i:3>>");
    EXPECT_EQ(describe(p.parser->GetObject().get()), "c:stream");
}

TEST(PDParser, DeepNestingEndsFlatInsteadOfExhaustingTheStack) {
    for (std::string open : {"[", "<< /A "}) {
        std::string input;
        // Nothing is ever closed, so the depth keeps growing until the parser itself stops
        // descending.
        for (int i = 0; i < 200000; ++i) input += open;
        auto p = parserOver(input);
        TqzPDObjectPtr o = p.parser->GetObject();
        ASSERT_TRUE(o->IsArray() || o->IsDict()) << open;
        // Walk down: never more than the nesting limit.
        int depth = 0;
        TqzPDBaseObject* cur = o.get();
        while (cur && (cur->IsArray() || cur->IsDict())) {
            ++depth;
            // Following the first element is enough, because each opening mark is the first thing
            // inside the one before it. An empty container ends the walk.
            if (auto* a = dynamic_cast<TqzPDArray*>(cur)) cur = a->GetLength() ? a->GetRefObj(0) : nullptr;
            else cur = static_cast<TqzPDDictionary*>(cur)->GetLength() ? static_cast<TqzPDDictionary*>(cur)->GetValueRefObj(0) : nullptr;
        }
        EXPECT_LE(depth, kPDMaxNesting) << open;
        // The marks beyond the limit must be consumed as well, so that they do not come back as
        // further objects.
        EXPECT_TRUE(p.parser->GetObject()->IsEOF());
    }
}

TEST(PDParser, InlineImageDataIsLeftToTheCaller) {
    const std::string content = "BI /W 2 /H 1 /BPC 8 /CS /G ID \x01\x02 EI Q";
    auto p = parserOver(content);
    std::vector<std::string> seen;
    // Must stop right at ID: one more GetObject would read the image bytes as tokens.
    for (;;) {
        TqzPDObjectPtr o = p.parser->GetObject();
        seen.push_back(describe(o.get()));
        if (o->IsCommand("ID")) break;
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"c:BI", "n:W", "i:2", "n:H", "i:1", "n:BPC", "i:8", "n:CS", "n:G", "c:ID"}));
    // The stream stands at the first data byte; the caller reads through EI.
    TqzStream* s = p.parser->GetStream();
    // The single space after ID has already been consumed, so the first byte read is data.
    EXPECT_EQ(s->GetChar(), 1);
    EXPECT_EQ(s->GetChar(), 2);
    for (int i = 0; i < 3; ++i) s->GetChar();  // " EI"
    // The parser goes on from wherever the caller left the stream, so no token may have been read
    // ahead past ID.
    EXPECT_EQ(describe(p.parser->GetObject().get()), "c:Q");
    EXPECT_TRUE(p.parser->GetObject()->IsEOF());
}

}  // namespace
