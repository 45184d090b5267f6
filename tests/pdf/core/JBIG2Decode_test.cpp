// The JBIG2 decoder against jbig2dec on the corpus's JBIG2 images (every
// kind of segment the corpus holds: generic, refinement, symbol and text,
// Huffman and arithmetic, halftone, striped pages), through the filter
// chain as the parser builds it, and on damaged data.
#include "FilterTestSupport.h"
#include "JBIG2Decoder.h"
#include "JBIG2Fixture.h"
#include "JBIG2Stream.h"
#include "MemoryStream.h"
#include "PDArray.h"
#include "PDStream.h"
#include "PDValues.h"
#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

using namespace filtertest;
using orivant::test::TempDir;
using orivant::test::readFile;
using orivant::test::writeFile;

namespace {

std::vector<uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

struct Pbm {
    int width = -1, height = -1;
    std::string bits;  // rows of ceil(width / 8) bytes, 1 = black
};

Pbm parsePbm(const std::string& d) {
    const orivant::test::NetpbmHeader h = orivant::test::readNetpbmHeader(d);
    Pbm p;
    if (h.magic != "P4") return p;
    p.width = h.width;
    p.height = h.height;
    p.bits = d.substr(h.dataAt);
    return p;
}

// One JBIG2 image of a corpus file: its embedded data, its globals (empty
// when none) and jbig2dec's page.
struct CorpusImage {
    std::string name;
    std::string data, globals;
    Pbm reference;
};

bool isJBIG2(const QJsonObject& dict) {
    const QJsonValue f = dict.value("/Filter");
    return f.toString() == "/JBIG2Decode" ||
           (f.isArray() && f.toArray().size() == 1 && f.toArray().at(0).toString() == "/JBIG2Decode");
}

// The jbig2 folder's file that codes its page as one plain generic region.
const char* const PlainCoding = "bitmap-tpgdon.pdf";

// Every JBIG2 image of the corpus folders, extracted (and, where it is the
// reference, decoded by jbig2dec) once per test program.
const std::vector<CorpusImage>& corpusImages() {
    static const std::vector<CorpusImage> images = [] {
        std::vector<CorpusImage> out;
        TempDir dir;
        for (const char* folder : {"jbig2", "jbig2enc"}) {
            const auto root = orivant::test::corpusDir() / folder;
            if (!std::filesystem::is_directory(root)) continue;
            std::vector<std::filesystem::path> files;
            for (const auto& e : std::filesystem::directory_iterator(root))
                if (e.path().extension() == ".pdf") files.push_back(e.path());
            std::sort(files.begin(), files.end());
            for (const auto& pdf : files) {
                // One qpdf run: at the generalized level the JBIG2 data stays
                // as stored and the globals come out inflated.
                std::filesystem::remove_all(dir / "s");
                std::filesystem::create_directories(dir / "s");
                const auto json = orivant::test::run(
                    {"qpdf", "--json=2", "--json-key=qpdf", "--json-stream-data=file",
                     "--json-stream-prefix=" + (dir / "s" / "x").string(), "--decode-level=generalized",
                     pdf.string()});
                const QJsonArray qpdf =
                    QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).object().value("qpdf").toArray();
                const QJsonObject objects = qpdf.size() > 1 ? qpdf.at(1).toObject() : QJsonObject();
                auto streamOf = [&](const QString& key) { return objects.value(key).toObject().value("stream").toObject(); };
                for (auto it = objects.begin(); it != objects.end(); ++it) {
                    const QJsonObject stream = it.value().toObject().value("stream").toObject();
                    const QJsonObject dict = stream.value("dict").toObject();
                    if (!isJBIG2(dict)) continue;
                    CorpusImage img;
                    img.name = std::string(folder) + "/" + pdf.filename().string() + " " + it.key().toStdString();
                    img.data = readFile(stream.value("datafile").toString().toStdString());
                    const QString ref = dict.value("/DecodeParms").toObject().value("/JBIG2Globals").toString();
                    if (!ref.isEmpty()) {
                        const QString file = streamOf("obj:" + ref).value("datafile").toString();
                        if (!file.isEmpty()) img.globals = readFile(file.toStdString());
                    }
                    // jbig2dec's page is the reference for jbig2enc's images and
                    // for the plain generic-region coding of the jbig2 folder.
                    if (std::string(folder) == "jbig2" && pdf.filename() != PlainCoding) {
                        out.push_back(std::move(img));
                        continue;
                    }
                    const auto dataFile = dir / "data.jb2", globalsFile = dir / "globals.jb2", outFile = dir / "out.pbm";
                    writeFile(dataFile, img.data);
                    std::filesystem::remove(outFile);
                    std::vector<std::string> argv = {"jbig2dec", "-q", "-e", "-t", "pbm", "-o", outFile.string()};
                    if (!img.globals.empty()) {
                        writeFile(globalsFile, img.globals);
                        argv.push_back(globalsFile.string());
                    }
                    argv.push_back(dataFile.string());
                    orivant::test::run(argv);
                    if (std::filesystem::exists(outFile)) img.reference = parsePbm(readFile(outFile));
                    out.push_back(std::move(img));
                }
            }
        }
        return out;
    }();
    return images;
}

