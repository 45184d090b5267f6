#include "qzPageSurface.h"

#include "PDCatalog.h"
#include "PDDocument.h"
#include "PDObjectAccess.h"
#include "PDPage.h"
#include "PDStream.h"
#include "PagePart.h"
#include "PagePictureFile.h"
#include "qzExProPDFDoc.h"
#include "qzPDFCacheManager.h"
#include "qzPDFUtils.h"
#include "qzFormWidget.h"
#include "qzPDFViewer.h"
#include "qzPageManager.h"
#include "qzRenderingThread.h"
#include "qzViewerWidgets.h"
#include "qzWidgetManager.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>
#include <utility>

namespace {

// Nesting of /Parent links followed up from a widget annotation.
constexpr int kMaxParentDepth = 32;

// The page's /Annots (nullptr without one); the caller holds the document
// lock.
TqzPDArray* PageAnnots(TqzExProPDFDocument& ADoc, int32_t APage) {
    TqzPDDocument* pd = ADoc.GetPDDoc();
    TqzPDPage* page = pd && APage >= 1 && APage <= pd->PageCount() ? pd->GetPage(APage) : nullptr;
    TqzPDDictionary* dict = page ? page->GetDict() : nullptr;
    return dict ? AsPDArray(dict->LookUp("Annots")) : nullptr;
}

// Whether a widget annotation of the page, or a field above one, was
// changed since the file was read (a value written, an appearance made).
bool PageFieldsChanged(TqzExProPDFDocument& ADoc, int32_t APage) {
    const std::lock_guard<std::recursive_mutex> lock(ADoc.DocumentLock());
    TqzPDArray* annots = PageAnnots(ADoc, APage);
    if (!annots) return false;
    if (annots->GetIsChanged()) return true;
    for (int32_t i = 0; i < annots->GetLength(); ++i) {
        TqzPDDictionary* annot = AsPDDict(annots->Get(i));
        TqzPDName* subtype = annot ? AsPDName(annot->LookUp("Subtype")) : nullptr;
        if (!subtype || subtype->GetValue() != "Widget") continue;
        for (int depth = 0; annot && depth < kMaxParentDepth; ++depth) {
            if (annot->GetIsChanged()) return true;
            annot = AsPDDict(annot->LookUp("Parent"));
        }
    }
    return false;
}

// Whether the page is drawn with its fields' own appearances: as printed,
// without live widgets. With them, the widgets draw the fields.
bool FieldsDrawn(const TqzPDFViewer& AViewer) { return !AViewer.GetInteractiveForms(); }

// Whether the object (resolved), or the dictionary of a stream, was
// changed since it was read.
bool ObjectChanged(TqzPDBaseObject* AObject) {
    if (!AObject) return false;
    if (AObject->GetIsChanged()) return true;
    auto* stream = PDAs<TqzPDStream>(AObject);
    return stream && stream->GetDict() && stream->GetDict()->GetIsChanged();
}

// Whether the page itself was edited since the file was read: its
// dictionary (a drawing layer, a turn, a box), its content streams or its
// resources. An edit of the component tells the viewer; this finds the
// ones made on the page without a notice (a text written on it).
bool PageEdited(TqzExProPDFDocument& ADoc, int32_t APage) {
    const std::lock_guard<std::recursive_mutex> lock(ADoc.DocumentLock());
    TqzPDDocument* pd = ADoc.GetPDDoc();
    TqzPDPage* page = pd && APage >= 1 && APage <= pd->PageCount() ? pd->GetPage(APage) : nullptr;
    TqzPDDictionary* dict = page ? page->GetDict() : nullptr;
    if (!dict) return false;
    if (dict->GetIsChanged() || ObjectChanged(dict->LookUp("Resources"))) return true;
    TqzPDBaseObject* contents = dict->LookUp("Contents");
    if (ObjectChanged(contents)) return true;
    if (auto* parts = AsPDArray(contents))
        for (int32_t i = 0; i < parts->GetLength(); ++i)
            if (ObjectChanged(parts->Get(i))) return true;
    return false;
}

// Whether the document's pages may differ from the file's bytes, which key
// the page cache: then no picture is taken from the cache or put into it
// (the next opening of the unchanged file would show the edit). A page
// found edited counts for the whole document, as a notice does.
bool ChangedSinceRead(TqzExProPDFDocument& ADoc, int32_t APage) {
    if (ADoc.GetChangedSinceRead()) return true;
    if (!PageEdited(ADoc, APage)) return false;
    ADoc.MarkChangedSinceRead();
    return true;
}

bool MarkedForRedraw(TqzExProPDFDocument& ADoc, int32_t APage) {
    const std::vector<bool>& flags = ADoc.NeedsRedraw();
    return APage >= 0 && static_cast<size_t>(APage) < flags.size() && flags[static_cast<size_t>(APage)];
}

uint32_t CacheKey(TqzExProPDFDocument& ADoc, bool AFieldsDrawn) {
    const uint32_t hash = ADoc.GetDocumentHash();
    return AFieldsDrawn ? TqzPDFCacheManager::PrintedLookKey(hash) : hash;
}
}  // namespace

