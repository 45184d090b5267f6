// Signatures through the document model: a signature field added with a
// certificate from a PFX file, signed by the next save and checked by
// pdfsig; later incremental updates keep it valid; a field without a
// certificate saves unsigned; a wrong password writes nothing.

#include "FormFixtures.h"
#include "PDBaseExceptions.h"
#include "PDSignatureField.h"
#include "PDTextField.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>

using namespace orivant::test;
namespace fs = std::filesystem;

namespace {

// Checks signing through the document model against outside tools: openssl makes the key material
// and verifies one handler's signature, while pdfsig, qpdf and pdftotext read the saved files.
// SetUp creates a self-signed certificate, wraps it in two PFX files and writes a small form, all
// in a temporary directory that the members point into. Signing takes two steps, since
// AddSignature only puts the field in with its certificate and the next SaveDocument signs it, so
// both must act on the same document object. Tests then judge the written bytes, and several
// reload them into a fresh document.
class PDFormSign : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp keeps googletest from running the test body, so no test goes on
    // without its key, certificate or PFX files.
    void SetUp() override {
        ORIVANT_REQUIRE_TOOL("openssl");
        ORIVANT_REQUIRE_TOOL("pdfsig");
        ORIVANT_REQUIRE_TOOL("qpdf");
        const fs::path key = dir / "key.pem", cert = dir / "cert.pem";
        // The subject's common name is what the visible signature must show later. -nodes leaves
        // the key without a passphrase, so the pkcs12 export below can read it without prompting.
        // The 2048-bit size matters too: it gives a 256-byte signature, and the X509RsaSha1 test
        // relies on the length header that goes with that size.
        ASSERT_EQ(run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key.string(), "-out",
                       cert.string(), "-days", "2", "-subj", "/CN=Form Signer"})
                      .exitCode,
                  0);
        // A current PFX and one protected the old way (RC2, SHA-1 MAC).
        for (const auto& [file, legacy] : {std::pair{pfx, false}, std::pair{legacyPfx, true}}) {
            std::vector<std::string> argv = {"openssl", "pkcs12", "-export"};
            if (legacy) argv.push_back("-legacy");
            // Both PFX files get the same password, so a caller of Sign changes only the path when
            // it switches between them.
            argv.insert(argv.end(), {"-inkey", key.string(), "-in", cert.string(), "-out", file.string(), "-passout",
                                     "pass:s3cret"});
            ASSERT_EQ(run(argv).exitCode, 0);
        }
        // The form starts with one text field called name. The incremental test changes its value
        // after signing, and the other tests only need it as existing content to sign over.
        writeFile(form, FormPdf({"<< /T (name) /FT /Tx /V (before) /Subtype /Widget /Rect [10 170 190 190] "
                                 "/DA (/Helv 12 Tf 0 g) >>"}));
    }

    // Adds a signature on page 1 and saves to AOut.
    void Sign(const fs::path& AIn, const fs::path& AOut, const fs::path& APfx, std::string_view APassword,
              TqzSigSubfilter ASubfilter) {
        // Document, font and colour all live until the function returns, so what AddSignature was
        // given by pointer or reference is still there when SaveDocument makes the signature.
        TqzPDDocument doc;
        doc.LoadDocument(AIn);
        TqzPDColorValue white;
        white.ColorSpace = TqzPDColorSpaceType::csDeviceRGB;
        white.Value = {1, 1, 1, 0};
        const TqzFont font("Helvetica", 9, 0, 0);
        // The reason holds parentheses and a backslash, the characters a PDF literal string has to
        // escape, so a mistake in escaping shows up when the text is read back. The location is
        // passed as well, but sdoLocation is not among the display options here. No signer name is
        // passed: it has to come from the certificate.
        doc.AddSignature(APfx.string(), APassword, 1, TqzPDRect(10, 10, 190, 60), "Approval",
                         "Checked (twice) \\ ok", "Tehran", "signer@example.org", 46004.5,
                         sdoName | sdoReason | sdoDate | sdoLabels, white, &font, ASubfilter);
        TqzPDSaveFlags flags;
        doc.SaveDocument(AOut, flags);
    }

    TempDir dir;
    // These initializers use dir, and members are initialized in the order they are declared, so
    // dir has to stay above this line.
    fs::path pfx = dir / "id.pfx", legacyPfx = dir / "legacy.pfx", form = dir / "form.pdf";
};

}  // namespace

