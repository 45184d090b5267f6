// Course-file association in a private XDG data and config home, checked with
// the desktop's own tools: desktop-file-validate, gio and the MIME database.
#include "FileAssociation.h"
#include "IniFile.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>

namespace fs = std::filesystem;
using namespace orivant;

namespace {

// The caption is outside ASCII, so reading it back from the written entry also shows that its
// bytes pass through unchanged.
constexpr const char* kArchiveCaption = "آرشیو فایل آموزشی";

// Points the XDG variables of this process (and so of every tool it starts)
// at fresh folders, and puts them back afterwards.
class AssociationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The old values are kept before anything is overwritten. An unset variable is stored as
        // nullopt, apart from one set to an empty string, so that TearDown can unset it again.
        for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            const char* v = std::getenv(var);
            saved_[var] = v ? std::optional<std::string>(v) : std::nullopt;
        }
        // The registration calls are handed these places, while gio and the other tools find
        // theirs through the environment. Both must name the same folders, or the tools would look
        // where nothing was registered.
        places_.dataHome = dir_ / "data";
        places_.configHome = dir_ / "config";
        setenv("XDG_DATA_HOME", places_.dataHome.c_str(), 1);
        setenv("XDG_CONFIG_HOME", places_.configHome.c_str(), 1);
        // A real program at a path with a blank and a shell character; it
        // writes the arguments it was started with into a file.
        exe_ = dir_ / "my app" / "or$ivant";
        fs::create_directories(exe_.parent_path());
        // The script writes one argument per line to its own path plus ".args". A course path
        // wrongly split at its blanks would therefore show up as several lines.
        orivant::test::writeFile(exe_, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args\"\n");
        fs::permissions(exe_, fs::perms::owner_all);
    }
    void TearDown() override {
        for (const auto& [var, value] : saved_) {
            if (value) setenv(var.c_str(), value->c_str(), 1); else unsetenv(var.c_str());
        }
    }

    // Registers both entries, the one that opens a course and the "Archive" verb. The program is a
    // parameter so that a test can also register a different one.
    void registerAll(const fs::path& exe) {
        RegisterFileExtension(".ovt", exe, places_);
        AddShellVerb(".ovt", exe, "Archive", "/addfile:", kArchiveCaption, places_);
    }

    // Every file under both homes with its content.
    std::map<fs::path, std::string> snapshot() const {
        std::map<fs::path, std::string> files;
        for (const auto& root : {places_.dataHome, places_.configHome}) {
            // With the error code a missing root gives an empty walk instead of an exception, so a
            // home not yet created simply adds no files.
            std::error_code ec;
            for (const auto& e : fs::recursive_directory_iterator(root, ec))
                if (e.is_regular_file()) files[e.path()] = orivant::test::readFile(e.path());
        }
        return files;
    }

    // Waits (bounded, only to prove no hang) for the launched script's record.
    std::string waitForArgs() const {
        const fs::path record = exe_.string() + ".args";
        // At most 200 waits of 50 ms, about 10 seconds, since gio may return before the script has
        // run.
        for (int i = 0; i < 200 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // The shell creates the record when it opens the redirection, before the loop prints into
        // it. The file existing does not yet mean that it is complete, hence this short extra
        // wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The marker equals no expected argument line, so a launch that never happened fails the
        // comparison with a readable message.
        return fs::exists(record) ? orivant::test::readFile(record) : std::string("<not launched>");
    }

    orivant::test::TempDir dir_;
    AssociationPlaces places_;
    fs::path exe_;
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(AssociationTest, NamesAndExecQuoting) {
    // The dot and the letter case of the extension make no difference to the MIME type.
    EXPECT_EQ(associationMimeType(".ovt"), "application/x-orivant-course");
    EXPECT_EQ(associationMimeType("OVT"), "application/x-orivant-course");
    EXPECT_EQ(verbEntryName("Archive"), "orivant-archive.desktop");
    struct Case { const char* exe; const char* exec; };
    // The path stands in double quotes with a backslash before each quote, dollar sign, backtick
    // and backslash, and a percent sign is doubled because a single one starts a field code:
    // /o/100% becomes "/o/100%%". The %f stays outside the quotes, where the launcher replaces it
    // with the file.
    const Case cases[] = {
        {"/usr/bin/orivant", "\"/usr/bin/orivant\" %f"},
        {"/opt/my app/orivant", "\"/opt/my app/orivant\" %f"},
        {"/o/a\"b", "\"/o/a\\\"b\" %f"},
        {"/o/$x`y`", "\"/o/\\$x\\`y\\`\" %f"},
        {"/o/back\\slash", "\"/o/back\\\\slash\" %f"},
        {"/o/100%", "\"/o/100%%\" %f"},
    };
    for (const auto& c : cases) EXPECT_EQ(expectedOpenCommand(c.exe), c.exec) << c.exe;
}

TEST_F(AssociationTest, EntriesAreValidAndTheDesktopHonoursThem) {
    ORIVANT_REQUIRE_TOOL("desktop-file-validate");
    ORIVANT_REQUIRE_TOOL("gio");
    ORIVANT_REQUIRE_TOOL("update-mime-database");
    // Nothing is registered in the fresh homes yet, and that reads as an empty command, not as an
    // error.
    EXPECT_EQ(GetAssociatedCommand(".ovt", places_), "");
    registerAll(exe_);

    const fs::path apps = places_.dataHome / "applications";
    for (const char* entry : {"orivant.desktop", "orivant-archive.desktop"}) {
        auto r = orivant::test::run({"desktop-file-validate", (apps / entry).string()});
        EXPECT_EQ(r.exitCode, 0) << entry << "\n" << r.out << r.err;
        // The validator can print warnings and hints and still exit with 0, so its output has to
        // be empty as well.
        EXPECT_EQ(r.out + r.err, "") << entry;
    }
    auto archive = IniFile::load(apps / "orivant-archive.desktop");
    ASSERT_TRUE(archive);
    // NoDisplay keeps the verb's entry out of the application menus while it can still be
    // launched.
    EXPECT_EQ(archive->readString("Desktop Entry", "NoDisplay", ""), "true");
    EXPECT_EQ(archive->readString("Desktop Entry", "Name", ""), kArchiveCaption);

    // Both letter cases of the extension are course files (content that no
    // magic rule claims, so the glob decides).
    for (const char* name : {"x.ovt", "X.OVT", "Mixed.OvT"}) {
        // The length is 3 control bytes, the 8 characters of " course " and the final \xff, 12 in
        // all.
        orivant::test::writeFile(dir_ / name, std::string("\x01\x02\x03 course \xff", 12));
        auto r = orivant::test::run({"gio", "info", "-a", "standard::content-type", (dir_ / name).string()});
        EXPECT_NE(r.out.find("standard::content-type: application/x-orivant-course"), std::string::npos)
            << name << "\n" << r.out << r.err;
    }
    auto mime = orivant::test::run({"gio", "mime", "application/x-orivant-course"});
    // The literal is split after \x9c because a hex escape takes every hex digit that follows, and
    // the "a" of "application" is one.
    EXPECT_NE(mime.out.find("Default application for \xe2\x80\x9c" "application/x-orivant-course\xe2\x80\x9d: orivant.desktop"),
              std::string::npos)
        << mime.out << mime.err;

    // The command read back is exactly what the start-up check expects.
    EXPECT_EQ(GetAssociatedCommand(".ovt", places_), expectedOpenCommand(exe_));
}

// A data folder whose name is not UTF-8 (Latin-1 "café"): the desktop's
// caches are built there as in any other.
TEST_F(AssociationTest, CachesAreBuiltInAFolderWhoseNameIsNotUtf8) {
    ORIVANT_REQUIRE_TOOL("update-mime-database");
    ORIVANT_REQUIRE_TOOL("update-desktop-database");
    // The byte \xe9 on its own is not valid UTF-8. Only places_ moves here: the XDG variables
    // still name the folders from SetUp, so the caches found below show that the registration
    // follows the places it is given.
    places_.dataHome = dir_ / "caf\xe9" / "data";
    places_.configHome = dir_ / "caf\xe9" / "config";
    registerAll(exe_);
    EXPECT_TRUE(fs::exists(places_.dataHome / "mime" / "mime.cache"));
    EXPECT_TRUE(fs::exists(places_.dataHome / "mime" / "application" / "x-orivant-course.xml"));
    EXPECT_TRUE(fs::exists(places_.dataHome / "applications" / "mimeinfo.cache"));
    EXPECT_EQ(GetAssociatedCommand(".ovt", places_), expectedOpenCommand(exe_));
}

TEST_F(AssociationTest, LaunchedEntriesPassThePathIntact) {
    ORIVANT_REQUIRE_TOOL("gio");
    ORIVANT_REQUIRE_TOOL("update-mime-database");
    registerAll(exe_);
    const fs::path course = dir_ / "دوره آموزشی 1.ovt";
    orivant::test::writeFile(course, std::string("\x01\x02\x03 course \xff", 12));

    auto open = orivant::test::run({"gio", "open", course.string()});
    EXPECT_EQ(open.exitCode, 0) << open.err;
    EXPECT_EQ(waitForArgs(), course.string() + "\n");

    // Without this the wait would find the record of the first launch and return it at once.
    fs::remove(exe_.string() + ".args");
    auto verb = orivant::test::run(
        {"gio", "launch", (places_.dataHome / "applications" / "orivant-archive.desktop").string(), course.string()});
    EXPECT_EQ(verb.exitCode, 0) << verb.err;
    // The prefix and the path arrive joined as one argument, on a single line.
    EXPECT_EQ(waitForArgs(), "/addfile:" + course.string() + "\n");
}

TEST_F(AssociationTest, ASecondRegistrationLeavesEveryFileUnchanged) {
    // Someone else's entries in mimeapps.list stay as they are.
    fs::create_directories(places_.configHome);
    const std::string foreign = "[Default Applications]\r\ntext/plain=vim.desktop;\r\n; keep me\r\n";
    orivant::test::writeFile(places_.configHome / "mimeapps.list", foreign);

    registerAll(exe_);
    auto first = snapshot();
    const std::string list = first.at(places_.configHome / "mimeapps.list");
    // A search allowed to match only at position 0 is a starts-with test. The foreign section must
    // still open the file byte for byte, CRLF included; the comment line is checked separately, so
    // new keys may stand before or after it.
    EXPECT_EQ(list.rfind(foreign.substr(0, foreign.find("; keep")), 0), 0u) << list;
    EXPECT_NE(list.find("; keep me\r\n"), std::string::npos) << list;
    // The section is asked for in lower case and still found, and the value keeps its closing
    // semicolon.
    EXPECT_EQ(IniFile::fromBytes(list).readString("default applications", "text/plain", ""), "vim.desktop;");

    registerAll(exe_);
    // Paths and contents are compared, including the generated caches, but not file times, so
    // rewriting a file with the same bytes would pass.
    EXPECT_EQ(snapshot(), first);
}

TEST_F(AssociationTest, AnotherProgramsCommandIsReplaced) {
    // The same path in another letter case is another program.
    fs::path other = dir_ / "MY APP" / "or$ivant";
    // This program is never created on disk; registering needs only its path.
    registerAll(other);
    EXPECT_EQ(GetAssociatedCommand(".ovt", places_), expectedOpenCommand(other));
    EXPECT_NE(GetAssociatedCommand(".ovt", places_), expectedOpenCommand(exe_));
    registerAll(exe_);
    EXPECT_EQ(GetAssociatedCommand(".ovt", places_), expectedOpenCommand(exe_));

    // A default that names some other entry reads back as that entry's command.
    orivant::test::writeFile(places_.dataHome / "applications" / "else.desktop",
                             "[Desktop Entry]\nType=Application\nName=E\nExec=\"/usr/bin/else\" %f\n");
    IniFile list = *IniFile::load(places_.configHome / "mimeapps.list");
    // The first name in the list is the default, so else.desktop wins although orivant.desktop is
    // still listed. Registering again below has to put ours back in front.
    list.writeString("Default Applications", "application/x-orivant-course", "else.desktop;orivant.desktop;");
    ASSERT_TRUE(list.save(places_.configHome / "mimeapps.list"));
    EXPECT_EQ(GetAssociatedCommand(".ovt", places_), "\"/usr/bin/else\" %f");
    registerAll(exe_);
    EXPECT_EQ(GetAssociatedCommand(".ovt", places_), expectedOpenCommand(exe_));
}

TEST_F(AssociationTest, UnwritableHomesAreSwallowed) {
    orivant::test::writeFile(dir_ / "file", "x");
    // Both homes lie beneath a regular file, so no folder can be created there, not even by root,
    // whom permission bits would not stop.
    AssociationPlaces bad{dir_ / "file" / "data", dir_ / "file" / "config"};
    // There is no result to check: an exception leaving either call would fail the test.
    RegisterFileExtension(".ovt", exe_, bad);
    AddShellVerb(".ovt", exe_, "Archive", "/addfile:", kArchiveCaption, bad);
    EXPECT_EQ(GetAssociatedCommand(".ovt", bad), "");
}

TEST_F(AssociationTest, BrokenEntriesReadAsNoCommand) {
    fs::create_directories(places_.configHome);
    const fs::path list = places_.configHome / "mimeapps.list";
    // In turn: an empty value, an entry that does not exist, a name that climbs out of the
    // applications folder, and text without any section. Each pass overwrites the list of the one
    // before.
    for (const char* text : {"[Default Applications]\napplication/x-orivant-course=\n",
                             "[Default Applications]\napplication/x-orivant-course=missing.desktop;\n",
                             "[Default Applications]\napplication/x-orivant-course=../../etc/passwd;\n",
                             "garbage"}) {
        orivant::test::writeFile(list, text);
        EXPECT_EQ(GetAssociatedCommand(".ovt", places_), "") << text;
    }
}

}  // namespace
