// Form fields read from their dictionaries: the factory's kinds, names,
// values, flags and colours; value changes written back with their
// appearances; hostile field trees read without hang or crash.

#include "FormFixtures.h"
#include "PDCheckBoxField.h"
#include "PDComboBoxField.h"
#include "PDFieldAppearance.h"
#include "PDInteger.h"
#include "PDListBoxField.h"
#include "PDName.h"
#include "PDPushButtonField.h"
#include "PDRadioButtonField.h"
#include "PDSignatureField.h"
#include "PDString.h"
#include "PDTextField.h"

#include <gtest/gtest.h>

using namespace orivant::test;

namespace {

TqzPDDictionary& DictOf(TqzPDFormField* AField) { return *AField->GetDict(); }

int32_t IntEntry(TqzPDDictionary& ADict, std::string_view AKey) {
    auto* i = dynamic_cast<TqzPDInteger*>(ADict.LookUp(AKey));
    return i ? i->GetValue() : -12345;
}

std::string NameEntry(TqzPDDictionary& ADict, std::string_view AKey) {
    auto* n = dynamic_cast<TqzPDName*>(ADict.LookUp(AKey));
    return n ? n->GetValue() : "<none>";
}

// How many dictionaries of the document are fonts.
int FontObjects(TqzPDDocument& ADoc) {
    int n = 0;
    for (uint32_t i = 1; i <= static_cast<uint32_t>(ADoc.GetLastObjectNumber()); ++i)
        if (auto* d = dynamic_cast<TqzPDDictionary*>(ADoc.GetBaseDoc()->GetObject(i)); d && d->IsDict("Font")) ++n;
    return n;
}

}  // namespace

TEST(PDFormField, FactoryPicksTheKindFromTypeAndFlags) {
    struct Case {
        const char* entries;
        TqzFormFieldType type;
    };
    const Case cases[] = {
        {"/FT /Btn /Ff 65536", TqzFormFieldType::ftButton},
        {"/FT /Btn /Ff 32768", TqzFormFieldType::ftRadio},
        {"/FT /Btn /Ff 98304", TqzFormFieldType::ftButton},  // push button bit wins
        {"/FT /Btn", TqzFormFieldType::ftCheckBox},
        {"/FT /Btn /Ff -1", TqzFormFieldType::ftCheckBox},
        {"/FT /Tx", TqzFormFieldType::ftText},
        {"/FT /Ch /Ff 131072", TqzFormFieldType::ftComboBox},
        {"/FT /Ch", TqzFormFieldType::ftListBox},
        {"/FT /Sig", TqzFormFieldType::ftSignature},
    };
    for (const Case& c : cases) {
        auto doc = LoadBytes(FormPdf({std::string("<< /T (f) /Subtype /Widget /Rect [0 0 10 10] ") + c.entries + " >>"}));
        const auto& fields = doc->GetCatalog()->GetFormFields();
        ASSERT_EQ(fields.size(), 1u) << c.entries;
        EXPECT_EQ(fields[0]->GetFormFieldType(), c.type) << c.entries;
        // The page's widget comes back as the same kind of field.
        auto* widget = dynamic_cast<TqzPDFormField*>(doc->GetPage(1)->GetAnnots()->at(0));
        ASSERT_NE(widget, nullptr) << c.entries;
        EXPECT_EQ(widget->GetFormFieldType(), c.type) << c.entries;
    }
    auto doc = LoadBytes(FormPdf({"<< /T (f) /FT /Foo >>", "<< /T (g) >>"}));
    EXPECT_TRUE(doc->GetCatalog()->GetFormFields().empty());
}

