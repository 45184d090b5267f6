// The form-field widgets of the viewer: a form filled through them (typing,
// Tab, check boxes, radio items, list and combo choices) and saved reads
// back in qpdf with exactly the values given; one value event per real
// change; the editors' limits; placement; hostile field rectangles.

#include "FormFieldFixtures.h"
#include "PDChoiceField.h"
#include "PDRadioButtonField.h"
#include "qzExProPDFDoc.h"
#include "qzFormWidget.h"
#include "qzInput.h"
#include "qzPDFCacheManager.h"
#include "qzPDFViewer.h"
#include "qzPageManager.h"
#include "qzPageSurface.h"

#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;
using namespace orivant::test;

namespace {

// N short words.
std::string Words(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "word ";
    return s;
}

const std::string kWidget = "/Type /Annot /Subtype /Widget /P PAGE /DA (/Helv 10 Tf 0 g) /F 4 ";
const std::string kOnOff = "/AP << /N << /%s 5 0 R /Off 5 0 R >> >> ";
std::string OnOff(const std::string& on) {
    std::string s = kOnOff;
    s.replace(s.find("%s"), 2, on);
    return s;
}

// The form of every kind: objects 10 to 18.
//   10 name (text)   11 notes (multi-line)   12 agree (check box)
//   13 size (radio group, kids 14 and 15)   16 pick (list)   17 flavour (combo)
//   18 go (push button)
fs::path EveryKind(const TempDir& dir, int radioFlags = 0) {
    const std::vector<std::string> objects = {
        "<< " + kWidget + "/FT /Tx /T (name) /Rect [72 700 300 720] >>",
        "<< " + kWidget + "/FT /Tx /T (notes) /Ff 4096 /Rect [72 600 300 680] >>",
        "<< " + kWidget + "/FT /Btn /T (agree) /V /Off /AS /Off " + OnOff("Yes") + "/Rect [72 560 90 578] >>",
        "<< /FT /Btn /T (size) /Ff " + std::to_string(32768 | radioFlags) + " /V /Off /Kids [14 0 R 15 0 R] >>",
        "<< " + kWidget + "/Parent 13 0 R /AS /Off " + OnOff("small") + "/Rect [72 520 90 538] >>",
        "<< " + kWidget + "/Parent 13 0 R /AS /Off " + OnOff("large") + "/Rect [100 520 118 538] >>",
        "<< " + kWidget + "/FT /Ch /T (pick) /Opt [(red) (green) (blue)] /Rect [72 420 200 500] >>",
        "<< " + kWidget + "/FT /Ch /T (flavour) /Ff 131072 /Opt [(plain) (salted)] /Rect [250 480 400 500] >>",
        "<< " + kWidget + "/FT /Btn /T (go) /Ff 65536 /MK << /CA (Go) >> /Rect [250 400 320 420] >>",
    };
    return RawForm(dir, "every-kind", objects, {10, 11, 12, 14, 15, 16, 17, 18}, {10, 11, 12, 13, 16, 17, 18});
}

template <class T>
std::vector<T*> WidgetsOf(TqzPageSurface* s) {
    std::vector<T*> out;
    if (!s) return out;
    for (const auto& w : s->Widgets())
        if (auto* t = dynamic_cast<T*>(w.get())) out.push_back(t);
    return out;
}

std::map<std::string, std::string> QpdfValues(const fs::path& pdf) {
    std::map<std::string, std::string> out;
    for (const QJsonObject& f : QpdfFields(pdf)) {
        const std::string name = QpdfText(f["fullname"]);
        if (!out.contains(name)) out[name] = QpdfText(f["value"]);
    }
    return out;
}

class FormWidgetTest : public FormViewerTest {
protected:
    // A shown viewer of the file at 100 %, with the value events counted.
    TqzPDFViewer& Open(const fs::path& pdf, QSize size = {900, 1000}) {
        EXPECT_TRUE(doc_.LoadFromFile(pdf));
        viewer_ = std::make_unique<TqzPDFViewer>();
        viewer_->resize(size);
        viewer_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(viewer_.get()));
        viewer_->OnFormFieldValueChanged = [this](TqzPDFViewer&, TqzPDFFormField* f) {
            ++changes_;
            if (f) changed_.push_back(QString::fromStdU16String(f->GetFieldName()).toStdString());
        };
        viewer_->SetPDFDocument(&doc_);
        viewer_->SetZoom(100);
        viewer_->SetActive(true);
        QCoreApplication::processEvents();
        return *viewer_;
    }
    TqzPageSurface* Surface(int page = 1) const { return viewer_->PageManager().SurfaceOf(page); }
    TqzEdit* EditNamed(const std::string& name) {
        for (TqzEdit* e : WidgetsOf<TqzEdit>(Surface()))
            if (QString::fromStdU16String(e->FormField()->GetFieldName()).toStdString() == name) return e;
        return nullptr;
    }
    fs::path Save(const std::string& name) {
        const fs::path out = dir_.path() / name;
        doc_.SaveToFile(out, false, false);
        return out;
    }

    std::vector<std::string> changed_;
};