TEST_F(PDFormSign, BothSubFiltersAndBothPfxKindsGiveValidSignatures) {
    struct Case {
        TqzSigSubfilter subfilter;
        bool legacy;
    };
    for (const Case c : {Case{TqzSigSubfilter::sfPkcs7Detached, false}, Case{TqzSigSubfilter::sfPkcs7Sha1, false},
                         Case{TqzSigSubfilter::sfPkcs7Detached, true}}) {
        const std::string label = std::string(PDSubfilterName(c.subfilter)) + (c.legacy ? " legacy" : "");
        // The suffix keeps the outputs apart: the first and third case share a subfilter, and
        // without the extra l the third would overwrite the file of the first.
        const fs::path out = dir / ("signed" + std::to_string(static_cast<int>(c.subfilter)) + (c.legacy ? "l" : "") + ".pdf");
        Sign(form, out, c.legacy ? legacyPfx : pfx, "s3cret", c.subfilter);
        // Only the text pdfsig prints is examined, not its exit code, so the wording of its report
        // is what these checks depend on.
        const std::string report = run({"pdfsig", out.string()}).out;
        EXPECT_NE(report.find("Signature is Valid"), std::string::npos) << label << report;
        // The visible signature names the signer, the reason and the date.
        if (haveTool("pdftotext")) {
            const std::string text = run({"pdftotext", "-raw", out.string(), "-"}).out;
            EXPECT_NE(text.find("Digitally signed by: Form Signer"), std::string::npos) << label << text;
            EXPECT_NE(text.find("Reason: Checked (twice) \\ ok"), std::string::npos) << label << text;
            // The date is a day count whose fraction is the time of day. 46004 days after 30
            // December 1899 is 13 December 2025, and .5 is noon, hence 20251213120000.
            EXPECT_NE(text.find("Date: 20251213120000"), std::string::npos) << label << text;
        }
        // pdfsig prints this line when the signed ranges reach the end of the file, which ties in
        // with the byte range arithmetic at the end of the loop.
        EXPECT_NE(report.find("Total document signed"), std::string::npos) << label << report;
        EXPECT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0) << label;
        // The model reads the signature back.
        TqzPDDocument doc;
        doc.LoadDocument(out);
        // ASSERT rather than EXPECT, because the next line takes element 0 and would read past an
        // empty list.
        ASSERT_EQ(doc.SignatureCount(), 1) << label;
        TqzPDSignature* sig = doc.GetSignatures()[0];
        EXPECT_EQ(sig->SubFilter, c.subfilter) << label;
        EXPECT_EQ(sig->Reason, "Checked (twice) \\ ok") << label;
        uint32_t o[4];
        // The four numbers are two pairs of offset and length, one before and one after the
        // signature value. The first must start at 0 and the second must end at the last byte, so
        // offset plus length equals the file size. The sum is done in size_t so that it can't wrap
        // at 32 bits.
        sig->GetByteOffset(o[0], o[1], o[2], o[3]);
        EXPECT_EQ(o[0], 0u);
        EXPECT_EQ(static_cast<size_t>(o[2]) + o[3], fs::file_size(out)) << label;
    }
}

