// Entries of a list or combo box are known by their place and by what they
// store, not by the text they show: two entries that both show "Same"
// (storing a and b) are two choices, each shown chosen when the field holds
// its value and each written as its own value when the user picks it.

#include "FormFieldFixtures.h"
#include "qzExProPDFDoc.h"
#include "qzFormWidget.h"
#include "qzInput.h"
#include "qzPDFFormField.h"
#include "qzPDFViewer.h"
#include "qzPageManager.h"
#include "qzPageSurface.h"

#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <regex>
#include <string>

namespace fs = std::filesystem;
using namespace orivant::test;

namespace {

const std::string kWidget = "/Type /Annot /Subtype /Widget /P PAGE /DA (/Helv 10 Tf 0 g) /F 4 ";
const std::string kSame = "/Opt [[(a) (Same)] [(b) (Same)] [(c) (Other)]] ";

// A list box, a combo box and a list taking several entries, all of the
// same three entries, the first two showing the same text; each holds
// AValue.
fs::path SameTextForm(const TempDir& dir, const std::string& AName, const std::string& AValue) {
    const std::string v = "/V (" + AValue + ") ";
    const std::vector<std::string> objects = {
        "<< " + kWidget + "/FT /Ch /T (list) " + kSame + v + "/Rect [72 600 200 660] >>",
        "<< " + kWidget + "/FT /Ch /T (combo) /Ff 131072 " + kSame + v + "/Rect [250 700 400 720] >>",
        "<< " + kWidget + "/FT /Ch /T (several) /Ff 2097152 " + kSame + v + "/Rect [250 560 400 640] >>",
    };
    return RawForm(dir, AName, objects, {10, 11, 12}, {10, 11, 12});
}

// The same three boxes over two plain entries of one text (no export
// values), the second chosen.
fs::path PlainSameForm(const TempDir& dir, const std::string& AName) {
    const std::string entries = "/Opt [(Same) (Same)] /V (Same) /I [1] ";
    const std::vector<std::string> objects = {
        "<< " + kWidget + "/FT /Ch /T (list) " + entries + "/Rect [72 600 200 660] >>",
        "<< " + kWidget + "/FT /Ch /T (combo) /Ff 131072 " + entries + "/Rect [250 700 400 720] >>",
        "<< " + kWidget + "/FT /Ch /T (several) /Ff 2097152 " + entries + "/Rect [250 560 400 640] >>",
    };
    return RawForm(dir, AName, objects, {10, 11, 12}, {10, 11, 12});
}

// The /V and /I a saved field holds, as qpdf writes them out.
std::string ValueAndIndices(const fs::path& APdf, const std::string& AField) {
    const std::string qdf = run({"qpdf", "--qdf", "--object-streams=disable", APdf.string(), "-"}).out;
    const size_t at = qdf.find("/T (" + AField + ")");
    if (at == std::string::npos) return "no field";
    const size_t begin = qdf.rfind(" obj", at), end = qdf.find("endobj", at);
    const std::string object = qdf.substr(begin, end - begin);
    std::smatch i, v;
    std::regex_search(object, i, std::regex(R"(/I \[\s*([^\]]*?)\s*\])"));
    std::regex_search(object, v, std::regex(R"(/V (\([^)]*\)))"));
    return "V " + v[1].str() + " I [" + i[1].str() + "]";
}

std::map<std::string, std::string> QpdfValues(const fs::path& pdf) {
    std::map<std::string, std::string> out;
    for (const QJsonObject& f : QpdfFields(pdf)) out[QpdfText(f["fullname"])] = QpdfText(f["value"]);
    return out;
}

class FormChoiceTest : public FormViewerTest {
protected:
    void Open(const fs::path& APdf) {
        viewer_.reset();
        ASSERT_TRUE(doc_.LoadFromFile(APdf));
        viewer_ = std::make_unique<TqzPDFViewer>();
        viewer_->resize(900, 1000);
        viewer_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer_.get()));
        viewer_->OnFormFieldValueChanged = [this](TqzPDFViewer&, TqzPDFFormField*) { ++changes_; };
        viewer_->SetPDFDocument(&doc_);
        viewer_->SetZoom(100);
        viewer_->SetActive(true);
        QCoreApplication::processEvents();
    }
