/*
 * Maps signature sub-filter values to their PDF names and back through one table, and sets the
 * starting state of a signature value. The two constructors start differently: the default one
 * sets handler, sub-filter, certification level and display options, while the one taking the
 * signer's texts leaves these at the header's initial values. The four byte-range numbers are kept
 * and handed back as given, without a check.
 */
#include "PDSignature.h"

#include <algorithm>
#include <array>

namespace {
// Indexed by the numeric value of TqzSigSubfilter, so the order must stay that of the enum:
// sfPkcs7Detached is 1 and picks "adbe.pkcs7.detached".
constexpr std::array<std::string_view, 3> kSubfilterNames = {"adbe.x509.rsa_sha1", "adbe.pkcs7.detached",
                                                             "adbe.pkcs7.sha1"};
}

std::string_view PDSubfilterName(TqzSigSubfilter ASubfilter) {
    return kSubfilterNames[static_cast<size_t>(ASubfilter)];
}

bool PDSubfilterFromName(std::string_view AName, TqzSigSubfilter& ASubfilter) {
    const auto it = std::find(kSubfilterNames.begin(), kSubfilterNames.end(), AName);
    // An unknown name leaves ASubfilter as it was, so a caller keeps its default.
    if (it == kSubfilterNames.end()) return false;
    ASubfilter = static_cast<TqzSigSubfilter>(it - kSubfilterNames.begin());
    return true;
}

TqzPDSignature::TqzPDSignature()
    : Filter("Adobe.PPKLite"), SubFilter(TqzSigSubfilter::sfPkcs7Sha1), CertLevel(TqzSigCertLevel::clFillFormFields),
      SigDispOptions(kAllSigDisplayOptions) {}

TqzPDSignature::TqzPDSignature(std::string AAuthorName, std::string AReason, std::string ALocation,
                               std::string AContactInfo, bool ACertifyDoc)
    : Author(std::move(AAuthorName)), ContactInfo(std::move(AContactInfo)), Location(std::move(ALocation)),
      Reason(std::move(AReason)), CertifyDocument(ACertifyDoc) {}

void TqzPDSignature::GetByteOffset(uint32_t& Offset1, uint32_t& Offset2, uint32_t& Offset3,
                                   uint32_t& Offset4) const {
    Offset1 = FOffset1;
    Offset2 = FOffset2;
    Offset3 = FOffset3;
    Offset4 = FOffset4;
}

void TqzPDSignature::SetByteOffset(uint32_t Offset1, uint32_t Offset2, uint32_t Offset3, uint32_t Offset4) {
    FOffset1 = Offset1;
    FOffset2 = Offset2;
    FOffset3 = Offset3;
    FOffset4 = Offset4;
}
