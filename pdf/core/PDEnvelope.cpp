/*
 * Reads certificates and keys through libcrypto and makes the signatures a PDF holds. A PFX file
 * is parsed by readPFX into an identity, which callers then pass to the signing, naming and
 * encoding methods; certificate stores are lists of such identities. Calls into the library go
 * through Crypto(), which loads it on first use. OpenSSL objects are held by owners that free them
 * through the same table, and failed calls end in fail, which turns OpenSSL's error queue into an
 * ExSignError. That queue outlives a call, so it is cleared before work whose errors are to be
 * reported.
 */
#include "PDEnvelope.h"

#include "PDBaseExceptions.h"
#include "SharedLibrary.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/provider.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace {

// libcrypto is loaded when a document is first signed: most runs never sign,
// and the library is among the largest a start would otherwise map and
// relocate. The functions are bound with the types of the headers we build
// with.
#define ORIVANT_CRYPTO_FUNCTIONS(X)                                                                             \
    X(ERR_get_error) X(ERR_error_string_n) X(ERR_clear_error) X(OSSL_PROVIDER_load) X(OSSL_PROVIDER_unload)      \
    X(X509_free) X(EVP_PKEY_free) X(PKCS12_free) X(PKCS7_free) X(BIO_free) X(EVP_MD_CTX_free) X(OPENSSL_sk_num)   \
    X(OPENSSL_sk_value) X(OPENSSL_sk_pop_free) X(CRYPTO_free) X(d2i_PKCS12_fp) X(PKCS12_parse)                   \
    X(X509_check_private_key) X(X509_get_subject_name) X(X509_NAME_get_text_by_NID) X(X509_NAME_oneline)          \
    X(EVP_Digest) X(EVP_sha1) X(EVP_sha256) X(BIO_new_mem_buf) X(PKCS7_sign) X(PKCS7_sign_add_signer)             \
    X(PKCS7_add_certificate) X(PKCS7_final) X(i2d_PKCS7) X(i2d_X509) X(EVP_PKEY_get_base_id) X(EVP_MD_CTX_new)   \
    X(EVP_DigestSignInit) X(EVP_DigestSign) X(X509_up_ref) X(PEM_read_X509) X(X509_get_default_cert_file)

// Makes the table type from the list above; a function has to be in that list before it can be
// called through Crypto().
ORIVANT_LIBRARY_FUNCTIONS(TCrypto, ORIVANT_CRYPTO_FUNCTIONS)

// The libcrypto whose headers we build with.
constinit orivant::platform::TLazyLibrary<TCrypto> CryptoLibrary("libcrypto.so.3");

// Raises ExSignError when libcrypto cannot be had (and tries again at the
// next call).
const TCrypto& Crypto() {
    try {
        return CryptoLibrary.Get();
    } catch (const orivant::platform::ESharedLibraryError& e) {
        // Turned into the signing error so that callers have one type to catch. In GetPFXCertStore
        // a library that cannot be loaded therefore gives nullptr, like an unreadable file.
        throw ExSignError(std::string("Signing error: ") + e.what());
    }
}

// The typed stacks of the headers are inline wrappers over the untyped
// functions, which are the ones bound: the casts they would make.
const OPENSSL_STACK* AsStack(const STACK_OF(X509) * p) { return reinterpret_cast<const OPENSSL_STACK*>(p); }
// Has the void pointer signature that OPENSSL_sk_pop_free calls for each element.
void FreeX509(void* p) { Crypto().X509_free(static_cast<X509*>(p)); }

// One deleter for the OpenSSL types used here, chosen by overload. A further type held in TOwned
// needs its own overload and its free function in the list.
struct TFree {
    void operator()(X509* p) const { Crypto().X509_free(p); }
    void operator()(EVP_PKEY* p) const { Crypto().EVP_PKEY_free(p); }
    void operator()(STACK_OF(X509) * p) const {
        // Releases each certificate and then the stack itself; freeing just the stack would leak
        // the certificates.
        Crypto().OPENSSL_sk_pop_free(reinterpret_cast<OPENSSL_STACK*>(p), FreeX509);
    }
    void operator()(PKCS12* p) const { Crypto().PKCS12_free(p); }
    void operator()(PKCS7* p) const { Crypto().PKCS7_free(p); }
    void operator()(BIO* p) const { Crypto().BIO_free(p); }
    void operator()(EVP_MD_CTX* p) const { Crypto().EVP_MD_CTX_free(p); }
};
template <class T>
using TOwned = std::unique_ptr<T, TFree>;

