// What the host does while the form widgets work: a value it sets through a
// field's wrapper while a box is open is shown and kept (leaving the box
// writes only what the user changed), and a handler of the viewer's form
// events may reset or reload the document inside the widget's own event,
// which then returns without touching what went. The wheel over a list or
// a combo box the user is not in scrolls the pages and leaves the value.

#include "FormFieldFixtures.h"
#include "qzExProPDFDoc.h"
#include "qzFormField.h"
#include "qzFormWidget.h"
#include "qzInput.h"
#include "qzPDFViewer.h"
#include "qzPageManager.h"
#include "qzPageSurface.h"
#include "qzWheelHook.h"

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace fs = std::filesystem;
using namespace orivant::test;

namespace {

const std::string kWidget = "/Type /Annot /Subtype /Widget /P PAGE /DA (/Helv 10 Tf 0 g) /F 4 ";

// One field of each kind that takes input, objects 10 to 17:
//   10 name (text, empty)   11 list (e1 chosen)   12 combo (c1 chosen)
//   13 agree (check box)    14 size (radio group, kids 15 and 16)
//   17 go (push button)
fs::path HostForm(const TempDir& dir) {
    const std::vector<std::string> objects = {
        "<< " + kWidget + "/FT /Tx /T (name) /Rect [72 700 300 720] >>",
        "<< " + kWidget + "/FT /Ch /T (list) /Opt [(e1) (e2) (e3)] /V (e1) /Rect [72 560 200 640] >>",
        "<< " + kWidget + "/FT /Ch /T (combo) /Ff 131072 /Opt [(c1) (c2) (c3)] /V (c1) /Rect [250 700 400 720] >>",
        "<< " + kWidget + "/FT /Btn /T (agree) /V /Off /AS /Off /AP << /N << /Yes 5 0 R /Off 5 0 R >> >> "
                          "/Rect [72 500 90 518] >>",
        "<< /FT /Btn /T (size) /Ff 32768 /V /Off /Kids [15 0 R 16 0 R] >>",
        "<< " + kWidget + "/Parent 14 0 R /AS /Off /AP << /N << /small 5 0 R /Off 5 0 R >> >> "
                          "/Rect [72 460 90 478] >>",
        "<< " + kWidget + "/Parent 14 0 R /AS /Off /AP << /N << /large 5 0 R /Off 5 0 R >> >> "
                          "/Rect [100 460 118 478] >>",
        "<< " + kWidget + "/FT /Btn /T (go) /Ff 65536 /MK << /CA (Go) >> /Rect [250 400 320 420] >>",
    };
    return RawForm(dir, "host", objects, {10, 11, 12, 13, 15, 16, 17}, {10, 11, 12, 13, 14, 17});
}

template <class T>
T* WidgetOf(TqzPageSurface* s) {
    if (!s) return nullptr;
    for (const auto& w : s->Widgets())
        if (auto* t = dynamic_cast<T*>(w.get())) return t;
    return nullptr;
}

std::map<std::string, std::string> QpdfValues(const fs::path& pdf) {
    std::map<std::string, std::string> out;
    for (const QJsonObject& f : QpdfFields(pdf)) {
        const std::string name = QpdfText(f["fullname"]);
        if (!out.contains(name)) out[name] = QpdfText(f["value"]);
    }
    return out;
}

std::string Stored(TqzPDFDocument& ADoc, const char16_t* AName) {
    return QString::fromStdU16String(ADoc.GetPDFFormField(AName)->GetValue()).toStdString();
}

class FormHostTest : public FormViewerTest {
protected:
    void SetUp() override {
        FormViewerTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        pdf_ = HostForm(dir_);
        ASSERT_FALSE(pdf_.empty());
    }
    TqzPDFViewer& Open(QSize ASize = {900, 1000}) {
        EXPECT_TRUE(doc_.LoadFromFile(pdf_));
        viewer_ = std::make_unique<TqzPDFViewer>();
        viewer_->resize(ASize);
        viewer_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(viewer_.get()));
        viewer_->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(viewer_.get()));
        viewer_->OnFormFieldValueChanged = [this](TqzPDFViewer&, TqzPDFFormField*) { ++changes_; };
        viewer_->SetPDFDocument(&doc_);
        viewer_->SetZoom(100);
        viewer_->SetActive(true);
        QCoreApplication::processEvents();
        return *viewer_;
    }
    TqzPageSurface* Surface() const { return viewer_->PageManager().SurfaceOf(1); }
    fs::path Save(const std::string& name) {
        const fs::path out = dir_.path() / name;
        doc_.SaveToFile(out, false, false);
        return out;
    }

    fs::path pdf_;
};

