#pragma once
// The reader window for PDF courses, in its first form: it shows which
// document it was given, and keeps the interface the shell uses (an owner,
// the file name set before Show, and ending the program when it closes).

#include <QWidget>

#include <string>

class QLabel;

namespace orivant::app {

class TF_PDf : public QWidget {
public:
    // AOwner is who the window belongs to; the creator keeps it alive.
    explicit TF_PDf(QObject* AOwner);
    ~TF_PDf() override;

    // Full path of the file to show; set before Show.
    std::string aFileName;

    void Show();
    QObject* Owner() const { return FOwner; }

    // The text the window shows for its document.
    QString DocumentText() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void LoadDocument();

    QObject* FOwner;
    QLabel* FDocumentLabel;  // owned by the window
    std::string FLoadedFile;
};

}  // namespace orivant::app
