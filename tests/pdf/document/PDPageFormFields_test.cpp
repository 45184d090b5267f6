// The dictionaries a page writes for new fields: the form made when
// missing, flags from the field's properties, additional actions and the
// calculation order, radio groups and their widgets, signature fields;
// the page's fields among its widgets, and fields removed again.

#include "FormFixtures.h"
#include "PDCheckBoxField.h"
#include "PDFDFDocument.h"
#include "PDInteger.h"
#include "PDJavaScriptAction.h"
#include "PDListBoxField.h"
#include "PDPushButtonField.h"
#include "PDRadioButtonField.h"
#include "PDSignatureField.h"
#include "PDTextField.h"
#include "PlatformStream.h"
#include "qzCommon.h"

#include <gtest/gtest.h>

#include <functional>

using namespace orivant::test;

namespace {

// A one-page document without a form.
std::unique_ptr<TqzPDDocument> Blank() {
    pdf::PdfBuilder b;
    b.objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    b.objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    b.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] >>";
    return LoadBytes(b.build());
}

TqzPDDictionary& Form(TqzPDDocument& ADoc) {
    return *static_cast<TqzPDDictionary*>(ADoc.GetBaseDoc()->GetDocRoot()->LookUp("AcroForm"));
}

// The dictionary of the last field in /Fields.
TqzPDDictionary& LastField(TqzPDDocument& ADoc) {
    auto* fields = static_cast<TqzPDArray*>(Form(ADoc).LookUp("Fields"));
    return *static_cast<TqzPDDictionary*>(fields->Get(fields->GetLength() - 1));
}

std::string Entry(TqzPDDictionary& ADict, std::string_view AKey) { return pdf::describe(ADict.LookupRefObj(AKey)); }

void Place(TqzPDFormField& AField, const char* AName, double ATop) {
    AField.SetFieldName(AName);
    AField.SetRect(TqzPDRect(10, ATop, 110, ATop + 20));
}

}  // namespace

TEST(PDPageFormFields, FirstFieldMakesTheForm) {
    auto doc = Blank();
    TqzPDFormTextField text;
    Place(text, "t", 10);
    doc->AddFormField(text, 1);
    TqzPDDictionary& form = Form(*doc);
    TqzPDDictionary& field = LastField(*doc);
    ASSERT_FALSE(field.IsDirect());
    const std::string ref = "ref:" + std::to_string(field.GetObjNumber()) + "/0";
    EXPECT_EQ(Entry(form, "Fields"), "[" + ref + "]");
    EXPECT_EQ(Entry(*doc->GetPage(1)->GetDict(), "Annots"), "[" + ref + "]");
    auto* fonts = static_cast<TqzPDDictionary*>(static_cast<TqzPDDictionary*>(form.LookUp("DR"))->LookUp("Font"));
    ASSERT_NE(fonts->LookUp("Helv"), nullptr);
    EXPECT_EQ(Entry(field, "Rect"), "[r:10 r:370 r:110 r:390]");
    EXPECT_EQ(Entry(field, "FT"), "n:Tx");
    EXPECT_EQ(Entry(field, "F"), "i:4");
    // The page's list and the page's field count see it at once.
    EXPECT_EQ(doc->GetPage(1)->GetFormFieldCount(), 1);
    EXPECT_EQ(doc->GetPage(1)->GetFormField("t")->GetFormFieldType(), TqzFormFieldType::ftText);
}

