// Signing saves: the reserved signature dictionary is filled in place and
// the byte ranges signed with a certificate from a PFX file, checked by
// pdfsig and by openssl cms; signing failures fail the save.

#include "EncryptedFixture.h"
#include "PDBaseExceptions.h"
#include "PDEnvelope.h"
#include "PDFBuilder.h"
#include "PDIndirectRef.h"
#include "PDXRef.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <regex>

using namespace orivant::test;
using namespace orivant::test::pdf;
namespace fs = std::filesystem;

namespace {

// A one-page file with a signature field in its form, not yet signed.
std::string unsignedForm() {
    // The numbering is relied on below: object 5, the signature field, is element 1 of /Fields,
    // and with five objects in the file the reserved dictionary becomes object 6.
    PdfBuilder b;
    b.objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [ 4 0 R 5 0 R ] /SigFlags 3 >> >>";
    b.objects[2] = "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>";
    b.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 200 200 ] /Annots [ 5 0 R ] >>";
    b.objects[4] = "<< /FT /Tx /T (name) /V (text) >>";
    b.objects[5] = "<< /FT /Sig /T (Signature1) /Type /Annot /Subtype /Widget /Rect [ 0 0 0 0 ] /P 3 0 R >>";
    return b.build();
}

struct Identity {
    fs::path pfx, legacyPfx, cert;
};

// A self-signed certificate in a PFX file (and in an RC2-protected one).
Identity makeIdentity(const TempDir& ADir) {
    Identity id{ADir / "id.pfx", ADir / "legacy.pfx", ADir / "cert.pem"};
    const fs::path key = ADir / "key.pem";
    // The key is left without a password (-nodes) so that both exports below can read it without a
    // prompt. The checks here are EXPECT, since ASSERT needs a function that returns void.
    EXPECT_EQ(run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key.string(), "-out",
                   id.cert.string(), "-days", "2", "-subj", "/CN=Orivant Test Signer"})
                  .exitCode,
              0);
    EXPECT_EQ(run({"openssl", "pkcs12", "-export", "-inkey", key.string(), "-in", id.cert.string(), "-out",
                   id.pfx.string(), "-passout", "pass:s3cret"})
                  .exitCode,
              0);
    EXPECT_EQ(run({"openssl", "pkcs12", "-export", "-legacy", "-inkey", key.string(), "-in", id.cert.string(),
                   "-out", id.legacyPfx.string(), "-passout", "pass:s3cret"})
                  .exitCode,
              0);
    return id;
}

// What the document model does when a signature field is filled: a new
// dictionary holding the marker key and a name of 15500 spaces becomes the
// field's value, and the signing settings go to the base document.
void reserveSignature(TqzPDBaseDoc& ADoc, const fs::path& APfx, std::u16string ASubFilter,
                      std::u16string AReason = u"Approved (final) \\ ok") {
    TqzPDXRef* xref = ADoc.GetReader()->GetXRef();
    // The dictionary takes the next free number, 6 for the plain form, and the last number is
    // raised with it so that the number counts as used.
    const uint32_t number = xref->GetLastObjectNumber() + 1;
    xref->SetLastObjectNumber(number);
    auto value = std::make_unique<TqzPDDictionary>(number, 0, &ADoc);
    auto spaces = std::make_unique<TqzPDName>("");
    // The length sets how much signature and text can fit: a reason of 600 characters already
    // overflows it in the failure test.
    spaces->SetName(std::string(15500, ' '));
    value->Add("Pendrake", std::move(spaces));
    // The document owns the dictionary from here on and value is empty, so the field below refers
    // to it by number.
    ADoc.AddToCollection(std::move(value));
    auto* form = static_cast<TqzPDDictionary*>(ADoc.GetDocRoot()->LookUp("AcroForm"));
    // The casts are unchecked and hold only for the layout of unsignedForm(): element 1 must be
    // the signature field, and the lookups must lead through its reference to the dictionary.
    auto* field = static_cast<TqzPDDictionary*>(static_cast<TqzPDArray*>(form->LookUp("Fields"))->Get(1));
    field->SetKeyValue("V", std::make_unique<TqzPDIndirectRef>(number, 0));
    TqzSignature* sig = ADoc.GetSignature();
    sig->PFXFileName = std::u16string(APfx.u16string());
    sig->PFXPassWord = u"s3cret";
    sig->Filter = u"Adobe.PPKLite";
    sig->Subfilter = std::move(ASubFilter);
    sig->Author = u"Jane (QA) Doe";
    sig->Reason = std::move(AReason);
    sig->Location = u"Tehran";
    sig->ContactInfo = u"jane@example.org";
    // The whole part counts days and the fraction is the time of day, .5 being noon; it comes back
    // as D:20251213120000 in /M.
    sig->DateTime = 46004.5;  // 13 December 2025, noon
    // This switches signing on for the next save; set without a reserved dictionary, it makes the
    // save throw ExSignError.
    ADoc.SetSignDoc(true);
}

