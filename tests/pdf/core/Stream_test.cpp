// Byte streams: windows on memory and files, limits, Reset/Close, the
// generic Read/ReadLine/CopyFrom paths and shared ownership.
#include "EmbededStream.h"
#include "FileStream.h"
#include "MemoryStream.h"
#include "StreamExceptions.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <random>

namespace {

using orivant::test::TempDir;

// Reads from the current position to the end without a Reset first, so a second call on the same
// stream gives only what is left.
std::string drain(TqzStream& s) {
    std::string out;
    for (int c = s.GetChar(); c != -1; c = s.GetChar()) out.push_back(static_cast<char>(c));
    return out;
}

std::shared_ptr<TqzPlatformMemoryStream> memOf(std::string_view bytes) {
    return std::make_shared<TqzPlatformMemoryStream>(bytes);
}

// The generator is seeded with a fixed number, so the same size and seed give the same bytes on
// each call; tests rely on this to rebuild the expected data instead of keeping a copy.
std::string pattern(size_t n, unsigned seed = 7) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& ch : s) ch = static_cast<char>(gen() & 0xFF);
    return s;
}

// A stream that reports its destruction, to check who frees whom.
class CountedStream : public TqzMemoryStream {
public:
    // The stream has no memory behind it and serves only for its lifetime. The flag must outlive
    // it, since the destructor writes to it.
    CountedStream(bool* destroyed)
        : TqzMemoryStream(nullptr, 0, 0, false, true), FDestroyed(destroyed) {}
    ~CountedStream() override { *FDestroyed = true; }
private:
    bool* FDestroyed;
};

TEST(MemoryStream, WindowsAndLimits) {
    auto mem = memOf("0123456789");
    struct Case { int64_t start, length; bool limited; std::string expected; };
    const Case cases[] = {
        {0, 0, true, ""},             // an empty limited window ends at once
        {0, 0, false, "0123456789"},  // unlimited runs to the end
        {2, 3, true, "234"},
        {8, 5, true, "89"},           // window past the end stops at the data
        {10, 2, true, ""},
        {15, 2, false, ""},           // start beyond the data
    };
    for (const auto& c : cases) {
        TqzMemoryStream s(mem, c.start, c.length, c.limited, false);
        EXPECT_EQ(drain(s), c.expected) << c.start << "+" << c.length;
        EXPECT_EQ(s.GetChar(), -1);
        EXPECT_EQ(s.LookChar(), -1);
        EXPECT_EQ(s.GetSize(), 10);  // the whole buffer, not the window
    }
}

TEST(MemoryStream, LookCharDoesNotConsumeAndPositionIsAbsolute) {
    // The window covers "bc", yet positions count from the start of the buffer, so the first one
    // is 1 and not 0.
    TqzMemoryStream s(memOf("abc"), 1, 2, true, false);
    EXPECT_EQ(s.GetPosition(), 1);
    EXPECT_EQ(s.LookChar(), 'b');
    EXPECT_EQ(s.LookChar(), 'b');
    EXPECT_EQ(s.GetPosition(), 1);
    EXPECT_EQ(s.GetChar(), 'b');
    EXPECT_EQ(s.GetPosition(), 2);
    EXPECT_EQ(s.GetStart(), 1);
}

TEST(MemoryStream, ResetAndCloseReturnToWindowStart) {
    TqzMemoryStream s(memOf("hello world"), 6, 5, true, false);
    EXPECT_EQ(drain(s), "world");
    s.Reset();
    EXPECT_EQ(s.GetChar(), 'w');
    s.Close();  // after a Reset, Close rewinds
    EXPECT_EQ(s.GetPosition(), 6);
    s.GetChar();
    s.Close();  // no Reset since the last Close: stays
    EXPECT_EQ(s.GetPosition(), 7);
    // Moves the start from 6 to 0 and the reading position with it, as the next drain runs without
    // a Reset.
    s.MoveStart(-6);
    EXPECT_EQ(s.GetStart(), 0);
    EXPECT_EQ(drain(s), "hello");  // still limited to 5 bytes from the new start
}