// A new list box whose option was chosen by its text is written with the
// option's export value in /V, as a loaded one stores it; the appearance
// shows the text. /V used to hold the text.
TEST(PDPageFormFields, ANewChoiceFieldStoresTheExportValue) {
    const struct {
        const char* set;
        const char* value;
    } cases[] = {{"Germany", "s:DE"}, {"IT", "s:IT"}, {"Plain", "s:Plain"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        auto doc = Blank();
        TqzPDFormListBox list;
        Place(list, "land", 10);
        list.AddItem("Italy", "IT");
        list.AddItem("Germany", "DE");
        list.AddItem("Plain");
        list.SetValue(c.set);
        doc->AddFormField(list, 1);
        TqzPDDictionary& field = LastField(*doc);
        EXPECT_EQ(Entry(field, "Opt"), "[[s:IT s:Italy] [s:DE s:Germany] s:Plain]");
        EXPECT_EQ(Entry(field, "V"), c.value);
    }
}

TEST(PDPageFormFields, FlagsFromProperties) {
    auto doc = Blank();
    struct Case {
        std::function<std::unique_ptr<TqzPDFormField>()> make;
        std::string ff, maxLen;
    };
    const Case cases[] = {
        {[] {
             auto t = std::make_unique<TqzPDFormTextField>();
             t->SetIsComb(true);
             t->SetIsMultiLine(true);
             t->SetMaxLength(5);
             return t;
         },
         "i:16777216", "i:5"},
        {[] {
             auto t = std::make_unique<TqzPDFormTextField>();
             t->SetIsComb(true);
             t->SetIsMultiLine(true);
             return t;
         },
         "i:4096", "null"},
        {[] {
             auto l = std::make_unique<TqzPDFormListBox>();
             l->OptionTexts() = {"C", "A", "B"};
             l->SetIsSortedList(true);
             return l;
         },
         "i:524288", "null"},
        {[] {
             auto p = std::make_unique<TqzPDFormPushButton>();
             p->SetPreferences(afpdRequired);
             return p;
         },
         "i:65538", "null"},
    };
    for (const Case& c : cases) {
        auto field = c.make();
        Place(*field, "f", 10);
        doc->AddFormField(*field, 1);
        TqzPDDictionary& d = LastField(*doc);
        EXPECT_EQ(Entry(d, "Ff"), c.ff);
        EXPECT_EQ(d.LookUp("MaxLen") ? Entry(d, "MaxLen") : "null", c.maxLen);
    }
    EXPECT_EQ(LastField(*doc).LookUp("A"), nullptr);  // a push button without actions
    auto* fields = static_cast<TqzPDArray*>(Form(*doc).LookUp("Fields"));
    EXPECT_EQ(Entry(*static_cast<TqzPDDictionary*>(fields->Get(2)), "Opt"), "[s:A s:B s:C]");
}

TEST(PDPageFormFields, ActionsAndCalculationOrder) {
    auto doc = Blank();
    TqzPDFormCheckBox box;
    Place(box, "c", 10);
    doc->AddFormField(box, 1);
    EXPECT_EQ(Entry(LastField(*doc), "AA"), "<<>>");

    TqzPDFormTextField sum;
    Place(sum, "sum", 40);
    for (const char* js : {"a()", "b()"}) {
        auto action = std::make_unique<TqzPDJavaScriptAction>();
        action->SetJavaScript(js);
        sum.GetActions().push_back(std::move(action));
    }
    sum.GetTriggers() = {TqzFormFieldActionTriggers::fftOnEnter, TqzFormFieldActionTriggers::fftCalculate};
    doc->AddFormField(sum, 1);
    TqzPDDictionary& written = LastField(*doc);
    auto* aa = static_cast<TqzPDDictionary*>(written.LookUp("AA"));
    ASSERT_NE(aa, nullptr);
    EXPECT_NE(aa->LookUp("E"), nullptr);
    EXPECT_NE(aa->LookUp("C"), nullptr);
    EXPECT_EQ(Entry(Form(*doc), "CO"), "[ref:" + std::to_string(written.GetObjNumber()) + "/0]");
}

// A calculated field of any kind joins the calculation order itself; the
// text field written after it does not.
TEST(PDPageFormFields, CalculationOrderTakesTheFieldThatCalculates) {
    auto doc = Blank();
    TqzPDFormListBox total;
    Place(total, "total", 10);
    total.AddItem("1");
    auto action = std::make_unique<TqzPDJavaScriptAction>();
    action->SetJavaScript("sum()");
    total.GetActions().push_back(std::move(action));
    total.GetTriggers() = {TqzFormFieldActionTriggers::fftCalculate};
    doc->AddFormField(total, 1);
    const uint32_t totalNumber = LastField(*doc).GetObjNumber();
    TqzPDFormTextField plain;
    Place(plain, "plain", 40);
    doc->AddFormField(plain, 1);
    EXPECT_EQ(Entry(Form(*doc), "CO"), "[ref:" + std::to_string(totalNumber) + "/0]");
}

TEST(PDPageFormFields, RadioGroupAndSignatureField) {
    auto doc = Blank();
    TqzPDFormRadioButton radio;
    radio.SetFieldName("r");
    TqzPDColorValue blue;
    blue.ColorSpace = TqzPDColorSpaceType::csDeviceRGB;
    blue.Value = {0, 0, 1, 0};
    radio.SetBorderColor(blue);
    for (const char* v : {"a", "b", "c"}) {
        auto item = std::make_unique<TqzPDRadioItem>();
        item->SetValue(v);
        item->SetRect(TqzPDRect(10, 10, 24, 24));
        radio.AddRadioItem(std::move(item));
    }
    radio.SetSelectedItemIndex(1);
    doc->AddFormField(radio, 1);
    TqzPDDictionary& group = LastField(*doc);
    EXPECT_EQ(group.LookUp("Rect"), nullptr);
    // The value and the widgets agree, though no item must stay selected.
    EXPECT_EQ(Entry(group, "V"), "n:b");
    EXPECT_EQ(Entry(group, "Ff"), "i:32768");
    auto* kids = static_cast<TqzPDArray*>(group.LookUp("Kids"));
    ASSERT_EQ(kids->GetLength(), 3);
    auto* annots = static_cast<TqzPDArray*>(doc->GetPage(1)->GetDict()->LookUp("Annots"));
    EXPECT_EQ(pdf::describe(annots), pdf::describe(kids));
    auto* second = static_cast<TqzPDDictionary*>(kids->Get(1));
    EXPECT_EQ(Entry(*second, "AS"), "n:b");
    EXPECT_EQ(Entry(*second, "Parent"), "ref:" + std::to_string(group.GetObjNumber()) + "/0");
    EXPECT_EQ(second->LookUp("Ff"), nullptr);  // the group's Radio flag is inherited
    // Items without colours of their own take the group's; none is black.
    auto* mk = static_cast<TqzPDDictionary*>(second->LookUp("MK"));
    EXPECT_EQ(Entry(*mk, "BC"), "[r:0 r:0 r:1]");
    EXPECT_EQ(Entry(*mk, "BG"), "[]");
    const std::string on = NormalAppearance(*doc, *second, "b");
    EXPECT_NE(on.find("/ZaDb"), std::string::npos) << on;
    EXPECT_NE(on.find("(4) Tj"), std::string::npos) << on;  // a new group's mark: the check
    EXPECT_EQ(radio.GetSelectedItemIndex(), 1);

    TqzPDSignatureField sig;
    Place(sig, "s", 100);
    doc->AddFormField(sig, 1);
    EXPECT_EQ(Entry(Form(*doc), "SigFlags"), "i:3");
    EXPECT_EQ(Entry(Form(*doc), "NeedAppearances"), "b:false");
    EXPECT_EQ(Entry(LastField(*doc), "FT"), "n:Sig");
    EXPECT_EQ(LastField(*doc).LookUp("V"), nullptr);  // no certificate: nothing to sign
    // A signature appearance opens the state it closes.
    const std::string ap = NormalAppearance(*doc, LastField(*doc));
    ASSERT_NE(ap.find("q BT"), std::string::npos) << ap;
    EXPECT_LT(ap.find("q BT"), ap.find("ET Q")) << ap;
}

// The font a new field draws with is entered in the page's resources as
// well, next to what the page inherits and without taking the name of a
// font of the page's own.
TEST(PDPageFormFields, FieldFontJoinsThePageResources) {
    struct Case {
        const char* label;
        const char* pages;  // extra entries of the Pages node
        const char* page;   // extra entries of the page
        bool ownHelv;       // the page's /Helv is its own font (object 9)
    };
    const Case cases[] = {
        {"no resources", "", "", false},
        {"inherited", "/Resources << /Font << /F1 9 0 R >> >>", "", false},
        {"own Helv", "", "/Resources << /Font << /Helv 9 0 R >> >>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        pdf::PdfBuilder b;
        b.objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
        b.objects[2] = std::string("<< /Type /Pages /Kids [3 0 R] /Count 1 ") + c.pages + " >>";
        b.objects[3] = std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] ") + c.page + " >>";
        b.objects[9] = "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>";
        auto doc = LoadBytes(b.build());
        TqzPDFormTextField text;
        Place(text, "t", 10);
        doc->AddFormField(text, 1);
        auto* dr = static_cast<TqzPDDictionary*>(static_cast<TqzPDDictionary*>(Form(*doc).LookUp("DR"))->LookUp("Font"));
        auto* res = static_cast<TqzPDDictionary*>(doc->GetPage(1)->GetDict()->LookUp("Resources"));
        ASSERT_NE(res, nullptr);
        auto* fonts = static_cast<TqzPDDictionary*>(res->LookUp("Font"));
        ASSERT_NE(fonts, nullptr);
        EXPECT_EQ(Entry(*fonts, "Helv"), c.ownHelv ? "ref:9/0" : Entry(*dr, "Helv"));
        if (std::string_view(c.pages).empty()) continue;
        EXPECT_EQ(Entry(*fonts, "F1"), "ref:9/0");
    }
}

// The widgets of a turned radio group turn with it: each item's rectangle
// about its own top-left corner, /MK /R and the appearances' /Matrix the
// group's angle, whatever the items say.
TEST(PDPageFormFields, TurnedRadioGroupTurnsItsWidgets) {
    auto doc = Blank();
    TqzPDFormRadioButton radio;
    radio.SetFieldName("r");
    radio.SetOrientation(TqzFieldOrientation::ffo90);
    for (const char* v : {"a", "b"}) {
        auto item = std::make_unique<TqzPDRadioItem>();
        item->SetValue(v);
        const double x = v[0] == 'a' ? 10 : 50;
        item->SetRect(TqzPDRect(x, 100, x + 30, 120));  // 30 wide, 20 high
        radio.AddRadioItem(std::move(item));
    }
    radio.SetSelectedItemIndex(0);
    doc->AddFormField(radio, 1);
    auto* kids = static_cast<TqzPDArray*>(LastField(*doc).LookUp("Kids"));
    ASSERT_EQ(kids->GetLength(), 2);
    const char* rects[] = {"[r:10 r:300 r:30 r:330]", "[r:50 r:300 r:70 r:330]"};
    for (int32_t i = 0; i < 2; ++i) {
        auto* kid = static_cast<TqzPDDictionary*>(kids->Get(i));
        EXPECT_EQ(Entry(*kid, "Rect"), rects[i]);
        EXPECT_EQ(Entry(*static_cast<TqzPDDictionary*>(kid->LookUp("MK")), "R"), "i:90");
        auto* states = static_cast<TqzPDDictionary*>(static_cast<TqzPDDictionary*>(kid->LookUp("AP"))->LookUp("N"));
        auto* off = static_cast<TqzPDStream*>(states->LookUp("Off"));
        EXPECT_EQ(Entry(*off->GetDict(), "Matrix"), "[r:0 r:1 r:-1 r:0 r:20 r:0]");
        EXPECT_EQ(Entry(*off->GetDict(), "BBox"), "[r:0 r:0 r:30 r:20]");
    }
}

namespace {

// A text field t holding a value, a radio group r of four widgets and a
// link, all on the one page.
std::string RadioPage() {
    const auto kid = [](int ALeft, const char* AState) {
        return "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /P 3 0 R /Rect [" + std::to_string(ALeft) + " 10 " +
               std::to_string(ALeft + 12) + " 22] /AS /Off /AP << /N << /" + AState + " 30 0 R /Off 30 0 R >> >> >>";
    };
    pdf::PdfBuilder b;
    b.objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 6 0 R] >> >>";
    b.objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    b.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] "
                   "/Annots [5 0 R 7 0 R 8 0 R 11 0 R 9 0 R 10 0 R] >>";
    b.objects[5] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (t) /V (secret) /Rect [10 50 110 70] /P 3 0 R >>";
    b.objects[6] = "<< /FT /Btn /Ff 49152 /T (r) /V /B /Kids [7 0 R 8 0 R 9 0 R 10 0 R] >>";
    b.objects[7] = kid(10, "A");
    b.objects[8] = kid(30, "B");
    b.objects[9] = kid(50, "C");
    b.objects[10] = kid(70, "D");
    b.objects[11] = "<< /Type /Annot /Subtype /Link /Rect [200 200 250 220] >>";
    b.objects[30] = "<< /Length 0 >>\nstream\n\nendstream";
    return b.build();
}

