// The base document: loading, passwords and the file key, decryption of
// strings and streams, permissions against qpdf, and its document parts.
#include "EncryptedFixture.h"
#include "PDBaseExceptions.h"
#include "PDFBuilder.h"
#include "PDIndirectRef.h"
#include "PDXRef.h"

#include <gtest/gtest.h>

#include <regex>

namespace t = orivant::test;
namespace sec = orivant::test::security;
using namespace orivant::test::pdf;
using T = TqzUserPermissionsType;

namespace {

// GetDocInfo makes a dictionary when the file has none, so this call can change the document.
TqzPDDictionary* infoOf(TqzPDBaseDoc& doc) { return doc.GetDocInfo(); }

std::string stringValue(TqzPDBaseObject* o) {
    auto* s = dynamic_cast<TqzPDString*>(o);
    return s ? s->GetString() : "<none>";
}

TEST(PDBaseDoc, UnencryptedFileIgnoresThePassword) {
    PdfBuilder b;
    b.objects[1] = kCatalog;
    b.objects[2] = kPages;
    // The password is dropped, not kept: GetPassword must be empty, so that nothing later takes
    // the file for a protected one.
    auto doc = loadBytes(b.build(), "anything");
    EXPECT_FALSE(doc->GetIsEncrypted());
    EXPECT_EQ(doc->GetPassword(), "");
    EXPECT_EQ(doc->GetDocRoot()->GetObjNumber(), 1u);
    EXPECT_EQ(doc->GetEncrypt(), nullptr);
    EXPECT_EQ(doc->GetObject(3), nullptr);
}

TEST(PDBaseDoc, CatalogAndInformationDictionary) {
    PdfBuilder b;
    b.objects[1] = "<< /Type /Catalog >>";
    b.objects[2] = kPages;
    // The macro covers both the load and GetDocRoot, so the test does not fix which of the two
    // throws. A catalog without /Pages and a root that is no dictionary give different exceptions.
    EXPECT_THROW(loadBytes(b.build())->GetDocRoot(), ExNoPageTreeObj);
    b.objects[1] = "[1 2]";
    EXPECT_THROW(loadBytes(b.build())->GetDocRoot(), ExBadRootObj);

    b.objects[1] = kCatalog;
    b.trailerExtra = "/Prev 0";
    auto doc = loadBytes(b.build());
    // No /Info: one is made with the next free number and our producer.
    TqzPDDictionary* info = infoOf(*doc);
    ASSERT_NE(info, nullptr);
    // Objects 1 and 2 are taken, so the new dictionary gets 3. The object lookup, the trailer
    // reference and the last number in the cross-reference table must all agree on it, or a save
    // would lose the entry or hand out its number twice.
    EXPECT_EQ(info->GetObjNumber(), 3u);
    EXPECT_EQ(stringValue(info->LookUp("Producer")), TqzPDBaseDoc::kProducer);
    EXPECT_EQ(doc->GetObject(3), info);
    EXPECT_EQ(describe(doc->GetTrailer()->LookupRefObj("Info")), "ref:3/0");
    EXPECT_EQ(doc->GetReader()->GetXRef()->GetLastObjectNumber(), 3u);

    // /Prev goes from the loaded trailer as soon as the options are set, before any save takes
    // place.
    doc->SetSaveOptions("", false, true, false, false, false, false, false, false);
    EXPECT_EQ(doc->GetTrailer()->LookupRefObj("Prev"), nullptr);

    // A hex creation date becomes a literal string.
    PdfBuilder c;
    c.objects[1] = kCatalog;
    c.objects[2] = kPages;
    // The hex digits 44 3A 32 30 32 30 spell D:2020.
    c.objects[3] = "<< /CreationDate <443A32303230> >>";
    c.trailerExtra = "/Info 3 0 R /ID [<00112233445566778899aabbccddeeff> (literal)]";
    auto doc2 = loadBytes(c.build());
    EXPECT_EQ(describe(doc2->GetDocInfo()->LookUp("CreationDate")), "s:D:2020");
    std::string instance, permanent;
    doc2->GetDocID(instance, permanent);
    // A hex ID string is returned as its digits and a literal one as its text. SetDocID takes
    // digits and stores both values as hex strings.
    EXPECT_EQ(instance, "00112233445566778899aabbccddeeff");
    EXPECT_EQ(permanent, "literal");
    doc2->SetDocID("AA", "BB");
    EXPECT_EQ(describe(doc2->GetTrailer()->LookUp("ID")), "[h:AA h:BB]");
}

TEST(PDBaseDoc, LinearizationDictionaryIsFoundAtTheStartOnly) {
    PdfBuilder b;
    b.objects[1] = kCatalog;
    b.objects[2] = kPages;
    EXPECT_EQ(loadBytes(b.build())->GetLinearized(), nullptr);
    PdfBuilder l;
    l.objects[1] = kCatalog;
    l.objects[2] = kPages;
    // Object 9 is written as part of the header text, ahead of the objects the builder adds, which
    // puts the dictionary where a linearized file has it.
    l.header = "%PDF-1.4\n9 0 obj << /Linearized 1 /L 100 >> endobj\n";
    auto doc = loadBytes(l.build());
    ASSERT_NE(doc->GetLinearized(), nullptr);
    EXPECT_EQ(describe(doc->GetLinearized()->LookUp("Linearized")), "i:1");
}

// One way to encrypt with qpdf: the key length in bits, further options, and the level the loaded
// document must report for them. The first option, if there is one, also labels the trace.
struct Level {
    std::string bits;
    std::vector<std::string> extra;
    TqzPDFEncryptionLevel level;
};

const Level kLevels[] = {
    {"40", {}, TqzPDFEncryptionLevel::elRC4_40Bit},
    {"128", {"--use-aes=n"}, TqzPDFEncryptionLevel::elRC4_128Bit},
    {"128", {"--use-aes=y"}, TqzPDFEncryptionLevel::elAES_128Bit},
};

TEST(PDBaseDoc, EncryptedFilesDecryptWithEitherPassword) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    t::TempDir dir;
    int n = 0;
    for (const auto& level : kLevels) {
        SCOPED_TRACE(level.bits + (level.extra.empty() ? "" : " " + level.extra[0]));
        const auto e = sec::makeEncrypted(dir, "e" + std::to_string(n++) + ".pdf", "user", "owner", level.bits, level.extra);
        // Encryption covers strings and stream data but not dictionary keys, so the objects can
        // still be found by searching the encrypted file for a key.
        const int infoNum = sec::objectHolding(e, "/Title");
        const int contentNum = sec::objectHolding(e, "/Length");
        for (const std::string password : {"user", "owner"}) {
            // A new document for each password, so nothing from the user opening can help the
            // owner opening.
            TqzPDBaseDoc doc;
            doc.LoadDocument(e.file, password);
            EXPECT_TRUE(doc.GetIsEncrypted());
            EXPECT_EQ(doc.GetIsOwner(), password == "owner");
            EXPECT_EQ(doc.GetPassword(), password);
            EXPECT_EQ(doc.GetEncryptSettings()->GetLevel(), level.level);
            // Fetched by number and not through GetDocInfo, so this checks the decryption in the
            // general object lookup.
            auto* info = dynamic_cast<TqzPDDictionary*>(doc.GetObject(static_cast<uint32_t>(infoNum)));
            ASSERT_NE(info, nullptr);
            EXPECT_EQ(stringValue(info->LookUp("Title")), sec::kTitle);
            EXPECT_EQ(stringValue(info->LookUp("Author")), sec::kAuthor);
            EXPECT_EQ(streamData(doc.GetObject(static_cast<uint32_t>(contentNum))), sec::kContent);
            // The encryption dictionary itself is read as it is.
            EXPECT_EQ(stringValue(doc.GetEncrypt()->LookUp("O")), sec::tohex(e.O));
            const TqzEncryptionSettings* user = doc.GetUserEncryptionSettings();
            ASSERT_NE(user, nullptr);
            EXPECT_EQ(user->GetUserPassword(), "user");
            // An owner opening knows the owner password; a user opening gets
            // a fresh one and keeps the document's /O, so a save keeps the
            // real owner password working.
            if (password == "owner") {
                // The user password is known in both cases, checked above: an owner opening
                // recovers it as well, although only "owner" was given.
                EXPECT_EQ(user->GetOwnerPassword(), "owner");
            } else {
                // The generated password is a fixed word and 15 to 24 digits. regex_match has to
                // cover the whole string, so anything before or after them fails.
                EXPECT_TRUE(std::regex_match(user->GetOwnerPassword(), std::regex("Pendrake[0-9]{15,24}")))
                    << user->GetOwnerPassword();
            }
            // Both accessors must give the /O bytes of the file, whichever password opened it. A
            // key computed from the generated password would lock out the holder of the real one.
            EXPECT_EQ(user->GetOwnerKey(), e.O);
            EXPECT_EQ(user->KeptOwnerKey(), e.O);
            // One file key for the document, the one qpdf derives.
            EXPECT_EQ(sec::tohex(doc.GetEncryptSettings()->GetFileKey()), sec::qpdfKey(e, password));
        }
        // A wrong password leaves nothing loaded (objects would read
        // undecrypted), also in a document that held a file before.
        TqzPDBaseDoc wrong;
        // The good load comes first so that there is something to forget; the failed load must
        // then clear it all.
        wrong.LoadDocument(e.file, "user");
        EXPECT_THROW(wrong.LoadDocument(e.file, "nope"), ExInvalidPassword);
        EXPECT_EQ(wrong.GetUserEncryptionSettings(), nullptr);
        EXPECT_FALSE(wrong.GetIsEncrypted());
        EXPECT_EQ(wrong.GetReader(), nullptr);
        EXPECT_EQ(wrong.GetTrailer(), nullptr);
        EXPECT_EQ(wrong.GetEncrypt(), nullptr);
        EXPECT_EQ(wrong.GetObject(static_cast<uint32_t>(infoNum)), nullptr);
        // With no trailer left there is no root to look up, so this throws where the other
        // accessors return null or false.
        EXPECT_THROW(wrong.GetDocRoot(), ExBadRootObj);
    }
}

