// The document's field and signature lists over reloads and page changes,
// fields counted and reached by index as the form's peer tools see them,
// fields drawn in their own fonts, and free-text styles read from hostile
// or localised files.

#include "FormFixtures.h"
#include "PDObjectAccess.h"
#include "PDFreeTextAnnot.h"
#include "PDInheritedProperty.h"
#include "PDAction.h"
#include "RecordingDevice.h"
#include "PDJavaScriptAction.h"
#include "PDArray.h"
#include "PDValues.h"
#include "PDStream.h"
#include "PDString.h"
#include "PDFieldText.h"
#include "PDSoundAnnot.h"
#include "PDRadioButtonField.h"
#include "PDSaveFlags.h"
#include "PDSignatureField.h"
#include "PDTextField.h"
#include "PDURIAction.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <functional>
#include <regex>
#include <set>

using namespace orivant::test;
namespace fs = std::filesystem;

namespace {

#ifdef ORIVANT_PDFANNOTS
const std::string kAnnotsTool = ORIVANT_PDFANNOTS;
#else
const std::string kAnnotsTool;
#endif

// A one-page file; AExtra: more objects from 5 on, AAnnots the page's /Annots.
std::string OnePage(const std::vector<std::string>& AExtra, const std::string& AAnnots = "",
                    const std::string& ACatalogExtra = "") {
    pdf::PdfBuilder b;
    b.objects[1] = "<< /Type /Catalog /Pages 2 0 R " + ACatalogExtra + " >>";
    b.objects[2] = "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>";
    b.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] " +
                   (AAnnots.empty() ? std::string() : "/Annots " + AAnnots) + " >>";
    b.objects[4] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>";
    for (size_t i = 0; i < AExtra.size(); ++i) b.objects[static_cast<int>(5 + i)] = AExtra[i];
    return b.build();
}

const std::string kSigned = OnePage({"<< /FT /Sig /T (sig) /Subtype /Widget /Rect [10 10 90 40] >>"}, "[5 0 R]",
                                    "/AcroForm << /Fields [5 0 R] /SigFlags 3 >>");

void Save(TqzPDDocument& ADoc, const fs::path& APath) {
    TqzPDSaveFlags flags;
    flags.Full = true;
    ADoc.SaveDocument(APath, flags);
}

// qpdf's form fields of a file: for each page (1-based), the fully
// qualified names of its fields, each once, in qpdf's order.
std::map<int, std::vector<std::string>> QpdfPageFields(const fs::path& AFile) {
    const auto json = QJsonDocument::fromJson(
                          QByteArray::fromStdString(run({"qpdf", "--json=2", "--json-key=acroform", AFile.string()}).out))
                          .object();
    std::map<int, std::vector<std::string>> out;
    for (const auto& f : json.value("acroform").toObject().value("fields").toArray()) {
        const QJsonObject field = f.toObject();
        auto& names = out[field.value("pageposfrom1").toInt()];
        const std::string name = field.value("fullname").toString().toStdString();
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    return out;
}

}  // namespace

// The lists point into the pages: after a reload, a new document, a page
// removal or a replacement they describe the document in force (under
// ASan, the old lists were read after their fields were freed).
TEST(PDDocumentFields, SignatureListsFollowThePages) {
    auto doc = LoadBytes(kSigned);
    ASSERT_EQ(doc->SignatureFieldCount(), 1);
    ASSERT_TRUE(doc->IsSigned());
    ASSERT_EQ(doc->GetSignatureFields().front()->GetFieldName(), "sig");

    doc->DeletePage(1);
    EXPECT_FALSE(doc->IsSigned());
    EXPECT_EQ(doc->SignatureCount(), 0);

    doc->LoadDocument(std::make_shared<TqzPlatformMemoryStream>(kSigned));
    ASSERT_TRUE(doc->IsSigned());
    doc->DeletePages(1, 1);
    EXPECT_FALSE(doc->IsSigned());

    doc->LoadDocument(std::make_shared<TqzPlatformMemoryStream>(kSigned));
    ASSERT_TRUE(doc->IsSigned());
    auto plain = LoadBytes(OnePage({}));
    doc->ReplacePages(1, *plain, 1, 1);
    EXPECT_FALSE(doc->IsSigned());

    doc->LoadDocument(std::make_shared<TqzPlatformMemoryStream>(kSigned));
    ASSERT_TRUE(doc->IsSigned());
    doc->NewDocument(TqzPDRect(0, 0, 100, 100));
    EXPECT_FALSE(doc->IsSigned());
    EXPECT_TRUE(doc->GetSignatures().empty());

    doc->LoadDocument(std::make_shared<TqzPlatformMemoryStream>(kSigned));
    ASSERT_TRUE(doc->IsSigned());
    doc->CloseDocument();
    EXPECT_FALSE(doc->IsSigned());

    // A field added or removed shows in the lists made afterwards.
    doc->LoadDocument(std::make_shared<TqzPlatformMemoryStream>(OnePage({})));
    EXPECT_FALSE(doc->IsSigned());
    TqzPDSignatureField sig;
    sig.SetFieldName("later");
    sig.SetRect(TqzPDRect(10, 10, 90, 40));
    doc->AddFormField(sig, 1);
    EXPECT_TRUE(doc->IsSigned());
    doc->RemoveFormField(1, "later");
    EXPECT_FALSE(doc->IsSigned());

    // Pages coming in bring their signatures into the lists made afterwards.
    auto signedDoc = LoadBytes(kSigned);
    const struct {
        const char* name;
        std::function<void(TqzPDDocument&)> bring;
    } arrivals[] = {
        {"insert", [&](TqzPDDocument& d) { d.InsertPages(1, *signedDoc, 1, 1); }},
        {"append", [&](TqzPDDocument& d) { d.AppendPages(*signedDoc, 1, 1); }},
        {"merge", [&](TqzPDDocument& d) { d.MergeDocs(*signedDoc); }},
    };
    for (const auto& a : arrivals) {
        SCOPED_TRACE(a.name);
        auto plain = LoadBytes(OnePage({}));
        ASSERT_FALSE(plain->IsSigned());
        ASSERT_EQ(plain->SignatureFieldCount(), 0);
        a.bring(*plain);
        EXPECT_TRUE(plain->IsSigned());
        EXPECT_EQ(plain->SignatureFieldCount(), 1);
        EXPECT_EQ(plain->SignatureCount(), 1);
        // A new page, a page moved: the lists are made again, the same.
        plain->CreatePage(0, TqzPDRect(0, 0, 100, 100));
        plain->MovePage(0, plain->PageCount());
        ASSERT_EQ(plain->SignatureFieldCount(), 1);
        EXPECT_EQ(plain->GetSignatureFields().front()->GetFieldName(), "sig");
    }
}

