#pragma once
// The encryption settings a document component publishes: what an encrypted
// save should use, as the user sets it.

#include "CryptSettings.h"

#include <string>

namespace qzCrypt {
// The component's two levels (the engine's own settings have three).
enum class TqzPDFEncryptionLevel : std::uint8_t { el40bit, el128bit };
}  // namespace qzCrypt

class TqzPDFEncryptionSettings {
public:
    using TLevel = qzCrypt::TqzPDFEncryptionLevel;
    // The level a component leaves out of its stored properties.
    static constexpr TLevel kDefaultLevel = TLevel::el128bit;

    TqzPDFEncryptionSettings() = default;

    bool GetEnabled() const { return FEnabled; }
    void SetEnabled(bool AValue) { FEnabled = AValue; }
    TLevel GetLevel() const { return FLevel; }
    void SetLevel(TLevel AValue) { FLevel = AValue; }
    const std::u16string& GetOwnerPassword() const { return FOwnerPassword; }
    void SetOwnerPassword(std::u16string AValue) { FOwnerPassword = std::move(AValue); }
    const std::u16string& GetUserPassword() const { return FUserPassword; }
    void SetUserPassword(std::u16string AValue) { FUserPassword = std::move(AValue); }
    TqzUserPermissions GetUserPermissions() const { return FUserPermissions; }
    void SetUserPermissions(TqzUserPermissions AValue) { FUserPermissions = AValue; }

private:
    bool FEnabled = false;
    TLevel FLevel = kDefaultLevel;
    std::u16string FOwnerPassword;
    std::u16string FUserPassword;
    TqzUserPermissions FUserPermissions;
};
