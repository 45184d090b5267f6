/*
 * Decrypts the strings and streams of an encrypted document and sets up the filter stage that
 * hands out the result. A decryptor takes its security values, cipher and file key from the
 * settings, and CheckPassword can replace the key. Reset then loads the whole source and decrypts
 * it in one go into FBuffer, from which LookChar, GetChar and Read serve bytes, sharing FPos.
 * Until the first Reset the buffer is empty and reads report the end. The crypt stream
 * constructors decide whether a decryptor, an encryptor or both are attached.
 */
#include "CryptStream.h"

#include "MemoryStream.h"
#include "StreamExceptions.h"

#include <algorithm>
#include <cstring>

TqzDecrypt::TqzDecrypt(TqzStream* AStream, const TqzEncryptionSettings& ASettings, uint32_t AObjNum,
                       uint32_t AGenNum, TqzCryptMethod AMethod)
    : FValues(StandardSecurity::ValuesFromSettings(ASettings)),
      FMethod(AMethod == TqzCryptMethod::FromLevel ? ASettings.GetStreamMethod() : AMethod),
      FFileKey(ASettings.GetFileKey()),
      FStream(AStream),
      FObjNum(AObjNum),
      FGenNum(AGenNum) {}

TqzDecrypt::TqzDecrypt(std::string AString, const TqzEncryptionSettings& ASettings,
                       uint32_t AObjNum, uint32_t AGenNum)
    : FValues(StandardSecurity::ValuesFromSettings(ASettings)),
      FMethod(ASettings.GetStringMethod()),
      FFileKey(ASettings.GetFileKey()),
      FString(std::move(AString)),
      FObjNum(AObjNum),
      FGenNum(AGenNum) {}

bool TqzDecrypt::CheckPassword(TqzEncryptionSettings* Settings, std::string_view Password) {
    const std::string_view ownerKey(reinterpret_cast<const char*>(FValues.OwnerKey.data()),
                                    FValues.OwnerKey.size());
    // The owner check runs first, so a password that passes both checks opens the document as
    // owner. When both checks fail, the key, FIsOwner and Settings stay as they were.
    if (auto owner = StandardSecurity::OwnerCheck(FValues, Password)) {
        FFileKey = owner->FileKey;
        FIsOwner = true;
        if (Settings) {
            Settings->SetEnabled(true);
            Settings->SetOwnerPassword(std::string(Password));
            Settings->SetUserPassword(owner->UserPassword);
            Settings->SetUserPermissions(TqzUserPermissions::All());
            Settings->SetLevel(FValues.Level);
            Settings->SetKeyLength(StandardSecurity::KeyLength(FValues));
            Settings->SetRevision(StandardSecurity::Revision(FValues));
            Settings->SetFileKey(FFileKey);
            Settings->SetOwnerKey(std::string(ownerKey));
        }
        return true;
    }
    auto key = StandardSecurity::UserCheck(FValues, Password);
    if (!key) return false;
    FFileKey = *key;
    FIsOwner = false;
    if (Settings) {
        Settings->SetEnabled(true);
        Settings->SetUserPassword(std::string(Password));
        Settings->SetOwnerPassword(StandardSecurity::FreshOwnerPassword());
        Settings->SetUserPermissions(StandardSecurity::PermissionsFromP(
            FValues.Level, StandardSecurity::PermissionValue(FValues.Permissions)));
        Settings->SetLevel(FValues.Level);
        Settings->SetKeyLength(StandardSecurity::KeyLength(FValues));
        Settings->SetRevision(StandardSecurity::Revision(FValues));
        Settings->SetIsOwner(false);
        Settings->SetFileKey(FFileKey);
        Settings->SetOwnerKey(std::string(ownerKey));
    }
    return true;
}