public:
    template <class T>
    T* Widget(const char* AName) const {
        TqzPageSurface* s = viewer_->PageManager().SurfaceOf(1);
        if (!s) return nullptr;
        for (const auto& w : s->Widgets())
            if (auto* t = dynamic_cast<T*>(w.get()); t && t->FormField()->GetFieldName() == QString(AName).toStdU16String())
                return t;
        return nullptr;
    }

protected:
    fs::path Save(const std::string& AName) {
        const fs::path out = dir_.path() / AName;
        doc_.SaveToFile(out, false, false);
        return out;
    }
};

// The entry the field holds shows chosen, the first or the second of the
// two that show the same text.
TEST_F(FormChoiceTest, TheEntryOfTheFieldsValueShowsChosenAmongEqualTexts) {
    for (const char* value : {"a", "b"}) {
        SCOPED_TRACE(value);
        const int row = value[0] - 'a';
        Open(SameTextForm(dir_, std::string("shown-") + value, value));
        TqzListBox* list = Widget<TqzListBox>("list");
        TqzComboBox* combo = Widget<TqzComboBox>("combo");
        TqzListBox* several = Widget<TqzListBox>("several");
        ASSERT_TRUE(list && combo && several);
        EXPECT_EQ(list->Input()->currentRow(), row);
        EXPECT_EQ(combo->Input()->currentIndex(), row);
        ASSERT_NE(several->Input()->item(row), nullptr);
        EXPECT_TRUE(several->Input()->item(row)->isSelected());
        EXPECT_FALSE(several->Input()->item(1 - row)->isSelected());
    }
}