TEST(PDFormField, NamesValuesAndInheritedEntries) {
    // A parent naming its kids, UTF-16 and hex names, an inherited type and
    // flags, and the value kinds a field may hold.
    auto doc = LoadBytes(FormPdf(
        {"<< /T (form) /FT /Tx /Ff 4096 /Kids [6 0 R 7 0 R 8 0 R] >>",
         "<< /T (" + std::string("\xFE\xFF\0A", 4) + ") /Parent 5 0 R /V (plain) /Subtype /Widget /Rect [0 0 50 20] >>",
         "<< /T <6E616D65> /Parent 5 0 R /V <FEFF0635062F> /Subtype /Widget /Rect [0 30 50 50] >>",
         "<< /T (n) /FT /Btn /Parent 5 0 R /V /Yes /Subtype /Widget /Rect [0 60 10 70] "
         "/AP << /N << /Yes 99 0 R /Off 99 0 R >> >> >>"},
        "[5 0 R]", "[6 0 R 7 0 R 8 0 R]"));
    auto fields = FieldsByName(*doc);
    std::string names;
    for (const auto& [name, field] : fields) names += name + ";";
    ASSERT_EQ(fields.size(), 3u) << names;
    ASSERT_TRUE(fields.count("form.A") && fields.count("form.name") && fields.count("form.n")) << names;
    EXPECT_EQ(fields["form.A"]->GetValue(), "plain");
    EXPECT_EQ(fields["form.A"]->GetFlag(), 4096);
    EXPECT_EQ(fields["form.name"]->GetValue(), "\xD8\xB5\xD8\xAF");
    EXPECT_EQ(fields["form.n"]->GetValue(), "Yes");
    EXPECT_TRUE(static_cast<TqzPDFormCheckBox*>(fields["form.n"])->GetIsChecked());
    EXPECT_EQ(fields["form.A"]->GetFieldName(), "A");
}

TEST(PDFormField, ColoursOrientationAndFlagSetters) {
    auto doc = LoadBytes(FormPdf({"<< /T (t) /FT /Tx /Ff 4097 /MK << /BG [1] /BC [0 0 1] /R 90 >> /Subtype /Widget "
                                  "/Rect [0 0 50 20] >>",
                                  "<< /T (u) /FT /Tx /MK << /BG [1 0 0 0] /R 45 >> /Subtype /Widget /Rect [0 0 5 5] >>",
                                  "<< /T (v) /FT /Tx /Subtype /Widget /Rect [0 0 5 5] >>"}));
    auto fields = FieldsByName(*doc);
    auto* t = static_cast<TqzPDFormTextField*>(fields["t"]);
    EXPECT_EQ(t->GetBackGroundColor().ColorSpace, TqzPDColorSpaceType::csDeviceGray);
    EXPECT_EQ(t->GetBorderColor().ColorSpace, TqzPDColorSpaceType::csDeviceRGB);
    EXPECT_EQ(t->GetOrientation(), TqzPDFormFieldOrientation::ffo90);
    EXPECT_TRUE(t->IsReadOnly());
    EXPECT_TRUE(t->GetIsMultiLine());
    // Setting a flag false clears its bit.
    t->SetReadOnly(false);
    t->SetIsMultiLine(false);
    EXPECT_EQ(IntEntry(DictOf(t), "Ff"), 0);
    t->SetIsPasswordField(true);
    EXPECT_EQ(IntEntry(DictOf(t), "Ff"), 0x2000);

    auto* u = fields["u"];
    EXPECT_EQ(u->GetOrientation(), TqzPDFormFieldOrientation::ffo0);  // 45 keeps the stored one
    TqzPDColorValue c;
    c.Value = {0.25, 0.5, 0.75, 0};
    u->SetBackGroundColor(c);
    EXPECT_EQ(pdf::describe(dynamic_cast<TqzPDDictionary*>(DictOf(u).LookUp("MK"))->LookUp("BG")),
              "[r:0.25 r:0.5 r:0.75 r:0]");
    fields["v"]->SetBackGroundColor(c);
    EXPECT_EQ(pdf::describe(dynamic_cast<TqzPDDictionary*>(DictOf(fields["v"]).LookUp("MK"))->LookUp("BG")),
              "[r:0.25 r:0.5 r:0.75]");
    // Naming a field asks viewers to regenerate appearances.
    fields["v"]->SetFieldName("w");
    EXPECT_EQ(pdf::describe(static_cast<TqzPDDictionary*>(doc->GetCatalog()->GetAcroFormField())->LookUp("NeedAppearances")),
              "b:true");
}

