// Form fields read from their dictionaries: the factory's kinds, names,
// values, flags and colours; value changes written back with their
// appearances; hostile field trees read without hang or crash.

#include "FormFixtures.h"
#include "PDCheckBoxField.h"
#include "PDComboBoxField.h"
#include "PDDocInfo.h"
#include "PDFieldAppearance.h"
#include "PDInteger.h"
#include "PDListBoxField.h"
#include "PDName.h"
#include "PDPushButtonField.h"
#include "PDRadioButtonField.h"
#include "PDSignatureField.h"
#include "PDString.h"
#include "PDTextField.h"
#include "qzCommon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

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

// A literal /T holding the hex text of UTF-16 behind its byte-order mark
// is that text; a name that only begins with those letters is its letters.
TEST(PDFormField, NamesWrittenAsHexTextOfTheMark) {
    const struct {
        const char* t;
        const char* name;
    } cases[] = {{"(FEFF0041)", "A"},          {"(feff00E40062)", "\xC3\xA4" "b"}, {"(FEFFER)", "FEFFER"},
                 {"(FEFF004)", "FEFF004"},     {"(FEFF)", "FEFF"},                  {"(FEFF00G1)", "FEFF00G1"}};
    for (const auto& c : cases) {
        auto doc = LoadBytes(FormPdf({"<< /T (p) /Kids [6 0 R] >>",
                                      std::string("<< /T ") + c.t + " /FT /Tx /Parent 5 0 R /Subtype /Widget "
                                                                   "/Rect [0 0 50 20] >>"},
                                     "[5 0 R]", "[6 0 R]"));
        const auto fields = FieldsByName(*doc);
        ASSERT_EQ(fields.size(), 1u) << c.t;
        EXPECT_EQ(fields.begin()->first, std::string("p.") + c.name) << c.t;
        EXPECT_EQ(fields.begin()->second->GetFieldName(), c.name) << c.t;
        // The page finds it by that name, and a widget the form does not
        // list is named the same way.
        EXPECT_NE(doc->GetPage(1)->GetFormField(c.name), nullptr) << c.t;
        auto widget = TqzPDFormField::MakeWidgetField(doc.get(), doc->GetPage(1),
                                                      *static_cast<TqzPDDictionary*>(doc->GetBaseDoc()->GetObject(6)));
        ASSERT_NE(widget, nullptr) << c.t;
        EXPECT_EQ(widget->GetFullQualifiedName(), std::string("p.") + c.name) << c.t;
    }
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
    // The colour set is written, whatever length the array had: three
    // components for a colour without a space.
    u->SetBackGroundColor(c);
    EXPECT_EQ(pdf::describe(dynamic_cast<TqzPDDictionary*>(DictOf(u).LookUp("MK"))->LookUp("BG")),
              "[r:0.25 r:0.5 r:0.75]");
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
    EXPECT_THROW(c->SetValue("Maybe"), ExBadFieldValue);  // no such state: nothing written
    EXPECT_EQ(NameEntry(DictOf(c), "V"), "Off");
    c->SetIsChecked(true);
    EXPECT_EQ(NameEntry(DictOf(c), "DV"), "Yes");
    // A check box keeps the appearances its states already have.
    EXPECT_EQ(pdf::describe(DictOf(c).LookUp("AP")), "<<N=<<Off=ref:99/0 Yes=ref:99/0>>>>");
}