// The user goes into a box and changes nothing; the host sets the field's
// value through its wrapper meanwhile. The box shows the host's value, and
// leaving it writes nothing: the host's value stays, and no value event
// comes from the box.
TEST_F(FormHostTest, LeavingABoxUnchangedKeepsTheValueTheHostSetMeanwhile) {
    struct Case {
        const char* Name;
        const char16_t* Field;
        const char16_t* HostValue;
        // Goes into the box (its editor gets the focus); returns the editor.
        std::function<QWidget*(TqzPageSurface&)> Enter;
        // What the box shows.
        std::function<std::string(TqzPageSurface&)> Shown;
    };
    const std::vector<Case> cases = {
        {"text field", u"name", u"Host text",
         [](TqzPageSurface& s) -> QWidget* {
             TqzEdit* edit = WidgetOf<TqzEdit>(&s);
             QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(5, 5));
             return edit->Input() ? edit->Input()->Editor() : nullptr;
         },
         [](TqzPageSurface& s) { return WidgetOf<TqzEdit>(&s)->Input()->Text().toStdString(); }},
        {"list box", u"list", u"e3",
         [](TqzPageSurface& s) -> QWidget* {
             TqzListBox* list = WidgetOf<TqzListBox>(&s);
             list->SetFocus();
             return list->Input();
         },
         [](TqzPageSurface& s) {
             QListWidgetItem* item = WidgetOf<TqzListBox>(&s)->Input()->currentItem();
             return item ? item->text().toStdString() : std::string();
         }},
        {"combo box", u"combo", u"c3",
         [](TqzPageSurface& s) -> QWidget* {
             TqzComboBox* combo = WidgetOf<TqzComboBox>(&s);
             combo->SetFocus();
             return combo->Input();
         },
         [](TqzPageSurface& s) { return WidgetOf<TqzComboBox>(&s)->Input()->currentText().toStdString(); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        changes_ = 0;
        Open();
        TqzPageSurface* s = Surface();
        ASSERT_NE(s, nullptr);
        QWidget* editor = c.Enter(*s);
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(editor->hasFocus());
        const std::string host = QString::fromStdU16String(c.HostValue).toStdString();

        doc_.GetPDFFormField(c.Field)->SetValue(c.HostValue);
        EXPECT_EQ(c.Shown(*s), host);
        // Leaving the box.
        editor->clearFocus();
        QCoreApplication::processEvents();
        EXPECT_EQ(Stored(doc_, c.Field), host);
        EXPECT_EQ(changes_, 0);
        const std::string field = QString::fromStdU16String(c.Field).toStdString();
        EXPECT_EQ(QpdfValues(Save("host-" + std::to_string(++n) + ".pdf"))[field], host);
    }
}

// A value the host sets through a field's untyped wrapper shows on its
// widget at once, as one set through the typed wrapper does: a check box
// shown unchecked after the host checked it would turn the user's next
// click into a second check instead of the uncheck he sees.
TEST_F(FormHostTest, TheUntypedWrappersSettersShowOnTheWidgets) {
    struct Case {
        const char* Name;
        std::function<void(TqzPDFDocument&)> Set;
        std::function<std::string(TqzPageSurface&)> Shown;
        const char* Expected;
    };
    const std::vector<Case> cases = {
        {"check box checked", [](TqzPDFDocument& d) { d.GetFormField(u"agree")->SetIsChecked(true); },
         [](TqzPageSurface& s) { return std::string(WidgetOf<TqzCheckBox>(&s)->Checked ? "on" : "off"); }, "on"},
        {"combo box value", [](TqzPDFDocument& d) { d.GetFormField(u"combo")->SetFieldValue(u"c3"); },
         [](TqzPageSurface& s) { return WidgetOf<TqzComboBox>(&s)->Input()->currentText().toStdString(); }, "c3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Open();
        TqzPageSurface* s = Surface();
        ASSERT_NE(s, nullptr);
        c.Set(doc_);
        QCoreApplication::processEvents();
        EXPECT_EQ(c.Shown(*s), c.Expected);
    }
    // The user unchecks the box he sees checked.
    TqzCheckBox* box = WidgetOf<TqzCheckBox>(Surface());
    doc_.GetFormField(u"agree")->SetIsChecked(true);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(3, 3));
    const auto field = doc_.GetPDFFormField(u"agree");
    auto* check = dynamic_cast<TqzPDFFormCheckBox*>(field.get());
    ASSERT_NE(check, nullptr);
    EXPECT_FALSE(check->GetStoredChecked());
}

// A change the user made in a box stays when the host sets another field,
// and leaving the box writes it.
TEST_F(FormHostTest, TheUsersChangeStaysWhenTheHostSetsAnotherField) {
    Open();
    TqzEdit* edit = WidgetOf<TqzEdit>(Surface());
    ASSERT_NE(edit, nullptr);
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_NE(edit->Input(), nullptr);
    QTest::keyClicks(edit->Input()->Editor(), "Typed");
    doc_.GetPDFFormField(u"combo")->SetValue(u"c2");
    EXPECT_EQ(edit->Input()->Text(), "Typed");
    EXPECT_EQ(WidgetOf<TqzComboBox>(Surface())->Input()->currentText(), "c2");
    edit->Input()->Editor()->clearFocus();
    EXPECT_EQ(Stored(doc_, u"name"), "Typed");
    EXPECT_EQ(Stored(doc_, u"combo"), "c2");
    // The value event of a box left follows from the event loop.
    QCoreApplication::processEvents();
    EXPECT_EQ(changes_, 1);
}

// A handler of the viewer's form events may reset or reload the document
// from inside the widget's own mouse, key or focus handling (the widget,
// its editor and its page go with the old document). The widget returns
// without touching any of it; the handler ran once, and the viewer shows
// what the handler left: no pages after a reset, the file's form anew
// after a reload.
TEST_F(FormHostTest, AHandlerMayResetOrReloadTheDocumentUnderTheWidget) {
    enum class TEvent { Value, Focus, Mouse };
    struct Trigger {
        const char* Name;
        TEvent Event;
        std::function<void(TqzPageSurface&)> Act;
    };
    const auto click = [](QWidget* w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(3, 3));
    };
    const std::vector<Trigger> triggers = {
        {"check box clicked", TEvent::Value, [&](TqzPageSurface& s) { click(WidgetOf<TqzCheckBox>(&s)); }},
        {"radio item clicked", TEvent::Value,
         [&](TqzPageSurface& s) {
             TqzRadioGroup* group = WidgetOf<TqzRadioGroup>(&s);
             ASSERT_NE(group, nullptr);
             ASSERT_GE(group->Input().size(), 2u);
             click(group->Input()[1].get());
         }},
        {"text typed and left", TEvent::Value,
         [&](TqzPageSurface& s) {
             TqzEdit* edit = WidgetOf<TqzEdit>(&s);
             click(edit);
             ASSERT_NE(edit->Input(), nullptr);
             QWidget* editor = edit->Input()->Editor();
             QTest::keyClicks(editor, "Gone");
             editor->clearFocus();
         }},
        {"text typed and Enter", TEvent::Value,
         [&](TqzPageSurface& s) {
             TqzEdit* edit = WidgetOf<TqzEdit>(&s);
             click(edit);
             ASSERT_NE(edit->Input(), nullptr);
             QWidget* editor = edit->Input()->Editor();
             QTest::keyClicks(editor, "Gone");
             QTest::keyClick(editor, Qt::Key_Return);
         }},
        {"combo entry chosen by key", TEvent::Value,
         [&](TqzPageSurface& s) {
             TqzComboBox* combo = WidgetOf<TqzComboBox>(&s);
             ASSERT_NE(combo, nullptr);
             QWidget* input = combo->Input();
             combo->SetFocus();
             QTest::keyClick(input, Qt::Key_Down);
         }},
        {"list entry chosen and left", TEvent::Value,
         [&](TqzPageSurface& s) {
             TqzListBox* list = WidgetOf<TqzListBox>(&s);
             ASSERT_NE(list, nullptr);
             QListWidget* input = list->Input();
             list->SetFocus();
             QTest::keyClick(input, Qt::Key_Down);
             input->clearFocus();
         }},
        {"text field clicked", TEvent::Focus, [&](TqzPageSurface& s) { click(WidgetOf<TqzEdit>(&s)); }},
        {"check box clicked", TEvent::Focus, [&](TqzPageSurface& s) { click(WidgetOf<TqzCheckBox>(&s)); }},
        {"push button clicked", TEvent::Mouse, [&](TqzPageSurface& s) { click(WidgetOf<TqzPushButton>(&s)); }},
        {"text field clicked", TEvent::Mouse, [&](TqzPageSurface& s) { click(WidgetOf<TqzEdit>(&s)); }},
    };
    for (const bool reload : {false, true})
        for (const Trigger& t : triggers) {
            SCOPED_TRACE(std::string(t.Name) + (reload ? ", handler reloads" : ", handler resets"));
            Open();
            TqzPageSurface* s = Surface();
            ASSERT_NE(s, nullptr);
            int calls = 0;
            const auto react = [&] {
                if (++calls > 1) return;
                if (reload) doc_.LoadFromFile(pdf_);
                else doc_.Reset();
            };
            switch (t.Event) {
            case TEvent::Value:
                viewer_->OnFormFieldValueChanged = [&](TqzPDFViewer&, TqzPDFFormField*) { react(); };
                break;
            case TEvent::Focus: viewer_->OnFormFieldFocus = [&](TqzPDFViewer&, TqzPDFFormField*) { react(); }; break;
            case TEvent::Mouse:
                viewer_->OnFormMouseActivity = [&](TqzPDFViewer&, Qt::KeyboardModifiers,
                                                   TqzPDFViewer::TqzFormMouseActivity AActivity, int32_t, int, int,
                                                   TqzPDFFormField*) {
                    if (AActivity == TqzPDFViewer::TqzFormMouseActivity::fmaClick) react();
                };
                break;
            }
            t.Act(*s);
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            EXPECT_EQ(calls, 1);
            if (reload) {
                ASSERT_TRUE(doc_.GetIsLoaded());
                TqzPageSurface* fresh = Surface();
                ASSERT_NE(fresh, nullptr);
                EXPECT_NE(WidgetOf<TqzEdit>(fresh), nullptr);
                // The file's values: nothing of the old document's widgets
                // reached the new one.
                EXPECT_EQ(Stored(doc_, u"name"), "");
                EXPECT_EQ(Stored(doc_, u"combo"), "c1");
            } else {
                EXPECT_FALSE(doc_.GetIsLoaded());
                EXPECT_TRUE(viewer_->PageManager().VisiblePages().empty());
            }
            viewer_->OnFormFieldValueChanged = nullptr;
            viewer_->OnFormFieldFocus = nullptr;
            viewer_->OnFormMouseActivity = nullptr;
            viewer_.reset();
        }
}

