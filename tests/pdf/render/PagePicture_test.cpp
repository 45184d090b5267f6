// The page picture: what is written reads back as the same picture and
// replays to the same pixels; a file of another version or a damaged file
// reads as absent and never crashes; replay places the frame into any target
// rectangle under each quarter turn.

#include "PagePicture.h"
#include "FillFlattening.h"
#include "PagePictureFile.h"
#include "TestSupport.h"
#include "TextTransforms.h"

#include <QBuffer>
#include <QImage>
#include <QPicture>
#include <QPainter>
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orivant::test;

namespace {

QImage Replayed(const TqzPagePicture& P, int W, int H, int Rotation = 0, QRectF Target = {}) {
    QImage image(W, H, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    P.Replay(painter, Target.isNull() ? QRectF(0, 0, W, H) : Target, Rotation);
    return image;
}

// The picture replayed into a recorded QPicture, played back over white:
// what a device without pixels of its own gets.
QImage ThroughRecording(const TqzPagePicture& P, int W, int H) {
    QPicture recording;
    {
        QPainter painter(&recording);
        P.Replay(painter, QRectF(0, 0, W, H));
    }
    QImage played(W, H, QImage::Format_RGB32);
    played.fill(Qt::white);
    {
        QPainter painter(&played);
        recording.play(&painter);
    }
    return played;
}

// A glyph-like outline in a unit square, with a curve.
QPainterPath GlyphOutline() {
    QPainterPath o;
    o.moveTo(0, 0);
    o.cubicTo(0.2, 0.9, 0.8, 0.9, 1, 0);
    o.lineTo(0.6, 0.2);
    o.closeSubpath();
    return o;
}

QPainterPath Rect(double X, double Y, double W, double H) {
    QPainterPath p;
    p.addRect(X, Y, W, H);
    return p;
}

// A picture that uses every operation and both kinds of stored image.
TqzPagePicture Everything() {
    TqzPagePicture p(120, 80, 96, 96);
    p.FillPath(Rect(0, 0, 120, 80), qRgb(255, 255, 255));
    p.Save();
    p.SetTransform(QTransform(1, 0, 0, -1, 0, 80));  // y up, as pages are
    p.ClipPath(Rect(5, 5, 100, 70), true);
    QPainterPath tri;
    tri.moveTo(10, 10);
    tri.lineTo(60, 70);
    tri.cubicTo(70, 40, 90, 40, 100, 10);
    tri.closeSubpath();
    tri.setFillRule(Qt::OddEvenFill);
    p.FillPath(tri, qRgba(0, 0, 255, 200));
    TqzPicturePen pen;
    pen.Color = qRgb(255, 0, 0);
    pen.Width = 3;
    pen.Cap = 1;
    pen.Join = 0;
    pen.MiterLimit = 4;
    pen.Dash = {6, 3, 1};
    pen.DashPhase = 2;
    p.StrokePath(tri, pen);
    QPainterPath glyph;
    glyph.moveTo(0, 0);
    glyph.lineTo(0.5, 1);
    glyph.lineTo(1, 0);
    glyph.closeSubpath();
    const uint32_t g = p.AddOutline(7, 65, glyph);
    EXPECT_EQ(p.AddOutline(7, 65, QPainterPath()), g) << "one outline per font and glyph";
    EXPECT_EQ(p.FindOutline(7, 65), g);
    EXPECT_EQ(p.FindOutline(8, 65), -1);
    EXPECT_EQ(p.FindImage(1), -1);
    p.DrawGlyphs({{g, QTransform(12, 0, 0, 12, 20, 50)}, {g, QTransform(12, 0, 0, 12, 35, 50)}},
                 TqzGlyphPaint::FillStroke, qRgb(0, 128, 0), pen);
    p.Restore();
    QImage raw(4, 3, QImage::Format_RGB888);
    raw.fill(qRgb(200, 30, 30));
    raw.setPixel(0, 0, qRgb(0, 0, 0));
    const uint32_t rawIndex = p.AddImage(1, {.Jpeg = {}, .Pixels = raw, .Width = 4, .Height = 3});
    QImage jpegSource(16, 8, QImage::Format_RGB32);
    jpegSource.fill(qRgb(20, 200, 20));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    jpegSource.save(&buffer, "JPEG");
    const uint32_t jpegIndex =
        p.AddImage(2, {.Jpeg = jpeg.toStdString(), .Pixels = {}, .Width = 16, .Height = 8});
    EXPECT_EQ(p.AddImage(1, {}), rawIndex) << "one image per key";
    p.SetTransform(QTransform(30, 0, 0, -20, 80, 30));
    p.Save();
    p.SetBlendMode(TqzBlendMode::Multiply);
    p.DrawImage(rawIndex, 0.5f);
    p.SetBlendMode(TqzBlendMode::Luminosity);
    p.FillPath(Rect(0, 0, 0.5, 1), qRgba(0, 200, 0, 180));
    p.Restore();
    p.SetTransform(QTransform(20, 0, 0, -10, 5, 78));
    p.SetOpacity(0.8f);
    p.DrawImage(jpegIndex, 1);
    // A tiling pattern whose cell uses another pattern.
    p.BeginPattern();
    p.SetTransform(QTransform());
    p.FillPath(Rect(0, 0, 2, 2), qRgb(250, 0, 0));
    const uint32_t inner = p.EndPattern(QRectF(0, 0, 3, 3), 4, 4);
    p.BeginPattern();
    p.SetTransform(QTransform());
    p.FillPattern(Rect(0, 0, 8, 8), inner, QTransform(7, 0, 0, 7, 0, 0));
    const uint32_t outer = p.EndPattern(QRectF(0, 0, 8, 8), 10, 10);
    EXPECT_GT(outer, inner);
    p.SetTransform(QTransform(1, 0, 0, -1, 0, 80));
    p.FillPattern(Rect(70, 40, 45, 35), outer, QTransform(0.5, 0, 0, -0.5, 0, 80));
    // A knockout group that fills with the pattern, inside an isolated
    // group that blends, inside a pattern's cell, drawn at half opacity.
    p.BeginPattern();
    p.BeginGroup();
    p.BeginGroup();
    p.SetTransform(QTransform());
    p.FillPath(Rect(0, 0, 6, 6), qRgba(0, 0, 200, 128));
    p.FillPattern(Rect(2, 2, 6, 6), inner, QTransform());
    const uint32_t knockout = p.EndGroup(false, true);
    p.SetBlendMode(TqzBlendMode::Multiply);
    p.DrawGroup(knockout, TqzBlendMode::Hue, 0.75f);
    p.DrawGroup(p.EndGroup(true, false), TqzBlendMode::Screen, 1);
    const uint32_t grouped = p.EndPattern(QRectF(0, 0, 8, 8), 8, 8);
    p.SetTransform(QTransform());
    p.BeginGroup();
    p.FillPattern(Rect(2, 56, 16, 16), grouped, QTransform());
    p.DrawGroup(p.EndGroup(true, false), TqzBlendMode::Normal, 0.5f);
    // A luminosity mask of white over black, its coverage inverted, over
    // a fill; the mask ends with the save level.
    p.SetOpacity(1);
    p.BeginGroup();
    p.SetTransform(QTransform());
    p.FillPath(Rect(100, 0, 10, 40), qRgb(255, 255, 255));
    TqzPictureSoftMask mask;
    mask.Group = p.EndGroup(true, false);
    for (size_t i = 0; i < mask.Transfer.size(); ++i) mask.Transfer[i] = static_cast<uint8_t>(255 - i);
    p.Save();
    p.SetSoftMask(p.AddSoftMask(mask));
    p.FillPath(Rect(95, 0, 25, 40), qRgb(0, 0, 255));
    p.Restore();
    return p;
}

// Where the bytes of the first pattern fill with the given index and a
// placement scaled by 7 start.
size_t FindPatternFill(const std::string& Bytes, uint32_t Index) {
    std::string needle(1, static_cast<char>(TqzPictureOp::PatternFill));
    needle.append(reinterpret_cast<const char*>(&Index), 4);
    const float seven = 7;
    needle.append(reinterpret_cast<const char*>(&seven), 4);
    return Bytes.find(needle);
}

TEST(PagePicture, WrittenPictureReadsBackAndReplaysPixelForPixel) {
    const TqzPagePicture original = Everything();
    const std::string bytes = TqzPagePictureFile::Write(original);
    ASSERT_EQ(bytes.substr(0, 4), "OVPP");
    const std::optional<TqzPagePicture> back = TqzPagePictureFile::Read(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetWidth(), 120);
    EXPECT_EQ(back->GetHeight(), 80);
    EXPECT_EQ(back->GethDPI(), 96);
    EXPECT_EQ(back->GetItems().size(), original.GetItems().size());
    EXPECT_EQ(back->GetOutlines().size(), 1u);
    ASSERT_EQ(back->GetImages().size(), 2u);
    EXPECT_FALSE(back->GetImages()[1].Jpeg.empty()) << "JPEG bytes pass through";
    EXPECT_EQ(TqzPagePictureFile::Write(*back), bytes);
    const QImage direct = Replayed(original, 120, 80);
    EXPECT_EQ(Replayed(*back, 120, 80), direct);
    // Something of each kind was drawn.
    EXPECT_EQ(direct.pixel(115, 78), qRgb(255, 255, 255)) << "outside the clip";
    EXPECT_NE(direct.pixel(40, 60), qRgb(255, 255, 255));
    ASSERT_EQ(back->GetPatterns().size(), 3u);
    EXPECT_EQ(back->GetPatterns()[1].XStep, 10);
    ASSERT_EQ(back->GetGroups().size(), 4u);  // the last is a soft mask's
    EXPECT_TRUE(back->GetGroups()[0].Knockout);
    EXPECT_FALSE(back->GetGroups()[0].Isolated);
    EXPECT_TRUE(back->GetGroups()[1].Isolated);
    EXPECT_NE(direct.pixel(4, 58), qRgb(255, 255, 255)) << "the grouped pattern";
    ASSERT_EQ(back->GetSoftMasks().size(), 1u);
    EXPECT_EQ(back->GetSoftMasks()[0].Transfer[0], 255);
    EXPECT_EQ(direct.pixel(97, 20), qRgb(0, 0, 255)) << "where the mask's group is black, inverted";
    EXPECT_NE(direct.pixel(105, 20), qRgb(0, 0, 255)) << "where it is white, inverted";
}

// Outlines read again, from the same file or another, come back as the file
// holds them: the reader keeps the outlines it has read and must not hand
// one out for bytes that differ from it, in the fill rule, a zero's sign, or
// a segment that vanishes at the file's float precision.
TEST(PagePicture, OutlinesReadAgainAreTheOnesTheirFileHolds) {
    const auto elements = [](const QPainterPath& P) {
        std::vector<std::tuple<int, uint64_t, uint64_t>> e;
        for (int i = 0; i < P.elementCount(); ++i)
            e.emplace_back(P.elementAt(i).type, std::bit_cast<uint64_t>(P.elementAt(i).x),
                           std::bit_cast<uint64_t>(P.elementAt(i).y));
        return std::pair(P.fillRule(), e);
    };
    QPainterPath oddEven = GlyphOutline();
    oddEven.setFillRule(Qt::OddEvenFill);
    QPainterPath positiveZero, negativeZero;
    positiveZero.moveTo(0.25, 0.0);
    positiveZero.lineTo(0.75, 0.5);
    negativeZero.moveTo(0.25, -0.0);
    negativeZero.lineTo(0.75, 0.5);
    QPainterPath vanishing;  // its second line is no line at all in floats
    vanishing.moveTo(0, 0);
    vanishing.lineTo(0.5, 1);
    vanishing.lineTo(0.5, 1 + 1e-12);
    vanishing.lineTo(1, 0);
    const std::vector<QPainterPath> outlines = {GlyphOutline(), oddEven, positiveZero, negativeZero, vanishing,
                                                QPainterPath()};
    std::vector<std::string> files;
    for (const QPainterPath& o : outlines) {
        TqzPagePicture p(10, 10, 72, 72);
        const uint32_t g = p.AddOutline(1, 1, o);
        p.DrawGlyphs({{g, QTransform(8, 0, 0, 8, 1, 9)}}, TqzGlyphPaint::Fill, qRgb(0, 0, 0), TqzPicturePen());
        files.push_back(TqzPagePictureFile::Write(p));
    }
    std::vector<std::optional<TqzPagePicture>> first;
    for (const std::string& f : files) first.push_back(TqzPagePictureFile::Read(f));
    for (int round = 0; round < 2; ++round)
        for (size_t i = 0; i < files.size(); ++i) {
            const size_t k = round == 0 ? i : files.size() - 1 - i;
            const std::optional<TqzPagePicture> again = TqzPagePictureFile::Read(files[k]);
            ASSERT_TRUE(first[k] && again) << k;
            ASSERT_EQ(again->GetOutlines().size(), 1u) << k;
            EXPECT_EQ(elements(again->GetOutlines()[0]), elements(first[k]->GetOutlines()[0])) << k;
            EXPECT_EQ(TqzPagePictureFile::Write(*again), TqzPagePictureFile::Write(*first[k])) << k;
        }
    // The two zeros stay two outlines, and the vanishing segment is gone.
    EXPECT_NE(elements(first[2]->GetOutlines()[0]), elements(first[3]->GetOutlines()[0]));
    EXPECT_EQ(first[4]->GetOutlines()[0].elementCount(), 3);
    EXPECT_EQ(first[1]->GetOutlines()[0].fillRule(), Qt::OddEvenFill);
}

TEST(PagePicture, SavedFileLoadsAndDamagedOrForeignFilesAreAbsent) {
    TempDir dir;
    const TqzPagePicture original = Everything();
    ASSERT_TRUE(TqzPagePictureFile::Save(original, dir / "p.ovpp"));
    ASSERT_TRUE(TqzPagePictureFile::Load(dir / "p.ovpp"));
    EXPECT_FALSE(TqzPagePictureFile::Load(dir / "missing.ovpp"));

    std::string bytes = TqzPagePictureFile::Write(original);
    std::string other = bytes;
    other[4] = static_cast<char>(TqzPagePicture::kVersion + 1);
    EXPECT_FALSE(TqzPagePictureFile::Read(other)) << "another version";
    other = bytes;
    other[0] = 'X';
    EXPECT_FALSE(TqzPagePictureFile::Read(other)) << "another magic";
    EXPECT_FALSE(TqzPagePictureFile::Read(bytes + "x")) << "trailing bytes";
    EXPECT_FALSE(TqzPagePictureFile::Read(""));
}

TEST(PagePicture, TruncatedOrCorruptFilesNeverCrash) {
    const std::string bytes = TqzPagePictureFile::Write(Everything());
    for (size_t n = 0; n < bytes.size(); ++n)
        EXPECT_FALSE(TqzPagePictureFile::Read(std::string_view(bytes).substr(0, n))) << "cut at " << n;
    std::mt19937 random(13);
    for (int round = 0; round < 400; ++round) {
        std::string damaged = bytes;
        for (int k = 0; k < 1 + round % 4; ++k) {
            const size_t at = 8 + random() % (damaged.size() - 8);  // keep magic and version
            damaged[at] = static_cast<char>(random());
        }
        if (std::optional<TqzPagePicture> p = TqzPagePictureFile::Read(damaged)) Replayed(*p, 60, 40);
    }
    // A cell that fills with its own pattern would replay without end.
    std::string looped = bytes;
    const size_t at = FindPatternFill(looped, 0);
    ASSERT_NE(at, std::string::npos);
    looped[at + 1] = 1;
    EXPECT_FALSE(TqzPagePictureFile::Read(looped)) << "a cell using itself";
    // Counts that claim far more than the file holds.
    std::string huge = bytes;
    const uint32_t many = 0xFFFFFFF0u;
    std::memcpy(huge.data() + 32, &many, 4);  // the outline count
    EXPECT_FALSE(TqzPagePictureFile::Read(huge));
}

// The pixel format of a stored image comes from the file: a code that names
// no format the writer uses makes the file absent, without ever standing as
// a QImage::Format (most codes are not values of that enumeration at all).
// Pixels of every stored layout, rows with and without padding, large and
// small, come back from the file as they went in.
TEST(PagePicture, FilesTooLargeForTheMemoryLeftAreAbsent) {
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer's allocator ends the process on an allocation the
    // limit refuses, where the normal one throws std::bad_alloc.
    GTEST_SKIP() << "the sanitizer's allocator dies on a refused allocation";
#endif
    // Four million saves take four megabytes on disk and some hundreds of
    // megabytes as items: with 64 MB of address space to spare the reader
    // runs out of memory, and the file reads as absent, as a cache miss.
    constexpr uint32_t kSaves = 4u << 20;
    std::string bytes = TqzPagePictureFile::Write(TqzPagePicture(10, 10, 72, 72));
    ASSERT_GE(bytes.size(), 4u);
    bytes.resize(bytes.size() - 4);  // the page's own item count, 0
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<char>((kSaves >> (8 * k)) & 0xff));
    bytes.append(kSaves, static_cast<char>(TqzPictureOp::Save));
    // In a child process, so the limit is the child's alone.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        long pages = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
            std::fclose(f);
        }
        if (pages <= 0) _exit(3);
        const rlim_t limit = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (rlim_t{64} << 20);
        const rlimit r{limit, limit};
        if (setrlimit(RLIMIT_AS, &r) != 0) _exit(3);
        _exit(TqzPagePictureFile::Read(bytes) ? 2 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the reader died of signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: read as a picture; 3: no limit could be set";
}

TEST(PagePicture, StoredPixelsOfEveryLayoutReadBackExactly) {
    std::mt19937 rng(11);
    for (QImage::Format format : {QImage::Format_RGB888, QImage::Format_Grayscale8, QImage::Format_ARGB32,
                                  QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied})
        for (QSize size : {QSize(1, 1), QSize(3, 7), QSize(5, 2), QSize(257, 3), QSize(1000, 700)}) {
            QImage pixels(size, format);
            for (int y = 0; y < size.height(); ++y) {
                uchar* row = pixels.scanLine(y);
                for (qsizetype i = 0; i < pixels.bytesPerLine(); ++i) row[i] = static_cast<uchar>(rng() % 7 * 40);
            }
            if (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied)
                pixels = pixels.convertToFormat(QImage::Format_ARGB32).convertToFormat(format);
            TqzPagePicture p(10, 10, 96, 96);
            p.AddImage(1, {.Jpeg = {}, .Pixels = pixels, .Width = size.width(), .Height = size.height()});
            const std::string bytes = TqzPagePictureFile::Write(p);
            const std::optional<TqzPagePicture> back = TqzPagePictureFile::Read(bytes);
            ASSERT_TRUE(back) << format << " " << size.width();
            ASSERT_EQ(back->GetImages().size(), 1u);
            EXPECT_EQ(back->GetImages()[0].Pixels, pixels) << format << " " << size.width();
        }
}

TEST(PagePicture, ImagesOfAnUnknownFormatAreRefused) {
    const std::string bytes = TqzPagePictureFile::Write(Everything());
    ASSERT_TRUE(TqzPagePictureFile::Read(bytes));
    // The raw image: kind 1, width 4, height 3, then its format code.
    std::string head(1, '\1');
    for (int32_t v : {4, 3}) head.append(reinterpret_cast<const char*>(&v), 4);
    const size_t at = bytes.find(head);
    ASSERT_NE(at, std::string::npos);
    for (uint32_t code : {0u, 2u, 0x00230005u, 0xFFFFFFFFu}) {
        std::string damaged = bytes;
        std::memcpy(damaged.data() + at + head.size(), &code, 4);
        EXPECT_FALSE(TqzPagePictureFile::Read(damaged)) << "format code " << code;
    }
}

TEST(PagePicture, ReplayTurnsAndStretchesTheFrameIntoTheTarget) {
    // A 40x20 frame with its top-left quarter red.
    TqzPagePicture p(40, 20, 72, 72);
    p.FillPath(Rect(0, 0, 20, 10), qRgb(255, 0, 0));
    struct Case {
        int rotation;
        QRectF target;
        QPoint red, white;  // a pixel inside the red quarter and one outside
    } cases[] = {
        {0, {0, 0, 40, 20}, {5, 5}, {35, 15}},
        {90, {0, 0, 20, 40}, {15, 5}, {5, 5}},  // top-left corner goes to the top right
        {180, {0, 0, 40, 20}, {35, 15}, {5, 5}},
        {270, {0, 0, 20, 40}, {5, 35}, {15, 5}},
        {0, {10, 10, 80, 40}, {20, 20}, {80, 40}},  // stretched twice, offset
        {90, {10, 10, 40, 80}, {45, 20}, {20, 20}},
        {45, {0, 0, 40, 20}, {5, 5}, {35, 15}},  // not a quarter turn: upright
    };
    for (const Case& c : cases) {
        const QImage image = Replayed(p, 100, 100, c.rotation, c.target);
        EXPECT_EQ(image.pixel(c.red), qRgb(255, 0, 0)) << c.rotation << " " << c.target.x();
        EXPECT_EQ(image.pixel(c.white), qRgb(255, 255, 255)) << c.rotation << " " << c.target.x();
        EXPECT_EQ(image.pixel(99, 99), qRgb(255, 255, 255)) << "nothing outside the target";
    }
}

TEST(PagePicture, ClipReplaceDropsEarlierClipsIntersectKeepsThem) {
    for (bool intersect : {true, false}) {
        TqzPagePicture p(40, 40, 72, 72);
        p.ClipPath(Rect(0, 0, 20, 40), true);
        p.ClipPath(Rect(0, 0, 40, 20), intersect);
        p.FillPath(Rect(0, 0, 40, 40), qRgb(0, 0, 0));
        const QImage image = Replayed(p, 40, 40);
        EXPECT_EQ(image.pixel(5, 5), qRgb(0, 0, 0));
        EXPECT_EQ(image.pixel(30, 5), intersect ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        EXPECT_EQ(image.pixel(5, 30), qRgb(255, 255, 255));
    }
}

TEST(PagePicture, UnbalancedRestoresAndSavesLeaveThePainterAsItWas) {
    TqzPagePicture p(20, 20, 72, 72);
    p.Restore();
    p.Save();
    p.Save();
    p.ClipPath(Rect(0, 0, 5, 5), true);
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setOpacity(0.5);
    p.Replay(painter, QRectF(0, 0, 20, 20));
    EXPECT_FALSE(painter.hasClipping());
    EXPECT_EQ(painter.opacity(), 0.5);
}

}  // namespace

// Filled glyphs replayed onto an image come from images made once per
// glyph, size and colour: they land where filling the outline puts them
// with the origin on the whole pixel row it falls in and on the quarter
// pixel along x it falls in, also when replayed a second time; glyphs whose
// origins share a pixel row share their baseline row.
TEST(PagePicture, GlyphsCopiedFromTheirImagesLandWhereTheirOutlinesFill) {
    TqzPagePicture p(200, 60, 96, 96);
    const QPainterPath o = GlyphOutline();
    const uint32_t g = p.AddOutline(1, 1, o);
    std::vector<TqzPictureGlyph> run;
    for (int i = 0; i < 24; ++i) run.push_back({g, QTransform(14, 0, 0, -14, 3 + i * 7.37, 20 + (i % 3) * 13.29)});
    p.DrawGlyphs(run, TqzGlyphPaint::Fill, qRgb(20, 40, 160), {});
    QImage direct(200, 60, QImage::Format_RGB32);
    direct.fill(Qt::white);
    {
        QPainter painter(&direct);
        painter.setRenderHint(QPainter::Antialiasing, true);
        for (const TqzPictureGlyph& r : run) {
            const QTransform& m = r.Matrix;
            painter.setWorldTransform(
                QTransform(m.m11(), m.m12(), m.m21(), m.m22(), std::floor(m.dx() * 4) / 4, std::floor(m.dy())));
            painter.fillPath(o, QColor(20, 40, 160));
        }
    }
    for (int round = 0; round < 2; ++round) {
        const QImage replayed = Replayed(p, 200, 60);
        double se = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 200; ++x) {
                const double d = qGray(replayed.pixel(x, y)) - qGray(direct.pixel(x, y));
                se += d * d;
            }
        const double psnr = 10 * std::log10(255.0 * 255.0 / std::max(se / (200 * 60), 1e-9));
        EXPECT_GE(psnr, 38) << "round " << round;
    }
    // Origins anywhere within one pixel row, or on its top edge give or take
    // the rounding of stored coordinates, stand on that row.
    TqzPagePicture line(120, 60, 96, 96);
    const uint32_t h = line.AddOutline(1, 1, o);
    const double ys[] = {40.0004, 40.3, 40.97, 39.9996};
    std::vector<TqzPictureGlyph> glyphs;
    for (int i = 0; i < 4; ++i) glyphs.push_back({h, QTransform(14, 0, 0, -14, 5 + 28 * i, ys[i])});
    line.DrawGlyphs(glyphs, TqzGlyphPaint::Fill, qRgb(0, 0, 0), {});
    const QImage drawn = Replayed(line, 120, 60);
    for (int i = 0; i < 4; ++i) {
        int lowest = -1;
        for (int y = 0; y < 60; ++y)
            for (int x = 5 + 28 * i; x < 5 + 28 * i + 16; ++x)
                if (qGray(drawn.pixel(x, y)) < 128) lowest = y;
        EXPECT_EQ(lowest, 39) << "origin y " << ys[i];
    }
}