std::optional<uint32_t> PageCacheKey(const TqzPDFViewer& AViewer, TqzExProPDFDocument& ADoc, int32_t APage) {
    if (MarkedForRedraw(ADoc, APage) || ChangedSinceRead(ADoc, APage)) return std::nullopt;
    const bool drawn = FieldsDrawn(AViewer);
    if (drawn && PageFieldsChanged(ADoc, APage)) return std::nullopt;
    return CacheKey(ADoc, drawn);
}

TqzPageSurface::TqzPageSurface(TqzPDFViewer& AViewer, QWidget* AParent, int32_t AConnectedPage)
    : QWidget(AParent), FViewer(AViewer), FConnectedPage(AConnectedPage) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // Moves without a button are reported too.
    setMouseTracking(true);
}

TqzPageSurface::~TqzPageSurface() { ReleaseShapes(); }

void TqzPageSurface::ReleaseShapes() {
    // The highlight tool's drag shape is the surface's own and goes with it.
    // The shapes have no meta-object of their own, so findChildren would
    // hand every child widget over as one: the type is checked here.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (auto* w = dynamic_cast<TqzViewerWidget*>(child); w && w != FViewer.DragShape()) w->Detach();
}

void TqzPageSurface::SetMarquee(const QRect& ARect) {
    if (ARect == FMarquee) return;
    // The dotted line lies on the rectangle's edge: a pixel around it.
    update(FMarquee.adjusted(-1, -1, 1, 1));
    FMarquee = ARect;
    update(FMarquee.adjusted(-1, -1, 1, 1));
}

void TqzPageSurface::mousePressEvent(QMouseEvent* Event) {
    Event->accept();
    FViewer.SurfaceMouseDown(*this, *Event);
}

void TqzPageSurface::mouseMoveEvent(QMouseEvent* Event) {
    Event->accept();
    FViewer.SurfaceMouseMove(*this, *Event);
}

void TqzPageSurface::mouseReleaseEvent(QMouseEvent* Event) {
    Event->accept();
    FViewer.SurfaceMouseUp(*this, *Event);
}

void TqzPageSurface::SetRotation(int32_t ADegrees) {
    if (ADegrees == FRotation) return;
    FRotation = ADegrees;
    FRedraw = true;
    update();
}

void TqzPageSurface::SetSurfaceBounds(const QRect& ABounds) {
    if (ABounds == geometry()) return;
    // The picture is drawn in the surface's own pixels: a move alone keeps
    // the buffer.
    if (ABounds.size() != size()) FRedraw = true;
    setGeometry(ABounds);
}

void TqzPageSurface::RenderAgain() {
    // What was drawn ahead from the cache is as stale as the cache.
    FViewer.PageManager().DropAhead(FConnectedPage);
    FPageEMF.reset();
    FRenderAgain = true;
    FRenderFailed = false;
    FRedraw = true;
}

void TqzPageSurface::PageChanged() {
    RenderAgain();
    // Made anew whatever BuildWidgets kept: the fields' list is the old
    // page's.
    FFormsListed = false;
    BuildWidgets(true);
    update();
}

