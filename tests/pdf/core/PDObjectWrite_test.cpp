// Object writing: the PDF syntax each value writes, renumbering through the
// save's cross-reference, and how stream data leave (decoded and compressed,
// or as read with their filters).

#include "FlateDecode.h"
#include "MemoryStream.h"
#include "ObjectGraph.h"
#include "PDBaseExceptions.h"
#include "PDFBuilder.h"
#include "PDIndirectRef.h"
#include "PDLexer.h"
#include "PDValues.h"
#include "PDNull.h"
#include "PDObjectWriter.h"
#include "PDXRef.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

using namespace orivant::test;
using namespace orivant::test::pdf;

namespace {

std::string written(TqzPDBaseObject& AObject, TqzPDXRef* AXRef = nullptr, bool AOnlyChanged = false) {
    TqzRef<TqzMemoryStream> out = MakeMemoryStream();
    const uint32_t n = TqzPDObjectWriter::WriteObject(AObject, out.get(), AOnlyChanged, AXRef);
    std::string text(out->GetMemStream()->View());
    EXPECT_EQ(n, text.size());
    return text;
}

std::unique_ptr<TqzPDDictionary> dictOf(std::initializer_list<std::pair<const char*, TqzPDBaseObject*>> AEntries) {
    auto d = std::make_unique<TqzPDDictionary>();
    for (auto& [k, v] : AEntries) d->Add(k, TqzPDObjectPtr(v));
    return d;
}

// A saved document, loaded again.
struct Saved {
    std::string bytes;
    std::unique_ptr<TqzPDBaseDoc> doc;
};

Saved saveAndLoad(TqzPDBaseDoc& ADoc, std::string_view APassword = {}) {
    TqzPlatformMemoryStream out;
    ADoc.SaveDocument(&out);
    Saved s;
    s.bytes = std::string(out.View());
    s.doc = loadBytes(s.bytes, APassword);
    return s;
}

// The object the output's catalog reaches through a chain of keys.
TqzPDBaseObject* reach(TqzPDBaseDoc& ADoc, std::initializer_list<std::string_view> AKeys) {
    TqzPDBaseObject* o = ADoc.GetDocRoot();
    for (std::string_view k : AKeys) {
        auto* d = dynamic_cast<TqzPDDictionary*>(o);
        if (!d) return nullptr;
        o = d->LookUp(k);
    }
    return o;
}

std::string rawData(TqzPDBaseObject* AStream) {
    auto* s = dynamic_cast<TqzPDStream*>(AStream);
    if (!s) return "<not a stream>";
    TqzStream* raw = s->GetStream()->GetUndecodedStream();
    raw->Reset();
    std::string out;
    for (int c = raw->GetChar(); c >= 0; c = raw->GetChar()) out += static_cast<char>(c);
    return out;
}

std::string deflate(std::string_view AData) {
    uLongf size = compressBound(static_cast<uLong>(AData.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(AData.data()),
             static_cast<uLong>(AData.size()));
    out.resize(size);
    return out;
}

}  // namespace

TEST(PDObjectWrite, ValuesWriteTheirSyntax) {
    struct Case {
        const char* what;
        std::function<TqzPDObjectPtr()> make;
        std::string text;
    };
    const Case cases[] = {
        {"name with a space", [] { return std::make_unique<TqzPDName>("A#20B"); }, "/A#20B"},
        {"name of spaces only", [] { return std::make_unique<TqzPDName>("   "); }, "/#20#20#20"},
        {"name with delimiters", [] { return std::make_unique<TqzPDName>("a#28b#29#2F"); }, "/a#28b#29#2F"},
        {"empty dictionary", [] { return std::make_unique<TqzPDDictionary>(); }, "<<>>"},
        {"empty array", [] { return std::make_unique<TqzPDArray>(); }, "[ ]"},
        {"one entry", [] { return dictOf({{"A", new TqzPDInteger(1)}}); }, "<</A 1 >>"},
        {"escaped key", [] { return dictOf({{"A B", new TqzPDInteger(1)}, {"x/y", new TqzPDNull()}}); },
         "<</A#20B 1 /x#2Fy null >>"},
        {"literal with parentheses", [] { return std::make_unique<TqzPDString>("a(b)c\\"); }, "(a\\(b\\)c\\\\)"},
        {"literal control bytes", [] { return std::make_unique<TqzPDString>("\b\t\n\f\r\x01"); },
         "(\\b\\t\\n\\f\\r\x01)"},
        {"hex string", [] { return std::make_unique<TqzPDString>("4142", true); }, "<4142>"},
        {"hex string a damaged file left a delimiter in", [] { return std::make_unique<TqzPDString>("41 < 4", true); },
         "<4140>"},
        {"small real", [] { return std::make_unique<TqzPDReal>(1e-7); }, "0.0000001"},
        {"large real", [] { return std::make_unique<TqzPDReal>(-1.5e20); }, "-150000000000000000000.0"},
        {"plain real", [] { return std::make_unique<TqzPDReal>(0.25); }, "0.25"},
        {"integer", [] { return std::make_unique<TqzPDInteger>(-2147483647 - 1); }, "-2147483648"},
        {"boolean", [] { return std::make_unique<TqzPDBoolean>(false); }, "false"},
        {"null", [] { return std::make_unique<TqzPDNull>(); }, "null"},
        {"reference outside a document", [] { return std::make_unique<TqzPDIndirectRef>(5, 0); }, "5 0 R"},
        {"nested", [] {
             auto a = std::make_unique<TqzPDArray>();
             a->Add(std::make_unique<TqzPDInteger>(1));
             a->Add(dictOf({{"K", new TqzPDName("V")}}));
             return a;
         }, "[ 1 <</K /V >> ]"},
    };
    for (const auto& c : cases) {
        TqzPDObjectPtr o = c.make();
        EXPECT_EQ(written(*o), c.text) << c.what;
        // The stored value is not changed by writing: a second write is the same.
        EXPECT_EQ(written(*o), c.text) << c.what;
    }
}

// Every number written reads back as the same value, in our reader and in
// qpdf: integers in 64 bits, whole reals past 32 bits with a point (as bare
// digits they came back as a wrapped integer, or past 64 bits as one qpdf
// refuses), tiny reals without losing their digits; no exponent, and no
// "inf" or "nan" (NaN has no value and is written as 0, an infinity as the
// largest double).
TEST(PDObjectWrite, NumbersReadBackAsWritten) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    constexpr double kMax = std::numeric_limits<double>::max();
    struct Case {
        TqzPDObjectPtr value;
        double expected;
        bool real;  // reads back as a real
    };
    std::vector<Case> cases;
    for (int64_t i : {int64_t(3000000000), int64_t(-3000000000), int64_t(4294967295), INT64_MAX, INT64_MIN + 1})
        cases.push_back({std::make_unique<TqzPDInteger>(i), static_cast<double>(i), false});
    // (the last four need 17 significant digits to come back the same)
    for (double d : {3000000000.0, -3000000000.0, 1e15, 1e19, -1.5e20, 1e300, 1e-20, -1.25e-300, 0.1, 123.456, 2.5,
                     0.12345678901234567, 1.0000000000000002, 0.30000000000000004, 2.2250738585072014e-308})
        cases.push_back({std::make_unique<TqzPDReal>(d), d, std::fabs(d) > 2147483647.0 || d != std::floor(d)});
    cases.push_back({std::make_unique<TqzPDReal>(kMax), kMax, true});
    cases.push_back({std::make_unique<TqzPDReal>(std::numeric_limits<double>::infinity()), kMax, true});
    cases.push_back({std::make_unique<TqzPDReal>(-std::numeric_limits<double>::infinity()), -kMax, true});
    cases.push_back({std::make_unique<TqzPDReal>(std::nan("")), 0.0, false});

