// Form fields against the peers: reading every corpus form as qpdf does,
// filling fields (qpdf's values and check, text where qpdf's own generated
// appearances put it, states pdftoppm paints), and new fields of every kind
// rendered by pdftoppm and mutool, filled by pdftk and removed again.

#include "FormFixtures.h"
#include "PDCheckBoxField.h"
#include "PDComboBoxField.h"
#include "PDListBoxField.h"
#include "PDObjectAccess.h"
#include "PDPushButtonField.h"
#include "PDRadioButtonField.h"
#include "PDSignatureField.h"
#include "PDTextField.h"
#include "PeerText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

using namespace orivant::test;
namespace fs = std::filesystem;

namespace {

// The common shape both readers' results are reduced to, so that two engines can be compared with
// plain inequality on each part. OurFields leaves page at 0 and Differences does not compare it;
// the page number comes from QpdfFields and is checked where a test needs it.
struct FieldView {
    std::string type, value;
    int64_t flags = 0;
    // Filled for choice fields and empty for the others. Differences reads an empty list on qpdf's
    // side as nothing to compare.
    std::vector<std::string> choices;
    int page = 0;
};

// Turns a value from qpdf's version 2 JSON into bare text. There a text string carries "u:" and a
// name its slash, so "u:Green" gives Green and "/Yes" gives Yes. Null and absent both give the
// empty string, as an unset value does on our side.
std::string Unprefixed(const QJsonValue& AValue) {
    if (AValue.isNull() || AValue.isUndefined()) return "";
    if (AValue.isArray()) {
        // An array becomes its items with a bar after each, the last one too: ["u:a", "u:b"] gives
        // "a|b|". OurFields builds the same form for multiple selections, and the two must stay
        // alike.
        std::string out;
        for (const auto& v : AValue.toArray()) out += Unprefixed(v) + "|";
        return out;
    }
    std::string s = AValue.toString().toStdString();
    if (s.starts_with("u:")) return s.substr(2);
    if (s.starts_with("/")) return s.substr(1);
    return s;
}

// qpdf's fields by full name (the first widget of each).
std::map<std::string, FieldView> QpdfFields(const fs::path& AFile) {
    std::map<std::string, FieldView> out;
    // The exit code is not looked at. Output that is not JSON parses to a null document, the chain
    // of lookups below then gives an empty array, and the caller gets an empty map, which
    // Differences reports as fields qpdf does not know.
    const auto json = QJsonDocument::fromJson(
        QByteArray::fromStdString(run({"qpdf", "--json=2", "--json-key=acroform", AFile.string()}).out));
    for (const auto& v : json.object().value("acroform").toObject().value("fields").toArray()) {
        const QJsonObject f = v.toObject();
        FieldView view;
        // The type arrives as a name, "/Tx", and the slash is cut so that it matches the short
        // names OurFields writes.
        view.type = f.value("fieldtype").toString().toStdString().substr(1);
        view.value = Unprefixed(f.value("value"));
        view.flags = f.value("fieldflags").toInteger();
        view.page = f.value("pageposfrom1").toInt();
        for (const auto& c : f.value("choices").toArray()) view.choices.push_back(c.toString().toStdString());
        // qpdf lists one entry per widget, so a radio group with two buttons appears twice under
        // one full name. emplace leaves an existing key alone, which is what keeps the first.
        out.emplace(f.value("fullname").toString().toStdString(), view);
    }
    return out;
}

// The engine's side of the comparison, built from the loaded document in the same notation as
// QpdfFields: types without a slash, several values joined with bars, fully qualified names as
// keys.
std::map<std::string, FieldView> OurFields(TqzPDDocument& ADoc) {
    std::map<std::string, FieldView> out;
    for (TqzPDFormField* f : ADoc.GetCatalog()->GetFormFields()) {
        FieldView view;
        // The file format has four field types while the engine has more kinds, so kinds are
        // folded together: combo and list boxes are both Ch, and what is left (push buttons, check
        // boxes, radio groups) is Btn.
        switch (f->GetFormFieldType()) {
        case TqzFormFieldType::ftText: view.type = "Tx"; break;
        case TqzFormFieldType::ftComboBox:
        case TqzFormFieldType::ftListBox: view.type = "Ch"; break;
        case TqzFormFieldType::ftSignature: view.type = "Sig"; break;
        default: view.type = "Btn"; break;
        }
        view.value = f->GetValue();
        if (auto* c = dynamic_cast<TqzPDFormChoiceBox*>(f)) {
            // With two or more selections GetValue's result is replaced by the bar form Unprefixed
            // makes of an array. With one or none the plain value stands, as qpdf then gives a
            // single string or nothing.
            if (const auto values = c->GetSelectedValues(); values.size() > 1) {
                view.value.clear();
                for (const auto& s : values) view.value += s + "|";
            }
            for (int32_t i = 0; i < c->GetOptionCount(); ++i) view.choices.push_back(c->GetOptions(i));
        }
        view.flags = f->GetFlag();
        out.emplace(f->GetFullQualifiedName(), view);
    }
    return out;
}

// Every difference between our fields and qpdf's, one per line.
std::string Differences(TqzPDDocument& ADoc, const fs::path& AFile) {
    // Goes over the names twice, once from each side, because a field missing here and a field
    // qpdf does not see are different failures. An empty result means agreement, so a test can
    // compare it with "" and get the whole list printed when it fails.
    const auto ours = OurFields(ADoc);
    const auto theirs = QpdfFields(AFile);
    std::string diff;
    for (const auto& [name, t] : theirs) {
        const auto it = ours.find(name);
        if (it == ours.end()) {
            // Without an entry of ours there is nothing to compare, so the remaining checks are
            // passed over for this name.
            diff += name + ": missing\n";
            continue;
        }
        const FieldView& o = it->second;
        if (o.type != t.type) diff += name + ": type " + o.type + " vs " + t.type + "\n";
        if (o.value != t.value) diff += name + ": value " + o.value + " vs " + t.value + "\n";
        if (o.flags != t.flags) diff += name + ": flags " + std::to_string(o.flags) + " vs " + std::to_string(t.flags) + "\n";
        // Options are compared in order, since both sides are vectors. A sorted list box that was
        // written unsorted would show up here.
        if (!t.choices.empty() && o.choices != t.choices) diff += name + ": choices differ\n";
    }
    // The opposite direction: names the engine reports that qpdf has no entry for.
    for (const auto& [name, o] : ours)
        if (!theirs.count(name)) diff += name + ": not a field for qpdf\n";
    return diff;
}

// The first word's top-left corner of each text in pdftotext -bbox output.
std::map<std::string, std::pair<double, double>> WordBoxes(const fs::path& AFile) {
    std::map<std::string, std::pair<double, double>> out;
    const std::string html = run({"pdftotext", "-bbox", AFile.string(), "-"}).out;
    // Captures xMin, yMin and the word itself, and lets [^>]* run over the other two edges. The
    // coordinates are points from the page's top-left corner, so a larger y is lower down. The
    // text is matched as it stands in the HTML, with entities left undecoded.
    const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)"[^>]*>([^<]*)</word>)re");
    // emplace keeps the first box of a word that occurs more than once, so a test should look for
    // words that are unique on the page.
    for (std::sregex_iterator it(html.begin(), html.end(), word), end; it != end; ++it)
        out.emplace((*it)[3], std::make_pair(std::stod((*it)[1]), std::stod((*it)[2])));
    return out;
}