void TqzPageSurface::TakePicture(std::optional<TqzPagePicture> APicture) {
    FPageEMF = std::move(APicture);
    FRenderFailed = !FPageEMF;
    FRenderAgain = false;
    FFromCache = false;
    // The rendering thread draws pages as printed.
    FPictureWithFields = true;
    ++FRenderCount;
    FRedraw = true;
    update();
}

void TqzPageSurface::LoadPicture() {
    TqzExProPDFDocument* doc = FViewer.GetPDFDocument();
    if (!doc) return;
    if (MarkedForRedraw(*doc, FConnectedPage)) {
        doc->NeedsRedraw()[static_cast<size_t>(FConnectedPage)] = false;
        RenderAgain();
        if (TqzRenderingQueue* queue = FViewer.PageManager().RenderingPool()) queue->UpdateVisiblePages();
    }
    const bool withFields = FieldsDrawn(FViewer);
    TqzRenderingQueue* pool = FViewer.PageManager().RenderingPool();
    // Interactive forms were switched on or off: the picture of the other
    // look goes. (The rendering thread draws every page as printed.)
    if (FPageEMF && !pool && FPictureWithFields != withFields) {
        FPageEMF.reset();
        FRedraw = true;
        update();
    }
    // With background rendering the thread renders; the surface neither
    // renders nor reads the cache here. A page that failed stays white
    // until it is asked for again (RenderAgain) or the surface is made
    // anew, rather than failing once more at every paint.
    if (FPageEMF || pool || FRenderFailed) return;
    TqzPDFCacheManager* cache = FViewer.GetCaching() ? PDFCacheManager() : nullptr;
    // Drawn as printed, the page shows its fields' values. The cache is
    // keyed by the file's bytes: a page whose fields were changed since the
    // file was read is neither taken from it (the stored picture shows the
    // old values) nor stored in it (the next opening of the file would
    // show values the file does not hold).
    const bool printed = withFields;
    const bool cacheable =
        !ChangedSinceRead(*doc, FConnectedPage) && (!printed || !PageFieldsChanged(*doc, FConnectedPage));
    try {
        const uint32_t key = CacheKey(*doc, printed);
        // A page asked to be drawn again is not read back from the cache:
        // the stored picture is the stale one.
        if (cache && cacheable && !FRenderAgain) {
            // A page drawn ahead brings its picture, and the part of it
            // drawn stands for the back buffer.
            std::optional<TqzPageManager::TAheadPage> ahead =
                FViewer.PageManager().TakeAhead(FConnectedPage, key, size(), FRotation);
            FPageEMF = ahead ? std::move(ahead->Picture) : cache->LookupPage(key, FConnectedPage);
            FFromCache = FPageEMF.has_value();
            if (FPageEMF) {
                FPictureWithFields = printed;
                            if (ahead && !ahead->Pixels.isNull()) {
                    FViewer.PageManager().KeepBuffer(std::exchange(FBitmap, std::move(ahead->Pixels)));
                    FBufferRect = ahead->Band;
                    FBufferDrawnAhead = true;
                    FRedraw = false;
                }
                return;
            }
        }
        const double dpi = GetScreenDPI();
        // A page drawn ahead while the document opened (never one asked to
        // be drawn again: that one is stale).
        if (auto prepared = FRenderAgain || !cacheable ? std::nullopt : doc->TakePreparedPage(FConnectedPage, dpi, printed)) {
            ++FRenderCount;
            FFromCache = false;
            FPageEMF = std::move(prepared->Picture);
            FPictureWithFields = printed;
                    if (cache) cache->Push(key, FConnectedPage, prepared->Bytes);
            return;
        }
        // Counted as tried: a page that fails is tried once.
        ++FRenderCount;
        FRenderFailed = true;
        const TqzPageSize size = doc->GetPageSize(FConnectedPage, muPixels);
        std::string bytes;
        doc->RenderToStream(bytes, FConnectedPage, size.Width, size.Height, dpi, dpi, 0, true, printed);
        FRenderAgain = false;
        FFromCache = false;
        FPageEMF = TqzPagePictureFile::Read(bytes);
        FRenderFailed = !FPageEMF;
        FPictureWithFields = printed;
            if (cache && cacheable && FPageEMF) cache->Push(key, FConnectedPage, bytes);
    } catch (const std::exception&) {
        // The page stays white; the others go on.
    }
}

