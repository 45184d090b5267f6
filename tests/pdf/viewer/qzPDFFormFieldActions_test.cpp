// The field wrappers' actions and triggers, flags and multiple selections
// as a saved file holds them: every trigger under its key after a full and
// an incremental save (read by qpdf), a composite action, a push button's
// /A replaced, wrappers of removed fields, flag setters of loaded fields,
// and list boxes with several values selected listed and filled back.

#include "FormFieldFixtures.h"
#include "PDFormField.h"
#include "TestSupport.h"
#include "qzCommon.h"
#include "qzExPDFDoc.h"
#include "qzFormField.h"
#include "qzPDFAction.h"
#include "qzPDFFormField.h"
#include "qzWidestrings.h"

#include <gtest/gtest.h>

#include <functional>

using namespace orivant::test;
namespace fs = std::filesystem;

namespace {

using Trig = TqzFormFieldActionTriggers;

// qpdf's objects of a file, keyed "obj:N 0 R", and "trailer".
QJsonObject QpdfObjects(const fs::path& pdf) {
    const CommandResult r = run({"qpdf", "--json=2", "--json-key=qpdf", pdf.string()});
    return QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object()["qpdf"].toArray()[1].toObject();
}

// A value as a dictionary: a reference ("N 0 R") is followed.
QJsonObject Dict(const QJsonObject& AObjects, const QJsonValue& AValue) {
    if (AValue.isString()) return AObjects["obj:" + AValue.toString()].toObject()["value"].toObject();
    return AValue.toObject();
}

QJsonObject Root(const QJsonObject& AObjects) {
    return Dict(AObjects, AObjects["trailer"].toObject()["value"].toObject()["/Root"]);
}

// The field named AName: qpdf's reference to it and its dictionary.
std::string QpdfFieldRef(const fs::path& pdf, const std::string& AName) {
    for (const QJsonObject& f : QpdfFields(pdf))
        if (f["fullname"].toString().toStdString() == AName) return f["object"].toString().toStdString();
    return {};
}
QJsonObject QpdfField(const fs::path& pdf, const std::string& AName) {
    return Dict(QpdfObjects(pdf), QString::fromStdString(QpdfFieldRef(pdf, AName)));
}

std::string Js(const QJsonValue& AAction) { return QpdfText(AAction.toObject()["/JS"]); }

class FieldActions : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveTool("qpdf")) GTEST_SKIP() << "qpdf not installed";
    }
    // Saves doc incrementally, then fully.
    std::vector<fs::path> SaveBoth(TqzExPDFDocument& ADoc, const std::string& AName) {
        const fs::path full = dir / (AName + "-full.pdf"), inc = dir / (AName + "-inc.pdf");
        ADoc.SaveToFile(inc, true, false);
        ADoc.SaveToFile(full, false, false);
        return {inc, full};
    }
    TempDir dir;
};

constexpr std::pair<Trig, const char*> kTriggers[] = {
    {Trig::fftOnEnter, "/E"},    {Trig::fftOnExit, "/X"},       {Trig::fftMouseDown, "/D"},
    {Trig::fftMouseUp, "/U"},    {Trig::fftGotFocus, "/Fo"},    {Trig::fftLostFocus, "/Bl"},
    {Trig::fftOnKeyPress, "/K"}, {Trig::fftFormat, "/F"},       {Trig::fftValidate, "/V"},
    {Trig::fftCalculate, "/C"},
};

}  // namespace