TEST_F(PDFormSign, LaterIncrementalUpdateKeepsTheFirstSignature) {
    const fs::path signed1 = dir / "s1.pdf", updated = dir / "s2.pdf";
    Sign(form, signed1, pfx, "s3cret", TqzSigSubfilter::sfPkcs7Detached);
    {
        TqzPDDocument doc;
        doc.LoadDocument(signed1);
        FieldsByName(doc)["name"]->SetValue("after signing");
        TqzPDSaveFlags flags;
        // An incremental save appends to the old bytes. The signature's ranges lie inside those
        // bytes, so its digest still matches, whereas rewriting the file would move or change what
        // was signed.
        flags.Incremental = true;
        doc.SaveDocument(updated, flags);
    }
    const std::string report = run({"pdfsig", updated.string()}).out;
    EXPECT_NE(report.find("Signature is Valid"), std::string::npos) << report;
    // The signature covers its own revision only now.
    EXPECT_EQ(report.find("Total document signed"), std::string::npos) << report;
    // The first part of the updated file, as long as the signed one, must be that file byte for
    // byte.
    EXPECT_EQ(readFile(updated).substr(0, fs::file_size(signed1)), readFile(signed1));
}

TEST_F(PDFormSign, NoCertificateSavesUnsignedAndWrongPasswordWritesNothing) {
    const fs::path plain = dir / "plain.pdf", bad = dir / "bad.pdf";
    {
        TqzPDDocument doc;
        doc.LoadDocument(form);
        // A signature field added through AddFormField carries no certificate, so GetSignDoc
        // yields nothing and the save has no signing to do.
        TqzPDSignatureField field;
        field.SetFieldName("Later");
        field.SetRect(TqzPDRect(10, 10, 100, 40));
        doc.AddFormField(field, 1);
        EXPECT_FALSE(doc.GetBaseDoc()->GetSignDoc());
        doc.SaveDocument(plain, TqzPDSaveFlags{});
    }
    EXPECT_EQ(run({"qpdf", "--check", plain.string()}).exitCode, 0);
    // pdfsig lists the empty field too, so this line proves that the field was written, not that
    // anything was signed.
    EXPECT_NE(run({"pdfsig", plain.string()}).out.find("Signature #1"), std::string::npos);
    {
        TqzPDDocument doc;
        doc.LoadDocument(plain);
        // After a reload the unsigned field counts as well: SignatureCount gives 1 and IsSigned
        // gives true for a document that merely has a signature field.
        EXPECT_EQ(doc.SignatureCount(), 1);
        EXPECT_TRUE(doc.IsSigned());
    }
    // Sign adds the signature and saves in one go, so the exception may come from either step.
    // What counts is that the output path does not exist afterwards, not even as a partial file.
    EXPECT_THROW(Sign(form, bad, pfx, "wrong", TqzSigSubfilter::sfPkcs7Detached), ExSignError);
    EXPECT_FALSE(fs::exists(bad));
}

