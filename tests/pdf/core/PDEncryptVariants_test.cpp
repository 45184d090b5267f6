// Encryption dictionaries qpdf cannot be asked to write: RC4 at revision 3
// with keys shorter than 128 bits, and revision 4 crypt filters under names
// other than /StdCF (or /Identity for one kind of data). The files are made
// here by the standard security handler's algorithms, written out in the
// test, and checked first by qpdf (then pdftotext and pdfinfo on its
// decrypted copy); our reader must
// then read what they read, and a save (full or incremental) must stay
// readable by them.

#include "CryptAES.h"
#include "CryptPrimitives.h"
#include "CryptStandardSecurity.h"
#include "EncryptedFixture.h"
#include "PDBaseExceptions.h"
#include "PDFBuilder.h"
#include "PDIndirectRef.h"
#include "PDInteger.h"
#include "PDValues.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <regex>

#include <zlib.h>

using namespace orivant::test;
using namespace orivant::test::pdf;
using namespace orivant::test::security;
namespace fs = std::filesystem;

namespace {

using P = TqzCryptPrimitives;

std::string md5(std::string_view AData) {
    const TqzMD5Digest d = P::MD5(AData);
    return std::string(reinterpret_cast<const char*>(d.data()), d.size());
}

std::string padded(std::string_view APassword) {
    TqzPasswordBlock block;
    P::PasswordPadding(APassword, block);
    return std::string(reinterpret_cast<const char*>(block.data()), block.size());
}

std::string xorKey(std::string AKey, int AI) {
    for (char& c : AKey) c = static_cast<char>(c ^ AI);
    return AKey;
}

// What the file is made with. Methods: "V2" (RC4), "AESV2", "Identity".
struct Variant {
    std::string name;
    int v = 2, r = 3, lengthBits = 128;
    std::string cfName;      // /V 4: the crypt filter's name in /CF
    std::string streamCFM;   // its /CFM for stream data ("" for /StmF /Identity)
    std::string stringCFM;   // for strings ("" for /StrF /Identity)
    std::string extraDict;   // more entries (refused variants)
};

const std::string kID = std::string("\x01\x23\x45\x67\x89\xAB\xCD\xEF\x10\x32\x54\x76\x98\xBA\xDC\xFE", 16);
constexpr int32_t kP = -1028;  // everything but document assembly

// The standard security handler's values (ISO 32000-1 Algorithms 2, 3, 5),
// written here from the standard rather than taken from the engine.
struct Keys {
    std::string O, U, fileKey;
};

Keys makeKeys(const Variant& AV, const std::string& AUser, const std::string& AOwner) {
    const size_t n = AV.r >= 3 ? static_cast<size_t>(AV.lengthBits / 8) : 5;
    Keys k;
    std::string d = md5(padded(AOwner));
    // Each of the 50 rounds hashes the key's n bytes, not all 16.
    if (AV.r >= 3)
        for (int i = 0; i < 50; ++i) d = md5(d.substr(0, n));
    const std::string ownerKey = d.substr(0, n);
    k.O = P::RC4(ownerKey, padded(AUser));
    if (AV.r >= 3)
        for (int i = 1; i <= 19; ++i) k.O = P::RC4(xorKey(ownerKey, i), k.O);
    const uint32_t p = static_cast<uint32_t>(kP);
    const std::string pBytes = {static_cast<char>(p), static_cast<char>(p >> 8), static_cast<char>(p >> 16),
                                static_cast<char>(p >> 24)};
    d = md5(padded(AUser) + k.O + pBytes + kID);
    if (AV.r >= 3)
        for (int i = 0; i < 50; ++i) d = md5(d.substr(0, n));
    k.fileKey = d.substr(0, n);
    if (AV.r >= 3) {
        std::string x = P::RC4(k.fileKey, md5(padded("") + kID));
        for (int i = 1; i <= 19; ++i) x = P::RC4(xorKey(k.fileKey, i), x);
        k.U = x + std::string(16, '\0');
    } else {
        k.U = P::RC4(k.fileKey, padded(""));
    }
    return k;
}

std::string encryptFor(const std::string& ACFM, const std::string& AFileKey, const std::string& AData, int AObj) {
    if (ACFM.empty()) return AData;
    const std::string tail = {static_cast<char>(AObj), static_cast<char>(AObj >> 8), static_cast<char>(AObj >> 16),
                              '\0', '\0'};
    if (ACFM == "AESV2") {
        std::string out;
        TqzxAESCrypt::EncryptBytes(AData, out, StandardSecurity::ObjectKeyContext(AFileKey, static_cast<uint32_t>(AObj), 0));
        return out;
    }
    const std::string key = md5(AFileKey + tail).substr(0, std::min<size_t>(AFileKey.size() + 5, 16));
    return P::RC4(key, AData);
}

std::string makeFile(const Variant& AV) {
    const Keys k = makeKeys(AV, "u", "o");
    std::string enc = "<< /Filter /Standard /V " + std::to_string(AV.v) + " /R " + std::to_string(AV.r) +
                      " /Length " + std::to_string(AV.lengthBits) + " /P " + std::to_string(kP) + " /O <" +
                      tohex(k.O) + "> /U <" + tohex(k.U) + ">";
    std::string streamCFM = AV.streamCFM, stringCFM = AV.stringCFM;
    if (AV.v == 4) {
        const std::string cfm = !AV.streamCFM.empty() ? AV.streamCFM : AV.stringCFM;
        enc += " /CF << /" + AV.cfName + " << /AuthEvent /DocOpen /CFM /" + cfm + " /Length 16 >> >>";
        enc += " /StmF /" + (AV.streamCFM.empty() ? std::string("Identity") : AV.cfName);
        enc += " /StrF /" + (AV.stringCFM.empty() ? std::string("Identity") : AV.cfName);
        if (streamCFM == "AESV3") streamCFM = "AESV2";
        if (stringCFM == "AESV3") stringCFM = "AESV2";
    } else {
        streamCFM = stringCFM = "V2";
    }
    enc += " " + AV.extraDict + " >>";
    const std::string content = encryptFor(streamCFM, k.fileKey, kContent, 5);
    const std::string title = encryptFor(stringCFM, k.fileKey, kTitle, 6);
    PdfBuilder b;
    b.objects[1] = kCatalog;
    b.objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    b.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R "
                   "/Resources << /Font << /F1 4 0 R >> >> >>";
    b.objects[4] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    b.objects[5] = "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
    b.objects[6] = "<< /Title <" + tohex(title) + "> >>";
    b.objects[7] = enc;
    b.trailerExtra = "/Info 6 0 R /Encrypt 7 0 R /ID [<" + tohex(kID) + "> <" + tohex(kID) + ">]";
    return b.build();
}

// The page text and title the peers read: qpdf decrypts (poppler and
// mupdf refuse crypt filters other than /StdCF, and different ones for
// strings and streams), pdftotext and pdfinfo read its clear copy.
struct PeerView {
    std::string text, title;
};

// What qpdf takes a password for: "owner", "user", or "" when refused.
std::string qpdfPasswordKind(const fs::path& AFile, const std::string& APassword) {
    const auto r = run({"qpdf", "--show-encryption", "--password=" + APassword, AFile.string()});
    std::smatch m;
    if (r.exitCode == 0 && std::regex_search(r.out, m, std::regex("Supplied password is (owner|user) password")))
        return m[1];
    return {};
}

PeerView peerView(const fs::path& AFile, const std::string& APassword) {
    const fs::path clear = AFile.string() + ".clear.pdf";
    const auto r = run({"qpdf", "--password=" + APassword, "--decrypt", AFile.string(), clear.string()});
    if (r.exitCode != 0) return {"qpdf: " + r.err, ""};
    PeerView v;
    v.text = run({"pdftotext", clear.string(), "-"}).out;
    const auto info = run({"pdfinfo", clear.string()});
    std::smatch m;
    if (std::regex_search(info.out, m, std::regex("Title: +([^\n]*)\n"))) v.title = m[1];
    return v;
}

std::string titleOf(TqzPDBaseDoc& ADoc) {
    auto* s = PDAs<TqzPDString>(ADoc.GetDocInfo()->LookUp("Title"));
    return s ? s->GetString() : std::string("<none>");
}

}  // namespace