// A handler of the value event may delete the viewer itself when the user
// leaves a box he changed (Tab on to the next field, or the focus going
// elsewhere). Qt is then still moving the focus away from the box's
// editor: the event reaches the handler once that is over, never from
// inside it. The handler ran once, the viewer is gone, and the document
// keeps what the user chose.
TEST_F(FormHostTest, AValueHandlerMayDeleteTheViewerWhenABoxIsLeft) {
    // Two text fields, so that Tab leaves the first for the second, and a
    // list.
    const std::vector<std::string> objects = {
        "<< " + kWidget + "/FT /Tx /T (name) /Rect [72 700 300 720] >>",
        "<< " + kWidget + "/FT /Tx /T (second) /Rect [72 650 300 670] >>",
        "<< " + kWidget + "/FT /Ch /T (list) /Opt [(e1) (e2) (e3)] /V (e1) /Rect [72 560 200 640] >>",
    };
    pdf_ = RawForm(dir_, "leave", objects, {10, 11, 12}, {10, 11, 12});
    ASSERT_FALSE(pdf_.empty());
    struct Case {
        const char* Name;
        const char16_t* Field;
        const char* Value;
        // Changes the box and leaves it.
        std::function<void(TqzPageSurface&)> Act;
    };
    // Types into the nth text field; returns its editor.
    const auto typeInto = [](TqzPageSurface& s, size_t nth) -> QWidget* {
        std::vector<TqzEdit*> edits;
        for (const auto& w : s.Widgets())
            if (auto* e = dynamic_cast<TqzEdit*>(w.get())) edits.push_back(e);
        if (nth >= edits.size()) return nullptr;
        QTest::mouseClick(edits[nth], Qt::LeftButton, {}, QPoint(5, 5));
        if (!edits[nth]->Input()) return nullptr;
        QWidget* editor = edits[nth]->Input()->Editor();
        QTest::keyClicks(editor, "Gone");
        return editor;
    };
    const std::vector<Case> cases = {
        {"text typed, Tab", u"name", "Gone",
         [&](TqzPageSurface& s) {
             QWidget* editor = typeInto(s, 0);
             ASSERT_NE(editor, nullptr);
             QTest::keyClick(editor, Qt::Key_Tab);
         }},
        {"text typed, Shift+Tab", u"second", "Gone",
         [&](TqzPageSurface& s) {
             QWidget* editor = typeInto(s, 1);
             ASSERT_NE(editor, nullptr);
             QTest::keyClick(editor, Qt::Key_Backtab, Qt::ShiftModifier);
         }},
        {"text typed, focus gone", u"name", "Gone",
         [&](TqzPageSurface& s) {
             QWidget* editor = typeInto(s, 0);
             ASSERT_NE(editor, nullptr);
             editor->clearFocus();
         }},
        {"list entry chosen, focus gone", u"list", "e2",
         [&](TqzPageSurface& s) {
             TqzListBox* list = WidgetOf<TqzListBox>(&s);
             ASSERT_NE(list, nullptr);
             QListWidget* input = list->Input();
             list->SetFocus();
             QTest::keyClick(input, Qt::Key_Down);
             input->clearFocus();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Open();
        TqzPageSurface* s = Surface();
        ASSERT_NE(s, nullptr);
        int calls = 0;
        viewer_->OnFormFieldValueChanged = [&](TqzPDFViewer&, TqzPDFFormField*) {
            if (++calls == 1) viewer_.reset();
        };
        c.Act(*s);
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(viewer_, nullptr);
        EXPECT_EQ(Stored(doc_, c.Field), c.Value);
        viewer_.reset();
    }
}

// A handler of the viewer's page or zoom event may delete the viewer from
// inside a move of the view: Tab on from the last text field of a page to
// the next page with one, a page asked for, a scroll, a zoom, the End key;
// so may the value handler of text handed over as the pages are laid out
// anew. The move stops there and touches nothing of the viewer; the
// handler ran once.
TEST_F(FormHostTest, APageOrZoomHandlerMayDeleteTheViewer) {
    std::vector<std::vector<TFieldSpec>> pages(3);
    pages[0] = {{"/FT /Tx /T (name) /Rect [72 700 300 720]"}};
    pages[2] = {{"/FT /Tx /T (third) /Rect [72 700 300 720]"}};
    pdf_ = FormFile(dir_, "pages", pages);
    ASSERT_FALSE(pdf_.empty());
    enum class THandler { Page, Zoom, Value };
    struct Case {
        const char* Name;
        THandler Handler;
        std::function<void(TqzPDFViewer&)> Act;
    };
    const std::vector<Case> cases = {
        {"Tab on to the next page", THandler::Page,
         [](TqzPDFViewer& v) {
             TqzEdit* edit = WidgetOf<TqzEdit>(v.PageManager().SurfaceOf(1));
             ASSERT_NE(edit, nullptr);
             QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(5, 5));
             ASSERT_NE(edit->Input(), nullptr);
             QTest::keyClick(edit->Input()->Editor(), Qt::Key_Tab);
         }},
        {"page asked for", THandler::Page, [](TqzPDFViewer& v) { v.SetCurrentPageIndex(3); }},
        {"scrolled down", THandler::Page, [](TqzPDFViewer& v) { v.ScrollDown(3000); }},
        {"End key", THandler::Page, [](TqzPDFViewer& v) { QTest::keyClick(&v, Qt::Key_End); }},
        {"zoomed", THandler::Zoom, [](TqzPDFViewer& v) { v.SetZoom(250); }},
        // The text typed is handed over as the pages are laid out anew.
        {"pages turned over an open box", THandler::Value,
         [this](TqzPDFViewer& v) {
             TqzEdit* edit = WidgetOf<TqzEdit>(v.PageManager().SurfaceOf(1));
             ASSERT_NE(edit, nullptr);
             QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(5, 5));
             ASSERT_NE(edit->Input(), nullptr);
             QTest::keyClicks(edit->Input()->Editor(), "Gone");
             doc_.RotatePages(u"1", 90);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Open({900, 700});
        int calls = 0;
        const auto react = [&] {
            if (++calls == 1) viewer_.reset();
        };
        switch (c.Handler) {
        case THandler::Page: viewer_->OnPageChange = [&](TqzPDFViewer&, int32_t) { react(); }; break;
        case THandler::Zoom: viewer_->OnZoomChange = [&](TqzPDFViewer&, double) { react(); }; break;
        case THandler::Value:
            viewer_->OnFormFieldValueChanged = [&](TqzPDFViewer&, TqzPDFFormField*) { react(); };
            break;
        }
        c.Act(*viewer_);
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(viewer_, nullptr);
        EXPECT_TRUE(doc_.GetIsLoaded());
        viewer_.reset();
    }
}

// The wheel turned over a combo box or a list the user is not in scrolls
// the pages on, and the box keeps its value; in the box (it has the focus)
// the wheel is the box's.
TEST_F(FormHostTest, TheWheelOverABoxScrollsThePagesUnlessTheUserIsInIt) {
    struct Case {
        const char* Name;
        std::function<QWidget*(TqzPageSurface&)> Box;
        std::function<std::string(TqzPageSurface&)> Shown;
        const char16_t* Field;
        const char* Value;
    };
    const std::vector<Case> cases = {
        {"combo box", [](TqzPageSurface& s) -> QWidget* { return WidgetOf<TqzComboBox>(&s)->Input(); },
         [](TqzPageSurface& s) { return WidgetOf<TqzComboBox>(&s)->Input()->currentText().toStdString(); }, u"combo",
         "c1"},
        {"list box", [](TqzPageSurface& s) -> QWidget* { return WidgetOf<TqzListBox>(&s)->Input()->viewport(); },
         [](TqzPageSurface& s) {
             QListWidgetItem* item = WidgetOf<TqzListBox>(&s)->Input()->currentItem();
             return item ? item->text().toStdString() : std::string();
         },
         u"list", "e1"},
    };
    // As Qt delivers a wheel: to the control under the pointer, then up its
    // parents while none takes it.
    const auto wheel = [](QWidget& AUnder) {
        const QPoint global = AUnder.mapToGlobal(AUnder.rect().center());
        QWheelEvent event(AUnder.rect().center(), global, QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        CallDoMouseWheel(AUnder, event);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        changes_ = 0;
        // A view shorter than the page, so that the pages can scroll.
        Open({900, 500});
        TqzPageSurface* s = Surface();
        ASSERT_NE(s, nullptr);
        QWidget* box = c.Box(*s);
        ASSERT_NE(box, nullptr);
        const int32_t before = viewer_->GetVScrollPos();
        for (int i = 0; i < 3; ++i) wheel(*box);
        EXPECT_GT(viewer_->GetVScrollPos(), before);
        EXPECT_EQ(c.Shown(*s), c.Value);
        EXPECT_EQ(QString::fromStdU16String(doc_.GetPDFFormField(c.Field)->GetValue()).toStdString(), c.Value);
        EXPECT_EQ(changes_, 0);
    }
    // In the combo box the wheel steps to the next entry, as the user's own
    // choice, and the pages stay.
    Open({900, 500});
    TqzComboBox* combo = WidgetOf<TqzComboBox>(Surface());
    ASSERT_NE(combo, nullptr);
    combo->SetFocus();
    ASSERT_TRUE(combo->Input()->hasFocus());
    const int32_t at = viewer_->GetVScrollPos();
    wheel(*combo->Input());
    EXPECT_EQ(viewer_->GetVScrollPos(), at);
    EXPECT_EQ(combo->Input()->currentText(), "c2");
    EXPECT_EQ(Stored(doc_, u"combo"), "c2");
}

}  // namespace
