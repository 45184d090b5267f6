#include "CMapFolder.h"

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

bool IsSafeCMapName(std::string_view AName) {
    if (AName.empty() || AName.find("..") != std::string_view::npos) return false;
    for (char c : AName) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '+' || c == '-';
        if (!ok) return false;
    }
    return true;
}

namespace {

fs::path ExecutableFolder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}

bool IsUsableFile(const fs::path& APath) {
    std::error_code ec;
    if (!fs::is_regular_file(APath, ec) || ec) return false;
    const auto size = fs::file_size(APath, ec);
    return !ec && size <= kMaxCMapFileSize;
}

const fs::path kPopplerFolder = "/usr/share/poppler/cMap";

}  // namespace

std::vector<fs::path> CMapFolders(std::string_view ASetting) {
    std::vector<fs::path> folders;
    if (!ASetting.empty()) {
        // The setting is written the Windows way (the document's own default
        // is ".\CMAPS\"): every backslash is a separator here.
        std::string setting(ASetting);
        std::replace(setting.begin(), setting.end(), '\\', '/');
        folders.emplace_back(setting);
    }
    // The usual places come after it, so a CMap the setting's folder lacks
    // is still found where the system keeps it.
    if (fs::path exe = ExecutableFolder(); !exe.empty()) folders.push_back(exe / "CMAPS");
    folders.emplace_back("CMAPS");
    folders.push_back(kPopplerFolder);
    folders.emplace_back("/var/lib/ghostscript/CMap");
    return folders;
}

std::optional<fs::path> FindCMapFile(std::string_view ASetting, std::string_view AName) {
    if (!IsSafeCMapName(AName)) return std::nullopt;
    for (const fs::path& folder : CMapFolders(ASetting)) {
        const fs::path direct = folder / std::string(AName);
        if (IsUsableFile(direct)) return direct;
        if (folder == kPopplerFolder) {
            // poppler-data keeps each collection in a folder of its own.
            std::error_code ec;
            for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
                if (!it->is_directory(ec) || it->is_symlink(ec)) continue;
                const fs::path nested = it->path() / std::string(AName);
                if (IsUsableFile(nested)) return nested;
            }
        }
    }
    return std::nullopt;
}
