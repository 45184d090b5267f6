// Fonts read from font dictionaries: descriptor values, encodings and
// widths of simple fonts, widths, CMaps and glyph maps of composite fonts,
// and what each byte of a shown string gives.

#include "FontProgramEncodings.h"
#include "MiniPdf.h"
#include "OpenDocument.h"
#include "PD8bitFont.h"
#include "PDBaseDoc.h"
#include "PDCIDFont.h"
#include "PDDictionary.h"
#include "PDDocumentServices.h"
#include "PDExportDevice.h"
#include "PDState.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace orivant::test;

namespace {

// A document whose objects are the given bodies after a catalog and an
// empty page tree; fonts are made from object numbers.
class FontDoc {
public:
    explicit FontDoc(const std::vector<std::string>& bodies) {
        MiniPdf pdf;
        pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
        pdf.add("<< /Type /Pages /Kids [] /Count 0 >>");
        for (const std::string& b : bodies) pdf.add(b);
        writeFile(dir_ / "f.pdf", pdf.bytes());
        doc_ = OpenDocument(dir_ / "f.pdf");
    }
    // The font of object n (3 is the first body).
    std::unique_ptr<TqzPDFont> font(uint32_t n) {
        auto* d = static_cast<TqzPDDictionary*>(doc_->GetBaseDoc()->GetObject(n));
        return TqzPDFont::MakeFont(doc_.get(), "F1", d);
    }

private:
    TempDir dir_;
    std::unique_ptr<TqzPDDocument> doc_;
};

TqzNextChar next(TqzPDFont& f, std::string_view s, size_t i = 0) {
    TqzNextChar c;
    f.GetNextChar(s, i, c);
    return c;
}

}  // namespace

TEST(PDFont, FactoryAndDescriptor) {
    FontDoc doc({"<< /Type /Font /Subtype /MMType1 /BaseFont /X >>",
                 "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X >>",
                 "<< /Type /Font /BaseFont /X >>",
                 "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Foo /FontDescriptor 7 0 R >>",
                 "<< /Type /FontDescriptor /FontName /ABCDEF+Foo /Flags 32 /FontFile2 8 0 R /Descent 200 "
                 "/Ascent 0 /MissingWidth 250.6 /FontBBox [1 2 3 4] /ItalicAngle -12 >>",
                 "<< /Length 0 >>\nstream\n\nendstream",
                 "<< /Type /Font /Subtype /Type1 /BaseFont /ABC+DEFGH /FontDescriptor 10 0 R >>",
                 "<< /Type /FontDescriptor /FontFile3 8 0 R >>",
                 "<< /Type /Font /Subtype /Type1 /BaseFont /X /FontDescriptor 12 0 R >>",
                 "<< /Type /FontDescriptor /FontFile3 13 0 R >>",
                 "<< /Subtype /OpenType /Length 0 >>\nstream\n\nendstream"});
    auto mm = doc.font(3);
    EXPECT_EQ(mm->GetFontType(), TqzPDFontType::Type1);
    EXPECT_EQ(mm->GetFlags(), 2u);  // no descriptor: Serif only
    EXPECT_EQ(mm->GetEmbeddingType(), TqzPDFFontEmbeddingType::etNone);
    EXPECT_EQ(doc.font(4)->GetFontType(), TqzPDFontType::UnknowType);
    EXPECT_EQ(doc.font(5), nullptr);

    auto tt = doc.font(6);
    EXPECT_EQ(tt->GetFontType(), TqzPDFontType::TrueType);
    EXPECT_EQ(tt->GetEmbeddingType(), TqzPDFFontEmbeddingType::etSubset);
    EXPECT_DOUBLE_EQ(tt->GetDescent(), -0.2);
    EXPECT_DOUBLE_EQ(tt->GetAscent(), 0.95);  // an /Ascent of 0 keeps what was there
    EXPECT_EQ(tt->GetMissingWidth(), 251);
    EXPECT_EQ(tt->GetFontBox(), (std::array<double, 4>{1, 2, 3, 4}));
    EXPECT_EQ(tt->GetItalicAngle(), -12);
    ASSERT_TRUE(tt->GetEmbeddedFontStream());
    EXPECT_TRUE(tt->GetEmbeddedFontStream()->empty());

    // "+" elsewhere than after six letters is no subset tag; a /FontFile3
    // without a known subtype still counts as a font file.
    EXPECT_EQ(doc.font(9)->GetEmbeddingType(), TqzPDFFontEmbeddingType::etFull);
    EXPECT_EQ(doc.font(11)->GetFontType(), TqzPDFontType::Type1COT);
}

