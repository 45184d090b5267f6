#pragma once
// The players alive in the process, so that one component does not unload
// the media libraries or end SDL from under another still running in them
// (the loader and SDL are process-wide).

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace orivant::media {

class TLibraryUsers {
public:
    static TLibraryUsers& Get();
    // ARuns tells whether the user runs in the libraries now; it is asked
    // under the registry's lock, until Remove returns.
    void Add(const void* AUser, std::function<bool()> ARuns);
    void Remove(const void* AUser);
    // True when a user other than AExcept runs in the libraries.
    bool OthersRun(const void* AExcept) const;

private:
    mutable std::mutex FLock;  // guards FUsers
    std::vector<std::pair<const void*, std::function<bool()>>> FUsers;
};

}  // namespace orivant::media