// Dark pixels of a gray PGM inside a rectangle (PDF points at 72 dpi on a
// page AHeight high).
int DarkPixels(const std::string& APgm, double AL, double AB, double AR, double AT, double AHeight) {
    // The header gives the image size and the offset where the pixel bytes begin; after it each
    // pixel is one byte, row after row from the top.
    const NetpbmHeader h = readNetpbmHeader(APgm);
    int dark = 0;
    // PDF y runs up from the bottom and image rows run down from the top, so the rectangle's top
    // edge gives the first row. With bottom 80, top 94 and height 200 the rows are 106 to 119.
    // Pixels off the image are skipped, so a rectangle reaching over the edge is allowed.
    for (int y = static_cast<int>(AHeight - AT); y < static_cast<int>(AHeight - AB); ++y)
        for (int x = static_cast<int>(AL); x < static_cast<int>(AR); ++x)
            if (x >= 0 && y >= 0 && x < h.width && y < h.height &&
                static_cast<uint8_t>(APgm[h.dataAt + static_cast<size_t>(y) * h.width + x]) < 128)
                ++dark;
    return dark;
}

// Paints one page at 72 dpi, where a pixel is a point, so DarkPixels can take PDF coordinates
// unscaled. AName has to differ between renderings that share a directory, or the later one
// replaces the earlier.
std::string Gray(const fs::path& AFile, const TempDir& ADir, const std::string& AName, int APage = 1) {
    const fs::path stem = ADir / AName;
    // EXPECT rather than ASSERT, because gtest's ASSERT returns without a value and so works only
    // in void functions. The -singlefile option keeps the page number out of the output name,
    // which makes the path read below predictable.
    EXPECT_EQ(run({"pdftoppm", "-r", "72", "-gray", "-f", std::to_string(APage), "-l", std::to_string(APage),
                   "-singlefile", AFile.string(), stem.string()})
                  .exitCode,
              0);
    return readFile(stem.string() + ".pgm");
}

// Writes the whole file anew unless the caller asks for an incremental update; the other save
// flags keep their defaults.
void Save(TqzPDDocument& ADoc, const fs::path& AFile, bool AIncremental = false) {
    TqzPDSaveFlags flags;
    flags.Incremental = AIncremental;
    ADoc.SaveDocument(AFile, flags);
}

// A form with one field of every kind that can be filled.
std::string FillableForm() {
    // Objects are numbered from 5 in the order given: the five single widgets are 5 to 9, the
    // radio group 10 and its two buttons 11 and 12. The states refer to objects 97 and 98, which
    // do not exist until WithStateStreams adds them.
    const std::string da = " /DA (/Helv 12 Tf 0 g) ";
    // Makes one button of the radio group, 14 points square with its bottom at y 100. Its on state
    // has a name of its own, and that name is what picks this button when the group's value is
    // set. It carries no /T, so it is a widget of its parent and not a field.
    const auto kid = [](const char* AState, int ALeft) {
        return std::string("<< /Parent 10 0 R /Type /Annot /Subtype /Widget /Rect [") + std::to_string(ALeft) +
               " 100 " + std::to_string(ALeft + 14) + " 114] /P 3 0 R /AS /Off /AP << /N << /" + AState +
               " 97 0 R /Off 98 0 R >> >> >>";
    };
    // The two strings at the end are the form's /Fields and the page's /Annots. They differ for
    // the radio group: the field list names the parent 10, the page names its widgets 11 and 12.
    // Flag 131072 makes a choice field a combo box, and 49152 is radio (32768) plus no toggle to
    // off (16384).
    return FormPdf({"<< /T (name) /FT /Tx /Type /Annot /Subtype /Widget /Rect [10 170 190 190] /P 3 0 R" + da + ">>",
                    "<< /T (note) /FT /Tx /Type /Annot /Subtype /Widget /Rect [10 120 190 165] /P 3 0 R" + da + ">>",
                    "<< /T (ok) /FT /Btn /Type /Annot /Subtype /Widget /Rect [10 80 24 94] /P 3 0 R /AS /Off /V /Off "
                    "/MK << /CA (4) >> /AP << /N << /Yes 97 0 R /Off 98 0 R >> >>" + da + ">>",
                    "<< /T (pick) /FT /Ch /Ff 131072 /Opt [(Red) (Green)] /Type /Annot /Subtype /Widget "
                    "/Rect [10 40 100 60] /P 3 0 R" + da + ">>",
                    "<< /T (many) /FT /Ch /Opt [[(a) (Apple)] [(b) (Berry)]] /Type /Annot /Subtype /Widget "
                    "/Rect [110 10 190 60] /P 3 0 R" + da + ">>",
                    "<< /T (size) /FT /Btn /Ff 49152 /V /Off /Kids [11 0 R 12 0 R] >>",
                    kid("S", 120), kid("L", 150)},
                   "[5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R]", "[5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 11 0 R 12 0 R]");
}

// The form with the appearances its states had (97 on: a filled square,
// 98 off: nothing) appended as an update.
std::string WithStateStreams(std::string APdf) {
    // Fills a black square from 2 to 12 both ways, inside the 14 point box. At 72 dpi that is
    // about 100 dark pixels, far above the margin of 20 the fill test asks for.
    const std::string on = "q 0 g 2 2 10 10 re f Q";
    std::string update = "97 0 obj\n<< /Subtype /Form /BBox [0 0 14 14] /Length " + std::to_string(on.size()) +
                         " >>\nstream\n" + on + "\nendstream\nendobj\n";
    // The cross-reference table needs the byte offset of each object, so the size is taken just
    // before the object is appended. Anything put between the two would make the entry point to
    // the wrong place.
    const size_t at97 = APdf.size();
    APdf += update;
    const size_t at98 = APdf.size();
    APdf += "98 0 obj\n<< /Subtype /Form /BBox [0 0 14 14] /Length 0 >>\nstream\n\nendstream\nendobj\n";
    // Finds the last startxref and skips its nine letters and the line break, leaving the offset
    // of the existing table; stoul stops at the end of that line. It has to be read before the
    // update writes a startxref of its own.
    const size_t prev = std::stoul(APdf.substr(APdf.rfind("startxref") + 10));
    const size_t xref = APdf.size();
    char line[64];
    // One subsection with two entries, starting at object 97. Its offsets must follow in that
    // order.
    APdf += "xref\n97 2\n";
    // A table entry has to be exactly 20 bytes: ten digits, a space, five digits, a space, the
    // letter, then a space and a line feed. Readers find entries by multiplication, so the blank
    // before the line feed must stay.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", at97);
    APdf += line;
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", at98);
    APdf += line;
    // /Prev leads readers on to the earlier table for the objects not listed here, and /Size must
    // be greater than the highest object number, 98.
    APdf += "trailer\n<< /Size 100 /Root 1 0 R /Prev " + std::to_string(prev) + " >>\nstartxref\n" +
            std::to_string(xref) + "\n%%EOF\n";
    return APdf;
}

}  // namespace

// Compares the two readers on files neither of them made. Each file is also read after qpdf has
// rewritten it in two ways, so that the same fields are met in object streams and in plain,
// expanded form.
TEST(PDFormPeers, CorpusFormsReadAsQpdfReadsThem) {
    ORIVANT_REQUIRE_FIXTURE(::orivant::test::corpusDir());
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    int forms = 0;
    for (const fs::path& file : corpusFiles()) {
        // A cheap search of the raw bytes that spares most work. A file that holds the word only
        // inside a compressed stream is passed over.
        if (readFile(file).find("AcroForm") == std::string::npos) continue;
        // The file itself and qpdf's rewrites of it (object streams, QDF).
        const std::vector<std::vector<std::string>> variants = {
            {}, {"--object-streams=generate"}, {"--qdf", "--object-streams=disable"}};
        // Variant 0 is the corpus file as it is, with no qpdf run; the others are written to the
        // temporary directory first.
        for (size_t v = 0; v < variants.size(); ++v) {
            fs::path copy = file;
            if (v > 0) {
                // The variant number is part of the name, so the rewrites of one file do not
                // overwrite each other and the failure message tells which one differed.
                copy = dir / ("v" + std::to_string(v) + file.filename().string());
                std::vector<std::string> argv = {"qpdf"};
                argv.insert(argv.end(), variants[v].begin(), variants[v].end());
                argv.push_back(file.string());
                argv.push_back(copy.string());
                if (run(argv).exitCode > 3) continue;
            }
            TqzPDDocument doc;
            try {
                doc.LoadDocument(copy);
            } catch (const std::exception& e) {
                // A file the engine cannot open is not a form reading case.
                continue;
            }
            // Both readers get the same copy, so a change made by the rewrite itself cannot count
            // as a difference.
            EXPECT_EQ(Differences(doc, copy), "") << copy;
            // Counts a file once, by its original variant, and only when the engine found fields
            // in it.
            if (v == 0 && !doc.GetCatalog()->GetFormFields().empty()) ++forms;
        }
    }
    // Files that do not open are skipped above, so without a lower bound the test would also pass
    // if nothing had been compared.
    EXPECT_GE(forms, 5);
}

