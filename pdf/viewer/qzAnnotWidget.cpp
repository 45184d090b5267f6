/*
 * Lays an interactive widget over each supported kind of PDF annotation and turns mouse input on
 * it into viewer commands. Registration pairs widget classes with annotation classes and gives the
 * widget manager hooks that list a page's annotations and their rectangles. A constructor reads
 * colours, hints and texts once, and UpdateWidget then places the widget through the viewer's page
 * transform. Clicks, menu entries and the save dialog run their commands inside GuardedCommand. An
 * embedded file goes through name cleaning, writing and a type check before it is started, using
 * one opener and one private folder shared by the whole process.
 */
#include "qzAnnotWidget.h"
#include "qzViewerGuard.h"

#include "PDExportFiles.h"
#include "UrlOpener.h"
#include "qzExProPDFDoc.h"
#include "qzPDFAction.h"
#include "qzPDFDestination.h"
#include "qzPDFLinkAnnotation.h"
#include "qzPDFNoteAnnotations.h"
#include "qzPDFShapeAnnotations.h"
#include "qzPDFViewer.h"
#include "qzPageManager.h"
#include "qzPageSurface.h"
#include "qzWidgetManager.h"

#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <exception>
#include <memory>

namespace fs = std::filesystem;

namespace {

// Page pixels handed to the viewer's transform stay well inside an int,
// even times the largest zoom.
constexpr double kFar = 1 << 20;

// Turns a length in points into a whole pixel at no zoom. NaN and infinity are tested first, since
// clamp lets NaN through and converting it to int is undefined. The clamp comes before the cast
// for the same reason: a huge coordinate ends at 1048576 or -1048576 instead of overflowing.
int PixelCoord(double APoints) {
    const double v = PointsToMeasurementUnit(muPixels, APoints);
    if (!std::isfinite(v)) return 0;
    return static_cast<int>(NearEven(std::clamp(v, -kFar, kFar)));
}

// Reads of a damaged annotation raise; a widget then goes without that
// part rather than taking the page's widgets down.
template <class T, class F>
T Read(F AGet, T ADefault = {}) {
    // With no default given, a failed read yields an empty T: an invalid QColor or an empty
    // string. Callers therefore test isValid() before using a colour. Exceptions not derived from
    // std::exception still pass through.
    try {
        return AGet();
    } catch (const std::exception&) {
        return ADefault;
    }
}

QString Text(const std::u16string& AText) { return QString::fromStdU16String(AText); }

// A function-local static, made on first use and shared by all attachment widgets. While it is
// empty, Start() hands files to the desktop.
TqzAttachmentAnnotWidget::TFileOpener& FileOpener() {
    static TqzAttachmentAnnotWidget::TFileOpener opener;
    return opener;
}

}  // namespace

// -- base --------------------------------------------------------------------

TqzAnnotWidget::TqzAnnotWidget(TqzWidgetElement APageElement, TqzPageSurface* AOwner, TqzPDFViewer* AViewer)
    : TqzPDFViewerWidget(APageElement, AOwner, AViewer), FViewer(AViewer), FPageSurface(AOwner) {
    setCursor(Qt::PointingHandCursor);
    const QColor back = Annotation() ? Read<QColor>([&] { return Annotation()->GetBackgroundColor(); }) : QColor();
    // Without a colour the brush is white, which the mask leaves unseen.
    SetBrushColor(back.isValid() ? back : QColor(Qt::white));
    SetBrushStyle(TqzBrushStyle::bsSolid);
    // A first placement in page pixels without zoom or turn; UpdateWidget() replaces it with the
    // view's real position.
    if (TqzPDFAnnotation* a = Annotation())
        SetRect({double(PixelCoord(a->GetRectLeft())), double(PixelCoord(a->GetRectTop())),
                 double(PixelCoord(a->GetRectRight())), double(PixelCoord(a->GetRectBottom()))});
}