TEST(PDFont, ResourcesAndExternalFile) {
    FontDoc doc({"<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << >> "
                 "/Resources << /Font << /G 4 0 R >> >> >>",
                 "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"});
    auto t3 = doc.font(3);
    ASSERT_TRUE(t3->GetResources());
    TqzPDFont* inner = t3->GetResources()->LookUpFont("G");
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->GetOrginalName(), "Courier");
    EXPECT_EQ(doc.font(4)->GetResources(), nullptr);

    auto f = doc.font(4);
    EXPECT_EQ(f->GetExtFontStream(), nullptr);
    f->SetExtFontName("/nonexistent/font.pfb");
    EXPECT_EQ(f->GetExtFontStream(), nullptr);
    TempDir dir;
    writeFile(dir / "x.ttf", "font bytes");
    f->SetExtFontName((dir / "x.ttf").string());
    ASSERT_TRUE(f->GetExtFontStream());
    EXPECT_EQ(f->GetExtFontStream()->size(), 10u);
    f->SetExtFontName(dir.path().string());  // a folder is no font file
    auto g = doc.font(4);
    g->SetExtFontName(dir.path().string());
    EXPECT_EQ(g->GetExtFontStream(), nullptr);
}

TEST(PDFont, SimpleFontWidths) {
    FontDoc doc({"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                 "<< /Type /Font /Subtype /Type1 /BaseFont /X /FirstChar 32 /LastChar 40 /Widths [500 600] "
                 "/FontDescriptor 5 0 R >>",
                 "<< /Type /FontDescriptor /Flags 32 /MissingWidth 250 >>",
                 "<< /Type /Font /Subtype /Type1 /BaseFont /X /FirstChar 65 /LastChar 66 /Widths [500 500] >>",
                 "<< /Type /Font /Subtype /Type3 /FirstChar 65 /LastChar 65 /Widths [500] /FontMatrix [0.01 0 0 "
                 "0.01 0 0] >>",
                 "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding << /Differences [65 /nosuch] >> >>"});
    auto helv = doc.font(3);
    EXPECT_EQ(helv->GetName(), "Arial");
    EXPECT_DOUBLE_EQ(next(*helv, "A").Dx, 0.667);
    EXPECT_EQ(next(*helv, "A").CharName, "A");
    EXPECT_EQ(next(*helv, "A").Code, 'A');

    auto shortW = doc.font(4);
    EXPECT_DOUBLE_EQ(next(*shortW, "!").Dx, 0.6);
    EXPECT_DOUBLE_EQ(next(*shortW, "#").Dx, 0.25);
    EXPECT_FALSE(shortW->IsFixedWidth());

    EXPECT_TRUE(doc.font(6)->IsFixedWidth());

    auto t3 = doc.font(7);
    EXPECT_DOUBLE_EQ(next(*t3, "A").Dx, 500);
    EXPECT_DOUBLE_EQ(t3->GetFontMatrix().GetM11(), 0.01);

    // A glyph name the standard font lacks keeps the missing width (0).
    EXPECT_DOUBLE_EQ(next(*doc.font(8), "A").Dx, 0);
}