TEST_F(PDFormSign, X509RsaSha1SignsTheRangesWithTheCertificateInCert) {
    // pdfsig does not verify this handler: openssl checks the PKCS#1
    // signature in /Contents against the public key of /Cert.
    const fs::path out = dir / "x509.pdf";
    Sign(form, out, pfx, "s3cret", TqzSigSubfilter::sfX509RsaSha1);
    EXPECT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0);
    const std::string file = readFile(out);
    std::smatch m;
    // The match results hold iterators into the searched string, so tail has to be a named
    // variable that outlives the reads of m below.
    const std::string tail = file.substr(file.rfind("/ByteRange"));
    ASSERT_TRUE(std::regex_search(tail, m, std::regex(R"(/ByteRange \[(\d+) (\d+) (\d+) (\d+)\])")));
    const size_t a = std::stoul(m[1]), b = std::stoul(m[2]), c = std::stoul(m[3]), d = std::stoul(m[4]);
    EXPECT_EQ(c + d, file.size());
    // Turns each pair of hex digits into one byte. The loop stops when fewer than two digits are
    // left, so an odd last digit is dropped, and a pair that does not start with a hex digit makes
    // stoi throw.
    const auto unhex = [](std::string_view AHex) {
        std::string bytes;
        for (size_t i = 0; i + 1 < AHex.size(); i += 2) bytes += static_cast<char>(std::stoi(std::string(AHex.substr(i, 2)), nullptr, 16));
        return bytes;
    };
    // /Contents: an OCTET STRING (04 82 LL LL for a 2048-bit key) then zeros.
    const std::string blob = unhex(std::string_view(file).substr(a + b + 1, c - b - a - 2));
    // The casts matter because char may be signed: byte 0x82 would then compare as a negative
    // number. 0x82 says that the length follows in two bytes, which suits a 256-byte signature; a
    // shorter key would use another form and stop here.
    ASSERT_EQ(static_cast<uint8_t>(blob[0]), 0x04);
    ASSERT_EQ(static_cast<uint8_t>(blob[1]), 0x82);
    // The two length bytes are big-endian: 01 00 gives 1 * 256 + 0 = 256. The signature starts at
    // index 4, after the tag and the three length bytes, and cutting it to this length drops the
    // zero padding.
    const size_t length = static_cast<uint8_t>(blob[2]) << 8 | static_cast<uint8_t>(blob[3]);
    writeFile(dir / "sig.bin", blob.substr(4, length));
    // The signed data is both ranges joined, leaving out the hex string between them. With a = 0,
    // b = 1000 and c = 1502 the gap is 502 characters: two angle brackets and 500 digits, which is
    // 250 bytes.
    writeFile(dir / "signed.bin", file.substr(a, b) + file.substr(c, d));
    // The search text is 7 characters long and ends with the opening bracket, so the hex digits
    // start at cert + 7 and run up to the next closing bracket.
    const size_t cert = file.rfind("/Cert <");
    ASSERT_NE(cert, std::string::npos);
    writeFile(dir / "cert.der", unhex(std::string_view(file).substr(cert + 7, file.find('>', cert) - cert - 7)));
    // The public key is taken from the certificate embedded in the PDF, not from the one SetUp
    // made, so the check also proves that /Cert belongs to the key that signed.
    ASSERT_EQ(run({"openssl", "x509", "-inform", "DER", "-in", (dir / "cert.der").string(), "-pubkey", "-noout",
                   "-out", (dir / "pub.pem").string()})
                  .exitCode,
              0);
    const auto verify = run({"openssl", "dgst", "-sha1", "-verify", (dir / "pub.pem").string(), "-signature",
                             (dir / "sig.bin").string(), (dir / "signed.bin").string()});
    EXPECT_NE(verify.out.find("Verified OK"), std::string::npos) << verify.out;
}

