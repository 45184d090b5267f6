#include "U_PDF.h"

#include "U_Main.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>

#include <filesystem>

namespace orivant::app {

TF_PDf::TF_PDf(QObject* AOwner) : FOwner(AOwner) {
    setObjectName(QStringLiteral("F_PDf"));
    setWindowTitle(QStringLiteral("PDF Reader"));
    setLayoutDirection(Qt::LeftToRight);
    resize(800, 600);
    auto* layout = new QVBoxLayout(this);
    FDocumentLabel = new QLabel(this);
    FDocumentLabel->setAlignment(Qt::AlignCenter);
    FDocumentLabel->setWordWrap(true);
    layout->addWidget(FDocumentLabel);
}

TF_PDf::~TF_PDf() = default;

void TF_PDf::Show() { show(); }

QString TF_PDf::DocumentText() const { return FDocumentLabel->text(); }

void TF_PDf::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (FLoadedFile != aFileName) LoadDocument();
}

void TF_PDf::LoadDocument() {
    FLoadedFile = aFileName;
    // A file that cannot be read leaves the window empty, without a message.
    std::error_code ec;
    const std::filesystem::path path(aFileName);
    if (!std::filesystem::is_regular_file(path, ec)) {
        FDocumentLabel->clear();
        return;
    }
    const QString name = QString::fromStdString(path.filename().string());
    setWindowTitle(name);
    FDocumentLabel->setText(name);
}

void TF_PDf::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // The main window waits hidden behind this one; closing it ends the
    // program.
    if (F_MainPlayer) F_MainPlayer->Close();
}

}  // namespace orivant::app