std::vector<std::string> ListedRects(TqzPDPage& APage) {
    std::vector<std::string> out;
    for (TqzPDAnnot* a : *APage.GetAnnots()) {
        const TqzPDRect* r = a->GetPDFRect();
        out.push_back(r ? FloatToPDFStr(r->GetLeft()) : "none");
    }
    return out;
}

}  // namespace

// Every widget is an annotation of its page, those of a radio group too,
// each with its own rectangle; the group is one field of the page, after
// the fields the page lists themselves.
TEST(PDPageFormFields, EveryWidgetIsAnAnnotationAndAFieldCountsOnce) {
    auto doc = LoadBytes(RadioPage());
    TqzPDPage& page = *doc->GetPage(1);
    ASSERT_NE(page.GetAnnots(), nullptr);
    EXPECT_EQ(ListedRects(page), (std::vector<std::string>{"10", "10", "30", "200", "50", "70"}));
    EXPECT_EQ(page.GetFormFieldCount(), 2);
    EXPECT_EQ(page.GetFormField(1)->GetFieldName(), "t");
    EXPECT_EQ(page.GetFormField(2)->GetFieldName(), "r");
    EXPECT_EQ(page.GetFormField(3), nullptr);
    EXPECT_EQ(page.GetFormField("r"), page.GetFormField(2));
    // A widget taken off alone leaves its group's other widgets.
    page.RemoveAnnot(2);
    EXPECT_EQ(ListedRects(page), (std::vector<std::string>{"10", "10", "200", "50", "70"}));
    EXPECT_EQ(Entry(*page.GetDict(), "Annots"), "[ref:5/0 ref:7/0 ref:11/0 ref:9/0 ref:10/0]");
    // The group goes with all its widgets.
    page.RemoveFormField("r");
    EXPECT_EQ(ListedRects(page), (std::vector<std::string>{"10", "200"}));
    EXPECT_EQ(page.GetFormFieldCount(), 1);
}

