#pragma once
// Widgets for the annotations of a page shown in an interactive viewer:
// squares and circles tint their area and show their text as a hint, a
// link follows its destination or opens its address, a file attachment
// opens, saves or removes its embedded file, and a free text shows its
// contents. Each widget has a hand cursor and is placed over the
// annotation's rectangle at any zoom and turn of the page.
//
// Links hand only web and mail addresses to the desktop; launch, script
// and local-file addresses do nothing. An attachment is written by its
// bare file name only: opened from a private folder of this process, and
// started only when it is a document, an image or text without the
// executable bit; anything else is only saved where the user chooses.
//
// Main thread only.

#include "qzViewerWidget.h"

#include <QPointer>
#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QMenu;
class TqzPDFFileAttachment;

class TqzAnnotWidget : public TqzPDFViewerWidget {
public:
    TqzAnnotWidget(TqzWidgetElement APageElement, TqzPageSurface* AOwner, TqzPDFViewer* AViewer);

    // Over the annotation's rectangle, through the view's transform of the
    // surface's page.
    void UpdateWidget() override;

protected:
    // A shape over the annotation multiplied into the page in its interior
    // colour (when it has one), its contents as the hint.
    void ShowAsShape(TqzShapeType AShape, const QColor& AInterior);

    TqzPDFViewer* FViewer;
    QPointer<TqzPageSurface> FPageSurface;
};

class TqzSquareAnnotWidget : public TqzAnnotWidget {
public:
    TqzSquareAnnotWidget(TqzWidgetElement APageElement, TqzPageSurface* AOwner, TqzPDFViewer* AViewer);
};

class TqzCircleAnnotWidget : public TqzAnnotWidget {
public:
    TqzCircleAnnotWidget(TqzWidgetElement APageElement, TqzPageSurface* AOwner, TqzPDFViewer* AViewer);
};

class TqzLinkAnnotWidget : public TqzAnnotWidget {
public:
    TqzLinkAnnotWidget(TqzWidgetElement APageElement, TqzPageSurface* AOwner, TqzPDFViewer* AViewer);

    // The destination's page (the destination first, then a go-to
    // action), or a web or mail address; other actions do nothing. The
    // view moves once the click is over, since moving may rebuild this
    // widget's surface.
    void FollowLink();

protected:
    void mouseReleaseEvent(QMouseEvent* Event) override;
};

class TqzAttachmentAnnotWidget : public TqzAnnotWidget {
public:
    TqzAttachmentAnnotWidget(TqzWidgetElement APageElement, TqzPageSurface* AOwner, TqzPDFViewer* AViewer);

    // Writes the file into the private folder and starts it when its type
    // is safe; otherwise asks where to save it.
    void OpenAttachment();
    // Asks for a place (a dialog of the widget, shown without waiting) and
    // saves the file there.
    void SaveAttachment();
    // Hides the widget and takes the annotation off its page.
    void RemoveAttachment();

    // The embedded file as ADirectory / its safe base name; the path
    // written, none when there is no file or it cannot be written.
    std::optional<std::filesystem::path> SaveAttachmentTo(const std::filesystem::path& ADirectory,
                                                          const std::string& AName = {});
    // The name the file takes in a folder: the base of its name, or
    // "attachment" when that cannot stand as a file name.
    std::string SafeFileName();

    void DoOnMouseEnter() override;
    QMenu* Menu() const { return FMenu; }

    // Whether a file of that name is a document, image or text.
    static bool HasSafeType(const std::filesystem::path& AFile);
    // Whether a written file may be started: a document, image or text by
    // its extension, and without the executable bit.
    static bool IsSafeToOpen(const std::filesystem::path& AFile);
    // The folder opened attachments go to: made once per process, mode 0700.
    static std::filesystem::path PrivateFolder();
    // Replaces what starting a file means (tests record the paths); an
    // empty handler puts the desktop back. Returns the previous one.
    using TFileOpener = std::function<void(const std::filesystem::path&)>;
    static TFileOpener SetFileOpener(TFileOpener AOpener);

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;

private:
    TqzPDFFileAttachment* Attachment() const;
    void Start(const std::filesystem::path& AFile);

    QMenu* FMenu = nullptr;  // a child: goes with the widget
};

class TqzFreeTextAnnotWidget : public TqzAnnotWidget {
public:
    TqzFreeTextAnnotWidget(TqzWidgetElement APageElement, TqzPageSurface* AOwner, TqzPDFViewer* AViewer);

    void DoOnMouseEnter() override;
    const QString& Content() const { return FContent; }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QString FContent;
};

// Registers the classes above with the widget manager (once) and sets its
// annotation hooks where they are unset.
void RegisterAnnotWidgetClasses();
