// Opens a document and reads every page's media box through the page tree,
// the way the viewer lays a document out. Prints the page count (what
// `qpdf --show-npages` prints for a sound file) and the sum of the page
// areas in square points, so the boxes were really read.
//
//   orivant-pagetree FILE [--password P]

#include "PDDocument.h"
#include "PDPage.h"
#include "PDRect.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    std::string file, password;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--password" && i + 1 < argc) password = argv[++i];
        else if (file.empty()) file = a;
        else {
            std::fprintf(stderr, "usage: orivant-pagetree FILE [--password P]\n");
            return 2;
        }
    }
    if (file.empty()) {
        std::fprintf(stderr, "usage: orivant-pagetree FILE [--password P]\n");
        return 2;
    }
    try {
        TqzPDDocument doc;
        if (!password.empty()) doc.Authorize(TqzPDPermissions{}, password);
        doc.LoadDocument(file);
        const int count = doc.PageCount();
        double area = 0;
        for (int n = 1; n <= count; ++n)
            if (TqzPDRect* box = doc.GetPage(n)->GetMediabox())
                area += std::abs((box->GetRight() - box->GetLeft()) * (box->GetBottom() - box->GetTop()));
        std::printf("%d\n", count);
        std::fprintf(stderr, "area %.0f\n", area);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(), e.what());
        return 1;
    }
    return 0;
}