// Recomputes the position from the annotation itself rather than from the current rectangle, so
// repeated zooming adds up no rounding errors.
void TqzAnnotWidget::UpdateWidget() {
    TqzPDFAnnotation* a = Annotation();
    if (!a) return;
    QPoint p1(PixelCoord(a->GetRectLeft()), PixelCoord(a->GetRectTop()));
    QPoint p2(PixelCoord(a->GetRectRight()), PixelCoord(a->GetRectBottom()));
    // FPageSurface is a QPointer and turns null when the surface is destroyed. Without a surface
    // or viewer the corners stay in plain page pixels.
    if (FViewer && FPageSurface) {
        // Through the conversion every placement on the page uses: its
        // crop box and /Rotate, then the view's zoom and turn.
        const int32_t page = FPageSurface->ConnectedPage();
        // Both corners go through the transform separately, so on a turned page the first one need
        // not come out as the top left.
        p1 = FViewer->GetTransformedComponentPoint(QPointF(p1), page);
        p2 = FViewer->GetTransformedComponentPoint(QPointF(p2), page);
    }
    SetRect({double(p1.x()), double(p1.y()), double(p2.x()), double(p2.y())});
    update();
}

// -- shapes ------------------------------------------------------------------

void TqzAnnotWidget::ShowAsShape(TqzShapeType AShape, const QColor& AInterior) {
    // Called from the constructors of derived classes, after the base constructor has set the
    // brush to the background colour or white. An annotation without a valid interior colour keeps
    // that brush.
    SetShape(AShape);
    if (AInterior.isValid()) SetBrushColor(AInterior);
    SetPenMode(TqzPenMode::pmMask);
    if (Annotation()) setToolTip(Text(Read<std::u16string>([&] { return Annotation()->GetContents(); })));
}

TqzSquareAnnotWidget::TqzSquareAnnotWidget(TqzWidgetElement APageElement, TqzPageSurface* AOwner,
                                           TqzPDFViewer* AViewer)
    : TqzAnnotWidget(APageElement, AOwner, AViewer) {
    // An annotation of another class gives null here and so an invalid colour, which ShowAsShape()
    // takes as no interior colour.
    auto* square = dynamic_cast<TqzPDFSquareAnnotation*>(Annotation());
    ShowAsShape(TqzShapeType::stRectangle,
                square ? Read<QColor>([&] { return square->GetInteriorColor(); }) : QColor());
}

TqzCircleAnnotWidget::TqzCircleAnnotWidget(TqzWidgetElement APageElement, TqzPageSurface* AOwner,
                                           TqzPDFViewer* AViewer)
    : TqzAnnotWidget(APageElement, AOwner, AViewer) {
    auto* circle = dynamic_cast<TqzPDFCircleAnnotation*>(Annotation());
    ShowAsShape(TqzShapeType::stEllipse,
                circle ? Read<QColor>([&] { return circle->GetCircleInteriorColor(); }) : QColor());
}

// -- links -------------------------------------------------------------------

TqzLinkAnnotWidget::TqzLinkAnnotWidget(TqzWidgetElement APageElement, TqzPageSurface* AOwner,
                                       TqzPDFViewer* AViewer)
    : TqzAnnotWidget(APageElement, AOwner, AViewer) {
    // Brush and pen are both clear, so the link shows nothing of its own; the widget serves as the
    // area for the cursor, the hint and the click.
    SetShape(TqzShapeType::stRectangle);
    SetBrushStyle(TqzBrushStyle::bsClear);
    SetPenMode(TqzPenMode::pmMask);
    SetPenStyle(TqzPenStyle::psClear);
    if (Annotation()) setToolTip(Text(Read<std::u16string>([&] { return Annotation()->GetAnnotTitle(); })));
}

// The link is followed on release, and only when the pointer is still inside: dragging off the
// widget before letting go cancels the click.
void TqzLinkAnnotWidget::mouseReleaseEvent(QMouseEvent* Event) {
    Event->accept();
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()))
        GuardedCommand(FViewer, [this] { FollowLink(); });
}