// The document's field operations forward to the page; the field of a
// widget dictionary is the form's own, for a kid widget its parent's.
TEST(PDDocumentFields, ForwardingAndFieldByRef) {
    auto doc = LoadBytes(FormPdf({
        "<< /FT /Tx /T (a) /Subtype /Widget /Rect [0 0 50 20] /P 3 0 R >>",
        "<< /FT /Btn /Ff 49152 /T (r) /V /One /Kids [7 0 R 8 0 R] >>",
        "<< /Subtype /Widget /Parent 6 0 R /Rect [0 30 20 50] /AS /One /AP << /N << /One 99 0 R /Off 99 0 R >> >> >>",
        "<< /Subtype /Widget /Parent 6 0 R /Rect [0 60 20 80] /AS /Off /AP << /N << /Two 99 0 R /Off 99 0 R >> >> >>",
    }, "[5 0 R 6 0 R]", "[5 0 R 7 0 R 8 0 R]"));
    TqzPDPage* page = doc->GetPage(1);
    ASSERT_EQ(page->GetFormFieldCount(), 2);  // the radio group once
    ASSERT_EQ(page->GetAnnots()->size(), 3u);  // each of its widgets
    TqzPDFormField* a = doc->GetFormField(1, 1);
    TqzPDFormField* r = doc->GetFormField(1, 2);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(a->GetFieldName(), "a");
    EXPECT_EQ(r->GetFieldName(), "r");
    EXPECT_EQ(doc->GetFormField(1, 3), nullptr);
    EXPECT_EQ(doc->GetFormField(1, 0), nullptr);
    EXPECT_EQ(doc->GetFormField(2, 1), nullptr);
    EXPECT_EQ(doc->GetFormField(9, 1), nullptr);
    EXPECT_EQ(doc->GetFormField(1, "r"), r);
    // The page's list holds the form's own objects.
    TqzPDBaseObject* kid = doc->GetBaseDoc()->GetObject(8);
    EXPECT_EQ(doc->GetFormFieldByRef(kid), r);
    EXPECT_EQ(doc->GetFormFieldByRef(doc->GetBaseDoc()->GetObject(5)), a);
    EXPECT_EQ(doc->GetFormFieldByRef(nullptr), nullptr);
    auto made = TqzPDAnnot::MakeAnnot(doc.get(), page, kid);
    EXPECT_EQ(made.get(), r);
    EXPECT_FALSE(made.get_deleter().Owned);
    EXPECT_EQ(r->GetParentElement(), page);

    doc->RemoveFormField(1, 2);
    EXPECT_EQ(page->GetFormFieldCount(), 1);
    EXPECT_EQ(page->GetAnnots()->size(), 1u);
    doc->RemoveFormField(1, "a");
    EXPECT_EQ(page->GetFormFieldCount(), 0);
    doc->RemoveFormField(7, 1);  // no such page: nothing

    // Pages going away hand the form's fields back to the catalog.
    doc->DeletePage(1);
    EXPECT_NE(r->GetParentElement(), static_cast<TqzPDElement*>(page));

    // A radio group added raises the count by one, its widgets all listed.
    auto blank = LoadBytes(OnePage({}));
    TqzPDFormRadioButton group;
    group.SetFieldName("g");
    for (int i = 0; i < 3; ++i) {
        auto item = std::make_unique<TqzPDRadioItem>();
        item->SetRect(TqzPDRect(10, 10 + 30 * i, 30, 30 + 30 * i));
        item->SetValue("v" + std::to_string(i));
        group.AddRadioItem(std::move(item));
    }
    const int32_t before = blank->GetPage(1)->GetFormFieldCount();
    blank->AddFormField(group, 1);
    EXPECT_EQ(blank->GetPage(1)->GetFormFieldCount(), before + 1);
    EXPECT_EQ(blank->GetFormField(1, before + 1)->GetFieldName(), "g");
}

