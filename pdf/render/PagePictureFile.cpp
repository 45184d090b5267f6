#include "PagePictureFile.h"

#include "LargeBuffer.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <mutex>
#include <new>
#include <unordered_map>
#include <unistd.h>

namespace {

constexpr char kMagic[4] = {'O', 'V', 'P', 'P'};
// Bounds a file may not pass, whatever its counts claim.
constexpr uint32_t kMaxPathElements = 1u << 24;
constexpr uint32_t kMaxDash = 64;

// The image pixel layouts a picture stores; anything else is converted.
// Format codes are checked as numbers: a code read from a file becomes a
// QImage::Format only once it is known to name one of these.
bool StoredFormat(uint32_t F) {
    for (QImage::Format known : {QImage::Format_ARGB32, QImage::Format_RGB32, QImage::Format_RGB888,
                                 QImage::Format_Grayscale8, QImage::Format_ARGB32_Premultiplied})
        if (F == static_cast<uint32_t>(known)) return true;
    return false;
}

bool StoredFormat(QImage::Format F) { return StoredFormat(static_cast<uint32_t>(F)); }

// The rows of AImage without their padding (ARow bytes each), compressed by
// zlib at level 1 and appended to AOut: what compress2 makes of the rows laid
// end to end, without a copy of them or of the result.
void DeflateRows(const QImage& AImage, size_t ARow, std::string& AOut) {
    z_stream z{};
    if (deflateInit(&z, 1) != Z_OK) return;
    const bool plain = static_cast<size_t>(AImage.bytesPerLine()) == ARow;
    const int rows = AImage.height();
    int y = 0;
    char chunk[1 << 16];
    for (int rc = Z_OK; rc == Z_OK;) {
        if (z.avail_in == 0 && y < rows) {
            // Images are capped far below 4 GiB, the most one call takes.
            z.next_in = const_cast<Bytef*>(AImage.constScanLine(y));
            z.avail_in = static_cast<uInt>(plain ? ARow * static_cast<size_t>(rows) : ARow);
            y = plain ? rows : y + 1;
        }
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        rc = deflate(&z, y >= rows ? Z_FINISH : Z_NO_FLUSH);
        AOut.append(chunk, sizeof chunk - z.avail_out);
        if (rc == Z_BUF_ERROR && z.avail_in == 0 && y < rows) rc = Z_OK;  // wants the next row
    }
    deflateEnd(&z);
}

// Inflates APacked into the rows of AImage (ARow bytes each, its padding
// left alone); true when the data fill every row exactly and end there.
bool InflateRows(std::string_view APacked, QImage& AImage, size_t ARow) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(APacked.data()));
    z.avail_in = static_cast<uInt>(APacked.size());
    const bool plain = static_cast<size_t>(AImage.bytesPerLine()) == ARow;
    const int rows = AImage.height();
    int rc = Z_OK;
    bool full = true;
    for (int y = 0; y < rows && full;) {
        z.next_out = AImage.scanLine(y);
        z.avail_out = static_cast<uInt>(plain ? ARow * static_cast<size_t>(rows) : ARow);
        y = plain ? rows : y + 1;
        while (z.avail_out > 0 && rc == Z_OK) rc = inflate(&z, Z_NO_FLUSH);
        full = z.avail_out == 0;
    }
    if (full && rc == Z_OK) {
        // Every row is filled: the data must end here.
        Bytef extra = 0;
        z.next_out = &extra;
        z.avail_out = 1;
        rc = inflate(&z, Z_FINISH);
        full = z.avail_out == 1;
    }
    inflateEnd(&z);
    return full && rc == Z_STREAM_END;
}