// A fill cut by rectangular clips meets their exact edges: a pixel the
// clip covers in part is painted in part, as the peers do, while a clip that
// is no rectangle still clips.
TEST(PagePicture, RectangularClipsCutFillsAtTheirExactEdges) {
    TqzPagePicture p(40, 20, 96, 96);
    p.Save();
    p.ClipPath(Rect(5.5, 2.25, 20, 10.5), true);  // half of column 5, three quarters of rows 2 and 12
    p.ClipPath(Rect(0, 0, 25.25, 20), true);       // a quarter of column 25
    p.FillPath(Rect(0, 0, 40, 20), qRgb(0, 0, 0));
    p.Restore();
    QPainterPath tri;
    tri.moveTo(30, 2);
    tri.lineTo(38, 2);
    tri.lineTo(30, 18);
    tri.closeSubpath();
    p.Save();
    p.ClipPath(tri, true);
    p.FillPath(Rect(0, 0, 40, 20), qRgb(0, 0, 0));
    p.Restore();
    const QImage image = Replayed(p, 40, 20);
    const auto gray = [&](int x, int y) { return qGray(image.pixel(x, y)); };
    EXPECT_EQ(gray(10, 6), 0);
    EXPECT_NEAR(gray(5, 6), 128, 20) << "half a pixel";
    EXPECT_NEAR(gray(25, 6), 191, 20) << "a quarter";
    EXPECT_NEAR(gray(10, 12), 64, 20) << "three quarters";
    EXPECT_NEAR(gray(10, 2), 64, 20) << "three quarters";
    EXPECT_EQ(gray(4, 6), 255);
    EXPECT_EQ(gray(26, 6), 255) << "the second clip still cuts";
    EXPECT_EQ(gray(31, 4), 0) << "inside the triangle";
    EXPECT_EQ(gray(37, 16), 255) << "outside the triangle";
}

