#pragma once
// Helpers of the component's annotation tests: a two-page file whose first
// page lists the given annotation objects, saving and reloading through
// the component, and qpdf's view of the result.

#include "../document/AnnotFixtures.h"
#include "../render/MiniPdf.h"
#include "TestSupport.h"
#include "qzExPDFDoc.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace orivant::test::annotwrap {

// Catalog 1, pages 2, page 3 (its /Annots lists objects 6, 7, ... unless
// AAnnots gives the entry's text), page 4 without annotations, empty
// contents 5; both pages 612 x 792.
inline std::filesystem::path AnnotFile(const TempDir& ADir, const std::string& AName,
                                       const std::vector<std::string>& AAnnotObjects, std::string AAnnots = "") {
    if (AAnnots.empty()) {
        AAnnots = "[";
        for (size_t i = 0; i < AAnnotObjects.size(); ++i) AAnnots += std::to_string(6 + i) + " 0 R ";
        AAnnots += "]";
    }
    MiniPdf pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R /Annots " + AAnnots + " >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R >>");
    pdf.addStream("<<", "");
    for (const auto& a : AAnnotObjects) pdf.add(a);
    const auto file = ADir / (AName + ".pdf");
    writeFile(file, pdf.bytes());
    return file;
}

inline std::unique_ptr<TqzExPDFDocument> Open(const std::filesystem::path& AFile) {
    auto doc = std::make_unique<TqzExPDFDocument>();
    if (!doc->LoadFromFile(AFile)) return nullptr;
    return doc;
}

// A full save into a new file of the folder, which is returned.
inline std::filesystem::path SaveAs(TqzExPDFDocument& ADoc, const TempDir& ADir, const std::string& AName) {
    const auto out = ADir / (AName + ".pdf");
    ADoc.SaveToFile(out, false, false);
    return out;
}

// qpdf's resolved annotation dictionaries of page APage (1-based).
inline std::vector<QJsonObject> QpdfAnnots(const std::filesystem::path& AFile, size_t APage) {
    const auto pages = QpdfPageAnnots(AFile);
    std::vector<QJsonObject> out;
    if (APage == 0 || APage > pages.size()) return out;
    for (const auto& [stored, resolved] : pages[APage - 1]) out.push_back(resolved.toObject());
    return out;
}

// The reference qpdf gives page APage ("4 0 R").
inline QString QpdfPageRef(const std::filesystem::path& AFile, int APage) {
    const auto json = QJsonDocument::fromJson(
        QByteArray::fromStdString(run({"qpdf", "--json=2", "--json-key=pages", AFile.string()}).out));
    const auto pages = json.object().value("pages").toArray();
    return APage >= 1 && APage <= pages.size() ? pages.at(APage - 1).toObject().value("object").toString() : "";
}

inline std::vector<double> Numbers(const QJsonValue& AArray) {
    std::vector<double> out;
    for (const auto& v : AArray.toArray()) out.push_back(v.toDouble(NAN));
    return out;
}

inline bool Near(double A, double B, double ATolerance = 1e-3) { return std::abs(A - B) <= ATolerance; }

}  // namespace orivant::test::annotwrap