void TqzLinkAnnotWidget::FollowLink() {
    auto* link = dynamic_cast<TqzPDFLinkAnnotation*>(Annotation());
    if (!link || !FViewer) return;
    // Zero stands for no target. It stays when the link has neither a destination nor a usable
    // action, and the range check below then stops it.
    int32_t page = 0;
    if (TqzPDFDestination* dest = link->GetDestination()) {
        page = dest->GetPageNo();
    } else if (TqzPDFAction* action = link->GetAction()) {
        // The go-to-remote test sits inside this branch because such an action also passes the
        // cast to the plain go-to class; without it, its page number would be applied to this
        // document.
        if (auto* go = dynamic_cast<TqzPDFGoToAction*>(action)) {
            // A go-to of another file names a page there, not here.
            if (dynamic_cast<TqzPDFGoToRAction*>(action)) return;
            page = go->GetPageNo();
        } else if (auto* uri = dynamic_cast<TqzPDFURIAction*>(action)) {
            // Web and mail addresses only: a link must not start programs
            // or show local files.
            orivant::platform::OpenLinkAddress(Text(uri->GetURI()).toStdString());
            return;
        }
    }
    // Pages count from 1. In a document of 10 pages, 0 and 11 are both ignored.
    if (page < 1 || page > FViewer->PageCount()) return;
    // The queued call runs after this handler has returned, when the widget or even the viewer may
    // be gone. It therefore captures no this, only the page number and a guarded pointer that is
    // tested before use.
    QPointer<TqzPDFViewer> viewer(FViewer);
    QMetaObject::invokeMethod(
        FViewer, [viewer, page] { if (viewer) GuardedCommand(viewer.data(), [&] { viewer->GoToPage(page, 0, 0); }); },
        Qt::QueuedConnection);
}

// -- attachments -------------------------------------------------------------

TqzAttachmentAnnotWidget::TqzAttachmentAnnotWidget(TqzWidgetElement APageElement, TqzPageSurface* AOwner,
                                                   TqzPDFViewer* AViewer)
    : TqzAnnotWidget(APageElement, AOwner, AViewer) {
    SetShape(TqzShapeType::stRectangle);
    SetPenMode(TqzPenMode::pmMask);
    SetPenStyle(TqzPenStyle::psClear);
    if (TqzPDFFileAttachment* file = Attachment()) {
        setToolTip(Text(Read<std::u16string>([&] { return file->GetFileName(); })));
        QPalette pal = palette();
        const QColor icon = Read<QColor>([&] { return file->GetIconColor(); });
        if (icon.isValid()) pal.setColor(QPalette::Window, icon);
        setPalette(pal);
    }
    FMenu = new QMenu(this);
    // The widget is the context object of each connection, so the connection ends with it and a
    // command cannot reach a destroyed widget.
    auto add = [this](const char* AText, void (TqzAttachmentAnnotWidget::*ACommand)()) {
        QAction* action = FMenu->addAction(QString::fromLatin1(AText));
        QObject::connect(action, &QAction::triggered, this, [this, ACommand] { GuardedCommand(FViewer, [&] { (this->*ACommand)(); }); });
    };
    add("Open &File", &TqzAttachmentAnnotWidget::OpenAttachment);
    add("&Save Embedded File to Disk", &TqzAttachmentAnnotWidget::SaveAttachment);
    add("&Remove Attachment", &TqzAttachmentAnnotWidget::RemoveAttachment);
}

TqzPDFFileAttachment* TqzAttachmentAnnotWidget::Attachment() const {
    return dynamic_cast<TqzPDFFileAttachment*>(Annotation());
}

// Unescaping comes before the name check, so that the check sees the name in its final form. The
// fallback "attachment" has no extension, so HasSafeType() refuses it and OpenAttachment() asks
// for a place to save instead.
std::string TqzAttachmentAnnotWidget::SafeFileName() {
    TqzPDFFileAttachment* file = Attachment();
    const std::string given =
        file ? Text(Read<std::u16string>([&] { return file->GetFileName(); })).toStdString() : std::string();
    std::string name = PDSafeExportName(PDUnescapeBackslashes(given));
    return name.empty() ? std::string("attachment") : name;
}

