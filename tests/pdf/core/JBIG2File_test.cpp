// Stand-alone JBIG2 files (file header, page count, sequential and
// random-access organisation) through the image container, against
// jbig2dec on the same files; the container's pages, sizes and globals;
// and files with a wrong page count or cut short.
#include "JBIG2.h"
#include "JBIG2Decoder.h"
#include "JBIG2Document.h"
#include "JBIG2Fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

using namespace jbig2test;
using orivant::test::TempDir;
using orivant::test::readFile;
using orivant::test::writeFile;

namespace {

constexpr int PageInfo = 48, Generic = 38, EndOfPage = 49, EndOfFile = 51;

// One segment split into its header (with where its page association
// byte sits) and its data.
struct Seg {
    std::string header, data;
    size_t pageAt = 0;
};

// The segments of an embedded stream whose headers use one-byte page
// associations.
std::vector<Seg> splitSegments(const std::string& d) {
    std::vector<Seg> out;
    size_t p = 0;
    auto u32 = [&](size_t o) {
        return uint32_t(uint8_t(d[o])) << 24 | uint32_t(uint8_t(d[o + 1])) << 16 | uint32_t(uint8_t(d[o + 2])) << 8 |
               uint8_t(d[o + 3]);
    };
    while (p + 11 <= d.size()) {
        const uint32_t number = u32(p);
        const uint8_t flags = uint8_t(d[p + 4]);
        size_t q = p + 5;
        uint32_t count = uint8_t(d[q]) >> 5;
        if (count <= 4) {
            q += 1;
        } else {
            count = u32(q) & 0x1FFFFFFF;
            q += 4 + (count + 8) / 8;
        }
        q += count * (number <= 256 ? 1 : number <= 65536 ? 2 : 4);
        Seg s;
        s.pageAt = q - p;
        q += (flags & 0x40) ? 4 : 1;
        const uint32_t length = u32(q);
        q += 4;
        s.header = d.substr(p, q - p);
        s.data = d.substr(q, length);
        out.push_back(s);
        p = q + length;
    }
    return out;
}

const std::string FileId("\x97JB2\r\n\x1A\n", 8);

// A stand-alone file of the segments: sequential (each header followed by
// its data) or random access (all headers, then all data); with the page
// count in the header unless it is negative.
std::string standAlone(const std::vector<Seg>& segs, bool sequential, int64_t pages) {
    std::string f = FileId;
    f.push_back(char((sequential ? 1 : 0) | (pages < 0 ? 2 : 0)));
    if (pages >= 0) put32(f, uint32_t(pages));
    if (sequential) {
        for (const Seg& s : segs) f += s.header + s.data;
    } else {
        for (const Seg& s : segs) f += s.header;
        for (const Seg& s : segs) f += s.data;
    }
    return f;
}

Seg plainSegment(uint32_t number, int type, uint32_t page, const std::string& data = "") {
    const std::string whole = segment(number, type, page, data);
    return Seg{whole.substr(0, whole.size() - data.size()), data, 0};
}

// The JBIG2 images of a corpus file in object order: data and globals.
struct Embedded {
    std::string data, globals;
};
std::vector<Embedded> embeddedImages(const std::filesystem::path& pdf, const TempDir& dir) {
    std::filesystem::remove_all(dir / "s");
    std::filesystem::create_directories(dir / "s");
    const auto json = orivant::test::run({"qpdf", "--json=2", "--json-key=qpdf", "--json-stream-data=file",
                                          "--json-stream-prefix=" + (dir / "s" / "x").string(),
                                          "--decode-level=generalized", pdf.string()});
    const QJsonObject objects = QJsonDocument::fromJson(QByteArray::fromStdString(json.out))
                                    .object()
                                    .value("qpdf")
                                    .toArray()
                                    .at(1)
                                    .toObject();
    std::map<int, Embedded> byNumber;
    for (auto it = objects.begin(); it != objects.end(); ++it) {
        const QJsonObject stream = it.value().toObject().value("stream").toObject();
        const QJsonObject dict = stream.value("dict").toObject();
        if (dict.value("/Filter").toString() != "/JBIG2Decode") continue;
        Embedded e;
        e.data = readFile(stream.value("datafile").toString().toStdString());
        const QString ref = dict.value("/DecodeParms").toObject().value("/JBIG2Globals").toString();
        if (!ref.isEmpty())
            e.globals = readFile(objects.value("obj:" + ref).toObject().value("stream").toObject().value("datafile")
                                     .toString()
                                     .toStdString());
        byNumber[it.key().mid(4).section(' ', 0, 0).toInt()] = e;
    }
    std::vector<Embedded> out;
    for (auto& [n, e] : byNumber) out.push_back(e);
    return out;
}

// jbig2dec's pages of a stand-alone file (its PBM images one after the
// other).
std::vector<Bits> jbig2decPages(const std::string& file, const TempDir& dir) {
    const auto in = dir / "in.jb2", out = dir / "out.pbm";
    writeFile(in, file);
    std::filesystem::remove(out);
    orivant::test::run({"jbig2dec", "-q", "-t", "pbm", "-o", out.string(), in.string()});
    std::vector<Bits> pages;
    if (!std::filesystem::exists(out)) return pages;
    const std::string all = readFile(out);
    size_t at = 0;
    while (at < all.size()) {
        const auto h = orivant::test::readNetpbmHeader(std::string_view(all).substr(at));
        if (h.magic != "P4") break;
        Bits b{h.width, h.height, {}};
        const size_t n = size_t(b.stride()) * size_t(h.height);
        const std::string px = all.substr(at + h.dataAt, n);
        b.bytes.assign(px.begin(), px.end());
        pages.push_back(b);
        at += h.dataAt + n;
    }
    return pages;
}

Bits pageOf(TqzJBIG2& jbig, uint32_t index) {
    jbig.SetImageIndex(index);
    Bits b{jbig.GetWidth2(), jbig.GetHieght2(), {}};
    jbig.GetDecodedData(b.bytes);
    return b;
}

// The corpus's two-page symbol and text image as one stand-alone file: the
// globals stream's symbol dictionary (page 0), page 1, page 2 (its segments
// moved from the embedded page 1 to page 2), end-of-page segments and an
// end-of-file segment.
std::vector<Seg> twoPageSegments(const TempDir& dir) {
    const auto images = embeddedImages(orivant::test::corpusDir() / "jbig2enc" / "symbol-text-two-pages.pdf", dir);
    if (images.size() != 2) return {};
    std::vector<Seg> segs = splitSegments(images[0].globals);
    for (const Seg& s : splitSegments(images[0].data)) segs.push_back(s);
    segs.push_back(plainSegment(100, EndOfPage, 1));
    for (Seg s : splitSegments(images[1].data)) {
        s.header[s.pageAt] = 2;
        segs.push_back(s);
    }
    segs.push_back(plainSegment(101, EndOfPage, 2));
    segs.push_back(plainSegment(102, EndOfFile, 0));
    return segs;
}

#define REQUIRE_PEERS()                                                              \
    ORIVANT_REQUIRE_FIXTURE(orivant::test::corpusDir() / "jbig2enc");                \
    ORIVANT_REQUIRE_TOOL("qpdf");                                                    \
    ORIVANT_REQUIRE_TOOL("jbig2dec")

}  // namespace

