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
#include "qzHostEvent.h"
#include "qzPageManager.h"
#include "qzRegion.h"
#include "qzScrollingPanel.h"
#include "qzViewerCursors.h"
#include "qzWheelHook.h"

#include <QCursor>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QPainter;
class QPicture;
class TqzExProPDFDocument;
class TqzPDFPrinter;
class TqzScreenWatch;

enum class TqzViewerMode { vmHand, vmSelect, vmSnapshot, vmZoom, vmHighlight };
// bsSingle draws a sunken frame round the pages.
enum class TqzBorderStyle { bsNone, bsSingle };

// Keys and buttons held at a mouse event.
enum TqzShiftFlag : uint8_t { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32 };
using TqzShiftState = uint8_t;
TqzShiftState ShiftStateOf(Qt::KeyboardModifiers AKeys, Qt::MouseButtons AButtons);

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
    TqzBorderStyle GetBorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TqzBorderStyle Value);
    // Pixels per inch of the layout.
    int32_t ResDPIEffective() const { return FDisplaySettings.ResDPIEffective(); }
    // Whether pages go through the page cache (Caching().Enabled).
    bool GetCaching() const { return FCachingOption.GetEnabled(); }
    void SetCaching(bool Value) { FCachingOption.SetEnabled(Value); }

    int32_t GetCurrentPageIndex() const { return FPageManager->GetCurrentPageIndex(); }
    void SetCurrentPageIndex(int32_t Value) { FPageManager->GoToPage(Value, 0, 0); }
    // The same page under its other name.
    int32_t GetPageNo() const { return GetCurrentPageIndex(); }
    void SetPageNo(int32_t Value) { SetCurrentPageIndex(Value); }
    int32_t PageCount() const;
    double GetZoom() const { return FPageManager->GetZoom(); }
    void SetZoom(double Value) { LastStep(FPageManager->SetZoom(Value)); }
    TqzStdZoomType GetZoomType() const { return FPageManager->GetZoomType(); }
    void SetZoomType(TqzStdZoomType Value) { LastStep(FPageManager->SetZoomType(Value)); }
    TqzRotationAngle GetRotationAngle() const { return FPageManager->GetRotationAngle(); }
    void SetRotationAngle(TqzRotationAngle Value) { LastStep(FPageManager->SetRotationAngle(Value)); }
    bool IsFirst() const { return GetCurrentPageIndex() == 1; }
    bool IsLast() const { return GetCurrentPageIndex() == PageCount(); }
    int32_t GetVScrollPos() const { return VertScrollBar().GetPosition(); }
    void SetVScrollPos(int32_t Value) { LastStep(FPageManager->ScrollViewer(Value, 1)); }
    int32_t GetHScrollPos() const { return HorzScrollBar().GetPosition(); }
    // Held within the bar's range; the pages follow.
    void SetHScrollPos(int32_t Value);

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
    // Saves the whole document (no incremental update) and loads it back
    // from there; nothing without a document. Errors of the save raise.
    void SaveToFile(const std::filesystem::path& AFileName);
    // Lets go of the document (PDFDocument := nil).
    void Reset() { SetPDFDocument(nullptr); }
    // Tab on the viewer: the next text field of the current page after the
    // one in use (or its first), Shift+Tab the one before. False when the
    // current page shows no text field.
    bool FocusNextTextField(bool ABackward);
    // Whether Tab and Shift+Tab stay in the viewer (to move between the
    // fields): only with InteractiveForms and a document that has fields;
    // otherwise Tab moves the focus on to the next control, as elsewhere.
    bool TakesTab();
    // Declared for hosts that call them; they do nothing. The keys
    // themselves act through the viewer's key handling (Home goes to page
    // 1, the arrows scroll, and so on).
    void KeyHome() {}
    void KeyEnd() {}
    void KeyPageUp() {}
    void KeyPageDown() {}
    void KeyArrowUp() {}
    void KeyArrowDown() {}
    void KeyArrowLeft() {}
    void KeyArrowRight() {}

    TqzPageManager& PageManager() { return *FPageManager; }
    QString GetScrollHintText() override;

    TqzPageChangeEvent OnPageChange;
    TqzZoomChangeEvent OnZoomChange;
    std::function<void(TqzPDFViewer& Sender)> OnChange;

    // Tools and regions. Page units are screen pixels of the unrotated page
    // at 100 %; surface pixels are those of a page surface as shown.
    using TqzMouseActivityEvent =
        std::function<void(TqzPDFViewer& Sender, TqzShiftState Shift, TqzViewerMouseActivity MouseActivity,
                           int32_t PageNumber, int32_t X, int32_t Y, int32_t SelectionWidth, int32_t SelectionHeight)>;
    using TqzMarqueeSelectEvent =
        std::function<void(TqzPDFViewer& Sender, TqzShiftState Shift, const QRect& RegionRect, QFont& LabelFont,
                           QColor& LabelColor, QString& LabelText, int32_t PageNumber)>;
    using TqzRegionMouseActivityEvent =
        std::function<void(TqzPDFViewer& Sender, TqzShiftState Shift, TqzViewerMouseActivity MouseActivity,
                           int32_t PageNumber, int32_t X, int32_t Y, TqzRegion* RegionObj, TqzObject* AssociatedObj)>;
    // Rect is (left, top, width, height) in page units.
    using TqzSnapshotEvent =
        std::function<void(TqzPDFViewer& Sender, int32_t PageNumber, const QRect& Rect, bool& UserHandled)>;

    // The tools in the order the pop-up menus list them first.
    static constexpr TqzViewerMode kMenuTools[] = {TqzViewerMode::vmSelect, TqzViewerMode::vmHand,
                                                   TqzViewerMode::vmZoom, TqzViewerMode::vmSnapshot,
                                                   TqzViewerMode::vmHighlight};
    TqzViewerMode GetViewerMode() const { return FViewerMode; }
    void SetViewerMode(TqzViewerMode Value);
    // The cursor of a tool (1 open hand, 2 closed hand, 3 zoom in, 4 zoom out
    // for the viewer's own ones).
    QCursor ToolCursor(TqzViewerMode AMode) const;
    const QCursor& Cursor(TqzToolCursor AKind) const { return FCursors[static_cast<int>(AKind) - 1]; }
    QColor GetSelectedRegionColor() const { return FSelectedRegionColor; }
    void SetSelectedRegionColor(const QColor& Value) { FSelectedRegionColor = Value; }
    QColor GetHighlightRegionColor() const { return FHighLightRegionColor; }
    void SetHighlightRegionColor(const QColor& Value) { FHighLightRegionColor = Value; }
    TqzShapeType GetHighlightRegionShape() const { return FHighlightRegionShape; }
    void SetHighlightRegionShape(TqzShapeType Value) { FHighlightRegionShape = Value; }
    QColor GetSearchHighlightColor() const;
    void SetSearchHighlightColor(const QColor& Value);

    // Points of the document's page coordinates (search hits, text
    // regions), of the page as shown, and of the component's field and
    // annotation rectangles, on the displayed page (see qzPageManager.h).
    QPoint GetTransformedPoint(QPoint APoint, int32_t AConnectedPage) const {
        return FPageManager->TransformPoint(APoint, AConnectedPage);
    }
    QPoint GetTransformedShownPoint(QPointF APoint, int32_t AConnectedPage) const {
        return FPageManager->TransformShownPoint(APoint, AConnectedPage);
    }
    QPoint GetTransformedComponentPoint(QPointF APoint, int32_t AConnectedPage) const {
        return FPageManager->TransformComponentPoint(APoint, AConnectedPage);
    }
    QPoint GetTransformedPagePoint(QPointF APoint, int32_t AConnectedPage) const {
        return FPageManager->TransformPagePoint(APoint, AConnectedPage);
    }
    QPoint GetOriginalPoint(QPoint APoint, int32_t APage) const { return FPageManager->GetOriginalPoint(APoint, APage); }
    TqzIntRect GetOriginalRect(const TqzIntRect& ATransformedRect, int32_t APageNum) const;

    // A host's region on a page (page units); its index in HighlightedRegions.
    int32_t HighlightRegion(const TqzIntRect& ARegion, int32_t APageIndex, const QString& AHint,
                            const QColor& AHighlightColor, bool AInteractive, TqzObject* AAssociatedObj,
                            bool ATransparent);
    // Shows a search hit (page units) and, with AGotoRegion, scrolls to it.
    void InternalHighlightRegion(const TqzIntRect& ARegion, int32_t APageIndex, bool AGotoRegion);
    void ClearInternalHighlightRegions();
    void ClearHighlightRegions() { FHighlightedRegions.Clear(); }
    void ClearSelectedRegions() { FSelectedRegions.Clear(); }
    void ClearAllRegions();
    const TqzSelectedRegionList& SelectedRegions() const { return FSelectedRegions; }
    int32_t SelectedRegionsCount() const { return FSelectedRegions.Count(); }
    const TqzHighlightedRegionList& HighlightedRegions() const { return FHighlightedRegions; }

    TqzMouseActivityEvent OnMouseActivity;
    TqzMarqueeSelectEvent OnMarqueeSelect;
    TqzRegionMouseActivityEvent OnRegionMouseActivity;
    TqzSnapshotEvent BeforeSnapshot;
    TqzSnapshotEvent AfterSnapshot;

    // For the page surfaces.
    void SurfaceMouseDown(TqzPageSurface& ASurface, const QMouseEvent& AEvent);
    void SurfaceMouseMove(TqzPageSurface& ASurface, const QMouseEvent& AEvent);
    void SurfaceMouseUp(TqzPageSurface& ASurface, const QMouseEvent& AEvent);
    TqzViewerMouseActivity MouseActivity() const { return FMouseActivity; }
    // The shape the highlight tool drags, while it drags.
    TqzHighlightWidget* DragShape() const { return FHighLighter; }

    void Perform(TqzLinkedNotice ANotice, TqzCustomPDFDocument& ASender) override;
    // The fields' editors in use hand their text to the fields.
    void HandOverInput(TqzCustomPDFDocument& ASender) override;
    // The fields' widgets show values the host set.
    void FieldValuesChanged(TqzCustomPDFDocument& ASender) override;

    // For the page manager: each raises the host's events; false when a
    // handler deleted the viewer (see qzHostEvent.h).
    [[nodiscard]] bool DoPageChange();
    [[nodiscard]] bool DoZoomChange();