TEST(PDFont, SimpleFontEncodings) {
    FontDoc doc({"<< /Type /Font /Subtype /Type1 /BaseFont /X /Encoding << /BaseEncoding /WinAnsiEncoding "
                 "/Differences [32 /space /a 65 /B 300 /x /y 70 /C] >> >>",
                 "<< /Type /Font /Subtype /TrueType /BaseFont /X >>",
                 "<< /Type /Font /Subtype /Type1 /BaseFont /X /FontDescriptor 6 0 R >>",
                 "<< /Type /FontDescriptor /Flags 4 >>",
                 "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats /Encoding << /Differences [65 /a20] >> >>",
                 "<< /Type /Font /Subtype /Type1 /BaseFont /X /Encoding /MacRomanEncoding >>",
                 "<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>"});
    auto diff = doc.font(3);
    auto* d = static_cast<TqzPD8bitFont*>(diff.get());
    EXPECT_EQ(d->GetEncoding(32), "space");
    EXPECT_EQ(d->GetEncoding(33), "a");
    EXPECT_EQ(d->GetEncoding(65), "B");
    EXPECT_EQ(d->GetEncoding(66), "B");  // WinAnsi's own
    EXPECT_EQ(d->GetEncoding(70), "C");
    EXPECT_EQ(d->GetEncoding(0x80), "Euro");
    EXPECT_EQ(d->GetEncodingName(), "CustomEncoding");
    EXPECT_EQ(d->GetBaseEncoding(), "WinAnsiEncoding");
    EXPECT_TRUE(d->HasDifferences());

    auto tt = doc.font(4);
    EXPECT_EQ(tt->GetEncodingName(), "WinAnsiEncoding");
    EXPECT_EQ(next(*tt, "\x80").Code, 0x80);  // no /Encoding given: the byte

    EXPECT_EQ(next(*doc.font(5), "A").Code, 'A');  // symbolic, no encoding: the byte

    auto zapf = doc.font(7);
    EXPECT_EQ(next(*zapf, "A").CharName, "a20");  // /Differences kept
    EXPECT_EQ(next(*zapf, "A").Code, 0x2714);
    EXPECT_EQ(next(*zapf, "!").Code, 0x2701);
    EXPECT_EQ(next(*zapf, "A").CharName, "a20");  // and kept on later calls

    auto mac = doc.font(8);
    EXPECT_TRUE(static_cast<TqzPD8bitFont*>(mac.get())->IsMacRomanEnc());
    EXPECT_EQ(next(*mac, "\x80").CharName, "Adieresis");

    auto sym = doc.font(9);
    EXPECT_EQ(next(*sym, "a").CharName, "alpha");
    EXPECT_EQ(next(*sym, "a").Code, 'a');
    EXPECT_DOUBLE_EQ(next(*sym, "a").Dx, 0.631);
}

