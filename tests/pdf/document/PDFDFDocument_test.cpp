// FDF export: the file's layout byte for byte where it is fixed (header,
// version, file name, trailer, "%%EOF"), the entries of every field kind,
// and the values as pdftk fills them back into the form and qpdf reads
// them: for forms made here, the corpus forms and the script-made form of
// the benchmark.

#include "FormFixtures.h"
#include "PDCheckBoxField.h"
#include "PDFDFDocument.h"
#include "PDBaseExceptions.h"
#include "PlatformStream.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace orivant::test;
namespace fs = std::filesystem;

namespace {

// Every field kind: a text field, a check box on Yes, a push button, a
// signature (with a value of its own), a radio group of two widgets, a
// list box with two selected items, fields under a parent (two share the
// partial name "name"), and texts with delimiters and non-Latin letters.
std::string AllKinds(bool AValues) {
    auto v = [AValues](const std::string& AValue) { return AValues ? " /V " + AValue : std::string(); };
    const std::string w = "/Type /Annot /Subtype /Widget /Rect [10 10 60 30] /P 3 0 R ";
    std::vector<std::string> o = {
        "<< " + w + "/FT /Tx /T (text)" + v("(abc)") + " >>",                                           // 5
        "<< " + w + "/FT /Btn /T (check) /AP << /N << /Yes 30 0 R /Off 30 0 R >> >> /AS /Off" + v("/Yes") +
            " >>",                                                                                      // 6
        "<< " + w + "/FT /Btn /Ff 65536 /T (push) >>",                                                 // 7
        "<< " + w + "/FT /Sig /T (sig)" + v("31 0 R") + " >>",                                          // 8
        "<< /FT /Btn /Ff 49152 /T (radio) /Kids [10 0 R 11 0 R]" + v("/B") + " >>",                      // 9
        "<< " + w + "/Parent 9 0 R /AP << /N << /A 30 0 R /Off 30 0 R >> >> >>",                        // 10
        "<< " + w + "/Parent 9 0 R /AP << /N << /B 30 0 R /Off 30 0 R >> >> >>",                        // 11
        "<< " + w + "/FT /Ch /Ff 2097152 /T (list) /Opt [(x) (y) (z)]" + v("[(x) (z)]") + " >>",         // 12
        "<< /T (person) /Kids [14 0 R 15 0 R] >>",                                                      // 13
        "<< " + w + "/Parent 13 0 R /FT /Tx /T (name)" + v("(Ann)") + " >>",                             // 14
        "<< " + w + "/Parent 13 0 R /FT /Tx /T (city)" + v("(Oslo)") + " >>",                            // 15
        "<< " + w + "/FT /Tx /T (name)" + v("(Top)") + " >>",                                            // 16
        "<< " + w + "/FT /Tx /T (odd \\(1\\) \\\\ #)" + v("(a \\(b\\) c\\\\d)") + " >>",                  // 17
        "<< " + w + "/FT /Tx /T (greek)" + v("<FEFF03B1002003B2>") + " >>",                              // 18
        "<< " + w + "/FT /Tx /T <FEFF004E00E4006D0065>" + v("(hello)") + " >>",                        // 19
    };
    pdf::PdfBuilder b;
    b.objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 12 0 R 13 0 R "
                   "16 0 R 17 0 R 18 0 R 19 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 99 0 R >> >> >> >>";
    b.objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    b.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R 6 0 R 7 0 R 8 0 R 10 0 R "
                   "11 0 R 12 0 R 14 0 R 15 0 R 16 0 R 17 0 R 18 0 R 19 0 R] >>";
    for (size_t i = 0; i < o.size(); ++i) b.objects[static_cast<int>(5 + i)] = o[i];
    b.objects[30] = "<< /Length 0 >>\nstream\n\nendstream";
    b.objects[31] = "<< /Type /Sig /Filter /Adobe.PPKLite /Contents <00> >>";
    b.objects[99] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    b.trailerExtra = "/ID [<0123456789ABCDEF0123456789ABCDEF> <FEDCBA9876543210FEDCBA9876543210>]";
    return b.build();
}

std::string Export(TqzPDDocument& ADoc) {
    TqzPlatformMemoryStream out;
    TqzPDFDFDocument fdf(&ADoc, out);
    EXPECT_TRUE(fdf.ExportToFDFDocument());
    return std::string(out.View());
}

// qpdf's values by full name (buttons and signatures left out: FDF carries
// no value of theirs).
std::map<std::string, std::string> QpdfValues(const fs::path& AFile) {
    std::map<std::string, std::string> out;
    const auto json = QJsonDocument::fromJson(
        QByteArray::fromStdString(run({"qpdf", "--json=2", "--json-key=acroform", AFile.string()}).out));
    for (const auto& v : json.object().value("acroform").toObject().value("fields").toArray()) {
        const QJsonObject f = v.toObject();
        const std::string type = f.value("fieldtype").toString().toStdString();
        if (type == "/Sig" || (type == "/Btn" && (f.value("fieldflags").toInteger() & 65536))) continue;
        const QJsonValue value = f.value("value");
        std::string text;
        // A selection of one item reads the same as its text (pdftk
        // writes an empty choice value as an array of one).
        if (value.isArray() && value.toArray().size() == 1)
            text = value.toArray().at(0).toString().toStdString();
        else if (value.isArray())
            for (const auto& e : value.toArray()) text += e.toString().toStdString() + "|";
        else
            text = value.isNull() ? "null" : value.toString().toStdString();
        out.emplace(f.value("fullname").toString().toStdString(), text);
    }
    return out;
}

// pdftk fills AEmpty from the FDF AFilled exports; qpdf must read the
// same values from the result as from AFilled.
void ExpectRoundTrip(const fs::path& AFilled, const fs::path& AEmpty, const fs::path& ADir) {
    const fs::path fdf = ADir / "values.fdf", out = ADir / "pdftk.pdf";
    {
        TqzPDDocument doc;
        doc.LoadDocument(AFilled);
        ASSERT_TRUE(doc.ExportToFDF(fdf));
    }
    const CommandResult r = run({"pdftk", AEmpty.string(), "fill_form", fdf.string(), "output", out.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err << readFile(fdf).substr(0, 2000);
    const auto expected = QpdfValues(AFilled);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(QpdfValues(out), expected) << AFilled;
}

}  // namespace

// The fixed parts of the layout, byte for byte: a form without fields,
// version 1.4, exported next to itself, without an /ID.
TEST(PDFDFDocument, LayoutOfAnEmptyForm) {
    TempDir dir;
    pdf::PdfBuilder b;
    b.objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    b.objects[2] = "<< /Type /Pages /Kids [] /Count 0 >>";
    writeFile(dir / "doc.pdf", b.build());
    TqzPDDocument doc;
    doc.LoadDocument(dir / "doc.pdf");
    ASSERT_TRUE(doc.ExportToFDF(dir / "doc.fdf"));
    EXPECT_EQ(readFile(dir / "doc.fdf"),
              "%FDF-1.2\r\n1 0 obj\r\n<</FDF <</Fields [ ] /Version (1.4) /F (doc.pdf) /UF (doc.pdf) >> >>\r\n"
              "endobj\r\ntrailer\r\n<</Root 1 0 R >>\r\n%%EOF");
    // In another folder the PDF is named by its whole path; a name beyond
    // ASCII is a UTF-16 text string in /UF.
    fs::create_directory(dir / "out");
    ASSERT_TRUE(doc.ExportToFDF(dir / "out" / "doc.fdf", dir / "caf\xC3\xA9.pdf"));
    const std::string text = readFile(dir / "out" / "doc.fdf");
    const std::string whole = (dir / "caf\xC3\xA9.pdf").lexically_normal().string();
    EXPECT_NE(text.find("/F (" + whole + ")"), std::string::npos) << text;
    EXPECT_NE(text.find("/UF <FEFF"), std::string::npos) << text;
    EXPECT_NE(text.find("006600E9002E007000640066>"), std::string::npos) << text;  // "fé.pdf"

    // A file that cannot be made.
    EXPECT_THROW(doc.ExportToFDF(dir / "missing" / "x.fdf"), ExFileCreateError);
}

// /Version follows the document's version; 1.0 and 1.1 have none.
TEST(PDFDFDocument, VersionTable) {
    const struct {
        TqzPDVersion version;
        std::string text;
    } cases[] = {{TqzPDVersion::v10, "()"}, {TqzPDVersion::v11, "()"}, {TqzPDVersion::v12, "(1.2)"},
                 {TqzPDVersion::v13, "(1.3)"}, {TqzPDVersion::v15, "(1.5)"}, {TqzPDVersion::v17, "(1.7)"}};
    auto doc = LoadBytes(FormPdf({}, "[]", "[]"));
    for (const auto& c : cases) {
        doc->SetVersion(c.version);
        EXPECT_NE(Export(*doc).find("/Version " + c.text + " "), std::string::npos) << c.text;
    }
}

// The entry of every field kind, and the trailer's /ID; the stream form
// writes at the stream's position.
TEST(PDFDFDocument, FieldEntries) {
    auto doc = LoadBytes(AllKinds(true));
    TqzPlatformMemoryStream out;
    const std::string before = "bytes before\n";
    out.Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(before.data()), before.size()));
    TqzPDFDFDocument fdf(doc.get(), out);
    ASSERT_TRUE(fdf.ExportToFDFDocument());
    const std::string all(out.View());
    ASSERT_TRUE(all.starts_with(before + "%FDF-1.2\r\n")) << all;
    const std::string text = all.substr(before.size());
    EXPECT_EQ(text, fdf.GetText());
    EXPECT_TRUE(text.ends_with("\r\n%%EOF")) << text;
    const std::string expected[] = {
        "<</T (text) /V (abc) >>",
        "<</T (check) /V /Yes >>",
        "<</T (sig) >>",  // a signature's value is not written
        "<</T (radio) /V /B >>",
        "<</T (list) /V [ (x) (z) ] >>",
        "<</Kids [ <</T (name) /V (Ann) >> <</T (city) /V (Oslo) >> ] /T (person) >>",
        "<</T (name) /V (Top) >>",
        "<</T (odd \\(1\\) \\\\ #) /V (a \\(b\\) c\\\\d) >>",
        "<</T (greek) /V <FEFF03B1002003B2> >>",
        "<</T <FEFF004E00E4006D0065> /V (hello) >>",  // a name beyond ASCII
        "trailer\r\n<</Root 1 0 R /ID [ <0123456789ABCDEF0123456789ABCDEF> <FEDCBA9876543210FEDCBA9876543210> ] >>",
    };
    size_t at = 0;
    for (const std::string& e : expected) {
        const size_t found = text.find(e, at);
        EXPECT_NE(found, std::string::npos) << e << "\n" << text;
        if (found != std::string::npos) at = found;  // in this order
    }
    EXPECT_EQ(text.find("push"), std::string::npos) << text;
    // Nothing of the PDF's objects comes along.
    size_t references = 0;
    for (size_t p = text.find(" 0 R"); p != std::string::npos; p = text.find(" 0 R", p + 1)) ++references;
    EXPECT_EQ(references, 1u) << text;
}