class Writer {
public:
    std::string Out;
    template <typename T> void Put(T V) {
        static_assert(std::endian::native == std::endian::little);
        char b[sizeof(T)];
        std::memcpy(b, &V, sizeof(T));
        Out.append(b, sizeof(T));
    }
    // Every float written reads back: a value no float holds (a number
    // past the float range or not a number) is written as the nearest
    // one that does, so one bad value never makes the whole picture
    // unreadable. The recording refuses such values; this is the last
    // guard.
    void Real(double V) {
        constexpr double kMax = std::numeric_limits<float>::max();
        Put<float>(std::isnan(V) ? 0.0f : static_cast<float>(std::clamp(V, -kMax, kMax)));
    }
    void Bytes(std::string_view B) {
        Put<uint32_t>(static_cast<uint32_t>(B.size()));
        Out.append(B);
    }
    void Matrix(const QTransform& M) {
        for (double v : {M.m11(), M.m12(), M.m21(), M.m22(), M.dx(), M.dy()}) Real(v);
    }
    void Path(const QPainterPath& P) {
        Put<uint8_t>(P.fillRule() == Qt::WindingFill ? 1 : 0);
        Put<uint32_t>(static_cast<uint32_t>(P.elementCount()));
        for (int i = 0; i < P.elementCount(); ++i) {
            const QPainterPath::Element e = P.elementAt(i);
            Put<uint8_t>(static_cast<uint8_t>(e.type));
            Real(e.x);
            Real(e.y);
        }
    }
    void Pen(const TqzPicturePen& P) {
        Put<uint32_t>(P.Color);
        Real(P.Width);
        Put<uint8_t>(P.Cap);
        Put<uint8_t>(P.Join);
        Put<uint8_t>(P.Adjust ? 1 : 0);
        Real(P.MiterLimit);
        Put<uint32_t>(static_cast<uint32_t>(std::min<size_t>(P.Dash.size(), kMaxDash)));
        for (size_t i = 0; i < P.Dash.size() && i < kMaxDash; ++i) Real(P.Dash[i]);
        Real(P.DashPhase);
    }
    void Image(const TqzPictureImage& I) {
        if (!I.Jpeg.empty()) {
            Put<uint8_t>(0);
            Put<int32_t>(I.Width);
            Put<int32_t>(I.Height);
            Bytes(I.Jpeg);
            return;
        }
        QImage img = I.Pixels;
        if (!StoredFormat(img.format())) img = img.convertToFormat(QImage::Format_ARGB32);
        Put<uint8_t>(1);
        Put<int32_t>(img.width());
        Put<int32_t>(img.height());
        Put<uint32_t>(static_cast<uint32_t>(img.format()));
        // Rows without their padding, compressed straight from the image
        // behind their length.
        const size_t at = Out.size();
        Put<uint32_t>(0);
        DeflateRows(img, static_cast<size_t>(img.width()) * img.depth() / 8, Out);
        const auto length = static_cast<uint32_t>(Out.size() - at - sizeof(uint32_t));
        std::memcpy(Out.data() + at, &length, sizeof length);
    }
    void Items(const std::vector<TqzPictureItem>& Items) {
        Put<uint32_t>(static_cast<uint32_t>(Items.size()));
        for (const TqzPictureItem& item : Items) {
            Put<uint8_t>(static_cast<uint8_t>(item.Op));
            switch (item.Op) {
            case TqzPictureOp::Save:
            case TqzPictureOp::Restore: break;
            case TqzPictureOp::SetTransform: Matrix(item.Matrix); break;
            case TqzPictureOp::ClipPath:
                Put<uint8_t>(item.Intersect ? 1 : 0);
                Path(item.Path);
                break;
            case TqzPictureOp::FillPath:
                Put<uint32_t>(item.Color);
                Path(item.Path);
                break;
            case TqzPictureOp::StrokePath:
                Pen(item.Pen);
                Path(item.Path);
                break;
            case TqzPictureOp::GlyphRun:
                Put<uint8_t>(static_cast<uint8_t>(item.Paint));
                Put<uint32_t>(item.Color);
                Pen(item.Pen);
                Put<uint32_t>(static_cast<uint32_t>(item.Glyphs.size()));
                for (const TqzPictureGlyph& g : item.Glyphs) {
                    Put<uint32_t>(g.Outline);
                    Matrix(g.Matrix);
                }
                break;
            case TqzPictureOp::Image:
                Put<uint32_t>(item.Index);
                Real(item.Opacity);
                break;
            case TqzPictureOp::Opacity: Real(item.Opacity); break;
            case TqzPictureOp::Blend: Put<uint8_t>(static_cast<uint8_t>(item.Blend)); break;
            case TqzPictureOp::PatternFill:
                Put<uint32_t>(item.Index);
                Matrix(item.Matrix);
                Path(item.Path);
                break;
            case TqzPictureOp::Shading:
                Put<uint32_t>(item.Index);
                Real(item.Opacity);
                Put<uint32_t>(item.Color);
                Matrix(item.Matrix);
                Path(item.Path);
                break;
            case TqzPictureOp::Group:
                Put<uint32_t>(item.Index);
                Put<uint8_t>(static_cast<uint8_t>(item.Blend));
                Real(item.Opacity);
                break;
            case TqzPictureOp::SoftMask: Put<uint32_t>(item.Index); break;
            }
        }
    }
};

