// The program itself, started as real processes on the offscreen platform:
// one instance per user with the argument handed over byte for byte, the
// start-up failure without media libraries, the desktop association the
// start-up writes, and the check with the link service. Message boxes of a headless run go to standard error.
#include "AppTestSupport.h"
#include "LinkServer.h"
#include "ShellTexts.h"

#include <QImage>
#include <QProcess>
#include <QRect>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <utility>

namespace orivant::app {
namespace {

namespace fs = std::filesystem;
using orivant::test::readFile;
using orivant::test::TempDir;
using orivant::test::writeFile;

const std::string PersianName = "دوره آموزشی  شماره ۱";  // two blanks inside

// Waits (bounded, as a guard against hangs) until the condition holds. The
// bound is generous: a sanitizer build started beside seven other suites
// can take tens of seconds to reach its first window.
constexpr int kGuardSeconds = 120;
constexpr int kGuardMs = kGuardSeconds * 1000;
template <class F>
bool eventually(F condition, int seconds = kGuardSeconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        QThread::msleep(20);
    }
    return condition();
}

// A private installation: the program copied into a fresh folder (its
// archive and "LibAV" folder are beside it) with its own XDG folders.
class Installation {
public:
    Installation() {
        for (const char* sub : {"data", "config", "run", "cache"}) fs::create_directories(dir_ / sub);
        fs::permissions(dir_ / "run", fs::perms::owner_all, fs::perm_options::replace);
        fs::copy_file(ORIVANT_PROGRAM, exe());
    }
    fs::path exe() const { return dir_ / "orivant"; }
    fs::path operator/(const std::string& name) const { return dir_ / name; }
    fs::path socket() const { return dir_ / "run" / "Orivant.socket"; }
    // The user's archive, in the user's data folder.
    fs::path archive() const { return dir_ / "data" / "Orivant" / "Archive"; }

    std::vector<std::string> envAssignments() const {
        return {"QT_QPA_PLATFORM=offscreen",
                "SDL_VIDEODRIVER=dummy",
                "SDL_AUDIODRIVER=dummy",
                "XDG_DATA_HOME=" + (dir_ / "data").string(),
                "XDG_CONFIG_HOME=" + (dir_ / "config").string(),
                "XDG_RUNTIME_DIR=" + (dir_ / "run").string(),
                "XDG_CACHE_HOME=" + (dir_ / "cache").string()};
    }
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const std::string& a : envAssignments()) {
            const auto eq = a.find('=');
            env.insert(QString::fromStdString(a.substr(0, eq)), QString::fromStdString(a.substr(eq + 1)));
        }
        for (const auto& [k, v] : extra_) env.insert(k, v);
        return env;
    }
    void setExtra(const QString& key, const QString& value) { extra_.emplace_back(key, value); }

    std::unique_ptr<QProcess> start(const std::vector<std::string>& args = {}, const fs::path& folder = {}) const {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(environment());
        if (!folder.empty()) p->setWorkingDirectory(QString::fromStdString(folder.string()));
        QStringList list;
        // Raw bytes: the program gets exactly these.
        for (const std::string& a : args) list << QString::fromUtf8(a.data(), qsizetype(a.size()));
        p->start(QString::fromStdString(exe().string()), list);
        EXPECT_TRUE(p->waitForStarted(kGuardMs));
        return p;
    }
    // Starts the first instance and waits until it shows its window.
    std::unique_ptr<QProcess> startFirst() const {
        std::error_code ec;
        fs::remove_all(archive(), ec);
        fs::remove(socket(), ec);  // left by an instance that was killed
        auto p = start();
        EXPECT_TRUE(eventually([&] { return fs::exists(archive()) && fs::exists(socket()); }))
            << p->readAllStandardError().toStdString();
        return p;
    }
    // The pid written in the instance lock.
    qint64 lockHolder() const {
        std::ifstream in(dir_ / "run" / "Orivant.lock");
        qint64 pid = 0;
        in >> pid;
        return pid;
    }

private:
    TempDir dir_;
    std::vector<std::pair<QString, QString>> extra_;
};

void kill9(QProcess& p) {
    if (p.state() == QProcess::NotRunning) return;
    ::kill(pid_t(p.processId()), SIGKILL);
    p.waitForFinished(10000);
}

