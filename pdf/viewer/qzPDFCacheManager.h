#pragma once
// The page cache on disk: the picture of every painted page, kept per
// document (keyed by a hash of the file's bytes) and per page, so that a
// page is read back instead of rendered again, in this run and in later
// ones. At most MaxDocuments documents are kept; the oldest go first.
//
// Layout under the cache folder F (the base folder plus "Pendrake"):
//   F/pdfcache   the index: the version line, then one document hash per
//                line in the order they were first cached; CR LF line ends
//   F/H/N.tmp    the picture of page N of the document with hash H, in the
//                page picture file format
// Page files are replaced whole through a temporary name; a page file that
// cannot be read, or holds anything but a readable picture, is a miss. Index
// lines that are not document hashes never name a path.
//
// One process-wide instance serves every viewer; it is used on the main
// thread only and has no lock. Processes share the folder without
// coordination.

#include "PagePicture.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TqzPDFCacheManager {
public:
    static constexpr std::string_view kVersionLine = "5.0.0.297";
    static constexpr std::string_view kBrandFolder = "Pendrake";
    static constexpr std::string_view kIndexFileName = "pdfcache";
    static constexpr int kDefaultMaxDocuments = 10;
    // Larger files are not read back (a page file past this was not ours).
    static constexpr uint64_t kMaxPageFileBytes = uint64_t(1) << 30;
    static constexpr uint64_t kMaxIndexFileBytes = uint64_t(1) << 20;

    // The cache in FolderPath/"Pendrake"; reads its index when present and
    // wipes a cache of another version. Does not create the folder.
    explicit TqzPDFCacheManager(const std::filesystem::path& FolderPath);

    // Creates the folder when missing and starts an empty index.
    void Activate();
    // Removes the whole cache folder and empties the index.
    void DeActivate();

    // Stores the picture of a page (bytes in the page picture format, stored
    // as given). False when nothing was stored (also while switched off);
    // never throws for file errors.
    bool Push(uint32_t DocumentHash, int32_t PageNum, std::string_view PageBytes);
    bool Push(uint32_t DocumentHash, int32_t PageNum, const TqzPagePicture& Picture);
    // The stored picture of the page, or nothing when the document or the page
    // is not cached or its file is not a readable picture.
    std::optional<TqzPagePicture> LookupPage(uint32_t DocumentHash, int32_t PageNum) const;
    // The two halves of a lookup, for reading a page on another thread: the
    // file a page would be read from (nothing when its document is not
    // cached), asked on the main thread; and the picture in such a file,
    // read on any thread (it touches no cache state; Buffer is the caller's
    // memory for the file's bytes).
    std::optional<std::filesystem::path> CachedPageFile(uint32_t DocumentHash, int32_t PageNum) const;
    static std::optional<TqzPagePicture> ReadPageFile(const std::filesystem::path& File, std::string& Buffer);
    // Evicts old documents: visits at most Count - 1 index entries from the
    // oldest on, removing each one whose folder exists.
    void Pop(int32_t Count);

    int32_t GetMaxDocuments() const { return FMaxDocuments; }
    void SetMaxDocuments(int32_t Value) { FMaxDocuments = Value; }
    const std::filesystem::path& GetFolderPath() const { return FFolderPath; }
    const std::vector<std::string>& GetIndex() const { return Index; }

    // Where a page's picture lives.
    std::filesystem::path PageFileName(uint32_t DocumentHash, int32_t PageNum) const;

    // The key the pictures of a document are kept under when they were made
    // as printed (fields drawn from their appearances, annotations that do
    // not print left out) rather than as shown with live field widgets: the
    // two looks of one page must never stand in for each other.
    static constexpr uint32_t PrintedLookKey(uint32_t DocumentHash) { return DocumentHash ^ 0x5052494Eu; }

    // Removes a folder tree without following symbolic links.
    static void DeleteFolderTree(const std::filesystem::path& Path);

private:
    void CheckCacheVersion();
    bool SaveIndex() const;
    bool HasDocument(std::string_view Hash) const;

    std::filesystem::path FFolderPath;
    std::vector<std::string> Index;  // line 0: version; then hashes, oldest first
    // Page files are read into this; kept between lookups up to a size.
    mutable std::string FReadBuffer;
    static constexpr size_t kMaxKeptReadBytes = size_t(16) << 20;
    int32_t FMaxDocuments = kDefaultMaxDocuments;
};

// The process-wide cache (main thread only). Null when none exists.
TqzPDFCacheManager* PDFCacheManager();
// Makes the process-wide cache in the user's cache folder
// ($XDG_CACHE_HOME/Orivant, created with mode 0700) when none exists and that
// folder can be made; returns the instance, or null.
TqzPDFCacheManager* CreateDefaultPDFCacheManager();
// Replaces the process-wide cache by a new one in FolderPath.
TqzPDFCacheManager* ReplacePDFCacheManager(const std::filesystem::path& FolderPath);
// Ends the process-wide cache (the files stay).
void FreePDFCacheManager();