// A field keeps no pointer to a page that went: its rectangle and actions
// are written afterwards without reading it (under ASan, the freed page
// was read). The field found the page as the one listing it, or through
// a widget's /P while another page lists it.
TEST(PDDocumentFields, FieldsForgetAPageThatGoes) {
    const auto file = [](const std::string& AFields, const std::string& AAnnots1, const std::string& AAnnots2,
                         const std::vector<std::string>& AObjects) {
        pdf::PdfBuilder b;
        b.objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields " + AFields + " >> >>";
        b.objects[2] = "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>";
        b.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots " + AAnnots1 + " >>";
        b.objects[4] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Annots " + AAnnots2 + " >>";
        for (size_t i = 0; i < AObjects.size(); ++i) b.objects[static_cast<int>(5 + i)] = AObjects[i];
        return b.build();
    };
    const struct {
        const char* name;
        std::string pdf;
        int listedOn;  // the page whose list gives the field
    } cases[] = {
        {"kids on both pages, listed on the first",
         file("[5 0 R]", "[6 0 R]", "[7 0 R]",
              {"<< /FT /Tx /T (both) /Kids [6 0 R 7 0 R] >>",
               "<< /Type /Annot /Subtype /Widget /Parent 5 0 R /P 3 0 R /Rect [10 10 90 40] >>",
               "<< /Type /Annot /Subtype /Widget /Parent 5 0 R /P 4 0 R /Rect [10 10 90 40] >>"}),
         1},
        {"listed on the second, /P names the first",
         file("[5 0 R]", "[]", "[5 0 R]",
              {"<< /Type /Annot /Subtype /Widget /FT /Tx /T (w) /P 3 0 R /Rect [10 10 90 40] >>"}),
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = LoadBytes(c.pdf);
        ASSERT_EQ(doc->GetPage(c.listedOn)->GetFormFieldCount(), 1);
        TqzPDFormField* field = doc->GetFormField(c.listedOn, 1);
        ASSERT_NE(field, nullptr);
        ASSERT_NE(field->GetRect(), nullptr);
        ASSERT_EQ(field->GetPage(), doc->GetPage(1));
        doc->DeletePage(1);
        ASSERT_EQ(doc->PageCount(), 1);
        field->SetRect(TqzPDRect(20, 20, 60, 50));
        field->GetActions().push_back(std::make_unique<TqzPDURIAction>("https://example.org/"));
        field->WriteFieldActions();
        EXPECT_EQ(field->GetPage(), nullptr);
    }
}

// The corpus's forms: the fields of each page, radio groups and fields
// with kid widgets counted once, reached by index, agree with qpdf's list.
TEST(PDDocumentFields, CorpusFieldsAgreeWithQpdf) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    const fs::path dir = corpusDir();
    size_t compared = 0;
    for (const char* name : {"feature-files/annotation-button-widget.pdf", "feature-files/annotation-choice-widget.pdf",
                             "feature-files/annotation-text-widget.pdf", "feature-files/textfields.pdf",
                             "sample-files/libreoffice-form.pdf", "sample-files/pdflatex-forms.pdf"}) {
        const fs::path file = dir / name;
        ASSERT_TRUE(fs::exists(file)) << file;
        const auto peer = QpdfPageFields(file);
        TqzPDDocument doc;
        doc.LoadDocument(file);
        for (int32_t p = 1; p <= doc.PageCount(); ++p) {
            const auto it = peer.find(p);
            const std::vector<std::string> want = it == peer.end() ? std::vector<std::string>() : it->second;
            const int32_t count = doc.GetPage(p)->GetFormFieldCount();
            ASSERT_EQ(static_cast<size_t>(count), want.size()) << name << " page " << p;
            std::set<std::string> got;
            for (int32_t i = 1; i <= count; ++i) {
                TqzPDFormField* f = doc.GetFormField(p, i);
                ASSERT_NE(f, nullptr) << name << " " << i;
                got.insert(f->GetFullQualifiedName());
            }
            EXPECT_EQ(got, std::set<std::string>(want.begin(), want.end())) << name << " page " << p;
            EXPECT_EQ(doc.GetFormField(p, count + 1), nullptr);
            compared += want.size();
        }
    }
    EXPECT_GT(compared, 20u);
}

