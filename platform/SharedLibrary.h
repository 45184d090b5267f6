#pragma once
// A shared library opened by its name when first needed, so that a program
// does not load, at every start, libraries only a rarely used feature
// calls. Functions are taken into pointers of the installed header's own
// types (decltype(&::name)): a change of signature is a compile error.
// The library stays loaded for the rest of the process; its functions may
// be kept.

#include <stdexcept>
#include <string>

namespace orivant::platform {

// Raised when the library or one of its functions cannot be had.
class ESharedLibraryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TSharedLibrary {
public:
    // Opens ASoname (a bare soname, found as the dynamic loader finds it).
    explicit TSharedLibrary(std::string ASoname);
    TSharedLibrary(const TSharedLibrary&) = delete;
    TSharedLibrary& operator=(const TSharedLibrary&) = delete;

    void* Symbol(const char* AName) const;
    template <class F>
    void Bind(F*& AFunction, const char* AName) const {
        AFunction = reinterpret_cast<F*>(Symbol(AName));
    }

private:
    std::string FSoname;
    void* FHandle = nullptr;
};

}  // namespace orivant::platform