std::optional<fs::path> TqzAttachmentAnnotWidget::SaveAttachmentTo(const fs::path& ADirectory,
                                                                   const std::string& AName) {
    TqzPDFFileAttachment* file = Attachment();
    if (!file) return std::nullopt;
    // Whatever the name asks for, the file lands in the folder itself.
    std::string name = AName.empty() ? std::string() : PDSafeExportName(AName);
    // Reached when no name was given or when nothing usable was left of it. SafeFileName() is
    // never empty, so there is always a name to write.
    if (name.empty()) name = SafeFileName();
    if (!PDWriteExportedFile([file](TqzPlatformStream& s) { return file->SaveToStream(s); }, ADirectory, name))
        return std::nullopt;
    // Built from the cleaned name, which may differ from AName; callers must go on with this path
    // and not with the one they asked for.
    return ADirectory / name;
}

bool TqzAttachmentAnnotWidget::HasSafeType(const fs::path& AFile) {
    // Documents, images and plain text: what a viewer shows rather than
    // runs. Markup that may carry scripts (HTML, SVG) is left out.
    static constexpr std::array<std::string_view, 27> kSafe = {
        "pdf", "txt", "csv", "md",   "rtf",  "odt",  "ods",  "odp", "doc", "docx", "xls", "xlsx", "ppt", "pptx",
        "epub", "png", "jpg", "jpeg", "gif", "bmp", "tif", "tiff", "webp", "ps",  "eps", "log",  "text"};
    // extension() gives the last suffix with its dot: "Report.PDF" gives ".PDF", which becomes
    // "pdf" and is accepted, while "notes.pdf.sh" gives ".sh" and is refused.
    std::string ext = AFile.extension().string();
    // Covers a name without an extension and one ending in a bare dot. A name such as ".pdf"
    // counts as having no extension and is refused too.
    if (ext.size() < 2) return false;
    ext.erase(0, 1);
    // The parameter is unsigned char because tolower is undefined for the negative values a plain
    // char can hold in a non-ASCII name.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return std::find(kSafe.begin(), kSafe.end(), ext) != kSafe.end();
}

// Looks at the file on disk as well as its name, so it is of use only after writing; HasSafeType()
// alone can be asked beforehand.
bool TqzAttachmentAnnotWidget::IsSafeToOpen(const fs::path& AFile) {
    if (!HasSafeType(AFile)) return false;
    std::error_code ec;
    // symlink_status does not follow links, so a symbolic link is seen as a link and refused even
    // when it points to a regular file.
    const fs::file_status st = fs::symlink_status(AFile, ec);
    if (ec || !fs::is_regular_file(st)) return false;
    const auto exec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    return (st.permissions() & exec) == fs::perms::none;
}

fs::path TqzAttachmentAnnotWidget::PrivateFolder() {
    // QTemporaryDir makes its folder for the owner only (0700) and removes
    // it with the process.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/orivant-attachments-XXXXXX"));
    // The empty path tells OpenAttachment() that there is no private folder, and it falls back to
    // the save dialog.
    if (!dir.isValid()) return {};
    return fs::path(dir.path().toStdString());
}

// Returning the previous handler lets a caller put it back afterwards.
TqzAttachmentAnnotWidget::TFileOpener TqzAttachmentAnnotWidget::SetFileOpener(TFileOpener AOpener) {
    TFileOpener previous = std::move(FileOpener());
    FileOpener() = std::move(AOpener);
    return previous;
}

// Both opening and saving end here, so the check on the written file holds for both. A file that
// fails it stays on disk and is not started.
void TqzAttachmentAnnotWidget::Start(const fs::path& AFile) {
    if (!IsSafeToOpen(AFile)) return;
    if (FileOpener())
        FileOpener()(AFile);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(AFile.string())));
}

