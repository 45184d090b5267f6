#pragma once
// Run-time loading of the media libraries (FFmpeg, SDL2, SoundTouch) and the
// process-wide table of bound function pointers.
//
// The engine never links against these libraries. Each function it calls is
// a pointer of the same name in namespace orivant::media, typed from the
// installed header, nil until its library is loaded and bound. Code inside
// orivant::media calls `av_frame_alloc()` and gets the bound pointer (the
// namespace-scope pointer hides the global declaration); a call that slipped
// past the table would fail at link time, since nothing links the libraries.

#include "FFHeaders.h"
#include "FFLoadFunctions.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace orivant::media {

enum TLibrary : int {
    avUtil,
    swScale,
    swResample,
    avCodec,
    avFormat,
    avFilter,
    avDevice,
    myUtil,
    SDL2,
    libSoundTouch,
    libMFX,
};
inline constexpr int LibraryCount = 11;

// Set of TLibrary: bit n is ordinal n.
class TLibraries {
public:
    constexpr TLibraries() = default;
    constexpr TLibraries(std::initializer_list<TLibrary> libs) {
        for (TLibrary l : libs) bits_ |= bit(l);
    }
    static constexpr TLibraries fromBits(std::uint16_t bits) {
        TLibraries s;
        s.bits_ = bits;
        return s;
    }
    // The closed range [first, last] in enumeration order.
    static constexpr TLibraries range(TLibrary first, TLibrary last) {
        TLibraries s;
        for (int i = first; i <= last; ++i) s.bits_ |= bit(static_cast<TLibrary>(i));
        return s;
    }
    constexpr bool contains(TLibrary l) const { return (bits_ & bit(l)) != 0; }
    constexpr bool empty() const { return bits_ == 0; }
    constexpr std::uint16_t bits() const { return bits_; }
    constexpr TLibraries operator|(TLibraries o) const { return fromBits(bits_ | o.bits_); }
    constexpr bool operator==(const TLibraries&) const = default;

private:
    static constexpr std::uint16_t bit(TLibrary l) { return static_cast<std::uint16_t>(1u << l); }
    std::uint16_t bits_ = 0;
};

// Loaded together by the player; SoundTouch comes after them on its own.
inline constexpr TLibraries RequiredLibraries = TLibraries::range(avUtil, SDL2);  // 0x1FF
inline constexpr TLibraries AllLibraries = TLibraries::range(avUtil, libMFX);     // 0x7FF

// The bound pointers, one per listed name.
#define ORIVANT_DECLARE_FN(lib, name) extern decltype(&::name) name;
#define ORIVANT_DECLARE_FN_TYPED(lib, name, type, optional) extern std::type_identity_t<type> name;
ORIVANT_MEDIA_FUNCTIONS(ORIVANT_DECLARE_FN, ORIVANT_DECLARE_FN_TYPED)
#undef ORIVANT_DECLARE_FN
#undef ORIVANT_DECLARE_FN_TYPED

// SoundTouch's version id, stored when its library is bound; 0 otherwise.
extern unsigned int SoundTouchVersionId;

// Loads, binds, unbinds and unloads the libraries. All instances share one
// process-wide table; loading and unloading run on the main thread while no
// playback runs, and engine threads read the pointers without locks.
class TFFLoader {
public:
    TFFLoader() = default;

    // The file name used for a library: the explicit one when set, else its
    // soname (libavutil.so.57, ..., libSDL2-2.0.so.0, libSoundTouchDll.so.1).
    std::string GetLibraryName(TLibrary index) const;
    // Unloads the library, then stores the explicit name (empty: default).
    void SetLibraryName(TLibrary index, std::string_view value);

    bool Load(TLibrary library);
    // Each member in enumeration order; at the first failure every member of
    // the set is unloaded again and the result is false.
    bool Load(TLibraries libraries);
    bool Loaded(TLibrary library) const;
    bool Loaded(TLibraries libraries) const;
    // Raises std::runtime_error "Library %s not loaded." for the first member
    // that is not loaded.
    void CheckLibAV(TLibraries libraries) const;
    void Unload(TLibrary library);
    void Unload(TLibraries libraries);

    std::string LastErrMsg() const;
    std::string LibraryPath() const;
    void SetLibraryPath(std::string_view path);
    bool InstallLogger() const { return FInstallLogger; }
    void SetInstallLogger(bool value) { FInstallLogger = value; }

    // The names bound for a library, in binding order.
    static std::vector<std::string_view> FunctionNames(TLibrary library);
    static bool IsOptionalFunction(std::string_view name);
    // The named pointer currently holds an address.
    static bool IsBound(std::string_view name);
    // Base name of the library ("avutil", ..., "SoundTouch", "libmfx").
    static std::string_view BaseName(TLibrary library);
    // Major version the engine is built for (FFmpeg libraries), else -1.
    static int ExpectedMajorVersion(TLibrary library);

    // Test switch: with the system search off, a library is only ever taken
    // from its folder (LibraryPath or an explicit folder), never by soname.
    // The C library, a system library, is always found by the system.
    static void SetSystemSearch(bool enabled);
    static bool SystemSearch();

private:
    bool FInstallLogger = true;
};

// The process-wide loader the player uses.
TFFLoader& FFLoader();

// What an orderly shutdown of the process runs once nothing plays: unloads
// every library and clears LastErrMsg, LibraryPath and each library's
// explicit name and state. Loading starts from nothing again afterwards.
void EndLoaderUnit();

}  // namespace orivant::media
