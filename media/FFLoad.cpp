#include "FFLoad.h"
#include "MyUtils.h"

#include "FFLoadHooks.h"
#include "Assertions.h"

#include <dlfcn.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace orivant::media {

// The pointers themselves.
#define ORIVANT_DEFINE_FN(lib, name) decltype(&::name) name = nullptr;
#define ORIVANT_DEFINE_FN_TYPED(lib, name, type, optional) std::type_identity_t<type> name = nullptr;
ORIVANT_MEDIA_FUNCTIONS(ORIVANT_DEFINE_FN, ORIVANT_DEFINE_FN_TYPED)
#undef ORIVANT_DEFINE_FN
#undef ORIVANT_DEFINE_FN_TYPED

unsigned int SoundTouchVersionId = 0;

namespace {

struct Binding {
    TLibrary lib;
    const char* name;
    bool optional;
    void (*set)(void*);  // stores the address (nullptr clears)
    bool (*bound)();     // the pointer is not nil
};

// dlsym hands out data pointers; POSIX guarantees the round trip to a
// function pointer.
#define ORIVANT_BIND_FN(lib, name) \
    Binding{lib, #name, false, [](void* p) { name = reinterpret_cast<decltype(name)>(p); }, \
            [] { return name != nullptr; }},
#define ORIVANT_BIND_FN_TYPED(lib, name, type, opt) \
    Binding{lib, #name, opt, [](void* p) { name = reinterpret_cast<type>(p); }, \
            [] { return name != nullptr; }},
const Binding kBindings[] = {ORIVANT_MEDIA_FUNCTIONS(ORIVANT_BIND_FN, ORIVANT_BIND_FN_TYPED)};
#undef ORIVANT_BIND_FN
#undef ORIVANT_BIND_FN_TYPED

struct LibraryRow {
    std::string_view baseName;
    std::string_view soname;  // default file name
    bool systemLibrary;       // never taken from LibraryPath
    int majorVersion;         // checked after binding; -1: not checked
};

// One row per TLibrary, in enumeration order. The C run-time row stands for
// the C library: the engine calls libc directly, so nothing is bound from it.
constexpr std::array<LibraryRow, LibraryCount> kRows{{
    {"avutil", "libavutil.so.57", false, 57},
    {"swscale", "libswscale.so.6", false, 6},
    {"swresample", "libswresample.so.4", false, 4},
    {"avcodec", "libavcodec.so.59", false, 59},
    {"avformat", "libavformat.so.59", false, 59},
    {"avfilter", "libavfilter.so.8", false, 8},
    {"avdevice", "libavdevice.so.59", false, 59},
    {"c", "libc.so.6", true, -1},
    {"SDL2", "libSDL2-2.0.so.0", false, -1},
    {"SoundTouch", "libSoundTouchDll.so.1", false, -1},
    {"libmfx", "libmfx.so.0", false, -1},
}};

struct TLibraryStatus {
    std::string Name;        // explicit file name, empty for the default
    void* Handle = nullptr;  // dlopen handle
    bool Fixuped = false;
};

// Process-wide loader state. Touched only by the thread that loads and
// unloads (the main thread, while nothing plays), as the engine's contract
// requires; hence no lock.
struct LoaderState {
    std::array<TLibraryStatus, LibraryCount> status;
    std::string lastErrMsg;
    std::string libraryPath;
    bool systemSearch = true;
};

LoaderState& state() {
    static LoaderState s;
    return s;
}

// The unit's end, in an orderly shutdown of the process: every library is
// unbound and unloaded. It is made before main runs and makes the loader's
// state first, so it ends before that state does.
struct LoaderUnitEnd {
    LoaderUnitEnd() { state(); }
    ~LoaderUnitEnd() { EndLoaderUnit(); }
};
const LoaderUnitEnd gLoaderUnitEnd;

std::string dlErrorText() {
    const char* e = dlerror();
    return e ? e : "unknown error";
}

// Under the leak checker the libraries stay mapped after dlclose, so that
// what they keep allocated for the process (SDL's and the drivers' own
// tables) is reported with its library's name and can be suppressed.
#if defined(__SANITIZE_ADDRESS__)
constexpr int OpenFlags = RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE;
#else
constexpr int OpenFlags = RTLD_NOW | RTLD_LOCAL;
#endif

// Returns the handle, or nullptr with errorCode and message set.
void* loadLibraryInFolder(const std::string& folder, const std::string& file, bool systemLibrary,
                          int& errorCode, std::string& message, std::string& shownName) {
    namespace fs = std::filesystem;
    if (!folder.empty()) {
        std::error_code ec;
        fs::path full = fs::path(folder) / file;
        if (fs::exists(full, ec)) {
            shownName = full.string();
            dlerror();
            errno = 0;
            void* h = dlopen(shownName.c_str(), OpenFlags);
            if (!h) {
                errorCode = errno ? errno : -1;
                message = dlErrorText();
            }
            return h;
        }
    }
    shownName = file;
    if (!state().systemSearch && !systemLibrary) {
        errorCode = ENOENT;
        message = folder.empty() ? "no folder given and the system search is off"
                                 : "not in " + folder + " and the system search is off";
        if (!folder.empty()) shownName = (std::filesystem::path(folder) / file).string();
        return nullptr;
    }
    dlerror();
    errno = 0;
    void* h = dlopen(file.c_str(), OpenFlags);
    if (!h) {
        errorCode = errno ? errno : -1;
        message = dlErrorText();
    }
    return h;
}

void unfixup(TLibrary lib) {
    if (lib == avFormat && avformat_network_deinit) avformat_network_deinit();
    if (lib == SDL2) hooks::SDLUnbinding();
    for (const Binding& b : kBindings)
        if (b.lib == lib) b.set(nullptr);
    if (lib == libSoundTouch) SoundTouchVersionId = 0;
    if (lib == SDL2) hooks::SDLUnbound();
}

int boundMajorVersion(TLibrary lib) {
    unsigned v = 0;
    switch (lib) {
        case avUtil: v = avutil_version(); break;
        case swScale: v = swscale_version(); break;
        case swResample: v = swresample_version(); break;
        case avCodec: v = avcodec_version(); break;
        case avFormat: v = avformat_version(); break;
        case avFilter: v = avfilter_version(); break;
        case avDevice: v = avdevice_version(); break;
        default: return -1;
    }
    return static_cast<int>(v >> 16);
}

// Binds every listed name of the library, checks the ABI and runs the
// library's action after binding. Throws std::runtime_error on failure.
void fixup(TLibrary lib, const std::string& fileName, void* handle) {
    for (const Binding& b : kBindings) {
        if (b.lib != lib) continue;
        dlerror();
        void* p = dlsym(handle, b.name);
        if (!p && !b.optional)
            throw std::runtime_error(FormatText("Load function %s@%s error: %s", b.name, fileName.c_str(),
                                            dlErrorText().c_str()));
        b.set(p);
    }
    const int expected = kRows[lib].majorVersion;
    if (expected >= 0 && lib <= avDevice) {
        // The engine reads the libraries' structures directly, so it is
        // tied to one ABI: any other major version is refused.
        const int major = boundMajorVersion(lib);
        if (major != expected)
            throw std::runtime_error(FormatText("Library %s has major version %d, expected %d", fileName.c_str(),
                                            major, expected));
    }
    switch (lib) {
        case avFormat: avformat_network_init(); break;
        case avDevice: avdevice_register_all(); break;
        case SDL2: hooks::SDLBound(); break;
        case libSoundTouch: SoundTouchVersionId = soundtouch_getVersionId(); break;
        default: break;
    }
}

}  // namespace

