/*
 * Small stateless helpers: a file's size and its readable form, a command line split into
 * arguments by backslash and quote rules, and a mouse button query passed on to the platform
 * layer.
 */
#include "MyUtils.h"

#include "MouseButtons.h"

#include <sys/stat.h>

#include <charconv>

namespace orivant::media {

std::int64_t FileSizeByName(const std::string& fileName) {
    struct stat st {};
    // A directory gives -1 just like a failed stat, so 0 means an empty file.
    if (stat(fileName.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

namespace {

std::string fixed2(double v, const char* unit) {
    char buf[64];
    // to_chars ignores the locale, so the decimal separator is a point everywhere.
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    return std::string(buf, r.ptr) + unit;
}

}  // namespace

std::string FormatFileSize(std::int64_t size) {
    constexpr std::int64_t KB = 1024, MB = KB * 1024, GB = MB * 1024;
    // Limits are inclusive: 1024 gives "1024 Byte", 1025 gives "1.00 KB"; negative sizes also end
    // here.
    if (size <= KB) return std::to_string(size) + " Byte";
    if (size <= MB) return fixed2(static_cast<double>(size) / KB, " KB");
    if (size <= GB) return fixed2(static_cast<double>(size) / MB, " MB");
    return fixed2(static_cast<double>(size) / GB, " GB");
}

std::vector<std::string> ParseCmdLine(std::string_view text) {
    std::vector<std::string> args;
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    for (;;) {
        while (i < n && blank(text[i])) ++i;
        if (i >= n) break;
        std::string arg;
        bool inQuotes = false;
        while (i < n) {
            std::size_t slashes = 0;
            while (i < n && text[i] == '\\') {
                ++slashes;
                ++i;
            }
            if (i < n && text[i] == '"') {
                // Backslashes pair up only before a quote: three and a quote give one backslash
                // and a literal quote.
                arg.append(slashes / 2, '\\');
                if (slashes % 2 == 1) {
                    arg += '"';  // escaped quote
                    ++i;
                    continue;
                }
                if (inQuotes && i + 1 < n && text[i + 1] == '"') {
                    arg += '"';  // doubled quote inside quotes
                    i += 2;
                    continue;
                }
                inQuotes = !inQuotes;
                ++i;
                continue;
            }
            // With no quote following, backslashes stay as they are, so C:\dir survives.
            arg.append(slashes, '\\');
            if (i >= n) break;
            if (!inQuotes && blank(text[i])) break;
            arg += text[i++];
        }
        // Pushed even when empty, so "" yields an empty argument; an unclosed quote runs to the
        // end of the text.
        args.push_back(std::move(arg));
    }
    return args;
}

bool IsLeftButtonDown() { return platform::IsPrimaryButtonDown(); }

}  // namespace orivant::media
