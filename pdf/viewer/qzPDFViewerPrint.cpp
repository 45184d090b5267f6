// The viewer's print commands: the document, or the picture of what the
// view shows, through the printer component.

#include "qzExProPDFDoc.h"
#include "qzPDFPrinter.h"
#include "qzPDFViewer.h"
#include "qzViewerGuard.h"

#include "MessageBox.h"

#include <QPicture>


std::unique_ptr<TqzPDFPrinter> TqzPDFViewer::MakePrinter() {
    // The caller's alone, no child of the viewer: the print dialog runs a
    // loop in which the viewer may go, and the printer must outlive it
    // until its job has returned.
    auto printer = std::make_unique<TqzPDFPrinter>();
    printer->SetPDFDocument(FDocument);
    printer->SetScaling(TqzPDFPageScaling::psFitPage);
    printer->SetRotationAngle(GetRotationAngle());
    printer->OnShowDialog = OnPrintDialog;
    return printer;
}

void TqzPDFViewer::PrintDoc(bool AShowPrintDialog) {
    const std::unique_ptr<TqzPDFPrinter> printer = MakePrinter();
    printer->SetShowSetupDialog(AShowPrintDialog);
    printer->SetAutoRotate(true);
    printer->PrintDoc();
}

void TqzPDFViewer::PrintDoc(TqzPDFPrinter* APrinter) {
    if (APrinter) {
        APrinter->SetPDFDocument(FDocument);
        APrinter->PrintDoc();
        return;
    }
    MakePrinter()->PrintDoc();
}

void TqzPDFViewer::PrintCurrentView(TqzPDFPrinter* APrinter) {
    const std::unique_ptr<QPicture> view = GetCurrentViewMetafile();
    if (APrinter) {
        APrinter->SetPDFDocument(FDocument);
        APrinter->PrintDoc(view.get());
        return;
    }
    MakePrinter()->PrintDoc(view.get());
}

void TqzPDFViewer::PrintCommand() {
    // A job that could not start (no printer, a printer or file that
    // refused) is told to the user, not only left in the status text.
    // The print dialog's handler may delete the viewer.
    const QPointer<TqzPDFViewer> self(this);
    if (!GuardedCommand(this, [this] { PrintDoc(true); }) && self)
        orivant::platform::ShowMessageBox(QStringLiteral("The document could not be printed: %1").arg(GetStatus()).toStdString(),
                                          "Print", orivant::platform::MessageBoxIcon::Error);
}
