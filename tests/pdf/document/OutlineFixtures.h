#pragma once
// Fixtures and references for the navigation tests: a PDF with every kind
// of action and a small outline made by ps2pdf from pdfmark, qpdf's view of
// an outline as a plain tree, and a check of an outline's links and counts
// as they stand in the dictionaries.

#include "PDArray.h"
#include "PDDictionary.h"
#include "PDInteger.h"
#include "PDNumber.h"
#include "TestSupport.h"

#include <QByteArray>
#include <functional>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace orivant::test::outline {

// Three pages; outline items for every action kind (unknown ones too), then
// a closed parent with two children.
inline const char* kActionsPs = R"PS(%!PS
/Helvetica findfont 12 scalefont setfont
72 700 moveto (Page one) show showpage
72 700 moveto (Page two) show showpage
72 700 moveto (Page three) show showpage
[/Title (GoTo XYZ) /Page 2 /View [/XYZ 10 700 1.5] /OUT pdfmark
[/Title (GoTo FitR) /Page 3 /View [/FitR 10 20 300 400] /OUT pdfmark
[/Title (Remote) /Action /GoToR /File (other.pdf) /Page 4 /View [/Fit] /OUT pdfmark
[/Title (Launch) /Action << /Subtype /Launch /F (app.exe) /Win << /F (app.exe) /P (-x) /D (C:\\tmp) /O (print) >> /NewWindow true >> /OUT pdfmark
[/Title (URI) /Action << /Subtype /URI /URI (http://example.com/a?b=1) /IsMap true >> /OUT pdfmark
[/Title (Script) /Action << /Subtype /JavaScript /JS (app.alert\(1\);) >> /OUT pdfmark
[/Title (Named) /Action << /Subtype /Named /N /NextPage >> /OUT pdfmark
[/Title (Submit) /Action << /Subtype /SubmitForm /F << /FS /URL /F (http://example.com/submit) >> /Flags 4 >> /OUT pdfmark
[/Title (Reset) /Action << /Subtype /ResetForm /Flags 0 >> /OUT pdfmark
[/Title (Embedded) /Action << /Subtype /GoToE /F (doc.pdf) /NewWindow false /T << /R /C /N (att) >> /D [0 /Fit] >> /OUT pdfmark
[/Title (Import) /Action << /Subtype /ImportData /F (data.fdf) >> /OUT pdfmark
[/Title (Hide) /Action << /Subtype /Hide /T (field) >> /OUT pdfmark
[/Title (Thread) /Action << /Subtype /Thread /D 0 >> /OUT pdfmark
[/Title (Sound) /Action << /Subtype /Sound >> /OUT pdfmark
[/Title (Movie) /Action << /Subtype /Movie /T (m) >> /OUT pdfmark
[/Title (Rendition) /Action << /Subtype /Rendition /OP 0 >> /OUT pdfmark
[/Title (Trans) /Action << /Subtype /Trans >> /OUT pdfmark
[/Title (3D) /Action << /Subtype /GoTo3DView /V 0 >> /OUT pdfmark
[/Title (OCG) /Action << /Subtype /SetOCGState /State [] >> /OUT pdfmark
[/Title (Unknown) /Action << /Subtype /Teleport >> /OUT pdfmark
[/Title (Parent) /Count -2 /Page 1 /View [/FitH 500] /OUT pdfmark
[/Title (Child A) /Page 2 /View [/FitV 30] /OUT pdfmark
[/Title (Child B) /Page 3 /View [/FitB] /OUT pdfmark
)PS";

// Writes the pdfmark fixture into ADir; empty when ps2pdf failed.
inline std::filesystem::path makeActionsPdf(const std::filesystem::path& ADir) {
    writeFile(ADir / "actions.ps", kActionsPs);
    const auto pdf = ADir / "actions.pdf";
    run({"ps2pdf", (ADir / "actions.ps").string(), pdf.string()});
    return std::filesystem::exists(pdf) ? pdf : std::filesystem::path();
}

// One item as qpdf (or we) see it: title as UTF-8, 1-based page or 0.
struct Item {
    std::string title;
    int page = 0;
    bool open = true;
    std::vector<Item> kids;
    bool operator==(const Item&) const = default;
};

inline std::string show(const std::vector<Item>& AItems, int ADepth = 0) {
    std::string out;
    for (const auto& i : AItems)
        out += std::string(ADepth * 2, ' ') + i.title + " p" + std::to_string(i.page) + (i.open ? "" : " closed") +
               "\n" + show(i.kids, ADepth + 1);
    return out;
}

// The object numbers of the pages in order, from qpdf.
inline std::vector<std::string> qpdfPageRefs(const std::filesystem::path& AFile, const std::string& APassword = {}) {
    std::vector<std::string> args = {"qpdf", "--json=2", "--json-key=pages"};
    if (!APassword.empty()) args.push_back("--password=" + APassword);
    args.push_back(AFile.string());
    const auto json = QJsonDocument::fromJson(QByteArray::fromStdString(run(args).out)).object();
    std::vector<std::string> refs;
    for (const auto& p : json.value("pages").toArray()) refs.push_back(p.toObject().value("object").toString().toStdString());
    return refs;
}

// qpdf's outline: pages from "destpageposfrom1", else (for a /GoTo action)
// from the page the action's /D array names.
inline std::vector<Item> qpdfOutline(const std::filesystem::path& AFile, const std::string& APassword = {}) {
    std::vector<std::string> args = {"qpdf", "--json=2", "--json-key=outlines"};
    if (!APassword.empty()) args.push_back("--password=" + APassword);
    args.push_back(AFile.string());
    const auto json = QJsonDocument::fromJson(QByteArray::fromStdString(run(args).out)).object();
    const auto refs = qpdfPageRefs(AFile, APassword);
    std::function<std::vector<Item>(const QJsonArray&)> walk = [&](const QJsonArray& AArray) {
        std::vector<Item> out;
        for (const auto& v : AArray) {
            const auto o = v.toObject();
            Item item;
            item.title = o.value("title").toString().toStdString();
            item.open = o.value("open").toBool();
            item.page = o.value("destpageposfrom1").toInt(0);
            const auto dest = o.value("dest");
            if (!item.page && dest.isObject()) {
                const auto d = dest.toObject().value("/D").toArray();
                if (!d.isEmpty())
                    for (size_t p = 0; p < refs.size(); ++p)
                        if (refs[p] == d.at(0).toString().toStdString()) item.page = static_cast<int>(p + 1);
            }
            item.kids = walk(o.value("kids").toArray());
            out.push_back(std::move(item));
        }
        return out;
    };
    return walk(json.value("outlines").toArray());
}

// Walks an outline's dictionaries from ARoot and checks that every link
// agrees: /First and /Last are the ends of the /Next chain, /Prev mirrors
// /Next, /Parent names the holder, and /Count is what the standard says
// for the open state. Returns the problems found, empty when sound.
inline std::string checkLinks(TqzPDDictionary* ARoot) {
    std::string problems;
    std::set<const void*> seen;
    // Visible descendants of an open item (what its /Count must be).
    std::function<int(TqzPDDictionary*, bool, int)> walk = [&](TqzPDDictionary* AHolder, bool AIsRoot,
                                                               int ADepth) -> int {
        if (ADepth > 100) return problems += "too deep\n", 0;
        TqzPDBaseObject* first = AHolder->LookUp("First");
        TqzPDBaseObject* lastRef = AHolder->LookUp("Last");
        int visible = 0, kids = 0;
        TqzPDDictionary* prev = nullptr;
        for (TqzPDBaseObject* at = first; at; at = static_cast<TqzPDDictionary*>(at)->LookUp("Next")) {
            if (!at->IsDict() || !seen.insert(at).second) return problems += "loop or not a dictionary\n", 0;
            auto* item = static_cast<TqzPDDictionary*>(at);
            ++kids;
            if (item->LookUp("Parent") != AHolder) problems += "wrong /Parent\n";
            if (item->LookUp("Prev") != prev) problems += "wrong /Prev\n";
            int32_t count = 0;
            const bool hasCount = PDIntegerValue(item->LookUp("Count"), count);
            const int below = walk(item, false, ADepth + 1);
            if (below > 0 && (!hasCount || (count != below && count != -below)))
                problems += "wrong /Count " + std::to_string(count) + " for " + std::to_string(below) + "\n";
            if (below == 0 && hasCount && count != 0) problems += "/Count without kids\n";
            visible += 1 + (count > 0 ? below : 0);
            prev = item;
        }
        if (lastRef != prev) problems += "wrong /Last\n";
        if (!kids && first) problems += "dangling /First\n";
        if (AIsRoot) {
            int32_t count = 0;
            PDIntegerValue(AHolder->LookUp("Count"), count);
            if (count != visible) problems += "root /Count " + std::to_string(count) + " for " + std::to_string(visible) + "\n";
        }
        return visible;
    };
    walk(ARoot, true, 0);
    return problems;
}

}  // namespace orivant::test::outline
