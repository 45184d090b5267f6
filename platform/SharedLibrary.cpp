/*
 * Wraps dlopen, dlsym and dlclose, turning a failed load or lookup into an ESharedLibraryError
 * with the loader's message.
 */
#include "SharedLibrary.h"

#include <dlfcn.h>

#include <utility>

namespace orivant::platform {

namespace {
std::string LastError() {
    const char* e = dlerror();
    return e ? std::string(e) : std::string("unknown error");
}
}  // namespace

TSharedLibrary::TSharedLibrary(std::string ASoname) : FSoname(std::move(ASoname)) {
    // Local: its symbols stay out of the way of the libraries loaded later.
    FHandle = dlopen(FSoname.c_str(), RTLD_NOW | RTLD_LOCAL);
    // Throwing here skips the destructor, so dlclose never gets a null handle.
    if (!FHandle) throw ESharedLibraryError("Cannot load " + FSoname + ": " + LastError());
}

TSharedLibrary::~TSharedLibrary() { dlclose(FHandle); }

void* TSharedLibrary::Symbol(const char* AName) const {
    // Clears an older error, so that LastError below reports this lookup.
    dlerror();
    void* symbol = dlsym(FHandle, AName);
    if (!symbol) throw ESharedLibraryError("Cannot find " + std::string(AName) + " in " + FSoname + ": " + LastError());
    return symbol;
}

}  // namespace orivant::platform