TEST_F(FieldActions, EveryTriggerOfALoadedFieldSurvivesFullAndIncrementalSaves) {
    // "t" has an action already; "keep" has one of a kind no class reads,
    // which must stay as it is.
    const fs::path pdf =
        FormFile(dir, "triggers",
                 {{{"/FT /Tx /T (t) /Rect [50 700 250 720] /AA << /K << /S /JavaScript /JS (old()) >> >>"},
                   {"/FT /Tx /T (keep) /Rect [50 650 250 670] /AA << /Bl << /S /ImportData /F (d.fdf) >> >>"},
                   {"/FT /Tx /T (link) /Rect [50 600 250 620] /A << /S /URI /URI (https://a.example/) >>"}}});
    ASSERT_FALSE(pdf.empty());
    TqzExPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(pdf));
    auto t = doc.GetPDFFormField(u"t");
    ASSERT_TRUE(t);
    // The action read from the file is first, with its trigger.
    ASSERT_TRUE(t->GetAction());
    EXPECT_EQ(t->GetTrigger(), Trig::fftOnKeyPress);
    for (const auto& [trigger, key] : kTriggers) {
        TqzPDFJavaScriptAction js;
        js.SetJavaScript(std::string("run") + (key + 1) + "()");
        t->AddAction(js, trigger);
    }
    auto keep = doc.GetPDFFormField(u"keep");
    TqzPDFJavaScriptAction leave;
    leave.SetJavaScript("left()");
    keep->AddAction(leave, Trig::fftOnExit);
    // A field's own /A triggers on mouse-up; triggered otherwise, it moves
    // into /AA.
    auto link = doc.GetPDFFormField(u"link");
    EXPECT_EQ(link->GetTrigger(), Trig::fftMouseUp);
    link->SetTrigger(Trig::fftOnExit);

    for (const fs::path& saved : SaveBoth(doc, "triggers")) {
        SCOPED_TRACE(saved.filename().string());
        const QJsonObject field = QpdfField(saved, "t");
        const QJsonObject aa = field["/AA"].toObject();
        EXPECT_EQ(aa.size(), 10);
        for (const auto& [trigger, key] : kTriggers) {
            const QJsonObject action = aa[key].toObject();
            EXPECT_EQ(QpdfText(action["/S"]), "JavaScript") << key;
            // The later action of a trigger replaces the earlier (K's old()).
            EXPECT_EQ(Js(action), std::string("run") + (key + 1) + "()") << key;
        }
        EXPECT_FALSE(field.contains("/A"));
        // The calculated field is in the calculation order, once.
        const QJsonObject objects = QpdfObjects(saved);
        const QJsonObject form = Dict(objects, Root(objects)["/AcroForm"]);
        EXPECT_EQ(form["/CO"].toArray(), QJsonArray{QString::fromStdString(QpdfFieldRef(saved, "t"))});
        const QJsonObject keepAA = QpdfField(saved, "keep")["/AA"].toObject();
        EXPECT_EQ(QpdfText(keepAA["/Bl"].toObject()["/S"]), "ImportData");
        EXPECT_EQ(Js(keepAA["/X"]), "left()");
        const QJsonObject linked = QpdfField(saved, "link");
        EXPECT_FALSE(linked.contains("/A"));
        EXPECT_EQ(QpdfText(linked["/AA"].toObject()["/X"].toObject()["/URI"]), "https://a.example/");
    }

    // Read back, the field lists its actions in trigger order.
    TqzExPDFDocument again;
    ASSERT_TRUE(again.LoadFromFile(dir / "triggers-inc.pdf"));
    auto back = again.GetPDFFormField(u"t");
    EXPECT_EQ(back->GetTrigger(), Trig::fftOnEnter);
    auto* first = back->GetAction();
    ASSERT_TRUE(first && first->GetEngineAction());
    EXPECT_EQ(first->GetEngineAction()->GetActionType(), TqzPDActionType::actionJavaScript);
    // Changing the first trigger moves its action to the new key; the
    // entry no class reads stays.
    auto keepBack = again.GetPDFFormField(u"keep");
    EXPECT_EQ(keepBack->GetTrigger(), Trig::fftOnExit);
    keepBack->SetTrigger(Trig::fftMouseDown);
    const fs::path moved = dir / "moved.pdf";
    again.SaveToFile(moved, true, false);
    const QJsonObject aa = QpdfField(moved, "keep")["/AA"].toObject();
    EXPECT_EQ(aa.keys(), (QStringList{"/Bl", "/D"}));
    EXPECT_EQ(Js(aa["/D"]), "left()");
}

