#pragma once
// Makes the program the handler of course files on the desktop, the XDG way:
// a shared-mime-info package declaring the course MIME type with its
// case-insensitive glob, a desktop entry that opens course files and is the
// type's default in mimeapps.list, and one hidden desktop entry per extra verb
// (the archive verb). Everything is written under the user's own
// $XDG_DATA_HOME and $XDG_CONFIG_HOME; the desktop's caches are refreshed with
// update-mime-database and update-desktop-database where they exist.
//
// Registering twice writes nothing the second time. Errors are swallowed: an
// association that cannot be written is simply checked again at the next start.

#include <filesystem>
#include <string>
#include <string_view>

namespace orivant {

struct AssociationPlaces {
    std::filesystem::path dataHome;    // $XDG_DATA_HOME
    std::filesystem::path configHome;  // $XDG_CONFIG_HOME
    // From the environment (with the XDG fall-backs).
    static AssociationPlaces fromEnvironment();
};

// "application/x-orivant-course" for ".ovt" (with or without the dot, any
// letter case); other extensions get "application/x-orivant-<ext>".
std::string associationMimeType(std::string_view aExtension);
// Desktop entry file names: "orivant.desktop" for opening, and
// "orivant-<verb in lower case>.desktop" for a verb.
std::string openEntryName();
std::string verbEntryName(std::string_view aVerb);

// The Exec value this program registers: the executable's path as one quoted
// argument, then aArguments (field codes such as "%f" included), escaped for
// a desktop entry's Exec key (before the key's own string escaping).
std::string desktopExec(const std::filesystem::path& aExePath, std::string_view aArguments);
// The open command expected for this executable: desktopExec(exe, "%f").
std::string expectedOpenCommand(const std::filesystem::path& aExePath);

// The Exec value of the default handler of the extension's MIME type as
// named in mimeapps.list, looked up under dataHome/applications; empty when
// any part is missing.
std::string GetAssociatedCommand(std::string_view aExtension, const AssociationPlaces& places);

// The MIME package, the open entry, and the default in mimeapps.list.
void RegisterFileExtension(std::string_view aExtension, const std::filesystem::path& aExePath,
                           const AssociationPlaces& places);
// A hidden desktop entry named after the verb whose Exec is the executable,
// the switch and the file placeholder with no blank between them.
void AddShellVerb(std::string_view aExtension, const std::filesystem::path& aExePath,
                  std::string_view aVerb, std::string_view aSwitch, std::string_view aCaption,
                  const AssociationPlaces& places);

// Runs update-mime-database and update-desktop-database on the places'
// folders where the tools are installed (each run bounded in time).
void RefreshDesktopDatabases(const AssociationPlaces& places);

}  // namespace orivant
