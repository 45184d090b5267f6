#pragma once
// What the printing tests share: a PDF printer writing to a file, the
// pages of a PDF as pdftoppm draws them, which source page a printed page
// shows, and the part of a printed sheet a fitted page covers.

#include "TestSupport.h"
#include "ViewerFixtures.h"

#include <QImage>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>

#include <algorithm>
#include <regex>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace orivant::test {

// A printer writing OUT as PDF, with no margins, at 300 dpi.
inline std::unique_ptr<QPrinter> PdfPrinter(const std::filesystem::path& AOut,
                                            QPageSize::PageSizeId APaper = QPageSize::Letter,
                                            bool ALandscape = false) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QString::fromStdString(AOut.string()));
    printer->setResolution(300);
    printer->setFullPage(true);
    printer->setPageLayout(QPageLayout(QPageSize(APaper), ALandscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                       QMarginsF(0, 0, 0, 0)));
    return printer;
}

// A field of pdfinfo's answer ("Pages", "Page size", "Title"); empty when
// it has none.
inline std::string InfoField(const std::string& AInfo, const std::string& AName) {
    std::smatch m;
    return std::regex_search(AInfo, m, std::regex("(^|\n)" + AName + ": +([^\n]*)")) ? m[2].str() : "";
}

// The number of pages pdfinfo counts; -1 when it cannot read the file.
inline int PdfPages(const std::filesystem::path& APdf) {
    const std::string pages = InfoField(run({"pdfinfo", APdf.string()}).out, "Pages");
    return pages.empty() ? -1 : std::stoi(pages);
}

// Every page of APdf as pdftoppm draws it at ADpi (extra arguments before
// the file), in page order; empty when pdftoppm failed.
inline std::vector<QImage> PeerPages(const std::filesystem::path& APdf, int ADpi,
                                     std::vector<std::string> AExtra = {}) {
    TempDir dir;
    std::vector<std::string> args = {"pdftoppm", "-r", std::to_string(ADpi), "-png"};
    args.insert(args.end(), AExtra.begin(), AExtra.end());
    args.push_back(APdf.string());
    args.push_back((dir / "p").string());
    if (run(args).exitCode != 0) return {};
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) files.push_back(e.path());
    // pdftoppm pads the page numbers to one width: names sort as pages.
    std::sort(files.begin(), files.end());
    std::vector<QImage> pages;
    for (const auto& f : files) pages.emplace_back(QString::fromStdString(f.string()));
    return pages;
}

// The part of a printed sheet that a page of ASource's proportions covers
// when fitted from the top-left corner (no margins), scaled to ASource's size.
inline QImage FittedPart(const QImage& ASheet, QSize ASource) {
    const double f = std::min(double(ASheet.width()) / ASource.width(), double(ASheet.height()) / ASource.height());
    const QRect part(0, 0, static_cast<int>(std::lround(ASource.width() * f)),
                     static_cast<int>(std::lround(ASource.height() * f)));
    return ASheet.copy(part).scaled(ASource, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The 1-based number of the source page a printed sheet shows best; 0 when
// none is alike at all.
inline int WhichPage(const QImage& ASheet, const std::vector<QImage>& ASources) {
    int best = 0;
    double bestPsnr = 20;
    for (size_t i = 0; i < ASources.size(); ++i) {
        const double p = Psnr(FittedPart(ASheet, ASources[i].size()), ASources[i]);
        if (p > bestPsnr) bestPsnr = p, best = static_cast<int>(i + 1);
    }
    return best;
}

// A PDF of APages letter pages, page k showing a black bar at a place of
// its own, so a printed sheet tells which page it is.
inline std::filesystem::path NumberedPdf(const TempDir& ADir, const std::string& AName, int APages) {
    std::vector<std::pair<std::string, std::string>> pages;
    for (int k = 1; k <= APages; ++k)
        pages.push_back({"", "0 0 0 rg " + std::to_string(40 + 50 * (k - 1)) + " 100 40 600 re f BT /F1 36 Tf " +
                                 std::to_string(40 + 50 * (k - 1)) + " 720 Td (" + std::to_string(k) + ") Tj ET"});
    return MakePdf(ADir, AName, pages);
}

}  // namespace orivant::test