TEST_F(FieldActions, CompositeActionsAndActionsOfNewFields) {
    const fs::path pdf = MakePdf(dir, "blank", {{"", ""}, {"", ""}});
    TqzExPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(pdf));

    TqzPDFFormTextField amount;
    amount.SetFieldName(u"amount");
    amount.SetRect({72, 72, 272, 96});
    TqzPDFCompositeAction composite;
    EXPECT_TRUE(composite.GetIsCompositeAction());
    auto format = std::make_unique<TqzPDFJavaScriptAction>();
    format->SetJavaScript("fmt()");
    auto keys = std::make_unique<TqzPDFJavaScriptAction>();
    keys->SetJavaScript("keys()");
    auto help = std::make_unique<TqzPDFURIAction>();
    help->SetURI(u"https://help.example/amount");
    composite.Add(std::move(format), Trig::fftFormat);
    composite.Add(std::move(keys), Trig::fftOnKeyPress);
    composite.Add(std::move(help), Trig::fftMouseUp);
    composite.Add(nullptr, Trig::fftOnExit);  // nothing
    // The trigger given beside a composite is not used: each part has its own.
    amount.AddAction(composite, Trig::fftCalculate);
    EXPECT_EQ(amount.GetTrigger(), Trig::fftFormat);
    ASSERT_TRUE(doc.AddFormField(amount, 1));

    // A trigger set on a field without actions waits for the first action.
    TqzPDFFormTextField check;
    check.SetFieldName(u"check");
    check.SetRect({72, 120, 272, 144});
    EXPECT_EQ(check.GetAction(), nullptr);
    check.SetTrigger(Trig::fftValidate);
    TqzPDFJavaScriptAction validate;
    validate.SetJavaScript("ok()");
    check.SetAction(validate);
    EXPECT_EQ(check.GetTrigger(), Trig::fftValidate);
    // The field took a copy: the caller's action is its own still.
    validate.SetJavaScript("changed later()");
    ASSERT_TRUE(doc.AddFormField(check, 1));

    // A new button's first action is its /A, later ones go to /AA.
    TqzPDFFormPushButton go;
    go.SetFieldName(u"go");
    go.SetRect({72, 160, 172, 184});
    TqzPDFGoToAction page2(2, TqzPDFDestinationType::dtFit);
    go.SetAction(page2);
    TqzPDFJavaScriptAction hover;
    hover.SetJavaScript("hover()");
    go.AddAction(hover, Trig::fftOnEnter);
    ASSERT_TRUE(doc.AddFormField(go, 1));

    for (const fs::path& saved : SaveBoth(doc, "composite")) {
        SCOPED_TRACE(saved.filename().string());
        const QJsonObject aa = QpdfField(saved, "amount")["/AA"].toObject();
        EXPECT_EQ(aa.size(), 3);
        EXPECT_EQ(Js(aa["/F"]), "fmt()");
        EXPECT_EQ(Js(aa["/K"]), "keys()");
        EXPECT_EQ(QpdfText(aa["/U"].toObject()["/URI"]), "https://help.example/amount");
        const QJsonObject checkAA = QpdfField(saved, "check")["/AA"].toObject();
        EXPECT_EQ(checkAA.keys(), QStringList{"/V"});
        EXPECT_EQ(Js(checkAA["/V"]), "ok()");
        const QJsonObject button = QpdfField(saved, "go");
        EXPECT_EQ(QpdfText(button["/A"].toObject()["/S"]), "GoTo");
        const QJsonArray dest = button["/A"].toObject()["/D"].toArray();
        ASSERT_EQ(dest.size(), 2);
        // The destination names the second page's object.
        const QJsonObject objects = QpdfObjects(saved);
        const QJsonArray kids = Dict(objects, Root(objects)["/Pages"])["/Kids"].toArray();
        ASSERT_EQ(kids.size(), 2);
        EXPECT_EQ(dest[0], kids[1]);
        EXPECT_EQ(dest[1].toString(), "/Fit");
        EXPECT_EQ(Js(button["/AA"].toObject()["/E"]), "hover()");
    }
    EXPECT_EQ(validate.GetJavaScript(), "changed later()");
}

