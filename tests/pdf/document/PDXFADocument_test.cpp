// The XML form of a document: packets read from /XFA, nodes read, changed,
// renamed and deleted as xmllint's XPath finds them on the same packets,
// and the trees written back so that the saved file passes qpdf --check
// and every packet (and the whole form) parses again. Packets that are not
// XML, a single-stream /XFA and text XML cannot hold end in a clear result.

#include "../core/PDFBuilder.h"
#include "DocumentFixtures.h"
#include "PDCatalog.h"
#include "PDDocument.h"
#include "PDIndirectRef.h"
#include "PDPage.h"
#include "PDXFADocument.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace orivant::test;
namespace fs = std::filesystem;

namespace {

const std::string kPreamble =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\">";
const std::string kPostamble = "</xdp:xdp>\n";

// Two fields named Name (the second in a subform after an exclGroup), a
// draw element named like no field, and a field inside the exclGroup.
const std::string kTemplate =
    "<template xmlns=\"http://www.xfa.org/schema/xfa-template/3.0/\">\n"
    "  <subform name=\"form1\">\n"
    "    <subform name=\"page1\">\n"
    "      <field name=\"Name\"><ui><textEdit/></ui></field>\n"
    "      <exclGroup name=\"Choice\">\n"
    "        <field name=\"Yes\"><ui><checkButton shape=\"round\"/></ui></field>\n"
    "        <field name=\"No\"><ui><checkButton shape=\"round\"/></ui></field>\n"
    "      </exclGroup>\n"
    "      <draw name=\"Title\"><value><text>Hello</text></value></draw>\n"
    "      <subform name=\"more\">\n"
    "        <field name=\"Name\"><ui><textEdit/></ui></field>\n"
    "        <field name=\"City\"/>\n"
    "      </subform>\n"
    "    </subform>\n"
    "  </subform>\n"
    "</template>";

const std::string kDatasets =
    "<xfa:datasets xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\">\n"
    "  <xfa:data>\n"
    "    <form1>\n"
    "      <page1>\n"
    "        <more><Name>Carol</Name><City>Paris</City></more>\n"
    "        <Name>Alice &amp; Bob</Name>\n"
    "        <Choice>Yes</Choice>\n"
    "      </page1>\n"
    "    </form1>\n"
    "  </xfa:data>\n"
    "</xfa:datasets>";

std::string Stream(const std::string& AData) {
    return "<< /Length " + std::to_string(AData.size()) + " >>\nstream\n" + AData + "\nendstream";
}

// A one-page form: field 5 (/T (Name[0])) on the page, and /XFA as the
// array of the packets given (objects 10 on), or XFAEntry as it stands.
std::string XfaPdf(const std::vector<std::pair<std::string, std::string>>& APackets, std::string AXFAEntry = "") {
    pdf::PdfBuilder b;
    if (AXFAEntry.empty()) {
        AXFAEntry = "[";
        for (size_t i = 0; i < APackets.size(); ++i) {
            AXFAEntry += "(" + APackets[i].first + ") " + std::to_string(10 + i) + " 0 R ";
            b.objects[static_cast<int>(10 + i)] = Stream(APackets[i].second);
        }
        AXFAEntry += "]";
    } else {
        for (size_t i = 0; i < APackets.size(); ++i) b.objects[static_cast<int>(10 + i)] = Stream(APackets[i].second);
    }
    b.objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] /XFA " + AXFAEntry + " >> >>";
    b.objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    b.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R] >>";
    b.objects[5] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name[0]) /Rect [10 10 100 30] /P 3 0 R >>";
    return b.build();
}

std::vector<std::pair<std::string, std::string>> StandardPackets() {
    return {{"preamble", kPreamble}, {"template", kTemplate}, {"datasets", kDatasets}, {"postamble", kPostamble}};
}

std::string Trimmed(std::string AText) {
    while (!AText.empty() && AText.back() == '\n') AText.pop_back();
    return AText;
}

