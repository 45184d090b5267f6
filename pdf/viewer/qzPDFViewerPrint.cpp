// The viewer's print commands: the document, or the picture of what the
// view shows, through the printer component.

#include "qzExProPDFDoc.h"
#include "qzPDFPrinter.h"
#include "qzPDFViewer.h"

#include <QPicture>

#include <exception>

std::unique_ptr<TqzPDFPrinter> TqzPDFViewer::MakePrinter() {
    auto printer = std::make_unique<TqzPDFPrinter>(this);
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
    // Commands run inside Qt's event loop, which no exception may cross.
    try {
        PrintDoc(true);
    } catch (const std::exception& e) {
        SetStatus(QString::fromLocal8Bit(e.what()));
    }
}