// An image enlarged four times or more keeps square pixels, as the peers
// draw it.
// Darkness (255 - grey) of each pixel of a row or column.
std::vector<int> Darkness(const QImage& Image, int At, bool Row) {
    std::vector<int> d;
    for (int i = 0; i < (Row ? Image.width() : Image.height()); ++i)
        d.push_back(255 - qGray(Row ? Image.pixel(i, At) : Image.pixel(At, i)));
    return d;
}

TEST(PagePicture, ThinRulesAlongThePixelGridFillOnePixelOfFullColour) {
    // A rule no wider than a pixel straddling a pixel edge is drawn as one
    // full-colour pixel row (or column) through the pixels its line runs in,
    // its end pixels included.
    struct Case {
        const char* Name;
        QPainterPath Path;
        float Width;
        int Row;     // expected dark row (or -1)
        int Column;  // expected dark column (or -1)
    };
    QPainterPath h, v;
    h.moveTo(5, 10.97);
    h.lineTo(35, 10.97);
    v.moveTo(20.02, 4);
    v.lineTo(20.02, 36);
    const std::vector<Case> cases = {
        {"horizontal across a pixel edge", h, 0.76f, 10, -1},
        {"vertical across a pixel edge", v, 0.5f, -1, 20},
        {"hairline of width 0", h, 0.0f, 10, -1},
    };
    for (const Case& c : cases) {
        TqzPagePicture p(40, 40, 96, 96);
        p.StrokePath(c.Path, {.Color = qRgb(0, 0, 0), .Width = c.Width, .Dash = {}});
        const QImage image = Replayed(p, 40, 40);
        const bool row = c.Row >= 0;
        const int at = row ? c.Row : c.Column;
        const std::vector<int> line = Darkness(image, at, row), before = Darkness(image, at - 1, row),
                               after = Darkness(image, at + 1, row);
        for (int i = 8; i < 32; ++i) {
            EXPECT_GE(line[i], 250) << c.Name << " at " << i;
            EXPECT_EQ(before[i], 0) << c.Name << " at " << i;
            EXPECT_EQ(after[i], 0) << c.Name << " at " << i;
        }
    }
    // A stroked rectangle keeps all four sides crisp, corners included.
    TqzPagePicture r(40, 40, 96, 96);
    r.SetTransform(QTransform(1.333, 0, 0, -1.333, 0, 40));  // points, y up
    r.StrokePath(Rect(4.3, 4.3, 20, 20), {.Color = qRgb(0, 0, 0), .Width = 0.57f, .Dash = {}});
    const QImage box = Replayed(r, 40, 40);
    int grey = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const int g = qGray(box.pixel(x, y));
            grey += g > 5 && g < 250;
        }
    EXPECT_EQ(grey, 0);
    // Wider, slanted and dashed strokes are drawn as they are.
    QPainterPath slant;
    slant.moveTo(5, 5);
    slant.lineTo(35, 30);
    for (const auto& [path, pen] : std::vector<std::pair<QPainterPath, TqzPicturePen>>{
             {h, {.Color = qRgb(0, 0, 0), .Width = 3, .Dash = {}}},
             {slant, {.Color = qRgb(0, 0, 0), .Width = 0.5f, .Dash = {}}},
             {h, {.Color = qRgb(0, 0, 0), .Width = 0.5f, .Dash = {4, 2}}}}) {
        TqzPagePicture p(40, 40, 96, 96);
        p.StrokePath(path, pen);
        QImage expected(40, 40, QImage::Format_RGB32);
        expected.fill(Qt::white);
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::Antialiasing, true);
        QPen qpen(Qt::black, std::max(1.0f, pen.Width));
        qpen.setCapStyle(Qt::FlatCap);
        qpen.setJoinStyle(Qt::SvgMiterJoin);
        qpen.setMiterLimit(10);
        if (!pen.Dash.empty()) qpen.setDashPattern({pen.Dash[0] / qpen.widthF(), pen.Dash[1] / qpen.widthF()});
        painter.strokePath(path, qpen);
        painter.end();
        EXPECT_EQ(Replayed(p, 40, 40), expected) << "stroke of width " << pen.Width;
    }
}