// The bytes of a file once it has appeared complete.
bool hasCopy(const fs::path& copy, const std::string& bytes) {
    std::error_code ec;
    return fs::exists(copy, ec) && readFile(copy) == bytes;
}

TEST(Program, LaterStartHandsItsArgumentOverByteForByte) {
    Installation inst;
    fs::create_directories(inst / "in");
    const fs::path course = inst / "in" / (PersianName + " 'x' $HOME.ovt");
    const std::string bytes = test::CourseBytes("course", '1', "C");
    writeFile(course, bytes);

    auto first = inst.startFirst();
    auto second = inst.start({"/addfile:" + course.string()});
    ASSERT_TRUE(second->waitForFinished(kGuardMs));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    // The copy can only be made from the exact path.
    EXPECT_TRUE(eventually([&] { return hasCopy(inst.archive() / course.filename(), bytes); }));

    // A start without an argument sends nothing and ends.
    auto quiet = inst.start();
    ASSERT_TRUE(quiet->waitForFinished(kGuardMs));
    EXPECT_EQ(quiet->exitCode(), 0);

    // A path that names nothing is reported by the first instance.
    auto wrong = inst.start({(inst / "in" / "nothing.ovt").string()});
    ASSERT_TRUE(wrong->waitForFinished(kGuardMs));
    EXPECT_EQ(wrong->exitCode(), 0);
    std::string err;
    EXPECT_TRUE(eventually([&] {
        first->waitForReadyRead(20);
        err += first->readAllStandardError().toStdString();
        return err.find(texts::NoSuchFileMessage) != std::string::npos;
    })) << err;
    EXPECT_NE(err.find(texts::ArchivedMessage), std::string::npos) << err;
    EXPECT_EQ(first->state(), QProcess::Running);
    kill9(*first);
}

