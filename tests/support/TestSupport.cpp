/*
 * Gives tests their child processes, scratch folders, file access, and small text and image
 * decoders. Apart from the counter behind scratch folder names, the functions share no state, and
 * fixture paths all derive from sourceDir(). Failure is reported in two ways: pipe creation and
 * file opening throw, while a command that cannot start, an unreadable image header or an absent
 * corpus folder comes back as an ordinary return value that the caller must check.
 */
#include "TestSupport.h"

#include <cctype>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace orivant::test {
namespace fs = std::filesystem;

// Needs at least one element in argv, the program name. Blocks until both output streams close and
// the child is reaped, with no time limit. If the start fails, exitCode keeps its default of -1
// and err holds the reason.
CommandResult run(const std::vector<std::string>& argv) {
    CommandResult result;
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    // With empty standard input, a tool that reads it sees end of file at once instead of waiting
    // on the terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write ends before reading: while it holds one open, read never
    // reports end of file and the loop below would not finish.
    close(outPipe[1]);
    close(errPipe[1]);
    // posix_spawnp returns the error number itself, so the message is made from rc, not errno.
    if (rc != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        result.err = std::string("cannot start ") + argv[0] + ": " + std::strerror(rc);
        return result;
    }
    // Both pipes are drained together. Reading one to its end first could deadlock once the child
    // fills the other and blocks on writing.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    char buf[65536];
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // POLLHUP counts too, because a pipe closed without remaining data may report only
            // that; the read then returns 0 and retires the stream.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                // poll ignores negative descriptors, so the finished stream keeps its slot and the
                // index still matches sinks.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    // Death by signal is mapped as shells do: signal 9 gives 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

bool haveTool(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string_view rest(path);
    while (!rest.empty()) {
        auto colon = rest.find(':');
        std::string dir(rest.substr(0, colon));
        if (!dir.empty() && access((fs::path(dir) / name).c_str(), X_OK) == 0) return true;
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return false;
}

fs::path sourceDir() {
    if (const char* s = std::getenv("ORIVANT_SOURCE_DIR")) return s;
    return ORIVANT_DEFAULT_SOURCE_DIR;
}

fs::path corpusDir() { return sourceDir() / "tests" / "corpus" / "pdf"; }

fs::path dataDir() { return sourceDir() / "data"; }

std::vector<fs::path> corpusFiles() {
    std::vector<fs::path> files;
    std::error_code ec;
    // With the error code passed, a folder that cannot be opened yields an empty list instead of
    // an exception.
    for (const auto& e : fs::recursive_directory_iterator(corpusDir(), ec)) {
        if (!e.is_regular_file()) continue;
        auto ext = e.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        if (ext == ".pdf") files.push_back(e.path());
    }
    // Directory iteration has no defined order; sorting keeps runs repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

TempDir::TempDir() {
    fs::path base = std::getenv("ORIVANT_TEST_TMP") ? fs::path(std::getenv("ORIVANT_TEST_TMP"))
                                                    : fs::temp_directory_path();
    fs::create_directories(base);
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    for (;;) {
        // The process id separates programs running at once and the counter separates objects
        // within one. create_directory returns false for an existing folder, so a leftover name
        // leads to another try.
        path_ = base / ("t" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" +
                        std::to_string(rd() % 100000));
        if (fs::create_directory(path_)) break;
    }
}

TempDir::~TempDir() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    return std::string(std::istreambuf_iterator<char>(in), {});
}

NetpbmHeader readNetpbmHeader(std::string_view data) {
    size_t pos = 0;
    // The next token, past white space and comments.
    auto token = [&]() -> std::string {
        for (;;) {
            while (pos < data.size() && std::isspace(static_cast<unsigned char>(data[pos]))) ++pos;
            if (pos >= data.size() || data[pos] != '#') break;
            while (pos < data.size() && data[pos] != '\n') ++pos;
        }
        const size_t start = pos;
        while (pos < data.size() && !std::isspace(static_cast<unsigned char>(data[pos]))) ++pos;
        return std::string(data.substr(start, pos - start));
    };
    auto number = [&]() {
        const std::string t = token();
        // At most nine digits are accepted, so stoi cannot overflow an int; anything else becomes
        // -1, which rejects the header below.
        return !t.empty() && t.size() < 10 && t.find_first_not_of("0123456789") == std::string::npos ? std::stoi(t) : -1;
    };
    NetpbmHeader h;
    const std::string magic = token();
    if (magic != "P4" && magic != "P5" && magic != "P6") return {};
    h.width = number();
    h.height = number();
    h.maxval = magic == "P4" ? 1 : number();
    if (h.width < 0 || h.height < 0 || h.maxval < 0 || pos >= data.size()) return {};
    h.magic = magic;
    // For "P5\n2 3\n255\n" the last token ends at pos 10, so the pixels start at 11.
    h.dataAt = pos + 1;  // one white-space byte ends the header
    return h;
}

void writeFile(const fs::path& p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + p.string());
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string utf8(std::u16string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t c = s[i];
        // A high surrogate joins only with a low one right after it: D83D DE00 gives 10000 + F400
        // + 200 = 1F600 (hex), written as F0 9F 98 80. An unpaired one falls through to the
        // three-byte form.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00u);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += {char(0xC0 | c >> 6), char(0x80 | (c & 0x3F))};
        } else if (c < 0x10000) {
            out += {char(0xE0 | c >> 12), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
        } else {
            out += {char(0xF0 | c >> 18), char(0x80 | ((c >> 12) & 0x3F)), char(0x80 | ((c >> 6) & 0x3F)),
                    char(0x80 | (c & 0x3F))};
        }
    }
    return out;
}

}  // namespace orivant::test