// A two-page stand-alone file in both organisations, with and without a
// page count: every page as jbig2dec gives it, pixel for pixel.
TEST(JBIG2File, StandAloneFilesMatchJbig2dec) {
    REQUIRE_PEERS();
    TempDir dir;
    const std::vector<Seg> segs = twoPageSegments(dir);
    ASSERT_FALSE(segs.empty());
    struct Case {
        bool sequential;
        int64_t pages;
    } cases[] = {{true, 2}, {false, 2}, {true, -1}, {false, -1}};
    std::vector<Bits> reference;
    for (const Case& c : cases) {
        const std::string file = standAlone(segs, c.sequential, c.pages);
        const std::string what = std::string(c.sequential ? "sequential" : "random access") +
                                 (c.pages < 0 ? ", page count unknown" : "");
        const std::vector<Bits> peer = jbig2decPages(file, dir);
        ASSERT_EQ(peer.size(), 2u) << what;
        if (reference.empty()) reference = peer;
        // The organisations code the same pages.
        EXPECT_EQ(peer[1].bytes, reference[1].bytes) << what;

        TqzJBIG2 jbig;
        jbig.Load(std::vector<uint8_t>(file.begin(), file.end()));
        EXPECT_EQ(jbig.GetPageCount(), 2u) << what;
        ASSERT_NE(jbig.GetDocument(), nullptr);
        EXPECT_FALSE(jbig.GetDocument()->IsEmbedded());
        EXPECT_EQ(jbig.GetDocument()->IsAmountOfPagesUnknown(), c.pages < 0) << what;
        EXPECT_EQ(jbig.GetDocument()->GetFileHeaderLength(), c.pages < 0 ? 9 : 13) << what;
        EXPECT_EQ(jbig.GetDocument()->GetOrganisationType(), c.sequential ? 1 : 0) << what;
        for (uint32_t p = 1; p <= 2; ++p) {
            const Bits ours = pageOf(jbig, p);
            EXPECT_EQ(ours.w, peer[p - 1].w) << what << " page " << p;
            EXPECT_EQ(ours.h, peer[p - 1].h) << what << " page " << p;
            EXPECT_TRUE(ours.bytes == peer[p - 1].bytes) << what << " page " << p;
        }
        // The pages refer to the symbol dictionary with page association 0.
        EXPECT_NE(jbig.GetDocument()->GetGlobalSegment(0), nullptr);
        EXPECT_EQ(jbig.GetDocument()->GetGlobalSegments().GetCount(), 2u) << "dictionary and end of file";
        ASSERT_NE(jbig.GetDocument()->GetPage(2), nullptr);
        EXPECT_EQ(jbig.GetDocument()->GetPage(2)->GetSegment(0), jbig.GetDocument()->GetGlobalSegment(0));
        EXPECT_EQ(jbig.GetDocument()->GetPage(2)->GetSegment(1), nullptr) << "page 1's segment";
        EXPECT_NE(jbig.GetDocument()->GetPage(2)->GetSegment(5), nullptr);
    }
}