// A later start names its course relative to its own folder, which is not
// the running program's.
TEST(Program, LaterStartsRelativeNameMeansTheFileInItsOwnFolder) {
    Installation inst;
    fs::create_directories(inst / "elsewhere");
    // Of no known kind: the running program's box names why, so it found
    // the file.
    const std::string bytes = test::CourseBytes("course", '7', "C");
    writeFile(inst / "elsewhere" / "lesson.ovt", bytes);

    auto first = inst.startFirst();
    for (const std::string argument : {"lesson.ovt", "./lesson.ovt"}) {
        auto second = inst.start({argument}, inst / "elsewhere");
        ASSERT_TRUE(second->waitForFinished(kGuardMs));
    }
    auto archive = inst.start({"/addfile:lesson.ovt"}, inst / "elsewhere");
    ASSERT_TRUE(archive->waitForFinished(kGuardMs));
    EXPECT_TRUE(eventually([&] { return hasCopy(inst.archive() / "lesson.ovt", bytes); }));

    std::string err;
    const auto count = [&](std::string_view text) {
        std::size_t n = 0;
        for (auto at = err.find(text); at != std::string::npos; at = err.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_TRUE(eventually([&] {
        first->waitForReadyRead(20);
        err += first->readAllStandardError().toStdString();
        return count(texts::CourseUnknownKindReason) == 2 && count(texts::ArchivedMessage) == 1;
    })) << err;
    EXPECT_EQ(err.find(texts::NoSuchFileMessage), std::string::npos) << err;
    kill9(*first);
}

TEST(Program, TwentySimultaneousStartsLeaveOneAndAKilledOneIsReplaced) {
    Installation inst;
    std::vector<std::unique_ptr<QProcess>> starts;
    for (int i = 0; i < 20; ++i) starts.push_back(inst.start());
    // All but one end by themselves.
    EXPECT_TRUE(eventually(
        [&] {
            int running = 0;
            for (auto& p : starts) {
                p->waitForFinished(0);
                running += p->state() != QProcess::NotRunning;
            }
            return running == 1;
        },
        kGuardSeconds));
    QProcess* survivor = nullptr;
    for (auto& p : starts) {
        if (p->state() != QProcess::NotRunning)
            survivor = p.get();
        else
            EXPECT_EQ(p->exitCode(), 0);
    }
    ASSERT_NE(survivor, nullptr);
    QThread::msleep(300);
    survivor->waitForFinished(0);
    EXPECT_EQ(survivor->state(), QProcess::Running) << "the first one stays";
    EXPECT_EQ(inst.lockHolder(), survivor->processId());

    kill9(*survivor);
    auto next = inst.startFirst();
    EXPECT_EQ(inst.lockHolder(), next->processId());
    const fs::path course = inst / (PersianName + ".ovt");
    writeFile(course, test::CourseBytes("again", '0', "A"));
    auto handOver = inst.start({"/addfile:" + course.string()});
    ASSERT_TRUE(handOver->waitForFinished(kGuardMs));
    EXPECT_EQ(handOver->exitCode(), 0);
    EXPECT_TRUE(eventually([&] { return hasCopy(inst.archive() / course.filename(), readFile(course)); }));
    kill9(*next);
}

// A course archived over an older copy: the copy's bytes are flushed to
// the disk before its name replaces the old copy's, and the folder after
// it, so that a crash leaves the old course or the new one under that name,
// never an empty or partial file. Seen in the system calls the program
// makes (strace, one file per thread).
TEST(Program, ArchivedCopyIsFlushedBeforeItTakesTheOldOnesName) {
    ORIVANT_REQUIRE_TOOL("strace");
    Installation inst;
    const fs::path course = inst / "lesson.ovt";
    writeFile(course, test::CourseBytes("the new lesson", '0', "A"));
    fs::create_directories(inst.archive());
    const fs::path copy = inst.archive() / "lesson.ovt";
    writeFile(copy, "the old lesson");
    const fs::path trace = inst / "trace";
    QProcess p;
    p.setProcessEnvironment(inst.environment());
    p.start(QStringLiteral("strace"),
            {QStringLiteral("-ff"), QStringLiteral("-s"), QStringLiteral("4096"), QStringLiteral("-e"),
             QStringLiteral("trace=openat,fsync,fdatasync,rename,renameat,renameat2"), QStringLiteral("-o"),
             QString::fromStdString(trace.string()), QString::fromStdString(inst.exe().string()),
             QString::fromStdString("/addfile:" + course.string())});
    ASSERT_TRUE(p.waitForStarted(kGuardMs));
    const bool copied = eventually([&] { return hasCopy(copy, readFile(course)); });
    // The calls after the rename are made by then or soon after.
    QThread::msleep(500);
    if (const qint64 pid = inst.lockHolder(); pid > 0) ::kill(pid_t(pid), SIGKILL);
    p.waitForFinished(kGuardMs);
    ASSERT_TRUE(copied) << p.readAllStandardError().toStdString();

    // The thread that renamed: its calls in order.
    std::vector<std::string> calls;
    for (const auto& entry : fs::directory_iterator(inst / "")) {
        if (entry.path().filename().string().rfind("trace.", 0) != 0) continue;
        const std::string text = readFile(entry.path());
        if (text.find(".part\", ") == std::string::npos || text.find("rename") == std::string::npos) continue;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) calls.push_back(line);
    }
    ASSERT_FALSE(calls.empty()) << "no rename of the copy was seen";
    std::map<std::string, std::string> openFiles;  // fd -> path
    int flushedCopy = -1, renamed = -1, flushedFolder = -1;
    const std::string folder = inst.archive().string();
    for (int i = 0; i < int(calls.size()); ++i) {
        const std::string& line = calls[std::size_t(i)];
        const auto quote = line.find('"');
        const auto result = line.rfind("= ");
        if (line.rfind("openat(", 0) == 0 && quote != std::string::npos && result != std::string::npos) {
            const auto end = line.find('"', quote + 1);
            openFiles[line.substr(result + 2, line.find_first_not_of("0123456789", result + 2) - result - 2)] =
                line.substr(quote + 1, end - quote - 1);
        } else if (line.rfind("fsync(", 0) == 0 && result != std::string::npos && line.substr(result) == "= 0") {
            const std::string path = openFiles[line.substr(6, line.find(')') - 6)];
            if (path.size() > 5 && path.compare(path.size() - 5, 5, ".part") == 0 && renamed < 0) flushedCopy = i;
            if (fs::path(path) == fs::path(folder) && renamed >= 0) flushedFolder = i;
        } else if (line.rfind("rename", 0) == 0 && line.find(".part\"") != std::string::npos &&
                   line.find(copy.string()) != std::string::npos) {
            renamed = i;
        }
    }
    EXPECT_GE(renamed, 0) << "the copy was not renamed into place";
    EXPECT_GE(flushedCopy, 0) << "the copy's bytes were not flushed before the rename";
    EXPECT_GT(flushedFolder, renamed) << "the folder was not flushed after the rename";
}

TEST(Program, WithoutMediaLibrariesItSaysSoAndEnds) {
    Installation inst;
    fs::create_directories(inst / "LibAV");
    inst.setExtra("ORIVANT_LIBAV_SYSTEM_SEARCH", "0");
    auto p = inst.start();
    ASSERT_TRUE(p->waitForFinished(kGuardMs));
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0);
    const std::string err = p->readAllStandardError().toStdString();
    EXPECT_NE(err.find(texts::CanNotLoadLibAV), std::string::npos) << err;
}

