// Saves a document through the document component's save core, the way
// the program saves: in full or as an incremental update, with changed
// document information or new encryption, optionally with the installed
// font files of TrueType fonts the document names without carrying them
// embedded; or writes the blank one-page document.
//
//   orivant-pdfsave IN OUT [--password P] [--incremental] [--info KEY=VALUE]... [--embed-truetype]
//                   [--encrypt rc4-40|rc4-128|aes-128 --user U --owner O [--permissions N]]
//   orivant-pdfsave --blank OUT
//
// Exit 0 on success; otherwise one line on stderr and a non-zero exit, with
// OUT absent or as it was.

#include "BenchTool.h"
#include "PDDocument.h"
#include "PDRect.h"
#include "PlatformStream.h"
#include "qzCommon.h"
#include "qzCstPDFDoc.h"
#include "qzPDFInfo.h"

#include <QCoreApplication>

#include <charconv>
#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace {
constexpr const char* kUsage =
    "usage: orivant-pdfsave IN OUT [--password P] [--incremental] [--info KEY=VALUE]... [--embed-truetype]\n"
    "                       [--encrypt rc4-40|rc4-128|aes-128 --user U --owner O [--permissions N]]\n"
    "       orivant-pdfsave --blank OUT\n";

// Parse fills this and main reads it only when Parse returned true, so after a refusal it may be
// half filled.
struct TOptions {
    // An empty encrypt means no encryption was asked for; main tests that string, not a separate
    // flag.
    std::string in, out, password, encrypt, user, owner;
    // hasUser and hasOwner record that the option was given, because an empty password is a legal
    // value and could not be told from a missing one.
    bool blank = false, incremental = false, hasUser = false, hasOwner = false, embedTrueType = false;
    // All eight bits set unless --permissions is given; main narrows it to one byte.
    int permissions = 0xFF;
    // Kept in command-line order, repeated keys included, and applied in that order by main.
    std::vector<std::pair<std::string, std::string>> info;
};

int Fail(std::string AMessage) { return FailLine("orivant-pdfsave", std::move(AMessage)); }