// OpenSSL's last reason, for the message of a failure.
[[noreturn]] void fail(const std::string& AWhat) {
    std::string reason;
    unsigned long code;
    // The queue gives its oldest entry first, so the text left after the loop is the newest one.
    // Reading it to the end also leaves nothing behind for a later failure to report.
    while ((code = Crypto().ERR_get_error()) != 0) {
        char text[256];
        Crypto().ERR_error_string_n(code, text, sizeof text);
        reason = text;
    }
    throw ExSignError("Signing error: " + AWhat + (reason.empty() ? "" : " (" + reason + ")"));
}

// The legacy provider (RC2, 3DES of older PFX files) next to the default one,
// loaded once for the process and unloaded at its exit; a missing legacy
// module only costs those files.
struct TProviders {
    OSSL_PROVIDER* Legacy = Crypto().OSSL_PROVIDER_load(nullptr, "legacy");
    // Loading a provider explicitly stops OpenSSL from loading the default one by itself, so
    // without this line ordinary algorithms would be missing.
    OSSL_PROVIDER* Default = Crypto().OSSL_PROVIDER_load(nullptr, "default");
    // Runs after both members are set, and drops the errors of a legacy module that could not be
    // loaded.
    TProviders() { Crypto().ERR_clear_error(); }
    ~TProviders() {
        if (Default) Crypto().OSSL_PROVIDER_unload(Default);
        if (Legacy) Crypto().OSSL_PROVIDER_unload(Legacy);
    }
};

// The static is built at the first call, once even with several threads. If building it throws
// because libcrypto cannot be loaded, the next call tries again.
void loadProviders() { static const TProviders providers; }

}  // namespace

// Each field may be null: a root certificate has neither key nor chain, and a PFX file may lack
// any of the three. Code that needs a key checks for it first, as GetPFXCertWithPvtKey does.
struct TqzPFXIdentity {
    TOwned<X509> Cert;
    TOwned<EVP_PKEY> Key;
    TOwned<STACK_OF(X509)> Chain;
};

namespace {

// Everything a PFX file holds: its certificate and key (either may be
// missing) and the further certificates.
std::shared_ptr<TqzPFXIdentity> readPFX(const std::string& pfxFileName, std::string_view Password) {
    const TCrypto& c = Crypto();
    loadProviders();
    c.ERR_clear_error();
    std::FILE* file = std::fopen(pfxFileName.c_str(), "rb");
    if (!file) throw ExSignError("Signing error: the certificate file " + pfxFileName + " cannot be opened");
    TOwned<PKCS12> p12(c.d2i_PKCS12_fp(file, nullptr));
    // Closed before the result is tested, because fail throws and would leave the file open.
    std::fclose(file);
    if (!p12) fail("the certificate file " + pfxFileName + " is not a PFX file");
    auto identity = std::make_shared<TqzPFXIdentity>();
    X509* cert = nullptr;
    EVP_PKEY* key = nullptr;
    // Starting from null makes PKCS12_parse create a new stack; it would add to one passed in.
    STACK_OF(X509)* chain = nullptr;
    // A string_view need not end in a zero byte, which the C function relies on, hence the copy.
    const std::string password(Password);
    if (c.PKCS12_parse(p12.get(), password.c_str(), &key, &cert, &chain) != 1)
        fail("the certificate file cannot be opened with this password");
    // From here the identity owns all three. They are taken over after the success test, so a
    // failed parse leaves nothing to free.
    identity->Cert.reset(cert);
    identity->Key.reset(key);
    identity->Chain.reset(chain);
    return identity;
}

// An identity of its own for a certificate someone else holds.
std::shared_ptr<TqzPFXIdentity> certificateOnly(X509* ACert) {
    auto identity = std::make_shared<TqzPFXIdentity>();
    // The extra count lets this identity and the chain it came from each release the certificate.
    // If it cannot be had, Cert stays null and the caller drops the identity.
    if (Crypto().X509_up_ref(ACert) == 1) identity->Cert.reset(ACert);
    return identity;
}

}  // namespace

std::shared_ptr<TqzPFXIdentity> TqzPKCS7::GetPFXCertWithPvtKey(const std::string& pfxFileName,
                                                               std::string_view Password) {
    std::shared_ptr<TqzPFXIdentity> identity = readPFX(pfxFileName, Password);
    if (!identity->Cert || !identity->Key)
        throw ExSignError("Signing error: the certificate file holds no private key");
    // A key from another pair would still produce a signature, but one that does not verify with
    // this certificate, so the mismatch is raised here.
    if (Crypto().X509_check_private_key(identity->Cert.get(), identity->Key.get()) != 1)
        fail("the private key does not belong to the certificate");
    return identity;
}

