// Form fields and the XML form: the field an XFA field node describes by
// its "ui" children, and the XML form a field reaches through GetXFA.

#include "../core/PDFBuilder.h"
#include "DocumentFixtures.h"
#include "PDCatalog.h"
#include "PDCheckBoxField.h"
#include "PDComboBoxField.h"
#include "PDFormField.h"
#include "PDListBoxField.h"
#include "PDPushButtonField.h"
#include "PDRadioButtonField.h"
#include "PDTextField.h"
#include "PDXFADocument.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <gtest/gtest.h>

#include <optional>

using namespace orivant::test;

namespace {

// Owns one parsed libxml2 document for as long as the object lives. The nodes Root() hands out
// belong to that document, so an XmlDoc has to outlive every node pointer taken from it.
struct XmlDoc {
    // The length is passed along, so the parser does not rely on a terminating zero.
    // XML_PARSE_NONET keeps it from fetching anything over the network. Text that does not parse
    // leaves Doc null, which Root() then passes on as a null node.
    explicit XmlDoc(const std::string& AText)
        : Doc(xmlReadMemory(AText.data(), static_cast<int>(AText.size()), "field.xml", nullptr, XML_PARSE_NONET)) {}
    ~XmlDoc() { xmlFreeDoc(Doc); }
    xmlNode* Root() const { return Doc ? xmlDocGetRootElement(Doc) : nullptr; }
    xmlDoc* Doc;
};

// Wraps the data as a PDF stream object. /Length counts the data alone, not the line break before
// "endstream": the postamble "</xdp:xdp>\n" gives /Length 11.
std::string Stream(const std::string& AData) {
    return "<< /Length " + std::to_string(AData.size()) + " >>\nstream\n" + AData + "\nendstream";
}

// A one-page form with a text field 5 and /XFA as the packets given.
std::string XfaForm(const std::string& ATemplate, const std::string& ADatasets) {
    pdf::PdfBuilder b;
    // /XFA alternates packet names with stream references, and the packets are read joined in this
    // order. Numbers 10 to 13 must match the objects filled in below, and 5 has to stand both here
    // and in the page's /Annots, since one dictionary is field and widget at once.
    b.objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] /XFA [(preamble) 10 0 R (template) "
                   "11 0 R (datasets) 12 0 R (postamble) 13 0 R] >> >>";
    b.objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    b.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R] >>";
    b.objects[5] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /Rect [10 10 100 30] /P 3 0 R >>";
    // Opens the xdp root element that only object 13 closes, so neither stream is well-formed by
    // itself; the four have to be joined before parsing.
    b.objects[10] = Stream("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\">");
    b.objects[11] = Stream(ATemplate);
    b.objects[12] = Stream(ADatasets);
    b.objects[13] = Stream("</xdp:xdp>\n");
    return b.build();
}

}  // namespace