void TqzAttachmentAnnotWidget::OpenAttachment() {
    if (!Attachment()) return;
    // The type is judged by the cleaned name, the same one the file is written under, and before
    // writing, so a file of another type does not reach the private folder.
    const std::string name = SafeFileName();
    const fs::path folder = PrivateFolder();
    if (folder.empty() || !HasSafeType(name)) {
        // A program or a file of unknown type is never started: the user
        // may only keep it where they choose.
        SaveAttachment();
        return;
    }
    if (const auto written = SaveAttachmentTo(folder, name)) Start(*written);
}

void TqzAttachmentAnnotWidget::SaveAttachment() {
    if (!Attachment()) return;
    // open() returns at once, so the dialog must outlive this call: it is a child of the widget
    // and deletes itself when closed. The file is written later, in the fileSelected handler.
    auto* dialog = new QFileDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->selectFile(QString::fromStdString(SafeFileName()));
    QObject::connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& AChosen) {
        GuardedCommand(FViewer, [&] {
            const fs::path chosen(AChosen.toStdString());
            // The chosen path is split so that its last part passes the same name check:
            // "docs/report.pdf" becomes the folder "docs" and the name "report.pdf".
            if (const auto written = SaveAttachmentTo(chosen.parent_path(), chosen.filename().string()))
                Start(*written);
        });
    });
    dialog->open();
}

void TqzAttachmentAnnotWidget::RemoveAttachment() {
    hide();
    TqzPDFAnnotation* a = Annotation();
    if (!a || !FViewer || !FPageSurface) return;
    TqzExProPDFDocument* doc = FViewer->GetPDFDocument();
    // The page is redrawn only after a successful removal. The annotation is not touched after
    // this call.
    if (!doc || !doc->RemoveAnnotation(FPageSurface->ConnectedPage(), *a)) return;
    // The page's picture still shows the attachment's icon: draw it again.
    FPageSurface->RenderAgain();
    FPageSurface->update();
}

// The constructor left the pen clear, so the frame first appears when the mouse enters.
void TqzAttachmentAnnotWidget::DoOnMouseEnter() {
    SetPenStyle(TqzPenStyle::psSolid);
    SetPenColor(Qt::black);
    SetPenWidth(2);
}

void TqzAttachmentAnnotWidget::paintEvent(QPaintEvent* Event) {
    TqzPDFViewerWidget::paintEvent(Event);
    if (width() <= 0 || height() <= 0) return;
    // The mark of an embedded file: a sheet with a folded corner, drawn
    // rather than taken from a symbol font, which Linux desktops lack.
    const double h = std::max(1.0, std::round(height() / 1.3)), w = h * 0.75, fold = w / 3;
    // The height alone sets the size. A widget 20 wide and 26 high gives h = 20, w = 15 and fold =
    // 5, then x = 3 (2.5 rounded) and y = 3. In a widget narrower than w, x turns negative and the
    // sheet is cut at the sides.
    const double x = std::round((width() - w) / 2), y = std::round((height() - h) / 2);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, std::max(1.0, h / 16)));
    painter.setBrush(Qt::white);
    // Clockwise from the top left, with the top right corner cut off. In the 20 by 26 example the
    // cut runs from (13, 3) to (18, 8) and the bottom edge lies at 23.
    const QPointF sheet[] = {{x, y}, {x + w - fold, y}, {x + w, y + fold}, {x + w, y + h}, {x, y + h}};
    painter.drawPolygon(sheet, 5);
    // An open line, since the slanted edge between its two ends is already part of the sheet's
    // outline.
    const QPointF corner[] = {{x + w - fold, y}, {x + w - fold, y + fold}, {x + w, y + fold}};
    painter.drawPolyline(corner, 3);
}

void TqzAttachmentAnnotWidget::mouseDoubleClickEvent(QMouseEvent* Event) {
    Event->accept();
    if (Event->button() == Qt::LeftButton) GuardedCommand(FViewer, [this] { OpenAttachment(); });
}

void TqzAttachmentAnnotWidget::contextMenuEvent(QContextMenuEvent* Event) {
    Event->accept();
    // popup() returns without waiting for a choice, so this handler does not block; the chosen
    // entry arrives through its triggered signal.
    if (FMenu) FMenu->popup(Event->globalPos());
}

