// Building decoding chains from stream dictionaries: which entries count,
// what unknown or malformed filters give, and who frees the chain.
#include "EOFStream.h"
#include "FlateEncode.h"
#include "LazyFilterStream.h"
#include "MemoryStream.h"
#include "PDArray.h"
#include "PDBaseExceptions.h"
#include "PDDictionary.h"
#include "PDFilterManager.h"
#include "PDInteger.h"
#include "PDName.h"
#include "PDNull.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

// A raw data stream that reports its destruction.
class CountedStream : public TqzMemoryStream {
public:
    // The flag is written from the destructor, so it must outlive the stream. The tests declare it
    // before whatever holds the stream.
    CountedStream(std::string_view bytes, bool* destroyed)
        : TqzMemoryStream(std::make_shared<TqzPlatformMemoryStream>(bytes), 0, 0, false, true),
          FDestroyed(destroyed) {}
    ~CountedStream() override { *FDestroyed = true; }
private:
    bool* FDestroyed;
};

// Reads from the current position and does not rewind, so a test that wants the data again calls
// Reset first. Bytes arrive as 0 to 255, which leaves -1 free to mean the end.
std::string drain(TqzPDStream& s) {
    std::string out;
    for (int c = s.GetChar(); c != -1; c = s.GetChar()) out.push_back(static_cast<char>(c));
    return out;
}

TqzPDObjectPtr name(std::string_view n) { return std::make_unique<TqzPDName>(n); }

// The array keeps the order of the list, which is the order of decoding. An empty list gives an
// empty array, not a null pointer.
TqzPDObjectPtr names(std::initializer_list<std::string_view> list) {
    auto a = std::make_unique<TqzPDArray>();
    for (auto n : list) a->Add(name(n));
    return a;
}

TEST(PDFilterManager, NeedsDictionaryAndStream) {
    // The two missing arguments are told apart by exception type: no dictionary is an invalid
    // object, no data is an invalid stream.
    EXPECT_THROW(TqzPDFilterManager::GetFilter(nullptr, MakeMemoryStream("x")), ExInvalidObject);
    EXPECT_THROW(TqzPDFilterManager::GetFilter(std::make_shared<TqzPDDictionary>(), nullptr),
                 ExInvalidStream);
}

TEST(PDFilterManager, NoFilterGivesRawDataWithTheDictionary) {
    struct Case {
        const char* name;
        void (*fill)(TqzPDDictionary&);
    };
    const Case cases[] = {
        {"empty dictionary", [](TqzPDDictionary&) {}},
        {"null filter", [](TqzPDDictionary& d) { d.Add("Filter", std::make_unique<TqzPDNull>()); }},
        {"parameters without a filter",
         [](TqzPDDictionary& d) {
             // A predictor alone must not touch the data: parameters count only together with a
             // filter.
             auto p = std::make_unique<TqzPDDictionary>();
             p->Add("Predictor", std::make_unique<TqzPDInteger>(12));
             d.Add("DecodeParms", std::move(p));
         }},
        {"empty filter array", [](TqzPDDictionary& d) { d.Add("Filter", names({})); }},
    };
    for (const auto& c : cases) {
        auto dict = std::make_shared<TqzPDDictionary>();
        c.fill(*dict);
        auto s = TqzPDFilterManager::GetFilter(dict, MakeMemoryStream("raw bytes"));
        ASSERT_TRUE(s) << c.name;
        // Pointer equality: the stream must hand back the very dictionary it was given, not an
        // equal copy.
        EXPECT_EQ(s->GetDict(), dict.get()) << c.name;
        EXPECT_EQ(drain(*s), "raw bytes") << c.name;
    }
}

TEST(PDFilterManager, UnknownOrMalformedFiltersGiveNoData) {
    struct Case {
        const char* name;
        // A function rather than a ready object, since the dictionary takes ownership of what is
        // added and the table itself is const.
        TqzPDObjectPtr (*filter)();
    };
    const Case cases[] = {
        {"unknown name", [] { return name("Foo"); }},
        {"names compare case-sensitively", [] { return name("flatedecode"); }},
        {"unknown name in an array", [] { return names({"Foo"}); }},
        {"non-name array element", [] {
             auto a = std::make_unique<TqzPDArray>();
             a->Add(std::make_unique<TqzPDInteger>(3));
             // The explicit conversion gives the lambda the return type the function pointer in
             // the table needs; returning the array pointer itself would not compile.
             return TqzPDObjectPtr(std::move(a));
         }},
    };
    for (const auto& c : cases) {
        auto dict = std::make_shared<TqzPDDictionary>();
        dict->Add("Filter", c.filter());
        auto s = TqzPDFilterManager::GetFilter(dict, MakeMemoryStream("encoded"));
        ASSERT_TRUE(s) << c.name;
        // Peeking, single reads and block reads must all report the end from the start, and Reset
        // must not bring the encoded bytes into view.
        EXPECT_EQ(s->LookChar(), -1) << c.name;
        EXPECT_EQ(s->GetChar(), -1) << c.name;
        uint8_t buf[8];
        EXPECT_EQ(s->Read(buf), 0u) << c.name;
        s->Reset();
        EXPECT_EQ(s->GetChar(), -1) << c.name;
        // The type tells this placeholder from a real decoder that merely ran out of data.
        EXPECT_EQ(s->GetStream()->GetType(), stWeird) << c.name;
    }
}

