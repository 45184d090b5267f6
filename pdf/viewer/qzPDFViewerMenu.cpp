// The viewer's default pop-up menu, the page-image export it offers, its
// status text and options, and how it follows the screen it is shown on.

#include "qzExProPDFDoc.h"
#include "qzViewerGuard.h"
#include "qzPDFCacheManager.h"
#include "qzPDFUtils.h"
#include "qzPDFViewer.h"
#include "qzScreenWatch.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>

#include <exception>
#include <filesystem>
#include <iterator>

namespace {
// The items of the viewer's kMenuTools, in their order.
constexpr const char* kToolTexts[] = {"Select Tool", "Hand Tool", "Zoom Tool", "Snapshot Tool", "Highlight Tool"};
// The two arrays are paired by index in getDefaultMenu. This catches an item added to one of them
// alone, but not two items whose order differs.
static_assert(std::size(kToolTexts) == std::size(TqzPDFViewer::kMenuTools));

// Filter index (1-based, as the dialog counts) to image type.
constexpr TqzImageType kExportTypes[] = {TqzImageType::itBitmap, TqzImageType::itJPEG, TqzImageType::itEMF,
                                         TqzImageType::itSinglePageTIFF};
}  // namespace

// Both callbacks capture this, which holds because the watch belongs to the viewer through
// FScreenWatch.
void TqzPDFViewer::InitOptions() {
    FScreenWatch = std::make_unique<TqzScreenWatch>(
        *this, [this](double ADPI) { WMDpiChanged(ADPI); }, [this] { WMDisplayChange(); });
    CreateDefaultPDFCacheManager();
}

// Builds a new menu on each call, parented to the viewer, so a caller that wants it gone sooner
// must see to that. The check mark shows the tool at the time of building. The tools have to stay
// the first items, in the order of kMenuTools, because SurfaceMouseDown sets check marks by
// position.
QMenu* TqzPDFViewer::getDefaultMenu() {
    auto* menu = new QMenu(this);
    auto* tools = new QActionGroup(menu);
    tools->setExclusive(true);
    for (size_t i = 0; i < std::size(kMenuTools); ++i) {
        const TqzViewerMode mode = kMenuTools[i];
        QAction* action = menu->addAction(QString::fromLatin1(kToolTexts[i]));
        action->setCheckable(true);
        action->setChecked(mode == FViewerMode);
        tools->addAction(action);
        // The mode is captured by value, since the loop variable is long gone when the item is
        // clicked. With the viewer as context object the connection ends when the viewer does.
        connect(action, &QAction::triggered, this, [this, mode] {
            GuardedCommand(this, [&] { SetViewerMode(mode); });
        });
    }
    menu->addSeparator();
    // ACommand is copied into the connection, so the lambdas passed below may be temporaries.
    auto add = [this, menu](const char* AText, auto ACommand) {
        QAction* action = menu->addAction(QString::fromLatin1(AText));
        connect(action, &QAction::triggered, this, [this, ACommand] { GuardedCommand(this, ACommand); });
        return action;
    };
    add("Reset Viewer", [this] { ResetViewer(); });
    add("Rotate Clockwise", [this] { RotateClockwise90(); });
    add("Zoom in", [this] { ZoomIn(); });
    add("Zoom out", [this] { ZoomOut(); });
    menu->addSeparator();
    add("Print", [this] { PrintCommand(); });
    add("Export to Image", [this] { ExportToImage(); });
    return menu;
}

QMenu* TqzPDFViewer::PopupMenu() const { return FPopupMenu; }

// Neither deletes the former menu nor takes the new one as a child. Null brings the default menu
// back, as contextMenuEvent then builds one.
void TqzPDFViewer::SetPopupMenu(QMenu* Value) { FPopupMenu = Value; }

// Update runs only when both steps before it returned true. The current tool is not set back here.
void TqzPDFViewer::ResetViewer() {
    ClearAllRegions();
    // Each step may tell the host, whose handler may delete the viewer.
    if (!FPageManager->SetZoomType(TqzStdZoomType::sztActualSize)) return;
    if (!FPageManager->SetRotationAngle(TqzRotationAngle::ra0)) return;
    Update();
}