struct SignedParts {
    std::string blob;    // the DER signature
    std::string signedBytes;
};

// The signature blob and the bytes its /ByteRange covers.
SignedParts partsOf(const std::string& AFile) {
    // Both strings stay empty when no filled-in /ByteRange is found, so the openssl check that
    // follows fails on an empty blob.
    SignedParts parts;
    std::smatch m;
    const std::regex range(R"(/ByteRange \[(\d+) (\d+) (\d+) (\d+)\])");
    // The search runs from the end of the file, because the signing update is appended after the
    // original bytes.
    const std::string tail = AFile.substr(AFile.rfind("/ByteRange"));
    if (!std::regex_search(tail, m, range)) return parts;
    // The four numbers are offset and length of the run before the signature, then offset and
    // length of the run after it.
    const size_t a = std::stoul(m[1]), b = std::stoul(m[2]), c = std::stoul(m[3]), d = std::stoul(m[4]);
    parts.signedBytes = AFile.substr(a, b) + AFile.substr(c, d);
    // The gap between the runs is the hex string with its angle brackets, which are skipped. For
    // [0 1000 5000 300] the gap is 4000 bytes, so 3998 digits are taken from offset 1001, giving
    // 1999 bytes.
    std::string hex = AFile.substr(a + b + 1, c - b - a - 2);
    parts.blob = security::unhex(hex);
    // The hex digits are padded with zeros; DER says how long the blob is.
    if (parts.blob.size() > 4 && static_cast<uint8_t>(parts.blob[1]) == 0x82) {
        // 0x82 says that two length bytes follow, high byte first. With 06 2A the content is 1578
        // bytes, and the 4 header bytes make 1582. The minimum below keeps resize from growing a
        // blob that is shorter than it claims.
        const size_t length = (static_cast<uint8_t>(parts.blob[2]) << 8 | static_cast<uint8_t>(parts.blob[3])) + 4u;
        parts.blob.resize(std::min(length, parts.blob.size()));
    }
    return parts;
}

// Every case signs the unsigned form with a fresh certificate.
class PDSigning : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so the certificate and the form are made anew
    // and no test sees another's output.
    void SetUp() override {
        ORIVANT_REQUIRE_TOOL("openssl");
        ORIVANT_REQUIRE_TOOL("pdfsig");
        ORIVANT_REQUIRE_TOOL("qpdf");
        id = makeIdentity(dir);
        writeFile(dir / "form.pdf", unsignedForm());
    }
    TempDir dir;
    Identity id;
};

}  // namespace