// xvfb-run -a takes the first display without a lock file, so two tests
// starting together can pick the same one and one of them ends up on the
// other's server, which goes away with that test. Each test process starts
// its search from a number of its own; -n has to come before -a, which
// searches from whatever number is set when it is read.
std::string XvfbServerNum() { return std::to_string(100 + ::getpid() % 4000); }

// Xvfb resets itself whenever its last client leaves, and refuses
// connections while it does; the scripts poll with xwininfo, which comes
// and goes, so without -noreset the program's own first connection can
// land in a reset and fail.
constexpr const char* kXvfbServerArgs = "-noreset -screen 0 1024x768x24";

TEST(Program, TitleUnderXvfb) {
    ORIVANT_REQUIRE_TOOL("xvfb-run");
    ORIVANT_REQUIRE_TOOL("xwininfo");
    Installation inst;
    // Start the program on the virtual screen, wait for its window, list
    // the window names, end the program.
    const std::string script =
        "\"$0\" & pid=$!; "
        "for i in $(seq 200); do xwininfo -root -tree | grep -q 'Orivant ver' && break; sleep 0.1; done; "
        "xwininfo -root -tree; kill -9 $pid; wait $pid 2>/dev/null; exit 0";
    std::vector<std::string> argv = {"env"};
    for (const std::string& a : inst.envAssignments()) argv.push_back(a);
    argv.insert(argv.end(),
                {"QT_QPA_PLATFORM=xcb", "xvfb-run", "-n", XvfbServerNum(), "-a", "-s", kXvfbServerArgs, "sh", "-c", script, inst.exe().string()});
    auto r = orivant::test::run(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\"Orivant ver 1\""), std::string::npos) << r.out << r.err;
}

// Runs the script with sh on a virtual X server without a window manager,
// the program as $0 and the arguments after it, on the xcb platform.
void startOnScreen(QProcess& screen, const Installation& inst, const std::string& script,
                   const std::vector<fs::path>& args) {
    QProcessEnvironment env = inst.environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    screen.setProcessEnvironment(env);
    QStringList argv{QStringLiteral("-n"), QString::fromStdString(XvfbServerNum()), QStringLiteral("-a"),
                     QStringLiteral("-s"), QString::fromLatin1(kXvfbServerArgs), QStringLiteral("sh"),
                     QStringLiteral("-c"), QString::fromStdString(script), QString::fromStdString(inst.exe().string())};
    for (const fs::path& a : args) argv << QString::fromStdString(a.string());
    screen.start(QStringLiteral("xvfb-run"), argv);
    ASSERT_TRUE(screen.waitForStarted(kGuardMs));
}