TEST(MemoryStream, SubStreamsAreIndependentAndKeepTheBufferAlive) {
    auto parent = MakeMemoryStream("abcdefgh");
    TqzBaseStreamRef a = parent->MakeSubStream(0, 4, true);
    TqzBaseStreamRef b = parent->MakeSubStream(4, 4, true);
    std::string mixed;
    // Reading in turns shows that each window keeps its own position; one shared position would
    // make each read skip bytes of the other window.
    for (int i = 0; i < 4; ++i) {
        mixed.push_back(static_cast<char>(a->GetChar()));
        mixed.push_back(static_cast<char>(b->GetChar()));
    }
    EXPECT_EQ(mixed, "aebfcgdh");
    parent.reset();  // the owner goes first; the windows still read
    // The loop above read this window to its end, so it has to be rewound before it can give its
    // bytes again.
    a->Reset();
    EXPECT_EQ(drain(*a), "abcd");
}

TEST(MemoryStream, WritesAppendAndReadBack) {
    auto s = MakeMemoryStream();
    EXPECT_EQ(s->Write(std::string_view("abc")), 3u);
    EXPECT_EQ(s->Write(uint8_t{'d'}), 1u);
    EXPECT_EQ(s->GetSize(), 4);
    s->Reset();
    EXPECT_EQ(drain(*s), "abcd");
    // Growing one byte at a time stays correct across many reallocations.
    auto big = MakeMemoryStream();
    std::string data = pattern(100000);
    for (char ch : data) big->Write(static_cast<uint8_t>(ch));
    big->Reset();
    EXPECT_EQ(drain(*big), data);
}

TEST(Stream, ReadIntoStringPadsWithZerosAndChecksTheBuffer) {
    auto s = MakeMemoryStream("xyz");
    // The filler differs from zero, so the comparison below can tell padding written by Read from
    // bytes it left alone. Three bytes are read and the two missing ones become zeros, but the
    // result counts only the real ones.
    std::string buf(5, '#');
    EXPECT_EQ(s->Read(buf, 5), 3u);
    EXPECT_EQ(buf, std::string("xyz\0\0", 5));
    std::string small(2, ' ');
    // The requested count is checked against the size of the string: 3 bytes do not fit in 2, so
    // the call throws instead of enlarging it.
    EXPECT_THROW(s->Read(small, 3), ExInvalidBuffer);
    // The bulk byte path gives the same bytes as GetChar.
    auto t = MakeMemoryStream("0123456789");
    t->SetPosition(3, TSeekOrigin::soBeginning);
    uint8_t raw[4];
    EXPECT_EQ(t->Read(std::span<uint8_t>(raw)), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(raw), 4), "3456");
}

TEST(Stream, ReadIntoAnotherStream) {
    auto src = MakeMemoryStream(pattern(200000, 3));
    auto dst = MakeMemoryStream();
    // Takes the first 150000 of 200000 bytes; the next call goes on from there and returns the
    // 50000 left, not the count asked for.
    EXPECT_EQ(src->Read(dst.get(), 150000), 150000u);
    EXPECT_EQ(src->Read(dst.get(), 4000000000u), 50000u);  // a huge count is not an allocation
    dst->Reset();
    EXPECT_EQ(drain(*dst), pattern(200000, 3));
}

