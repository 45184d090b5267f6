#pragma once
// The printer component: prints the pages of a linked document component
// on a QPrinter (an installed printer or PDF output), with a page range,
// copies and collation, fit-to-page scaling, automatic rotation of pages
// whose orientation differs from the paper's, and a job title. It also
// carries the print dialog's values (pages, copies, collation, range) and
// shows the platform's print dialog when asked to.
//
// Each page is rendered into its page picture sized for the printer and
// replayed onto the printer's painter. On a printer that writes PDF the
// page's glyphs go as text in fonts the job makes from their outlines. A
// page whose picture blends colours (blend modes other than normal) is
// printed as an image of the page made on the screen's path, since the
// printer's PDF output drops blend modes.
//
// Main thread only; printing runs synchronously, handling pending events
// (not user input) between pages.

#include "qzPDFClasses.h"
#include "qzPageManager.h"
#include "qzPrinterCapabilities.h"

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QPrinter>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

class QPainter;
class QPicture;
class TqzCustomPDFDocument;
class TqzPagePicture;
class TqzPrinterFonts;

enum class TqzPDFPageScaling { psNone, psFitPage };
enum class TqzPrintRange { prAllPages, prSelection, prPageNums };
// The print dialog's options.
enum TqzPrintDialogOption : uint8_t {
    poPrintToFile = 1,
    poPageNums = 2,
    poSelection = 4,
    poWarning = 8,
    poHelp = 16,
    poDisablePrintToFile = 32
};
using TqzPrintDialogOptions = uint8_t;
enum TqzRenderingOption : uint8_t { roRasterize = 1 };
using TqzRenderingOptions = uint8_t;

// A print job that could not start (the printer or output file refused it).
class EPrinterError : public std::runtime_error {
public:
    explicit EPrinterError(const std::string& AMessage) : std::runtime_error(AMessage) {}
};

// One page made ready for the printer: its picture (or, for a page that
// blends, an image of it), turned by Angle and drawn into Size device
// pixels. Empty (nothing to draw) for a page of no size.
struct TqzPrinterPage {
    std::unique_ptr<TqzPagePicture> Picture;
    QImage Raster;  // used instead of Picture when not null
    QSize Size;
    int32_t Angle = 0;
    bool IsEmpty() const { return Size.isEmpty() || (!Picture && Raster.isNull()); }
    // Draws the page over white with its top-left corner at At; with
    // AFonts, filled glyphs go to the painter as text in the job's fonts.
    void Draw(QPainter& APainter, QPoint At, TqzPrinterFonts* AFonts = nullptr) const;
};

class TqzPDFPrinter : public TqzPDFBaseComponent {
public:
    static constexpr std::string_view kVersion = "5.0.0.297";
    // What a job is called when neither Title nor the document's title says.
    static constexpr std::u16string_view kDefaultTitle = u"Pendrake PDFPrinter - ";

    // APrinter: the printer to print on; by default the system's default
    // printer, or PDF output when none is installed.
    explicit TqzPDFPrinter(QObject* AOwner = nullptr, std::unique_ptr<QPrinter> APrinter = nullptr);
    ~TqzPDFPrinter() override;

    // The print dialog's values.
    int32_t GetFromPage() const { return FFromPage; }
    void SetFromPage(int32_t Value) { FFromPage = Value; }
    int32_t GetToPage() const { return FToPage; }
    void SetToPage(int32_t Value) { FToPage = Value; }
    int32_t GetMinPage() const { return FMinPage; }
    void SetMinPage(int32_t Value) { FMinPage = Value; }
    int32_t GetMaxPage() const { return FMaxPage; }
    void SetMaxPage(int32_t Value) { FMaxPage = Value; }
    int32_t GetCopies() const { return FCopies; }
    void SetCopies(int32_t Value) { FCopies = Value; }
    bool GetCollate() const { return FCollate; }
    void SetCollate(bool Value) { FCollate = Value; }
    TqzPrintRange GetPrintRange() const { return FPrintRange; }
    void SetPrintRange(TqzPrintRange Value) { FPrintRange = Value; }
    TqzPrintDialogOptions GetOptions() const { return FOptions; }
    void SetOptions(TqzPrintDialogOptions Value) { FOptions = Value; }
    // Shows the print dialog with these values and takes back what the
    // user chose; false when cancelled. OnShowDialog, when set, stands in
    // for the dialog (a host's own, or a test's answer).
    bool Execute();
    std::function<bool(TqzPDFPrinter& Sender)> OnShowDialog;