// A removed field is gone from the form's list too: the document no longer
// finds it by reference, and the FDF export carries neither its name nor
// its value.
TEST(PDPageFormFields, RemovedFieldLeavesTheFormList) {
    for (const bool byName : {false, true}) {
        auto doc = LoadBytes(RadioPage());
        TqzPDCatalog& catalog = *doc->GetCatalog();
        ASSERT_EQ(catalog.GetFormFields().size(), 2u);
        TqzPDBaseObject* text = doc->GetBaseDoc()->GetObject(5);
        ASSERT_NE(doc->GetFormFieldByRef(text), nullptr);
        if (byName) doc->RemoveFormField(1, "t");
        else doc->RemoveFormField(1, 1);
        EXPECT_EQ(doc->GetFormFieldByRef(text), nullptr);
        ASSERT_EQ(catalog.GetFormFields().size(), 1u);
        EXPECT_EQ(catalog.GetFormFields()[0]->GetFieldName(), "r");
        TqzPlatformMemoryStream out;
        TqzPDFDFDocument fdf(doc.get(), out);
        ASSERT_TRUE(fdf.ExportToFDFDocument());
        const std::string exported(out.View());
        EXPECT_EQ(exported.find("secret"), std::string::npos) << exported;
        EXPECT_EQ(exported.find("(t)"), std::string::npos) << exported;
        EXPECT_NE(exported.find("/T (r) /V /B"), std::string::npos) << exported;
    }
}

