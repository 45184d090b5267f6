/*
 * Registers desktop handlers by writing a MIME package, desktop entries and mimeapps.list, and
 * reads them back to find the command a file type opens with. Each write is skipped when the
 * content is already there, and what was written decides which desktop caches are rebuilt. A
 * command is escaped in two layers, by desktopExec for Exec quoting and then by desktopEntry as a
 * string value. GetAssociatedCommand removes only the outer layer, so its result has the same form
 * as expectedOpenCommand.
 */
#include "FileAssociation.h"

#include "AppPaths.h"
#include "IniFile.h"
#include "SaveFile.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

#include <unistd.h>

namespace orivant {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDesktopGroup = "Desktop Entry";
constexpr std::string_view kDefaultsGroup = "Default Applications";
constexpr std::string_view kAddedGroup = "Added Associations";

// Drops one leading dot and lowers the case, so ".OVT" and "ovt" give the same MIME type and glob.
// Verbs pass through here too.
std::string bareExtension(std::string_view ext) {
    if (!ext.empty() && ext.front() == '.') ext.remove_prefix(1);
    std::string out(ext);
    // tolower is undefined for negative values, hence the unsigned char parameter for bytes above
    // 127.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    // A file that cannot be opened reads as empty. The content compared with it is not empty, so
    // writeIfChanged goes on to write.
    if (!in) return {};
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Writes the file only when its content differs, so a repeated registration
// leaves every file (and its time stamp) alone. True when it wrote.
bool writeIfChanged(const fs::path& p, const std::string& content) {
    std::error_code ec;
    if (fs::is_regular_file(p, ec) && readAll(p) == content) return false;
    // The error code is not looked at; whether the write worked is left to SaveFileReplacing.
    fs::create_directories(p.parent_path(), ec);
    return SaveFileReplacing(p, content);
}

// Escapes for a desktop entry string value (the layer under Exec's quoting).
std::string escapeDesktopString(std::string_view s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

// Reverses escapeDesktopString and also accepts \s for a blank, which that function does not
// write.
std::string unescapeDesktopString(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // A backslash at the very end has no partner and is kept as it is; the test also stops the
        // read below from passing the end.
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        char n = s[++i];
        switch (n) {
            case 's': out += ' '; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case '\\': out += '\\'; break;
            // An unknown escape keeps its backslash, so the Exec layer's own escapes survive if
            // they were written only once.
            default: out += '\\'; out += n;
        }
    }
    return out;
}

std::string firstListEntry(std::string_view list) {
    auto semi = list.find(';');
    // Without a semicolon the position is npos and substr takes the whole text. "a.desktop;
    // b.desktop;" gives "a.desktop".
    std::string_view first = list.substr(0, semi);
    while (!first.empty() && first.front() == ' ') first.remove_prefix(1);
    while (!first.empty() && first.back() == ' ') first.remove_suffix(1);
    return std::string(first);
}

fs::path mimeappsList(const AssociationPlaces& places) { return places.configHome / "mimeapps.list"; }

std::string desktopEntry(std::string_view name, std::string_view exec, std::string_view mime, bool hidden) {
    std::string s;
    s += "[Desktop Entry]\n";
    s += "Type=Application\n";
    s += "Version=1.0\n";
    s += "Name=" + escapeDesktopString(name) + "\n";
    // A dollar sign in the path arrives from desktopExec with one backslash and is stored with
    // two.
    s += "Exec=" + escapeDesktopString(exec) + "\n";
    s += "Terminal=false\n";
    s += "MimeType=" + std::string(mime) + ";\n";
    // A hidden entry stays out of the menus but still declares the MIME type, so it can be offered
    // for such files.
    if (hidden)
        s += "NoDisplay=true\n";
    else
        s += "Categories=AudioVideo;Video;Player;\n";
    return s;
}

// ext must come without its dot, since the glob adds one: "ovt" gives "*.ovt".
std::string mimePackage(std::string_view mime, std::string_view ext) {
    std::string s;
    s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    s += "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    s += "  <mime-type type=\"" + std::string(mime) + "\">\n";
    s += "    <comment>Orivant course</comment>\n";
    s += "    <glob pattern=\"*." + std::string(ext) + "\" case-sensitive=\"false\"/>\n";
    s += "  </mime-type>\n";
    s += "</mime-info>\n";
    return s;
}

// Sets one mimeapps.list entry to exactly `entry;` unless it already names it first.
bool setMimeAppsEntry(IniFile& ini, std::string_view group, const std::string& mime, const std::string& entry) {
    auto current = ini.value(group, mime);
    // Being listed is not enough, the entry must come first: "x.desktop;orivant.desktop;" is
    // replaced by "orivant.desktop;".
    if (current && firstListEntry(*current) == entry) return false;
    ini.writeString(group, mime, entry + ";");
    return true;
}

// Runs one cache tool and waits for it. False covers a missing tool or folder, a timeout and a
// failing exit; the callers ignore it, since the caches are only an aid to the desktop.
bool runTool(const char* tool, const fs::path& folder) {
    const QString exe = QStandardPaths::findExecutable(QString::fromLatin1(tool));
    if (exe.isEmpty()) return false;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return false;
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    // The folder's name goes to the tool as its own bytes, which a QString
    // cannot carry when they are not UTF-8: the tool starts in the folder
    // (a change made in the child only) and is given ".".
    p.setChildProcessModifier([dir = folder.string()] {
        // Runs in the child before the tool starts. _exit ends the child without running the
        // parent's exit handlers, and the non-zero code makes runTool return false.
        if (::chdir(dir.c_str()) != 0) ::_exit(127);
    });
    p.start(exe, {QStringLiteral(".")});
    if (!p.waitForStarted(5000)) return false;
    // The caller is blocked meanwhile: up to 5 seconds for the start, 30 for the run and 1 more
    // after a kill.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(1000);
        return false;
    }
    // The exit code means something only after a normal exit, so the status is tested first.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The caches are rebuilt when what they summarise changed or when they are
// missing; otherwise a repeated registration would rewrite them for nothing.
void refreshCaches(const AssociationPlaces& places, bool mimeChanged, bool entriesChanged) {
    std::error_code ec;
    // An exists call that fails counts as a missing cache and leads to a rebuild.
    if (mimeChanged || !fs::exists(places.dataHome / "mime" / "mime.cache", ec))
        runTool("update-mime-database", places.dataHome / "mime");
    if (entriesChanged || !fs::exists(places.dataHome / "applications" / "mimeinfo.cache", ec))
        runTool("update-desktop-database", places.dataHome / "applications");
}

}  // namespace

AssociationPlaces AssociationPlaces::fromEnvironment() { return {orivant::dataHome(), orivant::configHome()}; }

std::string associationMimeType(std::string_view aExtension) {
    const std::string ext = bareExtension(aExtension);
    if (ext == "ovt") return "application/x-orivant-course";
    return "application/x-orivant-" + ext;
}

std::string openEntryName() { return "orivant.desktop"; }

// Other characters become dashes, which also keeps slashes out of the file name: "Add to Archive"
// gives "orivant-add-to-archive.desktop". Verbs that differ only in such characters or in case
// share one entry.
std::string verbEntryName(std::string_view aVerb) {
    std::string v = bareExtension(aVerb);
    for (char& c : v)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
    return "orivant-" + v + ".desktop";
}

std::string desktopExec(const fs::path& aExePath, std::string_view aArguments) {
    // Inside a quoted Exec argument, ", `, $ and \ take a backslash; a
    // literal % is written twice.
    std::string out = "\"";
    // The path /opt/100%/a$b becomes "/opt/100%%/a\$b", quotes included.
    for (char c : aExePath.string()) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        if (c == '%') out += '%';
        out += c;
    }
    out += "\"";
    // The arguments stay outside the quotes and unescaped, so %f still acts as a field code. The
    // caller must pass them ready for Exec.
    if (!aArguments.empty()) {
        out += ' ';
        out += aArguments;
    }
    return out;
}