// The entries must keep the order of kExportTypes, as the position of the chosen filter selects
// the type.
const QString& TqzPDFViewer::ExportFilter() {
    static const QString filter =
        QStringLiteral("Bitmap (*.bmp);;JPEG (*.jpeg);;Enhanced Meta File (*.emf);;TIFF (*.tiff)");
    return filter;
}

void TqzPDFViewer::ExportToImage() {
    auto* dialog = new QFileDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Qt's own dialog: the same on every desktop, and one a test can drive.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setNameFilter(ExportFilter());
    // The position in the filter list counts from 0, so 1 is added: JPEG is found at 1, passed as
    // 2 and read as kExportTypes[1]. A filter that is not found gives -1, hence 0, which
    // ExportCurrentPage refuses.
    connect(dialog, &QFileDialog::fileSelected, this, [this, dialog](const QString& AFile) {
        const int index = static_cast<int>(dialog->nameFilters().indexOf(dialog->selectedNameFilter())) + 1;
        GuardedCommand(this, [&] { ExportCurrentPage(AFile, index); });
    });
    // Returns at once. The export runs later from fileSelected, which is why the dialog lives on
    // the heap and deletes itself on closing.
    dialog->open();
}

// False means that nothing was tried: an index outside 1 to 4, no loaded document, or an empty
// name.
bool TqzPDFViewer::ExportCurrentPage(const QString& AFileName, int AFilterIndex) {
    if (AFilterIndex < 1 || AFilterIndex > static_cast<int>(std::size(kExportTypes))) return false;
    if (!FDocument || !FDocument->GetIsLoaded() || AFileName.isEmpty()) return false;
    const QFileInfo file(AFileName);
    // The page goes over as decimal text, and the target as folder and name apart: /tmp/a.jpeg
    // becomes /tmp and a.jpeg. A relative name is resolved against the current directory.
    FDocument->SaveAsImage(QString::number(GetCurrentPageIndex()).toStdU16String(), kExportTypes[AFilterIndex - 1],
                           std::filesystem::path(file.absolutePath().toStdU16String()),
                           file.fileName().toStdU16String(), nullptr);
    return true;
}

void TqzPDFViewer::contextMenuEvent(QContextMenuEvent* Event) {
    // A host's menu shows anywhere in the view; the default one over pages.
    if (FPopupMenu) {
        FPopupMenu->popup(Event->globalPos());
        Event->accept();
        return;
    }
    // An ignored event goes on to the parent widget, so a click beside the pages can still open a
    // menu there.
    if (!SurfaceAt(Event->pos())) {
        Event->ignore();
        return;
    }
    QMenu* menu = getDefaultMenu();
    // This one is made for the click and goes with it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(Event->globalPos());
    Event->accept();
}

// The pointer is borrowed from the page manager's list and is null between pages. Hidden surfaces
// are passed over even when their geometry holds the point.
TqzPageSurface* TqzPDFViewer::SurfaceAt(QPoint AViewportPoint) const {
    for (const auto& surface : FPageManager->VisiblePages())
        if (surface->isVisible() && surface->geometry().contains(AViewportPoint)) return surface.get();
    return nullptr;
}

// The text is stored before the handler runs and is kept even without a document; PrintCommand
// reads the status for its message.
void TqzPDFViewer::SetStatus(const QString& Value) {
    FStatus = Value;
    if (FDocument && FDocument->OnStatusMessage) FDocument->OnStatusMessage(*FDocument, Value.toStdU16String());
}

QString TqzPDFViewer::Version() {
    // A string_view need not end in a zero, so the length is passed along.
    const std::string_view version = TqzCustomPDFDocument::kVersion;
    return QString::fromLatin1(version.data(), static_cast<qsizetype>(version.size()));
}

QString TqzPDFViewer::About() {
    return QStringLiteral("Orivant PDF Viewer ") + Version() +
           QStringLiteral(": shows, zooms, turns and exports the pages of PDF documents.");
}

void TqzPDFViewer::WMDpiChanged(double ADPI) {
    // Written as a negation so that NaN is refused together with zero and negative values. An
    // unchanged resolution costs no layout.
    if (!(ADPI > 0) || ADPI == GetScreenDPI()) return;
    SetScreenDPI(ADPI);
    LastStep(FPageManager->Relayout());
}

// Lays out again without comparing resolutions, since a display can change while its DPI stays the
// same.
void TqzPDFViewer::WMDisplayChange() { LastStep(FPageManager->Relayout()); }
