#pragma once
// PKCS#7 signatures for PDF signing over OpenSSL 3: the certificate and its
// private key from a PFX (PKCS#12) file, SHA-1 digests, and signed messages
// either detached (a CMS over the signed bytes: adbe.pkcs7.detached) or
// encapsulating a digest (adbe.pkcs7.sha1). Every failure raises ExSignError
// with OpenSSL's reason.

#include <memory>
#include <string>
#include <string_view>

#include <vector>

struct TqzPFXIdentity;

// A set of certificates: the certificates of a PFX file (the one its private
// key belongs to first, with that key) or of the system's trusted roots.
struct TqzCertStore {
    std::vector<std::shared_ptr<TqzPFXIdentity>> Certificates;
};

class TqzPKCS7 {
public:
    // The certificates of a PFX file opened with Password; nullptr when the
    // file cannot be read, is no PFX file or the password does not open it.
    static std::shared_ptr<TqzCertStore> GetPFXCertStore(const std::string& pfxFileName, std::string_view Password);
    // A system certificate store by its name, case ignored. Linux keeps
    // only trusted roots system-wide: "ROOT" gives the certificates of
    // OpenSSL's CA bundle (SSL_CERT_FILE when set, else the bundle libcrypto
    // was built with, on Debian /etc/ssl/certs/ca-certificates.crt). Other
    // names ("MY" and its private keys above all) have no system store here
    // and give nullptr: signing identities come from PFX files.
    static std::shared_ptr<TqzCertStore> OpenCertificateStorage(std::string_view AStoreName);
    // Let go of a store or a certificate (each lives while anything holds it).
    static void CloseCertificateStorage(std::shared_ptr<TqzCertStore>& hStore) { hStore.reset(); }
    static void CloseCertificate(std::shared_ptr<TqzPFXIdentity>& hCert) { hCert.reset(); }
    static bool HasPrivateKey(const TqzPFXIdentity& CertContext);

    // The certificate with its private key (and any further certificates) of
    // a PFX file. The "legacy" and "default" providers are loaded first, as
    // many PFX files use RC2.
    static std::shared_ptr<TqzPFXIdentity> GetPFXCertWithPvtKey(const std::string& pfxFileName,
                                                                 std::string_view Password);
    // The certificate's subject common name (else the whole subject line).
    static std::string GetCertificateName(const TqzPFXIdentity& CertContext);
    // SHA-1 of the bytes (20 bytes).
    static std::string ComputeHash(std::string_view Message);
    // DER of a PKCS#7 signedData by the identity over Message: detached
    // (Message not included, SHA-256 digest) or with Message encapsulated
    // (SHA-1, as adbe.pkcs7.sha1 wants).
    static std::string SignMessage(const TqzPFXIdentity& CertContext, std::string_view Message, bool Detached);
    // The DER of the identity's certificate.
    static std::string CertificateDER(const TqzPFXIdentity& CertContext);
    // The PKCS#1 (v1.5) RSA signature of the SHA-1 digest of Message as a
    // DER octet string, as adbe.x509.rsa_sha1 wants it.
    static std::string SignRSASHA1(const TqzPFXIdentity& CertContext, std::string_view Message);
};