// A field with a font of its own is drawn, measured and named in that font:
// peers find it in the file, and its appearance renders otherwise than the
// same field in Helvetica.
TEST(PDDocumentFields, FieldsDrawInTheirOwnFonts) {
    ORIVANT_REQUIRE_TOOL("pdffonts");
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    const auto make = [&](const std::string& AName, const TqzFont& AFont, const std::string& AValue) {
        auto doc = LoadBytes(OnePage({}));
        TqzPDFormTextField text;
        text.SetFieldName("t");
        text.SetRect(TqzPDRect(20, 20, 280, 60));
        text.SetFont(AFont);
        text.SetValue(AValue);
        doc->AddFormField(text, 1);
        TqzPDFormField* f = doc->GetFormField(1, 1);
        EXPECT_NE(f, nullptr);
        const std::string da = f ? PDStringBytes(f->GetDict()->LookUp("DA")) : "";
        const fs::path out = dir / (AName + ".pdf");
        Save(*doc, out);
        return std::make_pair(out, da);
    };
    const auto [helv, helvDA] = make("helv", TqzFont("Arial", 16, 0, 0), "Hamburgefonts");
    const auto [serif, serifDA] = make("serif", TqzFont("DejaVu Serif", 16, fsBold, 0), "Hamburgefonts");
    const auto [persian, persianDA] = make("persian", TqzFont("DejaVu Sans", 16, 0, 0), "سلام دنیا");
    EXPECT_EQ(helvDA.rfind("/Helv 16 Tf", 0), 0u) << helvDA;
    EXPECT_EQ(serifDA.find("/Helv"), std::string::npos) << serifDA;
    EXPECT_NE(serifDA.find(" 16 Tf"), std::string::npos) << serifDA;
    for (const fs::path& f : {helv, serif, persian})
        EXPECT_EQ(run({"qpdf", "--check", f.string()}).exitCode, 0) << f;
    EXPECT_NE(run({"pdffonts", serif.string()}).out.find("DejaVuSerif-Bold"), std::string::npos);
    EXPECT_NE(run({"pdffonts", persian.string()}).out.find("DejaVuSans"), std::string::npos);
    const auto render = [&](const fs::path& AFile) {
        return run({"pdftoppm", "-r", "72", "-f", "1", "-l", "1", "-gray", AFile.string()}).out;
    };
    const std::string a = render(helv), b = render(serif);
    ASSERT_FALSE(a.empty());
    ASSERT_EQ(a.size(), b.size());
    EXPECT_NE(a, b);  // the bold serif shows, not Helvetica
    // Something is drawn at all in the Persian value's field.
    const std::string empty = render(make("empty", TqzFont("DejaVu Sans", 16, 0, 0), "").first);
    EXPECT_NE(render(persian), empty);

    // Reloaded, a new value is laid out with the file font's own widths:
    // centred and right-aligned, the line starts where its /Widths put it,
    // not where Helvetica's would.
    const std::string value = "WWW mmm";
    for (const auto& [quadding, centred] : {std::pair{TqzFieldJustification::fjCentered, true},
                                           std::pair{TqzFieldJustification::fjRightJustified, false}}) {
        TqzPDDocument doc;
        doc.LoadDocument(serif);
        TqzPDFormField* f = doc.GetFormField(1, 1);
        ASSERT_NE(f, nullptr);
        f->SetJustification(quadding);
        f->SetValue(value);
        const std::string da = PDStringBytes(f->GetDict()->LookUp("DA"));
        EXPECT_EQ(da, serifDA);  // the resource name kept
        const std::string fontName = da.substr(1, da.find(' ') - 1);
        // The font the appearance draws in, under the /DA's name.
        auto* n = static_cast<TqzPDDictionary*>(f->GetDict()->LookUp("AP"))->LookupRefObj("N");
        auto* stream = dynamic_cast<TqzPDStream*>(doc.GetBaseDoc()->GetObject(n->GetObjNumber()));
        ASSERT_NE(stream, nullptr);
        auto* resources = static_cast<TqzPDDictionary*>(stream->GetDict()->LookUp("Resources"));
        auto* font = dynamic_cast<TqzPDDictionary*>(static_cast<TqzPDDictionary*>(resources->LookUp("Font"))->LookUp(fontName));
        ASSERT_NE(font, nullptr) << fontName;
        auto* widths = static_cast<TqzPDArray*>(font->LookUp("Widths"));
        ASSERT_NE(widths, nullptr);
        const int32_t first = PDIntegerOr(font->LookUp("FirstChar"), 0);
        double units = 0;
        for (unsigned char c : value) units += PDNumberOr(widths->Get(c - first), 0);
        const double w = units / 1000 * 16, W = 260;
        const double expected = centred ? (W - w) / 2 : W - 2 - w;
        const double helvetica = centred ? (W - PDHelveticaWidth(value, 16)) / 2 : W - 2 - PDHelveticaWidth(value, 16);
        ASSERT_GT(std::abs(expected - helvetica), 1.0);  // the two widths tell apart
        const std::string ap = NormalAppearance(doc, *f->GetDict());
        const size_t tm = ap.find("1 0 0 1 ");
        ASSERT_NE(tm, std::string::npos) << ap;
        double x = 0;
        const std::string xText = ap.substr(tm + 8, ap.find(' ', tm + 8) - tm - 8);
        std::from_chars(xText.data(), xText.data() + xText.size(), x);
        EXPECT_NEAR(x, expected, 0.01) << ap;
    }
}

