#include "qzPDFPrinter.h"

#include "PDDocument.h"
#include "PDPage.h"
#include "PagePicture.h"
#include "qzCstPDFDoc.h"
#include "qzPDFInfo.h"
#include "qzPDFPrinterFonts.h"

#include "NestedLoopCall.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPaintEngine>
#include <QPainter>
#include <QPicture>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <vector>

namespace {
// The nearest integer, a half to the even neighbour; 0 for what is no number.
int64_t Near(double V) {
    if (!std::isfinite(V)) return 0;
    return static_cast<int64_t>(std::nearbyint(std::clamp(V, -1e9, 1e9)));
}

// A page printed as an image is made at no more than this density, and of
// no more than this many pixels.
constexpr double kMaxRasterDPI = 300;
constexpr double kMaxRasterPixels = double(1 << 25);

bool Blends(const std::vector<TqzPictureItem>& AItems) {
    return std::any_of(AItems.begin(), AItems.end(), [](const TqzPictureItem& i) {
        return i.Op == TqzPictureOp::Blend && i.Blend != TqzBlendMode::Normal;
    });
}

// Whether the picture combines colours in a way other than painting over:
// the printer's PDF output takes blend modes without writing them.
bool NeedsRaster(const TqzPagePicture& APicture) {
    if (Blends(APicture.GetItems())) return true;
    const auto& patterns = APicture.GetPatterns();
    return std::any_of(patterns.begin(), patterns.end(), [](const TqzPicturePattern& p) { return Blends(p.Items); });
}

// The window the document's owner chain leads to, if any.
QWidget* OwningForm(QObject* ADocument) {
    for (QObject* o = ADocument ? ADocument->parent() : nullptr; o; o = o->parent())
        if (auto* widget = qobject_cast<QWidget*>(o)) return widget->window();
    return nullptr;
}

void ProcessPendingEvents() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// A print job: the owning form disabled and the wait cursor shown while it
// runs, the painter on the printer, and on a printer that writes PDF the
// job's fonts; all undone when it ends, however it ends.
class TPrintJob {
public:
    // AGoOn, asked once what was pending is handled and before anything is
    // printed: false leaves the job unstarted (Started()), nothing printed.
    TPrintJob(QPrinter& APrinter, QObject* ADocument, const std::function<bool()>& AGoOn = {})
        : FForm(OwningForm(ADocument)) {
        if (APrinter.paintEngine() && APrinter.paintEngine()->type() == QPaintEngine::Pdf)
            FFonts = std::make_unique<TqzPrinterFonts>();
        if (FForm && FForm->isEnabled()) {
            FForm->setEnabled(false);
            FDisabled = true;
        }
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            FCursor = true;
        }
        if (FForm) ProcessPendingEvents();
        if (AGoOn && !AGoOn()) {
            Finish();
            return;
        }
        if (!FPainter.begin(&APrinter)) {
            Finish();
            throw EPrinterError("The print job could not start (printer or output file not available)");
        }
    }
    ~TPrintJob() { Finish(); }
    TPrintJob(const TPrintJob&) = delete;
    TPrintJob& operator=(const TPrintJob&) = delete;
    bool Started() const { return FPainter.isActive(); }
    QPainter& Painter() { return FPainter; }
    TqzPrinterFonts* Fonts() { return FFonts.get(); }

private:
    void Finish() {
        if (FPainter.isActive()) FPainter.end();
        // The output holds what it needs of the fonts once it is written.
        FFonts.reset();
        if (FCursor) QGuiApplication::restoreOverrideCursor();
        FCursor = false;
        if (FDisabled && FForm) {
            FForm->setEnabled(true);
            ProcessPendingEvents();
        }
        FDisabled = false;
    }
    QPointer<QWidget> FForm;
    bool FDisabled = false;
    bool FCursor = false;
    std::unique_ptr<TqzPrinterFonts> FFonts;
    QPainter FPainter;
};

// The picture's transform into (0, 0, AW, AH), turned clockwise by AAngle.
QTransform Turned(const QRectF& ASource, double AW, double AH, int32_t AAngle) {
    const bool quarter = AAngle == 90 || AAngle == 270;
    const double sw = quarter ? AH : AW, sh = quarter ? AW : AH;
    QTransform t = QTransform::fromTranslate(-ASource.left(), -ASource.top()) *
                   QTransform::fromScale(sw / ASource.width(), sh / ASource.height());
    switch (AAngle) {
    case 90: t *= QTransform(0, 1, -1, 0, AW, 0); break;
    case 180: t *= QTransform(-1, 0, 0, -1, AW, AH); break;
    case 270: t *= QTransform(0, -1, 1, 0, 0, AH); break;
    default: break;
    }
    return t;
}
}  // namespace