// A stream handed over is the writer's: it writes there and frees it with
// itself (the leak checker sees it go).
TEST(PDFDFDocument, OwnedStreamIsWrittenAndFreed) {
    auto doc = LoadBytes(AllKinds(true));
    auto stream = std::make_unique<TqzPlatformMemoryStream>();
    const TqzPlatformMemoryStream* target = stream.get();
    TqzPDFDFDocument fdf(doc.get(), std::move(stream));
    ASSERT_TRUE(fdf.ExportToFDFDocument());
    EXPECT_EQ(std::string(target->View()), fdf.GetText());
    EXPECT_TRUE(fdf.GetText().ends_with("\r\n%%EOF"));
    EXPECT_NE(fdf.GetText().find("<</T (text) /V (abc) >>"), std::string::npos);
}

// pdftk fills the empty form from the export and qpdf reads the same
// values as from the filled one; an encrypted form exports its values in
// clear.
TEST(PDFDFDocument, PdftkFillsWhatWasExported) {
    ORIVANT_REQUIRE_TOOL("pdftk");
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    writeFile(dir / "filled.pdf", AllKinds(true));
    writeFile(dir / "empty.pdf", AllKinds(false));
    ExpectRoundTrip(dir / "filled.pdf", dir / "empty.pdf", dir.path());
    const auto values = QpdfValues(dir / "filled.pdf");
    EXPECT_EQ(values.at("person.name"), "u:Ann");
    EXPECT_EQ(values.at("name"), "u:Top");
    EXPECT_EQ(values.at("greek"), "u:\xCE\xB1 \xCE\xB2");
    EXPECT_EQ(values.at("N\xC3\xA4me"), "u:hello");

    ASSERT_EQ(run({"qpdf", "--encrypt", "user", "owner", "128", "--use-aes=y", "--", (dir / "filled.pdf").string(),
                   (dir / "secret.pdf").string()})
                  .exitCode,
              0);
    TqzPDDocument doc;
    doc.Authorize(TqzPDPermissions{}, "user");
    doc.LoadDocument(dir / "secret.pdf");
    ASSERT_TRUE(doc.ExportToFDF(dir / "secret.fdf"));
    const std::string text = readFile(dir / "secret.fdf");
    EXPECT_NE(text.find("<</T (text) /V (abc) >>"), std::string::npos) << text;
    const CommandResult r = run({"pdftk", (dir / "empty.pdf").string(), "fill_form", (dir / "secret.fdf").string(),
                                 "output", (dir / "fromsecret.pdf").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(QpdfValues(dir / "fromsecret.pdf"), values);
}

// Corpus forms and the benchmark's script-made form, filled through the
// field objects (texts with delimiters and letters beyond Latin-1, boxes
// on their first on-state), exported, and filled into the original by
// pdftk: qpdf reads the same values.
TEST(PDFDFDocument, CorpusFormsRoundTrip) {
    ORIVANT_REQUIRE_TOOL("pdftk");
    ORIVANT_REQUIRE_TOOL("qpdf");
    ORIVANT_REQUIRE_TOOL("python3");
    ORIVANT_REQUIRE_FIXTURE(::orivant::test::corpusDir());
    TempDir dir;
    std::vector<fs::path> forms = {corpusDir() / "feature-files" / "textfields.pdf",
                                   corpusDir() / "sample-files" / "libreoffice-form.pdf",
                                   corpusDir() / "sample-files" / "pdflatex-forms.pdf"};
    ASSERT_EQ(run({"python3", (sourceDir() / "bench" / "make-forms-pdf").string(), (dir / "made.pdf").string(), "60"})
                  .exitCode,
              0);
    forms.push_back(dir / "made.pdf");
    int n = 0;
    for (const fs::path& form : forms) {
        SCOPED_TRACE(form.string());
        ASSERT_TRUE(fs::exists(form));
        const fs::path filled = dir / ("filled" + std::to_string(++n) + ".pdf");
        {
            TqzPDDocument doc;
            doc.LoadDocument(form);
            int i = 0;
            for (TqzPDFormField* f : doc.GetCatalog()->GetFormFields()) {
                ++i;
                if (f->GetFormFieldType() == TqzFormFieldType::ftText) {
                    f->SetValue("Value " + std::to_string(i) + " (\xC3\xA9) \\ \xD0\x96");
                } else if (auto* box = dynamic_cast<TqzPDFormCheckBox*>(f)) {
                    for (int32_t k = 0; k < box->GetOptionCount(); ++k)
                        if (box->GetOption(k) != "Off") {
                            f->SetValue(box->GetOption(k));
                            break;
                        }
                }
            }
            TqzPDSaveFlags flags;
            flags.Full = true;
            doc.SaveDocument(filled, flags);
        }
        ExpectRoundTrip(filled, form, dir.path());
    }
}

// A renamed field is exported, and found by its full name, under its new
// name, whether it is a field of its own or the kid of another.
TEST(PDFDFDocument, RenamedFieldsExportUnderTheirNewNames) {
    auto doc = LoadBytes(FormPdf({"<< /T (alpha) /FT /Tx /V (one) /Type /Annot /Subtype /Widget /Rect [10 10 90 30] >>",
                                  "<< /T (person) /Kids [7 0 R] >>",
                                  "<< /T (name) /FT /Tx /V (two) /Parent 6 0 R /Type /Annot /Subtype /Widget "
                                  "/Rect [10 50 90 70] >>"},
                                 "[5 0 R 6 0 R]", "[5 0 R 7 0 R]"));
    std::map<std::string, TqzPDFormField*> fields = FieldsByName(*doc);
    ASSERT_EQ(fields.count("alpha"), 1u);
    ASSERT_EQ(fields.count("person.name"), 1u);
    fields.at("alpha")->SetFieldName("gamma");
    fields.at("person.name")->SetFieldName("given");
    fields = FieldsByName(*doc);
    EXPECT_EQ(fields.count("gamma"), 1u);
    EXPECT_EQ(fields.count("person.given"), 1u);
    EXPECT_EQ(fields.count("alpha") + fields.count("person.name"), 0u);

    auto stream = std::make_unique<TqzPlatformMemoryStream>();
    TqzPDFDFDocument fdf(doc.get(), std::move(stream));
    ASSERT_TRUE(fdf.ExportToFDFDocument());
    const std::string text = fdf.GetText();
    EXPECT_NE(text.find("<</T (gamma) /V (one) >>"), std::string::npos) << text;
    EXPECT_NE(text.find("(given)"), std::string::npos) << text;
    EXPECT_NE(text.find("(person)"), std::string::npos) << text;
    EXPECT_EQ(text.find("(alpha)"), std::string::npos) << text;
    EXPECT_EQ(text.find("(name)"), std::string::npos) << text;
}