TEST(PagePicture, ImagesDrawnMuchSmallerAreAveragedNotSampled) {
    // One-pixel black lines in a white 90 x 30 image drawn 30 pixels wide:
    // each line is a third of a device pixel, so it shows as a light grey
    // column wherever it falls, where sampling would show some lines black
    // and lose others.
    QImage lines(90, 30, QImage::Format_RGB32);
    lines.fill(Qt::white);
    const std::vector<int> columns = {4, 13, 31, 52, 73};
    for (int x : columns)
        for (int y = 0; y < 30; ++y) lines.setPixel(x, y, qRgb(0, 0, 0));
    for (const int rotation : {0, 90}) {
        TqzPagePicture p(30, 30, 96, 96);
        const uint32_t index = p.AddImage(1, {.Jpeg = {}, .Pixels = lines, .Width = 90, .Height = 30});
        p.SetTransform(QTransform(30, 0, 0, -30, 0, 30));
        p.DrawImage(index, 1);
        const QImage image = Replayed(p, 30, 30, rotation);
        const std::vector<int> d = Darkness(image, 15, rotation == 0);
        for (size_t i = 0; i < d.size(); ++i) EXPECT_LE(d[i], 130) << "pixel " << i << " turned " << rotation;
        for (int x : columns) {
            const size_t at = static_cast<size_t>(x / 3);
            EXPECT_GE(d[at] + (at > 0 ? d[at - 1] : 0) + (at + 1 < d.size() ? d[at + 1] : 0), 40)
                << "line " << x << " turned " << rotation;
        }
    }
}