// A free text's style is read with the engine's lexer, numbers without the
// locale: "10.5" is 10.5 under a German locale, a /DA of 100,000 digits
// and a /DS without a size give the default size, and none of them
// crashes when the annotation is edited.
TEST(PDDocumentFields, FreeTextStylesReadWithoutLocaleOrRecursion) {
    const auto appearance = [](const std::string& AStyle) {
        auto doc = LoadBytes(OnePage({"<< /Type /Annot /Subtype /FreeText /Rect [10 10 200 100] " + AStyle +
                                      " /Contents (x) >>"},
                                     "[5 0 R]"));
        TqzPDAnnot* a = doc->GetPage(1)->GetAnnots()->front();
        a->SetContents("Edited");
        auto* ap = dynamic_cast<TqzPDDictionary*>(a->GetDict()->LookUp("AP"));
        TqzPDBaseObject* n = ap ? ap->LookupRefObj("N") : nullptr;
        return n ? StreamText(*doc, n->GetObjNumber()) : std::string("<no appearance>");
    };
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    const std::string german = appearance("/DA (/Helv 10.5 Tf 0.25 0.5 1 rg)");
    const std::string style = appearance("/DS (font: 13.5pt Helvetica; color:#FF0000)");
    const std::string sizeless = appearance("/DS (font: Helvetica; color:#00ff00)");
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_NE(german.find(" 10.5 Tf 0.25 0.5 1 rg"), std::string::npos) << german;
    EXPECT_NE(style.find(" 13.5 Tf 1 0 0 rg"), std::string::npos) << style;
    EXPECT_NE(sizeless.find(" 12 Tf 0 1 0 rg"), std::string::npos) << sizeless;
    const std::string digits(100000, '7');
    const std::string huge = appearance("/DA (/Helv " + digits + " Tf " + digits + " 0 0 rg)");
    EXPECT_NE(huge.find(" 12 Tf 1 0 0 rg"), std::string::npos) << huge.substr(0, 200);
    const std::string hugeStyle = appearance("/DS (font: " + digits + "pt; color:#" + digits + ")");
    // The colour is the first six digits after "#", as for any longer run.
    EXPECT_NE(hugeStyle.find(" 12 Tf 0.466666666666667 0.466666666666667 0.466666666666667 rg"), std::string::npos)
        << hugeStyle.substr(0, 200);
}

// The annotation tool edits an annotation of a file through its setters;
// hostile styles and a widget whose /Parent chain loops give a clear result.
TEST(PDDocumentFields, AnnotsToolEditsHostileFiles) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    ASSERT_FALSE(kAnnotsTool.empty() || !fs::exists(kAnnotsTool)) << "orivant-pdfannots not built";
    TempDir dir;
    const std::string digits(100000, '3');
    // The looping widgets are not in /Fields themselves, so the field they
    // belong to is found by climbing their /Parent chain (6 -> 7 -> 6), or
    // by walking /Kids that come back to where they started.
    const struct {
        const char* name;
        std::vector<std::string> objects;
        std::string fields;
    } cases[] = {
        {"digits", {"<< /Type /Annot /Subtype /FreeText /Rect [10 10 200 100] /DA (/Helv " + digits + " Tf) >>"},
         "[5 0 R]"},
        {"nosize", {"<< /Type /Annot /Subtype /FreeText /Rect [10 10 200 100] /DS (font: Helvetica) >>"}, "[5 0 R]"},
        {"loop",
         {"<< /Type /Annot /Subtype /Widget /FT /Tx /Rect [10 10 200 100] /Parent 6 0 R >>",
          "<< /T (p) /Parent 7 0 R /Kids [5 0 R] >>", "<< /T (q) /Parent 6 0 R >>"},
         "[]"},
        {"kidsloop",
         {"<< /Type /Annot /Subtype /Widget /FT /Tx /Rect [10 10 200 100] /Parent 6 0 R >>",
          "<< /T (p) /Kids [7 0 R 5 0 R] >>", "<< /T (q) /Parent 6 0 R /Kids [6 0 R] >>"},
         "[6 0 R]"},
    };
    for (const auto& c : cases) {
        const fs::path in = dir / (std::string(c.name) + ".pdf"), out = dir / (std::string(c.name) + "-out.pdf");
        writeFile(in, OnePage(c.objects, "[5 0 R]", "/AcroForm << /Fields " + c.fields + " >>"));
        const CommandResult r =
            run({kAnnotsTool, in.string(), out.string(), "--edit", "1:0", "--contents", "Changed", "--color", "0,0.5,1"});
        EXPECT_EQ(r.exitCode, 0) << c.name << ": " << r.err;
        EXPECT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0) << c.name;
        const CommandResult listed = run({kAnnotsTool, out.string()});
        EXPECT_NE(listed.out.find("\"contents\": \"Changed\""), std::string::npos) << c.name << listed.out;
    }
    // No such annotation, a malformed place: a message and a failure code.
    const fs::path in = dir / "digits.pdf";
    const CommandResult missing = run({kAnnotsTool, in.string(), (dir / "x.pdf").string(), "--edit", "1:5"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("has no annotation 5"), std::string::npos) << missing.err;
    EXPECT_EQ(run({kAnnotsTool, in.string(), (dir / "x.pdf").string(), "--edit", "1-0"}).exitCode, 2);
    // A rectangle no page holds (written, its numbers were more than qpdf
    // reads): refused, nothing written.
    for (const char* rect : {"1e308,10,50,50", "10,10,50,inf", "nan,10,50,50", "10,-14401,50,50"}) {
        const fs::path out = dir / "far.pdf";
        EXPECT_EQ(run({kAnnotsTool, in.string(), out.string(), "--add", "square", "--page", "1", "--rect", rect}).exitCode, 2)
            << rect;
        EXPECT_FALSE(fs::exists(out)) << rect;
    }
    const fs::path edge = dir / "edge.pdf";
    ASSERT_EQ(run({kAnnotsTool, in.string(), edge.string(), "--add", "square", "--page", "1", "--rect", "-14400,10,14400,50"})
                  .exitCode,
              0);
    EXPECT_EQ(run({"qpdf", "--check", edge.string()}).exitCode, 0);
}