TEST_F(PDSigning, BothSubFiltersGiveValidSignaturesOverTheWholeFile) {
    struct Case {
        std::u16string subFilter;
        fs::path pfx;
        bool detached;
    };
    // The third case repeats the first with the older PFX protection, so a failure there alone
    // points at reading the PFX and not at signing.
    const Case cases[] = {{u"adbe.pkcs7.detached", id.pfx, true},
                          {u"adbe.pkcs7.sha1", id.pfx, false},
                          {u"adbe.pkcs7.detached", id.legacyPfx, true}};
    int n = 0;
    for (const auto& c : cases) {
        const fs::path out = dir / ("signed" + std::to_string(n++) + ".pdf");
        TqzPDBaseDoc doc;
        doc.LoadDocument(dir / "form.pdf", "");
        reserveSignature(doc, c.pfx, c.subFilter);
        doc.SaveDocument(out.string());
        const std::string bytes = readFile(out);
        // Signing is an update: the file it was loaded from comes first.
        EXPECT_EQ(bytes.substr(0, unsignedForm().size()), unsignedForm());
        EXPECT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0) << out;
        // -nocert leaves out the check of the certificate, which is self-signed and would not lead
        // to a trusted root; the signature itself is still checked.
        auto sig = run({"pdfsig", "-nocert", out.string()});
        EXPECT_NE(sig.out.find("Signature is Valid"), std::string::npos) << sig.out << sig.err;
        // pdfsig says this only when the byte ranges reach the end of the file, so nothing may be
        // written after the signed part.
        EXPECT_NE(sig.out.find("Total document signed"), std::string::npos) << sig.out;
        EXPECT_NE(sig.out.find(c.detached ? "adbe.pkcs7.detached" : "adbe.pkcs7.sha1"), std::string::npos) << sig.out;
        // The texts are escaped PDF strings: qpdf reads them back whole.
        auto value = run({"qpdf", "--show-object=" + std::to_string(6), out.string()}).out;
        EXPECT_NE(value.find("/Reason (Approved \\(final\\) \\\\ ok)"), std::string::npos) << value;
        EXPECT_NE(value.find("/Name (Jane \\(QA\\) Doe)"), std::string::npos) << value;
        EXPECT_NE(value.find("/M (D:20251213120000)"), std::string::npos) << value;

        // openssl takes the blob as what the sub-filter says it is.
        const SignedParts parts = partsOf(bytes);
        writeFile(dir / "blob.der", parts.blob);
        writeFile(dir / "content.bin", parts.signedBytes);
        // -noverify skips only the signer's certificate chain, for the same reason as -nocert
        // above. -binary keeps openssl from translating line ends, which would change the signed
        // bytes.
        std::vector<std::string> verify = {"openssl", "cms", "-verify", "-binary", "-noverify", "-inform", "DER",
                                           "-in", (dir / "blob.der").string(), "-out", (dir / "verified.bin").string()};
        // A detached blob does not carry what it signs, so the covered bytes have to be handed
        // over; the other kind brings its own content.
        if (c.detached) verify.insert(verify.end(), {"-content", (dir / "content.bin").string()});
        auto r = run(verify);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        if (!c.detached) {
            // For the sha1 sub-filter openssl has only shown that the blob agrees with the content
            // inside it. Comparing that content with the hash of the covered bytes ties the blob
            // to this file.
            EXPECT_EQ(readFile(dir / "verified.bin"), TqzPKCS7::ComputeHash(parts.signedBytes));
        }
    }
}

TEST_F(PDSigning, FailuresFailTheSaveAndWriteNothing) {
    writeFile(dir / "target.pdf", "old");
    // Counted after target.pdf is written, so that the equal count at the end shows that no failed
    // save left a temporary or partial file behind.
    const auto filesBefore = std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator());
    struct Case {
        const char* what;
        std::function<void(TqzPDBaseDoc&)> spoil;
    };
    // Each entry breaks one setting of an otherwise valid signature, so the exception can be put
    // down to that setting.
    const Case cases[] = {
        {"wrong PFX password", [](TqzPDBaseDoc& d) { d.GetSignature()->PFXPassWord = u"wrong"; }},
        {"missing PFX file", [](TqzPDBaseDoc& d) { d.GetSignature()->PFXFileName = u"/nonexistent/id.pfx"; }},
        {"texts too long for the room", [](TqzPDBaseDoc& d) { d.GetSignature()->Reason = std::u16string(600, u'r'); }},
        {"unsupported sub-filter", [](TqzPDBaseDoc& d) { d.GetSignature()->Subfilter = u"adbe.x509.rsa_sha2"; }},
    };
    for (const auto& c : cases) {
        TqzPDBaseDoc doc;
        doc.LoadDocument(dir / "form.pdf", "");
        reserveSignature(doc, id.pfx, u"adbe.pkcs7.detached");
        // This has to follow reserveSignature(), which would overwrite the spoilt setting with a
        // good one.
        c.spoil(doc);
        EXPECT_THROW(doc.SaveDocument((dir / "target.pdf").string()), ExSignError) << c.what;
        // The earlier content must survive, so a save may not empty or replace its target before
        // signing has succeeded.
        EXPECT_EQ(readFile(dir / "target.pdf"), "old") << c.what;
    }
    // Without a reserved dictionary there is nothing to sign.
    TqzPDBaseDoc doc;
    doc.LoadDocument(dir / "form.pdf", "");
    doc.SetSignDoc(true);
    TqzPlatformMemoryStream out;
    EXPECT_THROW(doc.SaveDocument(&out), ExSignError);
    // The same rule holds for a stream: the failure comes before the first byte is written.
    EXPECT_EQ(out.GetSize(), 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), filesBefore);
}