TEST(PDFilterManager, FilterOfAnotherKindGivesNoStreamObject) {
    auto dict = std::make_shared<TqzPDDictionary>();
    dict->Add("Filter", std::make_unique<TqzPDInteger>(1));
    // Unlike a bad element inside a filter array, which gives an empty stream, a /Filter that is
    // neither name nor array gives no stream at all, so callers have to check for null.
    EXPECT_EQ(TqzPDFilterManager::GetFilter(dict, MakeMemoryStream("x")), nullptr);
}

TEST(PDFilterManager, ChainFreesRawStreamWithItself) {
    // The forms are no /Filter entry, one unknown name, two unknown names, and a name followed by
    // a malformed element. The first returns a null pointer, which the loop takes as "add
    // nothing".
    const std::function<TqzPDObjectPtr()> filters[] = {
        [] { return TqzPDObjectPtr(); },
        [] { return name("Foo"); },
        [] { return names({"Foo", "Bar"}); },
        [] {
            auto a = std::make_unique<TqzPDArray>();
            a->Add(name("Foo"));
            a->Add(std::make_unique<TqzPDInteger>(3));
            return TqzPDObjectPtr(std::move(a));
        },
    };
    int i = 0;
    for (const auto& f : filters) {
        bool destroyed = false;
        auto dict = std::make_shared<TqzPDDictionary>();
        if (auto filter = f()) dict->Add("Filter", std::move(filter));
        // adopt takes over the reference that new created, and the move below passes it on. The
        // chain is then the sole owner, so releasing the chain has to destroy the stream.
        auto raw = TqzStreamRef::adopt(new CountedStream("abc", &destroyed));
        auto s = TqzPDFilterManager::GetFilter(dict, std::move(raw));
        ASSERT_TRUE(s) << i;
        // Both checks are needed: this one catches a raw stream freed too early, the one after the
        // reset catches a leak.
        EXPECT_FALSE(destroyed) << i;
        s.reset();
        EXPECT_TRUE(destroyed) << i;
        ++i;
    }
}

TEST(EOFStream, HoldsInnerStreamAndGivesNothing) {
    bool destroyed = false;
    auto raw = TqzStreamRef::adopt(new CountedStream("abc", &destroyed));
    {
        TqzEOFStream eof(raw.get());
        // The test gives up its own reference while the EOF stream is alive. The raw stream
        // survives only because the EOF stream holds a reference of its own.
        raw.reset();
        EXPECT_FALSE(destroyed);
        EXPECT_EQ(eof.GetChar(), -1);
        EXPECT_EQ(eof.GetSize(), 0);
        EXPECT_EQ(eof.Write(std::string_view("x")), 0u);
        // With a single stream underneath, the next stream and the base of the chain are the same
        // one.
        EXPECT_EQ(eof.GetBaseStream(), eof.GetNextStream());
    }
    EXPECT_TRUE(destroyed);
}

}  // namespace

namespace {

std::string deflate(std::string_view data) {
    std::string out;
    TqzFlateEncode::Compress(
        [&](std::span<uint8_t> buf) {
            // Hands out as much as fits and shortens the view. With 20 bytes and a buffer of 8 the
            // calls return 8, 8, 4 and then 0, which marks the end of the input.
            size_t n = std::min(buf.size(), data.size());
            std::copy_n(data.data(), n, buf.data());
            data.remove_prefix(n);
            return n;
        },
        [&](std::span<const uint8_t> bytes) { out.append(bytes.begin(), bytes.end()); });
    return out;
}

std::string hex(std::string_view data) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: a byte of 0x80 or more in a signed char would give a negative
    // index. The byte 0x4F becomes "4F", and the closing ">" is the end marker of ASCIIHex data.
    for (unsigned char c : data) out += {digits[c >> 4], digits[c & 15]};
    return out + ">";
}