TEST(PDFont, CompositeFonts) {
    const std::string descendant =
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X /CIDSystemInfo << /Registry (Adobe) /Ordering "
        "(Identity) /Supplement 0 >> ";
    FontDoc doc({"<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts [4 0 R] >>",
                 descendant + "/DW 500 /W [1 [500 600] 5 7 300] /CIDToGIDMap 5 0 R /FontDescriptor 6 0 R >>",
                 "<< /Length 4 >>\nstream\n" + std::string("\0\5\0\7", 4) + "\nendstream",
                 "<< /Type /FontDescriptor /Flags 4 /FontFile2 5 0 R >>",
                 "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-V /DescendantFonts [8 0 R] >>",
                 descendant + "/DW2 [880 -900] /W2 [3 [-500 250 880] 10 12 -600 250 880] >>",
                 "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts [<< /Subtype "
                 "/CIDFontType2 >>] >>",
                 "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /NoSuchCMap /DescendantFonts [4 0 R] >>"});
    auto h = doc.font(3);
    ASSERT_TRUE(h->IsCIDFont());
    EXPECT_EQ(h->WritingMode(), TqzWritingMode::wmHorizontal);
    EXPECT_EQ(h->GetFontType(), TqzPDFontType::CIDType2);
    struct Case {
        std::string bytes;
        int64_t gid;
        double dx;
    };
    for (const Case& c : std::vector<Case>{{std::string("\0\0", 2), 5, 0.5},
                                           {std::string("\0\1", 2), 7, 0.5},
                                           {std::string("\0\2", 2), 0, 0.6},
                                           {std::string("\0\6", 2), 0, 0.3},
                                           {std::string("\1\0", 2), 0, 0.5}}) {
        const TqzNextChar ch = next(*h, c.bytes);
        EXPECT_EQ(ch.Code, c.gid) << int(c.bytes[1]);
        EXPECT_DOUBLE_EQ(ch.Dx, c.dx) << int(c.bytes[1]);
        EXPECT_EQ(ch.Processed, 2);
    }
    EXPECT_DOUBLE_EQ(h->GetCharWidth(2), 0.6);

    auto v = doc.font(7);
    EXPECT_EQ(v->WritingMode(), TqzWritingMode::wmVertical);
    EXPECT_DOUBLE_EQ(next(*v, std::string("\0\3", 2)).Dy, -0.5);
    EXPECT_DOUBLE_EQ(next(*v, std::string("\0\13", 2)).Dy, -0.6);
    EXPECT_DOUBLE_EQ(next(*v, std::string("\0\4", 2)).Dy, -0.9);
    EXPECT_DOUBLE_EQ(next(*v, std::string("\0\4", 2)).Dx, 0);
    EXPECT_EQ(v->GetCharWidth(3), 0);

    // A long /W list: the first entry holding a CID still wins.
    std::string w = "/W [5 [111] ";
    for (int i = 0; i < 300; ++i) w += std::to_string(i) + " " + std::to_string(i + 10) + " " + std::to_string(200 + i) + " ";
    w += "]";
    FontDoc big({"<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts [4 0 R] >>",
                 descendant + w + " >>"});
    auto b = big.font(3);
    EXPECT_DOUBLE_EQ(next(*b, std::string("\0\5", 2)).Dx, 0.111);
    EXPECT_DOUBLE_EQ(next(*b, std::string("\0\6", 2)).Dx, 0.2);
    EXPECT_DOUBLE_EQ(next(*b, std::string("\1\50", 2)).Dx, 0.2 + (0x128 - 10) * 0.001);
    EXPECT_DOUBLE_EQ(next(*b, std::string("\2\0", 2)).Dx, 1.0);

    for (uint32_t n : {9u, 10u}) {
        auto none = doc.font(n);
        TqzNextChar c;
        EXPECT_EQ(none->GetNextChar(std::string("\0\1", 2), 0, c), 0);
        EXPECT_EQ(c.Code, 0);
        EXPECT_EQ(c.Processed, 1);
    }
}

namespace {

// Notes the state's font and size at each ET, and the font's name while it
// lives: the document lets go of what a render built once the page is drawn.
class FontSeen : public TqzPDExportDevice {
public:
    void EndTextObject(TqzPDState& State) override {
        seen.emplace_back(State.GetFont(), State.GetFontSize());
        names.push_back(State.GetFont() ? State.GetFont()->GetOrginalName() : std::string());
    }
    std::vector<std::pair<TqzPDFont*, double>> seen;
    std::vector<std::string> names;
};

}  // namespace

TEST(PDFont, TfTakesTheFontFromTheResources) {
    TempDir dir;
    writeFile(dir / "t.pdf",
              onePagePdf("[0 0 100 100]", "<< /Font << /F1 5 0 R /Bad 6 0 R >> >>",
                         "BT /F1 12 Tf ET BT /Nope 5 Tf ET BT /Bad 7 Tf ET BT /F1 9 Tf ET", "",
                         {"<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>", "<< /Type /Font >>"}));
    auto doc = OpenDocument(dir / "t.pdf");
    FontSeen dev;
    RenderPage(*doc, 1, dev, 72);
    ASSERT_EQ(dev.seen.size(), 4u);
    ASSERT_TRUE(dev.seen[0].first);
    EXPECT_EQ(dev.names[0], "Courier");
    EXPECT_EQ(dev.seen[0].second, 12);
    EXPECT_EQ(dev.seen[1], dev.seen[0]);  // unknown names change nothing
    EXPECT_EQ(dev.seen[2], dev.seen[0]);  // nor does a dictionary without /Subtype
    EXPECT_EQ(dev.seen[3].first, dev.seen[0].first);  // the font is built once
    EXPECT_EQ(dev.seen[3].second, 9);
}