TEST_F(PDSigning, SignatureOfAnEncryptedFileStaysReadable) {
    // The user password is "u" and the owner password "o"; the document is opened below with the
    // user password alone.
    ASSERT_EQ(run({"qpdf", "--encrypt", "u", "o", "128", "--use-aes=y", "--", (dir / "form.pdf").string(),
                   (dir / "enc.pdf").string()})
                  .exitCode,
              0);
    TqzPDBaseDoc doc;
    doc.LoadDocument(dir / "enc.pdf", "u");
    reserveSignature(doc, id.pfx, u"adbe.pkcs7.detached", u"Encrypted reason");
    // Encrypted texts take more room (hex of the sealed bytes): fewer of them fit.
    doc.GetSignature()->ContactInfo.clear();
    doc.GetSignature()->Location.clear();
    doc.SaveDocument((dir / "signed.pdf").string());
    EXPECT_EQ(run({"qpdf", "--check", "--password=u", (dir / "signed.pdf").string()}).exitCode, 0);
    auto sig = run({"pdfsig", "-nocert", "-upw", "u", (dir / "signed.pdf").string()});
    EXPECT_NE(sig.out.find("Signature is Valid"), std::string::npos) << sig.out << sig.err;
    // The texts are encrypted like every other string of the file.
    EXPECT_EQ(readFile(dir / "signed.pdf").find("Encrypted reason"), std::string::npos);
    // A missing plain text would also fit a reason that was lost. Decrypting the file and finding
    // it again shows that it was stored, and encrypted with the file's own key.
    ASSERT_EQ(run({"qpdf", "--password=u", "--decrypt", (dir / "signed.pdf").string(), (dir / "clear.pdf").string()})
                  .exitCode,
              0);
    EXPECT_NE(readFile(dir / "clear.pdf").find("/Reason (Encrypted reason)"), std::string::npos);
}

TEST_F(PDSigning, FileWithCrossReferenceStreamsGetsAStreamAndNoTrailer) {
    // Object streams can only be indexed by a cross-reference stream, so generating them gives an
    // input without a classic table.
    ASSERT_EQ(run({"qpdf", "--object-streams=generate", (dir / "form.pdf").string(), (dir / "packed.pdf").string()})
                  .exitCode,
              0);
    const std::string before = readFile(dir / "packed.pdf");
    TqzPDBaseDoc doc;
    doc.LoadDocument(dir / "packed.pdf", "");
    reserveSignature(doc, id.pfx, u"adbe.pkcs7.sha1");
    doc.SaveDocument((dir / "signed.pdf").string());
    const std::string after = readFile(dir / "signed.pdf");
    // An ASSERT, because the update is cut off at this length and means nothing if the original
    // bytes are not the prefix.
    ASSERT_EQ(after.substr(0, before.size()), before);
    // Only the appended part is searched, since the original already holds a /Type /XRef of its
    // own that would satisfy the check.
    const std::string update = after.substr(before.size());
    EXPECT_NE(update.find("/Type /XRef"), std::string::npos);
    EXPECT_EQ(update.find("trailer"), std::string::npos);
    EXPECT_EQ(run({"qpdf", "--check", (dir / "signed.pdf").string()}).exitCode, 0);
    auto sig = run({"pdfsig", "-nocert", (dir / "signed.pdf").string()});
    EXPECT_NE(sig.out.find("Signature is Valid"), std::string::npos) << sig.out << sig.err;
    EXPECT_NE(sig.out.find("Total document signed"), std::string::npos) << sig.out;
}