std::string XPath(const fs::path& AFile, const std::string& AExpression) {
    const CommandResult r = run({"xmllint", "--xpath", AExpression, AFile.string()});
    EXPECT_EQ(r.exitCode, 0) << AExpression << ": " << r.err;
    return Trimmed(r.out);
}

// The /XFA packets of a saved file as qpdf decodes them, by name.
std::map<std::string, std::string> QpdfPackets(const fs::path& AFile) {
    std::map<std::string, std::string> out;
    const std::string xfa = run({"qpdf", "--show-object=1", AFile.string()}).out;
    const size_t at = xfa.find("/XFA");
    EXPECT_NE(at, std::string::npos) << xfa;
    std::string rest = xfa.substr(at);
    rest = rest.substr(0, rest.find(']'));
    // Pairs of "(name) N 0 R".
    for (size_t open = rest.find('('); open != std::string::npos; open = rest.find('(', open + 1)) {
        const size_t close = rest.find(')', open);
        const std::string name = rest.substr(open + 1, close - open - 1);
        const int number = std::stoi(rest.substr(close + 1));
        out[name] =
            run({"qpdf", "--show-object=" + std::to_string(number), "--filtered-stream-data", AFile.string()}).out;
    }
    return out;
}

void Save(TqzPDDocument& ADoc, const fs::path& AFile, bool AIncremental = false) {
    TqzPDSaveFlags flags;
    flags.Full = !AIncremental;
    flags.Incremental = AIncremental;
    ADoc.SaveDocument(AFile, flags);
}

}  // namespace

// Reads agree with xmllint on the packets the file holds: the first
// element of a name in document order, its whole text, entities decoded.
TEST(PDXFADocument, ReadsAgreeWithXmllint) {
    ORIVANT_REQUIRE_TOOL("xmllint");
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    const fs::path file = dir / "xfa.pdf";
    writeFile(file, XfaPdf(StandardPackets()));
    const auto packets = QpdfPackets(file);
    ASSERT_EQ(packets.at("datasets"), kDatasets);
    const fs::path data = dir / "datasets.xml", templ = dir / "template.xml";
    writeFile(data, packets.at("datasets"));
    writeFile(templ, packets.at("template"));

    TqzPDDocument doc;
    doc.LoadDocument(file);
    TqzPDXFADocument* xfa = doc.GetCatalog()->GetPDXFADoc();
    ASSERT_NE(xfa, nullptr);
    EXPECT_EQ(doc.GetCatalog()->GetPDXFADoc(), xfa);  // made once
    for (const std::string name : {"Name", "City", "Choice", "more", "form1", "xfa:data", "Missing"})
        EXPECT_EQ(xfa->GetNodeValue(xfa->GetDataRootNode(), name),
                  XPath(data, "string((//*[name()='" + name + "'])[1])"))
            << name;
    EXPECT_EQ(xfa->GetNodeValue(xfa->GetDataRootNode(), "Name"), "Carol");
    // Names are exact: no case folding, no local-name match of a prefixed one.
    EXPECT_EQ(xfa->GetNodeValue(xfa->GetDataRootNode(), "name"), "");
    EXPECT_EQ(xfa->GetNodeValue(xfa->GetDataRootNode(), "data"), "");
    // In the template "field" elements are never walked into.
    EXPECT_EQ(xfa->GetNodeValue(xfa->GetTempRootNode(), "text"),
              XPath(templ, "string((//*[local-name()='draw']//*[local-name()='text'])[1])"));
    EXPECT_EQ(xfa->GetNodeValue(xfa->GetTempRootNode(), "textEdit"), "");
}

// Renames and deletions, saved in full and as an incremental update, as
// xmllint counts them on the saved packets; every packet and the whole
// form parse again, and qpdf --check passes.
class PDXFASave : public ::testing::TestWithParam<bool> {};