TEST(PagePicture, UprightImagesCoverTheWholePixelsTheirEdgesFallIn) {
    // Two black strips of one scanned page meet at x = 10.4: no pixel
    // between them is left lighter, and each covers the pixels its edges
    // fall in. A turned image keeps its exact place.
    QImage black(4, 4, QImage::Format_RGB32);
    black.fill(Qt::black);
    TqzPagePicture p(30, 20, 96, 96);
    const uint32_t index = p.AddImage(1, {.Jpeg = {}, .Pixels = black, .Width = 4, .Height = 4});
    for (const auto& [x, w] : {std::pair{2.3, 8.1}, std::pair{10.4, 9.9}}) {
        p.Save();
        p.SetTransform(QTransform(w, 0, 0, -14.5, x, 17.2));
        p.DrawImage(index, 1);
        p.Restore();
    }
    const QImage image = Replayed(p, 30, 20);
    for (int y = 3; y < 17; ++y)
        for (int x = 0; x < 30; ++x) {
            const int g = qGray(image.pixel(x, y));
            if (x >= 2 && x <= 20)
                EXPECT_EQ(g, 0) << x << "," << y;
            else
                EXPECT_EQ(g, 255) << x << "," << y;
        }
    TqzPagePicture turned(30, 30, 96, 96);
    const uint32_t t = turned.AddImage(1, {.Jpeg = {}, .Pixels = black, .Width = 4, .Height = 4});
    turned.SetTransform(QTransform(7, 7, -7, 7, 15.3, 5.2));
    turned.DrawImage(t, 1);
    const QImage diamond = Replayed(turned, 30, 30);
    int partly = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) partly += qGray(diamond.pixel(x, y)) > 20 && qGray(diamond.pixel(x, y)) < 235;
    EXPECT_GT(partly, 0) << "the turned image's edges stay smooth";
}

TEST(PagePicture, EnlargedImagesKeepSquarePixels) {
    QImage two(2, 1, QImage::Format_RGB32);
    two.setPixel(0, 0, qRgb(0, 0, 0));
    two.setPixel(1, 0, qRgb(255, 255, 255));
    for (const double width : {37.3, 21.7}) {
        TqzPagePicture p(40, 10, 96, 96);
        const uint32_t index = p.AddImage(1, {.Jpeg = {}, .Pixels = two, .Width = 2, .Height = 1});
        p.SetTransform(QTransform(width, 0, 0, -9.6, 0.3, 9.8));
        p.DrawImage(index, 1);
        const QImage image = Replayed(p, 40, 10);
        int between = 0;  // pixels neither black nor white
        for (int x = 2; x < width - 2; ++x) {
            const int g = qGray(image.pixel(x, 5));
            between += g > 10 && g < 245;
        }
        EXPECT_LE(between, 1) << "drawn " << width << " pixels wide";
    }
}

namespace {

// Where two images of one size first differ, for a failure's message.
std::string FirstDifference(const QImage& A, const QImage& B) {
    if (A.size() != B.size()) return "sizes differ";
    for (int y = 0; y < A.height(); ++y)
        for (int x = 0; x < A.width(); ++x)
            if (A.pixel(x, y) != B.pixel(x, y))
                return "first at " + std::to_string(x) + "," + std::to_string(y);
    return "same pixels";
}

}  // namespace