// The document's actions go to the catalog: a script before closing
// into /AA, the opening action into /OpenAction; a removal takes the
// trigger's entry away; without a catalog both do nothing. The page's
// empty operations and an annotation's Display leave file and device as
// they were.
TEST(PDDocumentFields, DocumentActionsAndEmptyDrawingMembers) {
    auto doc = LoadBytes(OnePage({}));
    TqzPDDictionary* root = doc->GetBaseDoc()->GetDocRoot();
    TqzPDJavaScriptAction script;
    script.SetJavaScript("app.alert(1)");
    doc->AddAction(script, TqzDocActionTrigger::atBeforeDocClose);
    doc->AddAction(script, TqzDocActionTrigger::atAfterDocPrint);
    auto* aa = dynamic_cast<TqzPDDictionary*>(root->LookUp("AA"));
    ASSERT_NE(aa, nullptr);
    EXPECT_EQ(pdf::describe(aa->LookUp("WC")), pdf::describe(aa->LookUp("DP")));
    EXPECT_EQ(PDStringBytes(static_cast<TqzPDDictionary*>(aa->LookUp("WC"))->LookUp("JS")), "app.alert(1)");
    TqzPDURIAction uri("https://example.org/");
    doc->AddAction(uri, TqzDocActionTrigger::atBeforeDocOpen);
    auto* open = dynamic_cast<TqzPDDictionary*>(root->LookUp("OpenAction"));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(PDStringBytes(open->LookUp("URI")), "https://example.org/");
    EXPECT_THROW(doc->AddAction(uri, TqzDocActionTrigger::atBeforeDocSave), ExBadAction);
    doc->RemoveAction(TqzDocActionTrigger::atBeforeDocClose);
    EXPECT_EQ(aa->LookUp("WC"), nullptr);
    EXPECT_NE(aa->LookUp("DP"), nullptr);

    TqzPDDocument empty;
    ASSERT_EQ(empty.GetCatalog(), nullptr);
    EXPECT_NO_THROW(empty.AddAction(uri, TqzDocActionTrigger::atBeforeDocSave));
    EXPECT_NO_THROW(empty.AddAction(script, TqzDocActionTrigger::atBeforeDocOpen));
    EXPECT_NO_THROW(empty.RemoveAction(TqzDocActionTrigger::atBeforeDocOpen));
    EXPECT_EQ(empty.GetCatalog(), nullptr);

    auto annotated = LoadBytes(OnePage({"<< /Type /Annot /Subtype /Square /Rect [10 10 90 40] >>"}, "[5 0 R]"));
    TqzPDPage* page = annotated->GetPage(1);
    const std::string before = pdf::describe(page->GetDict());
    page->GetDefaultCTM();
    page->ProcessLinks();
    page->ReplaceContents();
    page->EnumColorSpaceResources();
    page->EnumFontResources();
    page->EnumProcSetResources();
    page->EnumXObjectResources();
    TqzRecordingDevice device;
    ASSERT_EQ(page->GetAnnots()->size(), 1u);
    page->GetAnnots()->front()->Display(device, 96, 96);
    EXPECT_TRUE(device.GetCalls().empty());
    EXPECT_EQ(pdf::describe(page->GetDict()), before);
    EXPECT_EQ(page->GetCurrentCS(), nullptr);
}