TEST(Stream, ReadLineCases) {
    struct Case { std::string input; std::vector<std::string> lines; };
    const Case cases[] = {
        {"ab\r\ncd", {"ab", "", "cd"}},   // CR consumed, LF left for the next line
        {"a\rb\n", {"a\rb"}},             // lone CR is stored
        {"one\ntwo", {"one", "two"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        auto s = MakeMemoryStream(c.input);
        std::vector<std::string> lines;
        // LookChar finds the end without taking a byte from the next line. The guard stops the
        // loop after ten lines, so a ReadLine that makes no progress fails the comparison instead
        // of hanging the test.
        for (int guard = 0; guard < 10 && s->LookChar() != -1; ++guard) {
            // The buffer is zeroed anew for each line because the text is read back as a C string:
            // the zeros end it, and nothing of a longer earlier line can show.
            std::vector<uint8_t> buf(16, 0);
            s->ReadLine(buf, 16);
            lines.emplace_back(reinterpret_cast<char*>(buf.data()));
        }
        EXPECT_EQ(lines, c.lines) << c.input;
    }
    // Count limits the line; a buffer shorter than the line is refused.
    auto s = MakeMemoryStream("abcdef\n");
    std::vector<uint8_t> buf(8, 0);
    s->ReadLine(buf, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data())), "abc");
    std::vector<uint8_t> tiny(2, 0);
    // "def" and the line feed are still unread here. The limit of 10 would allow more than the 2
    // bytes of the buffer.
    EXPECT_THROW(s->ReadLine(tiny, 10), ExInvalidBuffer);
}

TEST(Stream, CopyFromTakesTheWholeRestOfAWindow) {
    auto mem = memOf("0123456789");
    TqzMemoryStream window(mem, 2, 5, true, false);
    auto dst = MakeMemoryStream();
    // A count of 0 means everything that is left: the window from 2 to 7 gives 5 bytes and stops
    // at its own end, not at the end of the memory.
    EXPECT_EQ(dst->CopyFrom(&window, 0), 5u);
    EXPECT_EQ(dst->GetMemStream()->View(), "23456");
    TqzMemoryStream again(mem, 0, 0, false, false);
    auto dst2 = MakeMemoryStream();
    EXPECT_EQ(dst2->CopyFrom(&again, 1), 10u);  // count only sizes the buffer
}

TEST(StreamRef, LastHolderFrees) {
    bool destroyed = false;
    {
        // adopt takes over the reference the new object starts with instead of adding one. The
        // copy below makes two, which is why IncRef returns 3 and the matching DecRef brings it
        // back to 2.
        auto first = TqzStreamRef::adopt(new CountedStream(&destroyed));
        TqzStreamRef second = first;
        EXPECT_EQ(first->IncRef(), 3);
        EXPECT_EQ(first->DecRef(), 2);
        // The second holder still has its reference, so the object must survive this.
        first.reset();
        EXPECT_FALSE(destroyed);
        // A move hands the reference over and leaves the source empty, so the count stays at 1 and
        // the object dies with this variable at the end of the block.
        TqzStreamRef moved = std::move(second);
        EXPECT_FALSE(second);
        EXPECT_FALSE(destroyed);
    }
    EXPECT_TRUE(destroyed);
}

TEST(EmbededStream, CountsBytesWithoutOwning) {
    auto inner = MakeMemoryStream("abcdef");
    {
        // Built on a plain pointer without taking a reference, so the inner stream has to outlive
        // the view.
        TqzEmbededStream limited(inner.get(), 3, true);
        EXPECT_EQ(drain(limited), "abc");
        // The size is what remains of the count, 3 - 3, and not the size of the inner stream.
        EXPECT_EQ(limited.GetSize(), 0);
        EXPECT_EQ(limited.LookChar(), -1);
        EXPECT_EQ(limited.GetPosition(), 3);  // the inner stream's
        EXPECT_FALSE(limited.MakeSubStream(0, 1, true));
        uint8_t buf[4];
        // The bulk path has to respect the limit as well, although the inner stream still holds
        // "def".
        EXPECT_EQ(limited.Read(std::span<uint8_t>(buf)), 0u);
        EXPECT_EQ(limited.GetType(), stWeird);
    }
    // An unlimited view keeps going past its count, which turns negative.
    TqzEmbededStream open(inner.get(), 1, false);
    // Reading starts at "d" because the earlier view moved the inner stream itself. Three bytes
    // and the call that returns -1 take the count from 1 to -3.
    EXPECT_EQ(drain(open), "def");
    EXPECT_EQ(open.GetSize(), -3);  // the call that met the end counted too
    EXPECT_EQ(inner->GetChar(), -1);  // the inner stream was not freed or moved back
}