TEST_P(PDXFASave, ChangesSavedAgreeWithXmllint) {
    ORIVANT_REQUIRE_TOOL("xmllint");
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    const fs::path file = dir / "xfa.pdf", saved = dir / "saved.pdf";
    writeFile(file, XfaPdf(StandardPackets()));
    {
        TqzPDDocument doc;
        doc.LoadDocument(file);
        TqzPDXFADocument* xfa = doc.GetCatalog()->GetPDXFADoc();
        ASSERT_NE(xfa, nullptr);
        xmlNode* t = xfa->GetTempRootNode();
        xmlNode* d = xfa->GetDataRootNode();
        xfa->SetNodeName(t, "Choice", "Pick");       // the group itself
        xfa->SetNodeName(t, "Yes", "Si");            // inside the group: not reached
        xfa->SetAttributes(t, "name", "City", "Town");
        xfa->DeleteNodeInTemplate(t, "Title");       // a draw, not a field: stays
        xfa->DeleteNodeInTemplate(t, "Name");        // the first; its level ends there
        xfa->DeleteNodeInDataSets(d, "City");
        xfa->SetNodeValue(d, "Choice", "No <&> \"way\"");
        xfa->UpdateNodeAt(d, "Name", "Person", "Dora");  // in "more" (first), and page1's after it
        Save(doc, saved, GetParam());
    }
    ASSERT_EQ(run({"qpdf", "--check", saved.string()}).exitCode, 0) << run({"qpdf", "--check", saved.string()}).out;
    const auto packets = QpdfPackets(saved);
    const fs::path templ = dir / "template.xml", data = dir / "datasets.xml", whole = dir / "whole.xml";
    writeFile(templ, packets.at("template"));
    writeFile(data, packets.at("datasets"));
    writeFile(whole,
              packets.at("preamble") + packets.at("template") + packets.at("datasets") + packets.at("postamble"));
    for (const fs::path& f : {templ, data, whole})
        EXPECT_EQ(run({"xmllint", "--noout", f.string()}).exitCode, 0) << f;

    struct XPathCase {
        std::string expression, expected;
    };
    const XPathCase cases[] = {
        {"count(//*[local-name()='exclGroup'][@name='Pick'])", "1"},
        {"count(//*[@name='Choice'])", "0"},
        {"count(//*[local-name()='field'][@name='Yes'])", "1"},
        {"count(//*[@name='Si'])", "0"},
        {"count(//*[local-name()='field'][@name='Town'])", "1"},
        {"count(//*[local-name()='draw'][@name='Title'])", "1"},
        {"count(//*[local-name()='field'][@name='Name'])", "1"},
        {"string(//*[local-name()='field'][@name='Name']/../@name)", "more"},
    };
    for (const auto& c : cases) EXPECT_EQ(XPath(templ, c.expression), c.expected) << c.expression;
    const XPathCase dataCases[] = {
        {"count(//City)", "0"},
        {"string(//Choice)", "No <&> \"way\""},
        {"count(//Name)", "0"},
        {"count(//Person)", "2"},
        {"string(//more/Person)", "Dora"},
        {"string(//page1/Person)", "Dora"},
        {"name(//page1/*[2])", "Person"},  // at the place of the one it replaced
    };
    for (const auto& c : dataCases) EXPECT_EQ(XPath(data, c.expression), c.expected) << c.expression;
    // The datasets element keeps its namespace declaration and the new
    // elements take no namespace of their own.
    EXPECT_EQ(XPath(data, "namespace-uri(/*)"), "http://www.xfa.org/schema/xfa-data/1.0/");
    EXPECT_EQ(XPath(data, "namespace-uri(//Person)"), "");
    if (GetParam()) {
        EXPECT_TRUE(readFile(saved).starts_with(readFile(file)));
    }
}

INSTANTIATE_TEST_SUITE_P(FullAndIncremental, PDXFASave, ::testing::Values(false, true));

