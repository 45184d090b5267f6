#pragma once
// Files a document hands out into a folder of the user's choice (embedded
// files, attachments): the name a file may take there and the write that
// leaves nothing half done.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

class TqzPlatformStream;

// The last part of a name taken from a file ("/", "\" and a drive "C:"
// separate), or empty when it cannot stand as a file name in the folder:
// empty, "." or "..", a device name ("CON", "COM1.txt", ...) or one
// holding a control character.
std::string PDSafeExportName(std::string_view AName);

// A name with each "#5C" (a backslash written as a name escape) turned
// back into "\", so that it separates folders as well.
std::string PDUnescapeBackslashes(std::string_view AName);

// Writes what AWrite produces as ADirectory/AName through a temporary file
// renamed over it: a write that fails half way (AWrite false or a file
// error) leaves nothing new, and an existing file as it was. A symbolic
// link of that name is replaced, never followed. True when written.
bool PDWriteExportedFile(const std::function<bool(TqzPlatformStream&)>& AWrite,
                         const std::filesystem::path& ADirectory, const std::string& AName);