// With /V 4 the crypt filter gives the cipher and its key length; the
// top-level /Length is optional there (and meant for /V 2 and 3), so a file
// without it, or with a stray 40 in it, is read at 128 bits as every peer
// reads it.
TEST(PDBaseDoc, CryptFilterGivesTheKeyLengthAtV4) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    t::TempDir dir;
    const struct {
        std::string name;
        std::vector<std::string> extra;
        TqzPDFEncryptionLevel level;
    } ciphers[] = {
        {"aes", {"--use-aes=y"}, TqzPDFEncryptionLevel::elAES_128Bit},
        {"rc4", {"--use-aes=n", "--force-V4"}, TqzPDFEncryptionLevel::elRC4_128Bit},
    };
    // Each text overwrites exactly as many bytes as it has itself, padded with spaces, so the file
    // keeps its length and the cross-reference offsets stay valid.
    const std::pair<std::string, std::string> lengths[] = {{"none", "/Standard            "},
                                                            {"forty", "/Standard /Length  40"}};
    for (const auto& c : ciphers) {
        const auto e = sec::makeEncrypted(dir, c.name + ".pdf", "user", "owner", "128", c.extra);
        // The premise of the test: without a crypt filter the top-level /Length would be the one
        // that counts. For RC4 it takes --force-V4 to get there.
        ASSERT_EQ(e.V, 4);
        const int infoNum = sec::objectHolding(e, "/Title");
        for (const auto& [label, replacement] : lengths) {
            SCOPED_TRACE(c.name + " /Length " + label);
            std::string bytes = e.bytes;
            const size_t at = bytes.find("/Standard /Length 128");
            // The search needs qpdf to write the two entries side by side in this order. If it did
            // not, the test must stop here and not go on with an unedited file.
            ASSERT_NE(at, std::string::npos);
            bytes.replace(at, replacement.size(), replacement);
            // The copy keeps the passwords and values of the original; just the path changes, so
            // edited.bytes still holds the unedited file.
            sec::EncryptedPdf edited = e;
            edited.file = dir / (c.name + "-" + label + ".pdf");
            t::writeFile(edited.file, bytes);
            const std::string key = sec::qpdfKey(edited, "user");
            // 32 hex digits are 16 bytes, or 128 bits. Had qpdf followed the stray 40, the key
            // would have 10 digits and be no reference for the check below.
            ASSERT_EQ(key.size(), 32u) << "qpdf reads it at 128 bits";
            for (const std::string password : {"user", "owner"}) {
                TqzPDBaseDoc doc;
                ASSERT_NO_THROW(doc.LoadDocument(edited.file, password));
                EXPECT_EQ(doc.GetIsOwner(), password == "owner");
                EXPECT_EQ(doc.GetEncryptSettings()->GetLevel(), c.level);
                EXPECT_EQ(sec::tohex(doc.GetEncryptSettings()->GetFileKey()), key);
                auto* info = dynamic_cast<TqzPDDictionary*>(doc.GetObject(static_cast<uint32_t>(infoNum)));
                ASSERT_NE(info, nullptr);
                EXPECT_EQ(stringValue(info->LookUp("Title")), sec::kTitle);
            }
        }
    }
}

