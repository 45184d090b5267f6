// The signing primitives over libcrypto, opened when first used: a process
// that never signs never maps it; the first use loads it and gives what
// openssl gives. A certificate chain in the PFX goes into the signature, and
// the names of signers with and without a common name read as openssl
// prints them.

#include "PDBaseExceptions.h"
#include "PDEnvelope.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>

namespace fs = std::filesystem;
using namespace orivant::test;

namespace {

bool CryptoMapped() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("libcrypto.so") != std::string::npos) return true;
    return false;
}

std::string Hex(const std::string& ABytes) {
    static const char* const digits = "0123456789abcdef";
    std::string out;
    for (unsigned char b : ABytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// In a child of its own (a fresh process, as the program at its start).
void LoadedOnFirstUse() {
    if (CryptoMapped()) {
        std::fprintf(stderr, "libcrypto is mapped before anything was signed\n");
        std::_Exit(1);
    }
    const std::string digest = Hex(TqzPKCS7::ComputeHash("abc"));
    // SHA-1 of "abc" (FIPS 180 example).
    if (digest != "a9993e364706816aba3e25717850c26c9cd0d89d") {
        std::fprintf(stderr, "wrong digest %s\n", digest.c_str());
        std::_Exit(1);
    }
    if (!CryptoMapped()) {
        std::fprintf(stderr, "the digest was made without libcrypto mapped\n");
        std::_Exit(1);
    }
    std::_Exit(0);
}

// openssl, failing the test with its message when it fails.
std::string Openssl(std::vector<std::string> AArgs) {
    AArgs.insert(AArgs.begin(), "openssl");
    const CommandResult r = run(AArgs);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

}  // namespace

TEST(PDEnvelope, LibcryptoIsLoadedOnlyWhenFirstUsed) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(LoadedOnFirstUse(), testing::ExitedWithCode(0), "");
}

TEST(PDEnvelope, ChainCertificatesGoIntoTheSignatureAndNamesReadAsOpensslPrintsThem) {
    ORIVANT_REQUIRE_TOOL("openssl");
    const TempDir dir;
    const std::string caKey = (dir / "ca.key").string(), ca = (dir / "ca.pem").string();
    const std::string key = (dir / "key.pem").string(), csr = (dir / "req.csr").string();
    const std::string cert = (dir / "cert.pem").string();
    Openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", caKey, "-out", ca, "-days", "2", "-subj",
             "/CN=Orivant Test CA"});
    // A signer without a common name: its name is the whole subject line.
    Openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr, "-subj", "/O=Orivant/OU=Signing"});
    Openssl({"x509", "-req", "-in", csr, "-CA", ca, "-CAkey", caKey, "-CAcreateserial", "-out", cert, "-days", "2"});
    const std::string pfx = (dir / "chain.pfx").string();
    Openssl({"pkcs12", "-export", "-inkey", key, "-in", cert, "-certfile", ca, "-out", pfx, "-passout", "pass:pw"});

    {
        const auto identity = TqzPKCS7::GetPFXCertWithPvtKey(pfx, "pw");
        EXPECT_EQ(TqzPKCS7::GetCertificateName(*identity), "/O=Orivant/OU=Signing");
        const std::string der = TqzPKCS7::SignMessage(*identity, "signed bytes", true);
        writeFile(dir / "sig.der", der);
        // Signer and CA both travel in the signature.
        const std::string certs =
            Openssl({"pkcs7", "-inform", "DER", "-in", (dir / "sig.der").string(), "-print_certs", "-noout"});
        const std::regex subject("subject=");
        EXPECT_EQ(std::distance(std::sregex_iterator(certs.begin(), certs.end(), subject), std::sregex_iterator()), 2)
            << certs;
        EXPECT_NE(certs.find("Orivant Test CA"), std::string::npos) << certs;
        // And the detached signature verifies over the bytes, as openssl
        // checks it.
        writeFile(dir / "content.bin", "signed bytes");
        Openssl({"cms", "-verify", "-binary", "-noverify", "-inform", "DER", "-in", (dir / "sig.der").string(),
                 "-content", (dir / "content.bin").string(), "-out", (dir / "out.bin").string()});
    }
    // The CA itself (a common name): the name alone.
    const std::string caPfx = (dir / "ca.pfx").string();
    Openssl({"pkcs12", "-export", "-inkey", caKey, "-in", ca, "-out", caPfx, "-passout", "pass:pw"});
    EXPECT_EQ(TqzPKCS7::GetCertificateName(*TqzPKCS7::GetPFXCertWithPvtKey(caPfx, "pw")), "Orivant Test CA");
    EXPECT_THROW(TqzPKCS7::GetPFXCertWithPvtKey(caPfx, "wrong"), ExSignError);
}