// The size a new field's font is given is its size in points: /DA and the
// appearances write it as it is, and the field read back has it again
// (a size scaled on writing would shrink on every round).
TEST(PDPageFormFields, FontSizeIsWrittenInPoints) {
    auto doc = Blank();
    TqzPDFormTextField text;
    TqzPDFormPushButton push;
    Place(text, "t", 10);
    Place(push, "p", 50);
    for (TqzPDFormField* f : {static_cast<TqzPDFormField*>(&text), static_cast<TqzPDFormField*>(&push)}) {
        f->SetFont(TqzFont("Helvetica", 12, 0, 0));
        doc->AddFormField(*f, 1);
        TqzPDDictionary& written = LastField(*doc);
        const std::string da = Entry(written, "DA");
        EXPECT_NE(da.find(" 12 Tf"), std::string::npos) << da;
        EXPECT_NE(NormalAppearance(*doc, written).find(" 12 Tf"), std::string::npos) << NormalAppearance(*doc, written);
    }
    for (const char* name : {"t", "p"}) {
        auto field = TqzPDFormField::MakeWidgetField(doc.get(), doc->GetPage(1), *doc->GetPage(1)->GetFormField(name)->GetDict());
        ASSERT_NE(field, nullptr) << name;
        EXPECT_EQ(field->GetFont().GetSize(), 12) << name;
    }
}