// A page replayed in parts, each under its own clip, paints what one replay
// of the whole paints: glyphs on the edge of a part are painted in part, and
// glyphs outside it leave it alone. So does a painter moved to a part, as the
// viewer's back buffers are.
TEST(PagePicture, ReplayInPartsPaintsWhatAWholeReplayPaints) {
    TqzPagePicture p(160, 120, 96, 96);
    const uint32_t g = p.AddOutline(1, 1, GlyphOutline());
    QPainterPath wide;  // a glyph far wider than its advance
    wide.addEllipse(-1, -0.2, 3, 0.8);
    const uint32_t w = p.AddOutline(1, 2, wide);
    p.FillPath(Rect(10, 10, 140, 100), qRgb(250, 250, 200));
    p.SetTransform(QTransform(1, 0, 0, -1, 0, 120));
    std::mt19937 random(7);
    std::uniform_real_distribution<double> x(-8, 160), y(-8, 120), size(4, 30);
    std::vector<TqzPictureGlyph> run;
    for (int i = 0; i < 150; ++i) {
        const double s = size(random);
        run.push_back({i % 5 ? g : w, QTransform(s, 0, i % 7 ? 0 : 0.3 * s, s, x(random), y(random))});
    }
    p.DrawGlyphs(run, TqzGlyphPaint::Fill, qRgb(10, 20, 30), {});
    TqzPicturePen pen;
    pen.Width = 2;
    p.DrawGlyphs({{g, QTransform(40, 0, 0, 40, 60, 40)}}, TqzGlyphPaint::Stroke, 0, pen);
    struct Case {
        const char* name;
        int rotation;
        QRectF target;
        std::vector<QRect> parts;  // together they cover the image
    } cases[] = {
        {"rows", 0, {0, 0, 160, 120}, {{0, 0, 160, 37}, {0, 37, 160, 50}, {0, 87, 160, 33}}},
        {"columns", 0, {0, 0, 160, 120}, {{0, 0, 61, 120}, {61, 0, 99, 120}}},
        {"offset target", 0, {-13.5, 7.25, 170, 128}, {{0, 0, 160, 1}, {0, 1, 160, 64}, {0, 65, 160, 55}}},
        {"turned", 90, {0, 0, 160, 120}, {{0, 0, 160, 59}, {0, 59, 160, 61}}},
        {"upside down", 180, {0, 0, 160, 120}, {{0, 0, 80, 120}, {80, 0, 80, 60}, {80, 60, 80, 60}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage whole = Replayed(p, 160, 120, c.rotation, c.target);
        // Each part into a buffer of its own size, the painter moved onto it.
        QImage assembled(160, 120, QImage::Format_RGB32);
        assembled.fill(Qt::black);
        for (const QRect& part : c.parts) {
            QImage buffer(part.size(), QImage::Format_RGB32);
            buffer.fill(Qt::white);
            {
                QPainter painter(&buffer);
                painter.translate(-part.topLeft());
                painter.setClipRect(part);
                p.Replay(painter, c.target, c.rotation);
            }
            QPainter(&assembled).drawImage(part.topLeft(), buffer);
        }
        EXPECT_TRUE(assembled == whole) << FirstDifference(assembled, whole);
        // A region of two parts in one replay.
        QImage once(160, 120, QImage::Format_RGB32);
        once.fill(Qt::white);
        {
            QPainter painter(&once);
            painter.setClipRegion(QRegion(c.parts[0]).united(QRegion(c.parts.back())));
            p.Replay(painter, c.target, c.rotation);
        }
        for (const QRect& part : {c.parts[0], c.parts.back()})
            EXPECT_TRUE(once.copy(part) == whole.copy(part)) << FirstDifference(once.copy(part), whole.copy(part));
    }
}

namespace {

// The outline with its curves cut into the lines the engine fills, as a
// path of its own.
QPainterPath FlattenedForFill(const QPainterPath& Path, const QTransform& Device) {
    QPainterPath out;
    out.setFillRule(Path.fillRule());
    ForEachFlattenedSubpath(Path, Device, [&out](const QPolygonF& Part) { out.addPolygon(Part); });
    return out;
}

}  // namespace

// Curves cut into lines ahead fill to the very pixels the curves fill to,
// under scales, flips, slants and quarter turns, at any position.
TEST(PagePicture, OutlinesCutIntoLinesFillToTheSamePixels) {
    std::mt19937 random(3);
    std::uniform_real_distribution<double> unit(0, 1);
    for (const TextTransformCase& c : TextTransformCases()) {
        SCOPED_TRACE(c.name);
        for (int k = 0; k < 40; ++k) {
            QPainterPath o = GlyphOutline();
            o.moveTo(unit(random), unit(random));
            for (int j = 0; j < 3; ++j)
                o.cubicTo(unit(random), unit(random), unit(random), unit(random), unit(random), unit(random));
            o.closeSubpath();
            o.setFillRule(k % 2 ? Qt::WindingFill : Qt::OddEvenFill);
            const QTransform m = c.linear(c.size) * QTransform::fromTranslate(70 + unit(random), 70 + unit(random));
            const QPainterPath lines = FlattenedForFill(o, m);
            for (int i = 0; i < lines.elementCount(); ++i) ASSERT_FALSE(lines.elementAt(i).isCurveTo());
            QImage curves(140, 140, QImage::Format_ARGB32_Premultiplied);
            curves.fill(Qt::transparent);
            QImage cut = curves;
            for (auto [image, path] : {std::pair<QImage*, const QPainterPath*>{&curves, &o}, {&cut, &lines}}) {
                QPainter painter(image);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setWorldTransform(m);
                painter.fillPath(*path, QColor(10, 20, 30));
            }
            ASSERT_TRUE(cut == curves) << "outline " << k << ": " << FirstDifference(cut, curves);
        }
    }
}

// Each blend mode over a known backdrop gives what the PDF formulas give:
// the separable ones through the painter, the others through a layer.
// Colours are picked so that the results are exact to a level or two.
TEST(PagePicture, BlendModesComposeAsThePdfFormulasSay) {
    const struct {
        TqzBlendMode mode;
        QRgb backdrop, source, expected;
    } cases[] = {
        {TqzBlendMode::Normal, qRgb(200, 100, 50), qRgb(128, 255, 0), qRgb(128, 255, 0)},
        {TqzBlendMode::Multiply, qRgb(200, 100, 50), qRgb(128, 255, 0), qRgb(100, 100, 0)},
        {TqzBlendMode::Screen, qRgb(200, 100, 0), qRgb(255, 0, 0), qRgb(255, 100, 0)},
        {TqzBlendMode::Darken, qRgb(200, 100, 50), qRgb(128, 255, 0), qRgb(128, 100, 0)},
        {TqzBlendMode::Lighten, qRgb(200, 100, 50), qRgb(128, 255, 0), qRgb(200, 255, 50)},
        {TqzBlendMode::Difference, qRgb(200, 100, 50), qRgb(128, 255, 0), qRgb(72, 155, 50)},
        {TqzBlendMode::Exclusion, qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 0)},
        // Luminosity: red takes the lightness of middle gray, and is then
        // brought back into range with its lightness kept.
        {TqzBlendMode::Luminosity, qRgb(255, 0, 0), qRgb(128, 128, 128), qRgb(255, 74, 74)},
        {TqzBlendMode::Color, qRgb(128, 128, 128), qRgb(255, 0, 0), qRgb(255, 74, 74)},
        // A gray backdrop has no saturation for the source's hue to take.
        {TqzBlendMode::Hue, qRgb(128, 128, 128), qRgb(0, 0, 255), qRgb(128, 128, 128)},
        {TqzBlendMode::Saturation, qRgb(128, 128, 128), qRgb(0, 0, 255), qRgb(128, 128, 128)},
        // Saturation from the source: gray makes the backdrop gray at its
        // own lightness (0.3 of full red).
        {TqzBlendMode::Saturation, qRgb(255, 0, 0), qRgb(128, 128, 128), qRgb(77, 77, 77)},
    };
    for (const auto& c : cases) {
        TqzPagePicture p(20, 10, 72, 72);
        p.FillPath(Rect(0, 0, 20, 10), c.backdrop);
        p.Save();
        p.SetBlendMode(c.mode);
        p.FillPath(Rect(0, 0, 10, 10), c.source);
        p.Restore();
        // After the restore the mode is Normal again.
        p.FillPath(Rect(15, 0, 5, 10), c.source);
        const std::optional<TqzPagePicture> back = TqzPagePictureFile::Read(TqzPagePictureFile::Write(p));
        ASSERT_TRUE(back);
        const QImage image = Replayed(*back, 20, 10);
        const QRgb got = image.pixel(5, 5);
        const int mode = static_cast<int>(c.mode);
        EXPECT_NEAR(qRed(got), qRed(c.expected), 2) << mode;
        EXPECT_NEAR(qGreen(got), qGreen(c.expected), 2) << mode;
        EXPECT_NEAR(qBlue(got), qBlue(c.expected), 2) << mode;
        EXPECT_EQ(image.pixel(12, 5), c.backdrop) << mode << ": nothing painted there";
        EXPECT_EQ(image.pixel(17, 5), c.source) << mode << ": normal after the restore";
    }
}

// A non-separable mode paints through a layer only onto images: on other
// devices it paints as Normal. A clip still holds.
TEST(PagePicture, NonSeparableBlendKeepsClipsAndFallsBackOffImages) {
    TqzPagePicture p(40, 20, 72, 72);
    p.FillPath(Rect(0, 0, 40, 20), qRgb(255, 0, 0));
    p.ClipPath(Rect(0, 0, 20, 20), true);
    p.SetBlendMode(TqzBlendMode::Luminosity);
    p.FillPath(Rect(0, 0, 40, 20), qRgb(128, 128, 128));
    const QImage image = Replayed(p, 40, 20);
    EXPECT_NEAR(qGreen(image.pixel(10, 10)), 74, 2);
    EXPECT_EQ(image.pixel(30, 10), qRgb(255, 0, 0)) << "outside the clip";
    EXPECT_EQ(Replayed(p, 20, 40, 90), image.transformed(QTransform().rotate(90))) << "turned at replay";
    QPicture recording;
    {
        QPainter painter(&recording);
        p.Replay(painter, QRectF(0, 0, 40, 20));
    }
    QImage played(40, 20, QImage::Format_RGB32);
    played.fill(Qt::white);
    {
        QPainter painter(&played);
        recording.play(&painter);
    }
    EXPECT_EQ(played.pixel(10, 10), qRgb(128, 128, 128)) << "drawn as Normal";
    // Over nothing (a transparent image, as a pattern's tile starts) the
    // source shows as it is.
    TqzPagePicture q(10, 10, 72, 72);
    q.SetBlendMode(TqzBlendMode::Luminosity);
    q.FillPath(Rect(0, 0, 10, 10), qRgb(200, 50, 50));
    QImage clear(10, 10, QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    {
        QPainter painter(&clear);
        q.Replay(painter, QRectF(0, 0, 10, 10));
    }
    EXPECT_EQ(clear.pixel(5, 5), qRgb(200, 50, 50));
}

// A mode number the format does not know makes the file absent.
TEST(PagePicture, UnknownBlendModesMakeTheFileAbsent) {
    TqzPagePicture p(4, 4, 72, 72);
    p.SetBlendMode(TqzBlendMode::Luminosity);
    std::string bytes = TqzPagePictureFile::Write(p);
    ASSERT_TRUE(TqzPagePictureFile::Read(bytes));
    ASSERT_EQ(static_cast<uint8_t>(bytes.back()), static_cast<uint8_t>(TqzBlendMode::Luminosity));
    bytes.back() = static_cast<char>(kLastBlendMode + 1);
    EXPECT_FALSE(TqzPagePictureFile::Read(bytes));
}

// Groups meet the backdrop as one object. Each case: a backdrop of two
// halves (white paper and a colour), a group of two overlapping squares
// drawn over both, and the colours the PDF formulas give where the squares
// overlap and where only the first one is, over each half.
TEST(PagePicture, GroupsComposeAsOneObject) {
    const QRgb paper = qRgb(255, 255, 255), tan = qRgb(200, 160, 100);
    const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255);
    struct Case {
        const char* what;
        bool isolated, knockout;
        TqzBlendMode inside, mode;  // the second square's mode, the group's
        QRgb first, second;         // the squares' colours, alpha included
        float opacity;
        // Expected: overlap over tan, first alone over tan, overlap over paper.
        QRgb overlapTan, firstTan, overlapPaper;
    };
    const Case cases[] = {
        {"half opacity: the overlap is the top square only", false, false, TqzBlendMode::Normal,
         TqzBlendMode::Normal, red, blue, 0.5f, qRgb(100, 80, 178), qRgb(228, 80, 50), qRgb(128, 128, 255)},
        {"knockout: the second replaces the first", true, true, TqzBlendMode::Normal, TqzBlendMode::Normal,
         qRgba(255, 0, 0, 255), qRgba(0, 0, 255, 128), 1, qRgb(100, 80, 178), red, qRgb(127, 127, 255)},
        {"knockout blends against the empty start", true, true, TqzBlendMode::Multiply, TqzBlendMode::Normal,
         red, blue, 1, blue, red, blue},
        {"isolated: Multiply meets the red, not the backdrop", true, false, TqzBlendMode::Multiply,
         TqzBlendMode::Normal, red, qRgb(0, 255, 255), 1, qRgb(0, 0, 0), red, qRgb(0, 0, 0)},
        {"not isolated: Multiply meets both", false, false, TqzBlendMode::Multiply, TqzBlendMode::Normal,
         qRgba(255, 0, 0, 0), qRgb(128, 255, 255), 1, qRgb(100, 160, 100), tan, qRgb(128, 255, 255)},
        {"the group's own mode: Difference", true, false, TqzBlendMode::Normal, TqzBlendMode::Difference, red,
         blue, 1, qRgb(200, 160, 155), qRgb(55, 160, 100), qRgb(255, 255, 0)},
        {"a non-separable group mode: Luminosity of pure blue over red", true, false, TqzBlendMode::Normal,
         TqzBlendMode::Luminosity, red, blue, 1, qRgb(43, 26, 0), qRgb(111, 71, 11), qRgb(28, 28, 28)},
    };
    for (const Case& c : cases) {
        TqzPagePicture p(40, 20, 72, 72);
        p.FillPath(Rect(0, 0, 40, 20), paper);
        p.FillPath(Rect(0, 0, 20, 20), tan);
        p.BeginGroup();
        p.FillPath(Rect(5, 0, 30, 10), c.first);
        p.SetBlendMode(c.inside);
        p.FillPath(Rect(10, 0, 30, 10), c.second);
        p.DrawGroup(p.EndGroup(c.isolated, c.knockout), c.mode, c.opacity);
        const std::optional<TqzPagePicture> back = TqzPagePictureFile::Read(TqzPagePictureFile::Write(p));
        ASSERT_TRUE(back) << c.what;
        const QImage image = Replayed(*back, 40, 20);
        const auto near = [&](QRgb got, QRgb want, const char* where) {
            EXPECT_NEAR(qRed(got), qRed(want), 3) << c.what << ", " << where;
            EXPECT_NEAR(qGreen(got), qGreen(want), 3) << c.what << ", " << where;
            EXPECT_NEAR(qBlue(got), qBlue(want), 3) << c.what << ", " << where;
        };
        near(image.pixel(15, 5), c.overlapTan, "overlap over tan");
        near(image.pixel(7, 5), c.firstTan, "first square over tan");
        near(image.pixel(30, 5), c.overlapPaper, "overlap over paper");
        EXPECT_EQ(image.pixel(15, 15), tan) << c.what << ": nothing painted there";
        EXPECT_EQ(image.pixel(38, 15), paper) << c.what << ": nothing painted there";
    }
}

// A group is cut by the clip in force like anything else, also when it
// needs a layer; replayed in parts it paints what it paints whole.
TEST(PagePicture, GroupLayersKeepTheClipAndTheTarget) {
    TqzPagePicture p(40, 40, 72, 72);
    p.FillPath(Rect(0, 0, 40, 40), qRgb(255, 255, 255));
    QPainterPath round;
    round.addEllipse(QRectF(0, 0, 40, 40));
    p.ClipPath(round, true);
    p.BeginGroup();
    p.FillPath(Rect(-1e6, -1e6, 2e6, 2e6), qRgb(0, 0, 0));
    p.DrawGroup(p.EndGroup(true, false), TqzBlendMode::Normal, 0.5f);
    const QImage whole = Replayed(p, 40, 40);
    EXPECT_NEAR(qRed(whole.pixel(20, 20)), 128, 2);
    EXPECT_EQ(whole.pixel(1, 1), qRgb(255, 255, 255)) << "outside the round clip";
    EXPECT_NEAR(qRed(Replayed(p, 40, 40, 90).pixel(20, 20)), 128, 2) << "turned at replay";
    QImage half(40, 20, QImage::Format_RGB32);
    half.fill(Qt::white);
    {
        QPainter painter(&half);
        p.Replay(painter, QRectF(0, -20, 40, 40));
    }
    EXPECT_EQ(half, whole.copy(0, 20, 40, 20));
}

// Groups nested far deeper than the replay goes: the file reads without
// recursion, the replay stops at its depth and draws what lies outside.
TEST(PagePicture, GroupsNestedThousandsDeepEndWithinLimits) {
    TqzPagePicture p(20, 10, 72, 72);
    p.FillPath(Rect(0, 0, 20, 10), qRgb(255, 255, 255));
    constexpr int kDeep = 5000;
    for (int i = 0; i < kDeep; ++i) p.BeginGroup();
    p.FillPath(Rect(0, 0, 10, 10), qRgb(0, 0, 255));
    for (int i = 0; i < kDeep; ++i) p.DrawGroup(p.EndGroup(true, i % 2 == 0), TqzBlendMode::Multiply, 0.9f);
    p.FillPath(Rect(10, 0, 10, 10), qRgb(255, 0, 0));
    const std::optional<TqzPagePicture> back = TqzPagePictureFile::Read(TqzPagePictureFile::Write(p));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetGroups().size(), size_t{kDeep});
    const QImage image = Replayed(*back, 20, 10);
    EXPECT_EQ(image.pixel(5, 5), qRgb(255, 255, 255)) << "past the depth nothing is drawn";
    EXPECT_EQ(image.pixel(15, 5), qRgb(255, 0, 0));
    // Within the depth every level composes.
    TqzPagePicture q(10, 10, 72, 72);
    for (int i = 0; i < TqzPagePicture::kMaxGroupDepth; ++i) q.BeginGroup();
    q.FillPath(Rect(0, 0, 10, 10), qRgb(0, 0, 0));
    for (int i = 0; i < TqzPagePicture::kMaxGroupDepth; ++i) q.DrawGroup(q.EndGroup(true, false), TqzBlendMode::Normal, 0.9f);
    EXPECT_NEAR(qRed(Replayed(q, 10, 10).pixel(5, 5)), 255 * (1 - std::pow(0.9, TqzPagePicture::kMaxGroupDepth)), 12);
}