#define REQUIRE_CORPUS_IMAGES()                           \
    ORIVANT_REQUIRE_FIXTURE(::orivant::test::corpusDir() / "jbig2");           \
    ORIVANT_REQUIRE_TOOL("qpdf");                         \
    ORIVANT_REQUIRE_TOOL("jbig2dec");                     \
    ASSERT_FALSE(corpusImages().empty()) << "no JBIG2 image found in the corpus"

}  // namespace

size_t differingPixels(const std::vector<uint8_t>& AOurs, const std::string& AReference) {
    size_t n = 0;
    for (size_t i = 0; i < AOurs.size() && i < AReference.size(); ++i)
        n += size_t(__builtin_popcount(unsigned(uint8_t(AOurs[i] ^ uint8_t(AReference[i])))));
    return n + (AOurs.size() > AReference.size() ? AOurs.size() - AReference.size()
                                                 : AReference.size() - AOurs.size()) * 8;
}

// jbig2enc's images against jbig2dec, pixel for pixel; the lossless
// generic-region pages also against the page jbig2enc was given.
TEST(JBIG2Decode, EncoderImagesMatchJbig2decAndSource) {
    REQUIRE_CORPUS_IMAGES();
    const auto source1 = orivant::test::corpusDir() / "jbig2enc" / "source-page1.pbm";
    int compared = 0;
    for (const CorpusImage& img : corpusImages()) {
        if (img.name.rfind("jbig2enc/", 0) != 0) continue;
        ASSERT_GE(img.reference.width, 0) << img.name << ": jbig2dec gave no page";
        ++compared;
        const TqzJBIG2Image ours = DecodeJBIG2(bytesOf(img.data), bytesOf(img.globals));
        EXPECT_EQ(ours.Width, img.reference.width) << img.name;
        EXPECT_EQ(ours.Height, img.reference.height) << img.name;
        EXPECT_EQ(differingPixels(ours.Bits, img.reference.bits), 0u) << img.name;
        if (img.name.find("generic-region") != std::string::npos && std::filesystem::exists(source1)) {
            const Pbm src = parsePbm(readFile(source1));
            EXPECT_EQ(ours.Width, src.width) << img.name;
            EXPECT_EQ(differingPixels(ours.Bits, src.bits), 0u) << img.name << ": not the encoded page";
        }
    }
    EXPECT_GT(compared, 0);
}

