// The INI reader and writer against what the old platform's profile
// functions answered for the same bytes.
#include "IniFile.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using orivant::IniFile;

namespace {

// One row of the read table: the bytes are parsed, the key is looked up in the section, and the
// answer must equal expected. The rows are independent, since each is parsed into its own IniFile.
struct ReadCase {
    const char* name;
    std::string bytes;
    const char* section;
    const char* key;
    // An empty optional means the key was not found, which differs from a found key with nothing
    // after its equals sign: "k=" must give "", while a line holding just "k" must give no value
    // at all.
    std::optional<std::string> expected;
};

// GoogleTest finds this overload through the namespace of ReadCase, so it has to stay beside the
// struct. Without it a failing row would be printed as a dump of the object's raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class IniRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniRead, GivesTheValueWindowsWould) {
    const ReadCase& c = GetParam();
    IniFile ini = IniFile::fromBytes(c.bytes);
    EXPECT_EQ(ini.value(c.section, c.key), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniRead,
    ::testing::Values(
        ReadCase{"plain", "[Links]\nAbout=http://a\n", "Links", "About", "http://a"},
        ReadCase{"section case", "[LINKS]\nAbout=x\n", "links", "About", "x"},
        ReadCase{"key case", "[Links]\nABOUT=x\n", "Links", "about", "x"},
        ReadCase{"non-ASCII case", "[Émission]\nÉtat=1\n", "émission", "état", "1"},
        ReadCase{"blanks around", "[ Links ]\n  About  =   v w   \n", "Links", "About", "v w"},
        ReadCase{"tabs around", "[Links]\n\tAbout\t=\tv\t\n", "Links", "About", "v"},
        ReadCase{"double quotes stripped", "[L]\nk=\"quoted value\"\n", "L", "k", "quoted value"},
        ReadCase{"single quotes stripped", "[L]\nk='q'\n", "L", "k", "q"},
        ReadCase{"only one pair stripped", "[L]\nk=\"\"x\"\"\n", "L", "k", "\"x\""},
        ReadCase{"blanks inside quotes kept", "[L]\nk=\"  x  \"\n", "L", "k", "  x  "},
        ReadCase{"unmatched quote kept", "[L]\nk=\"x\n", "L", "k", "\"x"},
        ReadCase{"mixed quotes kept", "[L]\nk=\"x'\n", "L", "k", "\"x'"},
        ReadCase{"lone quote kept", "[L]\nk=\"\n", "L", "k", "\""},
        ReadCase{"commas are not lists", "[L]\nk=a, b, c\n", "L", "k", "a, b, c"},
        ReadCase{"equals in value", "[L]\nk=a=b\n", "L", "k", "a=b"},
        ReadCase{"empty value", "[L]\nk=\n", "L", "k", ""},
        ReadCase{"CR LF", "[L]\r\nk=v\r\nj=w\r\n", "L", "j", "w"},
        ReadCase{"CR LF value has no CR", "[L]\r\nk=v\r\n", "L", "k", "v"},
        ReadCase{"lone CR", "[L]\rk=v\r", "L", "k", "v"},
        ReadCase{"BOM", "\xEF\xBB\xBF[L]\nk=v\n", "L", "k", "v"},
        ReadCase{"no final line end", "[L]\nk=v", "L", "k", "v"},
        ReadCase{"Persian value", "[L]\nk=آرشیو\n", "L", "k", "آرشیو"},
        ReadCase{"first duplicate key wins", "[L]\nk=1\nk=2\n", "L", "k", "1"},
        ReadCase{"first duplicate section wins", "[L]\nk=1\n[l]\nk=2\n", "L", "k", "1"},
        ReadCase{"key only in later duplicate section", "[L]\na=1\n[L]\nk=2\n", "L", "k", std::nullopt},
        ReadCase{"comment line", "[L]\n;k=1\nk=2\n", "L", "k", "2"},
        ReadCase{"key before any section", "k=1\n[L]\n", "L", "k", std::nullopt},
        ReadCase{"other section", "[A]\nk=1\n[B]\n", "B", "k", std::nullopt},
        ReadCase{"missing section", "[A]\nk=1\n", "Z", "k", std::nullopt},
        ReadCase{"line without equals", "[L]\nk\n", "L", "k", std::nullopt},
        ReadCase{"empty file", "", "L", "k", std::nullopt},
        ReadCase{"unterminated header is no header", "[L\nk=1\n", "L", "k", std::nullopt}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in a generated name, and names
        // must be unique within the suite. "CR LF" becomes "CR_LF", so two rows differing only in
        // punctuation would clash.
        std::string n = info.param.name;
        // The cast matters because std::isalnum is undefined for a negative char.
        for (char& c : n)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    });

// One row of the write table: before is parsed, one value is written, and after is the complete
// expected output, so a stray change anywhere in the file fails the row.
struct WriteCase {
    const char* name;
    std::string before;
    const char* section;
    const char* key;
    const char* value;
    std::string after;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class IniWrite : public ::testing::TestWithParam<WriteCase> {};

// Two checks per row: the output must match byte for byte, and a fresh parse of that output must
// give the value back, so the writer and the reader have to agree.
TEST_P(IniWrite, ChangesOnlyWhatItMust) {
    const WriteCase& c = GetParam();
    IniFile ini = IniFile::fromBytes(c.before);
    ini.writeString(c.section, c.key, c.value);
    EXPECT_EQ(ini.bytes(), c.after) << c.name;
    EXPECT_EQ(IniFile::fromBytes(ini.bytes()).value(c.section, c.key), std::string(c.value)) << c.name;
}

// A replaced line keeps everything up to its equals sign: "  About = old" becomes "  About =new".
// A new key goes right after the section's last key, ahead of blank lines and comments, with the
// line ending the file already uses. With no final line end, "[A]\na=1" gains "\nk=v" and still
// ends without one, whereas a new section there does end its last line.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniWrite,
    ::testing::Values(
        WriteCase{"replace keeps spelling", "[L]\n  About = old\nx=1\n", "l", "ABOUT", "new",
                  "[L]\n  About =new\nx=1\n"},
        WriteCase{"add to section after last key", "[A]\na=1\n\n[B]\nb=2\n", "a", "k", "v",
                  "[A]\na=1\nk=v\n\n[B]\nb=2\n"},
        WriteCase{"add section at end", "; top\n[A]\na=1\n", "B", "k", "v", "; top\n[A]\na=1\n[B]\nk=v\n"},
        WriteCase{"add section to file without final end", "[A]\na=1", "B", "k", "v", "[A]\na=1\n[B]\nk=v\n"},
        WriteCase{"add key to last section without final end", "[A]\na=1", "A", "k", "v", "[A]\na=1\nk=v"},
        WriteCase{"CR LF kept", "[A]\r\na=1\r\n; c\r\n", "A", "k", "v", "[A]\r\na=1\r\nk=v\r\n; c\r\n"},
        WriteCase{"BOM kept", "\xEF\xBB\xBF[A]\na=1\n", "A", "a", "2", "\xEF\xBB\xBF[A]\na=2\n"},
        WriteCase{"empty file", "", "A", "k", "v", "[A]\nk=v\n"},
        WriteCase{"empty section", "[A]\n[B]\n", "A", "k", "v", "[A]\nk=v\n[B]\n"},
        WriteCase{"Persian", "[A]\n", "A", "k", "تنظیمات", "[A]\nk=تنظیمات\n"}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& c : n)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    });