// A box with one widget per answer (widget 1 shows /A, widget 2 /B): each
// widget shows the state set or Off, /V is the state, and a state no
// widget has is refused without a change.
TEST(PDFormField, CheckBoxWidgetsWithTheirOwnStates) {
    const auto kid = [](const char* AState) {
        return std::string("<< /Parent 5 0 R /Subtype /Widget /Rect [0 0 12 12] /AS /Off /AP << /N << /") + AState +
               " 99 0 R /Off 99 0 R >> >> >>";
    };
    auto doc = LoadBytes(FormPdf({"<< /T (cb) /FT /Btn /Kids [6 0 R 7 0 R] >>", kid("A"), kid("B")}, "[5 0 R]",
                                 "[6 0 R 7 0 R]"));
    auto* c = static_cast<TqzPDFormCheckBox*>(FieldsByName(*doc)["cb"]);
    ASSERT_NE(c, nullptr);
    auto& w1 = *static_cast<TqzPDDictionary*>(doc->GetBaseDoc()->GetObject(6));
    auto& w2 = *static_cast<TqzPDDictionary*>(doc->GetBaseDoc()->GetObject(7));
    EXPECT_EQ(c->GetOptionCount(), 3);  // A, Off, B
    const struct {
        const char* set;
        const char* v;
        const char* as1;
        const char* as2;
    } cases[] = {{"B", "B", "Off", "B"}, {"a", "A", "A", "Off"}, {"Off", "Off", "Off", "Off"},
                 {"b", "B", "Off", "B"}, {"", "Off", "Off", "Off"}};  // no value: off
    for (const auto& k : cases) {
        c->SetValue(k.set);
        EXPECT_EQ(NameEntry(DictOf(c), "V"), k.v) << k.set;
        EXPECT_EQ(NameEntry(w1, "AS"), k.as1) << k.set;
        EXPECT_EQ(NameEntry(w2, "AS"), k.as2) << k.set;
    }
    c->SetValue("B");
    EXPECT_THROW(c->SetValue("C"), ExBadFieldValue);
    EXPECT_EQ(NameEntry(DictOf(c), "V"), "B");
    EXPECT_EQ(c->GetValue(), "B");
    EXPECT_EQ(NameEntry(w1, "AS"), "Off");
    EXPECT_EQ(NameEntry(w2, "AS"), "B");
    c->SetIsChecked(true);  // the first on-state
    EXPECT_EQ(NameEntry(w1, "AS"), "A");
    EXPECT_EQ(NameEntry(w2, "AS"), "Off");
    EXPECT_EQ(NameEntry(DictOf(c), "DV"), "A");
    c->SetIsChecked(false);
    EXPECT_EQ(NameEntry(w1, "AS"), "Off");
    EXPECT_EQ(NameEntry(DictOf(c), "V"), "Off");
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
    // A choice no widget stands for is refused, and nothing changes.
    EXPECT_THROW(r->SetValue("Z"), ExBadFieldValue);
    EXPECT_EQ(NameEntry(DictOf(r), "V"), "C");
    EXPECT_EQ(r->GetValue(), "C");
    EXPECT_EQ(as(2), "C");
    r->SetOptions(5, "A");  // no such kid: nothing changes
    EXPECT_EQ(as(2), "C");
    r->SetAtleastOneSelectedItem(true);
    EXPECT_EQ(IntEntry(DictOf(r), "Ff"), 49152);

    // The index counts choices, not widgets: with a widget offering none
    // between two that do, choice 1 is the third widget's; a choice past
    // the last turns every widget off and never writes an empty name.
    auto gap = LoadBytes(FormPdf({"<< /T (g) /FT /Btn /Ff 32768 /V /A /Kids [6 0 R 7 0 R 8 0 R] >>", kid("A", "A"),
                                  "<< /Parent 5 0 R /Subtype /Widget /Rect [0 0 10 10] /AS /Off >>", kid("C", "Off")},
                                 "[5 0 R]", "[6 0 R 7 0 R 8 0 R]"));
    auto* g = static_cast<TqzPDFormRadioButton*>(FieldsByName(*gap)["g"]);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->GetOptionCount(), 2);
    const auto gas = [&](int i) { return NameEntry(*g->GetRadioItem(i)->GetDict(), "AS"); };
    g->SetSelectedItemIndex(1);
    EXPECT_EQ(gas(0), "Off");
    EXPECT_EQ(gas(1), "Off");
    EXPECT_EQ(gas(2), "C");
    EXPECT_EQ(NameEntry(DictOf(g), "V"), "C");
    EXPECT_EQ(g->GetSelectedItemIndex(), 1);
    g->SetSelectedItemIndex(2);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(gas(i), "Off") << i;
    EXPECT_EQ(NameEntry(DictOf(g), "V"), "C");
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
    // Not an option of a combo box that is not editable: refused, and
    // nothing written.
    EXPECT_THROW(c->SetValue("Z"), ExBadFieldValue);
    EXPECT_EQ(pdf::describe(DictOf(c).LookUp("V")), "s:A");
    EXPECT_EQ(c->GetValue(), "A");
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