// The jbig2 folder codes one page in every way the format allows
// (templates, typical prediction, refinement, symbols and text with
// arithmetic and Huffman coding, custom tables, halftones, stripes, unknown
// sizes). Every file must give jbig2dec's page of the plain generic-region
// file, pixel for pixel; several of them jbig2dec (or poppler) itself gets
// wrong, so its page for each file is not the reference.
TEST(JBIG2Decode, EveryCodingOfThePageGivesThePage) {
    REQUIRE_CORPUS_IMAGES();
    const CorpusImage* plain = nullptr;
    for (const CorpusImage& img : corpusImages())
        if (img.name.find(std::string("jbig2/") + PlainCoding) != std::string::npos) plain = &img;
    ASSERT_NE(plain, nullptr);
    ASSERT_GT(plain->reference.width, 0);
    int compared = 0;
    for (const CorpusImage& img : corpusImages()) {
        if (img.name.rfind("jbig2/", 0) != 0) continue;
        ++compared;
        const TqzJBIG2Image ours = DecodeJBIG2(bytesOf(img.data), bytesOf(img.globals));
        EXPECT_EQ(ours.Width, plain->reference.width) << img.name;
        EXPECT_EQ(ours.Height, plain->reference.height) << img.name;
        EXPECT_EQ(differingPixels(ours.Bits, plain->reference.bits), 0u) << img.name;
    }
    EXPECT_GT(compared, 0);
}

namespace {

const CorpusImage* imageWithGlobals() {
    for (const CorpusImage& img : corpusImages())
        if (!img.globals.empty() && img.name.rfind("jbig2enc/", 0) == 0) return &img;
    return nullptr;
}

std::unique_ptr<TqzPDStream> globalsObject(const std::string& bytes) {
    return std::make_unique<TqzPDStream>(MakeMemoryStream(bytes), std::make_shared<TqzPDDictionary>());
}

std::string inverted(const std::string& bits) {
    std::string out = bits;
    for (char& c : out) c = char(~uint8_t(c));
    return out;
}

}  // namespace

// The filter manager's JBIG2Decode stage with the /JBIG2Globals stream of
// /DecodeParms, given as a dictionary or as a one-element array: the page
// rows inverted (0 black), the same in every way of reading and after
// Reset. Without its globals the page still comes out, full size, without
// the symbols the globals held.
TEST(JBIG2Decode, ThroughTheFilterChain) {
    REQUIRE_CORPUS_IMAGES();
    const CorpusImage* img = imageWithGlobals();
    ASSERT_NE(img, nullptr);
    const std::string expected = inverted(img->reference.bits);
    for (bool asArray : {false, true}) {
        auto dict = std::make_shared<TqzPDDictionary>();
        auto parms = std::make_unique<TqzPDDictionary>();
        parms->Add("JBIG2Globals", globalsObject(img->globals));
        if (asArray) {
            auto filters = std::make_unique<TqzPDArray>();
            filters->Add(std::make_unique<TqzPDName>("JBIG2Decode"));
            auto parmArray = std::make_unique<TqzPDArray>();
            parmArray->Add(std::move(parms));
            dict->Add("Filter", std::move(filters));
            dict->Add("DecodeParms", std::move(parmArray));
        } else {
            dict->Add("Filter", std::make_unique<TqzPDName>("JBIG2Decode"));
            dict->Add("DecodeParms", std::move(parms));
        }
        auto stream = TqzPDFilterManager::GetFilter(dict, MakeMemoryStream(img->data));
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->GetStream()->GetType(), stJBIG2);
        const std::string got = decodeAllWays(*stream, img->name);
        EXPECT_EQ(got.size(), expected.size()) << img->name;
        EXPECT_TRUE(got == expected) << img->name << (asArray ? " (array parameters)" : "");
    }
    auto bare = chain("JBIG2Decode", img->data);
    const std::string withoutGlobals = drainBytes(*bare);
    EXPECT_EQ(withoutGlobals.size(), expected.size());
    EXPECT_TRUE(withoutGlobals != expected);
}

