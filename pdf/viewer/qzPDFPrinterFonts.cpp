/*
 * Turns the glyph outlines of a job's pages into registered fonts. Prepare looks each outline up
 * among the glyphs the job already knows, gathers new ones in a builder, and has AddFont write,
 * register and check a font file for them. Only then do new glyphs get their font pointer and join
 * FKnown for later pages. The first failure sets FBroken, after which Prepare returns pages with
 * no font glyphs.
 */
#include "qzPDFPrinterFonts.h"

#include "PagePicture.h"
#include "PictureFontBuilder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>


namespace {
// The font glyphs of one page's outlines, by outline.
class TPageGlyphs : public TqzPictureTextFonts {
public:
    explicit TPageGlyphs(size_t AOutlines) : FGlyphs(AOutlines) {}
    const TqzTextGlyph* Find(uint32_t Outline) const override {
        // A glyph still without a font, or an index past the end, gives null, so the outline
        // counts as having no font glyph.
        return Outline < FGlyphs.size() && FGlyphs[Outline].Font ? &FGlyphs[Outline] : nullptr;
    }
    std::vector<TqzTextGlyph> FGlyphs;
};

// Families are named after the process and a number that only grows, so a
// job's fonts never meet another job's or another program's.
QString NextFamily() {
    static uint64_t serial = 0;  // main thread only
    return QStringLiteral("OrivantPrint%1n%2").arg(QCoreApplication::applicationPid()).arg(++serial);
}
}  // namespace

TqzPrinterFonts::TqzPrinterFonts() = default;

TqzPrinterFonts::~TqzPrinterFonts() {
    for (const std::unique_ptr<TFont>& f : FFonts) {
        // The raw font lets go before its registration is removed, and both go before the folder
        // is deleted.
        f->Raw = QRawFont();
        QFontDatabase::removeApplicationFont(f->Id);
    }
    FFonts.clear();
    FDir.reset();  // removes the folder and the files
}

QString TqzPrinterFonts::Folder() const { return FDir ? FDir->path() : QString(); }

const QRawFont* TqzPrinterFonts::AddFont(const TqzPictureFontBuilder& ABuilder) {
    if (FFonts.size() >= kMaxFonts || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return nullptr;
    if (!FDir) {
        FDir.emplace(QDir::tempPath() + QStringLiteral("/orivant-print-XXXXXX"));
        if (!FDir->isValid()) {
            FDir.reset();
            return nullptr;
        }
    }
    const QString family = NextFamily();
    const QString path = FDir->filePath(family + QStringLiteral(".ttf"));
    const std::string data = ABuilder.Build(family.toStdString());
    {
        // This scope closes the file before the font database opens it by path; a short write
        // counts as a failure.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(data.data(), static_cast<qint64>(data.size())) != static_cast<qint64>(data.size()) ||
            !file.flush()) {
            file.remove();
            return nullptr;
        }
    }
    auto font = std::make_unique<TFont>();
    font->Id = QFontDatabase::addApplicationFont(path);
    if (font->Id < 0) {
        QFile::remove(path);
        return nullptr;
    }
    QFont request(family);
    request.setPixelSize(kPixelSize);
    request.setStyleStrategy(QFont::NoFontMerging);
    font->Raw = QRawFont::fromFont(request);
    // The database must have given our own file, not a substitute.
    if (!font->Raw.isValid() || font->Raw.familyName() != family) {
        font->Raw = QRawFont();
        QFontDatabase::removeApplicationFont(font->Id);
        QFile::remove(path);
        return nullptr;
    }
    // TFont is held by pointer, so the address returned stays good when FFonts grows; FKnown and
    // prepared pages keep it.
    FFonts.push_back(std::move(font));
    return &FFonts.back()->Raw;
}

std::unique_ptr<TqzPictureTextFonts> TqzPrinterFonts::Prepare(const TqzPagePicture& APicture) {
    const std::vector<QPainterPath>& outlines = APicture.GetOutlines();
    auto page = std::make_unique<TPageGlyphs>(outlines.size());
    if (FBroken) return page;
    // Glyphs new to the job, gathered into one font per page (more when
    // a page has more glyphs than a font holds).
    TqzPictureFontBuilder builder;
    std::unordered_map<std::string, TqzTextGlyph> pending;  // by key; Font not yet known
    // The key pointers lead into pending, whose nodes stay put as the map grows; they are dropped
    // before pending is cleared.
    std::vector<std::pair<size_t, const std::string*>> waiting;  // outlines and their pending keys
    const auto flush = [&] {
        if (builder.GlyphCount() == 0) return;
        const QRawFont* font = FBroken ? nullptr : AddFont(builder);
        if (!font) FBroken = true;
        if (font) {
            for (auto& [key, glyph] : pending) {
                glyph.Font = font;
                FKnown.emplace(key, glyph);
            }
            for (const auto& [outline, key] : waiting) page->FGlyphs[outline] = pending.at(*key);
        }
        builder = TqzPictureFontBuilder();
        waiting.clear();
        pending.clear();
    };
    for (size_t i = 0; i < outlines.size(); ++i) {
        std::optional<TqzPictureFontBuilder::Glyph> glyph = TqzPictureFontBuilder::MakeGlyph(outlines[i]);
        if (!glyph) continue;
        // The key is copied before the glyph is moved into the builder. It includes the scale
        // because a TqzTextGlyph carries one, so equal data at two scales makes two entries.
        std::string key = glyph->Data;
        key.append(reinterpret_cast<const char*>(&glyph->Scale), sizeof glyph->Scale);
        if (auto known = FKnown.find(key); known != FKnown.end()) {
            page->FGlyphs[i] = known->second;
            continue;
        }
        auto it = pending.find(key);
        if (it == pending.end()) {
            if (builder.IsFull()) flush();
            // The failed flush has emptied the builder, so the final flush does nothing; outlines
            // already given a font keep it.
            if (FBroken) break;
            const double scale = glyph->Scale;
            const uint16_t id = builder.Add(std::move(*glyph));
            it = pending.emplace(std::move(key), TqzTextGlyph{nullptr, id, scale}).first;
        }
        // If outlines 0 and 5 are the same new glyph, it is added once but waits twice, and flush
        // gives both the same font and id.
        waiting.emplace_back(i, &it->first);
    }
    flush();
    return page;
}
