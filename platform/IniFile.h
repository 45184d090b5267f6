#pragma once
// INI files read and written the way the old platform's profile functions did:
// section and key names ignore letter case, values lose surrounding blanks and
// one pair of surrounding quotes, CR LF line ends and a UTF-8 byte-order mark
// are accepted, and a rewrite changes only the lines it must, keeping every
// other line (comments, blank lines, unknown sections) byte for byte.
//
// QSettings is not used for these files: it splits values at commas and
// compares names case-sensitively.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orivant {

class IniFile {
public:
    IniFile() = default;

    // Parses the given bytes (a file's whole content).
    static IniFile fromBytes(std::string_view bytes);

    // Reads a file; a missing or unreadable file gives std::nullopt.
    static std::optional<IniFile> load(const std::filesystem::path& path);

    // The value of key in section with surrounding blanks and one pair of
    // surrounding quotes removed; the first matching section and, in it, the
    // first matching key count. Absent: std::nullopt.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    std::string readString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;

    // Sets key=value: an existing key line keeps its name as written and gets
    // the new value; a missing key is added after the section's last key line;
    // a missing section is added at the end.
    void writeString(std::string_view section, std::string_view key, std::string_view value);

    // Removes the key's line; true when there was one.
    bool deleteKey(std::string_view section, std::string_view key);

    // Section names in file order (first spelling of each, duplicates once).
    std::vector<std::string> sections() const;
    // Key names of the first matching section, in file order, duplicates once.
    std::vector<std::string> keys(std::string_view section) const;

    // The whole file as it would be written.
    std::string bytes() const;

    // Writes bytes() to path through a temporary file and a rename, so a
    // reader never sees half a file. False on any failure.
    bool save(const std::filesystem::path& path) const;

private:
    struct Line {
        std::string text;   // without its line end
        std::string end;    // "\r\n", "\n", "\r" or "" for the last line
    };
    enum class Kind { Other, Section, Key };
    struct Parsed {
        Kind kind = Kind::Other;
        std::string name;   // section or key name, trimmed
        std::string value;  // raw value text after '=', untrimmed
    };

    static Parsed parse(std::string_view text);
    // Index range [begin, end) of the first section with this name: begin is
    // the header line; end is the next header or the line count.
    bool findSection(std::string_view section, size_t& begin, size_t& end) const;
    std::optional<size_t> findKey(std::string_view section, std::string_view key) const;
    std::string newLineEnd() const;

    bool bom_ = false;
    std::vector<Line> lines_;
};

// Case-insensitive comparison of names as the old platform did it (Unicode
// case folding, not just ASCII).
bool iniNamesEqual(std::string_view a, std::string_view b);

}  // namespace orivant