TEST_F(FieldActions, ALoadedPushButtonHasItsActionReplaced) {
    const fs::path pdf = FormFile(
        dir, "buttons",
        {{{"/FT /Btn /Ff 65536 /T (b) /Rect [50 700 150 720] /A << /S /JavaScript /JS (old()) >> "
           "/AA << /E << /S /JavaScript /JS (enter()) >> >>"},
          {"/FT /Btn /Ff 65536 /T (s) /Rect [50 650 150 670] /A << /S /SubmitForm /F (http://a.example/) /Flags 4 >>"},
          {"/FT /Btn /Ff 65536 /T (j) /Rect [50 600 150 620] /A << /S /JavaScript /JS (before()) >>"}}});
    ASSERT_FALSE(pdf.empty());
    TqzExPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(pdf));
    auto b = doc.GetPDFFormField(u"b");
    ASSERT_TRUE(b);
    // The button's own action is first and triggers on mouse-up.
    EXPECT_EQ(b->GetTrigger(), Trig::fftMouseUp);
    TqzPDFURIAction site;
    site.SetURI(u"https://orivant.example/");
    b->SetAction(site);
    auto sField = doc.GetPDFFormField(u"s");
    auto* s = dynamic_cast<TqzPDFFormPushButton*>(sField.get());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetAction(), TqzPushButtonAction::pbaSubmit);
    EXPECT_EQ(s->GetFormSubmitFormat(), TqzFormSubmitFormat::fsfHTML);
    s->SetFormSubmitFormat(TqzFormSubmitFormat::fsfXML);
    s->SetSubmitURL(u"http://b.example/post");
    auto j = doc.GetPDFFormField(u"j");
    auto* jb = dynamic_cast<TqzPDFFormPushButton*>(j.get());
    ASSERT_TRUE(jb);
    EXPECT_EQ(jb->GetJavaScript(), u"before()");
    jb->SetJavaScript(u"after()");

    for (const fs::path& saved : SaveBoth(doc, "buttons")) {
        SCOPED_TRACE(saved.filename().string());
        const QJsonObject button = QpdfField(saved, "b");
        EXPECT_EQ(QpdfText(button["/A"].toObject()["/S"]), "URI");
        EXPECT_EQ(QpdfText(button["/A"].toObject()["/URI"]), "https://orivant.example/");
        EXPECT_EQ(Js(button["/AA"].toObject()["/E"]), "enter()");
        const QJsonObject submit = QpdfField(saved, "s")["/A"].toObject();
        EXPECT_EQ(submit["/Flags"].toInt(), 32);
        EXPECT_EQ(QpdfText(submit["/F"]), "http://b.example/post");
        EXPECT_EQ(Js(QpdfField(saved, "j")["/A"]), "after()");
    }
    TqzExPDFDocument again;
    ASSERT_TRUE(again.LoadFromFile(dir / "buttons-inc.pdf"));
    auto backField = again.GetPDFFormField(u"s");
    auto* back = dynamic_cast<TqzPDFFormPushButton*>(backField.get());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetFormSubmitFormat(), TqzFormSubmitFormat::fsfXML);
    EXPECT_EQ(back->GetSubmitURL(), u"http://b.example/post");
}

TEST_F(FieldActions, WrappersOfRemovedFieldsTakeNoActions) {
    const fs::path pdf = FormFile(dir, "gone", {{{"/FT /Tx /T (a) /Rect [50 700 250 720]"}}});
    TqzExPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(pdf));
    auto a = doc.GetPDFFormField(u"a");
    ASSERT_TRUE(a);
    doc.RemoveFormField(u"a");
    TqzPDFJavaScriptAction js;
    js.SetJavaScript("x()");
    a->AddAction(js, Trig::fftOnExit);
    a->SetAction(js);
    a->SetTrigger(Trig::fftCalculate);
    TqzPDFCompositeAction empty;
    a->AddAction(empty, Trig::fftOnEnter);
    EXPECT_EQ(a->GetAction(), nullptr);
    EXPECT_EQ(a->GetTrigger(), Trig::fftOnEnter);
    const fs::path out = dir / "gone-saved.pdf";
    doc.SaveToFile(out, false, false);
    EXPECT_TRUE(QpdfFields(out).empty());
    EXPECT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0);
}

