#pragma once
// The reader window for PDF courses: a tool bar for page navigation, a
// go-to-page field, zoom steps and presets, fit page, fit width, actual size
// and rotation, the viewer showing the document, and a page-number status
// bar. The shell hides its main window, creates this window, sets aFileName
// and shows it; closing it while the main window is still hidden closes the
// main window, which ends the program.
//
// No exception leaves one of its event handlers.

#include <QWidget>

#include <memory>
#include <string>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;
class QToolButton;
class TqzPDFDocument;
class TqzPDFViewer;

namespace orivant::app {

class TF_PDf : public QWidget {
public:
    // AOwner is who the window belongs to; the creator keeps it alive.
    explicit TF_PDf(QObject* AOwner);
    ~TF_PDf() override;

    // Full path of the file to show; set before Show.
    std::string aFileName;
    // The answer to every password request of the document.
    std::u16string aPassWord;

    // Loads aFileName and shows the window; a file that does not load is
    // told about in a message naming it and the reason, and the window
    // stays hidden (false).
    bool Show();
    // Loads aFileName into the document (again when it changed); false
    // after telling the user why it did not load.
    bool LoadDocument();
    // Why the last load failed; empty after one that worked.
    const QString& LoadError() const { return FLoadError; }
    QObject* Owner() const { return FOwner; }

    // The file name of the loaded document; empty when none loaded.
    QString DocumentText() const;

    TqzPDFViewer& Viewer() const { return *qzPDFViewer1; }
    TqzPDFDocument& Document() const { return *PDFDoc; }
    // The page text of the status bar.
    QString StatusText() const;
    QLineEdit* ZoomEdit() const { return edZoom; }
    QLineEdit* GotoPageEdit() const { return EdtGotoPage; }
    QTimer* GotoPageTimer() const { return Timer1; }
    QMenu* PopupMenu() const { return PopupMenu1; }
    // Buttons by their hint ("Next page", "Zoom In", ...); null when none.
    QToolButton* Button(const QString& AHint) const;
    // The glyph index the rotate button shows (0 to 3).
    int RotateGlyph() const { return FRotateGlyph; }

    // The handlers of the window, also reached by the buttons.
    void BtnFirstPageClick();
    void BtnPriorPageClick();
    void BtnNextPageClick();
    void BtnLastPageClick();
    void BtnActualSizeClick();
    void BtnFitPageClick();
    void btnFitWidthClick();
    void BtnZoomInClick();   // steps the zoom down
    void BtnZoomOutClick();  // steps the zoom up
    void BtnClkRotateClick();
    void BtnResetRotateClick();
    void Timer1Timer();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void UpdateStatusBar();
    // The page or the zoom changed inside the viewer (wheel, keys, scroll
    // bar, the pop-up presets): the status bar, the zoom field and the fit
    // buttons show what is on screen. While the user types in the zoom
    // field, the field keeps what was typed.
    void ViewerChanged();
    void UpdateButton();
    void edZoomChange();
    void edZoomExit();
    void SetRotateGlyph(int AIndex);
    QToolButton* AddButton(const QString& AHint, void (TF_PDf::*AHandler)());
    // Runs a handler so that nothing it throws leaves the event loop.
    template <class F> void Guarded(F&& AHandler);

    QObject* FOwner;
    std::unique_ptr<TqzPDFDocument> PDFDoc;
    TqzPDFViewer* qzPDFViewer1;  // child widgets: owned by the window
    QLineEdit* EdtGotoPage;
    QLineEdit* edZoom;
    QLabel* FStatusPage;
    QTimer* Timer1;
    QMenu* PopupMenu1;
    QToolButton* BtnActualSize;
    QToolButton* btnFitWidth;
    QToolButton* BtnFitPage;
    QToolButton* BtnZoomIn;
    QToolButton* BtnClkRotate;
    int FRotateGlyph = 0;
    bool FShown = false;
    // Inside the zoom field's own handlers.
    bool FZoomEditing = false;
    std::string FLoadedFile;
    QString FLoadError;
};

}  // namespace orivant::app