void TqzPrinterPage::Draw(QPainter& APainter, QPoint At, TqzPrinterFonts* AFonts) const {
    if (IsEmpty()) return;
    APainter.save();
    APainter.translate(At);
    if (!Raster.isNull()) {
        APainter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        APainter.drawImage(QRectF(0, 0, Size.width(), Size.height()), Raster);
    } else if (AFonts) {
        const std::unique_ptr<TqzPictureTextFonts> text = AFonts->Prepare(*Picture);
        const QRectF target(0, 0, Size.width(), Size.height());
        APainter.fillRect(target, Qt::white);
        // Turns against the clock count as the clockwise ones they equal.
        Picture->Replay(APainter, target, Angle < 0 ? Angle + 360 : Angle, text.get());
    } else {
        TqzPDDocument::PlayPicture(*Picture, APainter, static_cast<uint32_t>(Size.width()),
                                   static_cast<uint32_t>(Size.height()), Angle);
    }
    APainter.restore();
}

TqzPDFPrinter::TqzPDFPrinter(QObject* AOwner, std::unique_ptr<QPrinter> APrinter)
    : TqzPDFBaseComponent(AOwner),
      FPrinter(APrinter ? std::move(APrinter) : std::make_unique<QPrinter>(QPrinter::HighResolution)),
      FAdvancedPrinterSettings(std::make_unique<TqzAdvancedPrinterSettings>()) {
    FAbout = "Orivant PDF printer";
    FVersion = std::string(kVersion);
    FAdvancedPrinterSettings->SetPrinter(FPrinter.get());
    AnswerSettings();
    ReadPrinterCapabilities();
}

TqzPDFPrinter::~TqzPDFPrinter() = default;

void TqzPDFPrinter::SetPDFDocument(TqzCustomPDFDocument* Value) {
    FPDFDocument = Value;
    if (Value && Value->GetIsLoaded()) {
        FMinPage = 1;
        FMaxPage = Value->PageCount();
    }
}

void TqzPDFPrinter::SetAdvancedPrinterSettings(std::unique_ptr<TqzAdvancedPrinterSettings> Value) {
    if (!Value) return;
    FAdvancedPrinterSettings = std::move(Value);
    FAdvancedPrinterSettings->SetPrinter(FPrinter.get());
    AnswerSettings();
}

void TqzPDFPrinter::AnswerSettings() {
    TqzAdvancedPrinterSettings& s = *FAdvancedPrinterSettings;
    const TqzPrinterCapabilities& caps = FPrinterCapabilities;
    s.OnDuplexmodePrintingChange = [&caps](TqzAdvancedPrinterSettings&, bool& Go) { Go = caps.GetDuplex(); };
    s.OnOrientationPrintingChange = [&caps](TqzAdvancedPrinterSettings&, bool& Go) { Go = caps.GetLandscape(); };
    s.OnColorMonoChromePrintingChange = [&caps](TqzAdvancedPrinterSettings&, bool& Go) { Go = caps.GetColor(); };
    s.OnBinSelectionByNameChange = [&caps](TqzAdvancedPrinterSettings&, bool& Go, const QString& AName,
                                           int32_t& ABin) {
        for (const auto& [name, id] : caps.GetBinNames())
            if (name == AName) {
                Go = true;
                ABin = id;
                return;
            }
    };
    s.OnBinSelectionByIndexChange = [&caps](TqzAdvancedPrinterSettings&, bool& Go, int32_t& ABin) {
        const auto& bins = caps.GetBinNames();
        if (ABin >= 0 && static_cast<size_t>(ABin) < bins.size()) {
            Go = true;
            ABin = bins[static_cast<size_t>(ABin)].second;
        }
    };
}

