// The shared SDL state: one SDL initialisation for every client.

#include "FFLoad.h"
#include "LoaderFixture.h"
#include "SDL2Stubs.h"

#include <gtest/gtest.h>

// Checks how several clients share one SDL through the TSDLLoader that GetSDLLoader() returns. A
// client is known only by an address, so the tests pass pointers to local ints. The fixture loads
// the library before each test; Init() or WasInit() then adds a client and Quit() removes it. What
// the loader reports is held against sdlRuns(), which asks SDL itself.
extern char** environ;

namespace orivant::media::test {
namespace {

// Copies the strings, because the pointers in environ may change with a later setenv. The order
// counts in a comparison too.
std::vector<std::string> environment() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    return env;
}

class SDLLoaderTest : public LoaderTest {
protected:
    // A failed load is a fatal failure here, so gtest skips the test body and no test runs without
    // the library.
    void SetUp() override {
        LoaderTest::SetUp();
        ASSERT_TRUE(FFLoader().Load(SDL2)) << FFLoader().LastErrMsg();
    }
    // SDL_WasInit returns the subset of the asked subsystems that is running, so false means that
    // video and audio are both down.
    bool sdlRuns() const { return SDL_WasInit(SDL_INIT_VIDEO | SDL_INIT_AUDIO) != 0; }
};

TEST_F(SDLLoaderTest, TwoClientsStartAndStopSdlOnce) {
    TSDLLoader& sdl = GetSDLLoader();
    int first = 0, second = 0;
    EXPECT_FALSE(sdl.WasInit(&first));
    ASSERT_TRUE(sdl.Init(&first, "", "")) << sdl.LastErrMsg();
    EXPECT_TRUE(sdlRuns());
    ASSERT_TRUE(sdl.Init(&second, "", ""));
    EXPECT_TRUE(sdl.Init(&second, "", ""));  // joining twice counts once
    EXPECT_EQ(sdl.ClientCount(), 2u);

    sdl.Quit(&first);
    EXPECT_TRUE(sdlRuns()) << "the first client's quit stopped SDL for the second";
    sdl.Quit(&first);  // again: nothing
    EXPECT_TRUE(sdlRuns());
    // The count goes 2, 1, 1, 0 over the three quits, and SDL stops only at 0.
    sdl.Quit(&second);
    EXPECT_FALSE(sdlRuns());
    EXPECT_EQ(sdl.ClientCount(), 0u);
    EXPECT_TRUE(sdl.CurrentVideoDriver().empty());
}

TEST_F(SDLLoaderTest, QuitWithoutClientStopsForEveryone) {
    TSDLLoader& sdl = GetSDLLoader();
    int a = 0, b = 0;
    ASSERT_TRUE(sdl.Init(&a, "", ""));
    ASSERT_TRUE(sdl.WasInit(&b));  // joins a running SDL
    EXPECT_EQ(sdl.ClientCount(), 2u);
    sdl.Quit(nullptr);
    EXPECT_FALSE(sdlRuns());
    EXPECT_EQ(sdl.ClientCount(), 0u);
}

TEST_F(SDLLoaderTest, NamedDriversAreCheckedWithoutRegardToCase) {
    TSDLLoader& sdl = GetSDLLoader();
    int c = 0;
    struct Case {
        const char* audio;
        const char* video;
        const char* error;  // nullptr: succeeds
    };
    // Each failing case has one bad name beside a good one, so the message must pick the right
    // one. The good case comes last and also shows that the failures left nothing behind.
    const Case cases[] = {
        {"nosuchaudio", "dummy", "Audio driver \"nosuchaudio\" not available"},
        {"dummy", "nosuchvideo", "Video driver \"nosuchvideo\" not available"},
        {"DUMMY", "Dummy", nullptr},
    };
    for (const Case& k : cases) {
        const auto envBefore = environment();
        const bool ok = sdl.Init(&c, k.audio, k.video);
        EXPECT_EQ(environment(), envBefore) << "the process environment changed";
        if (k.error) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(sdl.LastErrMsg(), k.error);
            EXPECT_FALSE(sdlRuns());
            EXPECT_EQ(sdl.ClientCount(), 0u);
        } else {
            ASSERT_TRUE(ok) << sdl.LastErrMsg();
            // Asked for as "Dummy" and "DUMMY", the drivers are reported under SDL's own spelling.
            EXPECT_EQ(sdl.CurrentVideoDriver(), "dummy");
            EXPECT_EQ(sdl.CurrentAudioDriver(), "dummy");
            sdl.Quit(&c);
        }
    }
}

TEST_F(SDLLoaderTest, EmptyNamesLeaveTheChoiceToSdlAndTheUsersEnvironment) {
    // The test environment asks for the dummy drivers; a named choice made
    // earlier must not stick once the names are empty again.
    TSDLLoader& sdl = GetSDLLoader();
    int c = 0;
    ASSERT_TRUE(sdl.Init(&c, "disk", "offscreen")) << sdl.LastErrMsg();
    EXPECT_EQ(sdl.CurrentAudioDriver(), "disk");
    // The only client leaves, so SDL stops and the next Init() has to choose its drivers afresh.
    sdl.Quit(&c);
    ASSERT_TRUE(sdl.Init(&c, "", "")) << sdl.LastErrMsg();
    EXPECT_EQ(sdl.CurrentVideoDriver(), "dummy");
    EXPECT_EQ(sdl.CurrentAudioDriver(), "dummy");
    sdl.Quit(&c);
}

TEST_F(SDLLoaderTest, DriverListsAndVersionFollowTheLibrary) {
    TSDLLoader& sdl = GetSDLLoader();
    EXPECT_EQ(sdl.SDLVersion().major, 2);
    const auto video = sdl.VideoDrivers();
    const auto audio = sdl.AudioDrivers();
    EXPECT_NE(std::find(video.begin(), video.end(), "dummy"), video.end());
    EXPECT_NE(std::find(audio.begin(), audio.end(), "dummy"), audio.end());
    int c = 0;
    ASSERT_TRUE(sdl.Init(&c, "", ""));
    // Unloads while a client is still registered: the client is dropped without a Quit().
    FFLoader().Unload(SDL2);
    EXPECT_EQ(sdl.ClientCount(), 0u);
    EXPECT_TRUE(sdl.VideoDrivers().empty());
    EXPECT_FALSE(sdl.Init(&c, "", ""));
    EXPECT_EQ(sdl.LastErrMsg(), "SDL2 not loaded.");
}

}  // namespace
}  // namespace orivant::media::test