TEST(PDFormField, CheckBoxStates) {
    const std::string box = "<< /T (c) /FT /Btn /Subtype /Widget /Rect [0 0 12 12] /AS /Off "
                            "/AP << /N << /Off 99 0 R /Yes 99 0 R >> >> >>";
    auto doc = LoadBytes(FormPdf({box}));
    auto* c = static_cast<TqzPDFormCheckBox*>(FieldsByName(*doc)["c"]);
    EXPECT_EQ(c->GetOptionCount(), 2);
    EXPECT_EQ(c->GetOption(0), "Off");
    EXPECT_EQ(c->GetOption(1), "Yes");
    EXPECT_FALSE(c->GetIsChecked());
    c->SetValue("yes");  // state names compare without case
    EXPECT_EQ(NameEntry(DictOf(c), "AS"), "Yes");
    EXPECT_EQ(NameEntry(DictOf(c), "V"), "Yes");
    EXPECT_TRUE(c->GetIsChecked());
    c->SetValue("Off");
    EXPECT_EQ(NameEntry(DictOf(c), "AS"), "Off");
    EXPECT_FALSE(c->GetIsChecked());
    c->SetIsChecked(true);
    EXPECT_EQ(NameEntry(DictOf(c), "DV"), "Yes");
    // A check box keeps the appearances its states already have.
    EXPECT_EQ(pdf::describe(DictOf(c).LookUp("AP")), "<<N=<<Off=ref:99/0 Yes=ref:99/0>>>>");
}

TEST(PDFormField, RadioGroupSelection) {
    const auto kid = [](const char* AState, const char* AAs) {
        return std::string("<< /Parent 5 0 R /Subtype /Widget /Rect [0 0 10 10] /AS /") + AAs + " /AP << /N << /" +
               AState + " 99 0 R /Off 99 0 R >> >> /MK << /CA (8) >> >>";
    };
    auto doc = LoadBytes(FormPdf({"<< /T (r) /FT /Btn /Ff 32768 /V /A /Kids [6 0 R 7 0 R 8 0 R 9 0 R] >>",
                                  kid("A", "A"), kid("B", "Off"), kid("C", "Off"),
                                  // A widget without appearances offers nothing.
                                  "<< /Parent 5 0 R /Subtype /Widget /Rect [0 0 10 10] >>"},
                                 "[5 0 R]", "[6 0 R 7 0 R 8 0 R 9 0 R]"));
    auto* r = static_cast<TqzPDFormRadioButton*>(FieldsByName(*doc)["r"]);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetItemCount(), 4);
    EXPECT_EQ(r->GetOptionCount(), 3);
    EXPECT_EQ(r->GetSelectedItemIndex(), 0);
    EXPECT_EQ(r->GetSymbol(), TqzSelectionSymbol::csCross);
    r->SetSelectedItemIndex(1);
    const auto as = [&](int i) { return NameEntry(*r->GetRadioItem(i)->GetDict(), "AS"); };
    EXPECT_EQ(as(0), "Off");
    EXPECT_EQ(as(1), "B");
    EXPECT_EQ(NameEntry(DictOf(r), "V"), "B");
    // Filling by value turns the matching widget on and the others off.
    r->SetValue("C");
    EXPECT_EQ(as(1), "Off");
    EXPECT_EQ(as(2), "C");
    EXPECT_EQ(r->GetSelectedItemIndex(), 2);
    r->SetOptions(5, "A");  // no such kid: nothing changes
    EXPECT_EQ(as(2), "C");
    r->SetAtleastOneSelectedItem(true);
    EXPECT_EQ(IntEntry(DictOf(r), "Ff"), 49152);
    r->SetAtleastOneSelectedItem(false);
    EXPECT_EQ(IntEntry(DictOf(r), "Ff"), 32768);
}