std::shared_ptr<TqzCertStore> TqzPKCS7::GetPFXCertStore(const std::string& pfxFileName, std::string_view Password) {
    std::shared_ptr<TqzPFXIdentity> identity;
    try {
        identity = readPFX(pfxFileName, Password);
    } catch (const ExSignError&) {
        return nullptr;
    }
    auto store = std::make_shared<TqzCertStore>();
    // The identity with the key goes in first and keeps its chain as well. The chain's
    // certificates are then added one by one with counts of their own, so they stay valid even if
    // this identity is released.
    if (identity->Cert) store->Certificates.push_back(identity);
    if (identity->Chain) {
        const TCrypto& c = Crypto();
        const OPENSSL_STACK* chain = AsStack(identity->Chain.get());
        for (int i = 0; i < c.OPENSSL_sk_num(chain); ++i)
            if (auto other = certificateOnly(static_cast<X509*>(c.OPENSSL_sk_value(chain, i))); other->Cert)
                store->Certificates.push_back(std::move(other));
    }
    return store;
}

std::shared_ptr<TqzCertStore> TqzPKCS7::OpenCertificateStorage(std::string_view AStoreName) {
    std::string name(AStoreName);
    // The parameter is unsigned char because toupper is undefined for negative values, which a
    // plain char above 127 may have.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::toupper(ch); });
    if (name != "ROOT") return nullptr;
    const TCrypto& c = Crypto();
    const char* env = std::getenv("SSL_CERT_FILE");
    // An SSL_CERT_FILE that is set but empty counts as not set.
    const std::string bundle = env && *env ? env : c.X509_get_default_cert_file();
    std::FILE* file = std::fopen(bundle.c_str(), "r");
    if (!file) return nullptr;
    auto store = std::make_shared<TqzCertStore>();
    while (X509* cert = c.PEM_read_X509(file, nullptr, nullptr, nullptr)) {
        auto identity = std::make_shared<TqzPFXIdentity>();
        // Takes over the certificate PEM_read_X509 created. Key stays null, so HasPrivateKey
        // answers false for roots.
        identity->Cert.reset(cert);
        store->Certificates.push_back(std::move(identity));
    }
    std::fclose(file);
    // The end of the file leaves a "no start line" reason behind.
    c.ERR_clear_error();
    return store;
}

bool TqzPKCS7::HasPrivateKey(const TqzPFXIdentity& CertContext) { return CertContext.Key != nullptr; }

std::string TqzPKCS7::GetCertificateName(const TqzPFXIdentity& CertContext) {
    if (!CertContext.Cert) return {};
    const TCrypto& c = Crypto();
    X509_NAME* subject = c.X509_get_subject_name(CertContext.Cert.get());
    if (!subject) return {};
    // Holds 256 characters and the closing zero; a longer common name is cut.
    char name[257] = {};
    // The result is the length, or negative when there is no common name. An empty one gives 0 and
    // also falls through to the whole subject line.
    if (c.X509_NAME_get_text_by_NID(subject, NID_commonName, name, sizeof name) > 0) return name;
    // With a null buffer the function allocates the line itself, so it must go back through
    // OpenSSL's own free. OPENSSL_free is a macro over CRYPTO_free, which is why the file and line
    // are passed by hand.
    char* line = c.X509_NAME_oneline(subject, nullptr, 0);
    std::string out = line ? line : "";
    c.CRYPTO_free(line, OPENSSL_FILE, OPENSSL_LINE);
    return out;
}

