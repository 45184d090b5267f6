#pragma once
// Forms for the component's form-field tests: a script-made file of text
// fields and buttons on several pages, qpdf's view of a file's fields, and
// pdftotext's words with their boxes.

#include "TestSupport.h"
#include "ViewerFixtures.h"
#include "qzExProPDFDoc.h"
#include "qzPDFCacheManager.h"
#include "qzPDFViewer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace orivant::test {

// A widget field's dictionary text (page reference added by FormFile).
struct TFieldSpec {
    std::string Entries;  // e.g. "/FT /Tx /T (a) /Rect [10 10 100 30]"
};

// Pages of 612 x 792 points, each with the given fields as its /Annots and
// the form's /Fields in page order; Helvetica as /Helv in /DR. Through qpdf
// so the cross-reference table is right.
inline std::filesystem::path FormFile(const TempDir& dir, const std::string& name,
                                      const std::vector<std::vector<TFieldSpec>>& pages,
                                      const std::string& AFormExtra = "") {
    std::string objects, kids, fields;
    int next = 10;
    for (const auto& page : pages) {
        const int pageNum = next++;
        kids += std::to_string(pageNum) + " 0 R ";
        std::string annots;
        for (const TFieldSpec& f : page) {
            const int n = next++;
            annots += std::to_string(n) + " 0 R ";
            fields += std::to_string(n) + " 0 R ";
            objects += std::to_string(n) + " 0 obj << /Type /Annot /Subtype /Widget /P " + std::to_string(pageNum) +
                       " 0 R /DA (/Helv 10 Tf 0 g) " + f.Entries + " >> endobj\n";
        }
        objects += std::to_string(pageNum) + " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" +
                   annots + "] >> endobj\n";
    }
    std::string body = "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + fields +
                       "] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 3 0 R /ZaDb 4 0 R >> >> " + AFormExtra +
                       " >> >> endobj\n";
    body += "2 0 obj << /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >> endobj\n";
    body += "3 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> endobj\n";
    body += "4 0 obj << /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >> endobj\n";
    body += objects + "trailer << /Root 1 0 R >>\n%%EOF\n";
    return QpdfMended(dir, name, body);
}

// One page of 612 x 792 points whose /Annots are the given objects; the
// form's /Fields are the ones named. Objects are numbered from 10 in the
// order given; "PAGE" in an object stands for the page's reference.
inline std::filesystem::path RawForm(const TempDir& dir, const std::string& name, const std::vector<std::string>& objects,
                 const std::vector<int>& annots, const std::vector<int>& fields, bool rotate90 = false) {
    auto refs = [](const std::vector<int>& v) {
        std::string s;
        for (int n : v) s += std::to_string(n) + " 0 R ";
        return s;
    };
    std::string body = "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + refs(fields) +
                       "] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 3 0 R >> >> >> >> endobj\n";
    body += "2 0 obj << /Type /Pages /Kids [4 0 R] /Count 1 >> endobj\n";
    body += "3 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> endobj\n";
    body += "4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " +
            std::string(rotate90 ? "/Rotate 90 " : "") + "/Annots [" + refs(annots) + "] >> endobj\n";
    body += "5 0 obj << /Length 0 >> stream\n\nendstream endobj\n";  // an empty appearance
    for (size_t i = 0; i < objects.size(); ++i) {
        std::string o = objects[i];
        for (size_t at; (at = o.find("PAGE")) != std::string::npos;) o.replace(at, 4, "4 0 R");
        body += std::to_string(10 + i) + " 0 obj " + o + " endobj\n";
    }
    body += "trailer << /Root 1 0 R >>\n%%EOF\n";
    return QpdfMended(dir, name, body);
}

// qpdf's fields (one entry per widget), as JSON objects.
inline std::vector<QJsonObject> QpdfFields(const std::filesystem::path& pdf) {
    const CommandResult r = run({"qpdf", "--json=2", "--json-key=acroform", pdf.string()});
    std::vector<QJsonObject> out;
    const QJsonArray fields =
        QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object()["acroform"].toObject()["fields"].toArray();
    for (const auto& f : fields) out.push_back(f.toObject());
    return out;
}

// A qpdf value as plain text: "u:" and "/" marks dropped, null empty.
inline std::string QpdfText(const QJsonValue& v) {
    if (!v.isString()) return {};
    std::string s = v.toString().toStdString();
    if (s.starts_with("u:")) return s.substr(2);
    if (s.starts_with("/")) return s.substr(1);
    return s;
}

struct TWordBox {
    std::string Text;
    double XMin, YMin, XMax, YMax;  // from the top of the page
};

inline std::vector<TWordBox> WordBoxes(const std::filesystem::path& pdf, int page = 1) {
    const std::string bbox =
        run({"pdftotext", "-f", std::to_string(page), "-l", std::to_string(page), "-bbox", pdf.string(), "-"}).out;
    std::vector<TWordBox> out;
    const std::regex word("xMin=\"([0-9.-]+)\" yMin=\"([0-9.-]+)\" xMax=\"([0-9.-]+)\" yMax=\"([0-9.-]+)\">([^<]*)<");
    for (auto it = std::sregex_iterator(bbox.begin(), bbox.end(), word); it != std::sregex_iterator(); ++it)
        out.push_back({(*it)[5].str(), PeerNumber((*it)[1].str()), PeerNumber((*it)[2].str()),
                       PeerNumber((*it)[3].str()), PeerNumber((*it)[4].str())});
    return out;
}

// A form shown in a viewer, with a page cache of the test's own: what the
// form widget tests share. The viewer goes before the cache.
class FormViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ORIVANT_REQUIRE_TOOL("qpdf");
        ReplacePDFCacheManager(dir_.path() / "cache")->Activate();
    }
    void TearDown() override {
        viewer_.reset();
        FreePDFCacheManager();
    }

    TempDir dir_;
    TqzPDFDocument doc_;
    std::unique_ptr<TqzPDFViewer> viewer_;
    int changes_ = 0;  // value events the viewer sent
};

}  // namespace orivant::test