protected:
    bool event(QEvent* Event) override;
    [[nodiscard]] bool Scrolled(TScrollBarKind Kind, TScrollCode Code) override;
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
    TqzBorderStyle FBorderStyle = TqzBorderStyle::bsNone;
    bool FDragging = false;  // the hand tool holds the pages
    // The command key whose press the viewer took; its release runs the
    // command. A release alone is not enough: a field's editor takes the
    // press of Space, Home or End and lets the release go on to the viewer.
    int FPressedCommandKey = 0;
    QPoint FDragPoint;       // global point of the last drag step

    // Tools and regions.
    template <class TRegion, class TWidget>
    std::unique_ptr<TRegion> CreateRegion(TqzShapeType AShape, bool ATransparent, TqzObject* AAssociatedObj,
                                          bool AInteractive, bool APageCoordinates, const QColor& AColor,
                                          const QString& AHint, int32_t APage, const TqzIntRect& ARect);
    void RegionMouse(TqzViewerWidget& AWidget, TqzViewerMouseActivity AActivity, const QMouseEvent& AEvent);
    void ApplyCursor(const QCursor& ACursor);
    void DrawMarquee(TqzPageSurface& ASurface, QPoint APoint);
    // Each of these raises an event, or runs what does: false when a
    // handler deleted the viewer (see qzHostEvent.h).
    [[nodiscard]] bool DoMouseActivity(TqzPageSurface& ASurface);
    [[nodiscard]] bool EndMarquee(TqzPageSurface& ASurface, const QMouseEvent& AEvent);
    [[nodiscard]] bool TakeSnapshot(TqzPageSurface& ASurface);
    [[nodiscard]] bool HandDragTo(QPoint AGlobal);
    void StartHandDrag(QPoint AGlobal, bool ADrags);
    void EndHandDrag();

    QCursor FCursors[4];
    TqzViewerMode FViewerMode = TqzViewerMode::vmHand;
    TqzViewerMouseActivity FMouseActivity = TqzViewerMouseActivity::vmaButtonUp;
    QPoint FMouseOrigin, FMouseDest;  // surface pixels
    TqzShiftState FPrevShift = 0;
    bool FMarqueeDrawOn = false;
    QPointer<TqzHighlightWidget> FHighLighter;  // owned by its surface
    QColor FSelectedRegionColor = kSkyBlue;
    QColor FHighLightRegionColor = QColor(0xFF, 0xFF, 0x00);
    TqzShapeType FHighlightRegionShape = TqzShapeType::stRectangle;
    // Declared after the page manager: the regions go first, then the
    // surfaces they lie on.
    TqzSelectedRegionList FSelectedRegions;
    TqzHighlightedRegionList FHighlightedRegions;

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

    QString FStatus = QStringLiteral("PDF Viewer loaded Successfully.");
    QPointer<QMenu> FPopupMenu;
    TqzDisplaySettings FDisplaySettings{[this] { LastStep(FPageManager->Relayout()); }};
    TqzCachingOptions FCachingOption;
    std::unique_ptr<TqzScreenWatch> FScreenWatch;
    // ---- end of pop-up menu, export, options and view picture ----

    // Printing (qzPDFViewerPrint.cpp)