bool TqzPageSurface::DrawsFieldAppearances() const {
    TqzExProPDFDocument* doc = FViewer.GetPDFDocument();
    return doc && (FViewer.PageManager().RenderingPool() || FieldsDrawn(FViewer));
}

void TqzPageSurface::FieldValueChanged() {
    TqzExProPDFDocument* doc = FViewer.GetPDFDocument();
    // A page drawn without the fields shows no value: nothing to draw again.
    if (!doc || !DrawsFieldAppearances()) return;
    // The page is drawn anew at its next paint through the document's own
    // mark, which a surface made later for the page finds too.
    std::vector<bool>& flags = doc->NeedsRedraw();
    if (FConnectedPage >= 0) {
        if (flags.size() <= static_cast<size_t>(FConnectedPage)) flags.resize(static_cast<size_t>(FConnectedPage) + 1);
        flags[static_cast<size_t>(FConnectedPage)] = true;
    }
    update();
}

void TqzPageSurface::paintEvent(QPaintEvent* Event) {
    try {
        PaintPage(Event);
    } catch (const std::exception&) {
        // A page that cannot be painted stays as it is; nothing leaves the
        // event loop.
    }
    if (FMarquee.isNull()) return;
    // Over the page, not into the back buffer: the page under the marquee
    // comes back from the buffer as it moves.
    QPainter painter(this);
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(FMarquee);
}

void TqzPageSurface::PlayInto(QPainter& APainter) {
    TqzPDDocument::PlayPicture(*FPageEMF, APainter, static_cast<uint32_t>(width()), static_cast<uint32_t>(height()),
                               FRotation);
}

QImage TqzPageSurface::TakeBuffer() {
    FBufferRect = QRect();
    FRedraw = true;
    return std::exchange(FBitmap, QImage());
}

void TqzPageSurface::PaintPage(QPaintEvent* Event) {
    QPainter painter(this);
    // Only the part of the page in view is kept: a page at the size cap
    // would need gigabytes as a whole.
    const QRect visible = visibleRegion().boundingRect().intersected(rect());
    if (visible.isEmpty() && Event->rect().isEmpty()) return;
    LoadPicture();
    if (!FPageEMF) {
        painter.fillRect(Event->rect(), Qt::white);
        return;
    }
    if (!visible.contains(Event->rect())) {
        // Painted off screen (a grab of the whole page, say): the back
        // buffer stays for the part in view.
        painter.setClipRect(Event->rect());
        PlayInto(painter);
        return;
    }
    if (FRedraw || FBitmap.isNull() || !FBufferRect.contains(visible)) UpdateBuffer(visible);
    if (FBitmap.isNull()) {
        painter.setClipRect(Event->rect());
        PlayInto(painter);
        return;
    }
    const QRect part = Event->rect().intersected(FBufferRect);
    painter.drawImage(part.topLeft(), FBitmap, part.translated(-FBufferRect.topLeft()));
}

void TqzPageSurface::UpdateBuffer(const QRect& AVisible) {
    // A page comes into view with the part in view painted, nothing more.
    // Once the view leaves that part, the buffer takes one view's height
    // above and below as well, so that scrolling on by less than a view
    // reuses the pixels; what the old buffer holds is copied, not painted.
    const bool keep = !FRedraw && !FBitmap.isNull();
    const QRect band =
        (keep ? AVisible.adjusted(0, -AVisible.height(), 0, AVisible.height()) : AVisible).intersected(rect());
    const QRect kept = keep ? FBufferRect.intersected(band) : QRect();
    QImage old = std::exchange(FBitmap, QImage());
    const QRect oldRect = FBufferRect;
    TqzPageManager& pages = FViewer.PageManager();
    FRedraw = false;
    FBufferRect = band;
    FBitmap = pages.SpareBuffer(band.size());
    if (FBitmap.isNull()) {
        FBufferRect = QRect();
        return;
    }
    if (!kept.isEmpty()) {
        const QPoint from = kept.topLeft() - oldRect.topLeft(), to = kept.topLeft() - band.topLeft();
        const auto bytes = static_cast<size_t>(kept.width()) * sizeof(QRgb);
        for (int y = 0; y < kept.height(); ++y)
            std::memcpy(FBitmap.scanLine(to.y() + y) + to.x() * sizeof(QRgb),
                        old.constScanLine(from.y() + y) + from.x() * sizeof(QRgb), bytes);
    }
    pages.KeepBuffer(std::move(old));
    const QRegion fresh = QRegion(band).subtracted(QRegion(kept));
    FBufferDrawnAhead = false;
    PaintPagePart(FBitmap, band.topLeft(), fresh, *FPageEMF, size(), FRotation);
}