// Runs each XML snippet through the factory and checks three things: whether a field comes back at
// all, its reported type, and its actual class.
TEST(PDFormFieldXFA, KindOfAFieldNode) {
    const struct {
        const char* xml;
        std::optional<TqzFormFieldType> kind;  // none: no field
    } cases[] = {
        {"<field name='a'><ui><button/></ui></field>", TqzFormFieldType::ftButton},
        {"<field name='a'><ui><checkButton shape='square'/></ui></field>", TqzFormFieldType::ftCheckBox},
        {"<field name='a'><ui><checkButton shape='round'/></ui></field>", TqzFormFieldType::ftRadio},
        {"<field name='a'><ui><checkButton shape='diamond'/></ui></field>", std::nullopt},
        {"<field name='a'><ui><checkButton/></ui></field>", std::nullopt},
        {"<field name='a'><ui><choiceList open='onEntry'/></ui></field>", TqzFormFieldType::ftComboBox},
        {"<field name='a'><ui><choiceList open='always'/></ui></field>", TqzFormFieldType::ftListBox},
        {"<field name='a'><ui><choiceList open='userControl'/></ui></field>", std::nullopt},
        {"<field name='a'><ui><choiceList/></ui></field>", std::nullopt},
        {"<field name='a'><ui><textEdit/></ui></field>", TqzFormFieldType::ftText},
        {"<field name='a'><ui><passwordEdit/></ui></field>", TqzFormFieldType::ftText},
        {"<field name='a'><ui><imageEdit/></ui></field>", std::nullopt},
        // The last match decides; an element that matches nothing changes nothing.
        {"<field name='a'><ui><textEdit/><button/></ui></field>", TqzFormFieldType::ftButton},
        {"<field name='a'><ui><button/><checkButton shape='x'/></ui></field>", TqzFormFieldType::ftButton},
        {"<field name='a'><ui><button/></ui><ui><choiceList open='always'/></ui></field>",
         TqzFormFieldType::ftListBox},
        // Only "ui" children are read, and only elements in them.
        {"<field name='a'><button/><value><ui><textEdit/></ui></value></field>", std::nullopt},
        {"<field name='a'><ui>text<!-- comment --><?pi x?></ui></field>", std::nullopt},
        {"<field name='a'/>", std::nullopt},
        // A node without a name attribute, or in a namespace, is read the same.
        {"<field><ui><textEdit/></ui></field>", TqzFormFieldType::ftText},
        {"<t:field xmlns:t='http://www.xfa.org/schema/xfa-template/3.0/'><t:ui><t:checkButton shape='round'/>"
         "</t:ui></t:field>",
         TqzFormFieldType::ftRadio},
    };
    // The same record goes in with every snippet. Its name "form1.a" differs from the "a" in the
    // XML, so the checks below show that the field's name comes from the record and not from the
    // node's attribute.
    TqzFormFieldVals rec;
    rec.FieldName = "form1.a";
    rec.FfFlag = 7;
    for (const auto& c : cases) {
        // Declared before the field, so it is destroyed after it and the node stays valid for the
        // field's whole life.
        XmlDoc xml(c.xml);
        ASSERT_NE(xml.Root(), nullptr) << c.xml;
        auto field = TqzPDFormField::MakeFormField(xml.Root(), rec);
        // Compares presence first and stops on a mismatch, so the kind is only dereferenced below
        // when the row has one.
        ASSERT_EQ(field != nullptr, c.kind.has_value()) << c.xml;
        if (!field) continue;
        EXPECT_EQ(field->GetFormFieldType(), *c.kind) << c.xml;
        // A field made from an XML node has no PDF dictionary behind it.
        EXPECT_EQ(field->GetDict(), nullptr) << c.xml;
        EXPECT_EQ(field->GetFieldRec().FieldName, "form1.a") << c.xml;
        EXPECT_EQ(field->GetFieldRec().FfFlag, 7) << c.xml;
        // The reported type could be right on an object of the wrong class, so the class is
        // checked as well. Of the kinds in the table only ftText reaches the default.
        switch (*c.kind) {
        case TqzFormFieldType::ftButton: EXPECT_TRUE(dynamic_cast<TqzPDFormPushButton*>(field.get())); break;
        case TqzFormFieldType::ftCheckBox: EXPECT_TRUE(dynamic_cast<TqzPDFormCheckBox*>(field.get())); break;
        case TqzFormFieldType::ftRadio: EXPECT_TRUE(dynamic_cast<TqzPDFormRadioButton*>(field.get())); break;
        case TqzFormFieldType::ftComboBox: EXPECT_TRUE(dynamic_cast<TqzPDFormComboBox*>(field.get())); break;
        case TqzFormFieldType::ftListBox: EXPECT_TRUE(dynamic_cast<TqzPDFormListBox*>(field.get())); break;
        default: EXPECT_TRUE(dynamic_cast<TqzPDFormTextField*>(field.get())); break;
        }
    }
    // No node, or a node that is no element.
    EXPECT_EQ(TqzPDFormField::MakeFormField(nullptr, rec), nullptr);
    // The root's last child is the text node "tail", a real node that is not an element.
    XmlDoc xml("<field><ui><textEdit/></ui>tail</field>");
    EXPECT_EQ(TqzPDFormField::MakeFormField(xml.Root()->last, rec), nullptr);
}

// Follows a field to its form's XML document, first with sound packets, then without a dictionary,
// then with a broken template.
TEST(PDFormFieldXFA, GetXFA) {
    const std::string tmpl = "<template xmlns=\"http://www.xfa.org/schema/xfa-template/3.0/\"><subform name=\"f\">"
                             "<field name=\"Name\"><ui><textEdit/></ui></field></subform></template>";
    // The data repeats the template's nesting, f holding Name, and the value "x" is what the
    // lookup below has to find.
    const std::string data = "<xfa:datasets xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\"><xfa:data><f>"
                             "<Name>x</Name></f></xfa:data></xfa:datasets>";
    auto doc = LoadBytes(XfaForm(tmpl, data));
    const auto& fields = doc->GetCatalog()->GetFormFields();
    ASSERT_EQ(fields.size(), 1u);
    TqzPDXFADocument* xfa = fields[0]->GetXFA();
    ASSERT_NE(xfa, nullptr);
    // The field returns the catalog's own XFA document, not a second parse of the packets.
    EXPECT_EQ(xfa, doc->GetCatalog()->GetPDXFADoc());
    EXPECT_EQ(fields[0]->GetXFA(), xfa);  // kept
    EXPECT_EQ(xfa->GetNodeValue(xfa->GetDataRootNode(), "Name"), "x");
    // A field without a dictionary has none; a form whose template is not
    // XML raises the XML error.
    TqzPDFormTextField fresh;
    EXPECT_EQ(fresh.GetXFA(), nullptr);
    // "unclosed" has no end tag, so the joined packets are not well-formed.
    auto broken = LoadBytes(XfaForm("<template><unclosed></template>", data));
    // Loading the form and listing its fields still work with the bad template; the error comes up
    // only when GetXFA asks for the XML.
    ASSERT_EQ(broken->GetCatalog()->GetFormFields().size(), 1u);
    EXPECT_THROW(broken->GetCatalog()->GetFormFields()[0]->GetXFA(), ExXMLError);
}