// ---- File windows --------------------------------------------------------

std::shared_ptr<TqzPlatformStream> openFile(const std::filesystem::path& p) {
    return std::make_shared<TqzPlatformFileStream>(p, TqzPlatformFileStream::fmOpenRead);
}

TEST(FileStream, WindowFillsInBlocks) {
    TempDir dir;
    std::string data = pattern(5000);
    orivant::test::writeFile(dir / "f.bin", data);
    auto file = openFile(dir / "f.bin");
    TqzFileStream s(file, 1000, 300, true);
    // GetChar returns bytes as 0 to 255, while char may be signed; without the cast a byte such as
    // 0xFF would be compared as -1.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(s.GetChar(), static_cast<uint8_t>(data[1000 + i]));
    EXPECT_EQ(s.GetPosition(), 1010);
    EXPECT_EQ(s.GetBufferCount(), 256u);
    std::string rest;
    // Together with the 10 bytes above, these 246 use up the first fill of 256 exactly, so the
    // count is unchanged until the next read forces a new fill of 300 - 256 = 44.
    for (int i = 0; i < 246; ++i) rest.push_back(static_cast<char>(s.GetChar()));
    EXPECT_EQ(s.GetBufferCount(), 256u);
    rest.push_back(static_cast<char>(s.GetChar()));
    EXPECT_EQ(s.GetBufferCount(), 44u);  // the second fill stops at the window end
    rest += drain(s);
    EXPECT_EQ(rest, data.substr(1010, 290));
    EXPECT_EQ(s.GetChar(), -1);
    EXPECT_EQ(s.LookChar(), -1);
    EXPECT_EQ(s.GetPosition(), 1300);
    EXPECT_EQ(s.GetSize(), 5000);

    // When the window is not limited the length of 0 is ignored, and the last 100 bytes of the
    // file are read.
    TqzFileStream open(file, 4900, 0, false);
    EXPECT_EQ(drain(open), data.substr(4900));
}

TEST(FileStream, SequentialFillsGrowAndASeekStartsSmallAgain) {
    TempDir dir;
    std::string data = pattern(300000, 3);
    orivant::test::writeFile(dir / "f.bin", data);
    auto file = openFile(dir / "f.bin");
    TqzFileStream s(file, 0, 0, false);
    std::vector<uint32_t> fills;
    std::string got;
    for (int c; (c = s.GetChar()) != -1;) {
        // Records a fill size only when it differs from the last one, so a run of equal fills
        // appears once. The list therefore shows the growth and not the number of fills.
        if (fills.empty() || s.GetBufferCount() != fills.back()) fills.push_back(s.GetBufferCount());
        got.push_back(static_cast<char>(c));
    }
    EXPECT_EQ(got, data);
    ASSERT_GE(fills.size(), 3u);
    EXPECT_EQ(fills[0], 256u);
    EXPECT_EQ(fills[1], 512u);
    EXPECT_EQ(*std::max_element(fills.begin(), fills.end()), TqzFileStream::kMaxBufferSize);

    // A seek breaks the sequential run, so the next fill is back at the smallest size instead of
    // reading a large block for one byte.
    s.SetPosition(1000, TSeekOrigin::soBeginning);
    EXPECT_EQ(s.GetChar(), static_cast<uint8_t>(data[1000]));
    EXPECT_EQ(s.GetBufferCount(), 256u);
}