void TqzPageSurface::CommitInputs() {
    // By index: a change reported to the host may not rebuild the list, but
    // the list is read afresh at each step all the same. The host may
    // delete the viewer, and this surface with it: then nothing goes on.
    const QPointer<TqzPageSurface> self(this);
    for (size_t i = 0; self && i < FWidgetList.Count(); ++i) {
        try {
            FWidgetList.GetItem(i)->CommitInput();
        } catch (const std::exception&) {
            // A field that refuses the text keeps its value; the others go on.
        }
    }
}

void TqzPageSurface::ReleaseWidgets() {
    FCurrentWidget = nullptr;
    FWidgetList.Clear();
}

void TqzPageSurface::ShowFieldValues() {
    for (const auto& w : FWidgetList) w->ShowFieldValue();
}

void TqzPageSurface::BuildWidgets(bool AListElements) {
    // The editors go with the widgets: what they hold goes to the fields.
    CommitInputs();
    TqzExProPDFDocument* doc = FViewer.GetPDFDocument();
    TqzWidgetManager& manager = WidgetManager();
    FCurrentWidget = nullptr;
    FWidgetList.Clear();
    if (AListElements) FPageElements.reset();
    if (!doc) return;
    try {
        if (AListElements && FViewer.GetAllowImageCopy())
            FPageElements = doc->GetPageElements(FConnectedPage, TqzElementTypes{TqzElementType::etImage}, muPixels);
    } catch (const std::exception&) {
        // A page whose content cannot be read has no image widgets.
    }
    try {
        // The fields of a page are listed once per surface; annotations
        // anew with every build.
        if (FViewer.GetInteractiveForms() && !FFormsListed && manager.FormFieldsOfPage) {
            // The widgets that pointed into the old list are gone already.
            FFormList.clear();
            FFormList = manager.FormFieldsOfPage(*doc, FConnectedPage);
            FFormsListed = true;
        }
        if (FViewer.GetInteractiveAnnots() && manager.AnnotationsOfPage)
            FAnnotList = manager.AnnotationsOfPage(*doc, FConnectedPage);
    } catch (const std::exception&) {
        // A page whose fields or annotations cannot be read gets widgets
        // for what it has.
    }
    auto add = [this](std::unique_ptr<TqzPDFViewerWidget> AWidget) {
        if (!AWidget) return;
        AWidget->show();
        FWidgetList.Add(std::move(AWidget));
    };
    if (FPageElements)
        for (size_t i = 0; i < FPageElements->Count(); ++i)
            add(manager.CreateContentWidget(this, &FViewer, FPageElements->Items(i)));
    if (FViewer.GetInteractiveAnnots())
        for (const auto& annot : FAnnotList) add(manager.CreateAnnotWidget(this, &FViewer, annot.get()));
    if (FViewer.GetInteractiveForms())
        for (const auto& field : FFormList) {
            // A live widget for each widget annotation of the field the
            // page lists, over its own rectangle; a field that is its own
            // widget gets one.
            std::vector<int32_t> kids{-1};
            try {
                kids = TqzViewerFormWidget::WidgetKidsOnPage(*doc, *field, FConnectedPage);
            } catch (const std::exception&) {
            }
            for (const int32_t kid : kids) {
                std::unique_ptr<TqzPDFViewerWidget> widget = manager.CreateFormWidget(this, &FViewer, field.get());
                if (auto* form = dynamic_cast<TqzViewerFormWidget*>(widget.get()); form && kid >= 0) {
                    form->SetWidgetKid(kid);
                    form->UpdateWidget();
                }
                add(std::move(widget));
            }
        }
}