// A packet written back is the element itself: nothing cut at either end,
// and, but for the change, the same bytes as read.
TEST(PDXFADocument, WrittenPacketIsTheWholeElement) {
    auto doc = LoadBytes(XfaPdf(StandardPackets()));
    TqzPDXFADocument* xfa = doc->GetCatalog()->GetPDXFADoc();
    ASSERT_NE(xfa, nullptr);
    xfa->SetNodeName(xfa->GetTempRootNode(), "Choice", "Pick");
    doc->GetCatalog()->Update();
    std::string expected = kTemplate;
    expected.replace(expected.find("\"Choice\""), 8, "\"Pick\"");
    EXPECT_EQ(xfa->GetTemplateStream(), expected);
    EXPECT_EQ(xfa->GetDataSetStream(), kDatasets);
    // The /XFA array refers to the new streams, holding those bytes.
    const auto packets = doc->GetCatalog()->GetXFAPackets();
    ASSERT_EQ(packets.size(), 4u);
    EXPECT_EQ(packets[1].second, expected);
    EXPECT_EQ(packets[2].second, kDatasets);
    EXPECT_EQ(packets[0].second, kPreamble);
}

// Nothing changed, nothing written: the packets stay the file's objects.
TEST(PDXFADocument, UnchangedFormWritesNothing) {
    auto doc = LoadBytes(XfaPdf(StandardPackets()));
    TqzPDXFADocument* xfa = doc->GetCatalog()->GetPDXFADoc();
    ASSERT_NE(xfa, nullptr);
    EXPECT_EQ(xfa->GetNodeValue(xfa->GetDataRootNode(), "City"), "Paris");
    xfa->SetNodeValue(xfa->GetDataRootNode(), "Nothing", "x");  // no match: no change
    doc->GetCatalog()->Update();
    EXPECT_EQ(xfa->GetTemplateStream(), "");
    auto* form = static_cast<TqzPDDictionary*>(doc->GetCatalog()->GetAcroFormField());
    EXPECT_EQ(pdf::describe(static_cast<TqzPDDictionary*>(form)->LookUp("XFA")),
              "[s:preamble ref:10/0 s:template ref:11/0 s:datasets ref:12/0 s:postamble ref:13/0]");
}

// The preamble's declaration gives the packets their encoding; the
// packets are written back in it. A preamble without a declaration (the
// xdp start tag only) still gives a form.
TEST(PDXFADocument, PreambleEncoding) {
    ORIVANT_REQUIRE_TOOL("xmllint");
    const std::string latin =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\">";
    const std::string data = "<xfa:datasets xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\"><xfa:data>"
                             "<Name>Ren\xE9</Name></xfa:data></xfa:datasets>";
    auto doc = LoadBytes(XfaPdf({{"preamble", latin}, {"template", "<template/>"}, {"datasets", data}}));
    TqzPDXFADocument* xfa = doc->GetCatalog()->GetPDXFADoc();
    ASSERT_NE(xfa, nullptr);
    EXPECT_EQ(xfa->GetNodeValue(xfa->GetDataRootNode(), "Name"), "Ren\xC3\xA9");
    xfa->SetNodeValue(xfa->GetDataRootNode(), "Name", "Zo\xC3\xAB \xE2\x82\xAC");
    doc->GetCatalog()->Update();
    TempDir dir;
    writeFile(dir / "d.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + xfa->GetDataSetStream());
    EXPECT_NE(xfa->GetDataSetStream().find("Zo\xEB"), std::string::npos);
    EXPECT_EQ(XPath(dir / "d.xml", "string(//Name)"), "Zo\xC3\xAB \xE2\x82\xAC");

    const std::string bare = "<xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\">";
    auto noDecl = LoadBytes(XfaPdf({{"preamble", bare}, {"template", kTemplate}, {"datasets", kDatasets}}));
    TqzPDXFADocument* plain = noDecl->GetCatalog()->GetPDXFADoc();
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetNodeValue(plain->GetDataRootNode(), "City"), "Paris");
}