// A clone is read afresh from the same dictionary: the same tag, names,
// type, encoding and widths, as a font of its own.
TEST(PDFont, CloneReadsTheSameFontAgain) {
    FontDoc doc({"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding << /Differences [65 /B] >> >>",
                 "<< /Type /Font /Subtype /TrueType /BaseFont /Foo,Bold /FirstChar 32 /LastChar 34 "
                 "/Widths [250 300 350] /FontDescriptor 5 0 R >>",
                 "<< /Type /FontDescriptor /FontName /Foo,Bold /Flags 32 /FontFile2 6 0 R >>",
                 "<< /Length 0 >>\nstream\n\nendstream",
                 "<< /Type /Font /Subtype /MMType1 /BaseFont /Arial >>"});
    for (uint32_t n : {3u, 4u, 7u}) {
        auto font = doc.font(n);
        auto* simple = dynamic_cast<TqzPD8bitFont*>(font.get());
        ASSERT_NE(simple, nullptr) << n;
        std::unique_ptr<TqzPD8bitFont> clone = simple->Clone();
        ASSERT_NE(clone, nullptr) << n;
        EXPECT_NE(clone.get(), simple);
        EXPECT_EQ(clone->GetTag(), simple->GetTag()) << n;
        EXPECT_EQ(clone->GetName(), simple->GetName()) << n;
        EXPECT_EQ(clone->GetOrginalName(), simple->GetOrginalName()) << n;
        EXPECT_EQ(clone->GetFontType(), simple->GetFontType()) << n;
        EXPECT_EQ(clone->GetEncodingName(), simple->GetEncodingName()) << n;
        EXPECT_EQ(clone->GetBaseObject(), simple->GetBaseObject()) << n;
        EXPECT_EQ(clone->HasEmbeddedFontFile(), simple->HasEmbeddedFontFile()) << n;
        for (int32_t c = 0; c < 256; ++c) {
            EXPECT_EQ(clone->GetWidth(c), simple->GetWidth(c)) << n << " " << c;
            EXPECT_EQ(clone->GetEncoding(c), simple->GetEncoding(c)) << n << " " << c;
        }
    }
}

// The glyph name a code is drawn with, as the string walk gives it; a
// simple font keeps no map from codes to glyph indices.
TEST(PDFont, SimpleFontCharNames) {
    FontDoc doc({"<< /Type /Font /Subtype /Type1 /BaseFont /X /Encoding << /BaseEncoding /WinAnsiEncoding "
                 "/Differences [65 /B] >> >>",
                 "<< /Type /Font /Subtype /TrueType /BaseFont /X /Encoding /WinAnsiEncoding >>",
                 "<< /Type /Font /Subtype /Type1 /BaseFont /X /FontDescriptor 6 0 R >>",
                 "<< /Type /FontDescriptor /Flags 4 >>"});
    const struct {
        uint32_t font;
        int32_t code;
        const char* name;
    } cases[] = {
        {3, 65, "B"}, {3, 66, "B"}, {3, 0x80, "Euro"}, {3, 300, ""}, {3, -1, ""},
        {4, 65, "A"}, {4, 0xA0, "space"},
        {5, 65, ""},  // symbolic without an encoding: drawn by the byte
    };
    for (const auto& c : cases) {
        auto font = doc.font(c.font);
        auto* simple = dynamic_cast<TqzPD8bitFont*>(font.get());
        ASSERT_NE(simple, nullptr);
        EXPECT_EQ(simple->GetCharName(c.code), c.name) << c.font << " " << c.code;
        if (c.code >= 0 && c.code < 256)
            EXPECT_EQ(simple->GetCharName(c.code), next(*font, std::string(1, char(c.code))).CharName);
        EXPECT_EQ(simple->GetCodeToGIDMap(), nullptr);
    }
}