// A group refers only to groups finished before it: a file whose group
// refers to itself or to one after it is absent.
TEST(PagePicture, GroupsReferringForwardMakeTheFileAbsent) {
    TqzPagePicture p(4, 4, 72, 72);
    p.BeginGroup();
    p.FillPath(Rect(0, 0, 4, 4), qRgb(0, 0, 0));
    p.DrawGroup(p.EndGroup(false, false), TqzBlendMode::Normal, 1);
    std::string bytes = TqzPagePictureFile::Write(p);
    ASSERT_TRUE(TqzPagePictureFile::Read(bytes));
    // The last item: the group op, its index, mode and opacity.
    const size_t at = bytes.size() - 10;
    ASSERT_EQ(static_cast<uint8_t>(bytes[at]), static_cast<uint8_t>(TqzPictureOp::Group));
    bytes[at + 1] = 1;
    EXPECT_FALSE(TqzPagePictureFile::Read(bytes));
}

// On a device without pixels of its own (a recorded picture) a group that
// needs a layer is drawn straight, its opacity falling on each object, so
// it is not lost.
TEST(PagePicture, GroupsOffPixelDevicesDrawStraight) {
    TqzPagePicture p(20, 10, 72, 72);
    p.FillPath(Rect(0, 0, 20, 10), qRgb(255, 255, 255));
    p.BeginGroup();
    p.FillPath(Rect(0, 0, 20, 10), qRgb(0, 0, 0));
    p.DrawGroup(p.EndGroup(true, true), TqzBlendMode::Multiply, 0.5f);
    EXPECT_NEAR(qRed(ThroughRecording(p, 20, 10).pixel(10, 5)), 128, 2);
    EXPECT_NEAR(qRed(Replayed(p, 20, 10).pixel(10, 5)), 128, 2) << "the same through a layer";
}