bool TqzPDFPrinter::Execute() {
    if (OnShowDialog) return OnShowDialog(*this);
    FPrinter->setCopyCount(std::max(FCopies, 1));
    FPrinter->setCollateCopies(FCollate);
    if (FFromPage > 0 && FToPage >= FFromPage) FPrinter->setFromTo(FFromPage, FToPage);
    QPrintDialog dialog(FPrinter.get(), OwningForm(FPDFDocument));
    dialog.setMinMax(std::max(FMinPage, 1), std::max({FMaxPage, FMinPage, 1}));
    QAbstractPrintDialog::PrintDialogOptions options = QAbstractPrintDialog::PrintCollateCopies;
    if (FOptions & poPageNums) options |= QAbstractPrintDialog::PrintPageRange;
    if (FOptions & poSelection) options |= QAbstractPrintDialog::PrintSelection;
    if ((FOptions & poPrintToFile) && !(FOptions & poDisablePrintToFile)) options |= QAbstractPrintDialog::PrintToFile;
    dialog.setOptions(options);
    if (dialog.exec() != QDialog::Accepted) return false;
    switch (FPrinter->printRange()) {
    case QPrinter::PageRange:
        FPrintRange = TqzPrintRange::prPageNums;
        FFromPage = FPrinter->fromPage();
        FToPage = FPrinter->toPage();
        break;
    case QPrinter::Selection: FPrintRange = TqzPrintRange::prSelection; break;
    default: FPrintRange = TqzPrintRange::prAllPages; break;
    }
    FCopies = FPrinter->copyCount();
    FCollate = FPrinter->collateCopies();
    ReadPrinterCapabilities();
    return true;
}

std::u16string TqzPDFPrinter::JobTitle() const {
    if (!FTitle.empty()) return FTitle;
    if (!FPDFDocument) return std::u16string(kDefaultTitle);
    if (TqzPDFInfo* info = FPDFDocument->GetDocInfo()) {
        std::u16string title = info->GetTitle();
        if (!title.empty()) return title;
    }
    return std::u16string(kDefaultTitle) + FPDFDocument->GetFileName().u16string();
}

bool TqzPDFPrinter::Cancelled() const {
    const QPrinter::PrinterState state = FPrinter->printerState();
    return state == QPrinter::Aborted || state == QPrinter::Error;
}

void TqzPDFPrinter::PrintDoc() {
    TqzCustomPDFDocument* doc = FPDFDocument;
    if (!doc || !doc->GetIsLoaded()) return;
    // The dialog and the pending events handled between sheets run the
    // event loop under the caller, which stays on the stack until the end.
    const orivant::platform::TNestedLoopCall loop;
    // Text still in a viewer's open editor is printed; the host's value
    // event it raises may let the document go, as the dialog may: then
    // nothing is printed.
    // The gate is let go at once: the dialog and the events handled
    // between sheets may delete the document itself. What it opened on is
    // kept as the load serial: a host that loads another file into the
    // same component (in the dialog, or in an event handled meanwhile)
    // moves it on, while the engine document may sit at the old address.
    uint64_t serial = 0;
    try {
        const TqzCustomPDFDocument::TqzReadGate gate(*doc);
        serial = doc->GetLoadSerial();
    } catch (const EDocumentChanged&) {
        return;
    }
    // The document the job began with, as it was loaded then.
    const auto unchanged = [this, doc, serial] {
        return FPDFDocument == doc && doc->GetIsLoaded() && doc->GetLoadSerial() == serial;
    };
    if (FShowSetupDialog && !Execute()) return;
    if (!unchanged()) return;
    const int32_t count = doc->PageCount();
    if (count <= 0) return;
    if (FCopies <= 0) FCopies = 1;
    if (FPrintRange == TqzPrintRange::prAllPages) {
        FFromPage = 1;
        FToPage = count;
    }
    if (FToPage < FFromPage) FFromPage = FToPage;
    // Page 0 is no page: both ends are held to the document.
    FFromPage = std::clamp(FFromPage, 1, count);
    FToPage = std::clamp(FToPage, 1, count);
    FPrinter->setDocName(QString::fromStdU16String(JobTitle()));
    // Copies are made by printing the pages again, not by the printer. The
    // component keeps the number asked for, so the next job prints as many.
    const int32_t copies = FCopies;
    FPrinter->setCopyCount(1);

    std::vector<int32_t> sheets;
    const int32_t pages = FToPage - FFromPage + 1;
    sheets.reserve(static_cast<size_t>(pages) * static_cast<size_t>(copies));
    if (FCollate) {
        for (int32_t c = 0; c < copies; ++c)
            for (int32_t p = FFromPage; p <= FToPage; ++p) sheets.push_back(p);
    } else {
        for (int32_t p = FFromPage; p <= FToPage; ++p)
            for (int32_t c = 0; c < copies; ++c) sheets.push_back(p);
    }

    // Starting the job handles what is pending: the document may change
    // there, and then nothing is printed.
    TPrintJob job(*FPrinter, doc, unchanged);
    if (!job.Started()) return;
    try {
        for (size_t i = 0; i < sheets.size(); ++i) {
            if (i > 0) {
                // Between sheets the program handles what is pending; the
                // document may be closed or replaced meanwhile, and then no
                // sheet follows.
                ProcessPendingEvents();
                if (!unchanged() || Cancelled()) return;
                if (!FPrinter->newPage()) return;
            }
            const TqzPrinterPage page = RenderPageMetafile(sheets[i]);
            if (Cancelled()) return;
            page.Draw(job.Painter(), QPoint(FLeft, FTop), job.Fonts());
        }
    } catch (const EDocumentChanged&) {
        // The hand-over of a sheet's gate let the document go: the job ends
        // with the sheets printed so far.
    }
}