// A visible signature too small for its text wraps the long lines and
// shrinks the font: pdftotext finds every word inside the field, in
// Helvetica and in a font wider than it (measured in that font).
TEST_F(PDFormSign, LongSignatureTextStaysInsideTheField) {
    ORIVANT_REQUIRE_TOOL("pdftotext");
    const std::string reason = "Approved after the second review of every chapter and its exercises";
    const std::string location = "Training centre, north building, third floor";
    // The fonts in the braced list live until the loop ends, so the pointer passed to AddSignature
    // stays valid through the save. The font name also names the output file, one per pass.
    for (const TqzFont& font : {TqzFont("Helvetica", 12, 0, 0), TqzFont("DejaVu Sans Mono", 12, fsBold, 0)}) {
        SCOPED_TRACE(font.GetName());
        const fs::path out = dir / (font.GetName() + ".pdf");
        {
            TqzPDDocument doc;
            doc.LoadDocument(form);
            TqzPDColorValue white;
            white.ColorSpace = TqzPDColorSpaceType::csDeviceRGB;
            white.Value = {1, 1, 1, 0};
            // The field is 120 wide and 50 high, too little for these texts at 12 points on single
            // lines. Its rectangle is measured from the top of the page, as are the boxes
            // pdftotext prints, so the two can be compared directly.
            doc.AddSignature(pfx.string(), "s3cret", 1, TqzPDRect(20, 100, 140, 150), "Approval", reason, location,
                             "signer@example.org", 46004.5, sdoName | sdoReason | sdoLocation | sdoDate | sdoLabels,
                             white, &font, TqzSigSubfilter::sfPkcs7Detached);
            TqzPDSaveFlags flags;
            doc.SaveDocument(out, flags);
        }
        EXPECT_NE(run({"pdfsig", out.string()}).out.find("Signature is Valid"), std::string::npos);
        const std::string html = run({"pdftotext", "-bbox", out.string(), "-"}).out;
        // The raw string needs its own delimiter, since the pattern contains a closing parenthesis
        // followed by a quote, which would end a plain raw string early.
        const std::regex word(
            R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
        std::string seen;
        int inside = 0;
        for (std::sregex_iterator it(html.begin(), html.end(), word), end; it != end; ++it) {
            const double x0 = std::stod((*it)[1]), y0 = std::stod((*it)[2]);
            const double x1 = std::stod((*it)[3]), y1 = std::stod((*it)[4]);
            const std::string text = (*it)[5];
            if (y0 < 90) continue;  // the text field above
            seen += text + " ";
            // Half a point of slack on each side absorbs rounding in the printed boxes.
            EXPECT_GE(x0, 20 - 0.5) << text;
            EXPECT_LE(x1, 140 + 0.5) << text;
            EXPECT_GE(y0, 100 - 0.5) << text;
            EXPECT_LE(y1, 150 + 0.5) << text;
            ++inside;
        }
        // The reason has 11 words, the location 6, the name 2 and the date at least 1, which makes
        // 20. More than 20 therefore needs the labels as well, so text dropped to make the rest
        // fit is noticed.
        EXPECT_GT(inside, 20);
        for (const char* w : {"Approved", "exercises", "north", "floor", "Form", "Signer"})
            EXPECT_NE(seen.find(w), std::string::npos) << w << " in " << seen;
    }
}

TEST_F(PDFormSign, OneNewSignaturePerSaveEachWithItsOwnSigner) {
    // A save signs one field with one signer's record: a second signature
    // before the save is refused, so the first keeps its own reason and no
    // field is left reserved yet unsigned. The second one, added to the
    // saved file, covers the first.
    const fs::path once = dir / "once.pdf", twice = dir / "twice.pdf";
    TqzPDColorValue white;
    white.ColorSpace = TqzPDColorSpaceType::csDeviceRGB;
    white.Value = {1, 1, 1, 0};
    // ATop places a field 40 high: 10 gives 10 to 50 and 60 gives 60 to 100, so the two signatures
    // do not overlap. The null font leaves the choice to AddSignature.
    const auto add = [&](TqzPDDocument& ADoc, std::string_view AName, std::string_view AReason, double ATop) {
        ADoc.AddSignature(pfx.string(), "s3cret", 1, TqzPDRect(10, ATop, 190, ATop + 40), AName, AReason, "Tehran",
                          "", 46004.5, sdoReason, white, nullptr, TqzSigSubfilter::sfPkcs7Detached);
    };
    {
        TqzPDDocument doc;
        doc.LoadDocument(form);
        add(doc, "First", "first reason", 10);
        EXPECT_THROW(add(doc, "Second", "second reason", 60), ExSignError);
        // Nothing of the refused one was written.
        EXPECT_EQ(doc.GetFormField(1, std::string_view("Second")), nullptr);
        // Saving after the refused call shows that the first signature is still pending and
        // intact.
        doc.SaveDocument(once, TqzPDSaveFlags{});
    }
    std::string report = run({"pdfsig", once.string()}).out;
    EXPECT_EQ(report.find("Signature #2"), std::string::npos) << report;
    EXPECT_NE(report.find("Signature is Valid"), std::string::npos) << report;
    EXPECT_NE(report.find("Signature Field Name: First"), std::string::npos) << report;
    {
        TqzPDDocument doc;
        doc.LoadDocument(once);
        // With the first signature already in the file, the reloaded document has none pending, so
        // the same call that was refused before is now accepted.
        add(doc, "Second", "second reason", 60);
        doc.SaveDocument(twice, TqzPDSaveFlags{});
    }
    EXPECT_EQ(run({"qpdf", "--check", twice.string()}).exitCode, 0);
    report = run({"pdfsig", twice.string()}).out;
    const std::regex valid("Signature is Valid");
    // A default-constructed regex iterator marks the end, so the distance is the number of
    // matches: both signatures must be valid, including the first after the second save.
    EXPECT_EQ(std::distance(std::sregex_iterator(report.begin(), report.end(), valid), std::sregex_iterator()), 2)
        << report;
    EXPECT_EQ(report.find("unknown"), std::string::npos) << report;
    // Each field carries its own signer's data.
    TqzPDDocument doc;
    doc.LoadDocument(twice);
    ASSERT_EQ(doc.GetSignatures().size(), 2u);
    EXPECT_EQ(doc.GetSignatures()[0]->Reason, "first reason");
    EXPECT_EQ(doc.GetSignatures()[1]->Reason, "second reason");
}

TEST_F(PDFormSign, APendingSignatureRemovedBeforeTheSaveLetsTheDocumentSave) {
    // The field the next save was to sign goes again, by itself or with its
    // page: every save then refused ("no reserved signature field") and no
    // other signature could be added. The save now writes the file
    // unsigned, without the field, and a signature added afterwards is
    // signed by it.
    TqzPDColorValue white;
    white.ColorSpace = TqzPDColorSpaceType::csDeviceRGB;
    white.Value = {1, 1, 1, 0};
    const auto add = [&](TqzPDDocument& ADoc, std::string_view AName, double ATop) {
        ADoc.AddSignature(pfx.string(), "s3cret", 1, TqzPDRect(10, ATop, 190, ATop + 40), AName, "reason", "Tehran",
                          "", 46004.5, sdoReason, white, nullptr, TqzSigSubfilter::sfPkcs7Detached);
    };
    // A second copy of the form, used as the source of the replacement page. The third case
    // captures it by reference, so it has to outlive the loop.
    TqzPDDocument fresh;
    fresh.LoadDocument(form);
    const struct {
        const char* what;
        std::function<void(TqzPDDocument&)> remove;
        bool signAgain;
    } cases[] = {
        {"field removed, saved unsigned", [](TqzPDDocument& d) { d.RemoveFormField(1, std::string_view("First")); },
         false},
        {"field removed, another signature added",
         [](TqzPDDocument& d) { d.RemoveFormField(1, std::string_view("First")); }, true},
        {"its page replaced", [&](TqzPDDocument& d) { d.ReplacePages(1, fresh, 1, 1); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path out = dir / "removed.pdf";
        TqzPDDocument doc;
        doc.LoadDocument(form);
        add(doc, "First", 10);
        // The field must be there before the removal, otherwise the null result afterwards would
        // prove nothing.
        ASSERT_NE(doc.GetFormField(1, std::string_view("First")), nullptr);
        c.remove(doc);
        ASSERT_EQ(doc.GetFormField(1, std::string_view("First")), nullptr);
        if (c.signAgain) ASSERT_NO_THROW(add(doc, "Second", 60));
        // The three cases write to the same path. A save that throws ends the test here, so the
        // checks below can't read the file an earlier case left behind.
        ASSERT_NO_THROW(doc.SaveDocument(out, TqzPDSaveFlags{}));
        EXPECT_EQ(run({"qpdf", "--check", out.string()}).exitCode, 0);
        const std::string report = run({"pdfsig", out.string()}).out;
        EXPECT_EQ(report.find("First"), std::string::npos) << report;
        if (c.signAgain) {
            EXPECT_NE(report.find("Signature Field Name: Second"), std::string::npos) << report;
            EXPECT_NE(report.find("Signature is Valid"), std::string::npos) << report;
        } else {
            EXPECT_EQ(report.find("Signature #1"), std::string::npos) << report;
        }
    }
}