// The container as the decoder uses it (globals from their own stream, the
// data embedded), through the file the container loads, and after Close.
TEST(JBIG2File, ContainerPagesSizesAndGlobals) {
    REQUIRE_PEERS();
    TempDir dir;
    const auto images = embeddedImages(orivant::test::corpusDir() / "jbig2enc" / "symbol-text-two-pages.pdf", dir);
    ASSERT_EQ(images.size(), 2u);
    const std::vector<Seg> segs = twoPageSegments(dir);
    const std::vector<Bits> peer = jbig2decPages(standAlone(segs, true, 2), dir);
    ASSERT_EQ(peer.size(), 2u);

    TqzJBIG2 jbig;
    EXPECT_EQ(jbig.GetPageCount(), 0u);
    EXPECT_EQ(jbig.GetWidth2(), 0);
    EXPECT_EQ(jbig.GetImageIndex(), 1u);
    auto globals = jbig.ProcessGlobals(std::vector<uint8_t>(images[1].globals.begin(), images[1].globals.end()));
    ASSERT_NE(globals, nullptr);
    EXPECT_NE(globals->GetSegment(0), nullptr);
    jbig.SetGlobals(globals);
    globals.reset();  // the container keeps them, and the document that holds their headers
    jbig.SetIsWHiteHigh(true);
    EXPECT_TRUE(jbig.GetIsWhiteHigh());
    jbig.Load(std::vector<uint8_t>(images[1].data.begin(), images[1].data.end()));
    EXPECT_TRUE(jbig.GetDocument()->IsEmbedded());
    EXPECT_EQ(jbig.GetPageCount(), 1u);
    const Bits second = pageOf(jbig, 1);
    EXPECT_EQ(second.w, peer[1].w);
    EXPECT_TRUE(second.bytes == peer[1].bytes);
    // No page 2 in an embedded stream of one page.
    EXPECT_TRUE(pageOf(jbig, 2).bytes.empty());
    EXPECT_EQ(jbig.GetWidth2(), 0);

    // A file on disk.
    writeFile(dir / "two.jb2", standAlone(segs, false, 2));
    ASSERT_TRUE(jbig.Load(dir / "two.jb2"));
    EXPECT_EQ(jbig.GetPageCount(), 2u);
    EXPECT_TRUE(pageOf(jbig, 1).bytes == peer[0].bytes);
    EXPECT_FALSE(jbig.Load(dir / "missing.jb2"));
    jbig.Close();
    EXPECT_EQ(jbig.GetDocument(), nullptr);
    EXPECT_EQ(jbig.GetPageCount(), 0u);
    EXPECT_TRUE(pageOf(jbig, 1).bytes.empty());
}

