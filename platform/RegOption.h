#pragma once
// The program's few options (audio device, arrow-key skip lengths), kept where
// the old platform kept them in the registry: here a QSettings INI file,
// $XDG_CONFIG_HOME/Orivant/Orivant.conf by default. Every write is synced to
// disk at once. Failures never reach the caller: writes answer false, reads
// give the default.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace orivant {

class TRegOption {
public:
    // aKey is a registry-style path ("Software\\Orivant"); its parts become
    // the settings group. The file is the per-user options file.
    explicit TRegOption(std::string_view aKey);
    // The same over an explicit file (tests, other stores).
    TRegOption(std::filesystem::path aFile, std::string_view aKey);

    static std::filesystem::path defaultFile();

    const std::filesystem::path& File() const { return FFile; }
    const std::string& Key() const { return FKey; }
    void setKey(std::string_view aKey) { FKey = std::string(aKey); }

    bool WriteString(std::string_view aValue, std::string_view aData);
    // Several values at once, all or none: false when the store cannot be
    // written, and then every value keeps what it held.
    bool WriteStrings(std::span<const std::pair<std::string_view, std::string_view>> aValues);
    bool WriteInteger(std::string_view aValue, int aData);
    bool WriteBool(std::string_view aValue, bool aData);

    std::string ReadString(std::string_view aValue, std::string_view aDefault) const;
    int ReadInteger(std::string_view aValue, int aDefault) const;
    bool ReadBool(std::string_view aValue, bool aDefault) const;

private:
    std::filesystem::path FFile;
    std::string FKey;
};

// Decimal text to int the way the shell reads its skip lengths: optional
// blanks, an optional sign and digits only; anything else (empty, "12s",
// "1e3", out of range) gives the fallback.
std::optional<int> textToInt(std::string_view text);
int textToIntDef(std::string_view text, int fallback);

}  // namespace orivant