// The members without behaviour answer their empty values and change
// nothing; the stored settings come back as set; the form-field entries of
// inherited properties are read up the chain.
TEST(PDDocumentFields, EmptyMembersAndInheritedFieldEntries) {
    auto doc = LoadBytes(OnePage({}));
    const std::string before = doc->GetXMPMetadata();
    EXPECT_EQ(doc->CountXMPMetadataArrayItems(), 0);
    EXPECT_EQ(doc->CreateNameTree(), nullptr);
    EXPECT_EQ(doc->GetNameTree("Dests"), nullptr);
    EXPECT_EQ(doc->ExportNotes(), nullptr);
    EXPECT_EQ(doc->FindPageNumForLabel("iv"), 0);
    EXPECT_FALSE(doc->FlattenOC());
    EXPECT_FALSE(doc->HasOC());
    EXPECT_EQ(doc->GetTrapped(), TqzPDTrapped::trapUnknown);
    doc->SetTrapped(TqzPDTrapped::trapTrue);
    EXPECT_EQ(doc->GetTrapped(), TqzPDTrapped::trapUnknown);
    EXPECT_TRUE(doc->GetOCGs().empty());
    EXPECT_EQ(doc->GetFormFieldByTabOrder(1), nullptr);
    EXPECT_EQ(doc->ImportNotes(*doc), 0);
    int filtered = 0;
    EXPECT_EQ(doc->ImportNotes(*doc, [&](TqzObject&, TqzPDElement*, TqzPDAnnot*, bool&) { ++filtered; }), 0);
    EXPECT_EQ(filtered, 0);
    doc->AddThumbnails(TqzPDThumbnailOptions{1, 2});
    doc->SetXMPMetadataProperty();
    EXPECT_EQ(doc->GetXMPMetadata(), before);
    EXPECT_EQ(doc->PageCount(), 2);
    int calls = 0;
    doc->SetAuthorizeEvent([&](TqzPDDocument&) { ++calls; });
    doc->SetOnPageRequest([&](TqzPDDocument&) { ++calls; });
    ASSERT_TRUE(doc->GetAuthorizeEvent());
    doc->GetAuthorizeEvent()(*doc);
    EXPECT_EQ(calls, 1);  // stored, never raised by the document
    doc->SetEmbedFonts(true);
    EXPECT_TRUE(doc->GetEmbedFonts());
    EXPECT_EQ(doc->GetCMapDict(), nullptr);

    // Text operations without text: the colour only, or the stream only;
    // either makes the page's current content stream when it has none.
    TqzPDPage* fresh = doc->GetPage(2);
    ASSERT_EQ(fresh->GetCurrentCS(), nullptr);
    fresh->TextOut(u"y", TqzPDRect(0, 0, 50, 50), 5, 5, TqzFont("Arial", 12, 0, 0), true, false, 0, 0,
                   TqzWritingMode::wmHorizontal, TqzHAlignment::haLeft, TqzVAlignment::vaTop, 0);
    ASSERT_NE(fresh->GetCurrentCS(), nullptr);
    EXPECT_EQ(pdf::streamData(fresh->GetCurrentCS()->GetBaseObject()).find("BT"), std::string::npos);
    TqzPDPage* page = doc->GetPage(1);
    page->TextOutU(u"x", TqzFont("Arial", 12, 0, 0xFF), 10, 10, TqzWritingMode::wmHorizontal, 0);
    ASSERT_NE(page->GetCurrentCS(), nullptr);
    page->TextOut(u"y", TqzPDRect(0, 0, 50, 50), 5, 5, TqzFont("Arial", 12, 0, 0), true, false, 0, 0,
                  TqzWritingMode::wmHorizontal, TqzHAlignment::haLeft, TqzVAlignment::vaTop, 0);
    const std::string data = pdf::streamData(page->GetCurrentCS()->GetBaseObject());
    EXPECT_NE(data.find("1.0000 0.0000 0.0000 rg"), std::string::npos) << data;
    EXPECT_EQ(data.find("BT"), std::string::npos) << data;

    // A sound stream set is not kept: the getter answers nothing.
    TqzPDSoundAnnot sound;
    TqzPlatformMemoryStream clip(std::string("RIFF"));
    sound.SetSoundStream(&clip);
    EXPECT_EQ(sound.GetSoundStream(), nullptr);

    // A kid without entries of its own reads its parent's.
    auto form = LoadBytes(OnePage({"<< /FT /Tx /Ff 4096 /V (v) /DV (d) /T (p) >>", "<< /Parent 5 0 R /DV (kid) >>"}));
    auto* parentDict = static_cast<TqzPDDictionary*>(form->GetBaseDoc()->GetObject(5));
    auto* kidDict = static_cast<TqzPDDictionary*>(form->GetBaseDoc()->GetObject(6));
    auto parent = std::make_shared<TqzPDInheritedProperty>(form.get(), nullptr, parentDict);
    TqzPDInheritedProperty kid(form.get(), parent, kidDict);
    EXPECT_EQ(pdf::describe(kid.GetFormFieldType()), "n:Tx");
    EXPECT_EQ(pdf::describe(kid.GetFormFieldFlag()), "i:4096");
    EXPECT_EQ(PDStringBytes(kid.GetFormFieldValue()), "v");
    EXPECT_EQ(PDStringBytes(kid.GetFormFieldDefaultValue()), "kid");
    EXPECT_EQ(PDStringBytes(kid.GetFormFiledName()), "p");
    TqzPDInheritedProperty alone(form.get(), nullptr, kidDict);
    EXPECT_EQ(alone.GetFormFieldType(), nullptr);
    EXPECT_EQ(alone.GetFormFiledName(), nullptr);

    // Entries replaced are read anew (the old objects are freed: under
    // ASan a kept pointer to them was read); entries gone give the copy of
    // the last one found.
    parentDict->SetKeyValue("V", std::make_unique<TqzPDString>("w"));
    parentDict->SetKeyValue("T", std::make_unique<TqzPDString>("renamed"));
    kidDict->SetKeyValue("DV", std::make_unique<TqzPDString>("kid2"));
    EXPECT_EQ(PDStringBytes(kid.GetFormFieldValue()), "w");
    EXPECT_EQ(PDStringBytes(kid.GetFormFiledName()), "renamed");
    EXPECT_EQ(PDStringBytes(kid.GetFormFieldDefaultValue()), "kid2");
    kidDict->Remove("DV");
    EXPECT_EQ(PDStringBytes(kid.GetFormFieldDefaultValue()), "d");  // the parent's, in force
    parentDict->Remove("V");
    parentDict->Remove("T");
    parentDict->Remove("DV");
    EXPECT_EQ(PDStringBytes(kid.GetFormFieldValue()), "w");
    EXPECT_EQ(PDStringBytes(kid.GetFormFiledName()), "renamed");
    EXPECT_EQ(PDStringBytes(kid.GetFormFieldDefaultValue()), "d");
    EXPECT_EQ(kid.GetFormFieldType(), parent->GetFormFieldType());
    parentDict->Remove("FT");
    EXPECT_EQ(kid.GetFormFieldType(), nullptr);  // looked up each call, nothing kept
}