TEST(PDFormPeers, FilledValuesAsQpdfAndPdftotextSeeThem) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    ORIVANT_REQUIRE_TOOL("pdftotext");
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    TempDir dir;
    // in is the empty form, out our filled one, needs the filled one marked for new appearances,
    // and peer what qpdf draws from that.
    const fs::path in = dir / "in.pdf", out = dir / "out.pdf", needs = dir / "needs.pdf", peer = dir / "peer.pdf";
    writeFile(in, WithStateStreams(FillableForm()));
    // Rendered before filling, so that the checks at the end measure the change in each button and
    // not ink that was there already.
    const std::string before = Gray(in, dir, "before");
    {
        TqzPDDocument doc;
        doc.LoadDocument(in);
        auto fields = FieldsByName(doc);
        // Six and not seven: the two radio buttons are widgets of the one field "size". ASSERT
        // stops here because indexing the map with a missing name would give a null pointer.
        ASSERT_EQ(fields.size(), 6u);
        // The unmatched closing bracket and the backslash have to be escaped in a PDF string.
        // Written raw, the string would end early or lose a character.
        fields["name"]->SetValue("Ann (x) \\ y)");
        fields["note"]->SetValue("Tall");
        // For the check box and the radio group the value is the name of an on state: Yes belongs
        // to the box, and L to the second button.
        fields["ok"]->SetValue("Yes");
        fields["pick"]->SetValue("Green");
        // This option is a pair with export value b and text Berry, and it is set by its text.
        // What was stored is then checked by Differences, which needs both readers to agree on it.
        fields["many"]->SetValue("Berry");
        fields["size"]->SetValue("L");
        Save(doc, out);
    }
    ASSERT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0);
    {
        TqzPDDocument doc;
        doc.LoadDocument(out);
        // Reads the saved file back into a new document, so what is compared is what reached the
        // disk and not state left in memory.
        EXPECT_EQ(Differences(doc, out), "");
        const auto theirs = QpdfFields(out);
        EXPECT_EQ(theirs.at("name").value, "Ann (x) \\ y)");
        EXPECT_EQ(theirs.at("ok").value, "Yes");
        EXPECT_EQ(theirs.at("size").value, "L");
        EXPECT_EQ(theirs.at("pick").value, "Green");
        // qpdf's own appearances of the same values, for the text positions.
        FieldsByName(doc).begin()->second->SetNeedAppearances(true);
        // The flag belongs to the form, so setting it through any one field is enough, and qpdf
        // generates appearances only where it is set. It goes into a separate file, leaving out
        // with the appearances that are to be measured.
        Save(doc, needs);
    }
    // Exit code 3 means qpdf finished with warnings, which is accepted here.
    ASSERT_LE(run({"qpdf", "--generate-appearances", needs.string(), peer.string()}).exitCode, 3);
    const auto ours = WordBoxes(out), theirs = WordBoxes(peer);
    // pdftotext splits at blanks, so the first value is looked up by two of its words. Both
    // corners must lie within 2 points of qpdf's, which leaves room for small differences in
    // padding and baseline.
    for (const std::string word : {"Ann", "(x)", "Tall", "Green"}) {
        ASSERT_TRUE(ours.count(word)) << word;
        ASSERT_TRUE(theirs.count(word)) << word;
        EXPECT_NEAR(ours.at(word).first, theirs.at(word).first, 2) << word;
        EXPECT_NEAR(ours.at(word).second, theirs.at(word).second, 2) << word;
    }
    // The check box and the chosen radio button are painted on.
    const std::string after = Gray(out, dir, "after");
    // The rectangles are those of the widgets in FillableForm: the box at 10, 80 and button L at
    // 150, 100, on a page 200 points high.
    EXPECT_GT(DarkPixels(after, 10, 80, 24, 94, 200), DarkPixels(before, 10, 80, 24, 94, 200) + 20);
    EXPECT_GT(DarkPixels(after, 150, 100, 164, 114, 200), DarkPixels(before, 150, 100, 164, 114, 200) + 20);
    // Button S was not chosen and has to look exactly as before. A fill that turned on both
    // buttons would fail here.
    EXPECT_EQ(DarkPixels(after, 120, 100, 134, 114, 200), DarkPixels(before, 120, 100, 134, 114, 200));
}

// Filled values stand where the field's quadding puts them (qpdf's own
// appearances ignore /Q, so only the left-aligned one is compared with
// them); a comb field puts each character in its own cell.
TEST(PDFormPeers, FilledValuesFollowQuaddingAndCombCells) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    ORIVANT_REQUIRE_TOOL("pdftotext");
    TempDir dir;
    const fs::path in = dir / "in.pdf", out = dir / "out.pdf", needs = dir / "needs.pdf", peer = dir / "peer.pdf";
    const std::string da = " /DA (/Helv 12 Tf 0 g) ";
    // /Q 1 centres and /Q 2 aligns right; the first field has none and is left-aligned. Flag
    // 16777216 makes a comb, which takes its number of cells from /MaxLen: 120 points over 6 gives
    // 20 each.
    writeFile(in, FormPdf({"<< /T (left) /FT /Tx /Type /Annot /Subtype /Widget /Rect [10 170 190 190] /P 3 0 R" +
                               da + ">>",
                           "<< /T (centre) /FT /Tx /Q 1 /Type /Annot /Subtype /Widget /Rect [10 140 190 160] "
                           "/P 3 0 R" + da + ">>",
                           "<< /T (right) /FT /Tx /Q 2 /Type /Annot /Subtype /Widget /Rect [10 110 190 130] "
                           "/P 3 0 R" + da + ">>",
                           "<< /T (comb) /FT /Tx /Ff 16777216 /MaxLen 6 /Type /Annot /Subtype /Widget "
                           "/Rect [10 70 130 90] /P 3 0 R" + da + ">>"}));
    {
        TqzPDDocument doc;
        doc.LoadDocument(in);
        auto fields = FieldsByName(doc);
        fields["left"]->SetValue("Lefty");
        fields["centre"]->SetValue("Middle");
        fields["right"]->SetValue("Righty");
        fields["comb"]->SetValue("ABCDEF");
        Save(doc, out);
        // Set after out has been written, so that out keeps its own appearances while needs, from
        // the same open document, is marked for qpdf to redraw.
        fields["left"]->SetNeedAppearances(true);
        Save(doc, needs);
    }
    ASSERT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0);
    ASSERT_LE(run({"qpdf", "--generate-appearances", needs.string(), peer.string()}).exitCode, 3);
    const auto theirs = WordBoxes(peer);
    ASSERT_TRUE(theirs.count("Lefty"));
    // Each word's left and right edges.
    std::map<std::string, std::pair<double, double>> ours;
    const std::string html = run({"pdftotext", "-bbox", out.string(), "-"}).out;
    // Unlike WordBoxes this takes xMin and xMax, since centring and right alignment cannot be
    // judged from the left edge alone.
    const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="[0-9.]+" xMax="([0-9.]+)"[^>]*>([^<]*)</word>)re");
    for (std::sregex_iterator it(html.begin(), html.end(), word), end; it != end; ++it)
        ours.emplace((*it)[3], std::make_pair(std::stod((*it)[1]), std::stod((*it)[2])));
    // The comb letters are expected as six separate words. pdftotext joins letters that stand
    // close together, so finding each alone already shows that they were spread out; the HTML is
    // printed when one is missing.
    for (const std::string w : {"Lefty", "Middle", "Righty", "A", "B", "C", "D", "E", "F"})
        ASSERT_TRUE(ours.count(w)) << w << html;
    EXPECT_NEAR(ours["Lefty"].first, theirs.at("Lefty").first, 2);
    // The field runs from 10 to 190, so its middle is 100. The right-aligned word should end at
    // 188, which is the right edge less 2 points of padding.
    EXPECT_NEAR((ours["Middle"].first + ours["Middle"].second) / 2, 100, 1.5);
    EXPECT_NEAR(ours["Righty"].second, 188, 1.5);
    // Six cells of 20 points from x = 10, each letter centred in its own.
    for (char c = 'A'; c <= 'F'; ++c) {
        // For C the expected centre is 10 + 40 + 10 = 60. The letters differ in width, so the
        // middle is compared and not an edge.
        const auto& [l, r] = ours[std::string(1, c)];
        EXPECT_NEAR((l + r) / 2, 10 + 20.0 * (c - 'A') + 10, 1.5) << c;
    }
}

