#include "PDExportFiles.h"

#include "AtomicFile.h"

#include <algorithm>
#include <cstdint>
#include <system_error>

namespace {
// Names that stand for devices rather than files where such files travel
// ("CON", "NUL", "COM1.txt", ...).
bool IsDeviceName(std::string_view AName) {
    std::string stem(AName.substr(0, AName.find('.')));
    std::transform(stem.begin(), stem.end(), stem.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (stem == device) return true;
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' &&
           stem[3] <= '9';
}
}  // namespace

std::string PDSafeExportName(std::string_view AName) {
    size_t cut = AName.find_last_of("/\\");
    if (cut == std::string_view::npos && AName.size() >= 2 && AName[1] == ':') cut = 1;
    std::string base(cut == std::string_view::npos ? AName : AName.substr(cut + 1));
    if (base.empty() || base == "." || base == ".." || IsDeviceName(base)) return {};
    if (std::any_of(base.begin(), base.end(), [](char c) { return static_cast<uint8_t>(c) < 0x20 || c == 0x7F; }))
        return {};
    return base;
}

std::string PDUnescapeBackslashes(std::string_view AName) {
    std::string plain;
    for (size_t i = 0; i < AName.size(); ++i) {
        if (AName.compare(i, 3, "#5C") == 0) {
            plain += '\\';
            i += 2;
        } else {
            plain += AName[i];
        }
    }
    return plain;
}

bool PDWriteExportedFile(const std::function<bool(TqzPlatformStream&)>& AWrite,
                         const std::filesystem::path& ADirectory, const std::string& AName) {
    try {
        // A link of that name is taken away first: the temporary file then
        // renames over the name itself instead of over what it points to,
        // which may lie anywhere.
        const std::filesystem::path target = ADirectory / AName;
        if (std::filesystem::is_symlink(target)) std::filesystem::remove(target);
        TqzAtomicFile out(target);
        if (!AWrite(out.Stream())) return false;
        out.Commit();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}