// Packets that are not XML raise ExXMLError naming the packet; forms
// without both packets, or with a single /XFA stream, give no XML form;
// text and names XML cannot hold are refused before anything changes.
TEST(PDXFADocument, BadInput) {
    const struct {
        std::string what, templ, data, message;
    } bad[] = {
        {"not XML", kTemplate, "this is < not XML", "datasets"},
        {"unclosed", "<template><field>", kDatasets, "template"},
        {"empty", kTemplate, "", "datasets"},
        {"entity", "<!DOCTYPE t [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><template>&b;</template>",
         kDatasets, "document type"},
        {"binary", std::string("\x00\x01\x02\xFF", 4), kDatasets, "template"},
    };
    for (const auto& c : bad) {
        auto doc = LoadBytes(XfaPdf({{"preamble", kPreamble}, {"template", c.templ}, {"datasets", c.data}}));
        try {
            doc->GetCatalog()->GetPDXFADoc();
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const ExXMLError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
        // Asked again: the same answer, no crash.
        EXPECT_THROW(doc->GetCatalog()->GetPDXFADoc(), ExXMLError) << c.what;
        // The document saves as it is.
        TqzPDSaveFlags flags;
        flags.Full = true;
        TqzPlatformMemoryStream out;
        EXPECT_NO_THROW(doc->SaveDocument(out, flags)) << c.what;
    }

    auto single = LoadBytes(XfaPdf({{"whole", kTemplate}}, "10 0 R"));
    EXPECT_EQ(single->GetCatalog()->GetPDXFADoc(), nullptr);
    auto noData = LoadBytes(XfaPdf({{"preamble", kPreamble}, {"template", kTemplate}}));
    EXPECT_EQ(noData->GetCatalog()->GetPDXFADoc(), nullptr);

    auto doc = LoadBytes(XfaPdf(StandardPackets()));
    TqzPDXFADocument* xfa = doc->GetCatalog()->GetPDXFADoc();
    ASSERT_NE(xfa, nullptr);
    xmlNode* d = xfa->GetDataRootNode();
    EXPECT_THROW(xfa->SetNodeValue(d, "City", "bell\x07"), ExXMLError);
    EXPECT_THROW(xfa->SetNodeValue(d, "City", "\xC3"), ExXMLError);  // cut UTF-8
    EXPECT_THROW(xfa->UpdateNodeAt(d, "City", "1st", "x"), ExXMLError);
    EXPECT_THROW(xfa->UpdateNodeAt(d, "City", "a b", "x"), ExXMLError);
    EXPECT_THROW(xfa->UpdateNodeAt(d, "City", "nope:City", "x"), ExXMLError);
    EXPECT_THROW(xfa->SetAttributes(xfa->GetTempRootNode(), "name", "City", "\x01"), ExXMLError);
    EXPECT_EQ(xfa->GetNodeValue(d, "City"), "Paris");
    // A prefix the tree declares is taken.
    xfa->UpdateNodeAt(d, "City", "xfa:City", "Lyon");
    EXPECT_EQ(xfa->GetNodeValue(d, "xfa:City"), "Lyon");
}

// A replaced element that declared its own namespace: the new one declares
// it again (the old declaration goes with the old element); a name without
// prefix under a prefixed element takes no prefix. A DOCTYPE-like text in
// a comment after the prolog is no declaration.
TEST(PDXFADocument, ReplacedElementNamespaces) {
    const std::string data = "<xfa:datasets xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\"><xfa:data>"
                             "<Own xmlns=\"urn:own\"><a>1</a></Own><!-- <!DOCTYPE x> --></xfa:data></xfa:datasets>";
    auto doc = LoadBytes(XfaPdf({{"preamble", kPreamble}, {"template", kTemplate}, {"datasets", data}}));
    TqzPDXFADocument* xfa = doc->GetCatalog()->GetPDXFADoc();
    ASSERT_NE(xfa, nullptr);
    xmlNode* d = xfa->GetDataRootNode();
    xfa->UpdateNodeAt(d, "Own", "Mine", "2");
    xfa->UpdateNodeAt(d, "xfa:data", "plain", "3");
    doc->GetCatalog()->Update();
    EXPECT_EQ(xfa->GetDataSetStream(),
              "<xfa:datasets xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\"><plain>3</plain></xfa:datasets>");
    auto again = LoadBytes(XfaPdf({{"preamble", kPreamble}, {"template", kTemplate}, {"datasets", data}}));
    TqzPDXFADocument* x2 = again->GetCatalog()->GetPDXFADoc();
    x2->UpdateNodeAt(x2->GetDataRootNode(), "Own", "Mine", "2");
    again->GetCatalog()->Update();
    EXPECT_NE(x2->GetDataSetStream().find("<Mine xmlns=\"urn:own\">2</Mine>"), std::string::npos)
        << x2->GetDataSetStream();
}

// A single-stream /XFA has no packets to write into: Update writes
// nothing, and an /XFA removed after a change is not brought back.
TEST(PDXFADocument, UpdateWithoutArray) {
    auto doc = LoadBytes(XfaPdf(StandardPackets()));
    TqzPDXFADocument* xfa = doc->GetCatalog()->GetPDXFADoc();
    ASSERT_NE(xfa, nullptr);
    xfa->SetNodeValue(xfa->GetDataRootNode(), "City", "Rome");
    doc->GetCatalog()->RemoveXFA();
    doc->GetCatalog()->Update();
    auto* form = static_cast<TqzPDDictionary*>(doc->GetCatalog()->GetAcroFormField());
    EXPECT_EQ(form->LookUp("XFA"), nullptr);

    // Made over an array, then /XFA replaced by one stream: nothing written.
    auto other = LoadBytes(XfaPdf(StandardPackets()));
    TqzPDXFADocument* x2 = other->GetCatalog()->GetPDXFADoc();
    ASSERT_NE(x2, nullptr);
    x2->SetNodeValue(x2->GetDataRootNode(), "City", "Rome");
    auto* form2 = static_cast<TqzPDDictionary*>(other->GetCatalog()->GetAcroFormField());
    form2->SetKeyValue("XFA", std::make_unique<TqzPDIndirectRef>(11, 0));
    other->GetCatalog()->Update();
    EXPECT_EQ(pdf::describe(form2->LookUp("XFA")), "stream<<Length=i:" + std::to_string(kTemplate.size()) + ">>");
}

// Removing a field by name takes its node, named before the first "[",
// out of the template and the data (the first of each per level).
TEST(PDXFADocument, RemovedFieldLeavesTheForm) {
    auto doc = LoadBytes(XfaPdf(StandardPackets()));
    TqzPDPage* page = doc->GetPage(1);
    ASSERT_EQ(page->GetFormFieldCount(), 1);
    page->RemoveFormField("Name[0]");
    EXPECT_EQ(page->GetFormFieldCount(), 0);
    TqzPDXFADocument* xfa = doc->GetCatalog()->GetPDXFADoc();
    ASSERT_NE(xfa, nullptr);
    doc->GetCatalog()->Update();
    const std::string templ = xfa->GetTemplateStream();
    EXPECT_EQ(templ.find("<field name=\"Name\"><ui><textEdit/></ui></field>\n      <exclGroup"), std::string::npos);
    EXPECT_NE(templ.find("<subform name=\"more\">\n        <field name=\"Name\">"), std::string::npos);
    // In the data the first Name (inside "more") goes, and page1's level
    // goes on to its own Name.
    EXPECT_EQ(xfa->GetDataSetStream().find("<Name>"), std::string::npos);

    // A form whose XML cannot be read: the field goes all the same.
    auto broken = LoadBytes(XfaPdf({{"preamble", kPreamble}, {"template", "<x"}, {"datasets", kDatasets}}));
    broken->GetPage(1)->RemoveFormField("Name[0]");
    EXPECT_EQ(broken->GetPage(1)->GetFormFieldCount(), 0);
}