// /I indexes /Opt itself, entries the option list skips included: it
// counted only the well-formed options, so a reader selected another one.
// What the field shows is still the chosen option's text.
TEST(PDFormField, ChoiceIndexCountsEveryOptEntry) {
    const struct {
        const char* what;
        std::string opt;
        std::string value, index, shown;
    } cases[] = {
        {"text after a short array", "/Opt [(A) [(x)] (B) [(ex) (Shown)]]", "B", "[i:2]", "B"},
        {"export value after a short array", "/Opt [(A) [(x)] (B) [(ex) (Shown)]]", "ex", "[i:3]", "Shown"},
        {"shown text after a number", "/Opt [7 (A) [(ex) (Shown)]]", "Shown", "[i:2]", "Shown"},
        {"well-formed only", "/Opt [(A) (B)]", "B", "[i:1]", "B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = LoadBytes(FormPdf({"<< /T (f) /FT /Ch /Ff 131072 " + c.opt +
                                      " /DA (/Helv 12 Tf 0 g) /Subtype /Widget /Rect [0 0 80 20] >>"}));
        auto* f = static_cast<TqzPDFormChoiceBox*>(FieldsByName(*doc)["f"]);
        ASSERT_NE(f, nullptr);
        f->SetValue(c.value);
        EXPECT_EQ(pdf::describe(DictOf(f).LookUp("I")), c.index);
        const std::string ap = NormalAppearance(*doc, DictOf(f));
        EXPECT_NE(ap.find("(" + c.shown + ") Tj"), std::string::npos) << ap;
    }
}

// An option of an [export display] pair is stored in /V by its export
// value, whether it was chosen by its text or by that value, as every
// reader of the form expects; the appearance shows the option's text, also
// where the export value is another option's text. /V used to hold the
// text it was chosen by.
TEST(PDFormField, ChoiceValueIsTheOptionsExportValue) {
    const struct {
        const char* what;
        std::string opt;
        std::string set, value, index, shown;
    } cases[] = {
        {"pair by its text", "/Opt [[(IT) (Italy)] [(DE) (Germany)]]", "Germany", "s:DE", "[i:1]", "Germany"},
        {"pair by its export value", "/Opt [[(IT) (Italy)] [(DE) (Germany)]]", "IT", "s:IT", "[i:0]", "Italy"},
        {"export value that is another option's text", "/Opt [[(1) (2)] [(2) (3)]]", "3", "s:2", "[i:1]", "3"},
        {"pair after entries the list skips", "/Opt [7 (A) [(ex) (Shown)]]", "Shown", "s:ex", "[i:2]", "Shown"},
        {"text entry", "/Opt [(A) (B)]", "B", "s:B", "[i:1]", "B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = LoadBytes(FormPdf({"<< /T (f) /FT /Ch " + c.opt +
                                      " /DA (/Helv 12 Tf 0 g) /Subtype /Widget /Rect [0 0 80 60] >>"}));
        auto* f = static_cast<TqzPDFormChoiceBox*>(FieldsByName(*doc)["f"]);
        ASSERT_NE(f, nullptr);
        f->SetValue(c.set);
        EXPECT_EQ(pdf::describe(DictOf(f).LookUp("V")), c.value);
        EXPECT_EQ("s:" + f->GetValue(), c.value);
        EXPECT_EQ(pdf::describe(DictOf(f).LookUp("I")), c.index);
        const std::string ap = NormalAppearance(*doc, DictOf(f));
        EXPECT_NE(ap.find("(" + c.shown + ") Tj"), std::string::npos) << ap;
    }
}

