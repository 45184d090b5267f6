#pragma once
// The viewer control: shows the pages of a linked document component one
// below the other in the scrolling panel, and lets the user move through
// them, zoom and rotate. Pages are laid out by the page manager; the page
// cache on disk keeps their pictures between runs.
//
// Keys act on release and ignore auto-repeat. Main thread only.

#include "LinkedControl.h"
#include "qzCachingOptions.h"
#include "qzDisplaySettings.h"
#include "qzPageManager.h"
#include "qzScrollingPanel.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QMenu;
class QPainter;
class QPicture;
class TqzExProPDFDocument;
class TqzScreenWatch;

enum class TqzViewerMode { vmHand, vmSelect, vmSnapshot, vmZoom, vmHighlight };

class TqzPDFViewer : public TqzScrollingPanel, public LinkedControl {
public:
    using TqzPageChangeEvent = std::function<void(TqzPDFViewer& Sender, int32_t CurrentPageIndex)>;
    using TqzZoomChangeEvent = std::function<void(TqzPDFViewer& Sender, double Zoom)>;

    static constexpr double kZoomSteps[] = {1, 5, 10, 25, 50, 75, 100, 150, 200, 400, 800, 1600, 2400, 3200};
    static constexpr double kMinZoom = 0.25;
    static constexpr double kMaxZoom = 3200;

    explicit TqzPDFViewer(QWidget* Parent = nullptr);
    ~TqzPDFViewer() override;

    TqzExProPDFDocument* GetPDFDocument() const { return FDocument; }
    void SetPDFDocument(TqzExProPDFDocument* Value);
    bool GetActive() const { return FActive; }
    void SetActive(bool Value);
    int32_t GetBorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int32_t Value);
    // Pixels per inch of the layout.
    int32_t ResDPIEffective() const { return FDisplaySettings.ResDPIEffective(); }
    // Whether pages go through the page cache (Caching().Enabled).
    bool GetCaching() const { return FCachingOption.GetEnabled(); }
    void SetCaching(bool Value) { FCachingOption.SetEnabled(Value); }

    int32_t GetCurrentPageIndex() const { return FPageManager->GetCurrentPageIndex(); }
    void SetCurrentPageIndex(int32_t Value) { FPageManager->GoToPage(Value, 0, 0); }
    int32_t PageCount() const;
    double GetZoom() const { return FPageManager->GetZoom(); }
    void SetZoom(double Value) { FPageManager->SetZoom(Value); }
    TqzStdZoomType GetZoomType() const { return FPageManager->GetZoomType(); }
    void SetZoomType(TqzStdZoomType Value) { FPageManager->SetZoomType(Value); }
    TqzRotationAngle GetRotationAngle() const { return FPageManager->GetRotationAngle(); }
    void SetRotationAngle(TqzRotationAngle Value) { FPageManager->SetRotationAngle(Value); }
    bool IsFirst() const { return GetCurrentPageIndex() == 1; }
    bool IsLast() const { return GetCurrentPageIndex() == PageCount(); }
    int32_t GetVScrollPos() const { return VertScrollBar().GetPosition(); }
    void SetVScrollPos(int32_t Value) { FPageManager->ScrollViewer(Value, 1); }

    void First() { GoToPage(1, 0, 0); }
    void Last() { GoToPage(PageCount(), 0, 0); }
    void Next();
    void Prior();
    int32_t GoToPage(int32_t APageIndex, int32_t ATop, int32_t ALeft);
    void ScrollDown(int32_t AValue);
    void ScrollUp(int32_t AValue);
    void ScrollRight(int32_t AValue);
    void ScrollLeft(int32_t AValue);
    int32_t GetScrollPosFromPageIndex(int32_t APageIndex) const { return FPageManager->PageScrollPos(APageIndex); }
    double GetStandardZoomValue(TqzStdZoomType AZoomType) const { return FPageManager->GetStandardZoom(AZoomType); }
    bool ZoomIn();
    bool ZoomOut();
    TqzRotationAngle RotateClockwise90();
    TqzRotationAngle RotateAntiClockwise90();
    // Every page in view is rendered again.
    void Update();

    TqzPageManager& PageManager() { return *FPageManager; }
    QString GetScrollHintText() override;

    TqzPageChangeEvent OnPageChange;
    TqzZoomChangeEvent OnZoomChange;
    std::function<void(TqzPDFViewer& Sender)> OnChange;

    void Perform(TqzLinkedNotice ANotice, TqzCustomPDFDocument& ASender) override;

    // For the page manager.
    void DoPageChange();
    void DoZoomChange();