bool TqzPDFPrinter::Place(double w, double h, QSize& ASize, int32_t& AAngle, double& AScale) {
    w = std::abs(w);
    h = std::abs(h);
    const double dx = FPrinter->logicalDpiX(), dy = FPrinter->logicalDpiY();
    const QRect paper = FPrinter->pageRect(QPrinter::DevicePixel).toRect();
    const QRect whole = FPrinter->paperRect(QPrinter::DevicePixel).toRect();
    const double pw = paper.width(), ph = paper.height();
    int64_t W = Near(dx / 72 * w), H = Near(dy / 72 * h);
    AAngle = 0;
    if (FAutoRotate && ((h > w && pw > ph) || (w > h && ph > pw))) {
        AAngle = 270;
        std::swap(W, H);
    }
    // A page of no size has nothing to fit (and nothing to divide by).
    if (W <= 0 || H <= 0 || pw <= 0 || ph <= 0) return false;
    const int64_t unfittedW = W;
    bool fitted = false;
    if (FScaling == TqzPDFPageScaling::psFitPage || H > ph || W > pw) {
        const double f = std::min(pw / double(W), ph / double(H));
        W = Near(double(W) * f);
        H = Near(double(H) * f);
        fitted = true;
    }
    // Where the printable area starts on the paper (none in full-page mode).
    FMargin = paper.topLeft() - whole.topLeft();
    FLeft = FMargin.x();
    FTop = FMargin.y();
    if (fitted) {
        H -= FMargin.y();
        W -= FMargin.x();
    } else if (AAngle != 0) {
        FTop = static_cast<int32_t>(Near(ph - FMargin.y() - double(Near(dy / 72 * w))));
    }
    if (W <= 0 || H <= 0) return false;
    ASize = QSize(static_cast<int>(W), static_cast<int>(H));
    AScale = double(W) / double(unfittedW);
    return true;
}

TqzPrinterPage TqzPDFPrinter::RenderPageMetafile(int32_t APageNo) {
    TqzPrinterPage page;
    if (Cancelled() || !FPDFDocument || !FPDFDocument->GetIsLoaded()) return page;
    // The page is drawn with the fields as printed: an open editor's text
    // goes to its field first, before the lock (the host's value event may
    // reload the document while a viewer's rendering thread waits for it).
    const TqzCustomPDFDocument::TqzReadGate gate(*FPDFDocument);
    const std::lock_guard<std::recursive_mutex> lock(FPDFDocument->DocumentLock());
    FPDFDocument->SetMeasurementUnit(muPoints);
    const TqzPageSize size = FPDFDocument->GetPageSize(APageNo, muPoints);
    double scale = 1;
    if (!Place(size.Width, size.Height, page.Size, page.Angle, scale)) {
        page.Size = QSize();
        return page;
    }
    TqzPDDocument* engine = FPDFDocument->GetPDDoc();
    if (!engine) return page;
    // Recorded at the density it is printed at, so nothing in it is made
    // coarser than the printer prints.
    const double xdpi = FPrinter->logicalDpiX() * scale, ydpi = FPrinter->logicalDpiY() * scale;
    page.Picture = engine->RenderPagePicture(APageNo, xdpi, ydpi, true, true);
    // What the page drew is in the picture: its fonts, images and colour
    // spaces are let go, so a long job does not keep every page's.
    if (TqzPDPage* p = engine->GetPage(APageNo)) p->FreeResources();
    if (page.Picture && NeedsRaster(*page.Picture)) {
        double r = std::min(1.0, kMaxRasterDPI / std::max(xdpi, ydpi));
        const double pixels = double(page.Size.width()) * double(page.Size.height()) * r * r;
        if (pixels > kMaxRasterPixels) r *= std::sqrt(kMaxRasterPixels / pixels);
        const QSize pixelsSize(std::max(1, static_cast<int>(Near(page.Size.width() * r))),
                               std::max(1, static_cast<int>(Near(page.Size.height() * r))));
        QImage image(pixelsSize, QImage::Format_RGB32);
        if (!image.isNull()) {
            image.fill(Qt::white);
            QPainter painter(&image);
            TqzPDDocument::PlayPicture(*page.Picture, painter, static_cast<uint32_t>(pixelsSize.width()),
                                       static_cast<uint32_t>(pixelsSize.height()), page.Angle);
            painter.end();
            page.Raster = std::move(image);
            page.Picture.reset();
        }
    }
    return page;
}