// Files every peer opens: our reader takes the key length from /Length and
// the algorithms from /R (RC4 at revision 3 with 40 or 56 bits), and each
// kind of data's cipher from the crypt filter /StmF or /StrF names, whatever
// its name. What it reads is what pdftotext and pdfinfo read, with either
// password; saves keep it readable to them.
TEST(PDEncryptVariants, ReadAndSavedAsPeersReadThem) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    ORIVANT_REQUIRE_TOOL("pdftotext");
    ORIVANT_REQUIRE_TOOL("pdfinfo");
    TempDir dir;
    const Variant variants[] = {
        {"rc4-r3-40", 2, 3, 40, "", "", "", ""},
        {"rc4-r3-56", 2, 3, 56, "", "", "", ""},
        {"rc4-r3-128", 2, 3, 128, "", "", "", ""},
        {"aes-named", 4, 4, 128, "MyCF", "AESV2", "AESV2", ""},
        {"aes-streams-clear-strings", 4, 4, 128, "MyCF", "AESV2", "", ""},
        {"rc4-named", 4, 4, 128, "Other", "V2", "V2", ""},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        const fs::path in = dir / (v.name + ".pdf");
        writeFile(in, makeFile(v));
        const auto check = run({"qpdf", "--check", "--password=u", in.string()});
        ASSERT_EQ(check.exitCode, 0) << "the fixture itself: " << check.out << check.err;
        const PeerView peer = peerView(in, "u");
        ASSERT_NE(peer.text.find("Some page text here"), std::string::npos) << "the fixture itself: " << peer.text;
        ASSERT_EQ(peer.title, kTitle) << "the fixture itself";
        ASSERT_EQ(qpdfPasswordKind(in, "o"), "owner") << "the fixture itself";

        for (const std::string password : {"u", "o"}) {
            TqzPDBaseDoc doc;
            ASSERT_NO_THROW(doc.LoadDocument(in, password)) << password;
            EXPECT_EQ(doc.GetIsOwner(), password == "o");
            EXPECT_EQ(titleOf(doc), kTitle);
            EXPECT_EQ(streamData(doc.GetObject(5)), kContent);
        }
        // Saved in full and as an update with a new title: what comes out is
        // encrypted as its dictionary says, for the peers and for us.
        for (const bool incremental : {false, true}) {
            SCOPED_TRACE(incremental ? "incremental" : "full");
            const fs::path out = dir / (v.name + (incremental ? "-inc.pdf" : "-full.pdf"));
            {
                TqzPDBaseDoc doc;
                doc.LoadDocument(in, "u");
                doc.GetDocInfo()->SetKeyValue("Title", std::make_unique<TqzPDString>("New (title)", false));
                doc.SetSaveOptions("", incremental, !incremental, false, false, false, false, false, false);
                doc.SaveDocument(out.string());
            }
            const auto checked = run({"qpdf", "--check", "--password=u", out.string()});
            EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
            const PeerView saved = peerView(out, "u");
            EXPECT_NE(saved.text.find("Some page text here"), std::string::npos) << saved.text;
            EXPECT_EQ(saved.title, "New (title)");
            EXPECT_EQ(qpdfPasswordKind(out, "u"), "user");
            EXPECT_EQ(qpdfPasswordKind(out, "o"), "owner");
            TqzPDBaseDoc again;
            ASSERT_NO_THROW(again.LoadDocument(out, "o"));
            EXPECT_TRUE(again.GetIsOwner());
            EXPECT_EQ(titleOf(again), "New (title)");
        }
    }
}