class Reader {
public:
    explicit Reader(std::string_view In) : FIn(In) {}
    bool Ok() const { return FOk; }
    size_t Left() const { return FIn.size() - FPos; }
    template <typename T> T Get() {
        T v{};
        if (Left() < sizeof(T)) {
            FOk = false;
            return v;
        }
        std::memcpy(&v, FIn.data() + FPos, sizeof(T));
        FPos += sizeof(T);
        return v;
    }
    float Float() {
        const float f = Get<float>();
        if (!std::isfinite(f)) FOk = false;
        return f;
    }
    std::string_view Bytes() {
        const uint32_t n = Get<uint32_t>();
        if (!FOk || n > Left()) {
            FOk = false;
            return {};
        }
        std::string_view b = FIn.substr(FPos, n);
        FPos += n;
        return b;
    }
    // A count of records of at least MinSize bytes each, checked against the bytes left.
    uint32_t Count(size_t MinSize, uint32_t Max = std::numeric_limits<uint32_t>::max()) {
        const uint32_t n = Get<uint32_t>();
        if (!FOk || n > Max || static_cast<uint64_t>(n) * MinSize > Left()) {
            FOk = false;
            return 0;
        }
        return n;
    }
    QTransform Matrix() {
        float m[6];
        for (float& v : m) v = Float();
        return QTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
    }
    // The bytes Path would read next, without reading them; empty when the
    // file cannot hold them.
    std::string_view PathBytes() const {
        constexpr size_t kHead = 5, kElement = 9;
        if (Left() < kHead) return {};
        uint32_t n = 0;
        std::memcpy(&n, FIn.data() + FPos + 1, sizeof n);
        if (n > kMaxPathElements || (Left() - kHead) / kElement < n) return {};
        return FIn.substr(FPos, kHead + size_t{n} * kElement);
    }
    void Skip(size_t N) { FPos += std::min(N, Left()); }
    QPainterPath Path() {
        QPainterPath p;
        p.setFillRule(Get<uint8_t>() ? Qt::WindingFill : Qt::OddEvenFill);
        const uint32_t n = Count(9, kMaxPathElements);
        // Room for every element at once: a path grown one element at a
        // time copies its elements over and over.
        p.reserve(static_cast<int>(n));
        for (uint32_t i = 0; i < n && FOk; ++i) {
            const uint8_t type = Get<uint8_t>();
            const float x = Float(), y = Float();
            switch (type) {
            case QPainterPath::MoveToElement: p.moveTo(x, y); break;
            case QPainterPath::LineToElement: p.lineTo(x, y); break;
            case QPainterPath::CurveToElement: {
                if (i + 2 >= n) {
                    FOk = false;
                    break;
                }
                float c[4];
                for (int k = 0; k < 2; ++k) {
                    if (Get<uint8_t>() != QPainterPath::CurveToDataElement) FOk = false;
                    c[2 * k] = Float();
                    c[2 * k + 1] = Float();
                }
                i += 2;
                p.cubicTo(x, y, c[0], c[1], c[2], c[3]);
                break;
            }
            default: FOk = false; break;
            }
        }
        return p;
    }
    TqzPicturePen Pen() {
        TqzPicturePen p;
        p.Color = Get<uint32_t>();
        p.Width = Float();
        p.Cap = Get<uint8_t>();
        p.Join = Get<uint8_t>();
        const uint8_t adjust = Get<uint8_t>();
        if (adjust > 1) FOk = false;
        p.Adjust = adjust == 1;
        p.MiterLimit = Float();
        const uint32_t n = Count(4, kMaxDash);
        for (uint32_t i = 0; i < n; ++i) p.Dash.push_back(Float());
        p.DashPhase = Float();
        return p;
    }
    TqzPictureImage Image() {
        TqzPictureImage img;
        const uint8_t kind = Get<uint8_t>();
        img.Width = Get<int32_t>();
        img.Height = Get<int32_t>();
        if (img.Width <= 0 || img.Height <= 0 ||
            static_cast<uint64_t>(img.Width) * static_cast<uint64_t>(img.Height) > TqzPagePicture::kMaxImagePixels) {
            FOk = false;
            return img;
        }
        if (kind == 0) {
            img.Jpeg = std::string(Bytes());
            if (img.Jpeg.empty()) FOk = false;
            return img;
        }
        const uint32_t code = Get<uint32_t>();
        const std::string_view packed = Bytes();
        if (kind != 1 || !FOk || !StoredFormat(code)) {
            FOk = false;
            return img;
        }
        const auto format = static_cast<QImage::Format>(code);
        // zlib expands by at most about 1032 to 1: a claim past that is a lie,
        // and is refused before anything is allocated for it.
        const int depth = format == QImage::Format_Grayscale8 ? 1 : format == QImage::Format_RGB888 ? 3 : 4;
        const uint64_t claimed = static_cast<uint64_t>(img.Width) * img.Height * depth;
        if (claimed > static_cast<uint64_t>(packed.size()) * 1032 + 64) {
            FOk = false;
            return img;
        }
        QImage pixels(img.Width, img.Height, format);
        if (pixels.isNull()) {
            FOk = false;
            return img;
        }
        AdviseLargeBuffer(pixels.bits(), static_cast<size_t>(pixels.sizeInBytes()));
        if (!InflateRows(packed, pixels, static_cast<size_t>(img.Width) * pixels.depth() / 8)) {
            FOk = false;
            return img;
        }
        img.Pixels = std::move(pixels);
        return img;
    }

private:
    std::string_view FIn;
    size_t FPos = 0;
    bool FOk = true;
};