std::string TqzPKCS7::ComputeHash(std::string_view Message) {
    const TCrypto& c = Crypto();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (c.EVP_Digest(Message.data(), Message.size(), digest, &length, c.EVP_sha1(), nullptr) != 1)
        fail("SHA-1 failed");
    return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string TqzPKCS7::SignMessage(const TqzPFXIdentity& CertContext, std::string_view Message, bool Detached) {
    const TCrypto& c = Crypto();
    c.ERR_clear_error();
    // The BIO reads Message in place without copying it, so the bytes must stay put until
    // PKCS7_final has digested them.
    TOwned<BIO> data(c.BIO_new_mem_buf(Message.data(), static_cast<int>(Message.size())));
    if (!data) fail("out of memory");
    // PKCS7_BINARY keeps line ends from being translated, so the digest covers the exact bytes.
    // PKCS7_PARTIAL leaves the structure open for a signer and certificates to be added.
    const int flags = PKCS7_BINARY | PKCS7_PARTIAL | (Detached ? PKCS7_DETACHED : 0);
    // No signer is given here, because PKCS7_sign would pick the digest itself;
    // PKCS7_sign_add_signer below lets it be named.
    TOwned<PKCS7> p7(c.PKCS7_sign(nullptr, nullptr, nullptr, nullptr, flags));
    if (!p7) fail("the signature cannot be made");
    if (!c.PKCS7_sign_add_signer(p7.get(), CertContext.Cert.get(), CertContext.Key.get(),
                                 Detached ? c.EVP_sha256() : c.EVP_sha1(), flags))
        fail("the signer cannot be added");
    // The further certificates go along so that a reader can build the path from the signer
    // towards a root. The signer's own was already put in with the signer.
    if (CertContext.Chain) {
        const OPENSSL_STACK* chain = AsStack(CertContext.Chain.get());
        for (int i = 0; i < c.OPENSSL_sk_num(chain); ++i)
            c.PKCS7_add_certificate(p7.get(), static_cast<X509*>(c.OPENSSL_sk_value(chain, i)));
    }
    // Digests the data and makes the signature, so signers have to be in place by now. It needs
    // the same flags as the start.
    if (c.PKCS7_final(p7.get(), data.get(), flags) != 1) fail("the signature cannot be made");
    // With a null target the encoder just returns the size; the second call writes.
    const int size = c.i2d_PKCS7(p7.get(), nullptr);
    if (size <= 0) fail("the signature cannot be encoded");
    std::string out(static_cast<size_t>(size), '\0');
    // The encoder moves this pointer past what it wrote, so it is a separate variable and the
    // string's own start is untouched.
    auto* at = reinterpret_cast<unsigned char*>(out.data());
    if (c.i2d_PKCS7(p7.get(), &at) != size) fail("the signature cannot be encoded");
    return out;
}

// Encodes in two passes like SignMessage: the size first, then the bytes into a string of that
// size.
std::string TqzPKCS7::CertificateDER(const TqzPFXIdentity& CertContext) {
    const TCrypto& c = Crypto();
    const int size = c.i2d_X509(CertContext.Cert.get(), nullptr);
    if (size <= 0) fail("the certificate cannot be encoded");
    std::string out(static_cast<size_t>(size), '\0');
    auto* at = reinterpret_cast<unsigned char*>(out.data());
    if (c.i2d_X509(CertContext.Cert.get(), &at) != size) fail("the certificate cannot be encoded");
    return out;
}

std::string TqzPKCS7::SignRSASHA1(const TqzPFXIdentity& CertContext, std::string_view Message) {
    const TCrypto& c = Crypto();
    c.ERR_clear_error();
    // Tested first because DigestSign would also accept other key types, such as EC, whose
    // signatures are not PKCS#1.
    if (c.EVP_PKEY_get_base_id(CertContext.Key.get()) != EVP_PKEY_RSA) fail("adbe.x509.rsa_sha1 needs an RSA key");
    TOwned<EVP_MD_CTX> ctx(c.EVP_MD_CTX_new());
    size_t length = 0;
    // The call with a null target asks for the largest signature length, 256 bytes for a 2048-bit
    // key, without signing yet.
    if (!ctx || c.EVP_DigestSignInit(ctx.get(), nullptr, c.EVP_sha1(), nullptr, CertContext.Key.get()) != 1 ||
        c.EVP_DigestSign(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(Message.data()),
                         Message.size()) != 1)
        fail("the signature cannot be made");
    std::string signature(length, '\0');
    if (c.EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                         reinterpret_cast<const unsigned char*>(Message.data()), Message.size()) != 1)
        fail("the signature cannot be made");
    // The first length was an upper bound, and the second call set the real one.
    signature.resize(length);
    // An OCTET STRING around it: tag, then the length (long form above 127).
    std::string der = "\x04";
    // Short form: a length of 100 is the single byte 64 hex.
    if (length < 0x80) {
        der += static_cast<char>(length);
    } else {
        std::string bytes;
        // Each turn puts the next higher byte in front, giving big-endian order. A length of 256
        // gives 01 00, so the header is 04 82 01 00; a length of 128 gives 04 81 80.
        for (size_t n = length; n > 0; n >>= 8) bytes.insert(bytes.begin(), static_cast<char>(n & 0xFF));
        der += static_cast<char>(0x80 | bytes.size());
        der += bytes;
    }
    return der + signature;
}