// Works in two passes: the loop only collects options, then the checks below it judge which
// combinations go together, so options and file names may come in any order. On false, AError
// holds the message.
bool Parse(int argc, char** argv, TOptions& o, std::string& AError) {
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument whatever it looks like and moves i past it, so "--password
        // --blank" makes "--blank" the password.
        auto value = [&](std::string& AInto) {
            // The comma sets AError first and then yields false; the other refusals below use the
            // same form.
            if (i + 1 >= argc) return AError = a + " needs a value", false;
            AInto = argv[++i];
            return true;
        };
        if (a == "--blank") o.blank = true;
        else if (a == "--incremental") o.incremental = true;
        else if (a == "--embed-truetype") o.embedTrueType = true;
        else if (a == "--password") { if (!value(o.password)) return false; }
        else if (a == "--encrypt") { if (!value(o.encrypt)) return false; }
        else if (a == "--user") { if (!value(o.user)) return false; o.hasUser = true; }
        else if (a == "--owner") { if (!value(o.owner)) return false; o.hasOwner = true; }
        else if (a == "--permissions") {
            std::string n;
            if (!value(n)) return false;
            auto [p, ec] = std::from_chars(n.data(), n.data() + n.size(), o.permissions);
            // The whole text must be consumed: "12x" stops at x and is refused, empty text fails
            // in ec, and "300" parses but falls to the range test.
            if (ec != std::errc() || p != n.data() + n.size() || o.permissions < 0 || o.permissions > 255)
                return AError = "--permissions takes a number from 0 to 255", false;
        } else if (a == "--info") {
            std::string kv;
            if (!value(kv)) return false;
            // Splits at the first '=', so "Title=a=b" stores "a=b" and "Title=" stores an empty
            // text. A bare "Title" passes the key comparison and is refused only by the npos test.
            const size_t eq = kv.find('=');
            const std::string key = kv.substr(0, eq);
            if (eq == std::string::npos || (key != "Title" && key != "Author" && key != "Subject" &&
                                            key != "Keywords" && key != "Creator"))
                return AError = "--info takes Title, Author, Subject, Keywords or Creator as KEY=VALUE", false;
            o.info.emplace_back(key, kv.substr(eq + 1));
        } else if (a.starts_with("--")) {
            return AError = "unknown option " + a, false;
        } else {
            files.push_back(a);
        }
    }
    if (o.blank) {
        // The single name is the output, so it must not fall through to the IN and OUT assignment
        // below.
        if (files.size() != 1 || o.incremental || o.embedTrueType || !o.info.empty() || !o.encrypt.empty())
            return AError = "--blank takes only OUT", false;
        o.out = files[0];
        return true;
    }
    if (files.size() != 2) return AError = "IN and OUT are needed", false;
    o.in = files[0];
    o.out = files[1];
    if (!o.encrypt.empty()) {
        if (o.encrypt != "rc4-40" && o.encrypt != "rc4-128" && o.encrypt != "aes-128")
            return AError = "--encrypt takes rc4-40, rc4-128 or aes-128", false;
        if (!o.hasUser || !o.hasOwner) return AError = "--encrypt needs --user and --owner", false;
    } else if (o.hasUser || o.hasOwner) {
        return AError = "--user and --owner go with --encrypt", false;
    }
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    TOptions o;
    std::string error;
    if (!Parse(argc, argv, o, error)) {
        std::fprintf(stderr, "orivant-pdfsave: %s (see the usage without arguments)\n", error.c_str());
        return 2;
    }
    // Built after Parse because Qt may take arguments it knows out of argc and argv.
    QCoreApplication app(argc, argv);
    try {
        TqzCustomPDFDocument doc;
        if (o.blank) {
            TqzPlatformMemoryStream skeleton(TqzPDDocument::BlankDocumentText());
            doc.LoadFromStream(skeleton);
            // 612 by 792 points is 8.5 by 11 inches at 72 points to the inch.
            doc.GetPDDoc()->NewDocument(TqzPDRect(0, 0, 612, 792));
            doc.SaveToFile(o.out, false, false);
            return 0;
        }
        // A false return and an exception are both reported under the input's name, the latter by
        // the catch below.
        if (!doc.LoadFromFile(o.in, UTF8ToWideStr(o.password))) return Fail(o.in + ": not opened");
        for (const auto& [key, value] : o.info) {
            TqzPDFInfo& info = *doc.GetDocInfo();
            const std::u16string text = UTF8ToWideStr(value);
            // The last else stands for Creator because Parse lets no other key through; a key
            // added there needs its own branch here, or it would overwrite Creator.
            if (key == "Title") info.SetTitle(text);
            else if (key == "Author") info.SetAuthor(text);
            else if (key == "Subject") info.SetSubject(text);
            else if (key == "Keywords") info.SetKeywords(text);
            else info.SetCreator(text);
        }
        if (!o.encrypt.empty()) {
            TqzPDFEncryptionSettings& enc = doc.GetEncryption();
            enc.SetEnabled(true);
            // rc4-128 and aes-128 share the 128-bit level; only the AES switch below tells them
            // apart.
            enc.SetLevel(o.encrypt == "rc4-40" ? qzCrypt::TqzPDFEncryptionLevel::el40bit
                                               : qzCrypt::TqzPDFEncryptionLevel::el128bit);
            doc.SetEncryptWithAES(o.encrypt == "aes-128");
            enc.SetUserPassword(UTF8ToWideStr(o.user));
            enc.SetOwnerPassword(UTF8ToWideStr(o.owner));
            // The cast loses nothing, since Parse holds the number to 0 to 255.
            enc.SetUserPermissions(TqzUserPermissions::FromByte(static_cast<uint8_t>(o.permissions)));
        }
        // Must come before the save, so that the fonts are part of what is written.
        if (o.embedTrueType) doc.GetPDDoc()->EmbedUsedTrueTypeFonts({}, 0, TqzPDFFontEmbeddingType::etFull);
        doc.SaveToFile(o.out, o.incremental, false);
    } catch (const std::exception& e) {
        // With --blank there is no input, so the message names the output instead.
        return Fail(o.blank ? o.out + ": " + e.what() : o.in + ": " + e.what());
    }
    return 0;
}