// Encryption the engine has no cipher or handler for is refused by name,
// not taken for a wrong password and not read with the wrong cipher.
TEST(PDEncryptVariants, MethodsTheEngineLacksAreRefused) {
    TempDir dir;
    const Variant refused[] = {
        {"aes256-filter", 4, 4, 128, "StdCF", "AESV3", "AESV3", ""},
        {"unknown-method", 4, 4, 128, "StdCF", "Magic", "Magic", ""},
        {"filter-not-in-cf", 4, 4, 128, "StdCF", "AESV2", "AESV2", "/StmF /Elsewhere"},
        {"revision-6", 5, 6, 256, "StdCF", "AESV3", "AESV3", ""},
        {"rc4-256-bits", 2, 3, 256, "", "", "", ""},
    };
    for (const Variant& v : refused) {
        SCOPED_TRACE(v.name);
        std::string bytes = makeFile(v);
        if (v.name == "filter-not-in-cf") {
            // The later /StmF is the one a reader keeps; drop the first.
            const size_t at = bytes.find("/StmF /StdCF");
            ASSERT_NE(at, std::string::npos);
            bytes.replace(at, 12, std::string(12, ' '));
        }
        TqzPDBaseDoc doc;
        try {
            doc.LoadDocument(memoryFile(bytes), "u");
            ADD_FAILURE() << "opened";
        } catch (const ExUnsupportedEncryption& e) {
            EXPECT_NE(std::string(e.what()).find("not supported"), std::string::npos) << e.what();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "another error: " << e.what();
        }
        EXPECT_EQ(doc.GetReader(), nullptr);
    }
}