// Glyph outlines read before, by their bytes: the pages of a document
// repeat their glyphs, and making a path anew costs many times what finding
// it does. OutlineLock guards KnownOutlines and KnownOutlineBytes: pages are
// read on the viewer's thread and on the background renderer's.
//
// A kept outline is told from another of the same hash by its own elements,
// not by a copy of its bytes: a path read from a file holds every element
// the file gives (and no other) at coordinates a float holds exactly, so
// the bytes it matches element for element read back as that path. The
// copy would cost a third again of what the paths take.
std::mutex OutlineLock;
struct KnownOutline {
    QPainterPath Path;
    size_t Cost = 0;  // as counted in KnownOutlineBytes
};
std::unordered_map<size_t, KnownOutline> KnownOutlines;  // by hash of the bytes
size_t KnownOutlineBytes = 0;
// Memory the known outlines may take, about; past it they start over.
constexpr size_t kMaxKnownOutlineBytes = size_t{8} << 20;

// Whether APath is what ABytes (as PathBytes gives them) read as: the same
// fill rule, and the same elements with the same float coordinates, bit
// for bit.
bool PathIs(const QPainterPath& APath, std::string_view ABytes) {
    constexpr size_t kHead = 5, kElement = 9;
    const bool winding = ABytes[0] != 0;
    if (winding != (APath.fillRule() == Qt::WindingFill)) return false;
    const size_t n = (ABytes.size() - kHead) / kElement;
    if (static_cast<size_t>(APath.elementCount()) != n) return false;
    const char* at = ABytes.data() + kHead;
    for (size_t i = 0; i < n; ++i, at += kElement) {
        const QPainterPath::Element e = APath.elementAt(static_cast<int>(i));
        uint32_t x = 0, y = 0;
        std::memcpy(&x, at + 1, sizeof x);
        std::memcpy(&y, at + 5, sizeof y);
        if (static_cast<uint8_t>(at[0]) != static_cast<uint8_t>(e.type) ||
            x != std::bit_cast<uint32_t>(static_cast<float>(e.x)) ||
            y != std::bit_cast<uint32_t>(static_cast<float>(e.y)) || static_cast<double>(std::bit_cast<float>(x)) != e.x ||
            static_cast<double>(std::bit_cast<float>(y)) != e.y)
            return false;
    }
    return true;
}

