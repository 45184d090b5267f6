#include "PictureTextFonts.h"

#include "PagePicture.h"

#include <QGlyphRun>
#include <QPainter>

#include <cmath>

namespace {
// Glyph positions reach the paint engine as 26.6 fixed-point numbers: a
// glyph whose place in its run lies further out starts a run of its own.
constexpr double kMaxRunOffset = 1e6;

// Whether a glyph run's transform is written exactly enough: PDF output
// holds numbers to nine decimals and within 32 bits, so a scale too small
// to tell apart from zero or coordinates too far out stay with paths.
bool Writable(const QTransform& AShape, const QTransform& AGlyph) {
    const double scale = std::sqrt(std::abs(AShape.determinant()));
    const double entries[] = {AShape.m11(), AShape.m12(), AShape.m21(), AShape.m22()};
    for (double e : entries)
        if (!std::isfinite(e) || std::abs(e) > 1e6) return false;
    return std::isfinite(scale) && scale >= 1e-4 && std::isfinite(AGlyph.dx()) && std::isfinite(AGlyph.dy()) &&
           std::abs(AGlyph.dx()) <= 1e7 && std::abs(AGlyph.dy()) <= 1e7;
}

bool SameShape(const QTransform& A, const QTransform& B) {
    return A.m11() == B.m11() && A.m12() == B.m12() && A.m21() == B.m21() && A.m22() == B.m22() &&
           A.type() < QTransform::TxProject && B.type() < QTransform::TxProject;
}
}  // namespace

std::vector<bool> ReplayGlyphText(QPainter& Painter, const TqzPictureItem& Item, const QTransform& User,
                                  std::span<const QPainterPath> Outlines, const TqzPictureTextFonts& Text) {
    const std::vector<TqzPictureGlyph>& glyphs = Item.Glyphs;
    std::vector<bool> drawn(glyphs.size(), false);
    const auto find = [&](const TqzPictureGlyph& g) -> const TqzTextGlyph* {
        if (g.Outline >= Outlines.size()) return nullptr;
        const TqzTextGlyph* t = Text.Find(g.Outline);
        return t && t->Font && t->Font->isValid() && t->Font->pixelSize() > 0 ? t : nullptr;
    };
    Painter.setPen(QColor::fromRgba(Item.Color));
    QList<quint32> indexes;
    QList<QPointF> positions;
    for (size_t i = 0; i < glyphs.size();) {
        const TqzTextGlyph* first = find(glyphs[i]);
        const QTransform m = glyphs[i].Matrix * User;
        if (!first || m.type() >= QTransform::TxProject) {
            ++i;
            continue;
        }
        // The painter's units: the font's pixel size is the glyph's em (its
        // outline's em over the glyph's scale), y down as fonts are drawn.
        const double k = first->Scale / first->Font->pixelSize();
        const QTransform shape(k * m.m11(), k * m.m12(), -k * m.m21(), -k * m.m22(), 0, 0);
        bool invertible = false;
        const QTransform back = shape.inverted(&invertible);
        if (!invertible || !Writable(shape, m)) {
            ++i;
            continue;
        }
        indexes.clear();
        positions.clear();
        size_t j = i;
        for (; j < glyphs.size(); ++j) {
            const TqzTextGlyph* t = j == i ? first : find(glyphs[j]);
            if (!t || t->Font != first->Font || t->Scale != first->Scale ||
                !SameShape(glyphs[j].Matrix, glyphs[i].Matrix))
                break;
            const QTransform mj = glyphs[j].Matrix * User;
            const QPointF at = back.map(QPointF(mj.dx() - m.dx(), mj.dy() - m.dy()));
            if (!std::isfinite(at.x()) || !std::isfinite(at.y()) || std::abs(at.x()) > kMaxRunOffset ||
                std::abs(at.y()) > kMaxRunOffset)
                break;
            indexes.append(t->Glyph);
            positions.append(at);
        }
        if (j == i) {
            ++i;
            continue;
        }
        QGlyphRun run;
        run.setRawFont(*first->Font);
        run.setGlyphIndexes(indexes);
        run.setPositions(positions);
        Painter.setWorldTransform(QTransform(shape.m11(), shape.m12(), shape.m21(), shape.m22(), m.dx(), m.dy()));
        Painter.drawGlyphRun(QPointF(0, 0), run);
        for (size_t d = i; d < j; ++d) drawn[d] = true;
        i = j;
    }
    Painter.setWorldTransform(User);
    return drawn;
}