// How the breaks are stored is left open here. What counts is that the text after them parses
// neither as a section nor as a second key of A.
TEST(IniFile, LineBreaksInAValueCannotForgeKeys) {
    IniFile ini = IniFile::fromBytes("[A]\n");
    ini.writeString("A", "k", "x\n[B]\nforged=1");
    IniFile back = IniFile::fromBytes(ini.bytes());
    EXPECT_FALSE(back.value("B", "forged").has_value());
    EXPECT_EQ(back.keys("A"), std::vector<std::string>{"k"});
}

TEST(IniFile, UntouchedBytesSurviveARoundTrip) {
    const std::string text =
        "\xEF\xBB\xBF; links of the maker\r\n\r\n[Links]\r\nAbout = \"http://a\"  \r\n"
        "   weird line without equals\r\n[Other]\r\nx=1\r\n[links]\r\nAbout=shadowed\r\n";
    IniFile ini = IniFile::fromBytes(text);
    EXPECT_EQ(ini.bytes(), text);
    // The later "[links]" equals "Links" when case is ignored, so it is not listed again, and its
    // "shadowed" value must not win below.
    EXPECT_EQ(ini.sections(), (std::vector<std::string>{"Links", "Other"}));
    EXPECT_EQ(ini.keys("LINKS"), std::vector<std::string>{"About"});
    // The quotes and the blanks after them are dropped from the answer, though bytes() above still
    // returned them untouched.
    EXPECT_EQ(ini.readString("links", "about", "d"), "http://a");
    EXPECT_EQ(ini.readString("links", "missing", "d"), "d");
    // The key is matched without regard to case, so "X" removes "x=1". The result tells whether a
    // key was removed, which is why the second call gives false.
    EXPECT_TRUE(ini.deleteKey("Other", "X"));
    EXPECT_FALSE(ini.deleteKey("Other", "X"));
    std::string expected = text;
    // Five bytes are the whole line, "x=1" plus CR LF. The emptied [Other] header stays, as does
    // everything around it.
    expected.erase(expected.find("x=1\r\n"), 5);
    EXPECT_EQ(ini.bytes(), expected);
}

