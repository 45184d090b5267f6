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
#include <optional>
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

// A CA, a signer it certified, and a PFX file (password "pw") with the
// signer's key and certificate and the CA's certificate.
struct Chain {
    std::string caKey, ca, cert, pfx;
};
Chain MakeChain(const TempDir& ADir, const std::string& ACASubject, const std::string& ASignerSubject) {
    Chain c{(ADir / "ca.key").string(), (ADir / "ca.pem").string(), (ADir / "cert.pem").string(),
            (ADir / "chain.pfx").string()};
    const std::string key = (ADir / "key.pem").string(), csr = (ADir / "req.csr").string();
    Openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", c.caKey, "-out", c.ca, "-days", "2", "-subj",
             ACASubject});
    Openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr, "-subj", ASignerSubject});
    Openssl({"x509", "-req", "-in", csr, "-CA", c.ca, "-CAkey", c.caKey, "-CAcreateserial", "-out", c.cert, "-days",
             "2"});
    Openssl({"pkcs12", "-export", "-inkey", key, "-in", c.cert, "-certfile", c.ca, "-out", c.pfx, "-passout",
             "pass:pw"});
    return c;
}

}  // namespace

TEST(PDEnvelope, LibcryptoIsLoadedOnlyWhenFirstUsed) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(LoadedOnFirstUse(), testing::ExitedWithCode(0), "");
}

TEST(PDEnvelope, ChainCertificatesGoIntoTheSignatureAndNamesReadAsOpensslPrintsThem) {
    ORIVANT_REQUIRE_TOOL("openssl");
    const TempDir dir;
    // A signer without a common name: its name is the whole subject line.
    const Chain chain = MakeChain(dir, "/CN=Orivant Test CA", "/O=Orivant/OU=Signing");
    const std::string &caKey = chain.caKey, &ca = chain.ca, &pfx = chain.pfx;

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

namespace {

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* AName, const std::string& AValue) : FName(AName) {
        if (const char* old = std::getenv(AName)) FOld = old;
        ::setenv(AName, AValue.c_str(), 1);
    }
    ~ScopedEnv() {
        if (FOld) ::setenv(FName, FOld->c_str(), 1);
        else ::unsetenv(FName);
    }

private:
    const char* FName;
    std::optional<std::string> FOld;
};

std::vector<std::string> Names(const TqzCertStore& AStore) {
    std::vector<std::string> out;
    for (const auto& cert : AStore.Certificates) out.push_back(TqzPKCS7::GetCertificateName(*cert));
    return out;
}

}  // namespace

// A PFX file opens as a store of its certificates, the one with the key
// first; the system's ROOT store is OpenSSL's CA bundle; stores Linux has
// no counterpart for do not open.
TEST(PDEnvelope, CertificateStores) {
    ORIVANT_REQUIRE_TOOL("openssl");
    const TempDir dir;
    const Chain chain = MakeChain(dir, "/CN=Orivant Store CA", "/CN=Orivant Signer");
    const std::string &ca = chain.ca, &cert = chain.cert, &pfx = chain.pfx;

    std::shared_ptr<TqzCertStore> store = TqzPKCS7::GetPFXCertStore(pfx, "pw");
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(Names(*store), (std::vector<std::string>{"Orivant Signer", "Orivant Store CA"}));
    ASSERT_EQ(store->Certificates.size(), 2u);
    EXPECT_TRUE(TqzPKCS7::HasPrivateKey(*store->Certificates[0]));
    EXPECT_FALSE(TqzPKCS7::HasPrivateKey(*store->Certificates[1]));
    // A certificate taken out lives on after its store is closed.
    std::shared_ptr<TqzPFXIdentity> signer = store->Certificates[0];
    TqzPKCS7::CloseCertificateStorage(store);
    EXPECT_EQ(store, nullptr);
    EXPECT_EQ(TqzPKCS7::GetCertificateName(*signer), "Orivant Signer");
    EXPECT_FALSE(TqzPKCS7::SignMessage(*signer, "bytes", true).empty());
    TqzPKCS7::CloseCertificate(signer);
    EXPECT_EQ(signer, nullptr);

    EXPECT_EQ(TqzPKCS7::GetPFXCertStore(pfx, "wrong"), nullptr);
    EXPECT_EQ(TqzPKCS7::GetPFXCertStore(ca, "pw"), nullptr) << "a PEM file is no PFX file";
    EXPECT_EQ(TqzPKCS7::GetPFXCertStore((dir / "missing.pfx").string(), "pw"), nullptr);

    // ROOT reads the bundle OpenSSL is pointed at, as openssl reads it.
    writeFile(dir / "bundle.pem", readFile(ca) + readFile(cert));
    {
        const ScopedEnv env("SSL_CERT_FILE", (dir / "bundle.pem").string());
        const auto roots = TqzPKCS7::OpenCertificateStorage("Root");
        ASSERT_NE(roots, nullptr);
        EXPECT_EQ(Names(*roots), (std::vector<std::string>{"Orivant Store CA", "Orivant Signer"}));
    }
    // The system bundle: as many certificates as openssl finds in it.
    const auto roots = TqzPKCS7::OpenCertificateStorage("ROOT");
    ASSERT_NE(roots, nullptr);
    const std::string pkcs7 = (dir / "roots.p7").string();
    const char* envFile = std::getenv("SSL_CERT_FILE");
    const std::string systemBundle = envFile && *envFile ? envFile : "/etc/ssl/certs/ca-certificates.crt";
    Openssl({"crl2pkcs7", "-nocrl", "-certfile", systemBundle, "-out", pkcs7});
    const std::string printed = Openssl({"pkcs7", "-in", pkcs7, "-print_certs", "-noout"});
    const std::regex subject("subject=");
    EXPECT_EQ(static_cast<size_t>(std::distance(std::sregex_iterator(printed.begin(), printed.end(), subject),
                                                std::sregex_iterator())),
              roots->Certificates.size());
    EXPECT_GT(roots->Certificates.size(), 10u);
    for (const std::string name : {"MY", "CA", "", "SPC"}) EXPECT_EQ(TqzPKCS7::OpenCertificateStorage(name), nullptr) << name;
}