// A video course playing on a virtual screen: two screenshots a moment
// apart show the test picture moving in the panel, and white time texts
// on the dark tool row below it.
TEST(Program, PlayingWindowUnderXvfbShowsTheMovingPictureAndWhiteTimes) {
    ORIVANT_REQUIRE_TOOL("xvfb-run");
    ORIVANT_REQUIRE_TOOL("xwininfo");
    ORIVANT_REQUIRE_TOOL("import");
    ORIVANT_REQUIRE_TOOL("ffmpeg");
    Installation inst;
    const fs::path clip = inst / "clip.mp4";
    auto made = orivant::test::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                    "testsrc2=size=320x240:rate=25:duration=8", "-f", "lavfi", "-i",
                                    "sine=duration=8", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                                    "yuv420p", "-c:a", "aac", clip.string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const fs::path course = inst / "lesson.ovt";
    orivant::test::writeFile(course, test::CourseBytes(orivant::test::readFile(clip), '0', "SHOT"));
    // The script shows the window's place, then takes screenshots until it
    // is told to stop. The test waits on what is to be seen, not on time:
    // the first two screenshots in a row that show the test picture and
    // differ are the pair it judges. A program built with the sanitizers
    // takes many seconds to start and play under load; the bounds only
    // guard against a hang.
    const fs::path shots = inst / "shots";
    fs::create_directories(shots);
    const std::string script =
        "\"$0\" \"$1\" & pid=$!; "
        "for i in $(seq 1500); do xwininfo -root -tree | grep -q 'Orivant ver' && break; sleep 0.1; done; "
        "xwininfo -name 'Orivant ver 1' > \"$2/window.tmp\"; mv \"$2/window.tmp\" \"$2/window.txt\"; "
        "n=0; while [ ! -e \"$2/stop\" ] && [ $n -lt 1000 ]; do "
        "  import -window root \"png:$2/shot.tmp\" && mv \"$2/shot.tmp\" \"$2/shot-$n.png\"; n=$((n+1)); sleep 0.3; "
        "done; kill -9 $pid; wait $pid 2>/dev/null; exit 0";
    QProcess screen;
    startOnScreen(screen, inst, script, {course, shots});
    if (HasFatalFailure()) return;
    std::string placement;
    auto field = [&](const char* name) {
        const auto at = placement.find(name);
        return at == std::string::npos ? -1 : std::atoi(placement.c_str() + at + std::strlen(name));
    };
    QRect window;
    // The lowest row of the test pattern's red bar, which runs the
    // picture's whole height, within the window; -1 without one.
    auto pictureBottom = [&](const QImage& shot) {
        int bottom = -1;
        for (int y = window.top(); y <= window.bottom() && y < shot.height(); ++y) {
            int red = 0;
            for (int x = window.left(); x <= window.right() && x < shot.width(); ++x) {
                const QRgb c = shot.pixel(x, y);
                if (qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60) ++red;
            }
            if (red >= 20) bottom = y;
        }
        return bottom;
    };
    auto changedPixels = [&](const QImage& a, const QImage& b) {
        int changed = 0;
        for (int y = window.top(); y <= window.bottom() && y < a.height(); ++y)
            for (int x = window.left(); x <= window.right() && x < a.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y)) ++changed;
        return changed;
    };
    QImage a, b;
    int next = 0;
    const bool seen = eventually(
        [&] {
            if (placement.empty()) {
                if (!fs::exists(shots / "window.txt")) return false;
                placement = readFile(shots / "window.txt");
                window = QRect(field("Absolute upper-left X:"), field("Absolute upper-left Y:"), field("Width:"),
                               field("Height:"));
            }
            for (; fs::exists(shots / ("shot-" + std::to_string(next) + ".png")); ++next) {
                a = std::exchange(b, QImage(QString::fromStdString(
                                         (shots / ("shot-" + std::to_string(next) + ".png")).string())));
                if (!a.isNull() && a.size() == b.size() && pictureBottom(a) > window.top() &&
                    changedPixels(a, b) > window.width() * window.height() / 50)
                    return true;
            }
            return screen.state() == QProcess::NotRunning;
        },
        240);
    writeFile(shots / "stop", "");
    screen.waitForFinished(60000);
    EXPECT_TRUE(seen) << "no moving test picture was seen";
    ASSERT_GT(window.width(), 100) << placement << screen.readAllStandardError().toStdString();
    ASSERT_FALSE(a.isNull());
    ASSERT_EQ(a.size(), b.size());

    // The picture moves; its bottom is the lowest row of its red bar.
    EXPECT_GT(changedPixels(a, b), window.width() * window.height() / 50) << "the picture does not move";
    const int bottom = pictureBottom(a);
    ASSERT_GT(bottom, window.top()) << "no test picture in the window";

    // The tool row: below the picture, dark, with white text in it.
    int white = 0, dark = 0, total = 0;
    for (int y = bottom + 1; y <= window.bottom() && y < a.height(); ++y)
        for (int x = window.left(); x <= window.right(); ++x) {
            const QRgb c = a.pixel(x, y);
            ++total;
            if (qRed(c) >= 235 && qGreen(c) >= 235 && qBlue(c) >= 235) ++white;
            if (qGray(c) < 80) ++dark;
        }
    ASSERT_GT(total, 0);
    EXPECT_GT(white, 40) << "no white text in the tool row";
    EXPECT_GT(dark, total / 2) << "the tool row is not dark";
}

