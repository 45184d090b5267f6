// Options a player hands to the media libraries: which names and values are
// taken, which are refused and why, and option lists with stray words.

#include "FFPlay.h"

#include "ClipFixture.h"
#include "EngineFixture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace orivant::media::test {
namespace {

std::string Entry(AVDictionary* dict, const char* key) {
    const AVDictionaryEntry* e = av_dict_get(dict, key, nullptr, 0);
    return e ? e->value : "<none>";
}

class PlayerOptionsTest : public EngineTest {};

// Options given before an open serve that open only: the next file, opened
// while the first still plays, gets none of them.
TEST_F(PlayerOptionsTest, OptionsServeOneOpenOnly) {
    ORIVANT_REQUIRE_TOOL("ffmpeg");
    orivant::test::TempDir dir;
    const std::string clip = MakeVideoOnlyClip(dir.path(), "2").string();
    ASSERT_FALSE(::testing::Test::HasFailure());

    TFFPlayer player;
    ASSERT_TRUE(player.opt_default("probesize", "123456"));
    ASSERT_TRUE(player.opt_default("sws_flags", "neighbor"));
    ASSERT_TRUE(player.Open(clip, nullptr, true)) << player.LastErrMsg();
    ASSERT_NE(player.FAVFormatContext.load(), nullptr);
    EXPECT_EQ(player.FAVFormatContext.load()->probesize, 123456);
    // The store is empty again (the scaler's default only).
    EXPECT_EQ(Entry(player.FOptions.format_opts(), "probesize"), "<none>");
    EXPECT_EQ(Entry(player.FOptions.sws_dict(), "flags"), "bicubic");
    EXPECT_EQ(Entry(player.FOptions.sws_dict(), "sws_flags"), "<none>");

    ASSERT_TRUE(player.Open(clip, nullptr, true)) << player.LastErrMsg();
    ASSERT_NE(player.FAVFormatContext.load(), nullptr);
    EXPECT_EQ(player.FAVFormatContext.load()->probesize, 5000000) << "an option of the previous open was applied";
    player.Stop(true);
}

TEST_F(PlayerOptionsTest, OneOptionIsTakenOrRefusedWithItsReason) {
    struct Case {
        const char* name;
        const char* value;
        bool accepted;
        const char* error;  // start of LastErrMsg when refused
    };
    const std::vector<Case> cases = {
        {"threads", "1", true, ""},            // codec option
        {"probesize", "5000000", true, ""},    // format option
        {"vb", "2000000", true, ""},           // codec option b through the video prefix
        {"sws_flags", "bilinear", true, ""},   // scaler option
        {"no_such_option", "1", false, "Option not found"},
        {"srcw", "10", false, "Directly using swscale dimensions/format options is not supported"},
        {"not_an_option_either", "x", false, "Option not found"},
    };
    TFFPlayer player;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player.SetLastErrMsg("");
        EXPECT_EQ(player.opt_default(c.name, c.value), c.accepted);
        EXPECT_EQ(player.LastErrMsg().rfind(c.error, 0), 0u) << player.LastErrMsg();
    }
    EXPECT_EQ(Entry(player.FOptions.codec_opts(), "threads"), "1");
    EXPECT_EQ(Entry(player.FOptions.format_opts(), "probesize"), "5000000");
    EXPECT_EQ(Entry(player.FOptions.codec_opts(), "vb"), "2000000");
}

TEST_F(PlayerOptionsTest, OptionListsApplyEveryPairAndSkipStrayWords) {
    struct Case {
        const char* text;
        bool result;
        const char* threads;    // codec "threads" afterwards
        const char* probesize;  // format "probesize" afterwards
    };
    const std::vector<Case> cases = {
        {"", true, "<none>", "<none>"},
        {"-threads 2 -probesize 32", true, "2", "32"},
        {"stray -threads 3", true, "3", "<none>"},                  // a word without a dash is skipped
        {"-threads 4 - -probesize 64", true, "4", "64"},            // so is a lone dash
        {"-no_such 1 -threads 5 -probesize 99", false, "5", "99"},  // a refusal does not stop the rest
        {"-threads \"6\" -probesize", false, "6", "<none>"},        // a name without value is refused
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TFFPlayer player;
        EXPECT_EQ(player.DefaultOptions(c.text), c.result);
        EXPECT_EQ(Entry(player.FOptions.codec_opts(), "threads"), c.threads);
        EXPECT_EQ(Entry(player.FOptions.format_opts(), "probesize"), c.probesize);
    }
}

TEST_F(PlayerOptionsTest, NothingIsTakenWithoutTheLibraries) {
    ResetLoader();
    TFFPlayer player;
    EXPECT_FALSE(player.opt_default("threads", "1"));
    EXPECT_EQ(player.LastErrMsg(), "FFmpeg libraries not loaded.");
}

}  // namespace
}  // namespace orivant::media::test