// -- free text ---------------------------------------------------------------

TqzFreeTextAnnotWidget::TqzFreeTextAnnotWidget(TqzWidgetElement APageElement, TqzPageSurface* AOwner,
                                               TqzPDFViewer* AViewer)
    : TqzAnnotWidget(APageElement, AOwner, AViewer) {
    SetShape(TqzShapeType::stRectangle);
    SetBrushStyle(TqzBrushStyle::bsClear);
    SetPenMode(TqzPenMode::pmMask);
    SetPenStyle(TqzPenStyle::psClear);
    // The border colour is stored while the pen style is clear, so it becomes visible only once
    // DoOnMouseEnter() makes the pen solid.
    if (auto* text = dynamic_cast<TqzPDFFreeTextAnnotation*>(Annotation())) {
        const QColor border = Read<QColor>([&] { return text->GetBorderColor(); });
        if (border.isValid()) SetPenColor(border);
    }
    // Read once here and kept, so that painting does not go back to the annotation.
    if (Annotation()) FContent = Text(Read<std::u16string>([&] { return Annotation()->GetContents(); }));
}

void TqzFreeTextAnnotWidget::DoOnMouseEnter() { SetPenStyle(TqzPenStyle::psSolid); }

void TqzFreeTextAnnotWidget::paintEvent(QPaintEvent* Event) {
    TqzPDFViewerWidget::paintEvent(Event);
    if (width() <= 0 || height() <= 0 || FContent.isEmpty()) return;
    QPainter painter(this);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, FContent);
}

// -- registration ------------------------------------------------------------

void RegisterAnnotWidgetClasses() {
    // The initialiser of a static local runs once, so later calls skip the registration but still
    // reach the hooks below. The returned value only gives the static something to hold.
    static const bool registered = [] {
        RegisterAnnotWidgetClass<TqzSquareAnnotWidget, TqzPDFSquareAnnotation>();
        RegisterAnnotWidgetClass<TqzCircleAnnotWidget, TqzPDFCircleAnnotation>();
        RegisterAnnotWidgetClass<TqzLinkAnnotWidget, TqzPDFLinkAnnotation>();
        RegisterAnnotWidgetClass<TqzAttachmentAnnotWidget, TqzPDFFileAttachment>();
        RegisterAnnotWidgetClass<TqzFreeTextAnnotWidget, TqzPDFFreeTextAnnotation>();
        return true;
    }();
    (void)registered;
    // The hooks are set whenever they are unset, so hooks put in their
    // place (by an embedding program or a test) stand, and ours come back
    // once those are taken away.
    TqzWidgetManager& m = WidgetManager();
    // Gives the rectangle in page pixels before zoom and turn, computed just as in the widget's
    // constructor.
    if (!m.AnnotRect)
        m.AnnotRect = [](const TqzPDFAnnotation& A) {
            // The wrappers read through a lock, hence not const.
            auto& a = const_cast<TqzPDFAnnotation&>(A);
            return TqzRect{double(PixelCoord(a.GetRectLeft())), double(PixelCoord(a.GetRectTop())),
                           double(PixelCoord(a.GetRectRight())), double(PixelCoord(a.GetRectBottom()))};
        };
    if (!m.AnnotationsOfPage)
        m.AnnotationsOfPage = [](TqzExProPDFDocument& ADoc, int32_t APage) {
            TqzWidgetManager::TqzAnnotationList out;
            std::shared_ptr<TqzAnnotationList> list(ADoc.GetAnnotations(APage));
            if (!list) return out;
            // Each entry shares the list that owns the wrappers.
            for (int32_t i = 0; i < list->Count(); ++i) {
                TqzPDFAnnotation* a = list->GetAnnotation(i);
                // PixelCoord() expects points. A wrapper reporting in another unit would have its
                // coordinates converted twice.
                a->SetMeasurementUnit(muPoints);
                out.emplace_back(list, a);
            }
            return out;
        };
}