void TqzPDFPrinter::PrintDoc(const QPicture* AMetafile) {
    if (!AMetafile) return;
    const orivant::platform::TNestedLoopCall loop;
    if (FShowSetupDialog && !Execute()) return;
    if (FCopies <= 0) FCopies = 1;
    const int32_t copies = FCopies;
    FPrinter->setCopyCount(1);
    const QRectF source = AMetafile->boundingRect();
    TPrintJob job(*FPrinter, FPDFDocument);
    if (Cancelled()) return;
    for (int32_t c = 0; c < copies; ++c) {
        QSize size;
        int32_t angle = 0;
        double scale = 1;
        // The picture's own units are taken as points.
        if (!source.isEmpty() && Place(source.width(), source.height(), size, angle, scale)) {
            QPainter& painter = job.Painter();
            painter.save();
            painter.translate(FLeft, FTop);
            painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
            painter.setTransform(Turned(source, size.width(), size.height(), angle), true);
            // A picture plays itself larger by the device's density over its
            // own: that is undone, the transform above says the size.
            painter.scale(double(AMetafile->logicalDpiX()) / FPrinter->logicalDpiX(),
                          double(AMetafile->logicalDpiY()) / FPrinter->logicalDpiY());
            painter.drawPicture(QPointF(0, 0), *AMetafile);
            painter.restore();
        }
        if (c + 1 < copies && (!FPrinter->newPage() || Cancelled())) return;
    }
}

QStringList TqzPDFPrinter::GetInstalledPrinters() { return QPrinterInfo::availablePrinterNames(); }

bool TqzPDFPrinter::SelectPrinterByIndex(int32_t APrinterIndex) {
    const QStringList names = GetInstalledPrinters();
    if (APrinterIndex < -1 || APrinterIndex >= names.size()) return false;
    const QString name = APrinterIndex < 0 ? QPrinterInfo::defaultPrinterName() : names[APrinterIndex];
    if (!name.isEmpty()) {
        FPrinter->setOutputFormat(QPrinter::NativeFormat);
        FPrinter->setPrinterName(name);
    }
    ReadPrinterCapabilities();
    return true;
}

bool TqzPDFPrinter::SelectPrinterByName(const QString& APrinterName) {
    if (!GetInstalledPrinters().contains(APrinterName)) return false;
    FPrinter->setOutputFormat(QPrinter::NativeFormat);
    FPrinter->setPrinterName(APrinterName);
    ReadPrinterCapabilities();
    return true;
}

void TqzPDFPrinter::Reset() {
    if (FPDFDocument && FPDFDocument->GetIsLoaded()) FPDFDocument->Reset();
}

void TqzPDFPrinter::ReadPrinterCapabilities() {
    const bool device = FPrinter->outputFormat() == QPrinter::NativeFormat;
    Device = device ? FPrinter->printerName() : QString();
    const QPrinterInfo info = device ? QPrinterInfo(*FPrinter) : QPrinterInfo();
    Driver = info.isNull() ? QString() : info.makeAndModel();
    Port = info.isNull() ? QString() : info.location();
    FPrinterCapabilities.Read(FPrinter.get());
}