TEST_F(FormWidgetTest, EveryKindOfFieldFilledThroughItsWidgetSavesWhatWasGiven) {
    const fs::path pdf = EveryKind(dir_);
    ASSERT_FALSE(pdf.empty());
    Open(pdf);
    TqzPageSurface* s = Surface();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(WidgetsOf<TqzEdit>(s).size(), 2u);
    ASSERT_EQ(WidgetsOf<TqzCheckBox>(s).size(), 1u);
    ASSERT_EQ(WidgetsOf<TqzRadioGroup>(s).size(), 1u);
    ASSERT_EQ(WidgetsOf<TqzListBox>(s).size(), 1u);
    ASSERT_EQ(WidgetsOf<TqzComboBox>(s).size(), 1u);
    ASSERT_EQ(WidgetsOf<TqzPushButton>(s).size(), 1u);

    // Type into the first text field, Tab into the second: the first is
    // written as its editor is left, and the second's editor takes the keys.
    TqzEdit* name = EditNamed("name");
    TqzEdit* notes = EditNamed("notes");
    ASSERT_TRUE(name && notes);
    QTest::mouseClick(name, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_NE(name->Input(), nullptr);
    ASSERT_TRUE(name->Input()->isVisible());
    QTest::keyClicks(name->Input()->Editor(), "Ada Lovelace");
    QTest::keyClick(name->Input()->Editor(), Qt::Key_Tab);
    QCoreApplication::processEvents();
    ASSERT_NE(notes->Input(), nullptr);
    EXPECT_TRUE(notes->Input()->isVisible());
    EXPECT_FALSE(name->Input()->isVisible());
    EXPECT_EQ(changes_, 1);
    QTest::keyClicks(notes->Input()->Editor(), "two");
    QTest::keyClick(notes->Input()->Editor(), Qt::Key_Return);
    QTest::keyClicks(notes->Input()->Editor(), "lines");
    // Shift+Tab goes back to the first field.
    QTest::keyClick(notes->Input()->Editor(), Qt::Key_Tab, Qt::ShiftModifier);
    QCoreApplication::processEvents();
    EXPECT_TRUE(name->Input()->isVisible());
    EXPECT_EQ(changes_, 2);
    // Leaving it again unchanged raises nothing.
    name->DoOnExit();
    EXPECT_EQ(changes_, 2);

    TqzCheckBox* agree = WidgetsOf<TqzCheckBox>(s)[0];
    QTest::mouseClick(agree, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(agree->Checked);

    TqzRadioGroup* size = WidgetsOf<TqzRadioGroup>(s)[0];
    ASSERT_EQ(size->Input().size(), 2u);
    ASSERT_TRUE(size->Input()[0] && size->Input()[1]);
    QTest::mouseClick(size->Input()[0].get(), Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mouseClick(size->Input()[1].get(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_FALSE(size->Input()[0]->Checked());
    EXPECT_TRUE(size->Input()[1]->Checked());

    TqzListBox* pick = WidgetsOf<TqzListBox>(s)[0];
    ASSERT_NE(pick->Input(), nullptr);
    pick->Input()->setCurrentRow(2);
    pick->SetFormValue();
    pick->SetFormValue();  // no second change

    TqzComboBox* flavour = WidgetsOf<TqzComboBox>(s)[0];
    ASSERT_NE(flavour->Input(), nullptr);
    EXPECT_EQ(flavour->Input()->currentIndex(), -1);
    flavour->SetFormValue();  // nothing chosen: nothing written
    flavour->Input()->setCurrentIndex(1);
    flavour->SetFormValue();

    // A push button click is only reported.
    QTest::mouseClick(WidgetsOf<TqzPushButton>(s)[0], Qt::LeftButton, {}, QPoint(3, 3));

    // name, notes, agree, size twice, pick, flavour.
    EXPECT_EQ(changes_, 7);
    EXPECT_EQ(changed_, (std::vector<std::string>{"name", "notes", "agree", "size", "size", "pick", "flavour"}));

    const std::map<std::string, std::string> values = QpdfValues(Save("filled.pdf"));
    EXPECT_EQ(values.at("name"), "Ada Lovelace");
    EXPECT_EQ(values.at("notes"), "two\nlines");
    EXPECT_EQ(values.at("agree"), "Yes");
    EXPECT_EQ(values.at("size"), "large");
    EXPECT_EQ(values.at("pick"), "blue");
    EXPECT_EQ(values.at("flavour"), "salted");
}

// A page shown with its field widgets counts as a count of the form, so
// the component's flat filling takes values with no count of the host's.
TEST_F(FormWidgetTest, FieldsShownByTheViewerLetTheFlatFillingTakeValues) {
    const fs::path pdf = EveryKind(dir_);
    ASSERT_FALSE(pdf.empty());
    TqzWideStringList data;
    data.Add(u"name=Ann Lee");
    doc_.SetFormFields(data);
    ASSERT_TRUE(doc_.LoadFromFile(pdf));
    doc_.SetFormFields(data);
    EXPECT_NE(QpdfValues(Save("unshown.pdf"))["name"], "Ann Lee");
    Open(pdf);
    ASSERT_FALSE(WidgetsOf<TqzEdit>(Surface()).empty());
    doc_.SetFormFields(data);
    EXPECT_EQ(QpdfValues(Save("shown.pdf"))["name"], "Ann Lee");
}

TEST_F(FormWidgetTest, RadioItemsKeepTheFieldsSelectedItemChecked) {
    // A click on the checked item the field selects leaves it checked, in
    // a group that must keep one item and in one that need not alike. Only
    // an item still shown checked that the field no longer selects goes
    // off, and the field's value stays the other item's.
    for (const int flags : {0, 16384 /* NoToggleToOff */}) {
        SCOPED_TRACE(flags);
        const fs::path pdf = EveryKind(dir_, flags);
        ASSERT_FALSE(pdf.empty());
        changes_ = 0;
        Open(pdf);
        TqzRadioGroup* size = WidgetsOf<TqzRadioGroup>(Surface())[0];
        ASSERT_GE(size->Input().size(), 2u);
        TqzRadioItem* small = size->Input()[0].get();
        QTest::mouseClick(small, Qt::LeftButton, {}, QPoint(3, 3));
        ASSERT_TRUE(small->Checked());
        QTest::mouseClick(small, Qt::LeftButton, {}, QPoint(3, 3));
        EXPECT_TRUE(small->Checked());
        EXPECT_EQ(changes_, 1);
        EXPECT_EQ(size->RadioField()->GetSelectedItemIndex(), 0);
        // The value set behind the widgets' back (in the engine's field, of
        // which no wrapper tells the viewer): item 0 still shows on.
        auto* engine = dynamic_cast<TqzPDFormRadioButton*>(size->RadioField()->Field());
        ASSERT_NE(engine, nullptr);
        engine->SetSelectedItemIndex(1);
        QTest::mouseClick(small, Qt::LeftButton, {}, QPoint(3, 3));
        EXPECT_EQ(small->Checked(), flags != 0);
        EXPECT_EQ(changes_, 1);
        EXPECT_EQ(size->RadioField()->GetSelectedItemIndex(), 1);
    }
}

// Each widget's /AS and the group's /V of a saved file, as pikepdf reads
// them: "AS V" per widget of page 1, in /Annots order ("-" for none).
std::vector<std::string> PikepdfRadioStates(const fs::path& pdf) {
    const std::string script =
        "import pikepdf, sys\n"
        "p = pikepdf.open(sys.argv[1])\n"
        "for a in p.pages[0].Annots:\n"
        "    g = a.get('/Parent')\n"
        "    print(str(a.get('/AS', '-')) + ' ' + (str(g.get('/V', '-')) if g is not None else '-'))\n";
    std::vector<std::string> out;
    std::istringstream lines(run({"/usr/bin/python3", "-c", script, pdf.string()}).out);
    for (std::string line; std::getline(lines, line);) out.push_back(line);
    return out;
}

// An item is the field's choice by its own widget's state, whatever the
// other widgets hold: a widget without an on-state among the others (so
// the group's export values and its items are counted apart), or widgets
// without /AS. Clicking an item chooses it alone, writes its state and the
// group's /V, and a second click keeps it; an item that stands for no
// value changes nothing (no empty names are written).
TEST_F(FormWidgetTest, RadioItemsChooseTheirOwnStateAlone) {
    auto kid = [](const std::string& extra, int x) {
        return "<< " + kWidget + "/Parent 10 0 R " + extra + "/Rect [" + std::to_string(x) + " 520 " +
               std::to_string(x + 18) + " 538] >>";
    };
    const std::string group = "<< /FT /Btn /T (size) /Ff 32768 /V /Off /Kids [11 0 R 12 0 R 13 0 R] >>";
    struct Case {
        const char* name;
        std::vector<std::string> kids;
        std::vector<std::string> states;  // the on-state of each item, "" for none
    };
    const std::vector<Case> cases = {
        {"unstated-middle",
         {kid("/AS /Off " + OnOff("a"), 72), kid("/MK << >> ", 100), kid("/AS /Off " + OnOff("c"), 130)},
         {"a", "", "c"}},
        {"no-as", {kid(OnOff("a"), 72), kid(OnOff("b"), 100), kid(OnOff("c"), 130)}, {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> objects{group};
        objects.insert(objects.end(), c.kids.begin(), c.kids.end());
        const fs::path pdf = RawForm(dir_, c.name, objects, {11, 12, 13}, {10});
        ASSERT_FALSE(pdf.empty());
        // Items 0 to last clicked in turn, twice each, then saved (a save
        // that does not reload closes the document: each run opens anew).
        for (size_t last = 0; last < c.states.size(); ++last) {
            SCOPED_TRACE(last);
            changes_ = 0;
            Open(pdf);
            const auto groups = WidgetsOf<TqzRadioGroup>(Surface());
            ASSERT_EQ(groups.size(), 1u);
            const auto& items = groups[0]->Input();
            ASSERT_EQ(items.size(), c.states.size());
            std::string chosen = "Off";
            int events = 0;
            for (size_t i = 0; i <= last; ++i) {
                ASSERT_TRUE(items[i]);
                const bool stands = !c.states[i].empty();
                if (stands) chosen = c.states[i];
                events += stands;
                for (int click = 0; click < 2; ++click) {
                    QTest::mouseClick(items[i].get(), Qt::LeftButton, {}, QPoint(3, 3));
                    for (size_t k = 0; k < items.size(); ++k)
                        EXPECT_EQ(items[k]->Checked(), c.states[k] == chosen) << i << " " << k;
                }
            }
            EXPECT_EQ(changes_, events);
            EXPECT_EQ(QString::fromStdU16String(groups[0]->RadioField()->GetValue()).toStdString(), chosen);
            // Every widget gets a state: its own where it stands for the
            // value, else Off.
            const std::vector<std::string> saved =
                PikepdfRadioStates(Save(std::string(c.name) + "-" + std::to_string(last) + ".pdf"));
            ASSERT_EQ(saved.size(), c.states.size());
            for (size_t k = 0; k < c.states.size(); ++k)
                EXPECT_EQ(saved[k], (c.states[k] == chosen ? "/" + chosen : "/Off") + " /" + chosen) << k;
        }
    }
}

// A list taking several entries writes every entry chosen in it, once.
TEST_F(FormWidgetTest, AListTakingSeveralEntriesSavesThemAll) {
    const fs::path pdf = RawForm(dir_, "several",
                                 {"<< " + kWidget +
                                  "/FT /Ch /T (pick) /Ff 2097152 /Opt [(red) (green) (blue)] /Rect [72 420 200 500] >>"},
                                 {10}, {10});
    ASSERT_FALSE(pdf.empty());
    Open(pdf);
    TqzListBox* pick = WidgetsOf<TqzListBox>(Surface())[0];
    ASSERT_NE(pick->Input(), nullptr);
    pick->Input()->item(0)->setSelected(true);
    pick->Input()->item(2)->setSelected(true);
    pick->SetFormValue();
    pick->SetFormValue();  // the same entries: no second change
    EXPECT_EQ(changes_, 1);
    const fs::path out = Save("several-out.pdf");
    const std::string qpdf = run({"qpdf", "--json=2", "--json-key=acroform", out.string()}).out;
    const QJsonArray fields =
        QJsonDocument::fromJson(QByteArray::fromStdString(qpdf)).object()["acroform"].toObject()["fields"].toArray();
    ASSERT_EQ(fields.size(), 1);
    const QJsonArray value = fields[0].toObject()["value"].toArray();
    ASSERT_EQ(value.size(), 2) << qpdf;
    EXPECT_EQ(QpdfText(value[0]), "red");
    EXPECT_EQ(QpdfText(value[1]), "blue");
}

// Each field's value as qpdf reads it: one text, or each of an array.
std::map<std::string, std::vector<std::string>> QpdfValueLists(const fs::path& pdf) {
    std::map<std::string, std::vector<std::string>> out;
    for (const QJsonObject& f : QpdfFields(pdf)) {
        const std::string name = QpdfText(f["fullname"]);
        if (out.contains(name)) continue;
        std::vector<std::string>& values = out[name];
        if (f["value"].isArray())
            for (const auto& v : f["value"].toArray()) values.push_back(QpdfText(v));
        else
            values.push_back(QpdfText(f["value"]));
    }
    return out;
}

// Choice fields whose /Opt holds [export display] pairs store the export
// value in /V, as other tools write them and as our own writes do: the
// editors show the entries those values stand for, leave /V alone when
// left as they were, and store the export value of an entry picked.
TEST_F(FormWidgetTest, ChoiceEditorsShowAndStoreExportValuesOfOptionPairs) {
    const std::vector<std::string> objects = {
        "<< " + kWidget +
            "/FT /Ch /T (size) /Ff 131072 /Opt [[(s) (Small)] [(m) (Medium)] [(l) (Large)]] /V (m) /I [1] "
            "/Rect [72 700 300 720] >>",
        "<< " + kWidget +
            "/FT /Ch /T (colours) /Ff 2097152 /Opt [[(r) (Red)] [(g) (Green)] [(b) (Blue)]] /V [(r) (b)] /I [0 2] "
            "/Rect [72 560 200 640] >>",
        // An export value that is another option's text: the entry shown is
        // the one storing it.
        "<< " + kWidget +
            "/FT /Ch /T (side) /Opt [[(Right) (Left)] [(Left) (Right)]] /V (Left) /I [1] /Rect [250 560 400 640] >>",
    };
    const fs::path pdf = RawForm(dir_, "pairs", objects, {10, 11, 12}, {10, 11, 12});
    ASSERT_FALSE(pdf.empty());
    const std::map<std::string, std::vector<std::string>> stored = QpdfValueLists(pdf);
    ASSERT_EQ(stored.at("size"), std::vector<std::string>{"m"});
    ASSERT_EQ(stored.at("colours"), (std::vector<std::string>{"r", "b"}));
    ASSERT_EQ(stored.at("side"), std::vector<std::string>{"Left"});
    Open(pdf);
    ASSERT_EQ(WidgetsOf<TqzComboBox>(Surface()).size(), 1u);
    ASSERT_EQ(WidgetsOf<TqzListBox>(Surface()).size(), 2u);
    TqzComboBox* size = WidgetsOf<TqzComboBox>(Surface())[0];
    TqzListBox* colours = nullptr;
    TqzListBox* side = nullptr;
    for (TqzListBox* l : WidgetsOf<TqzListBox>(Surface()))
        (QString::fromStdU16String(l->FormField()->GetFieldName()) == "colours" ? colours : side) = l;
    ASSERT_TRUE(size->Input() && colours && colours->Input() && side && side->Input());

    // Opened: the entries the stored values stand for are the chosen ones.
    EXPECT_EQ(size->Input()->currentIndex(), 1);
    EXPECT_EQ(size->Input()->currentText(), "Medium");
    std::vector<bool> chosen;
    for (int i = 0; i < colours->Input()->count(); ++i) chosen.push_back(colours->Input()->item(i)->isSelected());
    EXPECT_EQ(chosen, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(side->Input()->currentRow(), 1);
    ASSERT_NE(side->Input()->currentItem(), nullptr);
    EXPECT_EQ(side->Input()->currentItem()->text(), "Right");

    // Left as they were, or with the shown entry picked again: no change,
    // and /V as it was.
    size->SetFormValue();
    size->Input()->setCurrentIndex(1);
    size->SetFormValue();
    colours->SetFormValue();
    side->SetFormValue();
    side->Input()->setCurrentRow(1);
    side->SetFormValue();
    EXPECT_EQ(changes_, 0);
    // (Saving rebuilds the widgets: the fields are read here, qpdf reads
    // the file saved at the end.)
    auto values = [](TqzViewerFormWidget* w) {
        auto* choice = dynamic_cast<TqzPDFormChoiceBox*>(w->FormField()->Field());
        return choice ? choice->GetSelectedValues() : std::vector<std::string>{"(no choice field)"};
    };
    EXPECT_EQ(values(size), stored.at("size"));
    EXPECT_EQ(values(colours), stored.at("colours"));
    EXPECT_EQ(values(side), stored.at("side"));

    // Another entry picked: its export value is stored.
    size->Input()->setCurrentIndex(2);
    size->SetFormValue();
    colours->Input()->item(1)->setSelected(true);
    colours->SetFormValue();
    side->Input()->setCurrentRow(0);
    side->SetFormValue();
    EXPECT_EQ(changes_, 3);
    const std::map<std::string, std::vector<std::string>> picked = QpdfValueLists(Save("pairs-picked.pdf"));
    EXPECT_EQ(picked.at("size"), std::vector<std::string>{"l"});
    EXPECT_EQ(picked.at("colours"), (std::vector<std::string>{"r", "g", "b"}));
    EXPECT_EQ(picked.at("side"), std::vector<std::string>{"Right"});
    EXPECT_EQ(changed_, (std::vector<std::string>{"size", "colours", "side"}));
}

TEST_F(FormWidgetTest, TextEditorsHonourTheFieldsLimits) {
    const std::vector<std::string> objects = {
        // max length 5
        "<< " + kWidget + "/FT /Tx /T (short) /MaxLen 5 /Rect [72 700 300 720] >>",
        // password
        "<< " + kWidget + "/FT /Tx /T (secret) /Ff 8192 /Rect [72 660 300 680] >>",
        // multi-line, do not scroll, a box about 80 pixels high
        "<< " + kWidget + "/FT /Tx /T (fixed) /Ff " + std::to_string(4096 | 8388608) +
            " /DA (/Helv 24 Tf 0 g) /Rect [72 500 200 560] >>",
        // multi-line that scrolls
        "<< " + kWidget + "/FT /Tx /T (scrolls) /Ff 4096 /Rect [72 400 200 460] >>",
        // a value too long for its box
        "<< " + kWidget + "/FT /Tx /T (long) /V (" + Words(80) + ") /Rect [300 400 400 415] >>",
        // read-only
        "<< " + kWidget + "/FT /Tx /T (locked) /Ff 1 /V (fixed) /Rect [300 300 400 320] >>",
    };
    const fs::path pdf = RawForm(dir_, "limits", objects, {10, 11, 12, 13, 14, 15}, {10, 11, 12, 13, 14, 15});
    ASSERT_FALSE(pdf.empty());
    Open(pdf);

    TqzEdit* shortField = EditNamed("short");
    ASSERT_NE(shortField, nullptr);
    shortField->ActivateInput();
    QTest::keyClicks(shortField->Input()->Editor(), "abcdefgh");
    EXPECT_EQ(shortField->Input()->Text(), "abcde");

    TqzEdit* secret = EditNamed("secret");
    secret->ActivateInput();
    ASSERT_NE(secret->Input()->LineEdit(), nullptr);
    EXPECT_EQ(secret->Input()->LineEdit()->echoMode(), QLineEdit::Password);

    // A full don't-scroll box swallows lower-case letters, digits and
    // Enter; capitals and punctuation still go in.
    TqzEdit* fixed = EditNamed("fixed");
    fixed->ActivateInput();
    TqzEditInput* in = fixed->Input();
    ASSERT_NE(in->TextEdit(), nullptr);
    EXPECT_TRUE(in->DoNotScroll());
    in->SetText(QString(200, u'W'));
    in->TextEdit()->moveCursor(QTextCursor::End);
    const QString full = in->Text();
    QTest::keyClicks(in->Editor(), "a5");
    QTest::keyClick(in->Editor(), Qt::Key_Return);
    EXPECT_EQ(in->Text(), full);
    EXPECT_EQ(in->SwallowedKeys(), 3);
    QTest::keyClicks(in->Editor(), "A,");
    EXPECT_EQ(in->Text(), full + "A,");

    // Pasting into a scrolling field leaves the clipboard as it was.
    TqzEdit* scrolls = EditNamed("scrolls");
    scrolls->ActivateInput();
    QGuiApplication::clipboard()->setText("pasted text");
    QTest::keyClick(scrolls->Input()->Editor(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(scrolls->Input()->Text(), "pasted text");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "pasted text");

    // A value longer than its box shows the "+" marker.
    TqzEdit* longField = EditNamed("long");
    longField->repaint();
    EXPECT_TRUE(longField->ShowsOverflowMarker());
    shortField->repaint();
    EXPECT_FALSE(shortField->ShowsOverflowMarker());

    TqzEdit* locked = EditNamed("locked");
    locked->ActivateInput();
    EXPECT_FALSE(locked->Input()->isEnabled());
}

// A field's rectangle as the component gives it (pixels, y down from the
// shown box's height) lands on the page as shown: the crop box's corner
// taken off, then the page's turn (-90 is 270, 45 no turn). The field is
// page space [72 600 222 630] on a page of media box [0 0 612 792].
TEST(FormWidgetPlacementTest, FieldRectanglesLandOnThePageAsShown) {
    struct Case {
        const char* name;
        double cropL, cropB, cropR, cropT;
        int32_t rotate;
        QRectF shown;  // pixels at 96 per inch
    };
    const double k = 4.0 / 3;
    const Case cases[] = {
        {"whole page", 0, 0, 612, 792, 0, QRectF(QPointF(72 * k, 162 * k), QPointF(222 * k, 192 * k))},
        {"cropped", 50, 40, 562, 742, 0, QRectF(QPointF(22 * k, 112 * k), QPointF(172 * k, 142 * k))},
        {"cropped, 90", 50, 40, 562, 742, 90, QRectF(QPointF(560 * k, 22 * k), QPointF(590 * k, 172 * k))},
        {"cropped, -90", 50, 40, 562, 742, -90, QRectF(QPointF(112 * k, 340 * k), QPointF(142 * k, 490 * k))},
        {"cropped, 180", 50, 40, 562, 742, 180, QRectF(QPointF(340 * k, 560 * k), QPointF(490 * k, 590 * k))},
        {"cropped, 45", 50, 40, 562, 742, 45, QRectF(QPointF(22 * k, 112 * k), QPointF(172 * k, 142 * k))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TqzPageFrame frame = TqzPageFrame::Plain(612, 792);
        frame.ShownL = c.cropL, frame.ShownB = c.cropB, frame.ShownR = c.cropR, frame.ShownT = c.cropT;
        frame.Rotation = TqzPageFrame::NormalRotation(c.rotate);
        // What the component reads for the field: y down from the height of
        // the box the page is shown by.
        const double h = c.cropT - c.cropB;
        const QPointF a = frame.FromComponent(QPointF(72 * k, (h - 630) * k));
        const QPointF b = frame.FromComponent(QPointF(222 * k, (h - 600) * k));
        const QRectF got = QRectF(a, b).normalized();
        EXPECT_NEAR(got.left(), c.shown.left(), 1e-6);
        EXPECT_NEAR(got.top(), c.shown.top(), 1e-6);
        EXPECT_NEAR(got.right(), c.shown.right(), 1e-6);
        EXPECT_NEAR(got.bottom(), c.shown.bottom(), 1e-6);
        // The document's page coordinates of the same corner come back to
        // the same place.
        EXPECT_NEAR((frame.FromMedia(frame.ToMedia(a)) - a).manhattanLength(), 0, 1e-6);
    }
}

TEST_F(FormWidgetTest, WidgetsLieOverTheirFieldsAtEveryZoom) {
    const fs::path pdf = EveryKind(dir_);
    ASSERT_FALSE(pdf.empty());
    TqzPDFViewer& v = Open(pdf);
    for (double zoom : {100.0, 200.0, 50.0}) {
        SCOPED_TRACE(zoom);
        v.SetZoom(zoom);
        QCoreApplication::processEvents();
        TqzEdit* name = EditNamed("name");
        ASSERT_NE(name, nullptr);
        // The field is 72..300 x 72..92 points from the top left: 96..400 x
        // 96..123 pixels at 100 %.
        const double k = zoom / 100.0;
        const QPoint origin = v.GetTransformedPoint(QPoint(0, 0), 1);
        EXPECT_NEAR(name->x() - origin.x(), 96 * k, 2);
        EXPECT_NEAR(name->y() - origin.y(), 96 * k, 2);
        EXPECT_NEAR(name->width(), 304 * k, 2);
        EXPECT_NEAR(name->height(), 26.67 * k, 2);
    }
}

// On a page whose media box starts below and left of the origin, radio
// items lie over their boxes as a text field does over its: the first item
// at the text field's left edge (both at x = -234), each 18 points (24
// pixels) square, the second 34 points (45.33 pixels) to the right, at
// every zoom.
TEST_F(FormWidgetTest, RadioItemsLieOverTheirBoxesOnAPageOfNegativeOrigin) {
    const std::string body =
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 11 0 R] "
        "/DR << /Font << /Helv 3 0 R >> >> /DA (/Helv 10 Tf 0 g) >> >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [4 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n"
        "4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [-306 -396 306 396] /Annots [10 0 R 12 0 R 13 0 R] >> "
        "endobj\n"
        "5 0 obj << /Length 0 >> stream\n\nendstream endobj\n"
        "10 0 obj << /Type /Annot /Subtype /Widget /P 4 0 R /F 4 /DA (/Helv 10 Tf 0 g) /FT /Tx /T (name) "
        "/Rect [-234 304 -6 324] >> endobj\n"
        "11 0 obj << /FT /Btn /T (size) /Ff 32768 /V /Off /Kids [12 0 R 13 0 R] >> endobj\n"
        "12 0 obj << /Type /Annot /Subtype /Widget /P 4 0 R /F 4 /Parent 11 0 R /AS /Off "
        "/AP << /N << /small 5 0 R /Off 5 0 R >> >> /Rect [-234 200 -216 218] >> endobj\n"
        "13 0 obj << /Type /Annot /Subtype /Widget /P 4 0 R /F 4 /Parent 11 0 R /AS /Off "
        "/AP << /N << /large 5 0 R /Off 5 0 R >> >> /Rect [-200 200 -182 218] >> endobj\n"
        "trailer << /Root 1 0 R >>\n%%EOF\n";
    const fs::path pdf = QpdfMended(dir_, "negative", body);
    ASSERT_FALSE(pdf.empty());
    TqzPDFViewer& v = Open(pdf);
    for (double zoom : {100.0, 200.0}) {
        SCOPED_TRACE(zoom);
        v.SetZoom(zoom);
        QCoreApplication::processEvents();
        const double k = zoom / 100.0;
        TqzEdit* name = EditNamed("name");
        ASSERT_NE(name, nullptr);
        const std::vector<TqzRadioGroup*> groups = WidgetsOf<TqzRadioGroup>(Surface());
        ASSERT_EQ(groups.size(), 1u);
        const auto& items = groups.front()->Input();
        ASSERT_EQ(items.size(), 2u);
        ASSERT_TRUE(items[0] && items[1]);
        const QRect a = items[0]->geometry(), b = items[1]->geometry();
        EXPECT_NEAR(a.left(), name->x(), 1);
        EXPECT_NEAR(a.width(), 24 * k, 1.5);
        EXPECT_NEAR(a.height(), 24 * k, 1.5);
        EXPECT_NEAR(b.width(), 24 * k, 1.5);
        EXPECT_NEAR(b.left() - a.left(), 45.33 * k, 1.5);
        EXPECT_EQ(b.top(), a.top());
        // 106 points below the text field's top (324 - 218).
        EXPECT_NEAR(a.top() - name->y(), 141.33 * k, 1.5);
    }
}

TEST_F(FormWidgetTest, HostileRectanglesAndEmptyRadioGroupsGiveAWidgetOrNone) {
    const std::vector<std::string> objects = {
        "<< " + kWidget + "/FT /Tx /T (empty) /Rect [100 100 100 100] >>",
        "<< " + kWidget + "/FT /Tx /T (huge) /Rect [-1e30 -1e30 1e30 1e30] >>",
        "<< " + kWidget + "/FT /Tx /T (negative) /Rect [300 300 -200 -400] >>",
        "<< " + kWidget + "/FT /Btn /T (offpage) /Rect [5000 5000 5020 5020] " + OnOff("Yes") + ">>",
        "<< /FT /Btn /T (nokids) /Ff 32768 /Kids [] >>",
        "<< " + kWidget + "/FT /Btn /Ff 32768 /T (lonely) /Rect [10 10 20 20] >>",
        "<< " + kWidget + "/FT /Tx /T (norect) >>",
    };
    const fs::path pdf = RawForm(dir_, "hostile", objects, {10, 11, 12, 13, 15, 16}, {10, 11, 12, 13, 14, 15, 16});
    ASSERT_FALSE(pdf.empty());
    TqzPDFViewer& v = Open(pdf);
    TqzPageSurface* s = Surface();
    ASSERT_NE(s, nullptr);
    EXPECT_GE(s->Widgets().Count(), 3u);
    for (const auto& w : s->Widgets()) {
        w->repaint();
        w->ActivateInput();
    }
    v.SetZoom(400);
    v.UpdateWidgets(true);
    QCoreApplication::processEvents();
}

TEST_F(FormWidgetTest, CachedPagesShowTheirFieldsAsTheViewShowsFields) {
    // A page shown with live widgets leaves the fields' appearances out of
    // its picture, one shown without them draws them: the page cache must
    // not hand one for the other. The field's appearance is a black box.
    const fs::path pdf = RawForm(dir_, "boxed",
                                 {"<< " + kWidget + "/FT /Tx /T (boxed) /Rect [100 600 300 700] /AP << /N 11 0 R >> >>",
                                  "<< /Type /XObject /Subtype /Form /BBox [0 0 200 100] /Length 20 >> stream\n"
                                  "0 g 0 0 200 100 re f\nendstream"},
                                 {10}, {10});
    ASSERT_FALSE(pdf.empty());
    ASSERT_TRUE(doc_.LoadFromFile(pdf));
    // The box's middle: (200, 650) points from the bottom left at 96 dpi.
    const QPoint middle(267, 189);
    struct TStep {
        bool Forms;
        bool FromCache;
    };
    for (const TStep step : {TStep{true, false}, TStep{false, false}, TStep{true, true}, TStep{false, true}}) {
        SCOPED_TRACE(step.Forms ? "with widgets" : "without widgets");
        TqzPDFViewer v;
        v.SetInteractiveForms(step.Forms);
        v.resize(900, 1000);
        v.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
        v.SetPDFDocument(&doc_);
        v.SetZoom(100);
        v.SetActive(true);
        v.viewport()->repaint();
        TqzPageSurface* surface = v.PageManager().SurfaceOf(1);
        ASSERT_TRUE(surface);
        EXPECT_EQ(surface->PictureFromCache(), step.FromCache);
        // The picture alone, without the widgets over it.
        for (const auto& w : surface->Widgets()) w->hide();
        const QImage page = surface->grab().toImage();
        EXPECT_EQ(qGray(page.pixel(middle)) < 64, !step.Forms) << qGray(page.pixel(middle));
    }
}

TEST_F(FormWidgetTest, InteractiveFormsDecidesWhetherFieldsGetWidgets) {
    const fs::path pdf = EveryKind(dir_);
    ASSERT_FALSE(pdf.empty());
    TqzPDFViewer& v = Open(pdf);
    EXPECT_FALSE(WidgetsOf<TqzViewerFormWidget>(Surface()).empty());
    v.SetInteractiveForms(false);
    v.UpdateWidgets(true);
    EXPECT_TRUE(WidgetsOf<TqzViewerFormWidget>(Surface()).empty());
}

TEST_F(FormWidgetTest, ThreeHundredFieldsLayOutOnOnePage) {
    std::vector<std::string> objects;
    std::vector<int> numbers;
    for (int i = 0; i < 300; ++i) {
        const int x = 20 + (i % 10) * 58, y = 20 + (i / 10) * 25;
        objects.push_back("<< " + kWidget + "/FT /Tx /T (f" + std::to_string(i) + ") /Rect [" + std::to_string(x) +
                          " " + std::to_string(y) + " " + std::to_string(x + 50) + " " + std::to_string(y + 20) +
                          "] >>");
        numbers.push_back(10 + i);
    }
    const fs::path pdf = RawForm(dir_, "many", objects, numbers, numbers);
    ASSERT_FALSE(pdf.empty());
    TqzPDFViewer& v = Open(pdf);
    ASSERT_EQ(WidgetsOf<TqzEdit>(Surface()).size(), 300u);
    QElapsedTimer timer;
    timer.start();
    v.UpdateWidgets(true);
    std::cout << "[ figures  ] 300 form fields: widgets made and laid out in " << timer.elapsed() << " ms\n";
    EXPECT_EQ(WidgetsOf<TqzEdit>(Surface()).size(), 300u);
}

TEST_F(FormWidgetTest, CorpusTextFieldsTakeTypedValuesThroughASave) {
    ORIVANT_REQUIRE_FIXTURE(::orivant::test::corpusDir());
    const fs::path src = corpusDir() / "feature-files/textfields.pdf";
    ORIVANT_REQUIRE_FIXTURE(src);
    Open(src);
    std::map<std::string, std::string> typed;
    int n = 0;
    for (int page = 1; page <= doc_.PageCount(); ++page) {
        viewer_->SetCurrentPageIndex(page);
        QCoreApplication::processEvents();
        for (TqzEdit* e : WidgetsOf<TqzEdit>(Surface(page))) {
            if (!e->TextField() || e->TextField()->GetReadOnly()) continue;
            const std::string name = QString::fromStdU16String(e->FormField()->GetQualifiedName()).toStdString();
            if (typed.contains(name)) continue;
            e->ActivateInput();
            ASSERT_NE(e->Input(), nullptr);
            const int limit = e->TextField()->GetMaxLength();
            std::string value = "v" + std::to_string(++n);
            if (limit > 0) value = value.substr(0, static_cast<size_t>(limit));
            e->Input()->SetText({});
            QTest::keyClicks(e->Input()->Editor(), QString::fromStdString(value));
            e->DoOnExit();
            typed[name] = value;
        }
    }
    ASSERT_FALSE(typed.empty());
    const std::map<std::string, std::string> values = QpdfValues(Save("textfields-filled.pdf"));
    for (const auto& [name, value] : typed) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(values.contains(name));
        EXPECT_EQ(values.at(name), value);
    }
}

// Every widget of the corpus's widget files is used once: text typed,
// check boxes toggled, the last radio item, list and combo entry chosen.
// qpdf reads back exactly that, and each change raised one event.
TEST_F(FormWidgetTest, CorpusWidgetFilesSaveEveryChangeMadeThroughTheirWidgets) {
    ORIVANT_REQUIRE_FIXTURE(::orivant::test::corpusDir());
    for (const char* file : {"annotation-text-widget.pdf", "annotation-button-widget.pdf",
                             "annotation-choice-widget.pdf"}) {
        SCOPED_TRACE(file);
        const fs::path src = corpusDir() / "feature-files" / file;
        if (!std::filesystem::exists(src)) {
            ADD_FAILURE() << "missing fixture " << src.string();
            continue;
        }
        changes_ = 0;
        Open(src);
        std::map<std::string, std::string> expected;  // "!X": anything but X
        int wanted = 0;
        auto nameOf = [](TqzPDFFormField* f) { return QString::fromStdU16String(f->GetQualifiedName()).toStdString(); };
        for (const auto& w : Surface()->Widgets()) {
            TqzPDFFormField* f = w->FormField();
            if (!f || f->GetReadOnly()) continue;
            const std::string name = nameOf(f);
            const std::string before = QString::fromStdU16String(f->GetValue()).toStdString();
            if (auto* e = dynamic_cast<TqzEdit*>(w.get())) {
                e->ActivateInput();
                e->Input()->SetText({});
                QTest::keyClicks(e->Input()->Editor(), "typed");
                e->DoOnExit();
                const int limit = e->TextField()->GetMaxLength();
                expected[name] = limit > 0 ? std::string("typed").substr(0, size_t(limit)) : "typed";
                wanted += expected[name] != before;
            } else if (auto* c = dynamic_cast<TqzCheckBox*>(w.get())) {
                QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(2, 2));
                expected[name] = c->Checked ? "!Off" : "Off";
                ++wanted;
            } else if (auto* g = dynamic_cast<TqzRadioGroup*>(w.get())) {
                if (g->Input().empty() || !g->Input().back()) continue;
                TqzRadioItem* last = g->Input().back().get();
                const bool was = last->Checked();
                QTest::mouseClick(last, Qt::LeftButton, {}, QPoint(2, 2));
                if (was) continue;
                expected[name] = QString::fromStdU16String(g->RadioField()->GetOptions(last->Index())).toStdString();
                ++wanted;
            } else if (auto* l = dynamic_cast<TqzListBox*>(w.get()); l && l->Input() && l->Input()->count() > 0) {
                // As a plain click: the entry alone is chosen.
                l->Input()->clearSelection();
                l->Input()->setCurrentRow(l->Input()->count() - 1);
                l->SetFormValue();
                expected[name] = l->Input()->currentItem()->text().toStdString();
                wanted += expected[name] != before;
            } else if (auto* b = dynamic_cast<TqzComboBox*>(w.get()); b && b->Input() && b->Input()->count() > 0) {
                b->Input()->setCurrentIndex(b->Input()->count() - 1);
                b->SetFormValue();
                expected[name] = b->Input()->currentText().toStdString();
                wanted += expected[name] != before;
            }
        }
        ASSERT_FALSE(expected.empty());
        // The value events of the boxes left follow from the event loop.
        QCoreApplication::processEvents();
        EXPECT_EQ(changes_, wanted);
        const std::map<std::string, std::string> values = QpdfValues(Save(std::string("filled-") + file));
        for (const auto& [name, value] : expected) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(values.contains(name));
            if (value.starts_with("!"))
                EXPECT_NE(values.at(name), value.substr(1));
            else
                EXPECT_EQ(values.at(name), value);
        }
    }
}

// A signed signature field gets no live widget, so the page shows its
// appearance as every reader does: about as many dark pixels in its box
// as pdftoppm draws there. A signature field hidden by its widget's flags
// shows nothing.
TEST_F(FormWidgetTest, ASignatureFieldShowsItsAppearanceOnThePage) {
    ORIVANT_REQUIRE_TOOL("pdftoppm");
    const std::string ink = "0 g 20 20 160 60 re f";
    std::string body =
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 11 0 R 12 0 R] "
        "/SigFlags 3 >> >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [4 0 R] /Count 1 >> endobj\n"
        "4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [10 0 R 11 0 R 13 0 R] >> endobj\n"
        "10 0 obj << /Type /Annot /Subtype /Widget /FT /Sig /T (signed) /F 4 /P 4 0 R /Rect [100 600 300 700] "
        "/V 30 0 R /AP << /N 20 0 R >> >> endobj\n"
        "11 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (text) /F 4 /P 4 0 R /Rect [100 400 300 500] "
        "/DA (/Helv 10 Tf 0 g) /AP << /N 20 0 R >> >> endobj\n"
        // A signature field whose widget is its kid, hidden (/F 2).
        "12 0 obj << /FT /Sig /T (hidden) /Kids [13 0 R] >> endobj\n"
        "13 0 obj << /Type /Annot /Subtype /Widget /Parent 12 0 R /F 2 /P 4 0 R /Rect [100 200 300 300] "
        "/AP << /N 20 0 R >> >> endobj\n"
        "20 0 obj << /Type /XObject /Subtype /Form /BBox [0 0 200 100] /Length " +
        std::to_string(ink.size()) + " >> stream\n" + ink + "\nendstream endobj\n"
        "30 0 obj << /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /ByteRange [0 10 20 10] "
        "/Contents <00> >> endobj\n"
        "trailer << /Root 1 0 R >>\n%%EOF\n";
    const fs::path pdf = QpdfMended(dir_, "signed", body);
    ASSERT_FALSE(pdf.empty());
    Open(pdf);
    ASSERT_TRUE(viewer_->GetInteractiveForms());
    TqzPageSurface* s = Surface();
    ASSERT_NE(s, nullptr);
    // The text field beside it is shown by its live widget.
    ASSERT_NE(EditNamed("text"), nullptr);
    const QImage ours = s->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const CommandResult r = run({"pdftoppm", "-r", "96", "-singlefile", pdf.string(), (dir_.path() / "peer").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QImage peer = QImage(QString::fromStdString((dir_.path() / "peer.ppm").string())).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(peer.isNull());
    auto dark = [](const QImage& AImage, const QRect& ABox) {
        int n = 0;
        for (int y = ABox.top(); y <= ABox.bottom() && y < AImage.height(); ++y)
            for (int x = ABox.left(); x <= ABox.right() && x < AImage.width(); ++x) n += qGray(AImage.pixel(x, y)) < 128;
        return n;
    };
    // Points to pixels at 96 dpi, y from the top of the 792-point page.
    auto box = [](double l, double b, double r, double t) {
        return QRect(QPoint(int(l * 4 / 3), int((792 - t) * 4 / 3)), QPoint(int(r * 4 / 3), int((792 - b) * 4 / 3)));
    };
    const QRect signedBox = box(100, 600, 300, 700), hiddenBox = box(100, 200, 300, 300);
    const int peerDark = dark(peer, signedBox);
    ASSERT_GT(peerDark, 10000);
    EXPECT_NEAR(dark(ours, signedBox), peerDark, peerDark / 20);
    EXPECT_EQ(dark(peer, hiddenBox), 0);
    EXPECT_EQ(dark(ours, hiddenBox), 0);
}

TEST_F(FormWidgetTest, TabRunsThroughTheTextFieldsOfEveryPage) {
    auto field = [](const std::string& name, int y) {
        return TFieldSpec{"/FT /Tx /T (" + name + ") /F 4 /Rect [72 " + std::to_string(y) + " 300 " +
                          std::to_string(y + 20) + "]"};
    };
    const fs::path pdf = FormFile(dir_, "two-pages", {{field("a", 700), field("b", 650)}, {field("c", 700), field("d", 650)}});
    ASSERT_FALSE(pdf.empty());
    TqzPDFViewer& v = Open(pdf, {900, 600});
    // The field whose editor is shown, after the key and what it set off.
    auto active = [&]() -> std::string {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        for (int page : {1, 2})
            for (TqzEdit* e : WidgetsOf<TqzEdit>(v.PageManager().SurfaceOf(page)))
                if (e->Input() && e->Input()->isVisible())
                    return QString::fromStdU16String(e->FormField()->GetFieldName()).toStdString();
        return {};
    };
    auto press = [&](bool back) {
        for (int page : {1, 2})
            for (TqzEdit* e : WidgetsOf<TqzEdit>(v.PageManager().SurfaceOf(page)))
                if (e->Input() && e->Input()->isVisible()) {
                    QTest::keyClick(e->Input()->Editor(), Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
                    return;
                }
    };
    WidgetsOf<TqzEdit>(Surface(1))[0]->ActivateInput();
    EXPECT_EQ(active(), "a");
    // Past the document's last field Tab comes round to its first.
    const std::vector<std::pair<bool, std::string>> steps = {{false, "b"}, {false, "c"}, {false, "d"}, {false, "a"},
                                                             {false, "b"}, {false, "c"}, {true, "b"},  {true, "a"}};
    for (const auto& [back, expected] : steps) {
        press(back);
        EXPECT_EQ(active(), expected) << (back ? "Shift+Tab" : "Tab");
    }
}

// Pages without text fields (one with a check box only, one with nothing)
// are passed over: Tab goes on to the next text field wherever it lies,
// Shift+Tab back to the one before, and past the last field round to the
// first.
TEST_F(FormWidgetTest, TabPassesOverPagesWithoutTextFields) {
    auto text = [](const std::string& name, int y) {
        return TFieldSpec{"/FT /Tx /T (" + name + ") /F 4 /Rect [72 " + std::to_string(y) + " 300 " +
                          std::to_string(y + 20) + "]"};
    };
    const TFieldSpec box{"/FT /Btn /T (box) /F 4 /Rect [72 700 92 720] /V /Off /AS /Off"};
    const fs::path pdf = FormFile(dir_, "gaps", {{text("a", 700), text("b", 650)}, {box}, {text("c", 700)}, {}});
    ASSERT_FALSE(pdf.empty());
    TqzPDFViewer& v = Open(pdf, {900, 600});
    auto active = [&]() -> std::string {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        for (int page = 1; page <= 4; ++page)
            for (TqzEdit* e : WidgetsOf<TqzEdit>(v.PageManager().SurfaceOf(page)))
                if (e->Input() && e->Input()->isVisible() && e->Input()->Editor()->hasFocus())
                    return QString::fromStdU16String(e->FormField()->GetFieldName()).toStdString();
        return {};
    };
    WidgetsOf<TqzEdit>(Surface(1))[0]->ActivateInput();
    ASSERT_EQ(active(), "a");
    struct Step {
        bool back;
        std::string field;
        int page;
    };
    const Step steps[] = {{false, "b", 1}, {false, "c", 3}, {false, "a", 1}, {false, "b", 1},
                          {false, "c", 3}, {true, "b", 1},  {true, "a", 1}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.field);
        TqzEdit* from = nullptr;
        for (int page = 1; page <= 4 && !from; ++page)
            for (TqzEdit* e : WidgetsOf<TqzEdit>(v.PageManager().SurfaceOf(page)))
                if (e->Input() && e->Input()->isVisible() && e->Input()->Editor()->hasFocus()) from = e;
        ASSERT_NE(from, nullptr);
        QTest::keyClick(from->Input()->Editor(), Qt::Key_Tab, s.back ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_EQ(active(), s.field) << (s.back ? "Shift+Tab" : "Tab");
        EXPECT_EQ(v.GetCurrentPageIndex(), s.page);
    }
}

// Tab and Shift+Tab pressed on the viewer itself (no editor open) reach
// the text fields: Tab the page's first field, brought 100 pixels below the
// top of the view, then on from the field in use; Shift+Tab back.
TEST_F(FormWidgetTest, TabOnTheViewerReachesTheTextFieldsAndShiftTabGoesBack) {
    auto field = [](const std::string& name, int y) {
        return TFieldSpec{"/FT /Tx /T (" + name + ") /F 4 /Rect [72 " + std::to_string(y) + " 300 " +
                          std::to_string(y + 20) + "]"};
    };
    // The page's fields lie low on it, so reaching the first one scrolls.
    const fs::path pdf =
        FormFile(dir_, "viewer-tab", {{field("a", 200), field("b", 150)}, {field("c", 700)}});
    ASSERT_FALSE(pdf.empty());
    TqzPDFViewer& v = Open(pdf, {900, 600});
    auto settle = [] {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    };
    auto active = [&]() -> std::string {
        settle();
        for (int page : {1, 2})
            for (TqzEdit* e : WidgetsOf<TqzEdit>(v.PageManager().SurfaceOf(page)))
                if (e->Input() && e->Input()->isVisible() && e->Input()->Editor()->hasFocus())
                    return QString::fromStdU16String(e->FormField()->GetFieldName()).toStdString();
        return {};
    };
    v.setFocus();
    ASSERT_TRUE(v.hasFocus());
    QTest::keyClick(&v, Qt::Key_Tab);
    ASSERT_EQ(active(), "a");
    // Field a's top stands 100 pixels below the top of the view.
    TqzEdit* a = EditNamed("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->mapTo(v.viewport(), QPoint(0, 0)).y(), 100);
    EXPECT_GT(v.GetVScrollPos(), 0) << "the field lay more than 100 pixels down";

    // Back on the viewer, Tab goes on from the field in use, Shift+Tab back
    // (Backtab is what a keyboard sends for it).
    v.setFocus();
    QTest::keyClick(&v, Qt::Key_Tab);
    EXPECT_EQ(active(), "b");
    v.setFocus();
    QTest::keyClick(&v, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(active(), "a");
    v.setFocus();
    QTest::keyClick(&v, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(active(), "") << "nothing comes before the first field of page 1";
    // The viewer kept the key: it did not pass the focus on.
    EXPECT_TRUE(v.hasFocus());
    v.setFocus();
    QTest::keyClick(&v, Qt::Key_Tab);
    EXPECT_EQ(active(), "b");
    QTest::keyClick(EditNamed("b")->Input()->Editor(), Qt::Key_Tab);
    EXPECT_EQ(active(), "c") << "past the page's last field the next page's first";
    EXPECT_EQ(v.GetCurrentPageIndex(), 2);
}

// Keys typed into a field stay in it: the editor takes the press of Space,
// Home and End and lets their release go on up to the viewer, which must
// not read that release as its own command (Space scrolled the page by a
// view's height, Home went to page 1).
TEST_F(FormWidgetTest, KeysTypedInAFieldDoNotMoveThePages) {
    auto field = [](const std::string& name, int y) {
        return TFieldSpec{"/FT /Tx /T (" + name + ") /F 4 /Rect [72 " + std::to_string(y) + " 300 " +
                          std::to_string(y + 20) + "]"};
    };
    const fs::path pdf = FormFile(dir_, "typed-keys", {{field("a", 200)}, {field("c", 700)}});
    ASSERT_FALSE(pdf.empty());
    TqzPDFViewer& v = Open(pdf, {900, 600});
    v.SetVScrollPos(300);
    QCoreApplication::processEvents();
    TqzEdit* a = EditNamed("a");
    ASSERT_NE(a, nullptr);
    // A click opens the field's editor, as a user starts typing.
    QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(4, 4));
    QCoreApplication::processEvents();
    ASSERT_NE(a->Input(), nullptr);
    QWidget* editor = a->Input()->Editor();
    const int32_t pos = v.GetVScrollPos();
    ASSERT_GT(pos, 0);
    QTest::keyClicks(editor, QStringLiteral("Ada Lovelace"));
    QTest::keyClick(editor, Qt::Key_Home);
    QTest::keyClick(editor, Qt::Key_Space);
    QTest::keyClick(editor, Qt::Key_End);
    QCoreApplication::processEvents();
    EXPECT_EQ(a->Input()->Text(), QStringLiteral(" Ada Lovelace"));
    EXPECT_EQ(v.GetVScrollPos(), pos);
    EXPECT_EQ(v.GetCurrentPageIndex(), 1);
    // On the viewer itself the same keys still move the pages.
    v.setFocus();
    QTest::keyClick(&v, Qt::Key_Space);
    EXPECT_GT(v.GetVScrollPos(), pos);
    QTest::keyClick(&v, Qt::Key_Home);
    EXPECT_EQ(v.GetVScrollPos(), 0);
}

// A scrolling multi-line field no taller than the 50-pixel margin would
// show its bar before anything is typed; it shows its value in the whole
// box instead and takes a bar only once the text overflows it (never when
// it is too short to hold one).
TEST_F(FormWidgetTest, AShortScrollingFieldShowsItsValueWithoutABar) {
    const std::vector<std::string> objects = {
        "<< " + kWidget + "/FT /Tx /T (low) /Ff 4096 /V (Notes) /DA (/Helv 12 Tf 0 g) /Rect [72 600 300 620] >>",
        "<< " + kWidget + "/FT /Tx /T (mid) /Ff 4096 /V (Notes) /DA (/Helv 12 Tf 0 g) /Rect [72 500 300 536] >>",
    };
    const fs::path pdf = RawForm(dir_, "short-scrolling", objects, {10, 11}, {10, 11});
    ASSERT_FALSE(pdf.empty());
    Open(pdf);
    for (const char* name : {"low", "mid"}) {
        SCOPED_TRACE(name);
        TqzEdit* edit = EditNamed(name);
        ASSERT_NE(edit, nullptr);
        edit->ActivateInput();
        QCoreApplication::processEvents();
        TqzEditInput* in = edit->Input();
        ASSERT_NE(in->TextEdit(), nullptr);
        ASSERT_LE(in->height(), 50);
        EXPECT_EQ(in->Text(), QStringLiteral("Notes"));
        EXPECT_FALSE(in->ScrollBarsShown());
        EXPECT_FALSE(in->TextEdit()->verticalScrollBar()->isVisible());
        // The value is drawn: dark pixels in the editor's text area.
        const QImage img = in->TextEdit()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int dark = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) dark += qGray(img.pixel(x, y)) < 96;
        EXPECT_GT(dark, 10);
        // Overflowing text brings the bar where the box can hold it.
        QTextCursor c = in->TextEdit()->textCursor();
        c.movePosition(QTextCursor::End);
        in->TextEdit()->setTextCursor(c);
        for (int i = 0; i < 6; ++i) QTest::keyClick(in->Editor(), Qt::Key_Return);
        QCoreApplication::processEvents();
        const bool room = in->height() >= in->TextEdit()->verticalScrollBar()->minimumSizeHint().height();
        EXPECT_EQ(in->ScrollBarsShown(), room);
    }
}

// A multi-line field that scrolls shows its scroll bar once its text comes
// within 50 pixels of the box's bottom; a don't-scroll field takes no more
// than the selection it replaces from any paste: Ctrl+V, the context menu's
// Paste, the middle button and a drop all pass the same way.
TEST_F(FormWidgetTest, ScrollBarsFollowTheTextAndEveryPasteHonoursAFullBox) {
    const std::vector<std::string> objects = {
        "<< " + kWidget + "/FT /Tx /T (notes) /Ff 4096 /DA (/Helv 12 Tf 0 g) /Rect [72 500 300 600] >>",
        "<< " + kWidget + "/FT /Tx /T (fixed) /Ff " + std::to_string(4096 | 8388608) +
            " /DA (/Helv 24 Tf 0 g) /Rect [72 300 200 360] >>",
    };
    const fs::path pdf = RawForm(dir_, "scrollbars", objects, {10, 11}, {10, 11});
    ASSERT_FALSE(pdf.empty());
    Open(pdf);

    TqzEdit* notes = EditNamed("notes");
    ASSERT_NE(notes, nullptr);
    notes->ActivateInput();
    TqzEditInput* in = notes->Input();
    ASSERT_NE(in->TextEdit(), nullptr);
    EXPECT_FALSE(in->ScrollBarsShown());
    EXPECT_FALSE(in->TextEdit()->verticalScrollBar()->isVisible());
    const QFontMetrics metrics(in->TextEdit()->font());
    // Lines until the text is within 50 pixels of the bottom, typed.
    int lines = 1;
    while (lines * metrics.height() < in->height() - 50) {
        QTest::keyClicks(in->Editor(), "line");
        QTest::keyClick(in->Editor(), Qt::Key_Return);
        ++lines;
        ASSERT_LT(lines, 200);
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(in->ScrollBarsShown());
    EXPECT_TRUE(in->TextEdit()->verticalScrollBar()->isVisible());
    // Emptied, the bar goes again.
    in->SetText(QString());
    EXPECT_FALSE(in->ScrollBarsShown());

    TqzEdit* fixed = EditNamed("fixed");
    fixed->ActivateInput();
    TqzEditInput* box = fixed->Input();
    ASSERT_TRUE(box->DoNotScroll());
    EXPECT_FALSE(box->ScrollBarsShown());
    box->SetText(QString(200, u'W'));
    const QString full = box->Text();
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    struct Way {
        const char* name;
        std::function<void()> paste;
    };
    QPlainTextEdit* editor = box->TextEdit();
    const Way ways[] = {
        {"Ctrl+V", [&] { QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier); }},
        {"context menu", [&] { editor->paste(); }},
        {"drop", [&] {
             // A drop (like the middle button) hands its text over as mime
             // data at the point it lands.
             QMimeData data;
             data.setText(QStringLiteral("dropped"));
             QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
             QCoreApplication::sendEvent(editor->viewport(), &drop);
         }},
    };
    for (const Way& way : ways) {
        // Nothing selected: nothing goes in.
        QTextCursor c = editor->textCursor();
        c.movePosition(QTextCursor::End);
        editor->setTextCursor(c);
        way.paste();
        EXPECT_EQ(box->Text(), full) << way.name;
    }
    // Two characters selected: two of the pasted ones take their place.
    QTextCursor c = editor->textCursor();
    c.setPosition(0);
    c.setPosition(2, QTextCursor::KeepAnchor);
    editor->setTextCursor(c);
    editor->paste();
    EXPECT_EQ(box->Text(), QStringLiteral("pa") + full.mid(2));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("pasted"));
}

// What a filled form looks like on screen: each text field shows its value
// (dark pixels inside the widget), a ticked box its mark; an empty field
// with a default shows the default in its editor and leaving it writes
// nothing.
TEST_F(FormWidgetTest, FilledFieldsShowTheirValuesAndDefaultsAreNoChange) {
    const std::vector<std::string> objects = {
        "<< " + kWidget + "/FT /Tx /T (name) /Rect [72 700 300 720] >>",
        "<< " + kWidget + "/FT /Btn /T (agree) /V /Off /AS /Off " + OnOff("Yes") + "/Rect [72 660 90 678] >>",
        "<< " + kWidget + "/FT /Tx /T (town) /DV (Delft) /Rect [72 600 300 620] >>",
    };
    const fs::path pdf = RawForm(dir_, "shown", objects, {10, 11, 12}, {10, 11, 12});
    ASSERT_FALSE(pdf.empty());
    Open(pdf);
    auto dark = [](QWidget* w) {
        const QImage img = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) n += qGray(img.pixel(x, y)) < 96;
        return n;
    };
    TqzEdit* name = EditNamed("name");
    TqzCheckBox* agree = WidgetsOf<TqzCheckBox>(Surface())[0];
    const int emptyName = dark(name), emptyBox = dark(agree);
    name->ActivateInput();
    QTest::keyClicks(name->Input()->Editor(), "Grace Hopper");
    name->DoOnExit();
    QTest::mouseClick(agree, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_GT(dark(name), emptyName + 30);
    EXPECT_GT(dark(agree), emptyBox + 5);
    QCoreApplication::processEvents();
    EXPECT_EQ(changes_, 2);

    TqzEdit* town = EditNamed("town");
    town->ActivateInput();
    EXPECT_EQ(town->Input()->Text(), "Delft");
    town->DoOnExit();
    QCoreApplication::processEvents();
    EXPECT_EQ(changes_, 2);
    EXPECT_TRUE(town->FormField()->GetValue().empty());
}

}  // namespace

// Shift+Tab from the first text field of a page goes back to the last
// widget of the page before that takes the focus: there a combo box,
// whose editor gets the focus, after the page's text field.
TEST_F(FormWidgetTest, ShiftTabBackReachesThePreviousPagesLastFocusableWidget) {
    const fs::path pdf = FormFile(
        dir_, "focus-last",
        {{TFieldSpec{"/FT /Tx /T (a) /F 4 /Rect [72 700 300 720]"},
          TFieldSpec{"/FT /Ch /T (flavour) /F 4 /Ff 131072 /Opt [(plain) (salted)] /Rect [72 650 300 670]"}},
         {TFieldSpec{"/FT /Tx /T (c) /F 4 /Rect [72 700 300 720]"}}});
    ASSERT_FALSE(pdf.empty());
    TqzPDFViewer& v = Open(pdf, {900, 600});
    auto settle = [] {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    };
    TqzPageSurface* one = v.PageManager().SurfaceOf(1);
    ASSERT_NE(one, nullptr);
    ASSERT_EQ(WidgetsOf<TqzComboBox>(one).size(), 1u);
    TqzComboBox* flavour = WidgetsOf<TqzComboBox>(one)[0];
    // On the page itself: the combo box, not the text field before it.
    ASSERT_TRUE(one->FocusLast());
    settle();
    EXPECT_EQ(one->CurrentWidget(), flavour);
    EXPECT_TRUE(flavour->Input()->hasFocus());

    // From the first field of page 2 back.
    v.SetCurrentPageIndex(2);
    ASSERT_NE(Surface(2), nullptr);
    ASSERT_EQ(WidgetsOf<TqzEdit>(Surface(2)).size(), 1u);
    TqzEdit* c = WidgetsOf<TqzEdit>(Surface(2))[0];
    c->ActivateInput();
    settle();
    QTest::keyClick(c->Input()->Editor(), Qt::Key_Tab, Qt::ShiftModifier);
    settle();
    EXPECT_EQ(v.GetCurrentPageIndex(), 1);
    one = v.PageManager().SurfaceOf(1);
    ASSERT_NE(one, nullptr);
    ASSERT_EQ(WidgetsOf<TqzComboBox>(one).size(), 1u);
    EXPECT_EQ(one->CurrentWidget(), WidgetsOf<TqzComboBox>(one)[0]);
    EXPECT_TRUE(WidgetsOf<TqzComboBox>(one)[0]->Input()->hasFocus());

    // A page whose widgets take no focus at all: nothing to reach.
    const fs::path plain = FormFile(dir_, "focus-none", {{TFieldSpec{"/FT /Btn /T (b) /F 4 /Ff 65536 /Rect [72 700 200 720]"}}});
    ASSERT_FALSE(plain.empty());
    TqzPDFViewer& w = Open(plain, {900, 600});
    TqzPageSurface* only = w.PageManager().SurfaceOf(1);
    ASSERT_NE(only, nullptr);
    EXPECT_FALSE(only->FocusLast());
    EXPECT_EQ(only->CurrentWidget(), nullptr);
}

// A combo box between two text fields: Tab and Shift+Tab from it reach the
// fields beside it on the same page, on the first page and on a later one,
// from the combo's own editor and from the viewer's Tab alike.
TEST_F(FormWidgetTest, TabFromAComboReachesTheTextFieldsBesideItOnItsPage) {
    const auto page = [](const std::string& p) {
        return std::vector<TFieldSpec>{
            TFieldSpec{"/FT /Tx /T (" + p + "a) /F 4 /Rect [72 700 300 720]"},
            TFieldSpec{"/FT /Ch /T (" + p + "c) /F 4 /Ff 131072 /Opt [(plain) (salted)] /Rect [72 650 300 670]"},
            TFieldSpec{"/FT /Tx /T (" + p + "b) /F 4 /Rect [72 600 300 620]"}};
    };
    const fs::path pdf = FormFile(dir_, "combo-between", {page("one"), page("two")});
    ASSERT_FALSE(pdf.empty());
    TqzPDFViewer& v = Open(pdf, {900, 600});
    auto settle = [] {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    };
    auto name = [](TqzPDFViewerWidget* w) {
        auto* f = dynamic_cast<TqzViewerFormWidget*>(w);
        return f && f->FormField() ? QString::fromStdU16String(f->FormField()->GetFieldName()).toStdString()
                                   : std::string("(none)");
    };
    const struct {
        int page;
        bool viaViewer, backward;
        const char* reached;
    } cases[] = {
        {1, false, false, "oneb"}, {1, false, true, "onea"}, {2, false, false, "twob"}, {2, false, true, "twoa"},
        {1, true, false, "oneb"},  {1, true, true, "onea"},  {2, true, false, "twob"},  {2, true, true, "twoa"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.reached) + (c.viaViewer ? " through the viewer" : " from the combo"));
        v.SetCurrentPageIndex(c.page);
        settle();
        TqzPageSurface* s = Surface(c.page);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(WidgetsOf<TqzComboBox>(s).size(), 1u);
        TqzComboBox* combo = WidgetsOf<TqzComboBox>(s)[0];
        s->SetCurrentWidget(combo);
        if (c.viaViewer) {
            EXPECT_TRUE(v.FocusNextTextField(c.backward));
        } else {
            combo->Input()->setFocus();
            QTest::keyClick(combo->Input(), Qt::Key_Tab, c.backward ? Qt::ShiftModifier : Qt::NoModifier);
        }
        settle();
        EXPECT_EQ(v.GetCurrentPageIndex(), c.page);
        ASSERT_EQ(Surface(c.page), s);
        EXPECT_EQ(name(s->CurrentWidget()), c.reached);
    }
}