// Covers the stored value alone; how such text is drawn is tested separately below.
TEST(PDFormPeers, PersianValueKeptAsUnicode) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    const fs::path in = dir / "in.pdf", out = dir / "out.pdf";
    writeFile(in, FormPdf({"<< /T (name) /FT /Tx /Subtype /Widget /Rect [10 10 190 30] /DA (/Helv 12 Tf 0 g) >>"}));
    TqzPDDocument doc;
    doc.LoadDocument(in);
    // The value is passed as UTF-8: four Arabic letters followed by ASCII brackets, so one string
    // mixes characters outside the PDF single-byte encoding with ones that need care in a literal.
    FieldsByName(doc)["name"]->SetValue("\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 (1)");
    Save(doc, out);
    EXPECT_EQ(QpdfFields(out).at("name").value, "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 (1)");
    EXPECT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0);
}

// Values outside WinAnsi are drawn in fonts that have their characters,
// embedded as subsets with ToUnicode maps, and shaped: pdftotext gives each
// value back, pdftoppm and mutool draw it as hb-view draws it in the face
// that was embedded (the Persian value joined and right to left: hb-view
// without shaping is far off), and no "?" stands in for a character.
TEST(PDFormPeers, ValuesOutsideWinAnsiDrawnInFontsThatHaveThem) {
    for (const char* tool : {"qpdf", "pdftotext", "pdftoppm", "pdffonts", "hb-view", "mutool", "fc-match"})
        if (!haveTool(tool)) GTEST_SKIP() << tool << " missing";
    // One script for each thing that can go wrong: Russian and Greek need other glyphs, Persian
    // needs joining and right-to-left order, Chinese needs a large font. Greek goes through a
    // multi-line field so that layout path is covered too.
    const struct {
        const char* what;
        std::u16string value;
        bool multiLine;
    } cases[] = {
        {"Russian", u"Привет мир", false},
        {"Persian", u"سلام دنیای زیبا", false},
        {"Greek", u"Γειά σου κόσμε", true},
        {"Chinese", u"你好世界", false},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path in = dir / "in.pdf", out = dir / (std::string(c.what) + ".pdf");
        // Flag 4096 marks a text field as multi-line. The /DA font stays Helvetica, which has none
        // of these characters, so another font must be found for the drawing.
        writeFile(in, FormPdf({"<< /T (v) /FT /Tx /Subtype /Widget /Rect [10 80 190 120] /P 3 0 R " +
                               std::string(c.multiLine ? "/Ff 4096 " : "") + "/DA (/Helv 14 Tf 0 g) >>"}));
        {
            TqzPDDocument doc;
            doc.LoadDocument(in);
            FieldsByName(doc)["v"]->SetValue(utf8(c.value));
            Save(doc, out);
        }
        auto check = run({"qpdf", "--check", out.string()});
        EXPECT_EQ(check.exitCode, 0) << check.out;
        EXPECT_EQ(QpdfFields(out).at("v").value, utf8(c.value));
        // The page's text is the value, in reading order.
        auto text = run({"pdftotext", "-f", "1", "-l", "1", "-raw", "-enc", "UTF-8", out.string(), "-"});
        // Removes the directional marks U+202A to U+202E, in UTF-8 the bytes E2 80 AA to E2 80 AE,
        // which pdftotext puts round right-to-left text. They are not part of the value and would
        // break the comparison.
        std::string got = std::regex_replace(text.out, std::regex("\xE2\x80[\xAA-\xAE]"), "");
        while (!got.empty() && (got.back() == '\n' || got.back() == '\f' || got.back() == ' ')) got.pop_back();
        EXPECT_EQ(got, utf8(c.value));
        EXPECT_EQ(got.find('?'), std::string::npos);
        // One font draws it, embedded; its face is the one hb-view uses.
        std::string face;
        for (const auto& [name, embedded] : PdfFonts(out)) {
            // The form's own Helvetica is listed as well, but it is a standard font that needs no
            // embedding and does not draw this value.
            if (name.find("Helvetica") != std::string::npos) continue;
            EXPECT_TRUE(embedded) << name;
            // A subset's name has a tag in front, as in ABCDEF+SomeFace, and what follows the plus
            // is the face. Without a plus, find gives npos, adding 1 wraps to 0, and the whole
            // name is kept.
            face = name.substr(name.find('+') + 1);
        }
        ASSERT_FALSE(face.empty()) << run({"pdffonts", out.string()}).out;
        // By its PostScript name, else (a family name written as the name)
        // by its family.
        auto where = run({"fc-match", "-f", "%{file}|%{index}|%{postscriptname}", ":postscriptname=" + face});
        // fc-match answers with its nearest font even when nothing matches, so the PostScript name
        // it returns is compared with the one asked for before the result is used.
        if (where.out.substr(where.out.rfind('|') + 1) != face)
            where = run({"fc-match", "-f", "%{file}|%{index}|", face});
        // The answer is file, bar, index, bar. The text up to the first bar is the path, and atoi
        // stops at the second bar. The index matters for collections, where one file holds several
        // faces.
        const size_t bar = where.out.find('|');
        ASSERT_NE(bar, std::string::npos) << face;
        const std::string file = where.out.substr(0, bar);
        const int index = std::atoi(where.out.c_str() + bar + 1);
        // Both at four times the size, compared by their ink: hinting and
        // anti-aliasing of the two differ by a few dB, the same text drawn
        // as "?" marks (or, for Persian, unshaped) lies near 10 dB.
        const QImage peer = HbView(file, index, 56, c.value);
        // 288 dpi is four times 72, and hb-view draws at 56, four times the field's 14 points, so
        // both images show the text at one scale.
        const QImage poppler = PopplerGray(out, {}, 288);
        EXPECT_GE(InkPsnr(poppler, peer), 20) << "pdftoppm against hb-view in " << face;
        const fs::path mu = dir / (std::string(c.what) + "-mu.png");
        ASSERT_EQ(run({"mutool", "draw", "-q", "-r", "288", "-c", "gray", "-o", mu.string(), out.string(), "1"}).exitCode,
                  0);
        // Converted to 8-bit gray to have the same pixel format as the other images before they
        // are compared.
        const QImage mutool = QImage(QString::fromStdString(mu.string())).convertToFormat(QImage::Format_Grayscale8);
        EXPECT_GE(InkPsnr(mutool, peer), 20) << "mutool against hb-view in " << face;
        // A control for the limit used above: Persian drawn without shaping must stay below 15 dB.
        // If it came close to 20, passing the earlier checks would prove nothing about joined
        // letters.
        if (std::string(c.what) == "Persian")
            EXPECT_LT(InkPsnr(poppler, HbView(file, index, 56, c.value, "--shapers=fallback")), 15)
                << "unshaped Persian is as near";
    }
}

