// The stream adapter's CopyTo: whole copies, early end of data, short and
// failing writes, and totals reported only where asked.

#include "PlatformStream.h"
#include "qzStreamAdpt.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// Collects what is written; can take fewer bytes than offered, fail, or throw.
class Sink : public TqzSequentialStream {
public:
    // Reports the end of data at once; the sink is only ever the target of a copy here.
    HRESULT Read(std::span<uint8_t>, uint32_t* Done) override {
        if (Done) *Done = 0;
        return S_OK;
    }
    // A throw takes precedence over a failure, and both leave data and Done untouched. A short
    // write still returns S_OK, so only the count in Done reveals it.
    HRESULT Write(std::span<const uint8_t> B, uint32_t* Done) override {
        if (throws) throw std::runtime_error("disk gone");
        if (fails) return static_cast<HRESULT>(0x80030070u);
        // The clamp stops the unsigned subtraction from wrapping when shortBy exceeds the bytes
        // offered.
        const size_t n = shortBy ? B.size() - std::min<size_t>(shortBy, B.size()) : B.size();
        data.append(reinterpret_cast<const char*>(B.data()), n);
        if (Done) *Done = static_cast<uint32_t>(n);
        return S_OK;
    }
    std::string data;
    // Held back from each Write call, not from the copy as a whole.
    size_t shortBy = 0;
    bool fails = false;
    bool throws = false;
};

TEST(StreamAdapter, CopiesUpToTheCountOrTheEnd) {
    // An odd size of over 3 MiB, so copying in even-sized blocks must end with a partial one.
    const std::string bytes(3 * 1024 * 1024 + 17, 'q');
    struct Case {
        uint64_t cb;
        uint64_t expected;
    } cases[] = {{0, 0}, {5, 5}, {uint64_t(1) << 40, bytes.size()}, {bytes.size(), bytes.size()}};
    for (const Case& c : cases) {
        TqzPlatformMemoryStream source(bytes);
        TqzStreamAdapter adapter(source);
        Sink sink;
        // Starting at 99 shows that the totals are written even when nothing is copied.
        uint64_t read = 99, written = 99;
        EXPECT_EQ(adapter.CopyTo(sink, c.cb, &read, &written), S_OK) << c.cb;
        EXPECT_EQ(read, c.expected);
        EXPECT_EQ(written, c.expected);
        EXPECT_EQ(sink.data.size(), c.expected);
        // The source must not be read past the bytes delivered.
        EXPECT_EQ(source.GetPosition(), static_cast<int64_t>(c.expected));
    }
    TqzPlatformMemoryStream source(bytes);
    TqzStreamAdapter adapter(source);
    Sink sink;
    EXPECT_EQ(adapter.CopyTo(sink, 10, nullptr, nullptr), S_OK);
}

// The read total counts bytes taken from the source, even if the sink then refuses them.
TEST(StreamAdapter, ShortFailingAndThrowingWritesEndTheCopy) {
    const std::string bytes(100, 'x');
    {
        TqzPlatformMemoryStream source(bytes);
        TqzStreamAdapter adapter(source);
        Sink sink;
        sink.shortBy = 1;
        uint64_t read = 0, written = 0;
        // The sink said S_OK but took 99 of 100 bytes; the adapter has to compare counts to
        // notice.
        EXPECT_EQ(adapter.CopyTo(sink, 100, &read, &written), E_FAIL);
        EXPECT_EQ(read, 100u);
        EXPECT_EQ(written, 99u);
    }
    {
        TqzPlatformMemoryStream source(bytes);
        TqzStreamAdapter adapter(source);
        Sink sink;
        sink.fails = true;
        // The sink's own error code comes back unchanged.
        EXPECT_EQ(adapter.CopyTo(sink, 100, nullptr, nullptr), static_cast<HRESULT>(0x80030070u));
    }
    {
        TqzPlatformMemoryStream source(bytes);
        TqzStreamAdapter adapter(source);
        Sink sink;
        sink.throws = true;
        uint64_t read = 0;
        // The exception must not leave CopyTo; it turns into a result code, with the read total
        // still filled in.
        EXPECT_EQ(adapter.CopyTo(sink, 100, &read, nullptr), E_UNEXPECTED);
        EXPECT_EQ(read, 100u);
    }
    // The adapter's own writes land in the wrapped stream.
    TqzPlatformMemoryStream target;
    TqzStreamAdapter adapter(target);
    uint32_t done = 0;
    const uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(adapter.Write(abc, &done), S_OK);
    EXPECT_EQ(done, 3u);
    EXPECT_EQ(target.View(), "abc");
}

}  // namespace
