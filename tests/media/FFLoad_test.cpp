// The run-time loader: real libraries from a folder, stand-ins that lack a
// function or carry the wrong ABI, and the all-or-nothing set loading.

#include "FFLoad.h"
#include "LoaderFixture.h"
#include "SDL2Stubs.h"

#include "Assertions.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <regex>

// POSIX leaves it to the program to declare this variable. The declaration stands outside the
// namespaces so that it names the C library's own one.
extern char** environ;

namespace orivant::media::test {
namespace {

using orivant::test::TempDir;

// Copies the strings instead of keeping pointers, so that a snapshot stays as it was if the
// environment changes later. The array ends with a null pointer.
std::vector<std::string> environment() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    return env;
}

std::string currentDir() { return fs::current_path().string(); }

// Takes every name of the library, the optional ones included, since after an unload or a failed
// load none may stay bound.
void expectNothingBound(TLibrary lib) {
    for (std::string_view n : TFFLoader::FunctionNames(lib)) EXPECT_FALSE(TFFLoader::IsBound(n)) << n;
}

// The unit's end: everything unloaded and unbound, the shared texts and
// each library's explicit name cleared; loading works again afterwards.
TEST_F(LoaderTest, UnitEndUnloadsEverythingAndClearsTheSharedState) {
    ASSERT_TRUE(FFLoader().Load(RequiredLibraries)) << FFLoader().LastErrMsg();
    // A name that cannot be found makes the next load fail, which leaves an error text behind.
    // Together with the explicit name and the path, that is the state the unit's end has to clear.
    FFLoader().SetLibraryName(libSoundTouch, "libno-such-library.so.1");
    EXPECT_FALSE(FFLoader().Load(libSoundTouch));
    EXPECT_FALSE(FFLoader().LastErrMsg().empty());
    FFLoader().SetLibraryPath("/nowhere");

    EndLoaderUnit();
    for (int i = 0; i < LibraryCount; ++i) {
        const auto lib = static_cast<TLibrary>(i);
        EXPECT_FALSE(FFLoader().Loaded(lib)) << i;
        expectNothingBound(lib);
    }
    EXPECT_EQ(FFLoader().LastErrMsg(), "");
    EXPECT_EQ(FFLoader().LibraryPath(), "");
    // The default name is back, so the explicit one set above is gone.
    EXPECT_EQ(FFLoader().GetLibraryName(libSoundTouch), "libSoundTouchDll.so.1");

    ASSERT_TRUE(FFLoader().Load(RequiredLibraries)) << FFLoader().LastErrMsg();
}

// Set by the exit test's child process. The report runs from the program's
// own finalisers, which the C library runs after every exit handler and
// static destructor, the loader's unit end among them; the bound functions
// are plain pointers, still readable then.
bool gReportBindingsAtEnd = false;

// This also runs when the test program itself ends. There the flag is still false, because it is
// set only in the exit test's child process, and nothing is printed.
__attribute__((destructor)) void ReportBindingsAtEnd() {
    if (!gReportBindingsAtEnd) return;
    // One function each from avutil, avformat, SDL and SoundTouch; a single pointer still set is
    // enough for "yes".
    const bool bound = av_frame_alloc || avformat_open_input || SDL_Init || soundtouch_createInstance;
    std::fprintf(stderr, "bound at the end: %s\n", bound ? "yes" : "no");
}

// A process that ends in order after loading and using the libraries goes
// through the unit's end without fault, and the unit's end unbinds them.
TEST_F(LoaderTest, OrderlyExitAfterLoadingEndsCleanly) {
    // The block runs in a child process, so the parent's loader is untouched. std::_Exit skips the
    // exit handlers, and its codes 3 and 4 tell which load failed; std::exit runs them, which is
    // the path under test. The report goes to stderr because that is what EXPECT_EXIT matches its
    // pattern against.
    EXPECT_EXIT(
        {
            if (!FFLoader().Load(RequiredLibraries)) std::_Exit(3);
            if (!FFLoader().Load(libSoundTouch)) std::_Exit(4);
            AVFrame* frame = av_frame_alloc();
            av_frame_free(&frame);
            gReportBindingsAtEnd = true;
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "bound at the end: no");
}

TEST_F(LoaderTest, LoadsEveryRequiredLibraryFromFolderAndBindsEveryName) {
    TempDir dir;
    const fs::path libav = dir / "LibAV";
    fs::create_directory(libav);
    // The C library is a required one too, but no link to it is made here.
    LinkLibraries(libav, TLibraries::range(avUtil, avDevice) | TLibraries{SDL2, libSoundTouch});
    FFLoader().SetLibraryPath(libav.string());
    TFFLoader::SetSystemSearch(false);  // the C library, a system library, is still found

    // Loading from a folder must not leave a changed search variable or working directory behind
    // for the rest of the process, so both are compared before and after.
    const auto envBefore = environment();
    const std::string cwdBefore = currentDir();
    ASSERT_TRUE(FFLoader().Load(RequiredLibraries)) << FFLoader().LastErrMsg();
    ASSERT_TRUE(FFLoader().Load(libSoundTouch)) << FFLoader().LastErrMsg();
    EXPECT_EQ(environment(), envBefore);
    EXPECT_EQ(currentDir(), cwdBefore);

    EXPECT_TRUE(FFLoader().Loaded(RequiredLibraries));
    int bound = 0;
    for (int i = 0; i < LibraryCount; ++i) {
        auto lib = static_cast<TLibrary>(i);
        // Not loaded in this test, so its names would all count as missing.
        if (lib == libMFX) continue;
        for (std::string_view n : TFFLoader::FunctionNames(lib)) {
            if (TFFLoader::IsOptionalFunction(n)) {
                // Debian's avformat has none of the optional exports.
                EXPECT_FALSE(TFFLoader::IsBound(n)) << n;
            } else {
                EXPECT_TRUE(TFFLoader::IsBound(n)) << n;
                // Counts only the required functions. The floor below keeps the loop from passing
                // on name lists that have come out empty or short.
                ++bound;
            }
        }
    }
    EXPECT_GT(bound, 400);
    // The bound functions are the real ones.
    EXPECT_EQ(avutil_version() >> 16, 57u);
    // FFmpeg packs its versions as major, minor and micro with the major above bit 16, so the
    // shift leaves 59, the number in libavcodec.so.59.
    EXPECT_EQ(avcodec_version() >> 16, 59u);
    EXPECT_GT(SoundTouchVersionId, 0u);
    AVFrame* f = av_frame_alloc();
    ASSERT_NE(f, nullptr);
    av_frame_free(&f);

    FFLoader().Unload(AllLibraries);
    for (int i = 0; i < LibraryCount; ++i) expectNothingBound(static_cast<TLibrary>(i));
    // The id is set by loading SoundTouch, so it has to return to 0 once the library has gone.
    EXPECT_EQ(SoundTouchVersionId, 0u);
}

TEST_F(LoaderTest, SystemSearchBySonameWhenNoFolderIsGiven) {
    // No folder and no explicit name are set in this test, so the default file names alone have to
    // lead to the libraries.
    ASSERT_TRUE(FFLoader().Load(RequiredLibraries)) << FFLoader().LastErrMsg();
    EXPECT_TRUE(FFLoader().Loaded(avFormat));
    EXPECT_TRUE(TFFLoader::IsBound("avformat_open_input"));
}

TEST_F(LoaderTest, MissingFunctionFailsWithItsNameAndLeavesNothingLoaded) {
    TempDir dir;
    auto names = TFFLoader::FunctionNames(avUtil);
    const std::string_view missing = "av_strdup";
    // The list is this test's own copy. The stub exports everything in it except the one erased
    // name, so the load can fail for no other function.
    std::erase(names, missing);
    BuildStub(dir / "libavutil.so.57", names, "avutil_version", 57);
    FFLoader().SetLibraryPath(dir.path().string());
    TFFLoader::SetSystemSearch(false);

    EXPECT_FALSE(FFLoader().Load(avUtil));
    // The part after "error: " is the system's own wording, so the pattern asks only that it
    // mention the function.
    EXPECT_TRUE(std::regex_match(FFLoader().LastErrMsg(),
                                 std::regex("Load function av_strdup@libavutil\\.so\\.57 error: .*av_strdup.*")))
        << FFLoader().LastErrMsg();
    EXPECT_FALSE(FFLoader().Loaded(avUtil));
    expectNothingBound(avUtil);
}

TEST_F(LoaderTest, SetFailureUnloadsMembersLoadedEarlierInTheSameCall) {
    TempDir dir;
    // Three real libraries that load without trouble, followed by an avcodec stub that fails. The
    // call must undo the three as well as refuse the fourth.
    LinkLibraries(dir.path(), {avUtil, swScale, swResample});
    auto names = TFFLoader::FunctionNames(avCodec);
    std::erase(names, std::string_view("avcodec_send_packet"));
    BuildStub(dir / "libavcodec.so.59", names, "avcodec_version", 59);
    FFLoader().SetLibraryPath(dir.path().string());
    TFFLoader::SetSystemSearch(false);

    EXPECT_FALSE(FFLoader().Load(RequiredLibraries));
    EXPECT_NE(FFLoader().LastErrMsg().find("Load function avcodec_send_packet@libavcodec.so.59 error"),
              std::string::npos)
        << FFLoader().LastErrMsg();
    for (int i = 0; i <= SDL2; ++i) {
        EXPECT_FALSE(FFLoader().Loaded(static_cast<TLibrary>(i))) << i;
        expectNothingBound(static_cast<TLibrary>(i));
    }
}

TEST_F(LoaderTest, WrongMajorVersionIsRefused) {
    TempDir dir;
    // The stub exports every function, so binding has nothing to complain of and only the version
    // it reports, 56 under a file name ending in 57, can stop the load.
    BuildStub(dir / "libavutil.so.57", TFFLoader::FunctionNames(avUtil), "avutil_version", 56);
    FFLoader().SetLibraryPath(dir.path().string());
    TFFLoader::SetSystemSearch(false);

    EXPECT_FALSE(FFLoader().Load(avUtil));
    EXPECT_EQ(FFLoader().LastErrMsg(), "Library libavutil.so.57 has major version 56, expected 57");
    EXPECT_FALSE(FFLoader().Loaded(avUtil));
    expectNothingBound(avUtil);
}

TEST_F(LoaderTest, EmptyFolderWithoutSystemSearchFails) {
    TempDir dir;
    FFLoader().SetLibraryPath(dir.path().string());
    TFFLoader::SetSystemSearch(false);

    EXPECT_FALSE(FFLoader().Load(RequiredLibraries));
    // 2 is ENOENT, no such file. Only the start of the message is compared, since the rest is the
    // system's text.
    const std::string expected = "Load library " + (dir / "libavutil.so.57").string() + " error(#2): ";
    EXPECT_EQ(FFLoader().LastErrMsg().substr(0, expected.size()), expected) << FFLoader().LastErrMsg();
    EXPECT_FALSE(FFLoader().Loaded(avUtil));
}

TEST_F(LoaderTest, FolderWithoutTheFileFallsBackToTheSoname) {
    TempDir dir;  // empty
    FFLoader().SetLibraryPath(dir.path().string());
    ASSERT_TRUE(FFLoader().Load(avUtil)) << FFLoader().LastErrMsg();
}

TEST_F(LoaderTest, ExplicitNameWithFolderIgnoresLibraryPath) {
    TempDir good, bad;
    LinkLibraries(good.path(), {avUtil});
    BuildStub(bad / "libavutil.so.57", {}, "avutil_version", 57);  // would fail binding
    FFLoader().SetLibraryPath(bad.path().string());
    TFFLoader::SetSystemSearch(false);
    // The good file is in a folder the library path does not name, so success here means the
    // folder in the explicit name was used.
    FFLoader().SetLibraryName(avUtil, (good / "libavutil.so.57").string());

    EXPECT_EQ(FFLoader().GetLibraryName(avUtil), (good / "libavutil.so.57").string());
    ASSERT_TRUE(FFLoader().Load(avUtil)) << FFLoader().LastErrMsg();
    FFLoader().SetLibraryName(avUtil, "");
    EXPECT_FALSE(FFLoader().Loaded(avUtil));  // renaming unloads
    EXPECT_EQ(FFLoader().GetLibraryName(avUtil), "libavutil.so.57");
}

TEST_F(LoaderTest, LoadingTwiceKeepsTheLibrary) {
    ASSERT_TRUE(FFLoader().Load(avUtil));
    // Comparing the bound pointer shows that the second load left the existing binding in place.
    auto* first = av_frame_alloc;
    ASSERT_TRUE(FFLoader().Load(avUtil));
    EXPECT_EQ(av_frame_alloc, first);
    EXPECT_TRUE(FFLoader().Loaded(avUtil));
}

TEST_F(LoaderTest, DefaultFileNames) {
    const std::pair<TLibrary, const char*> rows[] = {
        {avUtil, "libavutil.so.57"},     {swScale, "libswscale.so.6"},   {swResample, "libswresample.so.4"},
        {avCodec, "libavcodec.so.59"},   {avFormat, "libavformat.so.59"}, {avFilter, "libavfilter.so.8"},
        {avDevice, "libavdevice.so.59"}, {myUtil, "libc.so.6"},          {SDL2, "libSDL2-2.0.so.0"},
        {libSoundTouch, "libSoundTouchDll.so.1"}, {libMFX, "libmfx.so.0"},
    };
    for (auto [lib, name] : rows) EXPECT_EQ(FFLoader().GetLibraryName(lib), name);
    // The required set is the nine lowest bits; the full set adds two more, for SoundTouch and
    // libMFX.
    EXPECT_EQ(RequiredLibraries.bits(), 0x1FF);
    EXPECT_EQ(AllLibraries.bits(), 0x7FF);
}

TEST_F(LoaderTest, MediaSdkIsNotAvailable) {
    EXPECT_FALSE(FFLoader().Load(libMFX));
    // rfind with position 0 tests for a prefix. The error number is left open, as it depends on
    // why the system refused.
    EXPECT_EQ(FFLoader().LastErrMsg().rfind("Load library libmfx.so.0 error(#", 0), 0u) << FFLoader().LastErrMsg();
    EXPECT_FALSE(FFLoader().Loaded(libMFX));
}

TEST_F(LoaderTest, CheckLibAVNamesTheFirstMissingLibrary) {
    ASSERT_TRUE(FFLoader().Load(avUtil));
    try {
        // Both avCodec and avFormat are missing; the message has to name avCodec, the earlier one.
        FFLoader().CheckLibAV({avUtil, avCodec, avFormat});
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Library avcodec not loaded.");
    }
    EXPECT_NO_THROW(FFLoader().CheckLibAV({avUtil}));
}

TEST_F(LoaderTest, EmptySetIsAnAssertion) {
    // An empty set is a caller's mistake and throws, where a loop over no libraries would
    // otherwise count as success.
    EXPECT_THROW(FFLoader().Load(TLibraries{}), platform::EAssertionFailed);
    EXPECT_THROW(FFLoader().Unload(TLibraries{}), platform::EAssertionFailed);
    EXPECT_THROW((void)FFLoader().Loaded(TLibraries{}), platform::EAssertionFailed);
}

TEST_F(LoaderTest, UnloadingSdlStopsTheSharedSdlState) {
    ASSERT_TRUE(FFLoader().Load(RequiredLibraries)) << FFLoader().LastErrMsg();
    TSDLLoader& sdl = GetSDLLoader();
    EXPECT_FALSE(sdl.VideoDrivers().empty());
    // The variable's address serves as the client's identity; its value is not used.
    int client = 0;
    ASSERT_TRUE(sdl.Init(&client, "", "")) << sdl.LastErrMsg();
    // SDL_WasInit is itself a function bound from the library, so it has to be asked before the
    // unload.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), static_cast<Uint32>(SDL_INIT_VIDEO));
    // The client is still registered at this point. Unloading has to drop it along with the driver
    // list and the version.
    FFLoader().Unload(SDL2);
    EXPECT_EQ(sdl.ClientCount(), 0u);
    EXPECT_TRUE(sdl.VideoDrivers().empty());
    EXPECT_EQ(sdl.SDLVersion().major, 0);
}

}  // namespace
}  // namespace orivant::media::test
