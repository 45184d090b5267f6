/*
 * Keeps a locked list of users, each a pointer compared only for identity and a callback asked on
 * demand.
 */
#include "LibraryUsers.h"

#include <algorithm>

namespace orivant::media {

TLibraryUsers& TLibraryUsers::Get() {
    static TLibraryUsers* users = new TLibraryUsers;  // outlives every player
    return *users;
}

void TLibraryUsers::Add(const void* AUser, std::function<bool()> ARuns) {
    std::lock_guard guard(FLock);
    FUsers.emplace_back(AUser, std::move(ARuns));
}

void TLibraryUsers::Remove(const void* AUser) {
    std::lock_guard guard(FLock);
    std::erase_if(FUsers, [AUser](const auto& user) { return user.first == AUser; });
}

bool TLibraryUsers::OthersRun(const void* AExcept) const {
    std::lock_guard guard(FLock);
    // The callbacks run with FLock held, so none may call back into this registry: the mutex is
    // not recursive.
    return std::any_of(FUsers.begin(), FUsers.end(),
                       [AExcept](const auto& user) { return user.first != AExcept && user.second(); });
}

}  // namespace orivant::media