// A multiple selection names its options by their positions in /Opt, the
// entries the option list skips counted too, and stores each option's
// export value: /I used to count only the options listed, so a reader
// selected others.
TEST(PDFormField, SelectedValuesIndexEveryOptEntry) {
    const struct {
        const char* what;
        std::vector<std::string> chosen;
        std::string value, index;
    } cases[] = {
        {"two after skipped entries", {"C", "B"}, "[s:eb s:C]", "[i:2 i:4]"},
        {"by export value and text", {"eb", "A"}, "[s:A s:eb]", "[i:0 i:2]"},
        {"one", {"C"}, "s:C", "[i:4]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = LoadBytes(FormPdf({"<< /T (l) /FT /Ch /Ff 2097152 /Opt [(A) [(x)] [(eb) (B)] 7 (C)] "
                                      "/DA (/Helv 12 Tf 0 g) /Subtype /Widget /Rect [0 0 80 60] >>"}));
        auto* l = static_cast<TqzPDFormListBox*>(FieldsByName(*doc)["l"]);
        ASSERT_NE(l, nullptr);
        ASSERT_TRUE(l->SetSelectedValues(c.chosen));
        EXPECT_EQ(pdf::describe(DictOf(l).LookUp("I")), c.index);
        EXPECT_EQ(pdf::describe(DictOf(l).LookUp("V")), c.value);
    }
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
    // The page's widgets come back as fields without a hang either: the
    // radio group's two widgets are that one field.
    EXPECT_EQ(doc->GetPage(1)->GetFormFieldCount(), 4);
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
    // A font of its own measures the lines: "Reason: short" fits 100 in
    // Helvetica 10, not in a font whose every byte is one em wide; each
    // piece then fits in that font. Its descenders count too.
    std::array<double, 256> wide;
    wide.fill(1.0);
    fitted.clear();
    EXPECT_FALSE(WrapSignatureText({lines[0]}, 10, fitted, 100, nullptr, &wide));
    ASSERT_EQ(fitted, (std::vector<std::string>{"Reason:", "short"}));
    EXPECT_FALSE(FitSignatureTextHeight({"a", "b", "c"}, 10, 32.1, 0.3));
    EXPECT_TRUE(FitSignatureTextHeight({"a", "b", "c"}, 10, 33, 0.3));
}

