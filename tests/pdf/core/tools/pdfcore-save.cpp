// Saves a PDF through the base document alone: the writer tests' driver and
// the program the save is measured with against qpdf.
//   pdfcore-save IN OUT [--password P] [--incremental] [--touch N]
//                [--encrypt rc4-40|rc4-128|aes-128 USER OWNER]
// --touch marks object N changed (an incremental save then appends it).

#include "CryptSettings.h"
#include "PDBaseDoc.h"
#include "PDBaseExceptions.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

// Reads the options that follow the two paths, loads IN, applies the choices to the document and
// writes OUT. The choices are gathered first and put on the document after loading, since marking
// an object changed needs the object to be there. The exit code is 2 for a bad command line, 1
// when loading or saving throws a standard exception, and 0 otherwise.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: pdfcore-save IN OUT [--password P] [--incremental] [--touch N] "
                             "[--encrypt rc4-40|rc4-128|aes-128 USER OWNER]\n");
        return 2;
    }
    std::string password;
    bool incremental = false;
    long touch = -1;
    std::unique_ptr<TqzEncryptionSettings> settings;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        // An option takes its values only if enough arguments remain. With --password as the last
        // word, i + 1 equals argc, the test fails and the word ends up in the unknown-argument
        // branch.
        if (a == "--password" && i + 1 < argc) password = argv[++i];
        else if (a == "--incremental") incremental = true;
        else if (a == "--touch" && i + 1 < argc) touch = std::strtol(argv[++i], nullptr, 10);
        else if (a == "--encrypt" && i + 3 < argc) {
            settings = std::make_unique<TqzEncryptionSettings>();
            const std::string level = argv[++i];
            settings->SetLevel(level == "rc4-40"    ? TqzPDFEncryptionLevel::elRC4_40Bit
                               : level == "aes-128" ? TqzPDFEncryptionLevel::elAES_128Bit
                                                    : TqzPDFEncryptionLevel::elRC4_128Bit);
            settings->SetUserPassword(argv[++i]);
            settings->SetOwnerPassword(argv[++i]);
            settings->SetUserPermissions(TqzUserPermissions::All());
            settings->SetEnabled(true);
        } else {
            std::fprintf(stderr, "pdfcore-save: unknown argument %s\n", a.c_str());
            return 2;
        }
    }
    try {
        TqzPDBaseDoc doc;
        doc.LoadDocument(std::filesystem::path(argv[1]), password);
        // The second and third arguments are opposites, so exactly one of them is true in each
        // run.
        doc.SetSaveOptions("", incremental, !incremental, false, false, false, false, false, false);
        // The default of -1 skips this step, and so does a number for which GetObject returns
        // null.
        if (touch >= 0)
            if (TqzPDBaseObject* o = doc.GetObject(static_cast<uint32_t>(touch))) o->SetIsChanged(true);
        if (settings) doc.SetUserEncryptionSettings(std::move(settings));
        doc.SaveDocument(std::string_view(argv[2]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pdfcore-save: %s\n", e.what());
        return 1;
    }
    return 0;
}