TEST(FileStream, CloseLetsTheBufferGoAndReadingGoesOnWhereItStopped) {
    // Stream objects keep their windows while the document is open: a
    // window read to its end must not keep its largest fill.
    TempDir dir;
    std::string data = pattern(200000, 7);
    orivant::test::writeFile(dir / "f.bin", data);
    auto file = openFile(dir / "f.bin");
    TqzFileStream s(file, 0, 150000, true);
    std::vector<uint8_t> block(100000);
    // A sequential read this long brings the buffer to its largest size, which gives Close
    // something to release.
    ASSERT_EQ(s.Read(std::span<uint8_t>(block)), block.size());
    EXPECT_EQ(s.GetBufferBytes(), TqzFileStream::kMaxBufferSize);
    s.Close();
    EXPECT_EQ(s.GetBufferBytes(), 0u);
    // No Reset came before this Close, so it drops the buffer but keeps the position. The drain
    // below fetches from the file again at 100000 and stops at the window end, 150000.
    EXPECT_EQ(s.GetPosition(), 100000);
    EXPECT_EQ(drain(s), data.substr(100000, 50000));
    s.Close();
    s.Reset();
    EXPECT_EQ(drain(s), data.substr(0, 150000));
}

TEST(FileStream, MovedStartIsWhereReadingGoesOn) {
    TempDir dir;
    std::string data = pattern(1000, 4);
    orivant::test::writeFile(dir / "f.bin", data);
    auto file = openFile(dir / "f.bin");
    TqzFileStream s(file, 100, 50, true);
    // Nothing has been read yet and no Reset follows: the position must move along with the start,
    // from 100 to 120.
    s.MoveStart(20);
    EXPECT_EQ(s.GetPosition(), 120);
    EXPECT_EQ(s.GetChar(), static_cast<uint8_t>(data[120]));
}

TEST(FileStream, WindowsMatchTheFileBytes) {
    // Every window, limited or not, gives exactly the file's bytes in it.
    TempDir dir;
    std::string data = pattern(3000, 11);
    orivant::test::writeFile(dir / "f.bin", data);
    auto file = openFile(dir / "f.bin");
    std::mt19937 gen(5);
    for (int i = 0; i < 200; ++i) {
        // Starts go up to 3099 and lengths up to 699, so some windows can cross the end of the
        // 3000 bytes or begin behind it.
        int64_t start = gen() % 3100, len = gen() % 700;
        bool limited = gen() & 1;
        TqzFileStream s(file, start, len, limited);
        // substr throws for a start beyond the size, hence the separate case. Otherwise it cuts a
        // length that is too long at the end of the data, just as a window does.
        std::string expected = start >= 3000 ? "" : data.substr(start, limited ? len : std::string::npos);
        ASSERT_EQ(drain(s), expected) << start << "+" << len << " " << limited;
    }
}

TEST(FileStream, InterleavedWindowsSetPositionAndReset) {
    TempDir dir;
    orivant::test::writeFile(dir / "f.bin", "0123456789abcdefghij");
    auto file = openFile(dir / "f.bin");
    // Both windows read through one shared file object, so each has to fetch from its own offset
    // whatever the other one did last.
    TqzFileStream whole(file, 0, 0, false);
    TqzBaseStreamRef tail = whole.MakeSubStream(10, 5, true);
    std::string mixed;
    for (int i = 0; i < 5; ++i) {
        mixed.push_back(static_cast<char>(whole.GetChar()));
        mixed.push_back(static_cast<char>(tail->GetChar()));
    }
    EXPECT_EQ(mixed, "0a1b2c3d4e");
    EXPECT_EQ(tail->GetChar(), -1);
    // Five bytes were read, so the position goes from 5 to 7. Bytes read ahead into the buffer
    // must not count.
    whole.SetPosition(2, TSeekOrigin::soCurrent);  // from where this window reads
    EXPECT_EQ(whole.GetChar(), '7');
    whole.SetPosition(-3, TSeekOrigin::soEnd);
    EXPECT_EQ(drain(whole), "hij");
    tail->Reset();
    EXPECT_EQ(drain(*tail), "abcde");
    EXPECT_EQ(tail->GetStart(), 10);
    // The start goes from 10 to 12 and the length stays 5, so the window now ends at 17 instead of
    // 15.
    tail->MoveStart(2);
    tail->Reset();
    EXPECT_EQ(drain(*tail), "cdefg");
}

