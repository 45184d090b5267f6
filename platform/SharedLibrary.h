#pragma once
// Shared libraries opened by name, so that a program does not load, at
// every start, libraries only a rarely used feature calls.
//
// TSharedLibrary is one open library, closed again when it goes. Functions
// are taken into pointers of the installed header's own types
// (decltype(&::name)): a change of signature is a compile error.
//
// TLazyLibrary is the usual way to use one: a table of such pointers, made
// with ORIVANT_LIBRARY_FUNCTIONS from one list of names, bound when first
// asked for from any thread, and kept with its library open for as long as
// the lazy library lives (a namespace-scope one: the rest of the process).
//
//   #define ORIVANT_TIFF_FUNCTIONS(X) X(TIFFOpen) X(TIFFClose)
//   ORIVANT_LIBRARY_FUNCTIONS(TTiffFunctions, ORIVANT_TIFF_FUNCTIONS)
//   constinit TLazyLibrary<TTiffFunctions> Tiff("libtiff.so.6");
//   ... Tiff.Get().TIFFClose(handle);

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace orivant::platform {

// Raised when the library or one of its functions cannot be had; the text
// names the library, and the function when it is one that is missing.
class ESharedLibraryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TSharedLibrary {
public:
    // Opens ASoname (a bare soname, found as the dynamic loader finds it).
    explicit TSharedLibrary(std::string ASoname);
    ~TSharedLibrary();
    TSharedLibrary(const TSharedLibrary&) = delete;
    TSharedLibrary& operator=(const TSharedLibrary&) = delete;

    const std::string& GetSoname() const { return FSoname; }
    void* Symbol(const char* AName) const;
    template <class F>
    void Bind(F*& AFunction, const char* AName) const {
        // dlsym hands out data pointers; POSIX guarantees the round trip to
        // a function pointer.
        AFunction = reinterpret_cast<F*>(Symbol(AName));
    }

private:
    std::string FSoname;
    void* FHandle = nullptr;
};

// TFunctions: a table made with ORIVANT_LIBRARY_FUNCTIONS.
template <class TFunctions>
class TLazyLibrary {
public:
    // ASoname must outlive the object (a string literal).
    constexpr explicit TLazyLibrary(const char* ASoname) : FSoname(ASoname) {}
    TLazyLibrary(const TLazyLibrary&) = delete;
    TLazyLibrary& operator=(const TLazyLibrary&) = delete;

    // The bound table. The first call opens the library and binds every
    // function; when that fails it raises ESharedLibraryError, keeps
    // nothing, and the next call tries again.
    const TFunctions& Get() {
        if (FBound.load(std::memory_order_acquire)) return FFunctions;
        const std::lock_guard lock(FBindLock);
        if (!FBound.load(std::memory_order_relaxed)) {
            auto library = std::make_unique<TSharedLibrary>(FSoname);
            TFunctions functions;
            functions.BindAll(*library);
            FFunctions = functions;
            FLibrary = std::move(library);
            FBound.store(true, std::memory_order_release);
        }
        return FFunctions;
    }

private:
    const char* FSoname;
    // FBindLock guards FLibrary and FFunctions while they are first set;
    // FBound, once true, says they are complete and never change again, so
    // readers take them without the lock.
    std::mutex FBindLock;
    std::atomic<bool> FBound{false};
    std::unique_ptr<TSharedLibrary> FLibrary;
    TFunctions FFunctions{};
};

}  // namespace orivant::platform

// Declares the table AName: one pointer, nil until bound, per function that
// AList names (AList(X) expands X(name) for each), and the BindAll that
// takes them from a library.
#define ORIVANT_LIBRARY_POINTER_(name) decltype(&::name) name = nullptr;
#define ORIVANT_LIBRARY_BIND_(name) ALibrary.Bind(name, #name);
#define ORIVANT_LIBRARY_FUNCTIONS(AName, AList)                                    \
    struct AName {                                                                 \
        AList(ORIVANT_LIBRARY_POINTER_)                                            \
        void BindAll(const ::orivant::platform::TSharedLibrary& ALibrary) {        \
            AList(ORIVANT_LIBRARY_BIND_)                                           \
        }                                                                          \
    };
