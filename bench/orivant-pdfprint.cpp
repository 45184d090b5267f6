// Prints a document through the printer component, with no dialog, to a
// PDF file (the printer's PDF output, no margins), the way the viewer
// prints to a printer.
//
//   orivant-pdfprint IN OUT.pdf [--password P] [--from N] [--to M] [--copies C] [--collate]
//                    [--autorotate] [--paper a4|letter] [--landscape] [--fit|--no-fit]
//
// Without --from and --to every page is printed. Exit 0 on success;
// otherwise one line on stderr and a non-zero exit.

#include "BenchTool.h"
#include "qzCommon.h"
#include "qzExProPDFDoc.h"
#include "qzPDFPrinter.h"

#include <QGuiApplication>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

namespace {
constexpr const char* kUsage =
    "usage: orivant-pdfprint IN OUT.pdf [--password P] [--from N] [--to M] [--copies C] [--collate]\n"
    "                        [--autorotate] [--paper a4|letter] [--landscape] [--fit|--no-fit]\n";

struct TOptions {
    std::string in, out, password, paper = "a4";
    int from = 0, to = 0, copies = 1;
    bool range = false, collate = false, autorotate = false, landscape = false, fit = true;
};

int Fail(std::string AMessage) { return FailLine("orivant-pdfprint", std::move(AMessage)); }

bool Parse(int argc, char** argv, TOptions& o, std::string& AError) {
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string& AInto) {
            if (i + 1 >= argc) return AError = a + " needs a value", false;
            AInto = argv[++i];
            return true;
        };
        auto number = [&](int& AInto, int AMin) {
            std::string n;
            if (!value(n)) return false;
            auto [p, ec] = std::from_chars(n.data(), n.data() + n.size(), AInto);
            if (ec != std::errc() || p != n.data() + n.size() || AInto < AMin)
                return AError = a + " takes a whole number of at least " + std::to_string(AMin), false;
            return true;
        };
        if (a == "--password") { if (!value(o.password)) return false; }
        else if (a == "--from") { if (!number(o.from, 1)) return false; o.range = true; }
        else if (a == "--to") { if (!number(o.to, 1)) return false; o.range = true; }
        else if (a == "--copies") { if (!number(o.copies, 1)) return false; }
        else if (a == "--collate") o.collate = true;
        else if (a == "--autorotate") o.autorotate = true;
        else if (a == "--landscape") o.landscape = true;
        else if (a == "--fit") o.fit = true;
        else if (a == "--no-fit") o.fit = false;
        else if (a == "--paper") {
            if (!value(o.paper)) return false;
            if (o.paper != "a4" && o.paper != "letter") return AError = "--paper takes a4 or letter", false;
        } else if (a.starts_with("--")) {
            return AError = "unknown option " + a, false;
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 2) return AError = "IN and OUT.pdf are needed", false;
    o.in = files[0];
    o.out = files[1];
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    TOptions o;
    std::string error;
    if (!Parse(argc, argv, o, error)) {
        std::fprintf(stderr, "orivant-pdfprint: %s (see the usage without arguments)\n", error.c_str());
        return 2;
    }
    // Printing needs no screen, and the tool says what went wrong in its
    // own one line: Qt's notes about its environment are not passed on.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    qInstallMessageHandler([](QtMsgType AType, const QMessageLogContext&, const QString& AText) {
        if (AType == QtCriticalMsg || AType == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(AText));
    });
    QGuiApplication app(argc, argv);
    try {
        TqzPDFDocument doc;
        if (!doc.LoadFromFile(o.in, UTF8ToWideStr(o.password))) return Fail(o.in + ": not opened");
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(QString::fromStdString(o.out));
        // A common printer density: what is drawn as pixels (shadings,
        // blended pages) is made at it.
        printer->setResolution(300);
        printer->setFullPage(true);
        printer->setPageLayout(QPageLayout(QPageSize(o.paper == "letter" ? QPageSize::Letter : QPageSize::A4),
                                           o.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                           QMarginsF(0, 0, 0, 0)));
        TqzPDFPrinter component(nullptr, std::move(printer));
        component.SetShowSetupDialog(false);
        component.SetPDFDocument(&doc);
        component.SetScaling(o.fit ? TqzPDFPageScaling::psFitPage : TqzPDFPageScaling::psNone);
        component.SetAutoRotate(o.autorotate);
        component.SetCopies(o.copies);
        component.SetCollate(o.collate);
        if (o.range) {
            component.SetPrintRange(TqzPrintRange::prPageNums);
            component.SetFromPage(o.from > 0 ? o.from : 1);
            component.SetToPage(o.to > 0 ? o.to : doc.PageCount());
        }
        component.PrintDoc();
    } catch (const std::exception& e) {
        return Fail(o.in + ": " + e.what());
    }
    return 0;
}
