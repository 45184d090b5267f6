#pragma once
// Test helpers for the text devices: a page's lines through the search or
// text-export device, word-bag F1 and word order against a peer's text
// (after Unicode NFKC, words being runs of letters and digits, as
// bench/textcmp cuts them: a combining mark left over, an accent on a
// letter Unicode has no precomposed form for, parts words as the spacing
// accent a peer may write in its place does), pdftotext's reading text
// without its bidi controls, and word boxes from pdftotext -bbox.

#include "MiniPdf.h"
#include "OpenDocument.h"
#include "PDSearchDev.h"
#include "PDTextExportDev.h"
#include "qzWidestrings.h"
#include "TestSupport.h"

#include <QRectF>
#include <QString>

#include <algorithm>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace orivant::test {

struct PageLines {
    std::unique_ptr<TqzWideStringList> List = std::make_unique<TqzWideStringList>(true);
    std::vector<std::u16string> Texts;
    const TqzLine* Line(size_t I) const { return dynamic_cast<const TqzLine*>(List->qzGetObject(int32_t(I))); }
};

// Page APage (1-based) at 72 dpi through the search device (AExport false)
// or the text-export device in formatting mode.
inline PageLines RenderPageText(const std::filesystem::path& AFile, int APage, bool AExport,
                                std::string_view APassword = {}) {
    PageLines out;
    auto doc = OpenDocument(AFile, APassword);
    {
        std::unique_ptr<TqzSearchDevice> device;
        if (AExport) device = std::make_unique<TqzTextExport>(out.List.get(), true);
        else device = std::make_unique<TqzSearchDevice>(out.List.get());
        RenderPage(*doc, APage, *device, 72);
    }
    for (int32_t i = 0; i < out.List->GetCount(); ++i) out.Texts.push_back(out.List->Get(i));
    return out;
}

inline QString Q(const std::u16string& S) { return QString::fromUtf16(S.data(), qsizetype(S.size())); }

// The page's lines, each ended by a line feed.
inline QString Joined(const PageLines& ALines) {
    QString all;
    for (const std::u16string& t : ALines.Texts) all += Q(t) + u'\n';
    return all;
}

inline const std::string kHelveticaResources =
    "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";

// A one-page file (500 x 200) of the content, written into ADir.
inline std::filesystem::path WriteOnePage(const TempDir& ADir, const std::string& AContent,
                                          const std::string& AResources = kHelveticaResources,
                                          const std::vector<std::string>& AMore = {}) {
    const std::filesystem::path file = ADir / "page.pdf";
    writeFile(file, onePagePdf("[0 0 500 200]", AResources, AContent, "", AMore));
    return file;
}

// The text without the bidi controls pdftotext writes where the direction
// changes (as bench/textcmp: each parts words as a space does).
inline QString WithoutBidiMarks(QString AText) {
    static const QString marks = QString::fromUtf16(u"\u200E\u200F\u202A\u202B\u202C\u202D\u202E\u2066\u2067\u2068\u2069");
    for (QChar m : marks) AText.replace(m, u' ');
    return AText;
}

// pdftotext's text in its reading order (no -layout), bidi controls dropped.
inline QString PeerReadingText(const std::filesystem::path& AFile) {
    return WithoutBidiMarks(QString::fromStdString(run({"pdftotext", "-f", "1", "-l", "1", AFile.string(), "-"}).out));
}

// The letters of a text, sorted, spaces left out.
inline std::u16string Letters(const QString& AText) {
    std::u16string out;
    for (QChar c : AText)
        if (!c.isSpace()) out.push_back(c.unicode());
    std::sort(out.begin(), out.end());
    return out;
}

inline std::vector<QString> Words(const QString& AText) {
    const QString t = AText.normalized(QString::NormalizationForm_KC);
    std::vector<QString> words;
    QString cur;
    for (QChar c : t) {
        if (c.isLetterOrNumber() || c == u'_') {
            cur += c;
        } else if (!cur.isEmpty()) {
            words.push_back(cur);
            cur.clear();
        }
    }
    if (!cur.isEmpty()) words.push_back(cur);
    return words;
}

struct TextScore {
    double F1 = 0, Order = 0;
    size_t PeerWords = 0;
};

inline size_t LcsLength(const std::vector<QString>& A, const std::vector<QString>& B) {
    std::vector<size_t> prev(B.size() + 1, 0), cur(B.size() + 1, 0);
    for (const QString& a : A) {
        for (size_t j = 1; j <= B.size(); ++j)
            cur[j] = a == B[j - 1] ? prev[j - 1] + 1 : std::max(prev[j], cur[j - 1]);
        std::swap(prev, cur);
    }
    return prev[B.size()];
}

inline TextScore CompareWords(const QString& AOurs, const QString& APeer) {
    const std::vector<QString> ours = Words(AOurs), peer = Words(APeer);
    TextScore s;
    s.PeerWords = peer.size();
    if (ours.empty() && peer.empty()) return {1, 1, 0};
    std::map<QString, long> bag;
    for (const QString& w : peer) ++bag[w];
    size_t common = 0;
    for (const QString& w : ours)
        if (auto it = bag.find(w); it != bag.end() && it->second > 0) --it->second, ++common;
    if (!common) return s;
    const double p = double(common) / double(ours.size()), r = double(common) / double(peer.size());
    s.F1 = 2 * p * r / (p + r);
    s.Order = double(LcsLength(ours, peer)) / double(common);
    return s;
}

struct PeerWord {
    QString Text;
    QRectF Box;
};

// pdftotext -bbox words of one page, in points, y down.
inline std::vector<PeerWord> PeerWordBoxes(const std::filesystem::path& AFile, int APage) {
    const auto r = run({"pdftotext", "-bbox", "-f", std::to_string(APage), "-l", std::to_string(APage),
                        AFile.string(), "-"});
    std::vector<PeerWord> out;
    static const std::regex word(
        R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), word); it != std::sregex_iterator(); ++it) {
        const auto& m = *it;
        const double x0 = std::stod(m[1]), y0 = std::stod(m[2]), x1 = std::stod(m[3]), y1 = std::stod(m[4]);
        QString text = QString::fromStdString(m[5]).replace("&amp;", "&").replace("&lt;", "<").replace("&gt;", ">");
        out.push_back({text.normalized(QString::NormalizationForm_KC), QRectF(QPointF(x0, y0), QPointF(x1, y1))});
    }
    return out;
}

inline double IoU(const QRectF& A, const QRectF& B) {
    const QRectF i = A.intersected(B);
    if (i.isEmpty()) return 0;
    const double inter = i.width() * i.height();
    return inter / (A.width() * A.height() + B.width() * B.height() - inter);
}

}  // namespace orivant::test
