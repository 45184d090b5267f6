#pragma once
// The value of a signature field: who signs, why and where, with which
// certificate file, by which handler and sub-filter, and the byte range a
// signed file covers. A new signature only prepares signing: the signed
// save of the base document writes the real signature.

#include "PDElement.h"

#include <cstdint>
#include <string>

enum class TqzSigSubfilter : uint8_t { sfX509RsaSha1, sfPkcs7Detached, sfPkcs7Sha1 };
enum class TqzSigCertLevel : uint8_t { clNoChange, clFillFormFields, clInsertAnnots };
enum TqzSigDisplayOption : uint8_t {
    sdoReason = 1, sdoName = 2, sdoDate = 4, sdoLogo = 8, sdoLabels = 16, sdoLocation = 32
};
using TqzSigDisplayOptions = uint8_t;
constexpr TqzSigDisplayOptions kAllSigDisplayOptions = 63;

// "adbe.x509.rsa_sha1", "adbe.pkcs7.detached", "adbe.pkcs7.sha1".
std::string_view PDSubfilterName(TqzSigSubfilter ASubfilter);
bool PDSubfilterFromName(std::string_view AName, TqzSigSubfilter& ASubfilter);

class TqzPDSignature : public TqzPDElement {
public:
    // Handler Adobe.PPKLite, adbe.pkcs7.sha1, form filling allowed, every
    // display option.
    TqzPDSignature();
    TqzPDSignature(std::string AAuthorName, std::string AReason, std::string ALocation, std::string AContactInfo,
                   bool ACertifyDoc);

    std::string Author, ContactInfo, Location, Reason, Name;
    bool CertifyDocument = false;
    std::string Filter;
    TqzSigSubfilter SubFilter = TqzSigSubfilter::sfX509RsaSha1;
    TqzSigCertLevel CertLevel = TqzSigCertLevel::clNoChange;
    std::string PFXPassword, PFXFileName;
    double DateTime = 0;  // days since 30 December 1899; 0 for none
    TqzSigDisplayOptions SigDispOptions = 0;

    void GetByteOffset(uint32_t& Offset1, uint32_t& Offset2, uint32_t& Offset3, uint32_t& Offset4) const;
    void SetByteOffset(uint32_t Offset1, uint32_t Offset2, uint32_t Offset3, uint32_t Offset4);
    // No verification is done here: always false.
    bool Validate() const { return false; }

private:
    uint32_t FOffset1 = 0, FOffset2 = 0, FOffset3 = 0, FOffset4 = 0;
};