    std::string nums;
    for (Case& c : cases) {
        const std::string text = written(*c.value);
        SCOPED_TRACE(text.substr(0, 40));
        EXPECT_EQ(text.find_first_of("eEinfa"), std::string::npos);
        nums += text + " ";
        auto stream = MakeMemoryStream(text);
        TqzPDLexer lexer(stream.get());
        TqzPDObjectPtr back = lexer.GetObject();
        double value = 0;
        ASSERT_TRUE(PDNumberValue(back.get(), value)) << describe(back.get());
        EXPECT_EQ(value, c.expected);
        EXPECT_EQ(back->IsReal(), c.real);
    }
    // qpdf reads the same values (and refuses none of them).
    TempDir dir;
    PdfBuilder b;
    b.objects[1] = "<< /Type /Catalog /Pages 2 0 R /Nums [" + nums + "] >>";
    b.objects[2] = kPages;
    writeFile(dir / "nums.pdf", b.build());
    const auto check = run({"qpdf", "--check", (dir / "nums.pdf").string()});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    const auto json = run({"qpdf", "--json=2", "--json-key=qpdf", (dir / "nums.pdf").string()});
    // The numbers as qpdf gives them back (its JSON keeps each number's text;
    // Qt's JSON reader refuses numbers this long, so they are read here).
    const size_t at = json.out.find("\"/Nums\": [");
    ASSERT_NE(at, std::string::npos) << json.out.substr(0, 2000);
    const size_t open = json.out.find('[', at), close = json.out.find(']', open);
    std::vector<double> array;
    for (size_t i = open + 1; i < close;) {
        const size_t end = std::min(json.out.find(',', i), close);
        std::string item = json.out.substr(i, end - i);
        item.erase(std::remove_if(item.begin(), item.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); }),
                   item.end());
        double value = 0;
        const auto r = std::from_chars(item.data(), item.data() + item.size(), value);
        EXPECT_TRUE(r.ec == std::errc() || r.ec == std::errc::result_out_of_range) << item;
        array.push_back(r.ec == std::errc::result_out_of_range ? (item[0] == '-' ? -kMax : kMax) : value);
        i = end + 1;
    }
    ASSERT_EQ(array.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const double q = array[i];
        EXPECT_EQ(q, cases[i].expected) << i;
    }
}

