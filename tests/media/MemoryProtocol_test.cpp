// "memory:" URLs: the stream registry, the event stream and the custom I/O
// route that serves the demuxer from the application's handlers.

#include "MemoryProtocol.h"

#include "ClipFixture.h"
#include "FFLoad.h"
#include "LoaderFixture.h"
#include "MainThread.h"
#include "MemoryAccess.h"
#include "MemoryFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace orivant::media::test {
namespace {

using orivant::test::TempDir;

// Gives each test loaded libraries and a registered protocol, so a test body can call MemoryOpen
// or OpenMediaInput straight away.
class MemoryTest : public LoaderTest {
protected:
    void SetUp() override {
        LoaderTest::SetUp();
        // A fatal failure in SetUp makes gtest skip the test body, so no test calls into libraries
        // that failed to load. The log call below already needs them.
        ASSERT_TRUE(FFLoader().Load(RequiredLibraries)) << FFLoader().LastErrMsg();
        av_log_set_level(AV_LOG_QUIET);
        RegisterMemoryProtocol(false);
    }
};

// ---- URL, registry and event stream ----

TEST_F(MemoryTest, UrlNamesTheStreamAndCarriesPrivateDataWhole) {
    ByteSource src;
    const std::string id = std::to_string(src.adapter.Stream().MemoryId());
    // Private data of this length must come back uncut; the trace text further down is limited to
    // 40 characters so that this case stays readable.
    const std::string longData(5000, 'x');
    struct Case {
        std::string url;
        int result;
        std::string privateData;
    };
    // The id runs up to the second colon and the rest is private data, further colons included, so
    // "abc:def" stays one piece. Blanks around the URL are dropped while the one inside "p q"
    // stays. An id must be a plain number of a living stream: a sign, a letter before or after it,
    // zero or nothing at all gives -1.
    const std::vector<Case> cases = {
        {"memory:" + id, 0, ""},
        {"memory:" + id + ":abc", 0, "abc"},
        {"memory:" + id + ":abc:def", 0, "abc:def"},
        {"  memory:" + id + ":p q \t", 0, "p q"},
        {"memory:" + id + ":" + longData, 0, longData},
        {"memory:0", -1, ""},
        {"memory:" + std::to_string(src.adapter.Stream().MemoryId() + 1000), -1, ""},
        {"memory:-" + id, -1, ""},
        {"memory:" + id + "x", -1, ""},
        {"memory:x" + id, -1, ""},
        {"memory:", -1, ""},
        {"memory", -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.substr(0, 40));
        // One source serves all the cases, so its log is emptied to leave only the events of the
        // current URL.
        src.clearEvents();
        TMemoryConnection connection;
        EXPECT_EQ(MemoryOpen(connection, c.url, AVIO_FLAG_READ), c.result);
        EXPECT_EQ(src.adapter.Opened(), c.result == 0);
        if (c.result == 0) {
            // An event is logged as its name, the private data and the flags, with AVIO_FLAG_READ
            // being 1. For ":abc" that gives "open abc 1"; without private data two blanks meet,
            // as in "open  1".
            EXPECT_EQ(src.events(), std::vector<std::string>{"open " + c.privateData + " 1"});
            EXPECT_EQ(src.adapter.PrivateData(), c.privateData);
            // Handlers get the address of the connection object itself as their context.
            EXPECT_EQ(src.adapter.URLContext(), &connection);
            EXPECT_EQ(src.adapter.Flags(), AVIO_FLAG_READ);
            EXPECT_EQ(MemoryClose(connection), 0);
            EXPECT_FALSE(src.adapter.Opened());
        } else {
            EXPECT_TRUE(src.events().empty()) << "no event for a URL naming no stream";
        }
    }
}

// The expected log has two opens but a single close: a refused open is not followed by a close
// event, and it leaves the stream free for the next connection.
TEST_F(MemoryTest, RefusedOpenFailsWithoutCloseAndStreamIsReusable) {
    ByteSource src("data");
    src.acceptOpen = false;
    TMemoryConnection refused;
    EXPECT_EQ(MemoryOpen(refused, src.url(), AVIO_FLAG_READ), -1);
    EXPECT_FALSE(src.adapter.Opened());

    src.acceptOpen = true;
    TMemoryConnection next;
    ASSERT_EQ(MemoryOpen(next, src.url(), AVIO_FLAG_READ), 0);
    EXPECT_TRUE(src.adapter.Opened());
    // The buffer is larger than the 4 bytes of "data", so the read is answered short with 4 and
    // not with an error.
    std::byte buf[8];
    EXPECT_EQ(MemoryRead(next, buf), 4);
    MemoryClose(next);
    EXPECT_EQ(src.events(), (std::vector<std::string>{"open  1", "open  1", "read", "close"}));
}

TEST_F(MemoryTest, WithoutHandlersOpenSucceedsAndTheRestFails) {
    TMemoryAccessAdapter adapter;
    TMemoryConnection c;
    // Opening for both directions makes sure that the -1 answers below come from the absent
    // handlers and not from the check of the open flags.
    ASSERT_EQ(MemoryOpen(c, MemoryURL(adapter.Stream()), AVIO_FLAG_READ_WRITE), 0);
    EXPECT_TRUE(adapter.Opened());
    std::byte buf[4]{};
    EXPECT_EQ(MemoryRead(c, buf), -1);
    EXPECT_EQ(MemoryWrite(c, buf), -1);
    EXPECT_EQ(MemorySeek(c, 0, SEEK_SET), -1);
    EXPECT_EQ(MemorySeek(c, 0, AVSEEK_SIZE), -1);
    EXPECT_EQ(MemoryClose(c), 0);
    EXPECT_FALSE(adapter.Opened());
}

// The query asks for the current position (origin 1, answer 123), then for the end (origin 2,
// answer 1000), then goes back with "seek 123 0". The answer of the middle step is the size.
TEST_F(MemoryTest, SizeQueryIsThreeSeekEventsThatRestoreThePosition) {
    ByteSource src(std::string(1000, 'a'));
    TMemoryConnection c;
    ASSERT_EQ(MemoryOpen(c, src.url(), AVIO_FLAG_READ), 0);
    // The start is away from 0, since a query that always went back to the beginning would go
    // unnoticed from there.
    ASSERT_EQ(MemorySeek(c, 123, SEEK_SET), 123);
    src.clearEvents();
    EXPECT_EQ(MemorySeek(c, 0, AVSEEK_SIZE), 1000);
    EXPECT_EQ(src.events(), (std::vector<std::string>{"seek 0 1", "seek 0 2", "seek 123 0"}));
    EXPECT_EQ(MemorySeek(c, 0, SEEK_CUR), 123);
    MemoryClose(c);
}

TEST_F(MemoryTest, ReadAndWriteNeedTheMatchingOpenFlag) {
    struct Case {
        int flags;
        bool read, write;
    };
    for (const Case& k : {Case{AVIO_FLAG_READ, true, false}, Case{AVIO_FLAG_WRITE, false, true},
                          Case{AVIO_FLAG_READ_WRITE, true, true}}) {
        SCOPED_TRACE(k.flags);
        ByteSource src("abcdef");
        int writes = 0;
        // Counting the calls shows that a write without the write flag is turned down before the
        // handler runs, and not by the handler.
        src.adapter.SetOnWrite([&](TCustomEventStream&, std::span<const std::byte> b) {
            ++writes;
            return static_cast<int>(b.size());
        });
        TMemoryConnection c;
        ASSERT_EQ(MemoryOpen(c, src.url(), k.flags), 0);
        EXPECT_EQ(src.adapter.Flags(), k.flags);
        std::byte buf[3]{};
        EXPECT_EQ(MemoryRead(c, buf), k.read ? 3 : -1);
        EXPECT_EQ(MemoryWrite(c, buf), k.write ? 3 : -1);
        EXPECT_EQ(writes, k.write ? 1 : 0);
        // The same proof for reads: a refused read must leave no "read" entry in the log.
        const auto ev = src.events();
        EXPECT_EQ(std::count(ev.begin(), ev.end(), "read"), k.read ? 1 : 0);
        MemoryClose(c);
    }
}

TEST_F(MemoryTest, RegistryIdsAreUniqueNonZeroAndForgottenWithTheStream) {
    // Held by pointer so that this stream can be destroyed halfway through the test while b lives
    // on.
    auto a = std::make_unique<BytesStream>("a");
    BytesStream b("b");
    const int idA = a->MemoryId();
    const int idB = b.MemoryId();
    EXPECT_NE(idA, 0);
    EXPECT_NE(idA, idB);
    EXPECT_EQ(a->MemoryId(), idA) << "an id is kept for the stream's life";
    EXPECT_EQ(FindMemoryStream(idA).get(), a.get());
    EXPECT_EQ(MemoryURL(b, "p:q"), "memory:" + std::to_string(idB) + ":p:q");

    // The URL has to be taken while the stream exists; it then outlives the stream as plain text.
    const std::string staleURL = MemoryURL(*a);
    a.reset();
    EXPECT_EQ(FindMemoryStream(idA).get(), nullptr);
    TMemoryConnection c;
    EXPECT_EQ(MemoryOpen(c, staleURL, AVIO_FLAG_READ), -1);
    // Created after the first id became free. If that id were used again, the stale URL above
    // would silently open this unrelated stream.
    BytesStream later("c");
    EXPECT_NE(later.MemoryId(), idA) << "ids are never handed out again";
}

// Reads and seeks fail once the stream is gone, but closing still answers 0, so a caller's normal
// clean-up does not turn into an error.
TEST_F(MemoryTest, ConnectionWhoseStreamWentAwayAnswersMinusOne) {
    auto src = std::make_unique<ByteSource>("abc");
    TMemoryConnection c;
    ASSERT_EQ(MemoryOpen(c, src->url(), AVIO_FLAG_READ), 0);
    src.reset();
    std::byte buf[2];
    EXPECT_EQ(MemoryRead(c, buf), -1);
    EXPECT_EQ(MemorySeek(c, 0, SEEK_SET), -1);
    EXPECT_EQ(MemoryClose(c), 0);
}

// A stream destroyed while an engine thread is inside one of its calls: the
// destruction waits for the call to return instead of freeing the stream
// under it.
TEST_F(MemoryTest, StreamDestroyedDuringACallOnAnotherThreadWaitsForIt) {
    auto src = std::make_unique<ByteSource>("abcdef");
    // With the hand-over off the handler runs on the reader thread itself, which leaves the main
    // thread free to start the destruction meanwhile.
    src->adapter.SetTriggerEventInMainThread(false);
    // Taken beforehand, because the handler must not go through src while the main thread is
    // resetting it.
    const int id = src->adapter.Stream().MemoryId();
    std::atomic<bool> entered{false};
    std::atomic<bool> sawDestruction{false};
    // This handler leaves its loop only when the registry no longer finds the id. The stream must
    // therefore be unregistered before its destruction waits for running calls; the other way
    // round, both threads would wait for each other.
    src->adapter.SetOnRead([&entered, &sawDestruction, id](TCustomEventStream&, std::span<std::byte> b) {
        entered = true;
        // Still inside the call once the destruction has begun: from then
        // on the stream is no longer found.
        while (FindMemoryStream(id)) std::this_thread::yield();
        sawDestruction = true;
        std::memset(b.data(), 'x', b.size());
        return static_cast<int>(b.size());
    });
    TMemoryConnection c;
    ASSERT_EQ(MemoryOpen(c, src->url(), AVIO_FLAG_READ), 0);
    std::atomic<int> result{0};
    std::thread reader([&] {
        std::byte buf[4];
        result = MemoryRead(c, buf);
    });
    while (!entered) std::this_thread::yield();
    // Returns only after the handler has. The flags and the connection are locals of the test, so
    // they are still there for the reader when the stream is gone.
    src.reset();
    reader.join();
    EXPECT_TRUE(sawDestruction);
    EXPECT_EQ(result, 4) << "the call ran to its end on a whole stream";
    std::byte buf[2];
    EXPECT_EQ(MemoryRead(c, buf), -1);
    EXPECT_EQ(MemoryClose(c), 0);
}

// The same while the call waits for the main thread, and the main thread is
// the one destroying the stream: the calls handed over meanwhile run on the
// whole stream, and nothing waits forever. A size query holds the stream
// across its three seeks; the first one turns the hand-over on.
TEST_F(MemoryTest, StreamDestroyedOnTheMainThreadRunsTheCallsWaitingForIt) {
    ASSERT_TRUE(platform::IsMainThread());
    auto src = std::make_unique<ByteSource>("0123456789");
    TMemoryAccessAdapter& adapter = src->adapter;
    // Off at first, so the first seek runs on the worker at once and does not need the main
    // thread, which is spinning on the entered flag.
    adapter.SetTriggerEventInMainThread(false);
    std::atomic<bool> entered{false};
    std::atomic<int> seeks{0};
    // The answers make a 10-byte stream at position 0: the current position gives 0, the end gives
    // 10 + 0 = 10, and the way back gives 0. The adapter is touched only before entered is set,
    // thus before the main thread can begin to destroy it.
    adapter.SetOnSeek([&adapter, &entered, &seeks](TCustomEventStream&, std::int64_t offset, TSeekOrigin origin) {
        if (seeks++ == 0) {
            adapter.SetTriggerEventInMainThread(true);
            entered = true;
        }
        return origin == soEnd ? std::int64_t(10) + offset : offset;
    });
    TMemoryConnection c;
    ASSERT_EQ(MemoryOpen(c, src->url(), AVIO_FLAG_READ), 0);
    std::atomic<bool> done{false};
    std::atomic<std::int64_t> size{0};
    std::thread worker([&] {
        size = MemorySeek(c, 0, AVSEEK_SIZE);
        done = true;
    });
    while (!entered) std::this_thread::yield();
    // The worker may by now be blocked on a seek handed to this very thread. The destruction has
    // to run such calls itself, as nobody else pumps the main thread until it returns.
    src.reset();
    while (!done) platform::PumpMessages();
    worker.join();
    EXPECT_EQ(size, 10);
    // All three seeks arrived, so none was dropped or answered with an error because of the
    // destruction.
    EXPECT_EQ(seeks, 3);
}

// Each event of a stream with the hand-over on runs on the main thread: while
// it is free, and while it waits inside the engine (the switch off, its wait
// running hand-overs), where the shell's open handler would otherwise touch
// its widgets from the read thread. With the hand-over off for the stream,
// on the calling thread.
TEST_F(MemoryTest, EventsRunOnTheMainThreadAlsoWhileItWaitsUnlessTheStreamSaysOtherwise) {
    ASSERT_TRUE(platform::IsMainThread());
    // One way of running the events: what the main thread is doing and what the stream asks for.
    // Together they decide which thread the handlers must see.
    struct Case {
        const char* name;
        bool waiting;   // the main thread waits inside the engine
        bool handOver;  // the stream's TriggerEventInMainThread
    };
    const Case cases[] = {{"main thread free", false, true},
                          {"main thread waiting inside the engine", true, true},
                          {"hand-over off", false, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ByteSource src("0123456789");
        std::mutex lock;  // guards seen
        std::vector<std::pair<std::string, std::thread::id>> seen;
        // Handlers may run on the main thread or on the worker, so the list is filled under the
        // lock.
        auto note = [&](const char* what) {
            std::lock_guard guard(lock);
            seen.emplace_back(what, std::this_thread::get_id());
        };
        src.adapter.SetOnOpen([&](TCustomEventStream&, void*, const std::string&, int) {
            note("open");
            return true;
        });
        src.adapter.SetOnRead([&](TCustomEventStream&, std::span<std::byte> b) {
            note("read");
            return static_cast<int>(b.size());
        });
        src.adapter.SetOnSeek([&](TCustomEventStream&, std::int64_t offset, TSeekOrigin) {
            note("seek");
            return offset;
        });
        src.adapter.SetOnClose([&](TCustomEventStream&) { note("close"); });
        src.adapter.SetTriggerEventInMainThread(k.handOver);

        std::thread::id worker;
        // Runs open, read, seek and close on a second thread. The checks inside are EXPECT and not
        // ASSERT, because ASSERT would leave the thread function before done is set and the loop
        // below would never end.
        auto runOnWorker = [&] {
            std::atomic<bool> done{false};
            std::thread t([&] {
                worker = std::this_thread::get_id();
                TMemoryConnection c;
                EXPECT_EQ(MemoryOpen(c, src.url(), AVIO_FLAG_READ), 0);
                std::byte buf[2];
                EXPECT_EQ(MemoryRead(c, buf), 2);
                EXPECT_EQ(MemorySeek(c, 4, SEEK_SET), 4);
                EXPECT_EQ(MemoryClose(c), 0);
                done = true;
            });
            // The engine's waits run the hand-overs meanwhile.
            while (!done) {
                // Joining at once would block the main thread while the worker waits for it to run
                // a handed-over event, so it pumps until the worker is done.
                platform::PumpMessages();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            t.join();
        };
        if (k.waiting) {
            // Lives until the end of this block, so the whole worker run falls into the time when
            // the main thread counts as waiting inside the engine.
            platform::SyncEventsSuspended waiting;
            runOnWorker();
        } else {
            runOnWorker();
        }

        // The worker's id is written on that thread and read only here, after the join.
        const std::thread::id expected = k.handOver ? std::this_thread::get_id() : worker;
        std::lock_guard guard(lock);
        // One entry for each of the four calls; a handler that was skipped or ran twice shows here
        // before the threads are compared.
        ASSERT_EQ(seen.size(), 4u);
        for (const auto& [what, thread] : seen) EXPECT_EQ(thread, expected) << what;
    }
}

// ---- the custom I/O route ----

struct Demuxed {
    // Entries hold stream index, pts, dts and key flag. For frames the third value is the
    // best-effort timestamp in place of the dts.
    std::vector<TimedEntry> Packets;
    std::map<int, std::vector<TimedEntry>> Frames;  // per stream, decoding order
    int EndCode = 0;                                // av_read_frame's last result
};

// Reads the whole input and decodes every stream, as ffprobe's
// -show_packets and -show_frames do.
Demuxed ReadAll(AVFormatContext* ic) {
    Demuxed d;
    EXPECT_GE(avformat_find_stream_info(ic, nullptr), 0);
    // A slot stays null when the stream has no decoder or its decoder does not open. Packets of
    // such a stream are still recorded, only its frames are missing.
    std::vector<AVCodecContext*> decoders(ic->nb_streams, nullptr);
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        const AVCodec* codec = avcodec_find_decoder(ic->streams[i]->codecpar->codec_id);
        if (!codec) continue;
        AVCodecContext* ctx = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(ctx, ic->streams[i]->codecpar);
        // Tells the decoder the unit of the packet timestamps; it is not among the copied codec
        // parameters.
        ctx->pkt_timebase = ic->streams[i]->time_base;
        if (avcodec_open2(ctx, codec, nullptr) < 0) {
            avcodec_free_context(&ctx);
            continue;
        }
        decoders[i] = ctx;
    }
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // Takes frames until the decoder answers with a negative code, which is either "needs more
    // input" or "end of stream". Emptying it after each packet keeps it ready to accept the next
    // one.
    auto drain = [&](int stream) {
        while (avcodec_receive_frame(decoders[stream], frame) >= 0) {
            d.Frames[stream].push_back({stream, frame->pts, frame->best_effort_timestamp, frame->key_frame != 0});
            av_frame_unref(frame);
        }
    };
    for (;;) {
        const int r = av_read_frame(ic, pkt);
        if (r < 0) {
            d.EndCode = r;
            break;
        }
        d.Packets.push_back({pkt->stream_index, pkt->pts, pkt->dts, (pkt->flags & AV_PKT_FLAG_KEY) != 0});
        if (decoders[pkt->stream_index] && avcodec_send_packet(decoders[pkt->stream_index], pkt) >= 0)
            drain(pkt->stream_index);
        av_packet_unref(pkt);
    }
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        if (!decoders[i]) continue;
        // A null packet starts the flush: frames the decoder held back, for example for
        // reordering, come out only now. Without it the last frames of a stream would be missing
        // from the comparison.
        avcodec_send_packet(decoders[i], nullptr);
        drain(static_cast<int>(i));
        avcodec_free_context(&decoders[i]);
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    return d;
}

Demuxed OpenAndReadAll(const std::string& url) {
    // A context made by the caller is handed in here. A failed open frees it, so the early return
    // below leaves nothing behind.
    AVFormatContext* ic = avformat_alloc_context();
    const int r = OpenMediaInput(&ic, url, nullptr, nullptr);
    EXPECT_EQ(r, 0) << url;
    if (r != 0) return {};
    Demuxed d = ReadAll(ic);
    CloseMediaInput(&ic);
    EXPECT_EQ(ic, nullptr);
    return d;
}

class MemoryInputTest : public MemoryTest, public ::testing::WithParamInterface<ClipKind> {};

// Reads one clip as a file, through event handlers and through a plain stream, and compares
// packets and frames of all three with what ffprobe reports for the file.
TEST_P(MemoryInputTest, SameTimesThroughMemoryAndDirectlyAsFfprobeSays) {
    ORIVANT_REQUIRE_TOOL("ffmpeg");
    ORIVANT_REQUIRE_TOOL("ffprobe");
    TempDir dir;
    const auto file = MakeClip(dir.path(), GetParam());
    const std::string bytes = orivant::test::readFile(file);

    const Demuxed direct = OpenAndReadAll(file.string());
    ByteSource events(bytes);
    const Demuxed viaEvents = OpenAndReadAll(events.url("course"));
    BytesStream plain(bytes);
    const Demuxed viaPlain = OpenAndReadAll(MemoryURL(plain));

    const auto packets = ProbePackets(file);
    const auto frames = ProbeFrames(file);
    // Without a lower limit, empty lists on both sides would compare equal and prove nothing.
    ASSERT_GT(packets.size(), 20u);
    EXPECT_EQ(direct.Packets, packets);
    EXPECT_EQ(direct.Frames, frames);
    EXPECT_EQ(viaEvents.Packets, packets);
    EXPECT_EQ(viaEvents.Frames, frames);
    EXPECT_EQ(viaPlain.Packets, packets);
    EXPECT_EQ(viaPlain.Frames, frames);
    EXPECT_EQ(viaEvents.EndCode, AVERROR_EOF) << "a read of 0 bytes ends the input";

    // One open first, one close last, only reads and seeks between them; a
    // size query shows as three seeks: here, the end, back.
    const auto ev = events.events();
    ASSERT_GE(ev.size(), 3u);
    EXPECT_EQ(ev.front(), "open course 1");
    EXPECT_EQ(ev.back(), "close");
    EXPECT_EQ(std::count(ev.begin(), ev.end(), "close"), 1);
    EXPECT_EQ(std::count_if(ev.begin(), ev.end(), [](auto& e) { return e.starts_with("open"); }), 1);
    // The bounds leave out the first and the last event, which keeps both neighbours of an entry
    // inside the list.
    for (std::size_t i = 1; i + 1 < ev.size(); ++i) {
        EXPECT_TRUE(ev[i] == "read" || ev[i].starts_with("seek ")) << ev[i];
        // A seek from the end may appear only as the middle of a size query. At position 500 the
        // log would read "seek 0 1", "seek 0 2", "seek 500 0".
        if (ev[i].starts_with("seek ") && ev[i].ends_with(" 2")) {
            EXPECT_EQ(ev[i - 1], "seek 0 1");
            EXPECT_TRUE(ev[i + 1].starts_with("seek ") && ev[i + 1].ends_with(" 0")) << ev[i + 1];
        }
    }
    EXPECT_FALSE(events.adapter.Opened());
}

// The kind's name becomes part of the test name, so names have to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Clips, MemoryInputTest, ::testing::ValuesIn(ClipKinds()),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(MemoryTest, UnknownOrZeroIdFailsTheOpenWithMinusOne) {
    // A living stream stands by, so an open that wrongly fell back to an existing stream would
    // show in its log.
    ByteSource src("x");
    for (const std::string url : {"memory:0", "memory:999999", "memory:abc", " memory:"}) {
        SCOPED_TRACE(url);
        AVFormatContext* ic = avformat_alloc_context();
        EXPECT_EQ(OpenMediaInput(&ic, url, nullptr, nullptr), -1);
        EXPECT_EQ(ic, nullptr) << "the context is freed, as avformat_open_input does";
        AVFormatContext* none = nullptr;
        EXPECT_EQ(OpenMediaInput(&none, url, nullptr, nullptr), -1);
    }
    EXPECT_TRUE(src.events().empty());
}

// The stream itself opens and is read; only then does the demuxer find no known format. The caller
// gets a null context and has nothing to close, so the failing open must send the close event
// itself.
TEST_F(MemoryTest, FailedOpenStillClosesTheStream) {
    ByteSource garbage(std::string(4096, '\x5a'));
    AVFormatContext* ic = nullptr;
    EXPECT_LT(OpenMediaInput(&ic, garbage.url(), nullptr, nullptr), 0);
    EXPECT_EQ(ic, nullptr);
    const auto ev = garbage.events();
    ASSERT_FALSE(ev.empty());
    EXPECT_EQ(ev.front(), "open  1");
    EXPECT_EQ(ev.back(), "close");
    EXPECT_FALSE(garbage.adapter.Opened());
}

TEST_F(MemoryTest, LongUrlIsKeptWholeByTheInput) {
    ORIVANT_REQUIRE_TOOL("ffmpeg");
    TempDir dir;
    const auto file = MakeClip(dir.path(), ClipKinds()[3], "0.2");
    ByteSource src(orivant::test::readFile(file));
    // 3004 characters with a colon near the end: a URL cut short anywhere would lose the ":end"
    // tail.
    const std::string privateData = std::string(3000, 'p') + ":end";
    AVFormatContext* ic = nullptr;
    ASSERT_EQ(OpenMediaInput(&ic, src.url(privateData), nullptr, nullptr), 0);
    EXPECT_EQ(std::string(ic->url), src.url(privateData));
    EXPECT_EQ(src.adapter.PrivateData(), privateData);
    CloseMediaInput(&ic);
}

TEST_F(MemoryTest, TryAgainIsRetriedUntilTheInterruptCallbackSaysStop) {
    ByteSource src;
    int reads = 0;
    // The handler never gives anything else, so only the interrupt callback can end the open.
    src.adapter.SetOnRead([&](TCustomEventStream&, std::span<std::byte>) {
        ++reads;
        return AVERROR(EAGAIN);
    });
    struct Budget {
        int left;
    } budget{50};
    // The context is made beforehand because the callback must be in place before the open starts
    // reading.
    AVFormatContext* ic = avformat_alloc_context();
    // Counts down on each call: the first 50 answer 0, the 51st brings the budget to -1 and
    // answers 1, and so do later ones. The budget travels through the opaque pointer, since a
    // plain C callback cannot capture it.
    ic->interrupt_callback.callback = [](void* opaque) { return --static_cast<Budget*>(opaque)->left < 0 ? 1 : 0; };
    ic->interrupt_callback.opaque = &budget;
    EXPECT_EQ(OpenMediaInput(&ic, src.url(), nullptr, nullptr), AVERROR_EXIT);
    EXPECT_EQ(ic, nullptr);
    EXPECT_GT(reads, 1) << "try-again answers are asked again";
    EXPECT_EQ(src.events().back(), "close");
}

// The handlers are called from inside the library's C code, so an exception has to become an error
// code before it gets there. A throw while reading still leads to a close; a throw while opening
// counts as a refusal and gives -1.
TEST_F(MemoryTest, HandlerExceptionBecomesAnErrorOfTheInput) {
    ByteSource src("irrelevant");
    src.adapter.SetOnRead([](TCustomEventStream&, std::span<std::byte>) -> int { throw std::runtime_error("gone"); });
    AVFormatContext* ic = nullptr;
    EXPECT_LT(OpenMediaInput(&ic, src.url(), nullptr, nullptr), 0);
    EXPECT_EQ(src.events().back(), "close");

    ByteSource refuses;
    refuses.adapter.SetOnOpen([](TCustomEventStream&, void*, const std::string&, int) -> bool {
        throw std::runtime_error("no");
    });
    EXPECT_EQ(OpenMediaInput(&ic, refuses.url(), nullptr, nullptr), -1);
    EXPECT_FALSE(refuses.adapter.Opened());
}

TEST_F(MemoryTest, OtherUrlsGoToTheLibraryUnchanged) {
    ORIVANT_REQUIRE_TOOL("ffmpeg");
    TempDir dir;
    const auto file = MakeClip(dir.path(), ClipKinds()[3], "0.2");
    AVFormatContext* ic = nullptr;
    ASSERT_EQ(OpenMediaInput(&ic, "file:" + file.string(), nullptr, nullptr), 0);
    // The flag would be set if the input ran over I/O supplied by the application; its absence
    // shows that the library opened the file by itself.
    EXPECT_FALSE(ic->flags & AVFMT_FLAG_CUSTOM_IO);
    CloseMediaInput(&ic);
    EXPECT_EQ(ic, nullptr);
    EXPECT_LT(OpenMediaInput(&ic, (dir / "missing.ts").string(), nullptr, nullptr), 0);
    CloseMediaInput(&ic);  // nil: nothing to do
}

}  // namespace
}  // namespace orivant::media::test