// Follows new fields through their whole life: built in memory, added to a file with no form,
// saved, read by qpdf, painted by two renderers, filled by another program and finally removed.
TEST(PDFormPeers, NewFieldsOfEveryKindRenderFillAndGo) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    ORIVANT_REQUIRE_TOOL("mutool");
    TempDir dir;
    const fs::path in = dir / "in.pdf", out = dir / "out.pdf";
    {
        // Two pages, no form yet.
        pdf::PdfBuilder b;
        b.objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
        b.objects[2] = "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>";
        b.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] >>";
        b.objects[4] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] >>";
        writeFile(in, b.build());
    }
    {
        TqzPDDocument doc;
        doc.LoadDocument(in);
        TqzPDColorValue black, white;
        black.ColorSpace = white.ColorSpace = TqzPDColorSpaceType::csDeviceRGB;
        white.Value = {1, 1, 1, 0};
        // Gives the shared look to each field. Rectangles here are left, top, right, bottom with y
        // counted down from the page's top, so a top of 20 on the 400 point page is y 380 in the
        // file.
        const auto setUp = [&](TqzPDFormField& AField, const char* AName, double ATop) {
            AField.SetFieldName(AName);
            AField.SetRect(TqzPDRect(20, ATop, 200, ATop + 24));
            AField.SetFont(TqzFont("Helvetica", 12, 0, 0));
            AField.SetBorderColor(black);
            AField.SetBackGroundColor(white);
        };
        TqzPDFormTextField text;
        setUp(text, "text", 20);
        text.SetValue("Typed (here)");
        TqzPDFormCheckBox check;
        setUp(check, "check", 60);
        // Replaces the wide rectangle from setUp with a square of 20 points. The pixel check on
        // the check mark below depends on these numbers.
        check.SetRect(TqzPDRect(20, 60, 40, 80));
        check.SetIsChecked(true);
        TqzPDFormPushButton push;
        setUp(push, "push", 100);
        push.SetNormalCaption("Press");
        TqzPDFormComboBox combo;
        setUp(combo, "combo", 140);
        combo.OptionTexts() = {"One", "Two"};
        combo.SetValue("Two");
        TqzPDFormListBox list;
        setUp(list, "list", 180);
        // Given out of order on purpose. With sorting turned on, the saved options must read A, B,
        // C.
        list.OptionTexts() = {"C", "A", "B"};
        list.SetIsSortedList(true);
        list.SetValue("A");
        TqzPDFormRadioButton radio;
        setUp(radio, "radio", 220);
        // Each button has its own rectangle, left at x 20 and right at x 60, both 20 points
        // square. They are the same size so that their ink can be compared directly later.
        for (const char* v : {"left", "right"}) {
            auto item = std::make_unique<TqzPDRadioItem>();
            item->SetValue(v);
            const double x = v[0] == 'l' ? 20 : 60;
            item->SetRect(TqzPDRect(x, 220, x + 20, 240));
            item->SetBorderColor(black);
            // The group takes ownership of the item, so it has to be fully set up before this
            // call.
            radio.AddRadioItem(std::move(item));
        }
        // The index counts from zero, so 1 chooses the button named right. It is set after both
        // items are in the group.
        radio.SetSelectedItemIndex(1);
        radio.SetAtleastOneSelectedItem(true);
        TqzPDSignatureField sig;
        setUp(sig, "sig", 20);
        // The element type is spelled out because pointers to different field classes would not
        // deduce to one list type. The signature field goes to page 2, which lets the page numbers
        // qpdf reports be checked.
        for (TqzPDFormField* f : std::initializer_list<TqzPDFormField*>{&text, &check, &push, &combo, &list, &radio})
            doc.AddFormField(*f, 1);
        doc.AddFormField(sig, 2);
        // No certificate: the document is saved unsigned.
        EXPECT_FALSE(doc.GetBaseDoc()->GetSignDoc());
        EXPECT_EQ(doc.GetPage(1)->GetFormFieldCount(), 6);  // the radio group counts once
        EXPECT_NE(doc.GetPage(1)->GetFormField("radio"), nullptr);
        Save(doc, out);
    }
    ASSERT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0);
    const auto fields = QpdfFields(out);
    const std::map<std::string, std::pair<std::string, int>> expected = {
        {"text", {"Tx", 1}}, {"check", {"Btn", 1}}, {"push", {"Btn", 1}}, {"combo", {"Ch", 1}},
        {"list", {"Ch", 1}}, {"radio", {"Btn", 1}}, {"sig", {"Sig", 2}}};
    for (const auto& [name, kind] : expected) {
        // ASSERT, because at() below would throw for a name that is not there.
        ASSERT_TRUE(fields.count(name)) << name;
        EXPECT_EQ(fields.at(name).type, kind.first) << name;
        EXPECT_EQ(fields.at(name).page, kind.second) << name;
    }
    EXPECT_EQ(fields.at("text").value, "Typed (here)");
    // No state name was given for this box, only that it is checked, and the name it gets is Yes.
    EXPECT_EQ(fields.at("check").value, "Yes");
    EXPECT_EQ(fields.at("radio").value, "right");
    EXPECT_EQ(fields.at("list").choices, (std::vector<std::string>{"A", "B", "C"}));
    // 0x80000 is the sort flag by itself. A combo flag here would mean the list box had been
    // written as the wrong kind of choice field.
    EXPECT_EQ(fields.at("list").flags, 0x80000);
    {
        TqzPDDocument doc;
        doc.LoadDocument(out);
        EXPECT_EQ(Differences(doc, out), "");
    }

    // Both renderers paint the new widgets: the text, and (mutool, whose
    // standard fonts are built in, where pdftoppm depends on the fonts the
    // machine has) the check mark and the on radio button.
    const std::string page = Gray(out, dir, "ours");
    // The text field spans 20 to 44 from the top, which is y 356 to 380 from the bottom. The count
    // starts 2 points in from the left, clear of the vertical border line.
    EXPECT_GT(DarkPixels(page, 22, 400 - 44, 120, 400 - 20, 400), 30);
    const fs::path mu = dir / "mu.pgm";
    ASSERT_EQ(run({"mutool", "draw", "-q", "-r", "72", "-c", "gray", "-o", mu.string(), out.string(), "1"}).exitCode, 0);
    const std::string muPage = readFile(mu);
    EXPECT_GT(DarkPixels(muPage, 22, 400 - 44, 120, 400 - 20, 400), 30);
    // The inside of the check box, drawn in by 1 or 2 points on each side to leave most of the
    // border out of the count.
    EXPECT_GT(DarkPixels(muPage, 22, 400 - 79, 38, 400 - 61, 400), 10);
    // Compares the chosen button with the other one over areas of equal size and place. Whatever
    // border falls inside counts on both sides, so a surplus of more than 10 pixels has to come
    // from the on mark.
    EXPECT_GT(DarkPixels(muPage, 62, 400 - 239, 78, 400 - 221, 400),
              DarkPixels(muPage, 22, 400 - 239, 38, 400 - 221, 400) + 10);

    // pdftk fills the new text field.
    if (haveTool("pdftk")) {
        const fs::path fdf = dir / "data.fdf", filled = dir / "filled.pdf";
        // A minimal FDF file: a header, one object with the field's name and new value, and a
        // trailer pointing to it. pdftk matches the field by /T.
        writeFile(fdf, "%FDF-1.2\n1 0 obj\n<< /FDF << /Fields [<< /T (text) /V (From pdftk) >>] >> >>\nendobj\n"
                       "trailer\n<< /Root 1 0 R >>\n%%EOF\n");
        ASSERT_EQ(run({"pdftk", out.string(), "fill_form", fdf.string(), "output", filled.string()}).exitCode, 0);
        EXPECT_EQ(QpdfFields(filled).at("text").value, "From pdftk");
    }

    // Removal takes a field out of /Fields and /Annots, its widgets too.
    const fs::path removed = dir / "removed.pdf";
    {
        TqzPDDocument doc;
        doc.LoadDocument(out);
        TqzPDPage* p = doc.GetPage(1);
        // The counts are taken before anything is removed, because the later checks are
        // differences from them.
        const int32_t before = p->GetFormFieldCount();
        const size_t annots = p->GetAnnots()->size();
        auto* radio = dynamic_cast<TqzPDFormRadioButton*>(p->GetFormField("radio"));
        ASSERT_NE(radio, nullptr);
        // Read out now, since the pointer to the group should not be used once the group has been
        // removed.
        const auto widgets = static_cast<size_t>(radio->GetItemCount());
        EXPECT_GE(widgets, 2u);
        p->RemoveFormField("radio");
        p->RemoveFormField("check");
        // A name the page does not have. The count below must fall by exactly 2, so this call has
        // to change nothing and not fail.
        p->RemoveFormField("nothing");
        EXPECT_EQ(p->GetFormFieldCount(), before - 2);
        // The radio group counts once, and each of its widgets was an
        // annotation of the page.
        EXPECT_EQ(p->GetAnnots()->size(), annots - 1 - widgets);
        // Removal by position, counting from 1: this takes the text field, which was added first.
        // The saved file shows it, as text is gone and push is still there.
        p->RemoveFormField(1);
        EXPECT_EQ(p->GetFormFieldCount(), before - 3);
        Save(doc, removed);
    }
    const auto left = QpdfFields(removed);
    EXPECT_FALSE(left.count("radio"));
    EXPECT_FALSE(left.count("check"));
    EXPECT_FALSE(left.count("text"));
    EXPECT_TRUE(left.count("push"));
    EXPECT_EQ(run({"qpdf", "--check", removed.string()}).exitCode, 0);
}

