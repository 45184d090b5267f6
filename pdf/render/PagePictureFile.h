#pragma once
// The page picture on disk: magic "OVPP", format version, frame size and
// resolution, the glyph outlines, the images and the operations, all little
// endian. Images keep their JPEG bytes when they have them, else their pixels
// compressed with zlib at level 1. Reading checks every count against the
// bytes left and every image against the pixel cap; a file of another
// version, or damaged in any way, or too large for the memory left, reads
// as absent.

#include "PagePicture.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

class TqzPagePictureFile {
public:
    static std::string Write(const TqzPagePicture& Picture);
    static std::optional<TqzPagePicture> Read(std::string_view Bytes);

    // Written to a temporary name beside the target and renamed over it, so a
    // reader never sees half a file. False when the file cannot be written.
    static bool Save(const TqzPagePicture& Picture, const std::filesystem::path& FileName);
    static std::optional<TqzPagePicture> Load(const std::filesystem::path& FileName);

private:
    // Read, but letting std::bad_alloc out.
    static std::optional<TqzPagePicture> ReadPicture(std::string_view Bytes);
};