// A soft mask multiplies what is painted under it by its coverage: the
// luminosity of its group over the backdrop colour, or the group's alpha,
// through the transfer table. A gray group of 50% over the left half of
// the frame masks a red fill; each row is one kind of mask, with the red
// channel's share left of the middle and right of it. A group and a
// pattern painted under a mask are masked as a whole; the mask ends with
// its save level and with a mask of none; a recording device (without
// pixels) draws unmasked. The file keeps all of it.
TEST(PagePicture, SoftMasksMultiplyWhatIsPaintedUnderThem) {
    struct Row {
        const char* what;
        bool luminosity;
        QRgb backdrop;
        bool inverted;
        int left, right;  // coverage, 0 ... 255
    };
    const Row rows[] = {
        {"luminosity over black", true, qRgb(0, 0, 0), false, 128, 0},
        {"luminosity over white", true, qRgb(255, 255, 255), false, 128, 255},
        {"luminosity over black, inverted", true, qRgb(0, 0, 0), true, 127, 255},
        {"alpha", false, qRgb(255, 255, 255), false, 128, 0},
        {"alpha, inverted", false, qRgb(0, 0, 0), true, 127, 255},
    };
    const auto expectShare = [](QRgb pixel, int coverage, const std::string& where) {
        // Red over white at the coverage: green and blue fall as it rises.
        EXPECT_EQ(qRed(pixel), 255) << where;
        EXPECT_NEAR(255 - qGreen(pixel), coverage, 2) << where;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TqzPagePicture p(100, 40, 72, 72);
        p.FillPath(Rect(0, 0, 100, 40), qRgb(255, 255, 255));
        p.BeginGroup();
        p.FillPath(Rect(0, 0, 50, 40), row.luminosity ? qRgb(128, 128, 128) : qRgba(0, 0, 0, 128));
        TqzPictureSoftMask mask;
        mask.Group = p.EndGroup(true, false);
        mask.Luminosity = row.luminosity;
        mask.Backdrop = row.backdrop;
        if (row.inverted)
            for (size_t i = 0; i < mask.Transfer.size(); ++i) mask.Transfer[i] = static_cast<uint8_t>(255 - i);
        const uint32_t index = p.AddSoftMask(mask);
        // Rows 0-9: a fill; 10-19: a group of two red fills that overlap,
        // masked as one; 20-29: a pattern of red cells.
        p.BeginGroup();
        p.FillPath(Rect(0, 10, 60, 10), qRgb(255, 0, 0));
        p.FillPath(Rect(40, 10, 60, 10), qRgb(255, 0, 0));
        const uint32_t group = p.EndGroup(true, false);
        p.BeginPattern();
        p.FillPath(Rect(0, 0, 4, 4), qRgb(255, 0, 0));
        const uint32_t pattern = p.EndPattern(QRectF(0, 0, 4, 4), 4, 4);
        p.Save();
        p.SetSoftMask(index);
        p.FillPath(Rect(0, 0, 100, 10), qRgb(255, 0, 0));
        p.DrawGroup(group, TqzBlendMode::Normal, 1);
        p.FillPattern(Rect(0, 20, 100, 10), pattern, QTransform());
        p.Restore();
        // After the save level, and after a mask of none, red is red.
        p.FillPath(Rect(0, 30, 10, 10), qRgb(255, 0, 0));
        p.SetSoftMask(index);
        p.SetSoftMask(TqzPagePicture::kNoSoftMask);
        p.FillPath(Rect(90, 30, 10, 10), qRgb(255, 0, 0));
        const std::optional<TqzPagePicture> back = TqzPagePictureFile::Read(TqzPagePictureFile::Write(p));
        ASSERT_TRUE(back);
        for (const TqzPagePicture* picture : {&std::as_const(p), &*back}) {
            const QImage image = Replayed(*picture, 100, 40);
            for (int y : {5, 15, 25}) {
                expectShare(image.pixel(20, y), row.left, "left, row " + std::to_string(y));
                expectShare(image.pixel(80, y), row.right, "right, row " + std::to_string(y));
            }
            EXPECT_EQ(image.pixel(5, 35), qRgb(255, 0, 0)) << "after the restore";
            EXPECT_EQ(image.pixel(95, 35), qRgb(255, 0, 0)) << "after a mask of none";
        }
        const QImage recorded = ThroughRecording(p, 100, 40);
        EXPECT_EQ(recorded.pixel(80, 5), qRgb(255, 0, 0)) << "a device without pixels draws unmasked";
    }
}

// A mask that refers to a group not yet read, or to none, and a mask
// operation naming a mask not yet read make the file absent.
TEST(PagePicture, SoftMasksReferToWhatCameBefore) {
    TqzPagePicture p(10, 10, 72, 72);
    p.BeginGroup();
    p.FillPath(Rect(0, 0, 5, 5), qRgb(255, 255, 255));
    TqzPictureSoftMask mask;
    mask.Group = p.EndGroup(true, false);
    p.SetSoftMask(p.AddSoftMask(mask));
    p.FillPath(Rect(0, 0, 10, 10), qRgb(255, 0, 0));
    const std::string bytes = TqzPagePictureFile::Write(p);
    ASSERT_TRUE(TqzPagePictureFile::Read(bytes));
    // The mask entry: kind 2, then its group's index.
    const size_t at = bytes.find(std::string("\x02\x00\x00\x00\x00\x01", 6));
    ASSERT_NE(at, std::string::npos);
    std::string later = bytes;
    later[at + 1] = 1;
    EXPECT_FALSE(TqzPagePictureFile::Read(later)) << "a group not yet read";
    // The operation: op 14, then the mask's index.
    const size_t op = bytes.rfind(std::string("\x0e\x00\x00\x00\x00", 5));
    ASSERT_NE(op, std::string::npos);
    std::string unknown = bytes;
    unknown[op + 1] = 1;
    EXPECT_FALSE(TqzPagePictureFile::Read(unknown)) << "a mask not yet read";
    std::string none = bytes;
    std::memset(none.data() + op + 1, 0xff, 4);
    EXPECT_TRUE(TqzPagePictureFile::Read(none)) << "no mask";
}

// Under stroke adjustment a rule wider than a pixel has its edges moved to
// the nearest pixel edges, at least one pixel apart: it covers whole pixels
// in full colour, as page rasterisers draw such rules. Without adjustment
// the same rule keeps its smoothed edges. A butt-capped rule ends at the
// pixel edges nearest its ends; a stroked rectangle keeps full corners.
TEST(PagePicture, AdjustedStrokesCoverWholePixels) {
    struct Case {
        const char* Name;
        double At;     // the rule's line: y of a horizontal one, x of a vertical one
        bool Row;      // horizontal
        float Width;
        int First, Last;  // the rows (or columns) covered
    };
    const Case cases[] = {
        {"1.33 wide on a pixel's middle", 10.5, true, 1.33f, 10, 10},
        {"1.33 wide on a pixel edge", 11.0, true, 1.33f, 10, 11},
        {"2.5 wide", 10.5, true, 2.5f, 9, 11},
        {"1.6 wide, vertical", 20.5, false, 1.6f, 20, 20},
    };
    for (const Case& c : cases) {
        QPainterPath path;
        path.moveTo(c.Row ? QPointF(5.3, c.At) : QPointF(c.At, 5.3));
        path.lineTo(c.Row ? QPointF(34.6, c.At) : QPointF(c.At, 34.6));
        TqzPagePicture p(40, 40, 96, 96);
        p.StrokePath(path, {.Color = qRgb(0, 0, 0), .Width = c.Width, .Dash = {}, .Adjust = true});
        const QImage image = Replayed(p, 40, 40);
        for (int line = c.First - 2; line <= c.Last + 2; ++line) {
            const std::vector<int> d = Darkness(image, line, c.Row);
            const bool covered = line >= c.First && line <= c.Last;
            for (int i = 8; i < 32; ++i)
                EXPECT_EQ(d[i], covered ? 255 : 0) << c.Name << ", line " << line << " at " << i;
            if (covered) {
                EXPECT_EQ(d[4], 0) << c.Name << ": butt end at 5.3";
                EXPECT_EQ(d[5], 255) << c.Name;
                EXPECT_EQ(d[34], 255) << c.Name << ": butt end at 34.6";
                EXPECT_EQ(d[35], 0) << c.Name;
            }
        }
        TqzPagePicture plain(40, 40, 96, 96);
        plain.StrokePath(path, {.Color = qRgb(0, 0, 0), .Width = c.Width, .Dash = {}});
        const QImage smooth = Replayed(plain, 40, 40);
        int partial = 0;
        for (int line = c.First - 1; line <= c.Last + 1; ++line)
            for (int d : Darkness(smooth, line, c.Row)) partial += d > 0 && d < 255;
        EXPECT_GT(partial, 20) << c.Name << " without adjustment keeps its smoothed edges";
    }
    TqzPagePicture r(40, 40, 96, 96);
    r.StrokePath(Rect(8.5, 8.5, 20, 20), {.Color = qRgb(0, 0, 0), .Width = 1.4f, .Dash = {}, .Adjust = true});
    const QImage box = Replayed(r, 40, 40);
    int grey = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const int g = qGray(box.pixel(x, y));
            grey += g > 0 && g < 255;
        }
    EXPECT_EQ(grey, 0);
    for (const auto& [x, y] : {std::pair{8, 8}, {28, 8}, {8, 28}, {28, 28}})
        EXPECT_EQ(box.pixel(x, y), qRgb(0, 0, 0)) << "corner " << x << ", " << y;
    EXPECT_EQ(box.pixel(9, 9), qRgb(255, 255, 255)) << "inside";
    // The flag goes through the file.
    const std::optional<TqzPagePicture> back = TqzPagePictureFile::Read(TqzPagePictureFile::Write(r));
    ASSERT_TRUE(back);
    EXPECT_EQ(Replayed(*back, 40, 40), box);
}

// A dash pattern far finer than the path it cuts (a damaged or hostile
// picture) is drawn solid instead of as millions of dashes; the replay ends.
TEST(PagePicture, DashesTooFineForTheirPathAreDrawnSolid) {
    QPainterPath path;
    path.moveTo(-1e6, 20);
    path.lineTo(1e6, 20);
    for (const float dash : {1e-6f, 0.01f, 1.0f}) {
        TqzPagePicture p(40, 40, 96, 96);
        p.StrokePath(path, {.Color = qRgb(0, 0, 0), .Width = 2, .Dash = {dash, dash}});
        const QImage image = Replayed(p, 40, 40);
        EXPECT_LT(qGray(image.pixel(20, 20)), 64) << "dash " << dash;
    }
}
