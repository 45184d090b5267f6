// Every stream of the corpus whose filters are ours to decode (Flate, LZW,
// ASCII85, ASCIIHex, RunLength, with their predictors) must decode exactly
// as qpdf decodes it; the PNG predictors also on img2pdf's images at 1, 4,
// 8 and 16 bits, and cross-reference streams as qpdf writes them.
#include "FilterTestSupport.h"
#include "QpdfStreams.h"

#include <gtest/gtest.h>

#include <future>
#include <set>

using namespace filtertest;
using orivant::test::TempDir;

namespace {

// True when every filter of the stream is one we decode (or there is none).
bool ourFilters(const QJsonObject& dict) {
    // PDF lets these filters go by a short name too, so each one is listed in both its long and
    // its abbreviated form.
    static const std::set<QString> known = {"/FlateDecode", "/Fl", "/LZWDecode", "/LZW",
                                            "/ASCII85Decode", "/A85", "/ASCIIHexDecode", "/AHx",
                                            "/RunLengthDecode", "/RL"};
    const QJsonValue f = dict.value("/Filter");
    // Without a filter the raw data are already the result, so the stream still counts as
    // comparable.
    if (f.isUndefined() || f.isNull()) return true;
    if (f.isString()) return known.count(f.toString()) > 0;
    if (!f.isArray()) return false;
    // An array is a chain of filters, and one name outside the set rules out the whole stream. An
    // element that is no string reads as an empty name and is refused as well; an empty array
    // passes.
    for (const auto& e : f.toArray())
        if (!known.count(e.toString())) return false;
    return true;
}

// Decodes every comparable stream and compares it with qpdf; returns the
// number compared.
int compareStreams(const std::filesystem::path& pdf,
                   const std::map<std::string, qpdftest::StreamObject>& streams) {
    int compared = 0;
    for (const auto& [key, s] : streams) {
        if (!ourFilters(s.dict)) continue;
        const std::string what = pdf.filename().string() + " " + key;
        auto stream = TqzPDFilterManager::GetFilter(qpdftest::dictOf(s), MakeMemoryStream(s.raw));
        // A missing stream is recorded as a failure but does not end the loop, so the remaining
        // streams of the file still get compared.
        if (!stream) {
            ADD_FAILURE() << what << ": no stream object";
            continue;
        }
        std::string ours = decodeAllWays(*stream, what);
        // The sizes are checked on their own so that a failure shows two numbers; the bytes are
        // compared inside EXPECT_TRUE, which keeps binary data out of the message.
        EXPECT_EQ(ours.size(), s.decoded.size()) << what;
        EXPECT_TRUE(ours == s.decoded) << what;
        ++compared;
    }
    return compared;
}


TEST(CorpusStreams, DecodeLikeQpdf) {
    ORIVANT_REQUIRE_FIXTURE(::orivant::test::corpusDir());
    ORIVANT_REQUIRE_TOOL("qpdf");
    // qpdf runs a few files at a time; the comparisons run here.
    const auto files = orivant::test::corpusFiles();
    constexpr size_t kWorkers = 4;
    // One scratch folder per slot of a batch, so that qpdf runs going on at the same time do not
    // share one. The folders are used again by the next batch.
    std::vector<std::unique_ptr<TempDir>> dirs;
    for (size_t w = 0; w < kWorkers; ++w) dirs.push_back(std::make_unique<TempDir>());
    int compared = 0, filtered = 0;
    // Ten files, for example, make batches starting at 0, 4 and 8, the last with only two jobs.
    for (size_t first = 0; first < files.size(); first += kWorkers) {
        std::vector<std::future<std::map<std::string, qpdftest::StreamObject>>> pending;
        for (size_t w = 0; w < kWorkers && first + w < files.size(); ++w)
            pending.push_back(std::async(std::launch::async, [&, w] {
                // The slot number is captured by value because the loop changes it while the job
                // may still be waiting to start. The rest can be captured by reference, as the
                // futures are collected before the batch ends.
                return qpdftest::streams(files[first + w], *dirs[w]);
            }));
        for (size_t w = 0; w < pending.size(); ++w) {
            // get() waits for the job of this slot and rethrows what it threw. Once this loop is
            // through, no job uses the folders and the next batch may take them.
            int n = compareStreams(files[first + w], pending[w].get());
            compared += n;
            // Adds one for a file with at least one compared stream, so this counts files while
            // the other counter counts streams.
            filtered += n > 0;
        }
    }
    std::printf("compared %d streams of %d files\n", compared, filtered);
    // A floor on the count, so that a run in which nearly all streams were skipped does not pass.
    EXPECT_GT(compared, 200);
}

TEST(CorpusStreams, Img2pdfPngPredictors) {
    ORIVANT_REQUIRE_TOOL("img2pdf");
    ORIVANT_REQUIRE_TOOL("convert");
    TempDir dir;
    struct Image { const char* name; const char* make; };
    // PNG colour type 0 is gray and 2 is RGB. The odd width matters below 8 bits: 61 samples of 1
    // bit fill 7 bytes and 5 bits of an eighth, and 61 of 4 bits end half way through byte 31.
    const Image images[] = {
        {"gray1", "-size 61x37 pattern:checkerboard -monochrome -define png:bit-depth=1 -define png:color-type=0"},
        {"gray4", "-size 61x37 gradient: -colorspace gray -define png:bit-depth=4 -define png:color-type=0"},
        {"gray8", "-size 61x37 plasma:fractal -colorspace gray -define png:bit-depth=8 -define png:color-type=0"},
        {"rgb8", "-size 61x37 plasma:fractal -define png:bit-depth=8 -define png:color-type=2"},
        {"gray16", "-size 61x37 gradient:black-white -colorspace gray -define png:bit-depth=16 -define png:color-type=0"},
        {"rgb16", "-size 61x37 plasma:fractal -define png:bit-depth=16 -define png:color-type=2"},
    };
    for (const auto& image : images) {
        const auto png = dir / (std::string(image.name) + ".png");
        const auto pdf = dir / (std::string(image.name) + ".pdf");
        // The fixed seed keeps the plasma pictures the same from run to run. Because of the && the
        // exit code stands for both tools.
        auto made = sh(std::string("convert -seed 5 ") + image.make + " " + quote(png) + " && img2pdf " +
                       quote(png) + " -o " + quote(pdf));
        ASSERT_EQ(made.exitCode, 0) << image.name << made.err;
        auto streams = qpdftest::streams(pdf, dir);
        int predicted = 0;
        // A stream without parameters reads as an empty object and a predictor of 0, so it adds
        // nothing to the sum.
        for (const auto& [key, s] : streams)
            predicted += s.dict.value("/DecodeParms").toObject().value("/Predictor").toInt() == 15;
        EXPECT_EQ(predicted, 1) << image.name << ": img2pdf kept no PNG rows";
        // Two means the image and at least one other stream of the file.
        EXPECT_GE(compareStreams(pdf, streams), 2) << image.name;
    }
}

TEST(CorpusStreams, QpdfCrossReferenceStreams) {
    ORIVANT_REQUIRE_FIXTURE(::orivant::test::corpusDir());
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    const auto files = orivant::test::corpusFiles();
    ASSERT_FALSE(files.empty());
    int checked = 0;
    // The step spreads at most three picks over the list: ten files give a step of 4 and the
    // indexes 0, 4 and 8.
    for (size_t i = 0; i < files.size() && checked < 3; i += files.size() / 3 + 1) {
        const auto out = dir / "xref.pdf";
        auto made = orivant::test::run({"qpdf", "--object-streams=generate", "--decrypt", files[i].string(), out.string()});
        // qpdf exits with 3 when it wrote the file but had warnings; other failures, such as a
        // file it cannot open, skip this pick.
        if (made.exitCode != 0 && made.exitCode != 3) continue;
        std::string file = orivant::test::readFile(out);
        // The cross-reference stream is the object startxref points at.
        size_t at = file.rfind("startxref");
        ASSERT_NE(at, std::string::npos);
        // The keyword is 9 characters long, and stoul skips the line break after it. At that
        // offset stands the object header, say "12 0 obj", of which stoi reads just the 12.
        size_t offset = std::stoul(file.substr(at + 9));
        int number = std::stoi(file.substr(offset));
        auto raw = orivant::test::run({"qpdf", "--show-object=" + std::to_string(number), "--raw-stream-data", out.string()});
        auto filtered = orivant::test::run({"qpdf", "--show-object=" + std::to_string(number), "--filtered-stream-data", out.string()});
        auto shown = orivant::test::run({"qpdf", "--show-object=" + std::to_string(number), out.string()});
        // Predictor 12 is PNG's Up, which the parameters given to our decoder below repeat, so it
        // has to be what qpdf really used.
        ASSERT_NE(shown.out.find("/Predictor 12"), std::string::npos) << shown.out;
        const size_t columns = std::stoul(shown.out.substr(shown.out.find("/Columns") + 8));
        auto stream = chain("FlateDecode", raw.out,
                            parms({{"Predictor", 12}, {"Columns", static_cast<int>(columns)}}));
        std::string ours = decodeAllWays(*stream, files[i].string());
        // More than one row must come out, as Up only does real work when there is a row above.
        EXPECT_GT(ours.size(), columns);
        EXPECT_TRUE(ours == filtered.out) << files[i];
        ++checked;
    }
    EXPECT_GE(checked, 2);
}

TEST(FlatePredictor, GhostscriptTiffPredictor) {
    ORIVANT_REQUIRE_TOOL("gs");
    TempDir dir;
    struct Layout { int colors, bits, columns; };
    const Layout layouts[] = {{3, 8, 50}, {1, 8, 77}, {1, 1, 83}, {2, 4, 31}, {1, 2, 45}, {3, 16, 20}};
    for (const auto& l : layouts) {
        // Rows are padded to whole bytes: 83 samples of 1 bit take 11 bytes, and 45 of 2 bits take
        // 12 with 6 bits to spare. The comparison at the end covers those spare bits too.
        const size_t rowBytes = (static_cast<size_t>(l.colors * l.bits * l.columns) + 7) / 8;
        std::string rows = sampleData().substr(5000, rowBytes * 40);
        // The same four values go to Ghostscript here, in PostScript syntax, and to our decoder
        // below; the two must agree or the rows are undone with another layout.
        std::string filter = "<< /Predictor 2 /Colors " + std::to_string(l.colors) + " /BitsPerComponent " +
                             std::to_string(l.bits) + " /Columns " + std::to_string(l.columns) + " >> /FlateEncode";
        std::string encoded = gsFilter(dir, rows, filter);
        auto s = chain("FlateDecode", encoded,
                       parms({{"Predictor", 2}, {"Colors", l.colors}, {"BitsPerComponent", l.bits},
                              {"Columns", l.columns}}));
        std::string what = "tiff predictor " + std::to_string(l.colors) + "x" + std::to_string(l.bits);
        std::string ours = decodeAllWays(*s, what);
        EXPECT_EQ(ours.size(), rows.size()) << what;
        EXPECT_TRUE(ours == rows) << what;
    }
}

}  // namespace