// A font file given to a font stands for the one its descriptor names, and
// stays with the font when handed over. A file is told by its bytes; the
// document keeps that by the file's stream, so a font made again from the
// same dictionary is told without reading the file.
TEST(PDFont, EmbeddedFileGivenAndTold) {
    FontDoc doc({"<< /Type /Font /Subtype /TrueType /BaseFont /X /FontDescriptor 4 0 R >>",
                 "<< /Type /FontDescriptor /Flags 32 /FontFile2 5 0 R >>",
                 "<< /Length 8 >>\nstream\nfilebyte\nendstream"});
    auto read = doc.font(3);
    ASSERT_NE(read->GetEmbeddedFontStream(), nullptr);
    const std::vector<uint8_t> file{'f', 'i', 'l', 'e', 'b', 'y', 't', 'e'};
    EXPECT_EQ(*read->GetEmbeddedFontStream(), file);
    TqzFontFileId id;
    ASSERT_TRUE(read->GetEmbeddedFontId(id));
    EXPECT_EQ(id, FontFileIdOf(file));

    auto again = doc.font(3);
    TqzFontFileId known;
    ASSERT_TRUE(again->GetEmbeddedFontId(known));
    EXPECT_EQ(known, id);
    EXPECT_EQ(again->HeldEmbeddedFontStream(), nullptr) << "told without reading the file";

    const std::vector<uint8_t> given{1, 2, 3, 4, 5};
    again->SetEmbeddedFontStream(given);
    EXPECT_EQ(*again->GetEmbeddedFontStream(), given);
    EXPECT_EQ(again->TakeEmbeddedFontStream(), given);
    EXPECT_EQ(again->TakeEmbeddedFontStream(), given) << "a given file cannot be read again: it stays";
    ASSERT_TRUE(again->GetEmbeddedFontId(known));
    EXPECT_EQ(known, FontFileIdOf(given));
    // The font read from the document still tells its own file.
    ASSERT_TRUE(read->GetEmbeddedFontId(known));
    EXPECT_EQ(known, id);
}

// A Type 1 font whose file names no encoding reads its program for the
// program's own encoding when it is made, and keeps the bytes for the face
// its first glyph needs: that face would otherwise inflate the whole program
// a second time to tell it by its bytes. A font made again from the same
// dictionary finds both in the document's memo and reads nothing.
TEST(PDFont, ProgramReadForItsEncodingIsReadOnce) {
    FontDoc doc({"<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Foo /FontDescriptor 4 0 R >>",
                 "<< /Type /FontDescriptor /FontName /ABCDEF+Foo /Flags 32 /FontFile 5 0 R >>",
                 "<< /Length 8 >>\nstream\nfilebyte\nendstream"});
    const std::vector<uint8_t> file{'f', 'i', 'l', 'e', 'b', 'y', 't', 'e'};
    auto first = doc.font(3);
    ASSERT_NE(first->HeldEmbeddedFontStream(), nullptr) << "the bytes read for the encoding are kept";
    EXPECT_EQ(*first->HeldEmbeddedFontStream(), file);
    TqzFontFileId id;
    ASSERT_TRUE(first->GetEmbeddedFontId(id));
    EXPECT_EQ(id, FontFileIdOf(file));
    EXPECT_EQ(first->TakeEmbeddedFontStream(), file);

    auto again = doc.font(3);
    TqzFontFileId known;
    ASSERT_TRUE(again->GetEmbeddedFontId(known));
    EXPECT_EQ(known, id);
    EXPECT_EQ(again->HeldEmbeddedFontStream(), nullptr) << "made again without reading the file";
}