// Field text broken into lines in one pass: at the last blank where a line
// would run past the width, inside a word wider than the box, at the
// text's own line ends; never between the halves of a surrogate pair.
TEST(PDFormField, FieldTextWrapsInOnePass) {
    const std::u16string smiles = [] {
        std::u16string s;
        for (int i = 0; i < 30; ++i) s += u"\U0001F600";
        return s;
    }();
    const struct {
        const char* what;
        std::string text;
        double width;
        std::vector<std::string> lines;  // empty: only checked for what it keeps
    } cases[] = {
        {"at the last blank", "one two three four five six", 96, {"one two three", "four five six"}},
        {"a word cut", "WWWWWWWWWWWW", 96, {"WWWWWWWW", "WWWW"}},
        {"a word after a blank cut", "ab WWWWWWWWWWWW", 96, {"ab", "WWWWWWWW", "WWWW"}},
        {"own line ends", "a\r\nb\rc\nd", 96, {"a", "b", "c", "d"}},
        {"blanks hang past the edge", "WWWWWWWW    x", 96, {"WWWWWWWW   ", "x"}},
        {"empty", "", 96, {""}},
        {"narrower than a character", "WW", 1, {"W", "W"}},
        {"surrogate pairs", WideStrToUTF8(smiles), 40, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TqzFieldText text(c.text, 12, TqzFont("Helvetica", 12, 0, 0));
        std::vector<std::string> lines;
        std::u16string joined;
        for (const auto& line : text.Wrap(c.width)) {
            const std::u16string piece = text.Text().substr(line.From, line.To - line.From);
            lines.push_back(WideStrToUTF8(piece));
            joined += piece;
            if (!piece.empty()) EXPECT_FALSE(piece.front() >= 0xDC00 && piece.front() < 0xE000);
            if (!piece.empty()) EXPECT_FALSE(piece.back() >= 0xD800 && piece.back() < 0xDC00);
        }
        if (!c.lines.empty()) EXPECT_EQ(lines, c.lines);
        if (c.text.find_first_of("\r\n ") == std::string::npos) EXPECT_EQ(joined, text.Text());
    }

    // 20,000 characters without a blank: 2,500 lines of eight, nothing lost.
    const std::string longValue(20000, 'W');
    const TqzFieldText text(longValue, 12, TqzFont("Helvetica", 12, 0, 0));
    const auto lines = text.Wrap(96);
    ASSERT_EQ(lines.size(), 2500u);
    for (const auto& line : lines) EXPECT_EQ(line.To - line.From, 8u);
    EXPECT_EQ(lines.back().To, longValue.size());
    // Filled into a field, the appearance draws the lines the box shows.
    auto doc = LoadBytes(FormPdf({"<< /T (m) /FT /Tx /Ff 4096 /DA (/Helv 12 Tf 0 g) /Subtype /Widget "
                                  "/Rect [0 0 100 80] >>"}));
    auto fields = FieldsByName(*doc);
    fields["m"]->SetValue(longValue);
    const std::string ap = NormalAppearance(*doc, DictOf(fields["m"]));
    EXPECT_NE(ap.find("1 0 0 1 2 66 Tm (WWWWWWWW) Tj 1 0 0 1 2 54 Tm (WWWWWWWW) Tj"), std::string::npos);
    EXPECT_LT(ap.size(), 2000u);
}

// A value longer than the maximum length is cut on a whole character, in a
// loaded field and in a new one a page writes.
TEST(PDFormField, MaximumLengthCutsOnWholeCharacters) {
    const std::string smile = "\xF0\x9F\x98\x80";  // one character, two UTF-16 units
    const struct {
        std::string value;
        int32_t max;
        std::string kept;
    } cases[] = {
        {"abcdef", 3, "abc"},
        {"ab" + smile + "c", 3, "ab"},          // the cut falls inside the pair
        {"ab" + smile + "c", 4, "ab" + smile},  // just after it
        {smile + smile, 1, ""},
        {"abc", 0, "abc"},  // no maximum
        {"\xC3\xA9t\xC3\xA9", 2, "\xC3\xA9t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value + " max " + std::to_string(c.max));
        EXPECT_EQ(TqzPDFormTextField::CutToLength(c.value, c.max), c.kept);
        // Loaded.
        auto doc = LoadBytes(FormPdf({"<< /T (t) /FT /Tx /MaxLen " + std::to_string(c.max) +
                                      " /DA (/Helv 12 Tf 0 g) /Subtype /Widget /Rect [0 0 100 20] >>"}));
        auto fields = FieldsByName(*doc);
        fields["t"]->SetValue(c.value);
        EXPECT_EQ(PDFStringToUTF8(DictOf(fields["t"]).LookUp("V")), c.kept);
        // New, written by the page.
        TqzPDFormTextField text;
        text.SetFieldName("n");
        text.SetRect(TqzPDRect(10, 10, 110, 30));
        text.SetMaxLength(c.max);
        text.SetValue(c.value);
        doc->AddFormField(text, 1);
        TqzPDFormField* added = FieldsByName(*doc)["n"];
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(PDFStringToUTF8(DictOf(added).LookUp("V")), c.kept);
        EXPECT_EQ(added->GetValue(), c.kept);
    }
}

// Items added with a shown text and an export value: the option texts hold
// the shown one, the export values the other, in step with /Opt's
// [export shown] pairs, loaded or new; a value is chosen by its shown text.
TEST(PDFormField, ChoiceItemsKeepShownAndExportTexts) {
    const struct {
        const char* what;
        std::string opt;  // the loaded field's /Opt ("": a new field)
        bool combo;
    } cases[] = {
        {"loaded combo box with pairs", "/Opt [[(e0) (Zero)]]", true},
        {"loaded list box with pairs", "/Opt [[(e0) (Zero)]]", false},
        {"loaded combo box without options", "/Opt []", true},
        {"new combo box", "", true},
        {"new list box", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = LoadBytes(FormPdf(
            {c.opt.empty() ? "<< /T (other) /FT /Tx /Subtype /Widget /Rect [0 0 10 10] >>"
                           : "<< /T (c) /FT /Ch " + std::string(c.combo ? "/Ff 131072 " : "") + c.opt +
                                 " /DA (/Helv 12 Tf 0 g) /Subtype /Widget /Rect [0 0 80 20] >>"}));
        std::unique_ptr<TqzPDFormChoiceBox> made;
        TqzPDFormChoiceBox* field = nullptr;
        if (c.opt.empty()) {
            if (c.combo) made = std::make_unique<TqzPDFormComboBox>();
            else made = std::make_unique<TqzPDFormListBox>();
            field = made.get();
        } else {
            field = static_cast<TqzPDFormChoiceBox*>(FieldsByName(*doc)["c"]);
        }
        const int32_t before = field->GetOptionCount();
        EXPECT_EQ(field->AddItem("Red colour", "red"), before + 1);
        EXPECT_EQ(field->AddItem("Blue colour", "blue"), before + 2);
        EXPECT_EQ(field->AddItem("Plain"), before + 3);
        if (c.opt.empty()) {
            field->SetFieldName("c");
            field->SetRect(TqzPDRect(10, 10, 110, 30));
            doc->AddFormField(*field, 1);
            field = static_cast<TqzPDFormChoiceBox*>(FieldsByName(*doc)["c"]);
            ASSERT_NE(field, nullptr);
        }
        // What the field holds, and what /Opt says (as a reader sees it).
        ASSERT_EQ(field->GetOptionCount(), before + 3);
        EXPECT_EQ(field->GetOptions(before), "Red colour");
        EXPECT_EQ(field->GetOptions(before + 1), "Blue colour");
        EXPECT_EQ(field->GetOptions(before + 2), "Plain");
        const auto& exports = field->GetExportValues();
        ASSERT_GE(exports.size(), 2u);
        EXPECT_NE(std::find(exports.begin(), exports.end(), "red"), exports.end());
        EXPECT_NE(std::find(exports.begin(), exports.end(), "blue"), exports.end());
        const std::string opt = pdf::describe(DictOf(field).LookUp("Opt"));
        EXPECT_NE(opt.find("[s:red s:Red colour]"), std::string::npos) << opt;
        EXPECT_NE(opt.find("[s:blue s:Blue colour]"), std::string::npos) << opt;
        // The value is chosen by the text the field shows.
        field->SetValue("Blue colour");
        EXPECT_EQ(pdf::describe(DictOf(field).LookUp("I")), "[i:" + std::to_string(before + 1) + "]");
    }
}

// The font operand of /DA is a name token: its #xx escapes are read as the
// bytes they stand for, the font is looked up under that key, and every
// name written (the appearance's Tf, its resources) is escaped again. The
// font was not found, a second font went into the form's resources, and
// the appearance named one key while its resources held another.
TEST(PDFormField, DAFontNameIsReadAndWrittenAsAName) {
    struct Row {
        const char* token;  // the font's name as the file writes it
        const char* key;    // the key it stands for
    };
    for (const Row& row : {Row{"/F#20a", "F a"}, Row{"/F#23x", "F#x"}, Row{"/Fa", "Fa"}}) {
        SCOPED_TRACE(row.token);
        const std::string token = row.token;
        pdf::PdfBuilder b;
        b.objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] /DR << /Font << " + token +
                       " 99 0 R >> >> >> >>";
        b.objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
        b.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R] >>";
        b.objects[5] = "<< /T (name) /FT /Tx /V (Hello) /DA (" + token +
                       " 12 Tf 0 g) /Subtype /Widget /Rect [10 10 110 30] /P 3 0 R >>";
        b.objects[99] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
        auto doc = LoadBytes(b.build());
        auto* t = FieldsByName(*doc)["name"];
        ASSERT_NE(t, nullptr);
        t->SetValue("World");

        const std::string ap = NormalAppearance(*doc, DictOf(t));
        EXPECT_NE(ap.find(token + " 12 Tf"), std::string::npos) << ap;
        auto* apDict = dynamic_cast<TqzPDDictionary*>(DictOf(t).LookUp("AP"));
        ASSERT_NE(apDict, nullptr);
        auto* stream = dynamic_cast<TqzPDStream*>(doc->GetBaseDoc()->GetObject(apDict->LookupRefObj("N")->GetObjNumber()));
        ASSERT_NE(stream, nullptr);
        auto* res = dynamic_cast<TqzPDDictionary*>(stream->GetDict()->LookUp("Resources"));
        auto* fonts = res ? dynamic_cast<TqzPDDictionary*>(res->LookUp("Font")) : nullptr;
        ASSERT_NE(fonts, nullptr);
        EXPECT_NE(fonts->LookUp(row.key), nullptr) << "appearance fonts: " << pdf::describe(fonts);

        // The form's resources keep their one font.
        auto* form = static_cast<TqzPDDictionary*>(doc->GetCatalog()->GetAcroFormField());
        auto* dr = dynamic_cast<TqzPDDictionary*>(form->LookUp("DR"));
        auto* formFonts = dr ? dynamic_cast<TqzPDDictionary*>(dr->LookUp("Font")) : nullptr;
        ASSERT_NE(formFonts, nullptr);
        EXPECT_EQ(formFonts->GetLength(), 1) << pdf::describe(formFonts);
    }
}