// Random damage to every corpus image never fails the decoder: it returns
// a page (possibly partial) or none.
TEST(JBIG2Decode, DamagedCorpusImages) {
    REQUIRE_CORPUS_IMAGES();
    std::mt19937 rng(99);
    for (const CorpusImage& img : corpusImages()) {
        if (img.name.rfind("jbig2/", 0) != 0) continue;  // the small ones show every segment kind
        for (int round = 0; round < 6; ++round) {
            std::string data = img.data, globals = img.globals;
            std::string& target = (!globals.empty() && rng() % 3 == 0) ? globals : data;
            switch (rng() % 3) {
                case 0:
                    for (int k = 0; k < 4; ++k) target[rng() % target.size()] ^= char(1 << (rng() % 8));
                    break;
                case 1: target.resize(rng() % target.size()); break;
                default: target[rng() % target.size()] = char(0xFF); break;
            }
            const TqzJBIG2Image out = DecodeJBIG2(bytesOf(data), bytesOf(globals));
            EXPECT_EQ(out.Bits.size(), size_t((out.Width + 7) / 8) * size_t(out.Height)) << img.name;
        }
    }
}

// The stream's own members: the white-is-high flag and a /Decode of [1 0],
// the globals stream kept for the caller, the inner stream handed back
// from its start, the stream made without a decoder, and the globals given
// as a stream.
TEST(JBIG2Decode, StreamMembers) {
    ORIVANT_REQUIRE_TOOL("convert");
    TempDir dir;
    using namespace jbig2test;
    const Bits pic = picture(24, 6, 3);
    const std::string data = segment(1, 48, 1, pageInfo(24, 6)) + segment(2, 38, 1, mmrRegion(pic, 0, 0, 0, dir.path()));
    const std::string rows = inverted(std::string(pic.bytes.begin(), pic.bytes.end()));
    auto drainBytes = [](TqzStream& AStream) {
        std::string out;
        for (int c; (c = AStream.GetChar()) >= 0;) out.push_back(char(c));
        return out;
    };

    TqzStreamRef inner = MakeMemoryStream(data);
    TqzJBIG2Stream s(inner.get(), false, std::vector<uint8_t>{});
    EXPECT_TRUE(s.isWhiteHigh());
    ASSERT_NE(s.Decoder(), nullptr);
    EXPECT_EQ(drainBytes(s), rows);
    for (auto [first, high] : {std::pair{0.0, true}, std::pair{0.5, true}, std::pair{1.0, false}}) {
        TqzJBIG2Stream t(inner.get(), false, std::vector<uint8_t>{});
        TqzPDArray decode;
        decode.Add(std::make_unique<TqzPDReal>(first));
        decode.Add(std::make_unique<TqzPDReal>(1 - first));
        t.SetDecodeArray(&decode);
        EXPECT_EQ(t.isWhiteHigh(), high) << first;
        EXPECT_EQ(drainBytes(t), rows) << "the flag does not change the rows";
    }
    TqzPDArray integers;
    integers.Add(std::make_unique<TqzPDInteger>(1));
    s.SetDecodeArray(&integers);
    EXPECT_FALSE(s.isWhiteHigh());
    s.SetDecodeArray(nullptr);

    EXPECT_EQ(s.getGlobalCtx(), nullptr);
    {
        TqzStreamRef globals = MakeMemoryStream("not used");
        s.setGlobalCtx(globals.get());
    }
    ASSERT_NE(s.getGlobalCtx(), nullptr);  // counted: still there
    EXPECT_EQ(s.getGlobalCtx()->GetChar(), 'n');
    s.setGlobalCtx(nullptr);
    EXPECT_EQ(s.getGlobalCtx(), nullptr);

    inner->GetChar();
    inner->GetChar();
    ASSERT_EQ(s.Stream(), inner.get());
    EXPECT_EQ(inner->GetChar(), uint8_t(data[0]));
    std::string out = "kept";
    s.GetDecodedStream(out);
    EXPECT_EQ(out, "kept");

    TqzJBIG2Stream none(MakeMemoryStream(data).get(), true);
    EXPECT_EQ(none.Decoder(), nullptr);
    EXPECT_TRUE(none.isWhiteHigh());
    EXPECT_EQ(none.GetChar(), -1);
    EXPECT_EQ(none.LookChar(), -1);
    EXPECT_EQ(none.GetType(), stJBIG2);
    EXPECT_EQ(drainBytes(none), "");

    // Globals given as a stream: the symbols the page's text refers to.
    REQUIRE_CORPUS_IMAGES();
    const CorpusImage* img = imageWithGlobals();
    ASSERT_NE(img, nullptr);
    TqzStreamRef globalsStream = MakeMemoryStream(img->globals);
    TqzJBIG2Stream withGlobals(MakeMemoryStream(img->data).get(), globalsStream.get(), false, true);
    EXPECT_FALSE(withGlobals.isWhiteHigh());
    EXPECT_EQ(withGlobals.getGlobalCtx(), nullptr);
    EXPECT_TRUE(drainBytes(withGlobals) == inverted(img->reference.bits));
}

