#include "PictureTextFonts.h"

#include "PagePicture.h"

#include <QGlyphRun>
#include <QPainter>

#include <cmath>

namespace {
// Glyph positions reach the paint engine as 26.6 fixed-point numbers: a
// glyph whose place in its run lies further out starts a run of its own.
constexpr double kMaxRunOffset = 1e6;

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
        if (!invertible || !std::isfinite(shape.determinant()) || !std::isfinite(m.dx()) || !std::isfinite(m.dy())) {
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