// One base document loads file after file: each load forgets the last
// file's catalog, information and encryption dictionaries (they lived in
// its object cache), whatever the two files' encryption.
TEST(PDBaseDoc, SecondLoadForgetsTheFirstFile) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    t::TempDir dir;
    const auto aes = sec::makeEncrypted(dir, "aes.pdf", "user", "owner", "128", {"--use-aes=y"});
    const auto rc4 = sec::makeEncrypted(dir, "rc4.pdf", "other", "boss", "40", {});
    const std::filesystem::path plain = dir / "plain.pdf";
    t::writeFile(plain, sec::plainPdf());
    struct Step {
        std::filesystem::path file;
        std::string password;
        bool encrypted;
    };
    // The pairs cover the same file twice, encrypted to plain, plain to encrypted, and a change of
    // cipher, key length and passwords at once.
    const std::vector<std::vector<Step>> orders = {
        {{aes.file, "user", true}, {aes.file, "user", true}},
        {{aes.file, "owner", true}, {plain, "", false}},
        {{plain, "", false}, {rc4.file, "other", true}},
        {{rc4.file, "other", true}, {aes.file, "user", true}},
    };
    for (const auto& order : orders) {
        // One document for all steps of an order; a new one per step would leave nothing to
        // forget.
        TqzPDBaseDoc doc;
        for (const Step& step : order) {
            SCOPED_TRACE(step.file.filename().string());
            doc.LoadDocument(step.file, step.password);
            EXPECT_EQ(doc.GetIsEncrypted(), step.encrypted);
            EXPECT_EQ(doc.GetEncrypt() != nullptr, step.encrypted);
            // After a plain file the password must be empty even if the step before it used one.
            EXPECT_EQ(doc.GetPassword(), step.encrypted ? step.password : "");
            if (!step.encrypted) EXPECT_EQ(doc.GetUserEncryptionSettings(), nullptr);
            ASSERT_NE(doc.GetDocRoot(), nullptr);
            EXPECT_NE(doc.GetDocRoot()->LookUp("Pages"), nullptr);
            auto* info = doc.GetDocInfo();
            ASSERT_NE(info, nullptr);
            // The title comes out right only when it is decrypted with the key of the file just
            // loaded, or left alone in a plain one.
            EXPECT_EQ(stringValue(info->LookUp("Title")), sec::kTitle);
        }
    }
}

