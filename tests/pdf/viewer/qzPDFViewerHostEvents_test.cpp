// Every event the viewer raises to its host, from every user action that
// raises it, with a handler that deletes the viewer and with one that loads
// another document into the component. The action stops where the viewer
// went and touches nothing of it (the sanitizer build reads every byte of
// this); the handler runs once; the program goes on. Each event comes once
// for each change it tells of.

#include "FormFieldFixtures.h"
#include "qzExProPDFDoc.h"
#include "qzFormWidget.h"
#include "qzInput.h"
#include "qzPDFPrinter.h"
#include "qzPDFViewer.h"
#include "qzPageManager.h"
#include "qzPageSurface.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace orivant::test;

namespace {

// Three pages: a text field, a check box, a list box and a combo box on
// the first, none on the second, a text field on the third.
fs::path EventsForm(const TempDir& dir) {
    // The value pairs are export value and shown text. Both choice fields start at (a), Alpha, so
    // that picking Beta, by a click on the second row or by Down, is a real change of value and
    // not a repeat of the old one.
    const std::string options = "/Opt [[(a) (Alpha)] [(b) (Beta)] [(c) (Gamma)]] /V (a) ";
    std::vector<std::vector<TFieldSpec>> pages(3);
    // The 131072 in /Ff is 1 << 17, the flag that makes a /Ch field a combo box; without it the
    // field would be a second list box and WidgetOf<TqzComboBox> would find nothing. The check box
    // starts at /Off, so one click changes its value.
    pages[0] = {{"/FT /Tx /T (name) /Rect [72 700 300 720]"},
                {"/FT /Btn /T (agree) /V /Off /AS /Off /Rect [72 600 90 618]"},
                {"/FT /Ch /T (list) " + options + "/Rect [72 480 200 540]"},
                {"/FT /Ch /T (combo) /Ff 131072 " + options + "/Rect [250 600 400 620]"}};
    // pages[1] is left as the empty vector it was created with, which gives the page without
    // fields between the two that have some.
    pages[2] = {{"/FT /Tx /T (third) /Rect [72 700 300 720]"}};
    return FormFile(dir, "events", pages);
}

// What the handler does the first time it runs.
enum class TReaction { DeleteViewer, LoadOther };

// Sets the handler of one event; AReact runs inside it.
using TInstall = std::function<void(TqzPDFViewer&, std::function<void()> AReact)>;

// The name is the key that ties this table to the Raises lists of the actions: the test looks an
// event up by comparing the two strings, so both must be spelled alike.
struct TEvent {
    const char* Name;
    TInstall Install;
};

// The table is built once, on the first call, and handed out by reference. The test takes begin()
// and end() from separate calls, which is valid only because both refer to the same vector.
const std::vector<TEvent>& Events() {
    static const std::vector<TEvent> events = {
        {"OnPageChange", [](TqzPDFViewer& v, auto r) { v.OnPageChange = [r](TqzPDFViewer&, int32_t) { r(); }; }},
        {"OnZoomChange", [](TqzPDFViewer& v, auto r) { v.OnZoomChange = [r](TqzPDFViewer&, double) { r(); }; }},
        {"OnChange", [](TqzPDFViewer& v, auto r) { v.OnChange = [r](TqzPDFViewer&) { r(); }; }},
        {"OnMouseActivity",
         [](TqzPDFViewer& v, auto r) {
             v.OnMouseActivity = [r](TqzPDFViewer&, TqzShiftState, TqzViewerMouseActivity, int32_t, int32_t, int32_t,
                                     int32_t, int32_t) { r(); };
         }},
        {"OnMarqueeSelect",
         [](TqzPDFViewer& v, auto r) {
             v.OnMarqueeSelect = [r](TqzPDFViewer&, TqzShiftState, const QRect&, QFont&, QColor&, QString&,
                                     int32_t) { r(); };
         }},
        {"OnRegionMouseActivity",
         [](TqzPDFViewer& v, auto r) {
             v.OnRegionMouseActivity = [r](TqzPDFViewer&, TqzShiftState, TqzViewerMouseActivity, int32_t, int32_t,
                                           int32_t, TqzRegion*, TqzObject*) { r(); };
         }},
        {"BeforeSnapshot",
         [](TqzPDFViewer& v, auto r) {
             v.BeforeSnapshot = [r](TqzPDFViewer&, int32_t, const QRect&, bool& AHandled) {
                 // The flag is set before r() because r() may delete the viewer; the bool belongs
                 // to the caller, so nothing is written to it after that.
                 AHandled = true;
                 r();
             };
         }},
        {"AfterSnapshot",
         [](TqzPDFViewer& v, auto r) {
             // This event needs a second handler: the snapshot is marked as handled without
             // calling r, so the call count stays that of AfterSnapshot alone.
             v.BeforeSnapshot = [](TqzPDFViewer&, int32_t, const QRect&, bool& AHandled) { AHandled = true; };
             v.AfterSnapshot = [r](TqzPDFViewer&, int32_t, const QRect&, bool&) { r(); };
         }},
        {"OnFormMouseActivity",
         [](TqzPDFViewer& v, auto r) {
             v.OnFormMouseActivity = [r](TqzPDFViewer&, Qt::KeyboardModifiers, TqzPDFViewer::TqzFormMouseActivity,
                                         int32_t, int, int, TqzPDFFormField*) { r(); };
         }},
        {"OnFormFieldFocus",
         [](TqzPDFViewer& v, auto r) { v.OnFormFieldFocus = [r](TqzPDFViewer&, TqzPDFFormField*) { r(); }; }},
        {"OnFormFieldValueChanged",
         [](TqzPDFViewer& v, auto r) { v.OnFormFieldValueChanged = [r](TqzPDFViewer&, TqzPDFFormField*) { r(); }; }},
        {"OnVScroll",
         [](TqzPDFViewer& v, auto r) { v.OnVScroll = [r](TqzScrollingPanel&, TScrollCode, int32_t&) { r(); }; }},
        {"OnHScroll",
         [](TqzPDFViewer& v, auto r) { v.OnHScroll = [r](TqzScrollingPanel&, TScrollCode, int32_t&) { r(); }; }},
        {"OnPrintDialog",
         [](TqzPDFViewer& v, auto r) {
             // What follows r() is a constant and reads nothing captured, since the handler itself
             // may have gone together with the viewer by then.
             v.OnPrintDialog = [r](TqzPDFPrinter&) {
                 r();
                 return false;
             };
         }},
    };
    return events;
}

// A mouse event sent to AWidget at its point AAt (global: the widget's
// place on the screen plus AAt, or AGlobal when given).
void Mouse(QWidget* AWidget, QEvent::Type AType, QPoint AAt, Qt::MouseButton AButton, Qt::MouseButtons AButtons,
           Qt::KeyboardModifiers AKeys = {}, std::optional<QPoint> AGlobal = std::nullopt) {
    const QPoint global = AGlobal ? *AGlobal : AWidget->mapToGlobal(AAt);
    // sendEvent delivers at once, so every handler the event sets off has finished when this
    // returns. AWidget may be deleted by then, and callers must check their QPointer before they
    // send the next event.
    QMouseEvent e(AType, QPointF(AAt), QPointF(global), AButton, AButtons, AKeys);
    QApplication::sendEvent(AWidget, &e);
}

// A key pressed and let go on AWidget; the release only while it is
// still there (a handler may have deleted it at the press).
void Key(QWidget* AWidget, int AKey, Qt::KeyboardModifiers AKeys = {}) {
    // The QPointer turns null when the widget is destroyed; the raw parameter would keep its old
    // address and could not be tested.
    const QPointer<QWidget> target(AWidget);
    QKeyEvent press(QEvent::KeyPress, AKey, AKeys, AKey == Qt::Key_Space ? QStringLiteral(" ") : QString());
    QApplication::sendEvent(target, &press);
    if (!target) return;
    QKeyEvent release(QEvent::KeyRelease, AKey, AKeys, AKey == Qt::Key_Space ? QStringLiteral(" ") : QString());
    QApplication::sendEvent(target, &release);
}

// A left click on AWidget at AAt; the release only while it is still there.
void ClickOn(QWidget* AWidget, QPoint AAt) {
    const QPointer<QWidget> target(AWidget);
    Mouse(target, QEvent::MouseButtonPress, AAt, Qt::LeftButton, Qt::LeftButton);
    if (target) Mouse(target, QEvent::MouseButtonRelease, AAt, Qt::LeftButton, Qt::NoButton);
}

// A press, moves and a release of the left button across a surface of
// page 1: from (150, 150) to (250, 230), or far up the screen (AFar, which
// drags the hand on to the next page).
void Drag(TqzPDFViewer& v, TqzViewerMode AMode, Qt::KeyboardModifiers AKeys = {}, bool AFar = false) {
    // The mode is set before the surface is looked up, so the pointer taken is one that is current
    // in the new mode.
    v.SetViewerMode(AMode);
    QPointer<TqzPageSurface> s = v.PageManager().SurfaceOf(1);
    // A failed ASSERT leaves only this function. The caller goes on, and the test then also
    // reports that the event was not raised.
    ASSERT_TRUE(s);
    const QPoint from(150, 150), to(250, 230);
    // The start point on the screen is taken once, before the press. A hand drag can move the
    // surface under the mouse, and mapToGlobal called later would move along with it and spoil the
    // distance.
    const QPoint globalFrom = s->mapToGlobal(from);
    Mouse(s, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, AKeys);
    if (!s) return;
    for (int step = 1; step <= 2 && s; ++step) {
        // The way is (100, 80), so step 1 is at (200, 190) and step 2 at (250, 230). In a far drag
        // these local points stay the same, and only the global ones go up, by 1500 and then 3000
        // pixels.
        const QPoint at = from + (to - from) * step / 2;
        const QPoint global = AFar ? globalFrom - QPoint(0, 1500 * step) : s->mapToGlobal(at);
        Mouse(s, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton, AKeys, global);
    }
    if (!s) return;
    // The release of a far drag gives the same global point as its last move, 3000 pixels above
    // the start, so it adds no further way of its own.
    Mouse(s, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, AKeys,
          AFar ? std::optional<QPoint>(globalFrom - QPoint(0, 3000)) : std::nullopt);
}

// A click without moving.
void Click(TqzPDFViewer& v, TqzViewerMode AMode, Qt::KeyboardModifiers AKeys = {}) {
    v.SetViewerMode(AMode);
    QPointer<TqzPageSurface> s = v.PageManager().SurfaceOf(1);
    ASSERT_TRUE(s);
    Mouse(s, QEvent::MouseButtonPress, QPoint(150, 150), Qt::LeftButton, Qt::LeftButton, AKeys);
    if (s) Mouse(s, QEvent::MouseButtonRelease, QPoint(150, 150), Qt::LeftButton, Qt::NoButton, AKeys);
}

// The mouse moved over page 1 with no button.
void Hover(TqzPDFViewer& v) {
    QPointer<TqzPageSurface> s = v.PageManager().SurfaceOf(1);
    ASSERT_TRUE(s);
    Mouse(s, QEvent::MouseMove, QPoint(400, 400), Qt::NoButton, Qt::NoButton);
}

// A wheel turn over the middle of the pages.
void Wheel(TqzPDFViewer& v, int ADelta, Qt::KeyboardModifiers AKeys = {}) {
    QWidget* port = v.viewport();
    const QPoint global = port->mapToGlobal(port->rect().center());
    // The pixel delta is left empty and the turn is given as an angle, where 120 is one notch of a
    // usual wheel. The "wheel" action passes -120 * 20 = -2400, twenty notches down in a single
    // event.
    QWheelEvent e(port->mapFromGlobal(QPointF(global)), QPointF(global), QPoint(), QPoint(0, ADelta), Qt::NoButton,
                  AKeys, Qt::NoScrollPhase, false);
    QApplication::sendEvent(port, &e);
}

// Gives the first widget of the surface that is a T or derived from it, in the order of Widgets(),
// or null when the surface is null or has none. The surface keeps ownership, so a caller that
// sends events should hold the result in a QPointer.
template <class T>
T* WidgetOf(TqzPageSurface* s) {
    if (!s) return nullptr;
    for (const auto& w : s->Widgets())
        if (auto* t = dynamic_cast<T*>(w.get())) return t;
    return nullptr;
}

// Clicks into the text field of page 1; with AText types it and leaves
// the box with Tab.
void IntoTextField(TqzPDFViewer& v, const char* AText = nullptr) {
    QPointer<TqzEdit> edit = WidgetOf<TqzEdit>(v.PageManager().SurfaceOf(1));
    ASSERT_TRUE(edit);
    ClickOn(edit, QPoint(5, 5));
    // The click alone may have run the handler, so the edit is checked before anything is read
    // from it. Without AText the click was the whole action.
    if (!edit || !AText) return;
    ASSERT_NE(edit->Input(), nullptr);
    // The editor is held by its own QPointer because typing can run handlers too; Tab is sent only
    // if the editor outlived the text.
    QPointer<QWidget> editor = edit->Input()->Editor();
    QTest::keyClicks(editor, AText);
    if (editor) Key(editor, Qt::Key_Tab);
}

// AStep with no handler of a view change in place: what the action does
// after it is what raises.
void Unheard(TqzPDFViewer& v, const std::function<void()>& AStep) {
    // Only these three handlers are taken out; others stay in place. AStep must not delete the
    // viewer, because the handlers are put back through v afterwards.
    auto zoom = std::exchange(v.OnZoomChange, nullptr);
    auto change = std::exchange(v.OnChange, nullptr);
    auto page = std::exchange(v.OnPageChange, nullptr);
    AStep();
    // Work the step has queued is run while the handlers are still out. Otherwise it could raise
    // an event after they return, and the test would credit it to the action that follows.
    QCoreApplication::processEvents();
    v.OnZoomChange = std::move(zoom);
    v.OnChange = std::move(change);
    v.OnPageChange = std::move(page);
}

// Down pressed in the combo box of page 1.
void ComboDown(TqzPDFViewer& v) {
    TqzComboBox* combo = WidgetOf<TqzComboBox>(v.PageManager().SurfaceOf(1));
    ASSERT_TRUE(combo && combo->Input());
    QPointer<QWidget> input = combo->Input();
    // Taking the focus can already raise OnFormFieldFocus and so delete the input, hence the check
    // before Down is sent. Down then moves the choice from Alpha to Beta, which raises the value
    // change.
    input->setFocus(Qt::MouseFocusReason);
    if (input) Key(input, Qt::Key_Down);
}

// One user action and the events it must raise. Act receives a reference that is dead as soon as a
// handler deletes the viewer, so an action of several steps has to watch a QPointer and not use v
// between them.
struct TAction {
    const char* Name;
    std::function<void(TqzPDFViewer&)> Act;
    // The events the action raises (by name).
    std::vector<std::string> Raises;
};

const std::vector<TAction>& Actions() {
    static const std::vector<TAction> actions = {
        {"hand drag on to the next page", [](TqzPDFViewer& v) { Drag(v, TqzViewerMode::vmHand, {}, true); },
         {"OnMouseActivity", "OnPageChange", "OnChange"}},
        {"hand click", [](TqzPDFViewer& v) { Click(v, TqzViewerMode::vmHand); }, {"OnMouseActivity"}},
        {"select marquee", [](TqzPDFViewer& v) { Drag(v, TqzViewerMode::vmSelect); },
         {"OnMouseActivity", "OnMarqueeSelect"}},
        {"snapshot", [](TqzPDFViewer& v) { Drag(v, TqzViewerMode::vmSnapshot); },
         {"OnMouseActivity", "OnMarqueeSelect", "BeforeSnapshot", "AfterSnapshot"}},
        {"highlight", [](TqzPDFViewer& v) { Drag(v, TqzViewerMode::vmHighlight); },
         {"OnMouseActivity", "OnMarqueeSelect"}},
        {"zoom tool click", [](TqzPDFViewer& v) { Click(v, TqzViewerMode::vmZoom); },
         {"OnMouseActivity", "OnZoomChange", "OnChange"}},
        {"zoom tool Ctrl+click", [](TqzPDFViewer& v) { Click(v, TqzViewerMode::vmZoom, Qt::ControlModifier); },
         {"OnMouseActivity", "OnZoomChange", "OnChange"}},
        {"mouse moved over the page", [](TqzPDFViewer& v) { Hover(v); }, {"OnMouseActivity"}},
        {"hand drag from beside the pages",
         [](TqzPDFViewer& v) {
             // The events go to the viewport itself and not to a page surface. The local point
             // stays at (2, 2); the drag is told by the global point alone, which goes 3000 pixels
             // up.
             v.SetViewerMode(TqzViewerMode::vmHand);
             QPointer<QWidget> port = v.viewport();
             const QPoint at(2, 2), global = port->mapToGlobal(at);
             Mouse(port, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
             if (port) Mouse(port, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton, {}, global - QPoint(0, 3000));
             if (port) Mouse(port, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
         },
         {"OnPageChange", "OnChange"}},
        {"wheel", [](TqzPDFViewer& v) { Wheel(v, -120 * 20); }, {"OnPageChange", "OnChange"}},
        {"Ctrl+wheel", [](TqzPDFViewer& v) { Wheel(v, 120, Qt::ControlModifier); },
         {"OnZoomChange", "OnChange"}},
        {"Page Down", [](TqzPDFViewer& v) { Key(&v, Qt::Key_PageDown); }, {"OnPageChange", "OnChange"}},
        {"End", [](TqzPDFViewer& v) { Key(&v, Qt::Key_End); }, {"OnPageChange", "OnChange"}},
        {"Shift+Down", [](TqzPDFViewer& v) { Key(&v, Qt::Key_Down, Qt::ShiftModifier); },
         {"OnPageChange", "OnChange"}},
        {"Space twice",
         [](TqzPDFViewer& v) {
             // Either press may raise the event, so the second goes through the QPointer; &v would
             // dangle if the first had deleted the viewer.
             QPointer<TqzPDFViewer> viewer(&v);
             Key(viewer, Qt::Key_Space);
             if (viewer) Key(viewer, Qt::Key_Space);
         },
         {"OnPageChange", "OnChange"}},
        {"Ctrl+Plus", [](TqzPDFViewer& v) { Key(&v, Qt::Key_Plus, Qt::ControlModifier); },
         {"OnZoomChange", "OnChange"}},
        {"Ctrl+Minus", [](TqzPDFViewer& v) { Key(&v, Qt::Key_Minus, Qt::ControlModifier); },
         {"OnZoomChange", "OnChange"}},
        {"Ctrl+3", [](TqzPDFViewer& v) { Key(&v, Qt::Key_3, Qt::ControlModifier); },
         {"OnZoomChange", "OnChange"}},
        {"Ctrl+Print", [](TqzPDFViewer& v) { Key(&v, Qt::Key_Print, Qt::ControlModifier); },
         {"OnPrintDialog"}},
        {"scroll bar page step",
         [](TqzPDFViewer& v) {
             v.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
             // Runs the event loop for at least 40 * 5 = 200 ms, so that an event raised later
             // than the call itself still arrives. The loop does not use v, which may be gone.
             for (int i = 0; i < 40; ++i) QTest::qWait(5);
         },
         {"OnVScroll"}},
        {"horizontal scroll bar step",
         [](TqzPDFViewer& v) {
             v.horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
             for (int i = 0; i < 40; ++i) QTest::qWait(5);
         },
         {"OnHScroll"}},
        {"Tab on to the next page",
         [](TqzPDFViewer& v) {
             QPointer<TqzEdit> edit = WidgetOf<TqzEdit>(v.PageManager().SurfaceOf(1));
             ASSERT_TRUE(edit);
             ClickOn(edit, QPoint(5, 5));
             // The click comes first and may already have set off the handler, so the edit and its
             // input are both checked before the editor is asked for.
             if (!edit || !edit->Input()) return;
             Key(edit->Input()->Editor(), Qt::Key_Tab);
         },
         {"OnPageChange", "OnChange"}},
        {"click into a text field", [](TqzPDFViewer& v) { IntoTextField(v); },
         {"OnFormFieldFocus", "OnFormMouseActivity"}},
        {"text typed and left", [](TqzPDFViewer& v) { IntoTextField(v, "typed"); }, {"OnFormFieldValueChanged"}},
        {"mouse into a text field",
         [](TqzPDFViewer& v) {
             QPointer<TqzEdit> edit = WidgetOf<TqzEdit>(v.PageManager().SurfaceOf(1));
             ASSERT_TRUE(edit);
             // The enter event is made by hand, so the result does not depend on where the real
             // mouse pointer is.
             QEnterEvent e(QPointF(3, 3), QPointF(3, 3), QPointF(edit->mapToGlobal(QPoint(3, 3))));
             QApplication::sendEvent(edit, &e);
         },
         {"OnFormMouseActivity"}},
        {"check box clicked",
         [](TqzPDFViewer& v) {
             QPointer<TqzCheckBox> box = WidgetOf<TqzCheckBox>(v.PageManager().SurfaceOf(1));
             ASSERT_TRUE(box);
             ClickOn(box, QPoint(3, 3));
         },
         {"OnFormFieldFocus", "OnFormMouseActivity", "OnFormFieldValueChanged"}},
        {"region clicked",
         [](TqzPDFViewer& v) {
             v.HighlightRegion({50, 50, 300, 300}, 1, QString(), Qt::yellow, true, nullptr, false);
             ASSERT_EQ(v.HighlightedRegions().Count(), 1);
             // The count is asserted first because index 0 is valid only with a region there. The
             // QPointer only watches the shape; each of the three mouse events below may end its
             // life.
             QPointer<QWidget> shape = &v.HighlightedRegions()[0].RegionHighlighter();
             Mouse(shape, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
             if (shape) Mouse(shape, QEvent::MouseMove, QPoint(8, 8), Qt::NoButton, Qt::LeftButton);
             if (shape) Mouse(shape, QEvent::MouseButtonRelease, QPoint(8, 8), Qt::LeftButton, Qt::NoButton);
         },
         {"OnRegionMouseActivity"}},
        {"list box item clicked",
         [](TqzPDFViewer& v) {
             TqzListBox* box = WidgetOf<TqzListBox>(v.PageManager().SurfaceOf(1));
             ASSERT_TRUE(box && box->Input());
             TqzListInput* list = box->Input();
             // Item 1 is the second row, Beta, while Alpha is the stored value. visualItemRect
             // gives viewport coordinates, so the click goes to the viewport. The point is worked
             // out before the click, and list is not touched afterwards.
             ClickOn(list->viewport(), list->visualItemRect(list->item(1)).center());
         },
         {"OnFormFieldFocus"}},
        {"combo box Down key", [](TqzPDFViewer& v) { ComboDown(v); },
         {"OnFormFieldFocus", "OnFormFieldValueChanged"}},
        {"resized at fit width",
         [](TqzPDFViewer& v) {
             // Switching to fit width changes the zoom by itself and would raise the events too
             // early. With that unheard, only the resize from the 700 pixels set in Open to 600
             // can raise them.
             Unheard(v, [&] { v.SetZoomType(TqzStdZoomType::sztFitWidth); });
             v.resize(600, 450);
         },
         {"OnZoomChange", "OnChange"}},
        {"Reset Viewer",
         [](TqzPDFViewer& v) {
             // The viewer was opened at 100, so the zoom is first moved away from it to give the
             // reset something to change.
             Unheard(v, [&] { v.SetZoom(150); });
             v.ResetViewer();
         },
         {"OnZoomChange", "OnChange"}},
    };
    return actions;
}

// Holds the two files the tests switch between. The form has three pages and the other file two,
// so the page count alone tells which one is loaded.
class HostEventsTest : public FormViewerTest {
protected:
    void SetUp() override {
        FormViewerTest::SetUp();
        // A fatal failure or a skip in the base class leaves only its own SetUp, so it has to be
        // asked for here before dir_ is used.
        if (HasFatalFailure() || IsSkipped()) return;
        pdf_ = EventsForm(dir_);
        ASSERT_FALSE(pdf_.empty());
        other_ = MakePdf(dir_, "other", {{"", ""}, {"", ""}});
        ASSERT_FALSE(other_.empty());
    }
    // Starts each case afresh: the form is loaded again, since the case before may have left the
    // other file in doc_, and a new viewer is made. The window must be active before the actions
    // run, or focus changes and keys would not behave as they do for a user.
    void Open() {
        ASSERT_TRUE(doc_.LoadFromFile(pdf_));
        viewer_ = std::make_unique<TqzPDFViewer>();
        viewer_->resize(700, 500);
        viewer_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer_.get()));
        viewer_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(viewer_.get()));
        viewer_->SetPDFDocument(&doc_);
        viewer_->SetZoom(100);
        viewer_->SetActive(true);
        // Lets work queued by the opening finish before the caller installs its handler, so that
        // the first page, zoom and view changes are not counted.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        viewer_->setFocus();
    }

    fs::path pdf_, other_;
};

// Every pair of an event and an action that raises it, with each reaction.
TEST_F(HostEventsTest, AHandlerOfAnyEventMayDeleteTheViewerOrLoadAnotherDocument) {
    // Each name in Raises gets a run of its own with a new viewer and one handler. The snapshot
    // action lists four events and so runs eight times, four for each reaction.
    for (const TReaction reaction : {TReaction::DeleteViewer, TReaction::LoadOther}) {
        for (const TAction& action : Actions()) {
            for (const std::string& name : action.Raises) {
                const auto event = std::find_if(Events().begin(), Events().end(),
                                                [&](const TEvent& e) { return e.Name == name; });
                // Catches a name in Raises that has no entry in the event table, before the
                // iterator is used.
                ASSERT_NE(event, Events().end()) << name;
                SCOPED_TRACE(std::string(action.Name) + " / " + name +
                             (reaction == TReaction::DeleteViewer ? " / viewer deleted" : " / other file loaded"));
                Open();
                if (HasFatalFailure()) return;
                int calls = 0;
                event->Install(*viewer_, [&] {
                    // Only the first call reacts. Loading the other file can raise the same event
                    // again from inside the handler, and without this guard it would load once
                    // more within the load.
                    if (++calls != 1) return;
                    if (reaction == TReaction::DeleteViewer)
                        viewer_.reset();
                    else
                        EXPECT_TRUE(doc_.LoadFromFile(other_));
                });
                action.Act(*viewer_);
                // Runs what the action left queued, so that a late call meant for a deleted viewer
                // happens inside this case and under its trace.
                for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
                // At least one call is asked for here, because loading the other file may rightly
                // raise the event again. After a deletion nobody is left to raise it, so there the
                // count must be exactly one.
                EXPECT_GE(calls, 1) << "the event was not raised";
                if (reaction == TReaction::DeleteViewer) {
                    EXPECT_EQ(calls, 1);
                    EXPECT_EQ(viewer_, nullptr);
                } else {
                    ASSERT_NE(viewer_, nullptr);
                    EXPECT_EQ(doc_.PageCount(), 2);
                    // The viewer shows the other file and still takes the user's moves.
                    QTest::keyClick(viewer_.get(), Qt::Key_End);
                    // Pages are counted from 1, so End in the two-page file must lead to 2; the
                    // form would give 3.
                    EXPECT_EQ(viewer_->GetCurrentPageIndex(), 2);
                }
                // Does nothing if the handler has already deleted the viewer. Otherwise the viewer
                // goes before the next Open loads into the document it shows.
                viewer_.reset();
                for (int i = 0; i < 2; ++i) QCoreApplication::processEvents();
            }
        }
    }
}

// A click of the zoom tool is one zoom change, told once; so is a Ctrl+click
// and a notch of Ctrl+wheel.
TEST_F(HostEventsTest, EachZoomIsToldOnce) {
    Open();
    ASSERT_FALSE(HasFatalFailure());
    int zooms = 0;
    // Installed after Open, so the SetZoom(100) in there is not counted.
    viewer_->OnZoomChange = [&](TqzPDFViewer&, double) { ++zooms; };
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"click", [&] { Click(*viewer_, TqzViewerMode::vmZoom); }},
        {"Ctrl+click", [&] { Click(*viewer_, TqzViewerMode::vmZoom, Qt::ControlModifier); }},
        {"Ctrl+wheel", [&] { Wheel(*viewer_, 120, Qt::ControlModifier); }},
    };
    // The steps share one viewer, each starting at the zoom the last one left, so the count and
    // the old zoom are taken anew each time. Setting the zoom mode in Click falls inside the
    // counted span and must raise nothing itself.
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        zooms = 0;
        const double before = viewer_->GetZoom();
        step();
        // Checked beside the count, since one call without a change of zoom would otherwise pass.
        EXPECT_NE(viewer_->GetZoom(), before);
        EXPECT_EQ(zooms, 1);
    }
}

}  // namespace