// A stream may name its own crypt filter: /Crypt first in its /Filter, with
// /Name in that stage's /DecodeParms (/Identity when it gives none). Such a
// stream is decrypted by that filter, not by the one /StmF names: a
// metadata stream left in clear under /Identity, a stream under another
// filter of /CF (RC4 here, where /StmF is AES), a /Crypt that is the whole
// /Filter. Each reads as qpdf reads it; a save keeping the encryption keeps
// each stream readable under its own filter, and a save without encryption
// drops the /Crypt stages with the encryption. A /Crypt with no /Name is
// /Identity, as the standard has it (qpdf reads /StmF's filter there); one
// the encryption dictionary does not define gives no data rather than bytes
// read with another filter's cipher.
TEST(PDEncryptVariants, StreamsNamingTheirOwnCryptFilter) {
    ORIVANT_REQUIRE_TOOL("qpdf");
    TempDir dir;
    const Variant v{"aes-with-own-filters", 4, 4, 128, "StdCF", "AESV2", "AESV2", ""};
    const Keys k = makeKeys(v, "u", "o");
    const std::string xml = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
    const std::string other = "stream data under the filter named Other";
    const std::string bare = "stream data under a crypt filter alone";
    std::string deflated(compressBound(other.size()), '\0');
    uLongf deflatedSize = deflated.size();
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(deflated.data()), &deflatedSize,
                        reinterpret_cast<const Bytef*>(other.data()), other.size(), 9),
              Z_OK);
    deflated.resize(deflatedSize);
    const std::string content = encryptFor("AESV2", k.fileKey, kContent, 5);
    const std::string otherData = encryptFor("V2", k.fileKey, deflated, 9);
    auto stream = [](const std::string& ADict, const std::string& AData) {
        return "<< " + ADict + " /Length " + std::to_string(AData.size()) + " >>\nstream\n" + AData + "\nendstream";
    };
    PdfBuilder b;
    b.objects[1] = "<< /Type /Catalog /Pages 2 0 R /Metadata 8 0 R /Extra [9 0 R 10 0 R] >>";
    b.objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    b.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R "
                   "/Resources << /Font << /F1 4 0 R >> >> >>";
    b.objects[4] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    b.objects[5] = stream("", content);
    b.objects[7] = "<< /Filter /Standard /V 4 /R 4 /Length 128 /P " + std::to_string(kP) + " /O <" + tohex(k.O) +
                   "> /U <" + tohex(k.U) +
                   "> /CF << /StdCF << /CFM /AESV2 /Length 16 >> /Other << /CFM /V2 /Length 16 >> >>"
                   " /StmF /StdCF /StrF /StdCF >>";
    b.objects[8] = stream("/Type /Metadata /Subtype /XML /Filter [/Crypt] /DecodeParms [<< /Type "
                          "/CryptFilterDecodeParms /Name /Identity >>]",
                          xml);
    b.objects[9] = stream("/Filter [/Crypt /FlateDecode] /DecodeParms [<< /Name /Other >> null]", otherData);
    b.objects[10] = stream("/Filter /Crypt /DecodeParms << /Type /CryptFilterDecodeParms /Name /Identity >>", bare);
    b.objects[11] = stream("/Filter /Crypt", bare);
    b.objects[12] = stream("/Filter [/Crypt] /DecodeParms [<< /Name /Nowhere >>]", otherData);
    b.trailerExtra = "/Encrypt 7 0 R /ID [<" + tohex(kID) + "> <" + tohex(kID) + ">]";
    const fs::path in = dir / "own-filters.pdf";
    writeFile(in, b.build());

    // What qpdf reads of the streams the catalog names, in any file.
    auto qpdfStreams = [](const fs::path& AFile, const std::string& APassword) {
        TqzPDBaseDoc doc;
        doc.LoadDocument(AFile, APassword);
        TqzPDDictionary* root = doc.GetDocRoot();
        std::vector<uint32_t> numbers;
        numbers.push_back(PDAs<TqzPDIndirectRef>(root->LookupRefObj("Metadata"))->GetObjNumber());
        auto* extra = root->ArrayEntry("Extra");
        for (int32_t i = 0; i < 2; ++i) numbers.push_back(PDAs<TqzPDIndirectRef>(extra->GetRefObj(i))->GetObjNumber());
        std::vector<std::string> out;
        for (uint32_t n : numbers) {
            std::vector<std::string> argv = {"qpdf", "--show-object=" + std::to_string(n), "--filtered-stream-data"};
            if (!APassword.empty()) argv.push_back("--password=" + APassword);
            argv.push_back(AFile.string());
            const auto r = run(argv);
            out.push_back(r.exitCode == 0 ? r.out : "qpdf: " + r.err);
        }
        return out;
    };
    const std::vector<std::string> expected = {xml, other, bare};
    ASSERT_EQ(run({"qpdf", "--check", "--password=u", in.string()}).exitCode, 0) << "the fixture itself";
    ASSERT_EQ(qpdfStreams(in, "u"), expected) << "the fixture itself";

    {
        TqzPDBaseDoc doc;
        doc.LoadDocument(in, "u");
        EXPECT_EQ(streamData(doc.GetObject(5)), kContent);
        EXPECT_EQ(streamData(doc.GetObject(8)), xml);
        EXPECT_EQ(streamData(doc.GetObject(9)), other);
        EXPECT_EQ(streamData(doc.GetObject(10)), bare);
        EXPECT_EQ(streamData(doc.GetObject(11)), bare);
        EXPECT_EQ(streamData(doc.GetObject(12)), "");
    }
    struct Save {
        const char* name;
        bool incremental, decrypt;
    } saves[] = {{"full", false, false}, {"update", true, false}, {"without encryption", false, true}};
    for (const Save& s : saves) {
        SCOPED_TRACE(s.name);
        const fs::path out = dir / (std::string(s.name) + ".pdf");
        {
            TqzPDBaseDoc doc;
            doc.LoadDocument(in, "u");
            doc.GetDocRoot()->SetKeyValue("Touched", std::make_unique<TqzPDInteger>(1));
            if (s.decrypt) doc.SetUserEncryptionSettings(std::make_unique<TqzEncryptionSettings>());
            doc.SetSaveOptions("", s.incremental, !s.incremental, false, false, false, false, false, false);
            doc.SaveDocument(out.string());
        }
        const std::string password = s.decrypt ? "" : "u";
        const auto check = run({"qpdf", "--check", "--password=" + password, out.string()});
        EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
        EXPECT_EQ(qpdfStreams(out, password), expected);
        const std::string bytes = readFile(out);
        EXPECT_EQ(bytes.find("/Crypt") == std::string::npos, s.decrypt) << "the /Crypt stages";
    }
}