TEST(PDFormField, ChoiceOptionsAndSelection) {
    auto doc = LoadBytes(FormPdf(
        {"<< /T (c) /FT /Ch /Ff 131072 /Opt [(A) (B) (A)] /Subtype /Widget /Rect [0 0 80 20] >>",
         "<< /T (l) /FT /Ch /Opt [[(e1) (Display 1)] [(e2) (Display 2)] 7 [(x)] <FEFF0041>] /Subtype /Widget "
         "/Rect [0 30 80 90] >>"}));
    auto fields = FieldsByName(*doc);
    auto* c = static_cast<TqzPDFormComboBox*>(fields["c"]);
    auto* l = static_cast<TqzPDFormListBox*>(fields["l"]);
    c->SetValue("A");
    EXPECT_EQ(pdf::describe(DictOf(c).LookUp("V")), "s:A");
    EXPECT_EQ(pdf::describe(DictOf(c).LookUp("I")), "[i:2]");
    c->SetValue("Z");  // not an option: nothing written
    EXPECT_EQ(pdf::describe(DictOf(c).LookUp("V")), "s:A");
    EXPECT_EQ(c->AddItem("Z"), 4);
    EXPECT_EQ(c->GetOptionCount(), 4);
    EXPECT_FALSE(c->GetIsEditable());
    c->SetIsEditable(true);
    EXPECT_EQ(IntEntry(DictOf(c), "Ff"), 393216);

    // Mixed /Opt: pairs, a number and a short array are skipped.
    ASSERT_EQ(l->GetOptionCount(), 3);
    EXPECT_EQ(l->GetOptions(1), "Display 2");
    EXPECT_EQ(l->GetOptions(2), "A");
    EXPECT_EQ(l->GetExportValues(), (std::vector<std::string>{"e1", "e2"}));
    l->SetIsMultiSelect(true);  // written, so a save keeps it
    EXPECT_EQ(l->GetFlag(), 0x200000);
    EXPECT_EQ(IntEntry(DictOf(l), "Ff"), 0x200000);
    l->SetIsSortedList(true);
    l->SetIsMultiSelect(false);
    EXPECT_EQ(IntEntry(DictOf(l), "Ff"), 0x80000);
}

TEST(PDFormField, TextValueRebuildsAnEscapedAppearance) {
    auto doc = LoadBytes(FormPdf({"<< /T (t) /FT /Tx /DA (/Helv 10 Tf 0 0 1 rg) /MaxLen 8 /Subtype /Widget "
                                  "/Rect [10 10 110 30] >>"},
                                 "", "", "/XFA [(template) 99 0 R]"));
    auto* t = FieldsByName(*doc)["t"];
    const int fonts = FontObjects(*doc);
    t->SetValue("a(b)\\c)defgh");
    // Cut to /MaxLen, written as a text string, drawn escaped.
    EXPECT_EQ(t->GetValue(), "a(b)\\c)d");
    EXPECT_EQ(pdf::describe(DictOf(t).LookUp("V")), "s:a(b)\\c)d");
    const std::string ap = NormalAppearance(*doc, DictOf(t));
    EXPECT_NE(ap.find("(a\\(b\\)\\\\c\\)d) Tj"), std::string::npos) << ap;
    EXPECT_NE(ap.find("/Helv 10 Tf"), std::string::npos) << ap;
    // The form's own font serves every rebuild: no new font objects.
    t->SetValue("second");
    t->SetValue("third");
    EXPECT_EQ(FontObjects(*doc), fonts);
    // An XFA form would contradict the new value: it goes.
    EXPECT_EQ(static_cast<TqzPDDictionary*>(doc->GetCatalog()->GetAcroFormField())->LookUp("XFA"), nullptr);
    // A value outside PDFDocEncoding is written as UTF-16 with its mark.
    t->SetValue("\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85");
    EXPECT_EQ(static_cast<TqzPDString*>(DictOf(t).LookUp("V"))->GetString().substr(0, 2), "\xFE\xFF");
}