// The outline the reader is at, read or found among those read before.
QPainterPath ReadOutline(Reader& R) {
    const std::string_view bytes = R.PathBytes();
    if (bytes.empty()) return R.Path();  // fails as the file is short
    const size_t hash = std::hash<std::string_view>()(bytes);
    if (auto it = KnownOutlines.find(hash); it != KnownOutlines.end() && PathIs(it->second.Path, bytes)) {
        R.Skip(bytes.size());
        return it->second.Path;
    }
    QPainterPath path = R.Path();
    if (!R.Ok()) return path;
    // Each element takes a path element of 24 bytes for its 9 in the file.
    const size_t cost = bytes.size() * 3;
    if (KnownOutlineBytes + cost > kMaxKnownOutlineBytes) {
        KnownOutlines.clear();
        KnownOutlineBytes = 0;
    }
    // Another outline under the same hash gives way.
    KnownOutline& known = KnownOutlines[hash];
    KnownOutlineBytes = KnownOutlineBytes - known.Cost + cost;
    known = KnownOutline{path, cost};
    return path;
}

// One list of operations into the list being recorded. Outlines and images
// are referred to by index below their counts; patterns below Patterns, the
// count of those read before, so no cell can use itself.
constexpr uint32_t kReserveGlyphs = 1u << 16;

bool ReadItems(Reader& r, TqzPagePicture& p, uint32_t outlines, uint32_t images, uint32_t patterns,
               uint32_t shadings, uint32_t groups, uint32_t masks) {
    const uint32_t items = r.Count(1);
    for (uint32_t i = 0; i < items && r.Ok(); ++i) {
        const auto op = static_cast<TqzPictureOp>(r.Get<uint8_t>());
        switch (op) {
        case TqzPictureOp::Save: p.Save(); break;
        case TqzPictureOp::Restore: p.Restore(); break;
        case TqzPictureOp::SetTransform: p.SetTransform(r.Matrix()); break;
        case TqzPictureOp::ClipPath: {
            const bool intersect = r.Get<uint8_t>() != 0;
            p.ClipPath(r.Path(), intersect);
            break;
        }
        case TqzPictureOp::FillPath: {
            const QRgb color = r.Get<uint32_t>();
            p.FillPath(r.Path(), color);
            break;
        }
        case TqzPictureOp::StrokePath: {
            const TqzPicturePen pen = r.Pen();
            p.StrokePath(r.Path(), pen);
            break;
        }
        case TqzPictureOp::GlyphRun: {
            const auto paint = r.Get<uint8_t>();
            const QRgb color = r.Get<uint32_t>();
            const TqzPicturePen pen = r.Pen();
            const uint32_t n = r.Count(28);
            std::vector<TqzPictureGlyph> glyphs;
            // The count is held to the bytes left; a run past the bound
            // grows as it is read.
            glyphs.reserve(std::min<uint32_t>(n, kReserveGlyphs));
            for (uint32_t k = 0; k < n && r.Ok(); ++k) {
                TqzPictureGlyph& g = glyphs.emplace_back();
                g.Outline = r.Get<uint32_t>();
                g.Matrix = r.Matrix();
                if (g.Outline >= outlines) return false;
            }
            if (paint > 2) return false;
            p.DrawGlyphs(std::move(glyphs), static_cast<TqzGlyphPaint>(paint), color, pen);
            break;
        }
        case TqzPictureOp::Image: {
            const uint32_t index = r.Get<uint32_t>();
            const float opacity = r.Float();
            if (index >= images) return false;
            p.DrawImage(index, opacity);
            break;
        }
        case TqzPictureOp::Opacity: p.SetOpacity(r.Float()); break;
        case TqzPictureOp::Blend: {
            const uint8_t mode = r.Get<uint8_t>();
            if (mode > kLastBlendMode) return false;
            p.SetBlendMode(static_cast<TqzBlendMode>(mode));
            break;
        }
        case TqzPictureOp::PatternFill: {
            const uint32_t index = r.Get<uint32_t>();
            const QTransform m = r.Matrix();
            const QPainterPath path = r.Path();
            if (index >= patterns) return false;
            p.FillPattern(path, index, m);
            break;
        }
        case TqzPictureOp::Shading: {
            const uint32_t index = r.Get<uint32_t>();
            const float opacity = r.Float();
            const QRgb background = r.Get<uint32_t>();
            const QTransform m = r.Matrix();
            const QPainterPath path = r.Path();
            if (index >= shadings) return false;
            p.FillShading(path, index, m, opacity, background);
            break;
        }
        case TqzPictureOp::Group: {
            const uint32_t index = r.Get<uint32_t>();
            const uint8_t mode = r.Get<uint8_t>();
            const float opacity = r.Float();
            if (index >= groups || mode > kLastBlendMode) return false;
            p.DrawGroup(index, static_cast<TqzBlendMode>(mode), opacity);
            break;
        }
        case TqzPictureOp::SoftMask: {
            const uint32_t index = r.Get<uint32_t>();
            if (index >= masks && index != TqzPagePicture::kNoSoftMask) return false;
            p.SetSoftMask(index);
            break;
        }
        default: return false;
        }
    }
    return r.Ok();
}

}  // namespace