// A replaced page's fields leave the form with it, as a deleted page's do:
// /Fields kept naming a field whose widget pointed at the page that went.
// A page of the same document copied back in keeps its fields.
TEST(PDDocumentFields, ReplacedPagesTakeTheirFieldsAlong) {
    if (!haveTool("qpdf")) GTEST_SKIP() << "qpdf not installed";
    pdf::PdfBuilder b;
    b.objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] >> >>";
    b.objects[2] = "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>";
    b.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>";
    b.objects[4] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Annots [5 0 R] >>";
    b.objects[5] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (p2) /V (x) /P 4 0 R /Rect [10 10 90 40] >>";
    const std::string body = b.build();
    // The references the saved form's /Fields holds, as qpdf reads them.
    const auto listed = [](const fs::path& AFile) {
        const auto show = [&AFile](const std::string& AWhich) {
            return run({"qpdf", "--show-object=" + AWhich, AFile.string()}).out;
        };
        std::smatch m;
        std::string object = show("trailer");
        if (!std::regex_search(object, m, std::regex(R"(/Root (\d+) 0 R)"))) return -1;
        object = show(m[1].str());
        if (std::regex_search(object, m, std::regex(R"(/AcroForm (\d+) 0 R)"))) object = show(m[1].str());
        if (!std::regex_search(object, m, std::regex(R"(/Fields \[([^\]]*)\])"))) return -1;
        const std::string refs = m[1].str();
        return static_cast<int>(std::count(refs.begin(), refs.end(), 'R'));
    };
    TempDir dir;
    const struct {
        const char* name;
        bool fromSelf;
        int start, sourceStart;
        int fields;  // left in /Fields
        std::map<int, std::vector<std::string>> pages;
    } cases[] = {
        {"page 2 from another file", false, 2, 1, 0, {}},
        {"page 2 from page 1", true, 2, 1, 0, {}},
        {"page 2 from itself", true, 2, 2, 1, {{2, {"p2"}}}},
        {"page 1 from another file", false, 1, 1, 1, {{2, {"p2"}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = LoadBytes(body);
        auto other = LoadBytes(OnePage({}));
        doc->ReplacePages(c.start, c.fromSelf ? *doc : *other, c.sourceStart, 1);
        const fs::path out = dir / "replaced.pdf";
        Save(*doc, out);
        EXPECT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0);
        EXPECT_EQ(listed(out), c.fields);
        EXPECT_EQ(QpdfPageFields(out), c.pages);
    }
}