TEST(PDFormField, PushButtonCaptionsAndSignatureValue) {
    auto doc = LoadBytes(FormPdf(
        {"<< /T (p) /FT /Btn /Ff 65536 /MK << /CA (Go) >> /A << /S /SubmitForm /F (http://x) >> /Subtype /Widget "
         "/Rect [0 0 50 20] >>",
         "<< /T (q) /FT /Btn /Ff 65536 /A << /S /SubmitForm /Flags 0 >> /Subtype /Widget /Rect [0 0 50 20] >>",
         "<< /T (s) /FT /Sig /Subtype /Widget /Rect [0 0 0 0] /V << /Filter /Adobe.PPKLite /SubFilter "
         "/adbe.pkcs7.detached /Name (A. Signer) /ByteRange [0 100 200 300] >> >>",
         "<< /T (e) /FT /Sig /Subtype /Widget /Rect [0 0 0 0] >>"}));
    auto fields = FieldsByName(*doc);
    auto* p = static_cast<TqzPDFormPushButton*>(fields["p"]);
    EXPECT_EQ(p->GetNormalCaption(), "Go");
    EXPECT_EQ(p->GetDownCaption(), "Button");
    EXPECT_EQ(p->GetActions().size(), 1u);
    EXPECT_TRUE(static_cast<TqzPDFormPushButton*>(fields["q"])->GetActions().empty());
    p->SetRollOverCaption("Over (here)");
    EXPECT_EQ(p->GetRollOverCaption(), "Over (here)");

    TqzPDSignature* s = static_cast<TqzPDSignatureField*>(fields["s"])->GetSignature();
    EXPECT_EQ(s->SubFilter, TqzSigSubfilter::sfPkcs7Detached);
    EXPECT_EQ(s->Author, "A. Signer");
    uint32_t o[4];
    s->GetByteOffset(o[0], o[1], o[2], o[3]);
    EXPECT_EQ(o[3], 300u);
    TqzPDSignature* e = static_cast<TqzPDSignatureField*>(fields["e"])->GetSignature();
    EXPECT_EQ(e->Filter, "Adobe.PPKLite");
    EXPECT_EQ(e->SubFilter, TqzSigSubfilter::sfPkcs7Sha1);
    EXPECT_FALSE(e->Validate());
    EXPECT_EQ(doc->SignatureCount(), 2);
    EXPECT_TRUE(doc->IsSigned());

    // Filling an empty field reserves the room the signing save fills and
    // marks the document for signing.
    static_cast<TqzPDSignatureField*>(fields["e"])->Fill("id.pfx", "pw", "Approved", "Here", "me@example.org");
    auto* v = dynamic_cast<TqzPDDictionary*>(DictOf(fields["e"]).LookUp("V"));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->GetLength(), 1);
    EXPECT_EQ(v->GetKey(0), "Pendrake");
    EXPECT_TRUE(doc->GetBaseDoc()->GetSignDoc());
    EXPECT_EQ(doc->GetBaseDoc()->GetSignature()->Reason, u"Approved");
}

TEST(PDFormField, HostileTreesReadWithDefaults) {
    // A field whose /Kids holds itself, a /Parent cycle, kids that are no
    // dictionaries, a field without /T, /V of the wrong kind, a radio group
    // whose widgets disagree, and a chain deeper than the walk follows.
    std::vector<std::string> objects = {
        "<< /T (self) /FT /Tx /Kids [5 0 R 6 0 R] >>",
        "<< /T (kid) /Parent 5 0 R /Kids [(x) 12 null 5 0 R] >>",
        "<< /FT /Tx /V 42 /Subtype /Widget /Rect [0 0 5 5] >>",
        "<< /T (loop) /FT /Btn /Parent 9 0 R /Subtype /Widget /Rect [0 0 5 5] /V [1 2] >>",
        "<< /T (loop2) /Parent 8 0 R /Kids [8 0 R] >>",
        "<< /T (r) /FT /Btn /Ff 32768 /V /B /Kids [11 0 R 12 0 R] >>",
        "<< /Parent 10 0 R /Subtype /Widget /Rect [0 0 5 5] /AS /A /AP << /N << /A 99 0 R /Off 99 0 R >> >> >>",
        "<< /Parent 10 0 R /Subtype /Widget /Rect [0 0 5 5] /AS /Off /AP << /N << /B 99 0 R /C 99 0 R >> >> >>",
    };
    std::string chain;
    for (int i = 0; i < 80; ++i) {
        const int n = 13 + i;
        objects.push_back("<< /T (d" + std::to_string(i) + ") " + (i == 79 ? "/FT /Tx" : "") + " /Kids [" +
                          std::to_string(n + 1) + " 0 R] >>");
    }
    auto doc = LoadBytes(FormPdf(objects, "[5 0 R 7 0 R 8 0 R 10 0 R 13 0 R]", "[5 0 R 7 0 R 8 0 R 11 0 R 12 0 R]"));
    auto fields = FieldsByName(*doc);
    EXPECT_TRUE(fields.count(""));  // the field without /T
    EXPECT_EQ(fields[""]->GetValue(), "");
    EXPECT_EQ(fields["loop"]->GetValue(), "");
    auto* r = static_cast<TqzPDFormRadioButton*>(fields["r"]);
    EXPECT_EQ(r->GetOptionCount(), 3);
    EXPECT_EQ(r->GetSelectedItemIndex(), 1);
    for (auto* f : doc->GetCatalog()->GetFormFields()) EXPECT_LT(f->GetFullQualifiedName().size(), 200u);
    // The page's widgets come back as fields without a hang either.
    EXPECT_EQ(doc->GetPage(1)->GetFormFieldCount(), 3);
}