// Predictor 12 is PNG Up. Colors and BitsPerComponent are left at their defaults of 1 and 8, so a
// column is one byte and each encoded row is columns + 1 bytes long, the first being the row's
// tag.
TqzPDObjectPtr predictorParms(int columns) {
    auto p = std::make_unique<TqzPDDictionary>();
    p->Add("Predictor", std::make_unique<TqzPDInteger>(12));
    p->Add("Columns", std::make_unique<TqzPDInteger>(columns));
    return p;
}

// Two PNG rows of three bytes (Up), and what they decode to.
const std::string kRows = std::string("\x02\x01\x02\x03\x02\x01\x01\x01", 8);
// Each row starts with tag 2 (Up), which adds the byte above. The first row has zeros above it and
// gives 1 2 3; the second adds 1 1 1 to that and gives 2 3 4.
const std::string kPixels = "\x01\x02\x03\x02\x03\x04";

TEST(PDFilterManager, ChainsApplyTheFirstFilterFirst) {
    auto dict = std::make_shared<TqzPDDictionary>();
    dict->Add("Filter", names({"ASCIIHexDecode", "FlateDecode"}));
    // Encoding runs in the opposite order to the filter array: deflate first, then hex. A chain
    // built the wrong way round would feed hex text to the Flate decoder.
    auto s = TqzPDFilterManager::GetFilter(dict, MakeMemoryStream(hex(deflate("chained data"))));
    ASSERT_TRUE(s);
    EXPECT_EQ(drain(*s), "chained data");
    s->Reset();
    uint8_t buf[64];
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), s->Read(buf)), "chained data");
    // The outermost stage is the last filter in the array.
    EXPECT_EQ(s->GetStream()->GetType(), stFlate);
}

TEST(PDFilterManager, StageParameters) {
    // Every case encodes kRows, and the expected text shows whether the predictor ran: kPixels
    // when the parameters reached the Flate stage, kRows with its tag bytes still in place when
    // they were ignored.
    struct Case {
        const char* name;
        TqzPDObjectPtr (*filter)();
        TqzPDObjectPtr (*parms)();
        std::string (*encode)(const std::string&);
        std::string expected;
    };
    const Case cases[] = {
        {"an empty first entry keeps the second stage's parameters",
         [] { return names({"ASCIIHexDecode", "FlateDecode"}); },
         [] {
             // Parameters are matched to filters by position. If the empty entry were dropped, the
             // predictor would move to the hex stage and the tag bytes would stay in the output.
             auto a = std::make_unique<TqzPDArray>();
             a->Add(std::make_unique<TqzPDDictionary>());
             a->Add(predictorParms(3));
             return TqzPDObjectPtr(std::move(a));
         },
         [](const std::string& rows) { return hex(deflate(rows)); }, kPixels},
        {"a null first entry too",
         [] { return names({"ASCIIHexDecode", "FlateDecode"}); },
         [] {
             auto a = std::make_unique<TqzPDArray>();
             a->Add(std::make_unique<TqzPDNull>());
             a->Add(predictorParms(3));
             return TqzPDObjectPtr(std::move(a));
         },
         [](const std::string& rows) { return hex(deflate(rows)); }, kPixels},
        {"/DP stands in for /DecodeParms", [] { return name("FlateDecode"); },
         [] { return predictorParms(3); }, [](const std::string& rows) { return deflate(rows); },
         kPixels},
        {"an array of parameters for a single filter is ignored", [] { return name("FlateDecode"); },
         [] {
             // An array is not unwrapped for a single name, even when it has just one element, so
             // the tag bytes remain.
             auto a = std::make_unique<TqzPDArray>();
             a->Add(predictorParms(3));
             return TqzPDObjectPtr(std::move(a));
         },
         [](const std::string& rows) { return deflate(rows); }, kRows},
        {"a dictionary of parameters applies to a filter array of one",
         [] { return names({"FlateDecode"}); }, [] { return predictorParms(3); },
         [](const std::string& rows) { return deflate(rows); }, kPixels},
        {"a dictionary of parameters for a longer filter array is ignored",
         [] { return names({"ASCIIHexDecode", "FlateDecode"}); }, [] { return predictorParms(3); },
         [](const std::string& rows) { return hex(deflate(rows)); }, kRows},
        {"a non-positive size drops the predictor", [] { return name("FlateDecode"); },
         [] { return predictorParms(0); }, [](const std::string& rows) { return deflate(rows); },
         kRows},
    };
    for (const auto& c : cases) {
        auto dict = std::make_shared<TqzPDDictionary>();
        dict->Add("Filter", c.filter());
        // The key depends on the case's name: a name starting with "/DP" stores the parameters
        // under DP. Renaming that case changes what it tests.
        dict->Add(std::string_view(c.name).starts_with("/DP") ? "DP" : "DecodeParms", c.parms());
        auto s = TqzPDFilterManager::GetFilter(dict, MakeMemoryStream(c.encode(kRows)));
        ASSERT_TRUE(s) << c.name;
        EXPECT_EQ(drain(*s), c.expected) << c.name;
    }
}