// What was set for the next save belongs to the file it was set for: new
// encryption settings and the signing mark do not carry over to the next
// file loaded into the same document.
TEST(PDBaseDoc, SecondLoadForgetsTheLastSaveSettings) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    t::TempDir dir;
    const std::filesystem::path plain = dir / "plain.pdf";
    t::writeFile(plain, sec::plainPdf());
    TqzPDBaseDoc doc;
    doc.LoadDocument(plain, "");
    auto settings = std::make_unique<TqzEncryptionSettings>();
    settings->SetEnabled(true);
    settings->SetLevel(TqzPDFEncryptionLevel::elAES_128Bit);
    settings->SetUserPassword("u");
    // The settings move into the document, so the local pointer is empty from here on.
    doc.SetUserEncryptionSettings(std::move(settings));
    doc.SetSignDoc(true);
    doc.GetSignature()->Reason = u"meant for the first file";
    // Kept to compare after the second load: the signature record must stay the same object and
    // only have its contents cleared, so pointers that callers hold remain valid.
    TqzSignature* record = doc.GetSignature();

    doc.LoadDocument(plain, "");
    EXPECT_FALSE(doc.GetUserEncryptionChanged());
    EXPECT_EQ(doc.GetUserEncryptionSettings(), nullptr);
    EXPECT_FALSE(doc.GetSignDoc());
    EXPECT_EQ(doc.GetSignature(), record);
    EXPECT_TRUE(record->Reason.empty());
    doc.SetSaveOptions("", false, true, false, false, false, false, false, false);
    const std::filesystem::path out = dir / "out.pdf";
    // The accessors above could look right while the save still used the old settings, so qpdf has
    // the last word on the written file.
    ASSERT_NO_THROW(doc.SaveDocument(out.string()));
    const auto shown = t::run({"qpdf", "--show-encryption", out.string()});
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_NE(shown.out.find("File is not encrypted"), std::string::npos) << shown.out;
}