// A user reading a PDF course starts a video course (a second start hands
// it over). On a bare X server (no window manager to repaint or restack
// anything) the main window comes back painted, controls and picture, the
// reader is gone, and the program plays on.
TEST(Program, VideoHandedOverWhileReadingBringsThePaintedWindowBackAndTheReaderGoes) {
    ORIVANT_REQUIRE_TOOL("xvfb-run");
    ORIVANT_REQUIRE_TOOL("xwininfo");
    ORIVANT_REQUIRE_TOOL("import");
    ORIVANT_REQUIRE_TOOL("ffmpeg");
    ORIVANT_REQUIRE_TOOL("ps2pdf");
    Installation inst;
    const fs::path samples = inst / "samples";
    auto made = orivant::test::run(
        {"bash", (orivant::test::sourceDir() / "scripts" / "make-samples").string(), samples.string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // The sample's picture, long enough to outlive the checks.
    const fs::path clip = inst / "clip.mp4";
    made = orivant::test::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                               "testsrc2=size=320x240:rate=25:duration=60", "-f", "lavfi", "-i", "sine=duration=60",
                               "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac",
                               clip.string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const fs::path video = inst / "video.ovt";
    writeFile(video, test::CourseBytes(readFile(clip), '0', "HANDED"));
    const fs::path shots = inst / "shots";
    fs::create_directories(shots);
    // Reader first; once it shows, the second start; then screenshots and
    // the window list until told to stop, and whether the program lives.
    const std::string script =
        "\"$0\" \"$1\" & pid=$!; "
        "for i in $(seq 1500); do xwininfo -root -tree | grep -q 'PDF Viwer' && break; sleep 0.1; done; "
        "\"$0\" \"$2\"; "
        "n=0; while [ ! -e \"$3/stop\" ] && [ $n -lt 1000 ]; do "
        "  xwininfo -name 'Orivant ver 1' > \"$3/main.tmp\" && mv \"$3/main.tmp\" \"$3/main-$n.txt\"; "
        "  xwininfo -root -tree > \"$3/tree.tmp\" && mv \"$3/tree.tmp\" \"$3/tree-$n.txt\"; "
        "  import -window root \"png:$3/shot.tmp\" && mv \"$3/shot.tmp\" \"$3/shot-$n.png\"; "
        "  kill -0 $pid && touch \"$3/alive-$n\"; n=$((n+1)); sleep 0.3; "
        "done; kill -9 $pid; wait $pid 2>/dev/null; exit 0";
    QProcess screen;
    startOnScreen(screen, inst, script, {samples / "pdf-course.ovt", video, shots});
    if (HasFatalFailure()) return;
    auto field = [](const std::string& text, const char* name) {
        const auto at = text.find(name);
        return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + std::strlen(name));
    };
    // The window's tool row (its lowest 71 pixels) with white time texts.
    auto whiteInToolRow = [](const QImage& shot, const QRect& window) {
        int white = 0;
        for (int y = std::max(window.top(), window.bottom() - 70); y <= window.bottom() && y < shot.height(); ++y)
            for (int x = window.left(); x <= window.right() && x < shot.width(); ++x) {
                const QRgb c = shot.pixel(x, y);
                if (qRed(c) >= 235 && qGreen(c) >= 235 && qBlue(c) >= 235) ++white;
            }
        return white;
    };
    std::string tree;
    int next = 0, seenAt = -1;
    bool painted = false;
    const bool seen = eventually(
        [&] {
            for (; fs::exists(shots / ("shot-" + std::to_string(next) + ".png")); ++next) {
                const std::string n = std::to_string(next);
                const std::string main = readFile(shots / ("main-" + n + ".txt"));
                tree = readFile(shots / ("tree-" + n + ".txt"));
                // Judged with the reader gone, whose white page could pass
                // for the controls' texts.
                if (main.find("IsViewable") == std::string::npos || tree.find("PDF Viwer") != std::string::npos)
                    continue;
                const QRect window(field(main, "Absolute upper-left X:"), field(main, "Absolute upper-left Y:"),
                                   field(main, "Width:"), field(main, "Height:"));
                const QImage shot(QString::fromStdString((shots / ("shot-" + n + ".png")).string()));
                if (!shot.isNull() && window.width() > 100 && whiteInToolRow(shot, window) > 40) {
                    painted = true;
                    seenAt = next;
                    return true;
                }
            }
            return screen.state() == QProcess::NotRunning;
        },
        240);
    // A few more rounds: the reader stays gone, the program lives on.
    const int later = seenAt + 4;
    eventually([&] { return fs::exists(shots / ("shot-" + std::to_string(later) + ".png")); }, 60);
    writeFile(shots / "stop", "");
    screen.waitForFinished(60000);
    EXPECT_TRUE(seen && painted) << "the main window did not come back painted\n" << tree;
    const std::string lastTree = readFile(shots / ("tree-" + std::to_string(later) + ".txt"));
    EXPECT_EQ(lastTree.find("PDF Viwer"), std::string::npos) << "the reader is still there\n" << lastTree;
    EXPECT_TRUE(fs::exists(shots / ("alive-" + std::to_string(later)))) << "the program ended";
}

// Runs a desktop tool with the installation's XDG folders.
orivant::test::CommandResult runWith(const Installation& inst, std::vector<std::string> argv) {
    std::vector<std::string> full = {"env"};
    for (const std::string& a : inst.envAssignments()) full.push_back(a);
    full.insert(full.end(), argv.begin(), argv.end());
    return orivant::test::run(full);
}

// gio launch: the program it starts outlives it, so its output goes nowhere
// (a pipe would be held open by the program). Its exit code.
int gioLaunch(const Installation& inst, const fs::path& entry, const fs::path& file) {
    QProcess p;
    p.setProcessEnvironment(inst.environment());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(QStringLiteral("gio"), {QStringLiteral("launch"), QString::fromStdString(entry.string()),
                                    QString::fromStdString(file.string())});
    if (!p.waitForFinished(kGuardMs)) return -1;
    return p.exitCode();
}

TEST(Program, StartUpAssociatesCourseFilesWithTheProgram) {
    ORIVANT_REQUIRE_TOOL("desktop-file-validate");
    ORIVANT_REQUIRE_TOOL("gio");
    Installation inst;
    auto first = inst.startFirst();
    kill9(*first);
    const fs::path apps = inst / "data" / "applications";
    for (const char* entry : {"orivant.desktop", "orivant-archive.desktop"}) {
        auto r = orivant::test::run({"desktop-file-validate", (apps / entry).string()});
        EXPECT_EQ(r.exitCode, 0) << entry << ": " << r.out << r.err;
    }
    EXPECT_NE(readFile(apps / "orivant-archive.desktop").find(texts::ArchiveVerbCaption), std::string::npos);
    for (const char* name : {"x.ovt", "X.OVT"}) {
        writeFile(inst / name, "course");
        auto r = runWith(inst, {"gio", "info", "-a", "standard::content-type", (inst / name).string()});
        EXPECT_NE(r.out.find("application/x-orivant-course"), std::string::npos) << name << ": " << r.out << r.err;
    }
    auto mime = runWith(inst, {"gio", "mime", "application/x-orivant-course"});
    EXPECT_NE(mime.out.find("orivant.desktop"), std::string::npos) << mime.out << mime.err;

    // A second start finds its association in place and writes nothing.
    std::vector<std::pair<fs::path, std::pair<std::string, fs::file_time_type>>> before;
    for (const auto& e : fs::recursive_directory_iterator(inst / "data"))
        if (e.is_regular_file()) before.push_back({e.path(), {readFile(e.path()), e.last_write_time()}});
    before.push_back({inst / "config" / "mimeapps.list",
                      {readFile(inst / "config" / "mimeapps.list"), fs::last_write_time(inst / "config" / "mimeapps.list")}});
    auto again = inst.startFirst();
    kill9(*again);
    for (const auto& [path, state] : before) {
        SCOPED_TRACE(path.string());
        EXPECT_EQ(readFile(path), state.first);
        EXPECT_EQ(fs::last_write_time(path), state.second);
    }

    // Each entry hands the exact path to the program.
    fs::create_directories(inst / "in");
    const fs::path course = inst / "in" / (PersianName + ".ovt");
    const std::string bytes = test::CourseBytes("launched", '1', "L");
    writeFile(course, bytes);
    EXPECT_EQ(gioLaunch(inst, apps / "orivant-archive.desktop", course), 0);
    EXPECT_TRUE(eventually([&] { return hasCopy(inst.archive() / course.filename(), bytes); }));
    qint64 pid = inst.lockHolder();
    ASSERT_GT(pid, 0);
    ::kill(pid_t(pid), SIGKILL);
    EXPECT_TRUE(eventually([&] { return !fs::exists("/proc/" + std::to_string(pid) + "/cmdline") ||
                                        readFile("/proc/" + std::to_string(pid) + "/status").find("State:\tZ") !=
                                            std::string::npos; }));

    std::error_code ec;
    fs::remove(inst / "run" / "Orivant.lock", ec);
    EXPECT_EQ(gioLaunch(inst, apps / "orivant.desktop", course), 0);
    std::string cmdline;
    EXPECT_TRUE(eventually([&] {
        pid = inst.lockHolder();
        if (pid <= 0) return false;
        cmdline = readFile("/proc/" + std::to_string(pid) + "/cmdline");
        return !cmdline.empty();
    }));
    EXPECT_EQ(cmdline, inst.exe().string() + '\0' + course.string() + '\0');
    if (pid > 0) ::kill(pid_t(pid), SIGKILL);
}

// The links reply as the service sends it, with the version given.
std::string LinkReply(const char* AVersion) {
    return std::string(R"({"windows_os":{"app_version":")") + AVersion +
           R"(","app_link":"https://dl.example/o.zip"},"abount_us_link":"https://new.example/about",)"
           R"("contact_us_link":"https://new.example/contact","other_products_link":"https://new.example/p",)"
           R"("faq_link":"https://new.example/faq","telegram_link":"https://new.example/channel"})";
}

