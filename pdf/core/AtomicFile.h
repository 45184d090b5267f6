#pragma once
// A file written under a temporary name in its target's folder and renamed
// over the target only when complete: until Commit the target is untouched,
// and an object destroyed without Commit removes its temporary file. An
// existing target keeps its permission bits; a symbolic link is followed, so
// the file it points at is replaced, not the link.

#include "PlatformStream.h"

#include <filesystem>
#include <memory>

class TqzAtomicFile {
public:
    // Creates the temporary file; std::system_error when it cannot.
    explicit TqzAtomicFile(const std::filesystem::path& ATarget);
    ~TqzAtomicFile();
    TqzAtomicFile(const TqzAtomicFile&) = delete;
    TqzAtomicFile& operator=(const TqzAtomicFile&) = delete;

    TqzPlatformFileStream& Stream() { return *FStream; }
    const std::filesystem::path& TempPath() const { return FTemp; }
    // Flushes the data to the disk, closes, renames over the target and
    // flushes the folder; std::system_error when any step fails (the
    // temporary file is then removed).
    void Commit();

private:
    std::filesystem::path FTarget;
    std::filesystem::path FTemp;
    std::unique_ptr<TqzPlatformFileStream> FStream;
    bool FDone = false;
};