void EndLoaderUnit() {
    FFLoader().Unload(AllLibraries);
    LoaderState& st = state();
    st.lastErrMsg.clear();
    st.libraryPath.clear();
    st.status = {};
}

TFFLoader& FFLoader() {
    static TFFLoader loader;
    return loader;
}

std::string TFFLoader::GetLibraryName(TLibrary index) const {
    const TLibraryStatus& s = state().status[index];
    return s.Name.empty() ? std::string(kRows[index].soname) : s.Name;
}

void TFFLoader::SetLibraryName(TLibrary index, std::string_view value) {
    Unload(index);
    state().status[index].Name = std::string(value);
}

bool TFFLoader::Load(TLibrary library) {
    LoaderState& st = state();
    TLibraryStatus& s = st.status[library];
    const std::string fileName = GetLibraryName(library);
    if (!s.Handle) {
        namespace fs = std::filesystem;
        fs::path p(fileName);
        std::string folder;
        if (p.has_parent_path())
            folder = p.parent_path().string();
        else if (!st.libraryPath.empty() && !kRows[library].systemLibrary)
            folder = st.libraryPath;
        int code = 0;
        std::string message, shown;
        void* h = loadLibraryInFolder(folder, p.filename().string(), kRows[library].systemLibrary, code,
                                      message, shown);
        if (!h) {
            st.lastErrMsg = FormatText("Load library %s error(#%d): %s", shown.c_str(), code, message.c_str());
            return false;
        }
        s.Handle = h;
    }
    if (!s.Fixuped) {
        try {
            fixup(library, fileName, s.Handle);
            s.Fixuped = true;
        } catch (const std::exception& e) {
            unfixup(library);
            st.lastErrMsg = e.what();
        }
    }
    if (!s.Fixuped) Unload(library);
    if (s.Fixuped && library == avUtil && FInstallLogger) hooks::AVUtilBound();
    return s.Fixuped;
}