TEST(IniFile, SavesAndLoadsThroughTheFileSystem) {
    orivant::test::TempDir dir;
    EXPECT_FALSE(IniFile::load(dir / "missing.ini").has_value());
    // On Linux a folder can be opened for reading and fails only at the read, so a successful open
    // is not enough for load to go by.
    EXPECT_FALSE(IniFile::load(dir.path()).has_value()) << "a folder is not an INI file";
    IniFile ini = IniFile::fromBytes("[A]\r\na=1\r\n");
    ini.writeString("A", "b", "2");
    ASSERT_TRUE(ini.save(dir / "x.ini"));
    EXPECT_EQ(orivant::test::readFile(dir / "x.ini"), "[A]\r\na=1\r\nb=2\r\n");
    auto back = IniFile::load(dir / "x.ini");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->readString("a", "B", ""), "2");
    // save reports failure through its result when the parent folder does not exist; it does not
    // create one.
    EXPECT_FALSE(ini.save(dir / "no-such-folder" / "x.ini"));
}

// A folder whose name is not UTF-8 (Latin-1 "é"), as a program folder or a
// home may be: the file is written there, under its own bytes, and nothing
// else is left beside it.
TEST(IniFile, SavesIntoAFolderWhoseNameIsNotUtf8) {
    orivant::test::TempDir dir;
    // A lone 0xE9 is no valid UTF-8, so a path that went through a Unicode string on its way to
    // the system would come out as other bytes.
    const std::filesystem::path folder = dir / "caf\xe9";
    std::filesystem::create_directories(folder);
    IniFile ini = IniFile::fromBytes("[Link]\r\nfaq_link=https://x.example/f\r\n");
    ASSERT_TRUE(ini.save(folder / "OtherLink.ini"));
    EXPECT_EQ(orivant::test::readFile(folder / "OtherLink.ini"), "[Link]\r\nfaq_link=https://x.example/f\r\n");
    ini.writeString("Link", "faq_link", "https://x.example/g");
    ASSERT_TRUE(ini.save(folder / "OtherLink.ini"));  // over the file before
    std::vector<std::string> names;
    // A mangled name would show up here as a second folder or a stray file next to the real one.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"caf\xe9"});
    names.clear();
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    // Exactly one name may remain after two saves, so any temporary file used for writing must be
    // gone by then.
    EXPECT_EQ(names, std::vector<std::string>{"OtherLink.ini"});
    EXPECT_EQ(orivant::test::readFile(folder / "OtherLink.ini"), "[Link]\r\nfaq_link=https://x.example/g\r\n");
}

}  // namespace