namespace {

// Coded data no encoder wrote, without 0xFF bytes (so no marker ends it
// early) and long enough that the decoder never runs past its end: the
// decoder takes every decision from real bytes, in every context.
std::string markerFreeNoise(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = char(rng() % 255);
    return s;
}

}  // namespace

// Generic regions of noise, in every template, with typical prediction on
// and off, with AT pixels at their nominal places and moved (into the row
// being decoded and rows further up): the bitmap must be jbig2dec's to the
// pixel. Noise reaches every context, so the context of each pixel is
// checked, not only those a scan would use. (jbig2dec reads a region in the
// extended template as one in template 0 with four AT pixels, so it is no
// reference for that.)
TEST(JBIG2Decode, GenericRegionsOfNoiseAsJbig2decDecodesThem) {
    ORIVANT_REQUIRE_TOOL("jbig2dec");
    using namespace jbig2test;
    constexpr uint32_t W = 333, H = 120;  // rows of 41 bytes and 5 pixels
    auto at = [](std::initializer_list<int> APairs) {
        std::string s;
        for (int v : APairs) s.push_back(char(int8_t(v)));
        return s;
    };
    // Flags: bits 1-2 the template, bit 3 typical prediction.
    const struct {
        const char* name;
        uint8_t flags;
        std::string at;
    } cases[] = {
        {"template 0", 0x00, at({3, -1, -3, -1, 2, -2, -2, -2})},
        {"template 0, typical prediction, AT moved", 0x08, at({-5, 0, -3, -1, 3, -3, -2, -2})},
        {"template 0, AT moved", 0x00, at({4, -1, -4, -2, 1, -1, -7, -1})},
        {"template 1", 0x02, at({3, -1})},
        {"template 1, typical prediction, AT moved", 0x0A, at({-4, 0})},
        {"template 2", 0x04, at({2, -1})},
        {"template 2, typical prediction", 0x0C, at({2, -1})},
        {"template 2, AT moved", 0x04, at({5, -2})},
        {"template 3", 0x06, at({2, -1})},
        {"template 3, typical prediction, AT moved", 0x0E, at({-3, 0})},
    };
    TempDir dir;
    uint32_t seed = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string data =
            segment(0, 48, 1, pageInfo(W, H)) +
            segment(1, 38, 1, regionInfo(W, H, 0, 0, 0) + std::string(1, char(c.flags)) + c.at +
                                  markerFreeNoise(9000, seed++));
        writeFile(dir / "region.jb2", data);
        const auto out = dir / "region.pbm";
        std::filesystem::remove(out);
        orivant::test::run({"jbig2dec", "-q", "-e", "-t", "pbm", "-o", out.string(), (dir / "region.jb2").string()});
        const Pbm theirs = parsePbm(std::filesystem::exists(out) ? readFile(out) : std::string());
        ASSERT_EQ(theirs.width, int(W)) << "jbig2dec gave no page";
        ASSERT_EQ(theirs.height, int(H));
        const TqzJBIG2Image ours = DecodeJBIG2(bytesOf(data), {});
        ASSERT_EQ(ours.Width, int(W));
        ASSERT_EQ(ours.Height, int(H));
        EXPECT_EQ(differingPixels(ours.Bits, theirs.bits), 0u);
        const double black = double(differingPixels(ours.Bits, std::string(ours.Bits.size(), '\0'))) / (W * H);
        EXPECT_GT(black, 0.05);
        EXPECT_LT(black, 0.95);
    }
}