std::string TqzPagePictureFile::Write(const TqzPagePicture& P) {
    Writer w;
    w.Out.append(kMagic, 4);
    w.Put<uint32_t>(TqzPagePicture::kVersion);
    w.Put<int32_t>(P.FWidth);
    w.Put<int32_t>(P.FHeight);
    w.Put<double>(P.FhDPI);
    w.Put<double>(P.FvDPI);
    w.Put<uint32_t>(static_cast<uint32_t>(P.FOutlines.size()));
    for (size_t i = 0; i < P.FOutlines.size(); ++i) {
        w.Put<uint64_t>(P.FOutlineKeys[i].first);
        w.Put<uint32_t>(P.FOutlineKeys[i].second);
        w.Path(P.FOutlines[i]);
    }
    w.Put<uint32_t>(static_cast<uint32_t>(P.FImages.size()));
    for (size_t i = 0; i < P.FImages.size(); ++i) {
        w.Put<uint64_t>(P.FImageKeys[i]);
        w.Image(P.FImages[i]);
    }
    // Shadings come before the patterns, whose cells may paint them.
    w.Put<uint32_t>(static_cast<uint32_t>(P.FShadings.size()));
    for (const TqzPictureShading& shading : P.FShadings) w.Bytes(shading.Save());
    // Pattern cells, groups and soft masks in the order they were
    // finished, each after everything it uses: a kind byte (0 pattern, 1
    // group, 2 soft mask), then the pattern's box and steps or the group's
    // flags (1 isolated, 2 knockout), then the items; or the mask's group,
    // its flags (1 luminosity), backdrop and transfer table.
    using Finished = TqzPagePicture::Finished;
    w.Put<uint32_t>(static_cast<uint32_t>(P.FFinished.size()));
    for (const auto& [kind, index] : P.FFinished) {
        w.Put<uint8_t>(static_cast<uint8_t>(kind));
        if (kind == Finished::SoftMask) {
            const TqzPictureSoftMask& mask = P.FSoftMasks[index];
            w.Put<uint32_t>(mask.Group);
            w.Put<uint8_t>(mask.Luminosity ? 1 : 0);
            w.Put<uint32_t>(mask.Backdrop);
            w.Out.append(reinterpret_cast<const char*>(mask.Transfer.data()), mask.Transfer.size());
            continue;
        }
        if (kind == Finished::Group) {
            const TqzPictureGroup& group = P.FGroups[index];
            w.Put<uint8_t>(static_cast<uint8_t>((group.Isolated ? 1 : 0) | (group.Knockout ? 2 : 0)));
            w.Items(group.Items);
            continue;
        }
        const TqzPicturePattern& pattern = P.FPatterns[index];
        for (double v : {pattern.BBox.left(), pattern.BBox.top(), pattern.BBox.width(), pattern.BBox.height(),
                         pattern.XStep, pattern.YStep})
            w.Real(v);
        w.Items(pattern.Items);
    }
    w.Items(P.FItems);
    return std::move(w.Out);
}

