// Finding objects: startxref, cross-reference tables and streams, object
// streams, incremental updates, and the limits against hostile files.
#include "PDBaseExceptions.h"
#include "PDFBuilder.h"
#include "PDXRef.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>

using namespace orivant::test::pdf;

namespace {

PdfBuilder basicFile() {
    PdfBuilder b;
    b.objects[1] = kCatalog;
    b.objects[2] = kPages;
    b.objects[3] = "(three)";
    b.objects[4] = "<< /Length 5 >>\nstream\nhello\nendstream";
    return b;
}

std::string fetched(TqzPDBaseDoc& doc, uint32_t n) { return describe(doc.GetObject(n)); }

// An incremental update after AFile that redefines the given objects.
std::string appendUpdate(const std::string& AFile, size_t APrevXref, const std::map<int, std::string>& AObjects,
                         int ASize) {
    std::string out = AFile;
    std::map<int, size_t> offs;
    for (auto& [n, body] : AObjects) {
        offs[n] = out.size();
        out += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n";
    for (auto& [n, off] : offs) {
        char line[48];
        std::snprintf(line, sizeof line, "%d 1\n%010zu 00000 n \n", n, off);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(ASize) + " /Root 1 0 R /Prev " + std::to_string(APrevXref) +
           " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// Big-endian field of AWidth bytes.
std::string field(uint64_t v, int AWidth) {
    std::string out;
    for (int i = AWidth - 1; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

// A file whose cross-reference stream (W [1 2 1], uncompressed) lists
// objects 1 and 2 in the file and 3 and 4 inside object stream 5.
std::string xrefStreamFile(const std::string& AObjStmDict = "/Type /ObjStm /N 2 /First 8",
                           int AHolderType = 1) {
    std::string out = "%PDF-1.5\n";
    std::map<int, size_t> offs;
    auto add = [&](int n, const std::string& body) {
        offs[n] = out.size();
        out += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
    };
    add(1, kCatalog);
    add(2, kPages);
    const std::string members = "3 0 4 4 (a) [4 0 R]";
    add(5, "<< " + AObjStmDict + " /Length " + std::to_string(members.size()) + " >>\nstream\n" + members +
               "\nendstream");
    std::string rows;
    rows += field(0, 1) + field(0, 2) + field(255, 1);
    rows += field(1, 1) + field(offs[1], 2) + field(0, 1);
    rows += field(1, 1) + field(offs[2], 2) + field(0, 1);
    rows += field(2, 1) + field(5, 2) + field(0, 1);
    rows += field(2, 1) + field(5, 2) + field(1, 1);
    rows += field(static_cast<uint64_t>(AHolderType), 1) + field(AHolderType == 1 ? offs[5] : 5, 2) + field(0, 1);
    const size_t xref = out.size();
    rows += field(1, 1) + field(xref, 2) + field(0, 1);
    out += "6 0 obj\n<< /Type /XRef /Size 7 /W [1 2 1] /Root 1 0 R /Length " + std::to_string(rows.size()) +
           " >>\nstream\n" + rows + "\nendstream\nendobj\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

TEST(PDXRef, TableObjectsAndCache) {
    auto b = basicFile();
    auto doc = loadBytes(b.build());
    EXPECT_EQ(fetched(*doc, 1), "<<Type=n:Catalog Pages=ref:2/0>>");
    EXPECT_EQ(fetched(*doc, 3), "s:three");
    EXPECT_EQ(streamData(doc->GetObject(4)), "hello");
    // Cached by number: the same object every time.
    EXPECT_EQ(doc->GetObject(3), doc->GetObject(3));
    EXPECT_EQ(doc->GetObject(3)->GetObjNumber(), 3u);
    EXPECT_EQ(doc->GetObject(99), nullptr);
    EXPECT_EQ(doc->GetObject(0), nullptr);
    EXPECT_TRUE(doc->GetReader()->GetXRef()->GetOk());
}

TEST(PDXRef, StartxrefIsTheLastOneAndFoundFurtherBack) {
    auto b = basicFile();
    const std::string plain = b.build();
    // Padding after the end pushes the keyword out of the last KiB.
    auto far = loadBytes(plain + "%" + std::string(1500, 'x') + "\n");
    EXPECT_EQ(fetched(*far, 3), "s:three");
    std::string upper = plain;
    upper.replace(upper.rfind("startxref"), 9, "STARTXREF");
    EXPECT_EQ(fetched(*loadBytes(upper), 3), "s:three");
    // An update keeps the older keyword in the last KiB; the newer one counts.
    auto doc = loadBytes(appendUpdate(plain, b.xrefOffset, {{3, "(new three)"}}, 5));
    EXPECT_EQ(fetched(*doc, 3), "s:new three");
    EXPECT_EQ(streamData(doc->GetObject(4)), "hello");
}

TEST(PDXRef, SubsectionsLeaveGapsUnfilled) {
    auto b = basicFile();
    std::string file = b.build();
    // Rewrite the table as two subsections: 0 3 and 4 1 (object 3 missing).
    const size_t at = file.find("xref\n");
    const std::string table = file.substr(at, file.find("trailer") - at);
    std::string rows = table.substr(table.find('\n', 5) + 1);
    std::vector<std::string> lines;
    for (size_t p = 0; p < rows.size(); p += 20) lines.push_back(rows.substr(p, 20));
    const std::string rewritten = "xref\n0 3\n" + lines[0] + lines[1] + lines[2] + "4 1\n" + lines[4];
    file.replace(at, table.size(), rewritten);
    const size_t xref = file.find("xref\n");
    file.replace(file.rfind("startxref\n") + 10, std::to_string(b.xrefOffset).size(), std::to_string(xref));
    auto doc = loadBytes(file);
    EXPECT_EQ(doc->GetObject(3), nullptr);
    EXPECT_EQ(streamData(doc->GetObject(4)), "hello");
}

TEST(PDXRef, SingleSubsectionFromOneIsReadWhereverItFits) {
    auto b = basicFile();
    std::string file = b.build();
    // A writer that numbered the table from 1 but listed object 0 first.
    std::string shifted = file;
    shifted.replace(shifted.find("xref\n0 5"), 8, "xref\n1 5");
    auto doc = loadBytes(shifted);
    EXPECT_EQ(fetched(*doc, 3), "s:three");
    EXPECT_EQ(fetched(*doc, 1), "<<Type=n:Catalog Pages=ref:2/0>>");
    // A correct table from 1 (no row for object 0).
    std::string proper = file;
    const size_t head = proper.find("xref\n0 5\n");
    proper.replace(head, 9 + 20, "xref\n1 4\n");
    proper.replace(proper.rfind("startxref\n") + 10, std::to_string(b.xrefOffset).size(),
                   std::to_string(proper.find("xref\n1 4")));
    auto doc2 = loadBytes(proper);
    EXPECT_EQ(fetched(*doc2, 3), "s:three");
    EXPECT_EQ(fetched(*doc2, 2), "<<Type=n:Pages Kids=[] Count=i:0>>");
}

TEST(PDXRef, CrossReferenceAndObjectStreams) {
    auto doc = loadBytes(xrefStreamFile());
    EXPECT_TRUE(doc->GetReader()->GetXRef()->GetWriteAsStream());
    EXPECT_EQ(fetched(*doc, 3), "s:a");
    EXPECT_EQ(fetched(*doc, 4), "[ref:4/0]");
    EXPECT_EQ(describe(doc->GetTrailer()->LookupRefObj("Root")), "ref:1/0");
    EXPECT_EQ(doc->GetDocRoot()->GetObjNumber(), 1u);

    // Malformed object streams hold nothing.
    for (std::string dict : {"/Type /ObjStm /N 0 /First 8", "/Type /ObjStm /N 2 /First -1",
                             "/Type /ObjStm /N 1000 /First 8", "/Type /ObjStm /N 2 /First 9999"}) {
        auto bad = loadBytes(xrefStreamFile(dict));
        EXPECT_EQ(bad->GetObject(3), nullptr) << dict;
        EXPECT_EQ(fetched(*bad, 1), "<<Type=n:Catalog Pages=ref:2/0>>") << dict;
    }
    // An object stream is only taken from an entry that places it in the file.
    auto nested = loadBytes(xrefStreamFile("/Type /ObjStm /N 2 /First 8", 2));
    EXPECT_EQ(nested->GetObject(3), nullptr);
}

TEST(PDXRef, FetchesThatWouldRecurseYieldNothing) {
    auto b = basicFile();
    // A stream whose length is its own object.
    b.objects[5] = "<< /Length 5 0 R >>\nstream\nabc\nendstream";
    // Two streams whose lengths point at each other.
    b.objects[6] = "<< /Length 7 0 R >>\nstream\nabc\nendstream";
    b.objects[7] = "<< /Length 6 0 R >>\nstream\nabc\nendstream";
    b.objects[8] = "<< /Length 9 0 R >>\nstream\nabc\nendstream";
    b.objects[9] = "3";
    // A header naming another object.
    b.objects[10] = "(ten)";
    std::string file = b.build();
    file.replace(file.find("10 0 obj"), 8, "11 0 obj");
    auto doc = loadBytes(file);
    // The fetch of the length stops; the stream is read up to its
    // "endstream", as qpdf reads it.
    EXPECT_EQ(streamData(doc->GetObject(5)), "abc");
    EXPECT_EQ(streamData(doc->GetObject(6)), "abc");
    EXPECT_EQ(streamData(doc->GetObject(8)), "abc");
    EXPECT_EQ(doc->GetObject(10), nullptr);
}

TEST(PDXRef, FilesThatCannotBeReadRaiseNamedExceptions) {
    EXPECT_THROW(loadBytes(""), ExInvalidPDFFile);
    EXPECT_THROW(loadBytes("%PDF-1.4\nnothing here\n"), ExStartXrefNotFound);
    EXPECT_THROW(loadBytes("%PDF-1.4\nstartxref\n3\n%%EOF\n"), ExImproperCrossRefTableOrStream);
    auto b = basicFile();
    std::string file = b.build();
    // A huge subsection count the file cannot hold.
    std::string huge = file;
    huge.replace(huge.find("xref\n0 5"), 8, "xref\n0 2000000000");
    EXPECT_THROW(loadBytes(huge), ExImproperCrossRefTableOrStream);
    std::string farFirst = file;
    farFirst.replace(farFirst.find("xref\n0 5"), 8, "xref\n2147483000 5");
    EXPECT_THROW(loadBytes(farFirst), ExImproperCrossRefTableOrStream);
}

TEST(PDXRef, PrevAndXRefStmLoopsEnd) {
    auto b = basicFile();
    b.trailerExtra = "/Prev 0";  // replaced below by the table's own offset
    std::string file = b.build();
    file.replace(file.find("/Prev 0"), 7, "/Prev " + std::to_string(b.xrefOffset));
    EXPECT_EQ(fetched(*loadBytes(file), 3), "s:three");

    auto b2 = basicFile();
    b2.trailerExtra = "/XRefStm 0";
    std::string file2 = b2.build();
    file2.replace(file2.find("/XRefStm 0"), 10, "/XRefStm " + std::to_string(b2.xrefOffset));
    EXPECT_EQ(fetched(*loadBytes(file2), 3), "s:three");

    // Two updates whose /Prev point at each other.
    const std::string base = b.build();
    const std::string one = appendUpdate(base, b.xrefOffset, {{3, "(one)"}}, 5);
    const size_t oneXref = one.rfind("xref\n");
    std::string two = appendUpdate(one, oneXref, {{3, "(two)"}}, 5);
    const size_t twoXref = two.rfind("xref\n");
    const size_t prevAt = one.find("/Prev ", oneXref);
    two.replace(prevAt + 6, std::to_string(b.xrefOffset).size(), std::to_string(twoXref));
    // Offsets after the change moved only if the digit count differs: rebuild the end.
    auto doc = loadBytes(two);
    EXPECT_EQ(fetched(*doc, 3).substr(0, 2), "s:");
}

TEST(PDXRef, CrossReferenceStreamFieldsAreBounded) {
    std::string file = xrefStreamFile();
    std::string wide = file;
    wide.replace(wide.find("/W [1 2 1]"), 10, "/W [1 9 1]");
    EXPECT_THROW(loadBytes(wide), ExImproperCrossRefTableOrStream);
    std::string many = file;
    many.replace(many.find("/Size 7"), 7, "/Size 8000000");
    EXPECT_THROW(loadBytes(many), ExImproperCrossRefTableOrStream);
    // An /Index that claims more rows than the data holds.
    std::string index = file;
    index.replace(index.find("/Size 7"), 7, "/Size 7 /Index [0 1000]");
    EXPECT_THROW(loadBytes(index), ExImproperCrossRefTableOrStream);
}

}  // namespace

// Bytes before "%PDF-" (a mail header, a stray line): the file's offsets
// count from the header, for tables, cross-reference streams and object
// streams alike. A file whose offsets count from its first byte anyway (a
// tool rewrote them) is still read as it is.
TEST(PDXRef, OffsetsCountFromAHeaderAfterLeadingBytes) {
    const std::string junk = std::string(499, 'J') + "\n";
    auto b = basicFile();
    auto shifted = loadBytes(junk + b.build());
    EXPECT_EQ(shifted->GetReader()->GetXRef()->GetHeaderOffset(), 500);
    EXPECT_EQ(fetched(*shifted, 3), "s:three");
    EXPECT_EQ(streamData(shifted->GetObject(4)), "hello");

    auto stream = loadBytes(junk + xrefStreamFile());
    EXPECT_EQ(fetched(*stream, 3), "s:a");
    EXPECT_EQ(fetched(*stream, 4), "[ref:4/0]");

    auto absolute = basicFile();
    absolute.header = junk + absolute.header;
    auto rewritten = loadBytes(absolute.build());
    EXPECT_EQ(rewritten->GetReader()->GetXRef()->GetHeaderOffset(), 0);
    EXPECT_EQ(fetched(*rewritten, 3), "s:three");

    // A file that starts with its header counts from its first byte.
    auto plain = basicFile();
    EXPECT_EQ(loadBytes(plain.build())->GetReader()->GetXRef()->GetHeaderOffset(), 0);
}

// Members of an object stream are parsed when first asked for, from a
// stream that may have been decoded again since: qpdf packs 700 objects
// into object streams of 100, more streams than the reader keeps, and the
// objects are fetched across the streams (first member of each, then the
// second...), so nearly every fetch decodes its stream anew. Each object
// names itself (/A [n 0 R] after qpdf's renumbering) and carries its
// original number twice, so a member read at the wrong place shows.
TEST(PDXRef, ObjectStreamMembersReadAcrossEvictedStreams) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    orivant::test::TempDir dir;
    constexpr int kObjects = 700;
    PdfBuilder b;
    std::string all;
    for (int k = 0; k < kObjects; ++k) {
        const int n = 3 + k;
        b.objects[n] = "<< /A [" + std::to_string(n) + " 0 R] /K " + std::to_string(k) + " /S (s" +
                       std::to_string(k) + ") >>";
        all += std::to_string(n) + " 0 R ";
    }
    b.objects[1] = "<< /Type /Catalog /Pages 2 0 R /All [" + all + "] >>";
    b.objects[2] = kPages;
    orivant::test::writeFile(dir / "plain.pdf", b.build());
    ASSERT_EQ(orivant::test::run({"qpdf", "--object-streams=generate", (dir / "plain.pdf").string(),
                                  (dir / "packed.pdf").string()})
                  .exitCode,
              0);
    const auto xref = orivant::test::run({"qpdf", "--show-xref", (dir / "packed.pdf").string()});
    ASSERT_EQ(xref.exitCode, 0);
    // stream -> members by index
    std::map<uint32_t, std::map<uint32_t, uint32_t>> streams;
    const std::regex row(R"((\d+)/0: compressed; stream = (\d+), index = (\d+))");
    for (std::sregex_iterator it(xref.out.begin(), xref.out.end(), row), end; it != end; ++it)
        streams[std::stoul((*it)[2])][std::stoul((*it)[3])] = std::stoul((*it)[1]);
    ASSERT_GT(streams.size(), TqzPDXRef::kObjectStreamCache + 1);

    auto doc = loadBytes(orivant::test::readFile(dir / "packed.pdf"));
    std::set<int> seen;
    for (uint32_t index = 0; index < 100; ++index) {
        for (const auto& [stream, members] : streams) {
            auto m = members.find(index);
            if (m == members.end()) continue;
            const uint32_t n = m->second;
            auto* d = dynamic_cast<TqzPDDictionary*>(doc->GetObject(n));
            if (!d || !d->LookUp("K")) continue;  // the catalog's list, packed too
            SCOPED_TRACE("object " + std::to_string(n));
            const std::string k = describe(d->LookUp("K"));
            ASSERT_EQ(k.rfind("i:", 0), 0u) << k;
            EXPECT_EQ(describe(d->LookUp("S")), "s:s" + k.substr(2));
            EXPECT_EQ(describe(d->GetValueRefObj(0)), "[ref:" + std::to_string(n) + "/0]");
            seen.insert(std::stoi(k.substr(2)));
        }
    }
    // Every object came out once, none twice under another number.
    EXPECT_EQ(seen.size(), static_cast<size_t>(kObjects));
}
