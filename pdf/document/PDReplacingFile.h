#pragma once
// A file written beside its target and put in the target's place only when
// it is complete: a temporary file in the target's folder takes the bytes,
// Commit flushes it to disk and renames it over the target. Until then the
// target (and a reader's open descriptor on it) is untouched; a replacing
// file that is dropped without Commit removes its temporary file.

#include <filesystem>
#include <memory>

class TqzPlatformFileStream;

class TqzPDReplacingFile {
public:
    // Raises std::system_error when the temporary file cannot be made.
    explicit TqzPDReplacingFile(std::filesystem::path ATarget);
    ~TqzPDReplacingFile();
    TqzPDReplacingFile(const TqzPDReplacingFile&) = delete;
    TqzPDReplacingFile& operator=(const TqzPDReplacingFile&) = delete;

    TqzPlatformFileStream& Stream() { return *FStream; }
    const std::filesystem::path& GetTarget() const { return FTarget; }
    // Flushes, closes and renames over the target; the file keeps the mode
    // an existing target had, else the usual mode for new files. Raises
    // std::system_error when a step fails (the temporary file is gone then
    // and the target as it was).
    void Commit();

private:
    void Discard() noexcept;

    std::filesystem::path FTarget;
    std::filesystem::path FTemp;
    std::unique_ptr<TqzPlatformFileStream> FStream;
};
