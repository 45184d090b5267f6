// File sizes and their text, option-string splitting, seek flags.

#include "MyUtils.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <clocale>

namespace orivant::media {
namespace {

using orivant::test::TempDir;

// Without a GUI application no button is known to be down (the test
// program runs a plain QCoreApplication).
TEST(MouseButtons, NoButtonIsDownWithoutAGuiApplication) { EXPECT_FALSE(IsLeftButtonDown()); }

// Under a GUI application the left button is down from its press to its
// release, and the right one does not count.
TEST(MouseButtons, LeftButtonIsDownFromPressToRelease) {
    const auto r = orivant::test::run({MOUSE_BUTTON_PROBE});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "start=0\n"
              "left-pressed=1\n"
              "left-released=0\n"
              "right-pressed=0\n"
              "right-released=0\n");
}

TEST(FileSize, ExistingMissingAndFolder) {
    TempDir dir;
    orivant::test::writeFile(dir / "five", "12345");
    orivant::test::writeFile(dir / "empty", "");
    EXPECT_EQ(FileSizeByName((dir / "five").string()), 5);
    EXPECT_EQ(FileSizeByName((dir / "empty").string()), 0);
    EXPECT_EQ(FileSizeByName((dir / "absent").string()), -1);
    EXPECT_EQ(FileSizeByName(dir.path().string()), -1);
}

TEST(FileSize, TextAtEveryUnitBoundary) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0 Byte"},
        {1024, "1024 Byte"},
        {1025, "1.00 KB"},
        {1536, "1.50 KB"},
        {1048576, "1024.00 KB"},
        {1048577, "1.00 MB"},
        {1073741824, "1024.00 MB"},
        {1073741825, "1.00 GB"},
        {5LL * 1073741824 + 536870912, "5.50 GB"},
    };
    // The separator stays "." whatever the process locale says.
    const char* locales[] = {"C", "de_DE.UTF-8"};
    for (const char* loc : locales) {
        const std::string saved = std::setlocale(LC_ALL, nullptr);
        const bool switched = std::setlocale(LC_ALL, loc) != nullptr;
        for (auto [size, text] : cases) EXPECT_EQ(FormatFileSize(size), text) << size << " under " << loc;
        std::setlocale(LC_ALL, saved.c_str());
        if (!switched) std::printf("locale %s not installed\n", loc);
    }
}

TEST(ParseCmdLine, QuotingAndBackslashRules) {
    using V = std::vector<std::string>;
    const std::pair<const char*, V> cases[] = {
        {"a \"b c\" d\\\"e", V{"a", "b c", "d\"e"}},
        {"", V{}},
        {" \t ", V{}},
        {"  -x   y\t-z  ", V{"-x", "y", "-z"}},
        {"\"\"", V{""}},
        {"a\\\\b", V{"a\\\\b"}},              // backslashes not before a quote stay
        {"a\\\\\"b c\"", V{"a\\b c"}},          // 2n before a quote: n, quote toggles
        {"a\\\\\\\"b", V{"a\\\"b"}},           // 2n+1: n and a literal quote
        {"\"a\"\"b\"", V{"a\"b"}},             // doubled quote inside quotes
        {"\"unterminated arg", V{"unterminated arg"}},
        {"trailing\\", V{"trailing\\"}},
        {"-i \"Курс 1.ovt\" -ss 5", V{"-i", "Курс 1.ovt", "-ss", "5"}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(ParseCmdLine(text), expected) << text;
}

// Python's list2cmdline quotes arguments for exactly these rules; splitting
// its output must give the arguments back.
TEST(ParseCmdLine, UndoesPythonsQuoting) {
    ORIVANT_REQUIRE_TOOL("python3");
    const std::vector<std::string> args = {
        "plain", "two words", "", "tab\there", "quote\"inside", "\"quoted\"", "back\\slash",
        "ends with\\", "ends with two\\\\", "\\\\server\\share dir\\", "mixed \\\" both", "-vf=scale=640:-1",
    };
    std::string py = "import subprocess,sys\nargs=sys.argv[1:]\nsys.stdout.write(subprocess.list2cmdline(args))\n";
    std::vector<std::string> argv = {"python3", "-c", py};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = orivant::test::run(argv);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ParseCmdLine(r.out), args) << r.out;
}

TEST(SeekFlags, MapToTheDemuxerBits) {
    EXPECT_EQ(SeekFlagsToAVFlags({}), 0);
    EXPECT_EQ(SeekFlagsToAVFlags({sfBackward}), 1);
    EXPECT_EQ(SeekFlagsToAVFlags({sfByte}), 2);
    EXPECT_EQ(SeekFlagsToAVFlags({sfAny}), 4);
    EXPECT_EQ(SeekFlagsToAVFlags({sfFrame}), 8);
    EXPECT_EQ(SeekFlagsToAVFlags({sfBackward, sfAny, sfFrame}), 13);
}

}  // namespace
}  // namespace orivant::media
