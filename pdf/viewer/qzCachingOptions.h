#pragma once
// The page-cache options of a viewer: whether its pages go through the
// process-wide page cache, the folder that cache lives in, and how many
// documents it keeps. Writing an option acts on the process-wide cache at
// once. Main thread only.

#include <cstdint>
#include <filesystem>

class TqzCachingOptions {
public:
    static constexpr int32_t kDefaultDocumentCount = 10;

    bool GetEnabled() const { return FEnabled; }
    // True creates the cache folder; false removes the whole cache folder and
    // its index (nothing happens while no cache exists).
    void SetEnabled(bool Value);
    const std::filesystem::path& GetFolderPath() const { return FFolderPath; }
    // A non-empty folder replaces the process-wide cache by one in that
    // folder, keeping this DocumentCount; an empty one is ignored.
    void SetFolderPath(const std::filesystem::path& Value);
    int32_t GetDocumentCount() const { return FDocumentCount; }
    // The most documents the process-wide cache keeps.
    void SetDocumentCount(int32_t Value);

private:
    bool FEnabled = true;
    std::filesystem::path FFolderPath;
    int32_t FDocumentCount = kDefaultDocumentCount;
};
