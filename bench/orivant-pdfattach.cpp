// Saves every embedded file and file attachment of a PDF into a folder
// through the document component, as `pdfdetach -saveall -o DIR` does, and
// prints how many files were written.
//
//   orivant-pdfattach IN DIR [--password P]

#include "BenchTool.h"
#include "qzCommon.h"
#include "qzExPDFDoc.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    std::string file, dir, password;
    bool bad = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--password" && i + 1 < argc) password = argv[++i];
        else if (file.empty()) file = a;
        else if (dir.empty()) dir = a;
        else bad = true;
    }
    if (bad || file.empty() || dir.empty()) {
        std::fprintf(stderr, "usage: orivant-pdfattach IN DIR [--password P]\n");
        return 2;
    }
    try {
        TqzExPDFDocument doc;
        if (!doc.LoadFromFile(file, UTF8ToWideStr(password))) return FailLine("orivant-pdfattach", file + ": not loaded");
        std::printf("%d files written\n", doc.SaveFileAttachmentTo(dir));
    } catch (const std::exception& e) {
        return FailLine("orivant-pdfattach", file + ": " + e.what());
    }
    return 0;
}
