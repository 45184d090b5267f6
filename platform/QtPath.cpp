/*
 * Gives the path as plain text when that text turns back into the same bytes, and otherwise swaps
 * the folder for a descriptor remembered in a shared table.
 */
#include "QtPath.h"

#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <string>

namespace orivant {

QString QtPathOf(const std::filesystem::path& aPath, bool makeFolder) {
    const std::string& bytes = aPath.native();
    const QString text = QString::fromStdString(bytes);
    // An invalid byte decodes to U+FFFD, which encodes to other bytes, so the comparison exposes
    // the loss.
    if (text.toStdString() == bytes) return text;
    const std::filesystem::path folder = aPath.parent_path();
    const std::string name = aPath.filename().native();
    const QString nameText = QString::fromStdString(name);
    if (folder.empty() || nameText.toStdString() != name) return text;
    static std::mutex lock;
    static std::map<std::string, int> folders;  // guarded by lock
    const std::lock_guard guard(lock);
    auto it = folders.find(folder.native());
    if (it == folders.end()) {
        std::error_code ec;
        if (makeFolder) std::filesystem::create_directories(folder, ec);
        const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return text;
        it = folders.emplace(folder.native(), fd).first;
    }
    // Descriptor 7 and name a.ini give /proc/self/fd/7/a.ini.
    return QStringLiteral("/proc/self/fd/%1/").arg(it->second) + nameText;
}

}  // namespace orivant