TEST(PDFormField, LongValuesWrapAndCaptionsCentre) {
    auto doc = LoadBytes(FormPdf({"<< /T (m) /FT /Tx /Ff 4096 /DA (/Helv 12 Tf 0 g) /Subtype /Widget "
                                  "/Rect [0 0 100 80] >>",
                                  "<< /T (p) /FT /Btn /Ff 65536 /DA (/Helv 12 Tf 0 g) /Subtype /Widget "
                                  "/Rect [0 100 100 120] >>"}));
    auto fields = FieldsByName(*doc);
    // Helvetica 12 in a 96-point line: "one two three four" is 96.7 points
    // wide, so "four" goes to the next line; 8 W (90.6 points) fit, a ninth
    // does not, so the long word is cut there.
    fields["m"]->SetValue("one two three four five six\nWWWWWWWWWWWW");
    const std::string ap = NormalAppearance(*doc, DictOf(fields["m"]));
    // One line below the other, each from the left padding.
    EXPECT_NE(ap.find("1 0 0 1 2 66 Tm (one two three) Tj 1 0 0 1 2 54 Tm (four five six) Tj 1 0 0 1 2 42 Tm "
                      "(WWWWWWWW) Tj 1 0 0 1 2 30 Tm (WWWW) Tj"),
              std::string::npos)
        << ap;
    // A caption is centred by its Helvetica width ("Go": 1.334 em).
    auto* p = static_cast<TqzPDFormPushButton*>(fields["p"]);
    p->SetNormalCaption("Go");
    p->SetValue("");
    EXPECT_NE(NormalAppearance(*doc, DictOf(p)).find("1 0 0 1 41.996 "), std::string::npos)
        << NormalAppearance(*doc, DictOf(p));
}

TEST(PDFormField, SignatureTextWrapsAndFitsItsBox) {
    // Helvetica 10: "Reason: " is about 37 wide, each "word" about 31.
    const std::vector<std::string> lines = {"Reason: short", "Location: word word word word word word",
                                            "Signer: Supercalifragilisticexpialidocious"};
    std::vector<std::string> fitted;
    EXPECT_TRUE(WrapSignatureText({lines[0]}, 10, fitted, 100));
    EXPECT_EQ(fitted, (std::vector<std::string>{"Reason: short"}));
    fitted.clear();
    EXPECT_FALSE(WrapSignatureText(lines, 10, fitted, 100));
    ASSERT_GE(fitted.size(), 6u);
    EXPECT_EQ(fitted[0], "Reason: short");
    // Nothing is lost: the pieces hold every character of the lines.
    std::string joined, expected;
    for (const std::string& l : fitted) joined += l;
    for (const std::string& l : lines) expected += l;
    std::erase(joined, ' ');
    std::erase(expected, ' ');
    EXPECT_EQ(joined, expected);
    for (const std::string& l : fitted) {
        std::vector<std::string> again;
        EXPECT_TRUE(WrapSignatureText({l}, 10, again, 100)) << l;
    }
    // Three lines of 10 need 10 * 3.21 points.
    EXPECT_TRUE(FitSignatureTextHeight({"a", "b", "c"}, 10, 32.1));
    EXPECT_FALSE(FitSignatureTextHeight({"a", "b", "c"}, 10, 32));
    EXPECT_TRUE(FitSignatureTextHeight({}, 10, 0));
}