// A new field turned by 90, 180 or 270 degrees stands on its given top-left
// corner: its widget rectangle is turned about it, /MK /R says the angle,
// and both renderers paint the value inside the turned rectangle, starting
// at the end the turn brings the text's start to.
TEST(PDFormPeers, TurnedNewFieldsPaintInsideTheirTurnedRectangle) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    ORIVANT_REQUIRE_TOOL("mutool");
    // One turn of the same 120 by 30 field about its corner at 150, 150. At 90 degrees the long
    // side points up, giving left 150, top 30, right 180, bottom 150, and the text starts at the
    // lower end, 90 to 150. At 180 it lies left of and above the corner and starts at the right;
    // at 270 it hangs down and starts at the top.
    struct Case {
        TqzFieldOrientation orientation;
        int angle;
        double rect[4];   // left, top, right, bottom; y from the top
        double start[4];  // the half of it the text starts in
    };
    // Given: left 150, top 150, 120 wide, 30 high.
    const Case cases[] = {
        {TqzFieldOrientation::ffo0, 0, {150, 150, 270, 180}, {150, 150, 210, 180}},
        {TqzFieldOrientation::ffo90, 90, {150, 30, 180, 150}, {150, 90, 180, 150}},
        {TqzFieldOrientation::ffo180, 180, {30, 120, 150, 150}, {90, 120, 150, 150}},
        {TqzFieldOrientation::ffo270, 270, {120, 150, 150, 270}, {120, 150, 150, 210}},
    };
    // The page is square, so one constant serves for width, height and the change from top-based
    // to bottom-based y.
    constexpr double kPage = 300;
    TempDir dir;
    const fs::path in = dir / "in.pdf";
    {
        pdf::PdfBuilder b;
        b.objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
        b.objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
        b.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>";
        writeFile(in, b.build());
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        const fs::path out = dir / ("turned" + std::to_string(c.angle) + ".pdf");
        {
            TqzPDDocument doc;
            doc.LoadDocument(in);
            TqzPDFormTextField text;
            text.SetFieldName("turned");
            // The rectangle is the same in each case and describes the field before turning; the
            // orientation alone decides where it ends up.
            text.SetRect(TqzPDRect(150, 150, 270, 180));
            text.SetFont(TqzFont("Helvetica", 20, 0, 0));
            text.SetOrientation(c.orientation);
            // Three M in 20 point Helvetica are about 50 points wide, and the three W used later
            // about 57. Both fit in half the field's 120 points, which the check on the starting
            // half relies on. No border is set, so the text is the only ink.
            text.SetValue("MMM");
            doc.AddFormField(text, 1);
            Save(doc, out);
        }
        ASSERT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0);
        const std::string json = run({"qpdf", "--json=2", "--json-key=acroform", out.string()}).out;
        const auto fields = QJsonDocument::fromJson(QByteArray::fromStdString(json))
                                .object().value("acroform").toObject().value("fields").toArray();
        ASSERT_EQ(fields.size(), 1);
        // The widget as qpdf reads it: its rectangle and /MK /R.
        const std::string object = fields[0].toObject().value("annotation").toObject().value("object")
                                       .toString().toStdString();
        // qpdf names the widget as a reference such as "5 0 R". The part before the first blank is
        // the object number for the command line, while the whole reference is needed for the key
        // below.
        const std::string number = object.substr(0, object.find(' '));
        const auto objects = QJsonDocument::fromJson(QByteArray::fromStdString(
            run({"qpdf", "--json=2", "--json-key=qpdf", "--json-object=" + number, out.string()}).out))
                                 .object().value("qpdf").toArray();
        // The "qpdf" entry is an array of two: general data about the file first, then the map of
        // objects, with keys like "obj:5 0 R".
        ASSERT_EQ(objects.size(), 2);
        const QJsonObject widget =
            objects[1].toObject().value(QString::fromStdString("obj:" + object)).toObject().value("value").toObject();
        // The default of -1 tells a missing /R from an angle of 0, so the unturned field too must
        // have its angle written.
        EXPECT_EQ(widget.value("/MK").toObject().value("/R").toInt(-1), c.angle);
        const QJsonArray rect = widget.value("/Rect").toArray();
        ASSERT_EQ(rect.size(), 4);
        // A /Rect in the file is left, bottom, right, top measured from the page's bottom. For 90
        // degrees the expected numbers are 150, 300 - 150 = 150, 180 and 300 - 30 = 270.
        EXPECT_DOUBLE_EQ(rect[0].toDouble(), c.rect[0]);
        EXPECT_DOUBLE_EQ(rect[1].toDouble(), kPage - c.rect[3]);
        EXPECT_DOUBLE_EQ(rect[2].toDouble(), c.rect[2]);
        EXPECT_DOUBLE_EQ(rect[3].toDouble(), kPage - c.rect[1]);
        // Filled again after loading, the rebuilt appearance turns the same way.
        const fs::path refilled = dir / ("refilled" + std::to_string(c.angle) + ".pdf");
        {
            TqzPDDocument doc;
            doc.LoadDocument(out);
            TqzPDFormField* f = FieldsByName(doc).at("turned");
            // The orientation has to survive loading, because the new appearance made by SetValue
            // depends on it.
            EXPECT_EQ(f->GetOrientation(), c.orientation);
            f->SetValue("WWW");
            Save(doc, refilled);
        }

        // Collects four pictures for each angle: the first save and the refilled file, each by
        // mutool and by pdftoppm. They go through the same checks.
        std::vector<std::string> pages;
        for (const fs::path& file : {out, refilled}) {
            const std::string stem = file.stem().string();
            const fs::path mu = dir / (stem + ".pgm");
            ASSERT_EQ(run({"mutool", "draw", "-q", "-r", "72", "-c", "gray", "-o", mu.string(), file.string(), "1"})
                          .exitCode,
                      0);
            pages.push_back(readFile(mu));
            pages.push_back(Gray(file, dir, "pp" + stem));
        }
        for (const std::string& page : pages) {
            // Counting the whole page first lets the next check demand equality: if inside equals
            // all, no ink lies outside the turned rectangle. The lower bound rules out an empty
            // page, which would also be equal.
            const int all = DarkPixels(page, 0, 0, kPage, kPage, kPage);
            const int inside = DarkPixels(page, c.rect[0], kPage - c.rect[3], c.rect[2], kPage - c.rect[1], kPage);
            const int start = DarkPixels(page, c.start[0], kPage - c.start[3], c.start[2], kPage - c.start[1], kPage);
            EXPECT_GT(all, 100);
            EXPECT_EQ(inside, all);
            // At least nine tenths of the ink must be in the starting half. Text turned to the
            // right angle but running from the wrong end would fail here while passing the check
            // before it.
            EXPECT_GT(start, (all * 9) / 10);
        }
    }
}