    TqzCustomPDFDocument* GetPDFDocument() const { return FPDFDocument; }
    // A loaded document sets MinPage 1 and MaxPage its page count.
    void SetPDFDocument(TqzCustomPDFDocument* Value);
    const std::u16string& GetTitle() const { return FTitle; }
    void SetTitle(std::u16string Value) { FTitle = std::move(Value); }
    TqzPDFPageScaling GetScaling() const { return FScaling; }
    void SetScaling(TqzPDFPageScaling Value) { FScaling = Value; }
    bool GetShowSetupDialog() const { return FShowSetupDialog; }
    void SetShowSetupDialog(bool Value) { FShowSetupDialog = Value; }
    bool GetAutoRotate() const { return FAutoRotate; }
    void SetAutoRotate(bool Value) { FAutoRotate = Value; }
    bool GetIgnoreHardMargin() const { return FIgnoreHardMargin; }
    void SetIgnoreHardMargin(bool Value) { FIgnoreHardMargin = Value; }
    // Kept for callers; printing does not read them.
    TqzTextOutputPrecision GetTextOutputPrecision() const { return FTextOutputPrecision; }
    void SetTextOutputPrecision(TqzTextOutputPrecision Value) { FTextOutputPrecision = Value; }
    TqzRenderingOptions GetRenderingOptions() const { return FRenderingOptions; }
    void SetRenderingOptions(TqzRenderingOptions Value) { FRenderingOptions = Value; }
    TqzRotationAngle GetRotationAngle() const { return FRotationAngle; }
    void SetRotationAngle(TqzRotationAngle Value) { FRotationAngle = Value; }

    TqzPrinterCapabilities& PrinterCapabilities() { return FPrinterCapabilities; }
    TqzAdvancedPrinterSettings& AdvancedPrinterSettings() { return *FAdvancedPrinterSettings; }
    // Replaces the settings object; the printer answers its events.
    void SetAdvancedPrinterSettings(std::unique_ptr<TqzAdvancedPrinterSettings> Value);
    QPrinter& Printer() { return *FPrinter; }

    // The job title PrintDoc gives: Title, else the document's title, else
    // kDefaultTitle followed by the document's file name.
    std::u16string JobTitle() const;

    // Prints the pages FromPage to ToPage (all pages with prAllPages),
    // Copies times. Nothing without a loaded document or when the dialog
    // (with ShowSetupDialog) is cancelled. Text still in a viewer's open
    // editor is printed (the read gate). Nothing either when the document
    // is closed, or another file loaded into it, before the first sheet (by
    // the host's value event, the dialog or an event handled as the job
    // starts); stops, ending the job, when the printer reports the job
    // cancelled or the document is closed or replaced while printing. A
    // job that cannot start raises EPrinterError; errors while printing end
    // the job and pass through.
    void PrintDoc();
    // Prints a picture (its bounding rectangle in points), Copies times.
    void PrintDoc(const QPicture* AMetafile);

    // Page APageNo made ready for the printer, with its placement in
    // Left()/Top(); an empty page when its size is zero or when the job
    // was cancelled. Drawn with the fields as printed, through the
    // document's read gate: an open editor's text is in it, and a host that
    // lets the document go in the hand-over makes it raise EDocumentChanged.
    TqzPrinterPage RenderPageMetafile(int32_t APageNo);
    int32_t Left() const { return FLeft; }
    int32_t Top() const { return FTop; }

    // Installed printers; selecting one reads its capabilities.
    static QStringList GetInstalledPrinters();
    bool SelectPrinterByIndex(int32_t APrinterIndex);
    bool SelectPrinterByName(const QString& APrinterName);
    // Resets the linked document when it is loaded.
    void Reset();
    void ReadPrinterCapabilities();

private:
    // Sizing, rotation, fitting and placement of a picture of w x h points
    // as RenderPageMetafile places a page; false when nothing can be drawn.
    bool Place(double w, double h, QSize& ASize, int32_t& AAngle, double& AScale);
    bool Cancelled() const;
    void AnswerSettings();

    std::unique_ptr<QPrinter> FPrinter;
    int32_t FFromPage = 0, FToPage = 0, FMinPage = 0, FMaxPage = 0, FCopies = 1;
    bool FCollate = true;
    TqzPrintRange FPrintRange = TqzPrintRange::prAllPages;
    TqzPrintDialogOptions FOptions = poPageNums;

    TqzTextOutputPrecision FTextOutputPrecision = TqzTextOutputPrecision::tpDefault;
    TqzPDFPageScaling FScaling = TqzPDFPageScaling::psFitPage;
    QPointer<TqzCustomPDFDocument> FPDFDocument;  // linked; forgotten when it goes
    TqzPrinterCapabilities FPrinterCapabilities;
    QString Device, Port, Driver;  // the selected printer's names
    std::unique_ptr<TqzAdvancedPrinterSettings> FAdvancedPrinterSettings;
    bool FAutoRotate = false;
    std::u16string FTitle;
    bool FShowSetupDialog = true;
    TqzRotationAngle FRotationAngle = TqzRotationAngle::ra0;
    QPoint FMargin;  // the printer's printing offset, device pixels
    int32_t FLeft = 0, FTop = 0;
    bool FIgnoreHardMargin = false;
    TqzRenderingOptions FRenderingOptions = 0;
};
