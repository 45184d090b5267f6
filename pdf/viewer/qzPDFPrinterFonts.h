#pragma once
// The fonts of one print job: the glyph outlines of the pages printed so
// far, as TrueType font files of the job's own, so that a printer that
// writes PDF gets glyphs as text in a font (one embedded font subset and a
// few text operators per page) instead of a filled path per glyph shown.
//
// Qt's PDF output embeds a font and writes text only for a font it loaded
// from a file through its font database (a font made from bytes is drawn
// as paths), so each font file is written to a temporary folder the job
// owns and registered as an application font. A glyph shown on several
// pages is kept once: a page's new glyphs go into a new font file. All of
// it (registrations, files, folder) goes when the job does, however the
// job ends.
//
// Main thread only (Qt's font database).

#include "PictureTextFonts.h"

#include <QRawFont>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class TqzPagePicture;

class TqzPrinterFonts {
public:
    // Fonts are drawn at this pixel size; the glyph runs' transforms scale
    // them to the size shown.
    static constexpr int kPixelSize = 256;
    // Font files per job, at most; glyphs past them are printed as paths.
    static constexpr size_t kMaxFonts = 1024;

    TqzPrinterFonts();
    ~TqzPrinterFonts();
    TqzPrinterFonts(const TqzPrinterFonts&) = delete;
    TqzPrinterFonts& operator=(const TqzPrinterFonts&) = delete;

    // The font glyphs for the outlines of APicture, made ready (new glyphs
    // written to new font files); valid while the job's fonts live.
    // Outlines no font glyph draws as they are filled are left out.
    std::unique_ptr<TqzPictureTextFonts> Prepare(const TqzPagePicture& APicture);

    // The folder the font files are in; empty before the first file.
    QString Folder() const;
    size_t FontCount() const { return FFonts.size(); }

private:
    struct TFont {
        int Id = -1;  // the application font's id
        QRawFont Raw;
    };
    // Writes and registers a font of the glyphs; null when it cannot.
    const QRawFont* AddFont(const class TqzPictureFontBuilder& ABuilder);

    std::optional<QTemporaryDir> FDir;
    bool FBroken = false;  // the folder or a font could not be made: paths from now on
    std::vector<std::unique_ptr<TFont>> FFonts;
    // Font glyphs by their glyph data and scale, for glyphs shown again.
    std::unordered_map<std::string, TqzTextGlyph> FKnown;
};