// A page count that disagrees with the pages, headers cut at every byte,
// a random-access file without an end-of-file segment, a file header
// without segments: each gives a clear answer (the pages that are there,
// or none), never a fault.
TEST(JBIG2File, WrongPageCountsAndTruncatedFiles) {
    ORIVANT_REQUIRE_TOOL("convert");
    TempDir dir;
    const Bits pic = picture(40, 12, 5);
    const std::vector<Seg> segs = {plainSegment(0, PageInfo, 1, pageInfo(40, 12)),
                                   plainSegment(1, Generic, 1, mmrRegion(pic, 0, 0, 0, dir.path())),
                                   plainSegment(2, EndOfPage, 1), plainSegment(3, EndOfFile, 0)};
    auto load = [](const std::string& file) {
        auto jbig = std::make_unique<TqzJBIG2>();
        jbig->Load(std::vector<uint8_t>(file.begin(), file.end()));
        return jbig;
    };
    // The stated count is the count; pages that are not there are empty.
    for (int64_t stated : {int64_t(5), int64_t(1), int64_t(0xFFFFFFFF)}) {
        for (bool sequential : {true, false}) {
            auto jbig = load(standAlone(segs, sequential, stated));
            EXPECT_EQ(jbig->GetPageCount(), uint32_t(stated));
            EXPECT_TRUE(pageOf(*jbig, 1).bytes == pic.bytes) << stated;
            EXPECT_TRUE(pageOf(*jbig, 3).bytes.empty());
            EXPECT_TRUE(pageOf(*jbig, 0xFFFFFFFFu).bytes.empty());
        }
    }
    // A count of 0 says nothing: the pages found are counted.
    EXPECT_EQ(load(standAlone(segs, true, 0))->GetPageCount(), 1u);

    // Every prefix of both organisations.
    for (bool sequential : {true, false}) {
        const std::string file = standAlone(segs, sequential, 1);
        for (size_t n = 0; n <= file.size(); ++n) {
            auto jbig = load(file.substr(0, n));
            const Bits got = pageOf(*jbig, 1);
            EXPECT_TRUE(got.w == 0 || got.w == 40) << n;
            EXPECT_EQ(got.bytes.size(), size_t(got.stride()) * size_t(got.h)) << n;
            EXPECT_LE(jbig->GetPageCount(), 1u) << n;
        }
    }
    // Random access without the end-of-file segment that must end its
    // headers: the data is read as more headers until they no longer
    // parse, and the data offsets follow from those.
    std::vector<Seg> noEnd(segs.begin(), segs.end() - 1);
    const Bits noEndPage = pageOf(*load(standAlone(noEnd, false, 1)), 1);
    EXPECT_EQ(noEndPage.bytes.size(), size_t(noEndPage.stride()) * size_t(noEndPage.h));
    // Random damage.
    std::mt19937 rng(11);
    const std::string file = standAlone(segs, false, 1);
    for (int round = 0; round < 200; ++round) {
        std::string damaged = file;
        for (int k = 0; k < 3; ++k) damaged[rng() % damaged.size()] ^= char(1 << (rng() % 8));
        auto jbig = load(damaged);
        const Bits got = pageOf(*jbig, 1);
        EXPECT_EQ(got.bytes.size(), size_t(got.stride()) * size_t(got.h));
    }
}

// The document reads the file header only where it is told the data is a
// stand-alone file; the container tells it so when the data starts with
// the identification string.
TEST(JBIG2File, FileHeaderOnlyInStandAloneFiles) {
    const std::string embedded = segment(0, PageInfo, 1, pageInfo(8, 2)) + segment(1, EndOfFile, 0, "");
    const auto data = [](const std::string& s) { return std::make_shared<const std::vector<uint8_t>>(bytes(s)); };
    auto budget = std::make_shared<jbig2::TqzJBIG2Budget>();
    TqzJBIG2Document asEmbedded(data(embedded), nullptr, budget, true);
    EXPECT_EQ(asEmbedded.GetSegmentCount(), 2u);
    EXPECT_TRUE(asEmbedded.IsAmountOfPagesUnknown());
    EXPECT_EQ(asEmbedded.GetAmountOfPages(), 1u);
    // Stand-alone data without the identification string has no segments.
    TqzJBIG2Document notAFile(data(embedded), nullptr, budget, false);
    EXPECT_EQ(notAFile.GetSegmentCount(), 0u);
    EXPECT_EQ(notAFile.GetAmountOfPages(), 0u);
    // The flags: sequential, page count known, extended templates.
    std::string file = FileId + std::string("\x05", 1);
    put32(file, 1);
    TqzJBIG2Document standAloneDoc(data(file + embedded), nullptr, budget, false);
    EXPECT_EQ(standAloneDoc.GetSegmentCount(), 2u);
    EXPECT_FALSE(standAloneDoc.IsAmountOfPagesUnknown());
    EXPECT_TRUE(standAloneDoc.UsesExtTemplates());
    EXPECT_EQ(standAloneDoc.GetFileHeaderLength(), 13);
    // The decoder of PDF streams reads such a file as well.
    const TqzJBIG2Image img = DecodeJBIG2(bytes(file + embedded), {});
    EXPECT_EQ(img.Width, 8);
    EXPECT_EQ(img.Height, 2);
}