// Appearance text is written as WinAnsi bytes: when the /DA font cannot
// show them (composite, symbol), the value is drawn in a simple Helvetica
// of the form's instead, and the field says which; pdftotext reads the
// value back either way.
TEST(PDFormPeers, FontsThatCannotShowTheTextFallBackToHelvetica) {
    ORIVANT_REQUIRE_TOOL("pdftotext");
    // A composite font with Identity-H encoding reads the string as two-byte codes, so text
    // written one byte per character would come out as the wrong glyphs.
    const std::string type0 =
        "<< /Type /Font /Subtype /Type0 /BaseFont /Arial /Encoding /Identity-H /DescendantFonts [<< /Type /Font "
        "/Subtype /CIDFontType2 /BaseFont /Arial /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
        "/Supplement 0 >> /FontDescriptor << /Type /FontDescriptor /FontName /Arial /Flags 32 /FontBBox [0 0 1000 "
        "1000] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >> >>] >>";
    const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    const std::string symbol = "<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>";
    // A form whose field asks for font F0, with or without a font already named Helv, and the
    // resource name the field should report. When Helv is itself composite it cannot be used and
    // its name is taken, so the new font becomes Helv1. With a simple F0 nothing is replaced and
    // the name is empty.
    struct Case {
        const char* label;
        std::string f0, helv;  // the /DR entries F0 (the /DA font) and Helv ("" none)
        std::string fallback;
    };
    const Case cases[] = {
        {"Type0, the form's Helv", type0, helvetica, "Helv"},
        {"Type0, no Helv", type0, "", "Helv"},
        {"Type0, Helv Type0 too", type0, type0, "Helv1"},
        {"Symbol", symbol, helvetica, "Helv"},
        {"simple", helvetica, type0, ""},
    };
    TempDir dir;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        pdf::PdfBuilder b;
        // The field is object 5, F0 object 6 and Helv object 7. The last is named in the resources
        // only when the case has one, so there is no reference to an absent object.
        b.objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] /DR << /Font << /F0 6 0 R" +
                       std::string(c.helv.empty() ? "" : " /Helv 7 0 R") + " >> >> >> >>";
        b.objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
        b.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Annots [5 0 R] >>";
        b.objects[5] = "<< /T (name) /FT /Tx /Type /Annot /Subtype /Widget /Rect [10 150 290 180] /P 3 0 R "
                       "/DA (/F0 12 Tf 0 g) >>";
        b.objects[6] = c.f0;
        if (!c.helv.empty()) b.objects[7] = c.helv;
        const fs::path out = dir / ("out" + std::to_string(n++) + ".pdf");
        {
            auto doc = LoadBytes(b.build());
            TqzPDFormField* f = FieldsByName(*doc).at("name");
            // The value has u umlaut and sharp s, which WinAnsi can hold. The literal is split
            // before the e because e is a hex digit and would otherwise be read as part of the
            // escape.
            f->SetValue("Gr\xC3\xBC\xC3\x9F" "e (ok)");
            // Asked right after filling, before saving, since the fallback is chosen while the
            // appearance is made.
            EXPECT_EQ(f->GetFallbackFont(), c.fallback);
            // The field's /DA stays as it was.
            EXPECT_EQ(PDStringBytes(f->GetDict()->LookUp("DA")), "/F0 12 Tf 0 g");
            // A new field on that page draws in a font that shows its text too.
            TqzPDFormTextField added;
            added.SetFieldName("added");
            added.SetRect(TqzPDRect(10, 100, 290, 130));
            added.SetFont(TqzFont("Helvetica", 12, 0, 0));
            added.SetValue("Added value");
            doc->AddFormField(added, 1);
            Save(*doc, out);
        }
        const std::string text = run({"pdftotext", out.string(), "-"}).out;
        EXPECT_NE(text.find("Gr\xC3\xBC\xC3\x9F" "e (ok)"), std::string::npos) << text;
        EXPECT_NE(text.find("Added value"), std::string::npos) << text;
    }
}

namespace {

#ifdef ORIVANT_PDFFORMS
// The path of the command line tool is supplied by the build. Where it is not defined the string
// is empty, and the tests below fail with a message.
const std::string kFormsTool = ORIVANT_PDFFORMS;
#else
const std::string kFormsTool;
#endif

// qpdf's appearance state of every widget of the field, in widget order.
std::vector<std::string> QpdfWidgetStates(const fs::path& AFile, const std::string& AName, std::string& AValue) {
    // Like QpdfFields but keeps an entry for each widget, because the point is how the states are
    // spread over them. AValue receives the field's value and is left alone if no field has the
    // name.
    std::vector<std::string> out;
    const auto json = QJsonDocument::fromJson(
        QByteArray::fromStdString(run({"qpdf", "--json=2", "--json-key=acroform", AFile.string()}).out));
    for (const auto& v : json.object().value("acroform").toObject().value("fields").toArray()) {
        const QJsonObject f = v.toObject();
        if (f.value("fullname").toString().toStdString() != AName) continue;
        AValue = Unprefixed(f.value("value"));
        // The state is a name such as "/Off" and loses its slash here, so that it can be compared
        // with plain text.
        out.push_back(Unprefixed(f.value("annotation").toObject().value("appearancestate")));
    }
    return out;
}

}  // namespace

