#pragma once
// Helpers of the annotation tests: a one-page document whose /Annots holds
// the given objects, the page's annotation objects, and qpdf's JSON view.

#include "../render/MiniPdf.h"
#include "DocumentFixtures.h"
#include "PDAnnot.h"
#include "PDArray.h"
#include "PDDictionary.h"
#include "PDPage.h"
#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace orivant::test {

// A one-page file (media box 0 0 200 AHeight); the page's /Annots refers
// to the objects given (numbered from 5 on), unless AAnnots names the
// array's text itself. AMore objects follow.
inline std::string AnnotPdf(const std::vector<std::string>& AAnnotObjects, double AHeight = 800,
                            std::string AAnnots = "", const std::vector<std::string>& AMore = {}) {
    std::vector<std::string> objects = AAnnotObjects;
    objects.insert(objects.end(), AMore.begin(), AMore.end());
    if (AAnnots.empty()) {
        AAnnots = "[";
        for (size_t i = 0; i < AAnnotObjects.size(); ++i) AAnnots += std::to_string(5 + i) + " 0 R ";
        AAnnots += "]";
    }
    char box[64];
    std::snprintf(box, sizeof box, "[0 0 200 %g]", AHeight);
    return onePagePdf(box, "<< >>", "", "/Annots " + AAnnots, objects);
}

struct LoadedPage {
    std::unique_ptr<TqzPDDocument> doc;
    TqzPDPage* page = nullptr;
    // The page's annotation objects (empty without /Annots).
    std::vector<TqzPDAnnot*> annots() const {
        const auto* list = page->GetAnnots();
        return list ? *list : std::vector<TqzPDAnnot*>{};
    }
};

inline LoadedPage LoadPage(const std::string& ABytes) {
    LoadedPage l;
    l.doc = LoadBytes(ABytes);
    l.page = l.doc->GetPage(1);
    return l;
}

// The document saved in full (or incrementally) into a file.
inline void SaveTo(TqzPDDocument& ADoc, const std::filesystem::path& AFile, bool AIncremental = false) {
    TqzPDSaveFlags flags;
    flags.Full = !AIncremental;
    flags.Incremental = AIncremental;
    ADoc.SaveDocument(AFile, flags);
}

// qpdf's objects ("obj:N G R" -> {"value": ...}) of a file.
inline QJsonObject QpdfObjects(const std::filesystem::path& AFile, const std::string& APassword = "") {
    std::vector<std::string> argv = {"qpdf", "--json=2", "--json-key=qpdf"};
    if (!APassword.empty()) argv.push_back("--password=" + APassword);
    argv.push_back(AFile.string());
    const auto json = QJsonDocument::fromJson(QByteArray::fromStdString(run(argv).out));
    const auto qpdf = json.object().value("qpdf").toArray();
    return qpdf.size() > 1 ? qpdf.at(1).toObject() : QJsonObject();
}

// A value with a reference ("12 0 R") resolved once.
inline QJsonValue QpdfResolve(const QJsonObject& AObjects, const QJsonValue& AValue) {
    const QString s = AValue.toString();
    if (AValue.isString() && s.endsWith(" R")) return AObjects.value("obj:" + s).toObject().value("value");
    return AValue;
}

// What qpdf sees in each page's /Annots (page order from the "pages" key):
// each element as stored ("12 0 R" or a direct value) and resolved.
using QpdfAnnot = std::pair<QJsonValue, QJsonValue>;
inline std::vector<std::vector<QpdfAnnot>> QpdfPageAnnots(const std::filesystem::path& AFile,
                                                           const std::string& APassword = "") {
    std::vector<std::string> argv = {"qpdf", "--json=2", "--json-key=pages", "--json-key=qpdf"};
    if (!APassword.empty()) argv.push_back("--password=" + APassword);
    argv.push_back(AFile.string());
    const auto json = QJsonDocument::fromJson(QByteArray::fromStdString(run(argv).out)).object();
    const auto qpdf = json.value("qpdf").toArray();
    const QJsonObject objects = qpdf.size() > 1 ? qpdf.at(1).toObject() : QJsonObject();
    std::vector<std::vector<QpdfAnnot>> pages;
    for (const auto& p : json.value("pages").toArray()) {
        const QJsonObject page = QpdfResolve(objects, p.toObject().value("object")).toObject();
        std::vector<QpdfAnnot> annots;
        for (const auto& a : QpdfResolve(objects, page.value("/Annots")).toArray())
            annots.emplace_back(a, QpdfResolve(objects, a));
        pages.push_back(std::move(annots));
    }
    return pages;
}

}  // namespace orivant::test