TEST(Program, AsksTheLinkServiceAfterStartAndKeepsRunningWhenNoOneAgreesToUpdate) {
    test::TLinkServer server;
    ASSERT_TRUE(server.Listening());
    server.Routes["/pages/get-temporary-links.php"] = {test::TLinkServer::Kind::Answer, 200, LinkReply("1"), {}};
    Installation inst;
    inst.setExtra(QStringLiteral("ORIVANT_LINK_SERVICE"), QString::fromStdString(server.Base()));
    const fs::path ini = inst / "OtherLink.ini";
    writeFile(ini, "; mine\n[Link]\nfaq_link=http://old.example/faq\n");

    // The server answers from this thread's event loop.
    auto first = inst.startFirst();
    ASSERT_TRUE(QTest::qWaitFor([&] { return readFile(ini).find("new.example/faq") != std::string::npos; }, 60'000))
        << first->readAllStandardError().toStdString();
    EXPECT_EQ(readFile(ini),
              "; mine\n[Link]\nfaq_link=https://new.example/faq\nabout_us_link=https://new.example/about\n"
              "contact_us_link=https://new.example/contact\nother_products_link=https://new.example/p\n"
              "telegram_link=https://new.example/channel\n");
    ASSERT_EQ(server.Requests.size(), 1u);
    EXPECT_EQ(server.Requests[0].Body, "type=windows");
    kill9(*first);

    // Without a screen the offer goes to standard error and counts as
    // declined: the program stays, the file stays.
    server.Routes["/pages/get-temporary-links.php"].Body = LinkReply("2");
    const std::string kept = readFile(ini);
    auto second = inst.startFirst();
    std::string err;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            err += second->readAllStandardError().toStdString();
            return err.find(texts::UpdatePromptMessage) != std::string::npos;
        },
        60'000))
        << err;
    EXPECT_FALSE(second->waitForFinished(1000));
    EXPECT_EQ(second->state(), QProcess::Running);
    EXPECT_EQ(readFile(ini), kept);
    EXPECT_EQ(server.Requests.size(), 2u);
    kill9(*second);
}

}  // namespace
}  // namespace orivant::app