TEST_F(FieldActions, FlagSettersOfLoadedFieldsReachTheSavedFile) {
    const fs::path pdf = FormFile(
        dir, "flags",
        {{{"/FT /Tx /T (text) /Rect [50 700 250 720] /Ff 1"},
          {"/FT /Tx /T (req) /Rect [50 670 250 690]"},
          {"/FT /Ch /T (list) /Rect [50 560 250 660] /Opt [(a) (b)] /Ff 2097152"},
          {"/FT /Ch /T (combo) /Rect [50 530 250 550] /Opt [(a) (b)] /Ff 131072"}}});
    ASSERT_FALSE(pdf.empty());
    // Each row: field, what is done to it, the /Ff qpdf must read after.
    struct TRow {
        const char16_t* Name;
        std::function<void(TqzExPDFDocument&)> Change;
        int Flags;
    };
    const std::vector<TRow> rows = {
        {u"text",
         [](TqzExPDFDocument& d) {
             auto f = d.GetPDFFormField(u"text");
             f->SetPreferences(static_cast<uint8_t>(afpdRequired | afpdNoExport));  // read-only cleared
             auto* t = dynamic_cast<TqzPDFFormTextField*>(f.get());
             t->SetIsMultiline(true);
             t->SetIsDoNotSpellCheck(true);
         },
         2 | 4 | 0x1000 | 0x400000},
        {u"req", [](TqzExPDFDocument& d) { d.GetFormField(u"req")->SetRequired(true); }, 2},
        {u"list",
         [](TqzExPDFDocument& d) {
             auto f = d.GetPDFFormField(u"list");
             auto* l = dynamic_cast<TqzPDFFormListBox*>(f.get());
             l->SetIsMultiSelect(false);
             l->SetIsSortList(true);
             l->SetPreferences(afpdReadOnly);
         },
         1 | 0x80000},
        {u"combo",
         [](TqzExPDFDocument& d) {
             auto f = d.GetPDFFormField(u"combo");
             auto* c = dynamic_cast<TqzPDFFormComboBox*>(f.get());
             c->SetIsEditable(true);
             c->SetIsSortList(true);
         },
         0x20000 | 0x40000 | 0x80000},
    };
    TqzExPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(pdf));
    for (const TRow& row : rows) row.Change(doc);
    // The wrappers read what they wrote, cleared bits too.
    EXPECT_EQ(doc.GetPDFFormField(u"text")->GetPreferences(), afpdRequired | afpdNoExport);
    EXPECT_FALSE(doc.GetPDFFormField(u"text")->GetReadOnly());
    EXPECT_TRUE(doc.GetPDFFormField(u"list")->GetReadOnly());
    for (const fs::path& saved : SaveBoth(doc, "flags")) {
        SCOPED_TRACE(saved.filename().string());
        std::map<std::string, int> flags;
        for (const QJsonObject& f : QpdfFields(saved)) flags[f["fullname"].toString().toStdString()] = f["fieldflags"].toInt();
        for (const TRow& row : rows) EXPECT_EQ(flags[utf8(row.Name)], row.Flags) << utf8(row.Name);
    }
    TqzExPDFDocument again;
    ASSERT_TRUE(again.LoadFromFile(dir / "flags-inc.pdf"));
    EXPECT_TRUE(again.GetFormField(u"req")->GetRequired());
    again.GetFormField(u"req")->SetRequired(false);
    EXPECT_FALSE(again.GetFormField(u"req")->GetRequired());
}

namespace {

// qpdf's values of every field: a text, or the texts of a multiple
// selection joined by tabs, as the component lists them.
std::map<std::string, std::string> QpdfValues(const fs::path& pdf) {
    std::map<std::string, std::string> out;
    for (const QJsonObject& f : QpdfFields(pdf)) {
        std::string v;
        if (f["value"].isArray()) {
            for (const QJsonValue& x : f["value"].toArray()) v += (v.empty() ? "" : "\t") + QpdfText(x);
        } else {
            v = QpdfText(f["value"]);
        }
        out.emplace(f["fullname"].toString().toStdString(), v);
    }
    return out;
}

std::unique_ptr<TqzWideStringList> Lines(const fs::path& pdf) {
    TqzExPDFDocument d;
    if (!d.LoadFromFile(pdf)) return nullptr;
    return d.GetFormFieldValues();
}

}  // namespace