TEST(PDObjectWrite, TokensWriteNothingAndNilStreamIsRefused) {
    TqzPDInteger i(5);
    EXPECT_THROW(TqzPDObjectWriter::WriteObject(i, nullptr, false, nullptr), ExInvalidStream);
    TqzPDBoolean b(true);
    EXPECT_THROW(TqzPDObjectWriter::WriteObject(b, nullptr, false, nullptr), ExInvalidStream);
}

TEST(PDObjectWrite, IndirectObjectTakesTheNextNumberOfTheSave) {
    TqzPDXRef xref(nullptr, TqzBaseStreamRef());
    xref.SetLastObjectNumber(20);
    TqzPDInteger seven(5, 7, 0);
    EXPECT_EQ(written(seven, &xref), "21 0 obj\r\n5\r\nendobj\r\n");
    EXPECT_EQ(xref.GetLastObjectNumber(), 21u);
    ASSERT_NE(xref.GetEntry(21), nullptr);
    EXPECT_EQ(xref.GetEntry(21)->GetOffset(), 0u);
    EXPECT_EQ(xref.GetEntry(21)->GetEntryType(), xeUnCompressed);
    // An unchanged dictionary in an incremental save writes nothing.
    TqzPDDictionary quiet(9, 0, static_cast<TqzPDObjectSource*>(nullptr));
    quiet.SetIsChanged(false);
    EXPECT_EQ(written(quiet, &xref, true), "");
    EXPECT_EQ(xref.GetLastObjectNumber(), 21u);
    // The table of those entries: the free head and one row of twenty bytes.
    xref.SetEntry(0, TqzPDXRefEntry(0, 65535, xeFree));
    EXPECT_EQ(xref.TableText(), "xref\r\n0 1\r\n0000000000 65535 f\r\n21 1\r\n0000000000 00000 n\r\n");
}