// The forms tool: a removed field leaves no trace in the file or in the
// FDF made from it; a check box with one widget per answer is set widget
// by widget, and a state none of its widgets has fails with a message.
TEST(PDFormPeers, FormsToolRemovesAndSetsWidgetStates) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    // A missing tool is a failure and not a skip, unlike the external programs. The path is tested
    // for being empty first, so exists is not asked about nothing.
    ASSERT_FALSE(kFormsTool.empty() || !fs::exists(kFormsTool)) << "orivant-pdfforms not built";
    // A widget 12 points square whose on state is named by the caller. Both states use object 9,
    // an empty stream, as the states are checked by name and not by ink.
    const auto kid = [](int ALeft, const char* AState) {
        return "<< /Type /Annot /Subtype /Widget /Parent 5 0 R /P 3 0 R /Rect [" + std::to_string(ALeft) + " 10 " +
               std::to_string(ALeft + 12) + " 22] /AS /Off /AP << /N << /" + AState + " 9 0 R /Off 9 0 R >> >> >>";
    };
    TempDir dir;
    const fs::path in = dir / "in.pdf";
    // Objects run from 5: the check box with two kids 6 and 7, the text field 8 and the stream 9.
    // The page lists the widgets 6, 7 and 8, the form the fields 5 and 8.
    writeFile(in, FormPdf({"<< /T (cb) /FT /Btn /Kids [6 0 R 7 0 R] >>", kid(10, "A"), kid(30, "B"),
                           "<< /Type /Annot /Subtype /Widget /FT /Tx /T (t) /V (secret) /P 3 0 R /Rect [10 50 110 70] >>",
                           "<< /Length 0 >>\nstream\n\nendstream"},
                          "[5 0 R 8 0 R]", "[6 0 R 7 0 R 8 0 R]"));

    const fs::path removed = dir / "removed.pdf", fdf = dir / "removed.fdf";
    CommandResult r = run({kFormsTool, in.string(), removed.string(), "--remove", "t"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(QpdfFields(removed).count("t"), 0u);
    EXPECT_EQ(QpdfFields(removed).count("cb"), 1u);
    r = run({kFormsTool, removed.string(), "--fdf", fdf.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Searched as raw bytes, so the name and the value of the removed field would be found
    // wherever they stood. The check box's name must be present, which shows that the export was
    // not simply empty.
    const std::string exported = readFile(fdf);
    EXPECT_EQ(exported.find("secret"), std::string::npos) << exported;
    EXPECT_EQ(exported.find("(t)"), std::string::npos) << exported;
    EXPECT_NE(exported.find("(cb)"), std::string::npos) << exported;
    // Asking for a field that does not exist must be reported by the exit code.
    EXPECT_NE(run({kFormsTool, in.string(), (dir / "x.pdf").string(), "--remove", "nothing"}).exitCode, 0);

    // States are listed in widget order, A then B. Setting B gives Off, B: the widget without that
    // state is turned off and does not keep its old one. Off clears both.
    const struct {
        const char* set;
        const char* value;
        std::vector<std::string> states;
    } cases[] = {{"cb=B", "B", {"Off", "B"}}, {"cb=A", "A", {"A", "Off"}}, {"cb=Off", "Off", {"Off", "Off"}}};
    for (const auto& c : cases) {
        const fs::path out = dir / "set.pdf";
        // Each case starts from the untouched input, so no result depends on the case before it,
        // and the output file is simply replaced.
        r = run({kFormsTool, in.string(), out.string(), "--set", c.set});
        ASSERT_EQ(r.exitCode, 0) << c.set << r.err;
        std::string value;
        EXPECT_EQ(QpdfWidgetStates(out, "cb", value), c.states) << c.set;
        EXPECT_EQ(value, c.value) << c.set;
        EXPECT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0) << c.set;
    }
    const fs::path refused = dir / "refused.pdf";
    r = run({kFormsTool, in.string(), refused.string(), "--set", "cb=C"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("no state \"C\""), std::string::npos) << r.err;
    // The failed command must leave no file that could be taken for a result.
    EXPECT_FALSE(fs::exists(refused));
}

// The forms tool refuses, writing nothing, a new field that would spoil the
// form: one of a name the form has (two fields every reader takes as one),
// or a rectangle with numbers no page holds (written as numbers qpdf cannot
// read).
TEST(PDFormPeers, FormsToolRefusesFieldsThatWouldSpoilTheForm) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    ASSERT_FALSE(kFormsTool.empty() || !fs::exists(kFormsTool)) << "orivant-pdfforms not built";
    TempDir dir;
    const fs::path in = dir / "in.pdf";
    writeFile(in, FormPdf({"<< /Type /Annot /Subtype /Widget /FT /Tx /T (t) /V (kept) /P 3 0 R /Rect [10 50 110 70] >>"}));
    const fs::path out = dir / "out.pdf";
    // The first two reuse the name t, once as text and once as a radio group. The others have a
    // new name but a coordinate that is huge, far below zero, infinite or not a number, each in
    // turn in a different place or form.
    const std::vector<std::vector<std::string>> refused = {
        {"--add", "text", "--name", "t", "--page", "1", "--rect", "10,10,50,20"},
        {"--add", "radio", "--name", "t", "--page", "1", "--rect", "10,10,50,20", "--value", "a,b"},
        {"--add", "text", "--name", "u", "--page", "1", "--rect", "1e308,10,50,20"},
        {"--add", "text", "--name", "u", "--page", "1", "--rect", "10,10,50,1e20"},
        {"--add", "text", "--name", "u", "--page", "1", "--rect", "10,-20000,50,20"},
        {"--add", "text", "--name", "u", "--page", "1", "--rect", "10,10,inf,20"},
        {"--add", "text", "--name", "u", "--page", "1", "--rect", "nan,10,50,20"},
    };
    for (const auto& args : refused) {
        std::vector<std::string> cmd = {kFormsTool, in.string(), out.string()};
        cmd.insert(cmd.end(), args.begin(), args.end());
        const CommandResult r = run(cmd);
        // Positions 3 and 7 of the arguments are the name and the rectangle, which is enough to
        // tell the cases apart in a message.
        EXPECT_NE(r.exitCode, 0) << args[3] << " " << args[7];
        // The same output path serves all cases, and it must still be free when the accepted field
        // is added afterwards.
        EXPECT_FALSE(fs::exists(out)) << args[3] << " " << args[7];
    }
    // What lies inside the limits is added, once.
    CommandResult r = run({kFormsTool, in.string(), out.string(), "--add", "text", "--name", "u", "--page", "1",
                           "--rect", "-10,14000,14400,20"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = run({"qpdf", "--check", out.string()});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string json = run({"qpdf", "--json=2", "--json-key=acroform", out.string()}).out;
    // Counts names in the raw JSON. QpdfFields would hide a duplicate, since its map keeps one
    // entry per name. Each search resumes one character past the last hit, so the loop moves on
    // and ends at npos.
    const auto times = [&json](const std::string& AName) {
        size_t n = 0;
        for (size_t at = 0; (at = json.find("\"fullname\": \"" + AName + "\"", at)) != std::string::npos; ++at) ++n;
        return n;
    };
    EXPECT_EQ(times("t"), 1u) << json;
    EXPECT_EQ(times("u"), 1u) << json;
}

// The forms tool sets a choice field only to what it can hold: an editable
// combo box takes typed text, a list or combo box an option's text or its
// export value (either way the export value is what qpdf reads and the
// option's text what the appearance shows), and anything else fails with a
// message and no file.
TEST(PDFormPeers, FormsToolSetsChoiceFieldsToValuesTheyHold) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    ORIVANT_REQUIRE_TOOL("pdftotext");
    ASSERT_FALSE(kFormsTool.empty() || !fs::exists(kFormsTool)) << "orivant-pdfforms not built";
    TempDir dir;
    const fs::path in = dir / "in.pdf";
    const std::string widget = "/Type /Annot /Subtype /Widget /P 3 0 R /DA (/Helv 10 Tf 0 g) ";
    // Three kinds of choice field: 393216 is combo (131072) plus editable (262144), so city takes
    // typed text; land is a list whose options pair an export value with a text; size is a combo
    // box without editing.
    writeFile(in, FormPdf({"<< /T (city) /FT /Ch /Ff 393216 /Opt [(Paris) (Rome)] /V (Paris) " + widget +
                               "/Rect [10 150 110 170] >>",
                           "<< /T (land) /FT /Ch /Opt [[(FR) (France)] [(IT) (Italy)]] /V (FR) " + widget +
                               "/Rect [10 100 110 140] >>",
                           "<< /T (size) /FT /Ch /Ff 131072 /Opt [(Small) (Large)] /V (Small) " + widget +
                               "/Rect [10 50 110 70] >>"}));
    // For land both IT and Italy must store IT and show Italy. Berlin is no option but is allowed
    // in the editable box, while Huge is refused in the plain one.
    const struct {
        const char* set;
        const char* value;  // nullptr: refused
        const char* shown;
    } cases[] = {{"city=Berlin", "Berlin", "Berlin"}, {"city=Rome", "Rome", "Rome"},
                 {"land=IT", "IT", "Italy"},          {"land=Italy", "IT", "Italy"},
                 {"land=Spain", nullptr, nullptr},    {"size=Huge", nullptr, nullptr},
                 {"size=Large", "Large", "Large"}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        // A file name for each case, so that the check for no output after a refusal cannot be
        // upset by a file an earlier case wrote.
        const fs::path out = dir / ("out" + std::to_string(n++) + ".pdf");
        const CommandResult r = run({kFormsTool, in.string(), out.string(), "--set", c.set});
        if (!c.value) {
            EXPECT_NE(r.exitCode, 0);
            EXPECT_NE(r.err.find("has no option"), std::string::npos) << r.err;
            EXPECT_FALSE(fs::exists(out));
            continue;
        }
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The field's name is what stands before the equals sign in the argument.
        const std::string name = std::string(c.set).substr(0, std::string(c.set).find('='));
        EXPECT_EQ(QpdfFields(out).at(name).value, c.value);
        EXPECT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0);
        const std::string text = run({"pdftotext", out.string(), "-"}).out;
        // pdftotext reads what the appearance draws and not the stored value, so this is the check
        // that the option's text, and not its export value, is shown.
        EXPECT_NE(text.find(c.shown), std::string::npos) << text;
    }
}