// The save forms: with options they save with those options; without a
// target they refuse instead of returning as if the document were saved.
// EnumerateObjects visits every object once, in number order.
TEST(PDBaseDoc, SaveFormsAndObjectEnumeration) {
    const std::string plain = sec::plainPdf();
    auto doc = loadBytes(plain);
    TqzPDSaveOptions incremental;
    incremental.Incremental = true;
    TqzPlatformMemoryStream out;
    doc->SaveDocument(&out, incremental);
    // Options passed to a save replace the stored ones and stay in force afterwards.
    EXPECT_TRUE(doc->GetSaveOptions().Incremental);
    const std::string_view written = out.View();
    ASSERT_GE(written.size(), plain.size());
    EXPECT_EQ(written.substr(0, plain.size()), plain) << "an update appends to the loaded file";
    TqzPDSaveOptions full;
    full.Full = true;
    // The document was loaded from bytes and has no file name, and saving to a stream above did
    // not give it one. An empty name counts as no target too.
    EXPECT_THROW(doc->SaveDocument(), ExInvalidFileName);
    EXPECT_THROW(doc->SaveDocument(full), ExInvalidFileName);
    EXPECT_THROW(doc->SaveDocument(std::string_view(), full), ExInvalidFileName);

    std::vector<uint32_t> seen;
    doc->EnumerateObjects([&](TqzPDBaseObject& AObject) { seen.push_back(AObject.GetObjNumber()); });
    // Comparing the whole list checks the order, that no number comes twice, and that the saves
    // before it added no object.
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2, 3, 4, 5}));
}

// A plain file with a metadata stream, for /EncryptMetadata false.
std::string plainWithMetadata() {
    PdfBuilder b;
    b.objects[1] = "<< /Type /Catalog /Pages 2 0 R /Metadata 3 0 R >>";
    b.objects[2] = kPages;
    const std::string xml = "<x:xmpmeta xmlns:x='adobe:ns:meta/'>clear</x:xmpmeta>";
    // /Length is taken from the text itself, so the metadata can be edited without breaking the
    // stream.
    b.objects[3] = "<< /Type /Metadata /Subtype /XML /Length " + std::to_string(xml.size()) + " >>\nstream\n" +
                   xml + "\nendstream";
    b.objects[4] = "<< /Title (secret title) >>";
    b.trailerExtra = "/Info 4 0 R";
    return b.build();
}