std::string expectedOpenCommand(const fs::path& aExePath) { return desktopExec(aExePath, "%f"); }

std::string GetAssociatedCommand(std::string_view aExtension, const AssociationPlaces& places) {
    auto list = IniFile::load(mimeappsList(places));
    if (!list) return {};
    auto handlers = list->value(kDefaultsGroup, associationMimeType(aExtension));
    if (!handlers) return {};
    const std::string entry = firstListEntry(*handlers);
    // An empty name would point at the applications folder itself, and a slash could lead out of
    // it.
    if (entry.empty() || entry.find('/') != std::string::npos) return {};
    // Only the user's own folder is searched, so a default handler installed system-wide gives an
    // empty result.
    auto desktop = IniFile::load(places.dataHome / "applications" / entry);
    if (!desktop) return {};
    auto exec = desktop->value(kDesktopGroup, "Exec");
    return exec ? unescapeDesktopString(*exec) : std::string();
}

void RegisterFileExtension(std::string_view aExtension, const fs::path& aExePath,
                           const AssociationPlaces& places) {
    const std::string mime = associationMimeType(aExtension);
    const std::string ext = bareExtension(aExtension);
    bool mimeChanged = false, entryChanged = false;
    // The flags are declared outside the try block, so files written before an exception still get
    // their caches refreshed below.
    try {
        mimeChanged = writeIfChanged(places.dataHome / "mime" / "packages" / "orivant.xml", mimePackage(mime, ext));
        entryChanged = writeIfChanged(places.dataHome / "applications" / openEntryName(),
                                      desktopEntry("Orivant", expectedOpenCommand(aExePath), mime, false));
        // A list that cannot be loaded is replaced by an empty one, so a first registration works
        // without the file.
        IniFile list = IniFile::load(mimeappsList(places)).value_or(IniFile());
        bool listChanged = setMimeAppsEntry(list, kDefaultsGroup, mime, openEntryName());
        // The call stands left of the || so that it runs even when the first entry has already
        // changed; the other way round it would be skipped.
        listChanged = setMimeAppsEntry(list, kAddedGroup, mime, openEntryName()) || listChanged;
        if (listChanged) {
            std::error_code ec;
            fs::create_directories(places.configHome, ec);
            list.save(mimeappsList(places));
        }
    } catch (...) {
        // Nothing more is written; the check repeats at the next start.
    }
    refreshCaches(places, mimeChanged, entryChanged);
}

void AddShellVerb(std::string_view aExtension, const fs::path& aExePath, std::string_view aVerb,
                  std::string_view aSwitch, std::string_view aCaption, const AssociationPlaces& places) {
    bool entryChanged = false;
    try {
        entryChanged = writeIfChanged(places.dataHome / "applications" / verbEntryName(aVerb),
                                      desktopEntry(aCaption, desktopExec(aExePath, std::string(aSwitch) + "%f"),
                                                   associationMimeType(aExtension), true));
    } catch (...) {
    }
    // No MIME package is written here, hence false; a missing mime.cache still starts that tool.
    refreshCaches(places, false, entryChanged);
}

// Unlike refreshCaches, runs both tools whether or not anything changed.
void RefreshDesktopDatabases(const AssociationPlaces& places) {
    runTool("update-mime-database", places.dataHome / "mime");
    runTool("update-desktop-database", places.dataHome / "applications");
}

}  // namespace orivant