TEST(PDFilterManager, ResetRewindsThePredictorToo) {
    auto dict = std::make_shared<TqzPDDictionary>();
    dict->Add("Filter", name("FlateDecode"));
    dict->Add("DecodeParms", predictorParms(3));
    auto s = TqzPDFilterManager::GetFilter(dict, MakeMemoryStream(deflate(kRows)));
    EXPECT_EQ(s->GetChar(), 1);
    EXPECT_EQ(s->GetChar(), 2);
    s->Reset();  // in the middle of the first row
    EXPECT_EQ(drain(*s), kPixels);
    // This time the predictor stands at the end, with 2 3 4 as its previous row. If Reset kept
    // that row, the first row would come out as 3 5 7 instead of 1 2 3.
    s->Reset();
    EXPECT_EQ(drain(*s), kPixels);
}

TEST(PDFilterManager, EveryStageFreesTheChainBelowIt) {
    // Full names and their abbreviations, since each spelling has to build a stage that owns its
    // input.
    const std::vector<std::string_view> filters = {"FlateDecode", "Fl", "ASCIIHexDecode", "AHx",
                                                   "ASCII85Decode", "A85", "LZWDecode", "LZW",
                                                   "RunLengthDecode", "RL"};
    for (auto f : filters) {
        bool destroyed = false;
        auto dict = std::make_shared<TqzPDDictionary>();
        // The filter under test stands at both ends, so it is checked directly above the raw
        // stream and again as the outermost stage.
        dict->Add("Filter", names({f, "ASCIIHexDecode", f}));
        auto s = TqzPDFilterManager::GetFilter(dict, TqzStreamRef::adopt(new CountedStream("abc", &destroyed)));
        ASSERT_TRUE(s) << f;
        // "abc" is not valid input for all of these filters, and the result is ignored. Reading
        // only makes the stages work before they are freed.
        drain(*s);
        EXPECT_FALSE(destroyed) << f;
        s.reset();
        EXPECT_TRUE(destroyed) << f;
    }
}

// A stream object's chain is let go when the stream is closed (a stream
// read to its end stays with its object as long as the document is open);
// the raw data stays, and the next read, with or without a Reset, starts
// again from the first byte through a new chain.
TEST(LazyFilterStream, CloseLetsTheChainGoAndTheNextReadStartsAgain) {
    const struct Case {
        const char* name;
        bool filtered;
    } cases[] = {{"Flate with a predictor", true}, {"no filter", false}};
    for (const Case& c : cases) {
        bool destroyed = false;
        auto dict = std::make_shared<TqzPDDictionary>();
        if (c.filtered) {
            dict->Add("Filter", name("FlateDecode"));
            dict->Add("DecodeParms", predictorParms(3));
        }
        // The unfiltered case starts from the decoded bytes, so both cases expect the same output.
        const std::string raw = c.filtered ? deflate(kRows) : kPixels;
        {
            TqzLazyFilterStream lazy(dict, TqzStreamRef::adopt(new CountedStream(raw, &destroyed)));
            lazy.Reset();
            EXPECT_EQ(lazy.GetChar(), 1) << c.name;
            EXPECT_EQ(lazy.GetChar(), 2) << c.name;
            lazy.Close();
            // Closing drops the decoders but must keep the raw data, or the next read would have
            // nothing to decode.
            EXPECT_FALSE(destroyed) << c.name;
            std::string again;
            // No Reset before this loop: two bytes were read before the close, so all six arriving
            // shows that the new chain starts at the first byte and not at the third.
            for (int b = lazy.GetChar(); b != -1; b = lazy.GetChar()) again.push_back(static_cast<char>(b));
            EXPECT_EQ(again, kPixels) << c.name;
            lazy.Close();
            lazy.Close();  // twice in a row: nothing left to let go
            lazy.Reset();
            // The buffer is four bytes longer than the data, so a read that gave too much would
            // show. Read returns the count, here 6 of 10, and the string is cut to it.
            std::string third(kPixels.size() + 4, '\0');
            third.resize(lazy.Read(std::span<uint8_t>(reinterpret_cast<uint8_t*>(third.data()), third.size())));
            EXPECT_EQ(third, kPixels) << c.name;
        }
        // Checked outside the scope, because the raw data is released with the lazy stream itself
        // and not by Close.
        EXPECT_TRUE(destroyed) << c.name;
    }
}

}  // namespace
