// A viewer window with live form fields for a screenshot taken from
// outside: opens page 1 of a PDF at 100 % in the window's top-left corner,
// fills text fields through their widgets as a user would (a click on the
// field, the keys typed, the next field clicked), lists each text field's
// rectangle on the screen and on the page, and saves the filled file when
// it is told to stop:
//
//   orivant-formshot FILE.pdf OUTDIR [VALUE...]
//
// The Nth text field of the page (in Tab order) gets the Nth VALUE; fields
// beyond the values stay empty. Writes OUTDIR/fields.txt ("name screen-x
// screen-y page-x page-y width height" a line), then OUTDIR/ready, keeps the
// window up until OUTDIR/stop appears (a minute at most), then writes
// OUTDIR/filled.pdf.

#include "qzExProPDFDoc.h"
#include "qzFormWidget.h"
#include "qzInput.h"
#include "qzPDFViewer.h"
#include "qzPageManager.h"
#include "qzPageSurface.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: orivant-formshot FILE.pdf OUTDIR [VALUE...]\n");
        return 2;
    }
    QApplication app(argc, argv);
    const fs::path out(argv[2]);
    TqzPDFDocument doc;
    if (!doc.LoadFromFile(argv[1])) {
        std::fprintf(stderr, "%s: cannot be opened\n", argv[1]);
        return 1;
    }
    TqzPDFViewer viewer;
    viewer.setWindowTitle(QStringLiteral("formshot"));
    viewer.setGeometry(0, 0, 1000, 740);
    viewer.show();
    if (!QTest::qWaitForWindowExposed(&viewer)) {
        std::fprintf(stderr, "the window was never shown\n");
        return 1;
    }
    viewer.activateWindow();
    viewer.SetInteractiveForms(true);
    viewer.SetPDFDocument(&doc);
    viewer.SetZoom(100);
    viewer.SetActive(true);
    QCoreApplication::processEvents();
    // Surfaces and their widgets may be made anew whenever the viewer
    // lays out its pages: they are looked up again after every step.
    auto textFields = [&viewer] {
        std::vector<TqzEdit*> edits;
        if (TqzPageSurface* surface = viewer.PageManager().SurfaceOf(1))
            for (const auto& w : surface->Widgets())
                if (auto* edit = dynamic_cast<TqzEdit*>(w.get()); edit && edit->isEnabled()) edits.push_back(edit);
        return edits;
    };
    const size_t count = textFields().size();
    if (count == 0) {
        std::fprintf(stderr, "page 1 shows no text fields\n");
        return 1;
    }
    for (size_t i = 0; i < count && int(i) + 3 < argc; ++i) {
        std::vector<TqzEdit*> edits = textFields();
        if (i >= edits.size()) break;
        // A click on the field opens its editor and leaves the one before.
        QTest::mouseClick(edits[i], Qt::LeftButton, {}, QPoint(4, 4));
        QCoreApplication::processEvents();
        edits = textFields();
        if (i < edits.size() && edits[i]->Input())
            QTest::keyClicks(edits[i]->Input()->Editor(), QString::fromLocal8Bit(argv[i + 3]));
        QCoreApplication::processEvents();
    }
    // The last editor is left too, so every field shows its value drawn.
    for (TqzEdit* edit : textFields())
        if (edit->Input() && edit->Input()->isVisible()) edit->DoOnExit();
    QCoreApplication::processEvents();
    viewer.repaint();
    QCoreApplication::processEvents();
    // A round trip to the X server: what was drawn is on the screen before
    // anyone is told to look.
    QGuiApplication::sync();
    std::ofstream fields(out / "fields.txt");
    TqzPageSurface* surface = viewer.PageManager().SurfaceOf(1);
    for (TqzEdit* edit : textFields()) {
        const QRect r = edit->geometry();
        const QPoint screen = surface->mapToGlobal(r.topLeft());
        fields << QString::fromStdU16String(edit->FormField()->GetFieldName()).toStdString() << ' ' << screen.x()
               << ' ' << screen.y() << ' ' << r.x() << ' ' << r.y() << ' ' << r.width() << ' ' << r.height() << '\n';
    }
    fields.close();
    std::ofstream(out / "ready") << "ready\n";

    QElapsedTimer since;
    since.start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (fs::exists(out / "stop") || since.elapsed() > 60000) app.quit();
    });
    poll.start(50);
    const int code = app.exec();
    // Saving without reloading closes the document in the viewer: the file
    // is written once the screen has been taken.
    doc.SaveToFile(out / "filled.pdf", false, false);
    return code;
}