public:
    // Prints the document through a printer of the viewer's own: fit to
    // page, pages turned to the paper, the viewer's rotation kept; the
    // print dialog first when AShowPrintDialog.
    void PrintDoc(bool AShowPrintDialog);
    // Prints through APrinter (its document set to the viewer's), or
    // without one as above with the dialog and no turning of pages.
    void PrintDoc(TqzPDFPrinter* APrinter);
    // Prints the picture of the view (GetCurrentViewMetafile) through
    // APrinter, or through a printer of the viewer's own.
    void PrintCurrentView(TqzPDFPrinter* APrinter = nullptr);
    // Stands in for the print dialog of the printers the viewer makes (a
    // host's own dialog, or a test's answer): true prints, false cancels.
    std::function<bool(TqzPDFPrinter& Printer)> OnPrintDialog;

private:
    std::unique_ptr<TqzPDFPrinter> MakePrinter();
    // The Print command of the menu and the keyboard: failures become the
    // status text.
    void PrintCommand();

    // Background rendering
public:
    // Pages are rendered on a worker thread (qzRenderingThread) and shown
    // as their pictures arrive; takes effect at the next activation.
    bool GetBackgroundRendering() const { return FBackgroundRendering; }
    void SetBackgroundRendering(bool Value) { FBackgroundRendering = Value; }

