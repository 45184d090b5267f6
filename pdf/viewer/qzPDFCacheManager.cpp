#include "qzPDFCacheManager.h"

#include "AppPaths.h"
#include "CacheFiles.h"
#include "PagePictureFile.h"

#include <charconv>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace orivant::pdfcache;

namespace {

std::string HashText(uint32_t Hash) { return std::to_string(Hash); }

// An index line names a folder only when it is a hash as we write it: an
// unsigned 32-bit decimal number without leading zeros. Anything else ("..",
// an empty line, a path) must never reach the file system.
bool IsHashText(std::string_view Line) {
    if (Line.empty() || Line.size() > 10) return false;
    if (Line.size() > 1 && Line[0] == '0') return false;
    uint32_t value = 0;
    const auto [end, ec] = std::from_chars(Line.data(), Line.data() + Line.size(), value);
    return ec == std::errc() && end == Line.data() + Line.size();
}

// Lines end with CR LF, LF or CR; a line break at the very end starts no
// further line.
std::vector<std::string> SplitLines(std::string_view Text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < Text.size()) {
        size_t end = Text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = Text.size();
        lines.emplace_back(Text.substr(start, end - start));
        if (end < Text.size() && Text[end] == '\r' && end + 1 < Text.size() && Text[end + 1] == '\n') ++end;
        start = end + 1;
    }
    return lines;
}

std::unique_ptr<TqzPDFCacheManager> gCacheManager;  // main thread only

}  // namespace

TqzPDFCacheManager::TqzPDFCacheManager(const fs::path& FolderPath)
    : FFolderPath(FolderPath / std::string(kBrandFolder)) {
    const fs::path indexFile = FFolderPath / std::string(kIndexFileName);
    struct stat st {};
    if (::lstat(indexFile.c_str(), &st) == 0) {
        // An index that exists but cannot be read stays empty and so wipes
        // the cache below, like one of another version.
        if (auto text = ReadRegularFile(indexFile, kMaxIndexFileBytes)) Index = SplitLines(*text);
    } else {
        Index.emplace_back(kVersionLine);
    }
    CheckCacheVersion();
}

void TqzPDFCacheManager::CheckCacheVersion() {
    if (!Index.empty() && Index.front() == kVersionLine) return;
    DeleteFolderTree(FFolderPath);
    MakePrivateFolder(FFolderPath);
    Index.assign(1, std::string(kVersionLine));
}

void TqzPDFCacheManager::Activate() {
    MakePrivateFolder(FFolderPath);
    if (Index.empty()) Index.emplace_back(kVersionLine);
}

void TqzPDFCacheManager::DeActivate() {
    DeleteFolderTree(FFolderPath);
    Index.clear();
}

void TqzPDFCacheManager::DeleteFolderTree(const fs::path& Path) { orivant::pdfcache::DeleteFolderTree(Path); }

fs::path TqzPDFCacheManager::PageFileName(uint32_t DocumentHash, int32_t PageNum) const {
    return FFolderPath / HashText(DocumentHash) / (std::to_string(PageNum) + ".tmp");
}

bool TqzPDFCacheManager::SaveIndex() const {
    std::string text;
    for (const std::string& line : Index) {
        text += line;
        text += "\r\n";
    }
    return WriteFileReplacing(FFolderPath / std::string(kIndexFileName), text);
}

bool TqzPDFCacheManager::HasDocument(std::string_view Hash) const {
    for (size_t i = 1; i < Index.size(); ++i)
        if (Index[i] == Hash) return true;
    return false;
}

void TqzPDFCacheManager::Pop(int32_t Count) {
    size_t line = 1;
    for (int32_t visited = 0; visited < Count - 1 && line < Index.size(); ++visited) {
        const std::string& entry = Index[line];
        const fs::path folder = FFolderPath / entry;
        if (IsHashText(entry) && IsRealFolder(folder)) {
            DeleteFolderTree(folder);
            Index.erase(Index.begin() + static_cast<std::ptrdiff_t>(line));
        } else {
            ++line;
        }
    }
}

bool TqzPDFCacheManager::Push(uint32_t DocumentHash, int32_t PageNum, std::string_view PageBytes) {
    // While switched off the index is empty: a push then would write an
    // index without its version line, which the next start would take for a
    // foreign cache.
    if (PageNum < 1 || Index.empty()) return false;
    const std::string h = HashText(DocumentHash);
    if (!MakePrivateFolder(FFolderPath)) return false;
    const fs::path folder = FFolderPath / h;
    if (!IsRealFolder(folder)) {
        const auto lines = static_cast<int64_t>(Index.size());
        if (lines >= FMaxDocuments) Pop(static_cast<int32_t>(lines - FMaxDocuments + 1));
        // Whatever else stands under that name (a file, a link) goes; a link
        // is removed, not followed.
        DeleteFolderTree(folder);
        if (::mkdir(folder.c_str(), 0700) != 0) return false;
        Index.push_back(h);
        SaveIndex();
    }
    return WriteFileReplacing(PageFileName(DocumentHash, PageNum), PageBytes);
}

bool TqzPDFCacheManager::Push(uint32_t DocumentHash, int32_t PageNum, const TqzPagePicture& Picture) {
    return Push(DocumentHash, PageNum, TqzPagePictureFile::Write(Picture));
}

std::optional<TqzPagePicture> TqzPDFCacheManager::LookupPage(uint32_t DocumentHash, int32_t PageNum) const {
    const std::optional<fs::path> file = CachedPageFile(DocumentHash, PageNum);
    if (!file) return std::nullopt;
    // Page after page is read into the same memory: memory of a page file's
    // size costs more to take afresh than to fill.
    return ReadPageFile(*file, FReadBuffer);
}

std::optional<fs::path> TqzPDFCacheManager::CachedPageFile(uint32_t DocumentHash, int32_t PageNum) const {
    if (PageNum < 1 || !HasDocument(HashText(DocumentHash))) return std::nullopt;
    return PageFileName(DocumentHash, PageNum);
}

std::optional<TqzPagePicture> TqzPDFCacheManager::ReadPageFile(const fs::path& File, std::string& Buffer) {
    std::optional<TqzPagePicture> picture;
    if (ReadRegularFile(File, kMaxPageFileBytes, Buffer)) picture = TqzPagePictureFile::Read(Buffer);
    if (Buffer.capacity() > kMaxKeptReadBytes) std::string().swap(Buffer);
    return picture;
}

TqzPDFCacheManager* PDFCacheManager() { return gCacheManager.get(); }

TqzPDFCacheManager* CreateDefaultPDFCacheManager() {
    if (gCacheManager) return gCacheManager.get();
    const fs::path base = orivant::cacheHome() / "Orivant";
    if (!MakePrivateFolder(base)) return nullptr;
    gCacheManager = std::make_unique<TqzPDFCacheManager>(base);
    return gCacheManager.get();
}

TqzPDFCacheManager* ReplacePDFCacheManager(const fs::path& FolderPath) {
    gCacheManager = std::make_unique<TqzPDFCacheManager>(FolderPath);
    return gCacheManager.get();
}

void FreePDFCacheManager() { gCacheManager.reset(); }