std::optional<TqzPagePicture> TqzPagePictureFile::Read(std::string_view Bytes) {
    // A picture that does not fit in the memory left is a page to draw
    // again, not the end of the program.
    try {
        return ReadPicture(Bytes);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<TqzPagePicture> TqzPagePictureFile::ReadPicture(std::string_view Bytes) {
    if (Bytes.size() < 8 || std::memcmp(Bytes.data(), kMagic, 4) != 0) return std::nullopt;
    Reader r(Bytes.substr(4));
    if (r.Get<uint32_t>() != TqzPagePicture::kVersion) return std::nullopt;
    const int32_t width = r.Get<int32_t>();
    const int32_t height = r.Get<int32_t>();
    const double hDPI = r.Get<double>();
    const double vDPI = r.Get<double>();
    if (!r.Ok() || width < 0 || height < 0 || !std::isfinite(hDPI) || !std::isfinite(vDPI)) return std::nullopt;
    TqzPagePicture p(width, height, hDPI, vDPI);
    const uint32_t outlines = r.Count(17);
    {
        std::lock_guard lock(OutlineLock);
        for (uint32_t i = 0; i < outlines && r.Ok(); ++i) {
            const uint64_t font = r.Get<uint64_t>();
            const uint32_t glyph = r.Get<uint32_t>();
            const QPainterPath path = ReadOutline(r);
            if (p.AddOutline(font, glyph, path) != i) return std::nullopt;  // keys must be unique
        }
    }
    const uint32_t images = r.Count(21);
    for (uint32_t i = 0; i < images && r.Ok(); ++i) {
        const uint64_t key = r.Get<uint64_t>();
        TqzPictureImage image = r.Image();
        if (!r.Ok() || p.AddImage(key, std::move(image)) != i) return std::nullopt;
    }
    const uint32_t shadings = r.Count(4);
    for (uint32_t i = 0; i < shadings && r.Ok(); ++i) {
        std::optional<TqzPictureShading> shading = TqzPictureShading::Load(r.Bytes());
        if (!r.Ok() || !shading) return std::nullopt;
        p.AddShading(std::move(*shading));
    }
    const uint32_t cells = r.Count(6);
    uint32_t patterns = 0, groups = 0, masks = 0;
    for (uint32_t i = 0; i < cells && r.Ok(); ++i) {
        const uint8_t kind = r.Get<uint8_t>();
        if (kind == 2) {
            TqzPictureSoftMask mask;
            mask.Group = r.Get<uint32_t>();
            const uint8_t flags = r.Get<uint8_t>();
            mask.Backdrop = r.Get<uint32_t>();
            for (uint8_t& t : mask.Transfer) t = r.Get<uint8_t>();
            if (!r.Ok() || mask.Group >= groups || flags > 1) return std::nullopt;
            mask.Luminosity = flags == 1;
            p.AddSoftMask(mask);
            ++masks;
            continue;
        }
        if (kind == 1) {
            const uint8_t flags = r.Get<uint8_t>();
            if (flags > 3) return std::nullopt;
            p.BeginGroup();
            if (!ReadItems(r, p, outlines, images, patterns, shadings, groups, masks)) return std::nullopt;
            p.EndGroup((flags & 1) != 0, (flags & 2) != 0);
            ++groups;
            continue;
        }
        if (kind != 0) return std::nullopt;
        float v[6];
        for (float& f : v) f = r.Float();
        p.BeginPattern();
        if (!ReadItems(r, p, outlines, images, patterns, shadings, groups, masks)) return std::nullopt;
        p.EndPattern(QRectF(v[0], v[1], v[2], v[3]), v[4], v[5]);
        ++patterns;
    }
    if (!ReadItems(r, p, outlines, images, patterns, shadings, groups, masks)) return std::nullopt;
    if (!r.Ok() || r.Left() != 0) return std::nullopt;
    return p;
}

bool TqzPagePictureFile::Save(const TqzPagePicture& Picture, const std::filesystem::path& FileName) {
    const std::string bytes = Write(Picture);
    std::filesystem::path temp = FileName;
    temp += ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) {
            std::error_code ec;
            std::filesystem::remove(temp, ec);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, FileName, ec);
    if (ec) std::filesystem::remove(temp, ec);
    return !ec;
}

std::optional<TqzPagePicture> TqzPagePictureFile::Load(const std::filesystem::path& FileName) {
    std::ifstream in(FileName, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes;
    try {
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    return Read(bytes);
}