private:
    bool FBackgroundRendering = false;
    // The process-wide wheel hook is installed when a viewer is made.
    TqzWheelHookUser FWheelHook;
    // ---- end of background rendering ----

    // ---- interactive widgets (qzPDFViewerWidgets.cpp) ----
public:
    // Form fields, annotations and page images get widgets on the page
    // surfaces made from then on (UpdateWidgets(true) rebuilds the ones
    // shown).
    bool GetInteractiveForms() const { return FInteractiveForms; }
    void SetInteractiveForms(bool Value) { FInteractiveForms = Value; }
    bool GetInteractiveAnnots() const { return FInteractiveAnnots; }
    void SetInteractiveAnnots(bool Value) { FInteractiveAnnots = Value; }
    bool GetAllowImageCopy() const { return FImageCopy; }
    void SetAllowImageCopy(bool Value) { FImageCopy = Value; }
    // Every surface shown rebuilds its widgets (AReCreate, image elements
    // listed again) and places them.
    void UpdateWidgets(bool AReCreate);

private:
    bool FInteractiveForms = true;
    bool FInteractiveAnnots = false;
    bool FImageCopy = false;
    // ---- end of interactive widgets ----

    // ---- form-field widgets (qzFormWidget) ----
public:
    enum class TqzFormMouseActivity { fmaClick, fmaEnter, fmaExit };
    // X and Y: the mouse cursor on the screen.
    using TqzFormMouseActivityEvent =
        std::function<void(TqzPDFViewer& Sender, Qt::KeyboardModifiers Shift, TqzFormMouseActivity MouseActivity,
                           int32_t PageNumber, int X, int Y, TqzPDFFormField* FormField)>;
    using TqzFormFieldEvent = std::function<void(TqzPDFViewer& Sender, TqzPDFFormField* FormField)>;
    TqzFormMouseActivityEvent OnFormMouseActivity;
    TqzFormFieldEvent OnFormFieldFocus;
    // Once per change of a field's value made through its widget.
    TqzFormFieldEvent OnFormFieldValueChanged;
    // The fill of the field widgets and their editors, and their text.
    QColor GetFormHighlightColor() const { return FFormHighlightColor; }
    void SetFormHighlightColor(const QColor& Value) {
        FFormHighlightColor = Value;
        UpdateWidgets(false);
    }
    QColor GetFormTextColor() const { return FFormTextColor; }
    void SetFormTextColor(const QColor& Value) {
        FFormTextColor = Value;
        UpdateWidgets(false);
    }
    // Stored for the forms that set it; nothing reads it: the field widgets
    // and their editors always fill with FormHighlightColor.
    bool GetHighlightFormFields() const { return FHighlightFormFields; }
    void SetHighlightFormFields(bool Value) { FHighlightFormFields = Value; }

private:
    QColor FFormHighlightColor{0xA6, 0xCA, 0xF0};
    QColor FFormTextColor{Qt::black};
    bool FHighlightFormFields = true;
    // ---- end of form-field widgets ----
};