bool TFFLoader::Load(TLibraries libraries) {
    platform::Assert(!libraries.empty(), "empty library set", "FFLoad");
    for (int i = 0; i < LibraryCount; ++i) {
        auto lib = static_cast<TLibrary>(i);
        if (!libraries.contains(lib)) continue;
        if (!Load(lib)) {
            Unload(libraries);
            return false;
        }
    }
    return true;
}

bool TFFLoader::Loaded(TLibrary library) const {
    const TLibraryStatus& s = state().status[library];
    return s.Handle && s.Fixuped;
}

bool TFFLoader::Loaded(TLibraries libraries) const {
    platform::Assert(!libraries.empty(), "empty library set", "FFLoad");
    for (int i = 0; i < LibraryCount; ++i) {
        auto lib = static_cast<TLibrary>(i);
        if (libraries.contains(lib) && !Loaded(lib)) return false;
    }
    return true;
}

void TFFLoader::CheckLibAV(TLibraries libraries) const {
    for (int i = 0; i < LibraryCount; ++i) {
        auto lib = static_cast<TLibrary>(i);
        if (libraries.contains(lib) && !Loaded(lib))
            throw std::runtime_error(FormatText("Library %s not loaded.", std::string(kRows[i].baseName).c_str()));
    }
}

void TFFLoader::Unload(TLibrary library) {
    TLibraryStatus& s = state().status[library];
    if (s.Fixuped) {
        unfixup(library);
        s.Fixuped = false;
    }
    if (s.Handle) {
        dlclose(s.Handle);
        s.Handle = nullptr;
    }
}

void TFFLoader::Unload(TLibraries libraries) {
    platform::Assert(!libraries.empty(), "empty library set", "FFLoad");
    for (int i = 0; i < LibraryCount; ++i) {
        auto lib = static_cast<TLibrary>(i);
        if (libraries.contains(lib)) Unload(lib);
    }
}

std::string TFFLoader::LastErrMsg() const { return state().lastErrMsg; }
std::string TFFLoader::LibraryPath() const { return state().libraryPath; }
void TFFLoader::SetLibraryPath(std::string_view path) { state().libraryPath = std::string(path); }

std::vector<std::string_view> TFFLoader::FunctionNames(TLibrary library) {
    std::vector<std::string_view> names;
    for (const Binding& b : kBindings)
        if (b.lib == library) names.emplace_back(b.name);
    return names;
}

bool TFFLoader::IsBound(std::string_view name) {
    for (const Binding& b : kBindings)
        if (name == b.name) return b.bound();
    return false;
}

bool TFFLoader::IsOptionalFunction(std::string_view name) {
    for (const Binding& b : kBindings)
        if (name == b.name) return b.optional;
    return false;
}

std::string_view TFFLoader::BaseName(TLibrary library) { return kRows[library].baseName; }
int TFFLoader::ExpectedMajorVersion(TLibrary library) { return kRows[library].majorVersion; }
void TFFLoader::SetSystemSearch(bool enabled) { state().systemSearch = enabled; }
bool TFFLoader::SystemSearch() { return state().systemSearch; }

}  // namespace orivant::media
