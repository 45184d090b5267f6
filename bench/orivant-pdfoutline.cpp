// Prints a document's outline as JSON, read through the document
// component's outline classes the way a host walks it:
//
//   orivant-pdfoutline IN [--password P]
//
// An array of items {"title", "page" (1-based, null when nothing
// resolves), "fit" (the destination's fit type, null without one),
// "open", "kids"}.

#include "BenchTool.h"
#include "qzCommon.h"
#include "qzCstPDFDoc.h"
#include "qzPDFOutline.h"

#include <array>
#include <cstdio>
#include <exception>
#include <string>

namespace {

constexpr std::array<const char*, 8> kFitNames = {"XYZ", "Fit", "FitH", "FitV", "FitR", "FitB", "FitBH", "FitBV"};

void Items(std::string& AOut, TqzPDFOutline* AFirst) {
    AOut += '[';
    for (TqzPDFOutline* item = AFirst; item; item = item->GetNext()) {
        if (item != AFirst) AOut += ',';
        AOut += "{\"title\":";
        JsonString(AOut, WideStrToUTF8(item->GetTitle()));
        TqzPDFDestination* dest = item->GetDestination();
        AOut += ",\"page\":";
        AOut += dest && dest->GetPageNo() > 0 ? std::to_string(dest->GetPageNo()) : "null";
        AOut += ",\"fit\":";
        // A destination that names no fit (an unresolved name) has none.
        const char* fit = nullptr;
        if (auto* goTo = dynamic_cast<TqzPDFGoToAction*>(item->GetAction()); goTo && dest)
            fit = kFitNames[static_cast<size_t>(goTo->GetDestinationType())];
        else if (dest && dest->GetEngineDestination()->GetDisplayOptions() != TqzPageDisplayOptions::None)
            fit = kFitNames[static_cast<size_t>(dest->GetDestinationType())];
        AOut += fit ? std::string("\"") + fit + "\"" : std::string("null");
        AOut += item->GetIsOpen() ? ",\"open\":true,\"kids\":" : ",\"open\":false,\"kids\":";
        Items(AOut, item->GetChild());
        AOut += '}';
    }
    AOut += ']';
}

}  // namespace

int main(int argc, char** argv) {
    std::string file, password;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--password" && i + 1 < argc) password = argv[++i];
        else if (file.empty()) file = a;
        else file.clear(), i = argc;
    }
    if (file.empty()) {
        std::fprintf(stderr, "usage: orivant-pdfoutline IN [--password P]\n");
        return 2;
    }
    try {
        TqzCustomPDFDocument doc;
        if (!doc.LoadFromFile(file, UTF8ToWideStr(password))) {
            std::fprintf(stderr, "%s: not loaded\n", file.c_str());
            return 1;
        }
        std::string out;
        TqzPDFOutline* root = doc.GetBookmarkRoot();
        Items(out, root ? root->GetChild() : nullptr);
        out += '\n';
        std::fwrite(out.data(), 1, out.size(), stdout);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(), e.what());
        return 1;
    }
    return 0;
}