// Bytes already in FBuffer were decrypted with the key of that moment, so a key accepted by
// CheckPassword takes effect on reads only after another Reset.
void TqzDecrypt::Reset() {
    std::string raw;
    if (FStream) {
        FStream->Reset();
        uint8_t chunk[4096];
        for (;;) {
            const uint32_t n = FStream->Read(std::span<uint8_t>(chunk));
            // Only a count of zero ends the loop, since a short read need not be the last. With
            // full reads, 10000 bytes arrive as 4096, 4096 and 1808.
            if (n == 0) break;
            raw.append(reinterpret_cast<const char*>(chunk), n);
        }
    } else {
        raw = FString;
    }
    DecryptString(raw, FBuffer, FObjNum, FGenNum);
    FPos = 0;
}

void TqzDecrypt::DecryptString(std::string_view AInputStr, std::string& AOutputStr, uint32_t AObjNo,
                               uint32_t AGenNo) const {
    // Without a checked password the key is zeros: garbage out, no error.
    std::string key = FFileKey;
    if (key.empty()) key.assign(static_cast<size_t>(StandardSecurity::KeyLength(FValues)), '\0');
    AOutputStr = StandardSecurity::DecryptData(FMethod, key, AInputStr, AObjNo, AGenNo);
}

void TqzDecrypt::DecryptStream(TqzStream* AInputStream, TqzStream* AOutputStream, uint32_t ADataSize,
                               uint32_t AObjNo, uint32_t AGenNo) const {
    if (!AInputStream || !AOutputStream) throw ExInvalidStream();
    TqzRef<TqzMemoryStream> data = MakeMemoryStream();
    AInputStream->Read(data.get(), ADataSize);
    // Decrypting into a local string means nothing reaches AOutputStream until the whole input has
    // been processed.
    std::string out;
    DecryptString(data->GetMemStream()->View(), out, AObjNo, AGenNo);
    AOutputStream->Write(std::string_view(out));
}

int TqzDecrypt::LookChar() {
    // The cast keeps a data byte of 0xFF at 255; as a signed char it would become -1 and look like
    // the end.
    return FPos < FBuffer.size() ? static_cast<uint8_t>(FBuffer[FPos]) : -1;
}

int TqzDecrypt::GetChar() {
    const int c = LookChar();
    // FPos moves on even at the end, so it can pass the buffer size. Read therefore compares
    // before it subtracts, or the unsigned difference would wrap.
    ++FPos;
    return c;
}

uint32_t TqzDecrypt::Read(std::span<uint8_t> Buffer) {
    if (FPos >= FBuffer.size()) return 0;
    // With 10 bytes buffered, FPos at 7 and room for 8, this copies 3; the next call returns 0.
    const size_t n = std::min(Buffer.size(), FBuffer.size() - FPos);
    std::memcpy(Buffer.data(), FBuffer.data() + FPos, n);
    FPos += n;
    return static_cast<uint32_t>(n);
}

TqzCryptStream::TqzCryptStream(TqzStream* AStream, const TqzEncryptionSettings& ASettings,
                               uint32_t AObjNum, uint32_t AGenNum, TqzCryptMethod AMethod)
    : TqzFilterStream(AStream, true) {
    FDecoder = std::make_unique<TqzDecrypt>(AStream, ASettings, AObjNum, AGenNum, AMethod);
}

TqzCryptStream::TqzCryptStream(std::string AString, const TqzEncryptionSettings& ASettings,
                               uint32_t AObjNum, uint32_t AGenNum)
    : TqzFilterStream(nullptr, false) {
    FDecoder = std::make_unique<TqzDecrypt>(std::move(AString), ASettings, AObjNum, AGenNum);
}

TqzCryptStream::TqzCryptStream(TqzStream* AStream, std::unique_ptr<TqzEncrypt> AEncoder)
    : TqzFilterStream(AStream, true) {
    // FDecoder stays null here, so the inherited reads report the end at once.
    FEncoder = std::move(AEncoder);
}

TqzCryptStream::TqzCryptStream(TqzStream* AStream, std::string_view ACreateDate,
                               const TqzEncryptionSettings& ASettings, uint32_t AObjNum, uint32_t AGenNum)
    : TqzCryptStream(AStream, ASettings, AObjNum, AGenNum) {
    FEncoder = std::make_unique<TqzEncrypt>(AStream, ACreateDate, ASettings, AObjNum, AGenNum);
}