// A field whose widgets lie on two pages goes from both: removed on the
// first page, the second keeps no widget of it. The second page is found
// by the page the widget names (/P), and by its list when the widget names
// none (/P is optional) or one that does not list it.
TEST(PDPageFormFields, RemovedFieldLeavesEveryPageItShowsOn) {
    for (const char* p : {"/P 4 0 R", "", "/P 3 0 R"}) {
        SCOPED_TRACE(p);
        pdf::PdfBuilder b;
        b.objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] >> >>";
        b.objects[2] = "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>";
        b.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Annots [6 0 R] >>";
        b.objects[4] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Annots [8 0 R 7 0 R] >>";
        b.objects[5] = "<< /FT /Tx /T (name) /V (Ann) /Kids [6 0 R 7 0 R] >>";
        b.objects[6] = "<< /Type /Annot /Subtype /Widget /Parent 5 0 R /P 3 0 R /Rect [10 10 110 30] >>";
        b.objects[7] = std::string("<< /Type /Annot /Subtype /Widget /Parent 5 0 R ") + p + " /Rect [10 10 110 30] >>";
        b.objects[8] = "<< /Type /Annot /Subtype /Link /Rect [200 200 250 220] >>";
        auto doc = LoadBytes(b.build());
        ASSERT_EQ(doc->GetPage(2)->GetAnnots()->size(), 2u);
        EXPECT_EQ(doc->GetPage(2)->GetFormFieldCount(), 1);
        doc->RemoveFormField(1, "name");
        EXPECT_EQ(Entry(*doc->GetPage(1)->GetDict(), "Annots"), "[]");
        EXPECT_EQ(Entry(*doc->GetPage(2)->GetDict(), "Annots"), "[ref:8/0]");
        EXPECT_EQ(doc->GetPage(2)->GetAnnots()->size(), 1u);
        EXPECT_EQ(doc->GetPage(2)->GetFormFieldCount(), 0);
        EXPECT_EQ(Entry(Form(*doc), "Fields"), "[]");
    }
}