TEST_F(FieldActions, SeveralSelectionsAreListedAndFilledBackLikeQpdfReadsThem) {
    const fs::path pdf = FormFile(
        dir, "multi",
        {{{"/FT /Ch /T (many) /Rect [50 600 250 700] /Ff 2097152 /Opt [(A) (B) (C) (D) (Tab\there)] /V [(B) (D)] "
           "/I [1 3]"},
          {"/FT /Ch /T (one) /Rect [50 500 250 590] /Opt [(A) (B)] /V (A)"}}});
    ASSERT_FALSE(pdf.empty());
    const auto peer = QpdfValues(pdf);
    EXPECT_EQ(peer.at("many"), "B\tD");
    const auto lines = Lines(pdf);
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->GetCount(), 2);
    EXPECT_EQ(lines->Get(0), u"many=B\tD");
    EXPECT_EQ(lines->Get(1), u"one=A");

    // Another selection first, then the listed lines back: qpdf reads the
    // same selection (and /I) after the save.
    TqzExPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(pdf));
    auto many = doc.GetPDFFormField(u"many");
    many->SetValue(u"A\tC\tA");
    EXPECT_EQ(many->GetValue(), u"A\tC");
    EXPECT_EQ(doc.GetFormField(u"many")->GetFieldValue(), u"A\tC");
    many->SetValue(u"A\tnone");  // not all options: nothing changes
    EXPECT_EQ(many->GetValue(), u"A\tC");
    many->SetValue(u"Tab\there");  // an option holding a tab is one value
    EXPECT_EQ(many->GetValue(), u"Tab\there");
    ASSERT_EQ(doc.GetFormFieldCount(), 2);
    doc.SetFormFields(*lines);
    for (const fs::path& saved : SaveBoth(doc, "multi")) {
        SCOPED_TRACE(saved.filename().string());
        EXPECT_EQ(QpdfValues(saved), peer);
        EXPECT_EQ(QpdfField(saved, "many")["/I"].toArray(), (QJsonArray{1, 3}));
    }
    // Flattened, each selected value is a line of its own inside the box.
    if (haveTool("pdftotext")) {
        TqzExPDFDocument flat;
        ASSERT_TRUE(flat.LoadFromFile(pdf));
        flat.FlattenFormFieldsOnPage(u"1");
        const fs::path out = dir / "multi-flat.pdf";
        flat.SaveToFile(out, false, false);
        std::map<std::string, TWordBox> words;
        for (const TWordBox& w : WordBoxes(out)) words.emplace(w.Text, w);
        ASSERT_TRUE(words.count("B") && words.count("D"));
        EXPECT_LT(words["B"].YMax, words["D"].YMax);
        for (const char* w : {"B", "D"}) {
            EXPECT_GE(words[w].XMin, 50);
            EXPECT_LE(words[w].XMax, 250);
            EXPECT_GE(words[w].YMin, 792 - 700);
            EXPECT_LE(words[w].YMax, 792 - 600);
        }
    }

    // A field without the multiple-selection flag takes a text with a tab
    // as one value, which is no option: it is refused with the field-value
    // error, as a check box's unknown state is, and the field keeps its own.
    TqzExPDFDocument other;
    ASSERT_TRUE(other.LoadFromFile(pdf));
    ASSERT_EQ(other.GetFormFieldCount(), 2);
    TqzWideStringList single;
    single.Add(u"one=A\tB");
    EXPECT_THROW(other.SetFormFields(single), ExBadFieldValue);
    EXPECT_EQ(other.GetPDFFormField(u"one")->GetValue(), u"A");
}

TEST_F(FieldActions, CorpusMultipleSelectionSurvivesListingAndFillingBack) {
    ORIVANT_REQUIRE_FIXTURE(::orivant::test::corpusDir());
    const fs::path pdf = corpusDir() / "feature-files" / "annotation-choice-widget.pdf";
    ORIVANT_REQUIRE_FIXTURE(pdf);
    const auto peer = QpdfValues(pdf);
    const std::string multi = "formulier1[0].#subform[0].Keuzelijst2[0]";
    ASSERT_TRUE(peer.count(multi));
    ASSERT_NE(peer.at(multi).find('\t'), std::string::npos);
    TqzExPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(pdf));
    const auto lines = doc.GetFormFieldValues();
    ASSERT_TRUE(lines);
    std::map<std::string, std::string> ours;
    for (int32_t i = 0; i < lines->GetCount(); ++i) {
        const std::string line = utf8(lines->Get(i));
        ours.emplace(line.substr(0, line.find('=')), line.substr(line.find('=') + 1));
    }
    EXPECT_EQ(ours, peer);
    // Cleared to one value, then filled back from the lines.
    doc.GetPDFFormField(QString::fromStdString(multi).toStdU16String())->SetValue(u"Ipsum");
    ASSERT_GT(doc.GetFormFieldCount(), 0);
    doc.SetFormFields(*lines);
    const fs::path out = dir / "choice-filled.pdf";
    doc.SaveToFile(out, false, false);
    EXPECT_EQ(QpdfValues(out), peer);
}