TEST(PDObjectWrite, FullSaveRenumbersAndPointsReferencesAtTheNewNumbers) {
    // Sparse numbers, a dangling reference, an object reached twice and a cycle.
    PdfBuilder b;
    b.objects[1] = "<< /Type /Catalog /Pages 40 0 R /Extra [ 77 0 R 90 0 R 90 0 R ] >>";
    b.objects[40] = "<< /Type /Pages /Kids [ 55 0 R ] /Count 1 >>";
    b.objects[55] = "<< /Type /Page /Parent 40 0 R /MediaBox [ 0 0 10 10 ] >>";
    b.objects[90] = "<< /Back 1 0 R /Str (x) >>";
    auto doc = loadBytes(b.build());
    Saved out = saveAndLoad(*doc);
    // The dangling reference became null; the object reached twice was written once.
    EXPECT_NE(out.bytes.find("/Extra [ null 2 0 R 2 0 R ]"), std::string::npos) << out.bytes;
    EXPECT_EQ(ObjectGraphCompare(*doc, *out.doc).Difference(), "");
    EXPECT_EQ(out.doc->GetReader()->GetXRef()->GetLastObjectNumber(), 4u);
    // The document itself is left as it was: same numbers, same references.
    EXPECT_NE(doc->GetObject(90), nullptr);
    EXPECT_EQ(static_cast<TqzPDDictionary*>(doc->GetObject(1))->LookupRefObj("Pages")->GetObjNumber(), 40u);
}

