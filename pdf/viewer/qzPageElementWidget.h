#pragma once
// Widgets for elements found on a page. An image of the page can be
// selected in the select tool (a click toggles it; a selected image is
// tinted sky blue) and has a tool menu: copy and save the image, clear the
// selection, the viewer's tools, reset, zoom in and out. In every other
// tool the widget lets the mouse through to the page.
//
// The picture of an image is what the page holds: a JPEG image decoded from
// its stored bytes, any other image as its decoded pixels.
//
// Main thread only.

#include "qzViewerWidget.h"

#include <QImage>
#include <QPointer>
#include <QString>

class QAction;
class QMenu;
class TqzPDFImageElement;

class TqzContentWidget : public TqzPDFViewerWidget {
public:
    TqzContentWidget(TqzWidgetElement APageElement, TqzPageSurface* AOwner, TqzPDFViewer* AViewer);
    ~TqzContentWidget() override;

    // Placed over its image on the surface, two pixels wider at the top
    // left for the frame; enabled (arrow cursor, menu) only in the select
    // tool.
    void UpdateWidget() override;
    virtual void setFormValue() {}

    QMenu* PopUp() const { return FPopUp; }
    // Whether a right click shows the menu.
    bool AutoPopup() const { return FAutoPopup; }

protected:
    void contextMenuEvent(QContextMenuEvent* Event) override;
    TqzPDFImageElement* ImageElement() const;

    QMenu* FPopUp = nullptr;  // a child: goes with the widget
    bool FAutoPopup = true;
    TqzPDFViewer* FViewer;
    QPointer<TqzPageSurface> FPageSurface;
};

class TqzImageElement : public TqzContentWidget {
public:
    TqzImageElement(TqzWidgetElement APageElement, TqzPageSurface* AOwner, TqzPDFViewer* AViewer);

    void DoOnMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) override;
    void DoOnMouseEnter() override { Highlight(); }
    void DoOnMouseLeave() override { RemoveHighlight(); }
    void RemoveFocus() override;

    bool Selected() const;
    void Highlight();
    void RemoveHighlight();
    void ClearSelection() { RemoveFocus(); }

    // The image's pixels (null when its bytes do not decode).
    QImage Picture() const;
    // The picture onto the clipboard.
    void CopyImage();
    // Asks for a file name (a dialog of the widget, shown without waiting)
    // and saves the picture there.
    void SaveImage();
    // The picture as a BMP file; false when there is no picture or the file
    // cannot be written.
    bool SaveImageTo(const QString& AFileName) const;

    // The menu's items, in order (separators included).
    QAction* MenuItem(int AIndex) const;

private:
    void ToolMode(int AItem);
};
