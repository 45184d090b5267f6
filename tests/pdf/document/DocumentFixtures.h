#pragma once
// Helpers of the document model's save and export tests: a document loaded
// from bytes, and the files a folder holds.

#include "PDDocument.h"
#include "PlatformStream.h"

#include <filesystem>
#include <memory>
#include <set>
#include <string>

namespace orivant::test {

inline std::unique_ptr<TqzPDDocument> LoadBytes(const std::string& bytes) {
    auto doc = std::make_unique<TqzPDDocument>();
    doc->LoadDocument(std::make_shared<TqzPlatformMemoryStream>(bytes));
    return doc;
}

// The paths below the folder, relative to it.
inline std::set<std::string> FilesIn(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        names.insert(std::filesystem::relative(e.path(), dir).string());
    return names;
}

}  // namespace orivant::test