TEST(FileStream, FileTruncatedUnderneathEndsTheData) {
    TempDir dir;
    std::string data = pattern(4096, 2);
    orivant::test::writeFile(dir / "f.bin", data);
    auto file = openFile(dir / "f.bin");
    TqzFileStream s(file, 0, 4096, true);
    // This read fills the buffer with the first 256 bytes before the file shrinks. The drain then
    // gets 255 bytes from the buffer and the 44 up to offset 300 from the disk, 299 in all.
    EXPECT_EQ(s.GetChar(), static_cast<uint8_t>(data[0]));
    ASSERT_EQ(::truncate((dir / "f.bin").c_str(), 300), 0);
    std::string rest = drain(s);
    EXPECT_EQ(rest, data.substr(1, 299));  // buffer contents, then what remains on disk
    s.Reset();
    EXPECT_EQ(drain(s), data.substr(0, 300));
    ASSERT_EQ(::truncate((dir / "f.bin").c_str(), 0), 0);
    // The Reset is needed so that the next read goes to the emptied file from the window start.
    s.Reset();
    EXPECT_EQ(s.GetChar(), -1);
    EXPECT_EQ(s.GetSize(), 0);
}

TEST(FileStream, OffsetsBeyondFourGigabytes) {
    TempDir dir;
    // The value is widened before the shift, as 5 << 30 does not fit in a 32-bit int. An offset
    // cut to 32 bits anywhere on the way would read the wrong place.
    const int64_t offset = (int64_t{5} << 30) + 17;  // a sparse file, no disk used
    {
        int fd = ::open((dir / "big.bin").c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        // Writing far behind the end of an empty file leaves a hole that reads as zeros, which
        // explains the two zero bytes in front of "FA" below.
        ASSERT_EQ(::pwrite(fd, "FAR", 3, offset), 3);
        ::close(fd);
    }
    auto file = openFile(dir / "big.bin");
    TqzFileStream s(file, offset - 2, 4, true);
    EXPECT_EQ(s.GetSize(), offset + 3);
    EXPECT_EQ(drain(s), std::string("\0\0FA", 4));
    EXPECT_EQ(s.GetPosition(), offset + 2);
    // The start is an offset in the file, not in the parent window, and the parent's limit does
    // not apply: "R" lies just behind that window. The length of 10 is cut at the end of the file.
    TqzBaseStreamRef sub = s.MakeSubStream(offset + 1, 10, true);
    EXPECT_EQ(drain(*sub), "AR");
    // The end is that of the file, offset + 3, and not that of the window, offset + 2, so one byte
    // back gives offset + 2.
    s.SetPosition(-1, TSeekOrigin::soEnd);
    EXPECT_EQ(s.GetPosition(), offset + 2);
}

TEST(FileStream, WritesGoToTheFile) {
    TempDir dir;
    auto out = std::make_shared<TqzPlatformFileStream>(dir / "o.bin", TqzPlatformFileStream::fmCreate);
    {
        TqzFileStream s(out, 0, 0, false);
        s.Write(std::string_view("%PDF-"));
        s.Write(uint8_t{'1'});
        auto src = MakeMemoryStream(".7\n");
        // A count of 0 copies the whole source, and the bytes land right after those of the two
        // writes.
        s.CopyFrom(src.get(), 0);
    }
    // The platform stream is still open at this point, so the bytes must have reached the file by
    // the time the window is gone.
    EXPECT_EQ(orivant::test::readFile(dir / "o.bin"), "%PDF-1.7\n");
    EXPECT_THROW(TqzPlatformFileStream(dir / "missing", TqzPlatformFileStream::fmOpenRead),
                 std::system_error);
}

}  // namespace