// Picking the other entry of the same text writes its own value, in each
// kind of box, and in both directions; picking the entry shown writes
// nothing.
TEST_F(FormChoiceTest, PickingAnEntryOfTheSameTextWritesItsOwnValue) {
    struct Case {
        const char* Name;
        const char* Field;
        std::function<QWidget*(FormChoiceTest&)> Editor;
        std::function<void(QWidget*, int)> Pick;
    };
    const auto pickRow = [](QWidget* w, int row) {
        auto* list = static_cast<TqzListInput*>(w);
        list->clearSelection();
        list->setCurrentRow(row);
    };
    const std::vector<Case> cases = {
        {"list box", "list", [](FormChoiceTest& t) -> QWidget* { return t.Widget<TqzListBox>("list")->Input(); },
         pickRow},
        {"list of several", "several",
         [](FormChoiceTest& t) -> QWidget* { return t.Widget<TqzListBox>("several")->Input(); }, pickRow},
        {"combo box", "combo", [](FormChoiceTest& t) -> QWidget* { return t.Widget<TqzComboBox>("combo")->Input(); },
         [](QWidget* w, int row) {
             auto* combo = static_cast<TqzComboInput*>(w);
             combo->setCurrentIndex(row);
             emit combo->activated(row);
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        for (const char* from : {"a", "b"}) {
            SCOPED_TRACE(std::string(c.Name) + " from " + from);
            const std::string to = from[0] == 'a' ? "b" : "a";
            Open(SameTextForm(dir_, "pick-" + std::to_string(++n), from));
            QWidget* editor = c.Editor(*this);
            ASSERT_NE(editor, nullptr);
            changes_ = 0;
            editor->setFocus(Qt::OtherFocusReason);
            c.Pick(editor, from[0] - 'a');
            editor->clearFocus();
            QCoreApplication::processEvents();
            EXPECT_EQ(changes_, 0);
            editor->setFocus(Qt::OtherFocusReason);
            c.Pick(editor, to[0] - 'a');
            editor->clearFocus();
            QCoreApplication::processEvents();
            EXPECT_EQ(changes_, 1);
            EXPECT_EQ(QpdfValues(Save("picked-" + std::to_string(n) + ".pdf"))[c.Field], to);
        }
    }
}

// The first of two plain entries of one text, picked through a wrapper's
// index setter or in the viewer, stays chosen: /V the text both store, /I
// the first one's position, and the form opened again shows it.
TEST_F(FormChoiceTest, TheFirstOfTwoPlainEntriesOfOneTextStaysChosen) {
    const auto wrapper = [](TqzPDFDocument& d, const char* AField) {
        std::unique_ptr<TqzPDFFormField> f = d.GetPDFFormField(QString(AField).toStdU16String());
        if (auto* list = dynamic_cast<TqzPDFFormListBox*>(f.get())) list->SetSelectedItemIndex(0);
        else if (auto* combo = dynamic_cast<TqzPDFFormComboBox*>(f.get())) combo->SetSelectedItemIndex(0);
        else ADD_FAILURE() << "no choice field " << AField;
    };
    const auto inList = [](FormChoiceTest& t, const char* AField) {
        TqzListInput* list = t.Widget<TqzListBox>(AField)->Input();
        list->setFocus(Qt::OtherFocusReason);
        list->clearSelection();
        list->setCurrentRow(0);
        list->clearFocus();
        QCoreApplication::processEvents();
    };
    const auto inCombo = [](FormChoiceTest& t, const char* AField) {
        TqzComboInput* combo = t.Widget<TqzComboBox>(AField)->Input();
        combo->setFocus(Qt::OtherFocusReason);
        combo->setCurrentIndex(0);
        emit combo->activated(0);
        combo->clearFocus();
        QCoreApplication::processEvents();
    };
    struct Case {
        const char* Name;
        const char* Field;
        std::function<void()> Pick;
    };
    const std::vector<Case> cases = {
        {"the list wrapper", "list", [&] { wrapper(doc_, "list"); }},
        {"the combo wrapper", "combo", [&] { wrapper(doc_, "combo"); }},
        {"the list of several's wrapper", "several", [&] { wrapper(doc_, "several"); }},
        {"the viewer's list box", "list", [&] { inList(*this, "list"); }},
        {"the viewer's combo box", "combo", [&] { inCombo(*this, "combo"); }},
        {"the viewer's list of several", "several", [&] { inList(*this, "several"); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Open(PlainSameForm(dir_, "plain-" + std::to_string(++n)));
        ASSERT_TRUE(Widget<TqzListBox>("list") && Widget<TqzComboBox>("combo"));
        ASSERT_EQ(Widget<TqzListBox>("list")->Input()->currentRow(), 1);
        c.Pick();
        const fs::path saved = Save("plain-out-" + std::to_string(n) + ".pdf");
        EXPECT_EQ(ValueAndIndices(saved, c.Field), "V (Same) I [0]");
        Open(saved);
        if (std::string(c.Field) == "combo") EXPECT_EQ(Widget<TqzComboBox>("combo")->Input()->currentIndex(), 0);
        else EXPECT_EQ(Widget<TqzListBox>(c.Field)->Input()->currentRow(), 0);
    }
}

// The wrappers' index setters choose by index too.
TEST_F(FormChoiceTest, TheWrappersChooseAnEntryByItsIndex) {
    const fs::path pdf = SameTextForm(dir_, "wrapped", "b");
    ASSERT_TRUE(doc_.LoadFromFile(pdf));
    auto* list = dynamic_cast<TqzPDFFormListBox*>(doc_.GetPDFFormField(u"list").release());
    auto* combo = dynamic_cast<TqzPDFFormComboBox*>(doc_.GetPDFFormField(u"combo").release());
    const std::unique_ptr<TqzPDFFormField> keepList(list), keepCombo(combo);
    ASSERT_TRUE(list && combo);
    list->SetSelectedItemIndex(0);
    combo->SetSelectedItemIndex(0);
    const std::map<std::string, std::string> values = QpdfValues(Save("wrapped-out.pdf"));
    EXPECT_EQ(values.at("list"), "a");
    EXPECT_EQ(values.at("combo"), "a");
}

}  // namespace