TEST(PDBaseDoc, MetadataLeftClearIsNotDecrypted) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    t::TempDir dir;
    t::writeFile(dir / "m.pdf", plainWithMetadata());
    for (const std::string aes : {"y", "n"}) {
        SCOPED_TRACE(aes);
        const auto out = dir / ("m-" + aes + ".pdf");
        // Object streams and compression are turned off so that the file can be searched as text.
        // The loop runs this with AES and with RC4.
        auto r = t::run({"qpdf", "--allow-weak-crypto", "--object-streams=disable", "--compress-streams=n",
                         "--encrypt", "u", "o", "128", "--use-aes=" + aes, "--cleartext-metadata", "--",
                         (dir / "m.pdf").string(), out.string()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // Without the flag in the file the test would check ordinary decryption and say nothing
        // about clear metadata.
        ASSERT_NE(t::readFile(out).find("/EncryptMetadata false"), std::string::npos);
        TqzPDBaseDoc doc;
        doc.LoadDocument(out, "u");
        // From revision 4 on, the flag also goes into the file key, so opening with the password
        // already depends on reading it.
        EXPECT_FALSE(doc.GetEncryptSettings()->GetEncryptMetadata());
        auto* meta = doc.GetDocRoot()->LookUp("Metadata");
        // Decrypting text that was never encrypted would garble it, so finding it whole shows the
        // stream was passed through, while the title next to it is still decrypted.
        EXPECT_NE(streamData(meta).find(">clear<"), std::string::npos) << streamData(meta);
        EXPECT_EQ(stringValue(doc.GetDocInfo()->LookUp("Title")), "secret title");
    }
}

TEST(PDBaseDoc, PermissionsMatchQpdfShowEncryption) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    t::TempDir dir;
    const struct {
        std::string bits;
        std::vector<std::string> extra;
    } cases[] = {
        {"40", {}},
        {"40", {"--print=n", "--annotate=n"}},
        {"40", {"--modify=n", "--extract=n"}},
        {"128", {"--use-aes=n", "--print=low", "--modify=form", "--extract=n"}},
        {"128", {"--use-aes=n", "--accessibility=n", "--assemble=n", "--annotate=n"}},
        {"128", {"--use-aes=n", "--form=n", "--modify=none"}},
        {"128", {"--use-aes=y", "--print=none", "--extract=n"}},
        {"128", {"--use-aes=y", "--print=low", "--form=n", "--assemble=n"}},
        {"128", {"--use-aes=y", "--accessibility=n", "--modify=annotate"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        std::string label = c.bits;
        for (const auto& x : c.extra) label += " " + x;
        SCOPED_TRACE(label);
        const auto e = sec::makeEncrypted(dir, "p" + std::to_string(n++) + ".pdf", "u", "o", c.bits, c.extra);
        const auto q = sec::qpdfShowEncryption(e.file, "u");
        ASSERT_FALSE(q.empty());
        TqzPDBaseDoc doc;
        doc.LoadDocument(e.file, "u");
        // Opened with the user password: what /P grants.
        const TqzUserPermissions opened = doc.GetUserEncryptionSettings()->GetUserPermissions();
        // An empty request must change nothing, so the merged set is held to the same qpdf output
        // as the one read from the file.
        const TqzUserPermissions merged = doc.GetPermissions({});
        for (const TqzUserPermissions& p : {opened, merged}) {
            sec::expectPermissionsEqualQpdf(p, e.R, q);
        }
        // At 40 bits /P does not speak for the later four, and merging
        // never adds them; at both 128-bit levels a request adds them.
        const bool added = doc.GetPermissions({T::AllowFormFill}).Contains(T::AllowFormFill);
        // The 40-bit files have revision 2, where the request has no effect. The 128-bit ones have
        // 3 or 4, and there it is granted even where the file was made with --form=n.
        EXPECT_EQ(added, e.R >= 3);
    }
}

}  // namespace