TEST(PDObjectWrite, LongReferenceChainSavesWithoutRecursion) {
    // A /Next chain 100,000 objects long (an outline list of that length).
    constexpr int kChain = 100000;
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets(kChain + 4);
    auto add = [&](int n, const std::string& body) {
        offsets[static_cast<size_t>(n)] = pdf.size();
        pdf += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
    };
    add(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R >>");
    add(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    add(3, "<< /First 4 0 R >>");
    for (int i = 0; i < kChain; ++i)
        add(4 + i, i + 1 < kChain ? "<< /Next " + std::to_string(5 + i) + " 0 R >>" : "<< >>");
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(kChain + 4) + "\n0000000000 65535 f \n";
    for (int n = 1; n < kChain + 4; ++n) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets[static_cast<size_t>(n)]);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(kChain + 4) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    auto doc = loadBytes(pdf);
    Saved out = saveAndLoad(*doc);
    EXPECT_EQ(out.doc->GetReader()->GetXRef()->GetLastObjectNumber(), static_cast<uint32_t>(kChain + 3));
    // The end of the chain is still reached.
    TqzPDBaseObject* item = reach(*out.doc, {"Outlines", "First"});
    int length = 0;
    while (auto* d = dynamic_cast<TqzPDDictionary*>(item)) {
        ++length;
        item = d->LookUp("Next");
    }
    EXPECT_EQ(length, kChain);
}

TEST(PDObjectWrite, StreamsLeaveDecodedOrAsRead) {
    const std::string content = "BT /F1 12 Tf (plain content) Tj ET";
    const std::string packed = deflate("predicted rows");
    const std::string jpeg = std::string("\xFF\xD8\xFF\xE0 not really a jpeg \xFF\xD9", 24);
    const std::string xml = "<?xpacket begin=''?><x:xmpmeta xmlns:x='adobe:ns:meta/'/><?xpacket end='w'?>";
    PdfBuilder b;
    b.objects[1] = "<< /Type /Catalog /Pages 2 0 R /Metadata 7 0 R /S [ 3 0 R 4 0 R 5 0 R 6 0 R ] >>";
    b.objects[2] = kPages;
    b.objects[3] = "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
    b.objects[4] = "<< /Length " + std::to_string(packed.size()) +
                   " /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 7 >> >>\nstream\n" + packed +
                   "\nendstream";
    b.objects[5] = "<< /Length " + std::to_string(jpeg.size()) + " /Filter /DCTDecode >>\nstream\n" + jpeg + "\nendstream";
    b.objects[6] = "<< /Length 11 /Filter [ /ASCIIHexDecode ] /DecodeParms [ null ] >>\nstream\n414243444546>\nendstream";
    b.objects[7] = "<< /Type /Metadata /Subtype /XML /Length " + std::to_string(xml.size()) + " >>\nstream\n" + xml +
                   "\nendstream";
    auto doc = loadBytes(b.build());
    // The hex-encoded stream was changed: it is decoded and compressed again.
    doc->GetObject(6)->SetIsChanged(true);
    Saved out = saveAndLoad(*doc);
    EXPECT_EQ(ObjectGraphCompare(*doc, *out.doc).Difference(), "");

    auto* s = dynamic_cast<TqzPDArray*>(reach(*out.doc, {"S"}));
    ASSERT_NE(s, nullptr);
    auto filterOf = [](TqzPDBaseObject* o) { return describe(static_cast<TqzPDStream*>(o)->GetDict()->LookUp("Filter")); };
    auto parmsOf = [](TqzPDBaseObject* o) { return describe(static_cast<TqzPDStream*>(o)->GetDict()->LookUp("DecodeParms")); };
    // Unfiltered data are compressed.
    EXPECT_EQ(filterOf(s->Get(0)), "n:FlateDecode");
    EXPECT_EQ(streamData(s->Get(0)), content);
    // Unchanged filtered data are copied with their /DecodeParms.
    EXPECT_EQ(filterOf(s->Get(1)), "n:FlateDecode");
    EXPECT_EQ(parmsOf(s->Get(1)), "<<Columns=i:7 Predictor=i:12>>");
    EXPECT_EQ(rawData(s->Get(1)), packed);
    // An image filter is never re-encoded.
    EXPECT_EQ(filterOf(s->Get(2)), "n:DCTDecode");
    EXPECT_EQ(rawData(s->Get(2)), jpeg);
    // Changed data written decoded lose the filter's parameters with it.
    EXPECT_EQ(filterOf(s->Get(3)), "n:FlateDecode");
    EXPECT_EQ(parmsOf(s->Get(3)), "nil");
    EXPECT_EQ(streamData(s->Get(3)), "ABCDEF");
    // Metadata stay readable as they were.
    TqzPDBaseObject* meta = reach(*out.doc, {"Metadata"});
    EXPECT_EQ(filterOf(meta), "nil");
    EXPECT_EQ(rawData(meta), xml);
}

TEST(PDObjectWrite, StrayTokensAndStreamsInsideContainersBecomeNull) {
    // What a damaged file can leave inside a container: a keyword where a
    // value belongs, a stream object parsed in the middle of an array.
    PdfBuilder b;
    b.objects[1] = "<< /Type /Catalog /Pages 2 0 R /A 3 0 R >>";
    b.objects[2] = kPages;
    b.objects[3] = "<< /Odd [ 1 R 2 << /Length 3 >> stream\nabc\nendstream 4 ] /Key endobj /Next 5 >>";
    auto doc = loadBytes(b.build());
    Saved out = saveAndLoad(*doc);
    auto* a = dynamic_cast<TqzPDDictionary*>(reach(*out.doc, {"A"}));
    ASSERT_NE(a, nullptr);
    // Every value keeps its place and its key.
    EXPECT_EQ(describe(a->LookUp("Next")), "i:5");
    EXPECT_EQ(describe(a->LookUp("Key")), "null");
    EXPECT_EQ(ObjectGraphCompare(*doc, *out.doc).Difference(), "");
}
