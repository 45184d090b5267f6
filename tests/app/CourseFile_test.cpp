// The course trailer: every kind the last 255 bytes can name, files that are
// no course at all, and the read-only stream the player is served from.
#include "AppTestSupport.h"
#include "CourseFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace orivant::app {
namespace {

namespace fs = std::filesystem;
using orivant::test::TempDir;
using orivant::test::writeFile;

// The length byte is passed apart from the text, so a case can make the two disagree.
// trailerWith(5, "1:abc") gives the byte 5, the five characters and 249 of 'p'. A text too long
// for the trailer would be cut, so the result has exactly 255 bytes.
std::string trailerWith(unsigned char length, std::string_view afterLength) {
    std::string t(1, char(length));
    t += afterLength;
    t.resize(255, 'p');
    return t;
}

struct TrailerCase {
    const char* name;
    std::string bytes;  // the whole file
    std::uint8_t kind;
    std::string identifier;
};

// The length counts the kind, the separator and the identifier: 9 for "0-COURSE7" is 1 + 1 + 7. A
// colon separates as well as a dash, and a kind that is no digit does not cost the identifier:
// "a-id" still yields "id".
TEST(CourseTrailer, TableOfKinds) {
    const std::string media(1000, 'm');
    std::vector<TrailerCase> cases = {
        {"video with identifier", media + trailerWith(9, "0-COURSE7"), 0, "COURSE7"},
        {"pdf with identifier", media + trailerWith(5, "1:abc"), 1, "abc"},
        {"length 0", media + trailerWith(0, "0-xyz"), CourseKindNone, ""},
        {"length 1: kind only", media + trailerWith(1, "1-xyz"), 1, ""},
        {"length 2: no identifier", media + trailerWith(2, "0-xyz"), 0, ""},
        {"letter instead of digit", media + trailerWith(4, "a-id"), CourseKindNone, "id"},
        {"blank instead of digit", media + trailerWith(4, " -id"), CourseKindNone, "id"},
        {"sign instead of digit", media + trailerWith(4, "+-id"), CourseKindNone, "id"},
        {"byte 0xFF as kind", media + trailerWith(4, "\xff-id"), CourseKindNone, "id"},
        {"file of exactly the trailer", trailerWith(3, "1-Z"), 1, "Z"},
        {"identifier of 8-bit bytes", media + trailerWith(5, "0-\xe9\x80\x01"), 0, "\xe9\x80\x01"},
    };
    for (char d = '2'; d <= '9'; ++d)
        cases.push_back({"digit beyond the two kinds", media + trailerWith(3, std::string{d} + "-x"),
                         std::uint8_t(d - '0'), "x"});
    // 255 counts as 254: the identifier ends with the trailer's last byte.
    std::string longTrailer(1, char(255));
    longTrailer += "0-";
    std::string longId;
    // 252 letters fill the trailer exactly: 1 length byte + 2 + 252 = 255. A length of 254 less
    // the kind and the dash leaves the same 252.
    for (int i = 0; i < 252; ++i) longId += char('A' + i % 26);
    longTrailer += longId;
    ASSERT_EQ(longTrailer.size(), 255u);
    cases.push_back({"length 255", media + longTrailer, 0, longId});
    // ... and one byte after the trailer would be past the end of the file:
    // nothing follows it, so nothing may be read.

    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / "course.ovt";
        writeFile(file, c.bytes);
        // Leftovers go in, so a reader that returns without writing the identifier leaves "stale"
        // behind and fails the case.
        std::uint8_t kind = 77;
        std::string identifier = "stale";
        ReadCourseTrailer(file, kind, identifier);
        EXPECT_EQ(int(kind), int(c.kind));
        EXPECT_EQ(identifier, c.identifier);
    }
}

TEST(CourseTrailer, FilesThatAreNoCourseGiveNoKind) {
    TempDir dir;
    writeFile(dir / "short.ovt", std::string(254, '0'));
    writeFile(dir / "empty.ovt", "");
    fs::create_directory(dir / "folder.ovt");
    // Nobody writes to this pipe, so a plain blocking open for reading would wait forever; the
    // reader has to turn it away without waiting.
    ASSERT_EQ(::mkfifo((dir / "pipe.ovt").c_str(), 0600), 0);
    for (const char* name : {"short.ovt", "empty.ovt", "folder.ovt", "pipe.ovt", "missing.ovt"}) {
        SCOPED_TRACE(name);
        std::uint8_t kind = 0;  // a video kind left over must not survive
        std::string identifier = "stale";
        ReadCourseTrailer(dir / name, kind, identifier);
        EXPECT_EQ(int(kind), int(CourseKindNone));
        EXPECT_TRUE(identifier.empty());
    }
}

TEST(CourseStream, ReadsSeeksAndEndsWithZero) {
    TempDir dir;
    const std::string bytes = test::CourseBytes("0123456789", '0', "id");
    writeFile(dir / "c.ovt", bytes);
    TCourseStream stream;
    ASSERT_TRUE(stream.Open(dir / "c.ovt"));
    EXPECT_EQ(stream.Seek(0, 2), std::int64_t(bytes.size()));
    EXPECT_EQ(stream.Seek(3, 0), 3);
    // The second argument picks the origin: 0 the start, 1 the current place, 2 the end. The
    // result is the new place from the start, here 3 + 2.
    EXPECT_EQ(stream.Seek(2, 1), 5);
    std::vector<std::byte> buffer(bytes.size() * 2);
    // The buffer is twice as large as the file, so one read has to come back short, with just the
    // bytes after place 5.
    EXPECT_EQ(stream.Read(buffer), int(bytes.size() - 5));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), 5), "56789");
    EXPECT_EQ(stream.Read(buffer), 0) << "the end of the file reads 0, never -1";
    EXPECT_EQ(stream.Seek(-1, 0), -1);
    EXPECT_EQ(stream.Seek(0, 7), -1);

    // A stream that never opened answers -1, which keeps it apart from the 0 at the end of a file.
    // A folder is refused like a missing file.
    TCourseStream none;
    EXPECT_FALSE(none.Open(dir / "missing.ovt"));
    EXPECT_FALSE(none.Open(dir.path()));
    EXPECT_EQ(none.Read(buffer), -1);
    EXPECT_EQ(none.Seek(0, 0), -1);
}

}  // namespace
}  // namespace orivant::app
