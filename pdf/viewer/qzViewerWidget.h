#pragma once
// The base of the interactive widgets the viewer lays over a page surface:
// one per form field, per annotation of a kind that has a widget, and per
// image of the page. A widget is a light child of its page surface, placed
// in the surface's pixels, and knows the element it stands for (a form
// field, an annotation or a page element; not owned).
//
// A widget paints itself as a shape with a pen and a brush. With the pen
// mode pmMask it is multiplied into the page below, so white leaves the
// page as it is and a colour tints it the way a highlighter does.
//
// Main thread only.

#include "PDWriteTypes.h"
#include "qzPDFUtils.h"
#include "qzViewerWidgets.h"

#include <QColor>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

class TqzPDFAnnotation;
class TqzPDFFormField;
class TqzPDFPageElement;
class TqzPDFViewer;
class TqzPageSurface;

enum class TqzWidgetType { wtNone, wtForm, wtAnnot };
enum class TqzPenMode { pmCopy, pmMask };

// The element a widget stands for: a component-level form field, an
// annotation, or an element found on the page (text or image).
using TqzWidgetElement = std::variant<std::monostate, TqzPDFFormField*, TqzPDFAnnotation*, TqzPDFPageElement*>;

class TqzPDFViewerWidget : public QWidget {
public:
    TqzPDFViewerWidget(TqzWidgetElement APageElement, TqzPageSurface* AOwner, TqzPDFViewer* AViewer);
    ~TqzPDFViewerWidget() override;

    // Ordered and rounded (halves to even) into the widget's geometry; the
    // rectangle is kept as given. Values beyond what a window coordinate
    // holds are held there; a rectangle that is not a number gives an empty
    // widget at the origin.
    void SetRect(const TqzRect& Value);
    const TqzRect& GetRect() const { return FRect; }

    const TqzWidgetElement& PageElement() const { return FPageElement; }
    void SetPageElement(TqzWidgetElement Value) { FPageElement = Value; }
    TqzPDFFormField* FormField() const;
    TqzPDFAnnotation* Annotation() const;
    TqzPDFPageElement* ContentElement() const;

    virtual void DoOnMouseEnter() {}
    virtual void DoOnMouseLeave() {}
    // X and Y in the widget's pixels.
    virtual void DoOnMouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int, int) {}
    virtual void DoKeyDown(int&, Qt::KeyboardModifiers) {}
    virtual void DoKeyPress(QChar&) {}
    virtual void ActivateInput() {}
    virtual bool CanFocus() const { return false; }
    virtual void SetFocus() {}
    virtual void RemoveFocus() {}
    // An editor in use hands what it holds to its field (before a save, a
    // reload or the widget's going); nothing for a widget without one.
    virtual void CommitInput() {}
    // The element's value was set by other means: the widget shows it as it
    // is now. A value the user changed in the widget stays (to be handed
    // over) unless its own field was the one set. Calls no handler of the
    // host.
    virtual void ShowFieldValue() {}
    // The widget's list let it go: it hides, its editors hide and hand
    // nothing over, and it no longer reads its element (which may be gone
    // before the widget is). Subclasses with editors or widgets of their
    // own let those go too.
    virtual void Release();
    bool Released() const { return FReleased; }
    // Places the widget again from its element (after a zoom, a rotation
    // or a scroll of its surface).
    virtual void UpdateWidget() {}
    virtual TqzWidgetType GetWidgetType() const { return TqzWidgetType::wtNone; }

    // The look of the shape. Brushes other than solid and clear paint as
    // clear.
    TqzShapeType Shape() const { return FShape; }
    void SetShape(TqzShapeType Value);
    TqzPenStyle PenStyle() const { return FPenStyle; }
    void SetPenStyle(TqzPenStyle Value);
    int PenWidth() const { return FPenWidth; }
    void SetPenWidth(int Value);
    QColor PenColor() const { return FPenColor; }
    void SetPenColor(const QColor& Value);
    TqzPenMode PenMode() const { return FPenMode; }
    void SetPenMode(TqzPenMode Value);
    TqzBrushStyle BrushStyle() const { return FBrushStyle; }
    void SetBrushStyle(TqzBrushStyle Value);
    QColor BrushColor() const { return FBrushColor; }
    void SetBrushColor(const QColor& Value);

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    TqzRect FRect;
    TqzWidgetElement FPageElement;
    bool FReleased = false;
    TqzShapeType FShape = TqzShapeType::stRectangle;
    TqzPenStyle FPenStyle = TqzPenStyle::psSolid;
    int FPenWidth = 1;
    QColor FPenColor = Qt::black;
    TqzPenMode FPenMode = TqzPenMode::pmCopy;
    TqzBrushStyle FBrushStyle = TqzBrushStyle::bsSolid;
    QColor FBrushColor = Qt::white;
};

// A call from a widget into a handler of the host (a viewer event) is in
// progress while one of these lives. The handler may reset, reload or close
// the document or change its pages, which frees surfaces and widgets while
// the widget's own event handler (or its editor's) is still under way:
// meanwhile what goes is hidden and deleted from the event loop instead
// (widgets, their editors, page surfaces). Main thread only.
class TqzHostCall {
public:
    TqzHostCall();
    ~TqzHostCall();
    TqzHostCall(const TqzHostCall&) = delete;
    TqzHostCall& operator=(const TqzHostCall&) = delete;
    static bool Running();
};

// A call of Qt's into one of our controls that Qt goes on with once we
// return (a signal of an input emitted from the input's own event handler,
// a resize event of the viewer) is under way while one of these lives. A
// handler of the host may delete the viewer, and everything in it, which
// Qt would then go on touching: so an event raised meanwhile runs only
// once the call is over (see RaiseHostEvent). Main thread only.
class TqzControlCall {
public:
    TqzControlCall();
    ~TqzControlCall();
    TqzControlCall(const TqzControlCall&) = delete;
    TqzControlCall& operator=(const TqzControlCall&) = delete;
    static bool Running();
};

// Frees a widget that was let go: at once, or from the event loop while a
// host call runs (see TqzHostCall).
void FreeViewerWidget(std::unique_ptr<TqzPDFViewerWidget> AWidget);

// The widgets of one page surface; deleting an entry or clearing the list
// lets the widgets go and frees them (see FreeViewerWidget).
class TqzViewerWidgetList {
public:
    TqzViewerWidgetList() = default;
    TqzViewerWidgetList(const TqzViewerWidgetList&) = delete;
    TqzViewerWidgetList& operator=(const TqzViewerWidgetList&) = delete;
    ~TqzViewerWidgetList() { Clear(); }
    size_t Count() const { return FItems.size(); }
    TqzPDFViewerWidget* GetItem(size_t AIndex) const { return FItems.at(AIndex).get(); }
    void Add(std::unique_ptr<TqzPDFViewerWidget> AWidget) { FItems.push_back(std::move(AWidget)); }
    void Delete(size_t AIndex);
    void Clear();
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

private:
    std::vector<std::unique_ptr<TqzPDFViewerWidget>> FItems;
};