protected:
    void Scrolled(TScrollBarKind Kind, TScrollCode Code) override;
    void resizeEvent(QResizeEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    bool viewportEvent(QEvent* Event) override;

private:
    bool HandleKeyCommand(int Key, Qt::KeyboardModifiers Modifiers);
    static bool IsCommandKey(int Key, Qt::KeyboardModifiers Modifiers);

    std::unique_ptr<TqzPageManager> FPageManager;
    TqzExProPDFDocument* FDocument = nullptr;  // linked, not owned
    bool FActive = false;
    int32_t FBorderWidth = 6;
    bool FDragging = false;  // the hand tool holds the pages
    QPoint FDragPoint;       // global point of the last drag step

    // ---- pop-up menu, image export, options, status and the view picture
    // (qzPDFViewerMenu.cpp, qzViewExtent.cpp) ----
public:
    // A new default pop-up menu at every call, owned by the viewer (delete
    // it when done): the tools, Reset Viewer, Rotate Clockwise, Zoom in and
    // out, Print and Export to Image. Pages show it on a right click while
    // the viewer has no PopupMenu.
    QMenu* getDefaultMenu();
    QMenu* DefaultPopup() { return getDefaultMenu(); }
    // The host's menu for the pages (not owned); null for the default one.
    QMenu* PopupMenu() const;
    void SetPopupMenu(QMenu* Value);
    TqzViewerMode GetViewerMode() const { return FViewerMode; }
    void SetViewerMode(TqzViewerMode Value) { FViewerMode = Value; }
    // Actual size, no rotation, every page drawn again.
    void ResetViewer();
    // Asks for a file (a save dialog owned by the viewer, shown without
    // waiting) and exports the current page there.
    void ExportToImage();
    // The current page as an image file in AFileName's folder, the file
    // name (with its extension) as the name prefix; AFilterIndex 1 to 4
    // chooses BMP, JPEG, EMF (as SVG) or TIFF. False for another index or
    // without a loaded document; file errors raise std::system_error.
    bool ExportCurrentPage(const QString& AFileName, int AFilterIndex);
    static const QString& ExportFilter();

    const QString& GetStatus() const { return FStatus; }
    // Stores the text and hands it to the document's OnStatusMessage.
    void SetStatus(const QString& Value);
    static QString Version();
    static QString About();

    TqzCachingOptions& Caching() { return FCachingOption; }
    TqzDisplaySettings& DisplaySettings() { return FDisplaySettings; }
    // The screen's DPI changed (process-wide factors and the layout follow);
    // the display changed (relayout).
    void WMDpiChanged(double ADPI);
    void WMDisplayChange();

    // The size in page units (pixels of the unrotated page at 100 %) of the
    // parts of pages in view, stacked with the border width between them.
    QSize GetViewExtent() const;
    // Draws those parts, each centred across the extent.
    void DrawCurrentView(QPainter& ACanvas, QSize AExtent);
    // A new picture of the view (the caller owns it).
    std::unique_ptr<QPicture> GetCurrentViewMetafile();

protected:
    void contextMenuEvent(QContextMenuEvent* Event) override;

private:
    // Called once by the constructor: the screen watch and the process-wide
    // page cache.
    void InitOptions();
    TqzPageSurface* SurfaceAt(QPoint AViewportPoint) const;

    TqzViewerMode FViewerMode = TqzViewerMode::vmHand;
    QString FStatus = QStringLiteral("PDF Viewer loaded Successfully.");
    QPointer<QMenu> FPopupMenu;
    TqzDisplaySettings FDisplaySettings{[this] { FPageManager->Relayout(); }};
    TqzCachingOptions FCachingOption;
    std::unique_ptr<TqzScreenWatch> FScreenWatch;
    // ---- end of pop-up menu, export, options and view picture ----
};
