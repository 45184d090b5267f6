#pragma once
// The base of the dialogs a document component shows before a save: a
// dialog that knows the component it edits.

#include <QDialog>

class TqzCustomPDFDocument;

class TqzBaseDlg : public QDialog {
public:
    using QDialog::QDialog;

    TqzCustomPDFDocument* PDFDoc() const { return FPDFDoc; }
    void SetPDFDoc(TqzCustomPDFDocument* Value) { FPDFDoc = Value; }

private:
    TqzCustomPDFDocument* FPDFDoc = nullptr;  // not owned
};
