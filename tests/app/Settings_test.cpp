// The settings window and the options it keeps: what it shows from the
// store, what saving writes, that a fresh process reads it back, and that
// an unreadable store gives the defaults.
#include "AppControl.h"
#include "AppTestSupport.h"
#include "RegOption.h"
#include "ShellTexts.h"
#include "U_Settings.h"

#include <QComboBox>
#include <QPushButton>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include <unistd.h>

namespace orivant::app {
namespace {

namespace fs = std::filesystem;
using orivant::test::TempDir;

// Runs the probe with its own XDG config folder; its stdout.
orivant::test::CommandResult probe(const fs::path& configHome, const TempDir& dir) {
    // The env command sets these variables for the child process alone, so the test's own
    // environment is left as it was. The caller chooses the config folder; data goes under the
    // test's temporary folder.
    return orivant::test::run({"env", "XDG_CONFIG_HOME=" + configHome.string(),
                               "XDG_DATA_HOME=" + (dir / "data").string(),
                               "XDG_RUNTIME_DIR=" + test::TestHome().string() + "/run", SHELL_PROBE});
}

// Clears the recorded messages on both sides of a test. The tests compare test::Messages() as a
// whole list, so one message left over from an earlier test would fail the next.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { test::ClearRecords(); }
    void TearDown() override { test::ClearRecords(); }
    TempDir dir_;
};

// One window is shown three times over a changing store, so each FormShow must read the options
// again and not keep its earlier choices.
TEST_F(SettingsTest, ShowsStoredChoices) {
    test::TStandInPlayer player;
    player.Devices = {"Speakers", "Headphones"};
    TRegOption options(dir_ / "o.conf", "Software\\Orivant");
    TF_Settings settings(options, player);

    settings.FormShow();  // nothing stored
    EXPECT_EQ(settings.Com_AudioDevice->currentText(), QStringLiteral("Speakers"));
    EXPECT_EQ(settings.Com_R->currentText(), QStringLiteral("10"));
    EXPECT_EQ(settings.Com_L->currentText(), QStringLiteral("10"));

    options.WriteString("AudioDev", "Headphones");
    // A stored step outside the list leaves the box with no selection (index -1). It does not fall
    // back to 10, as a missing value does.
    options.WriteString("Right", "12");  // not offered
    options.WriteString("Left", "45");
    settings.FormShow();
    EXPECT_EQ(settings.Com_AudioDevice->currentText(), QStringLiteral("Headphones"));
    EXPECT_EQ(settings.Com_R->currentIndex(), -1);
    EXPECT_EQ(settings.Com_L->currentText(), QStringLiteral("45"));

    // A stored device that the player no longer lists falls back to the first one, unlike a step
    // that is not offered.
    options.WriteString("AudioDev", "Gone");
    settings.FormShow();
    EXPECT_EQ(settings.Com_AudioDevice->currentText(), QStringLiteral("Speakers"));
}

TEST_F(SettingsTest, WithoutAudioDeviceNothingIsSaved) {
    // Devices is not filled here, so there is no audio device to choose when the button is
    // clicked.
    test::TStandInPlayer player;
    TRegOption options(dir_ / "o.conf", "Software\\Orivant");
    TF_Settings settings(options, player);
    settings.FormShow();
    settings.Com_R->setCurrentText(QStringLiteral("30"));
    settings.BitBtn1->click();
    // "none" is the fallback passed to ReadString, so getting it back shows that the chosen 30 was
    // not written. The click is also silent: no message and no request to end.
    EXPECT_EQ(options.ReadString("Right", "none"), "none");
    EXPECT_TRUE(test::Messages().empty());
    EXPECT_FALSE(TerminationRequested());
}

TEST_F(SettingsTest, SavedSettingsAreReadBackByAFreshProcess) {
    const fs::path config = dir_ / "config";
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    test::TStandInPlayer player;
    // The second name holds characters outside ASCII, so it must survive the combo box, the store
    // and the probe's output unchanged.
    player.Devices = {"Speakers", "USB Audio «۲»"};
    // This constructor takes no path and finds its file through XDG_CONFIG_HOME, so it must run
    // between the two setenv calls. The check of File() below shows that the path stays fixed
    // after the variable is put back.
    TRegOption options("Software\\Orivant");
    ::setenv("XDG_CONFIG_HOME", (test::TestHome() / "config").c_str(), 1);
    ASSERT_EQ(options.File(), config / "Orivant" / "Orivant.conf");

    TF_Settings settings(options, player);
    settings.FormShow();
    // The second device and the steps 30 and 100 all differ from what an empty store shows (first
    // device, 10 and 10), so defaults cannot pass for saved values.
    settings.Com_AudioDevice->setCurrentIndex(1);
    settings.Com_R->setCurrentText(QStringLiteral("30"));
    settings.Com_L->setCurrentText(QStringLiteral("100"));
    settings.BitBtn1->click();
    EXPECT_EQ(player.Device, "USB Audio «۲»");
    EXPECT_EQ(test::Messages(), std::vector<std::string>{std::string(texts::SettingsSavedMessage)});
    EXPECT_TRUE(TerminationRequested()) << "saving ends the program";

    // The options object is still alive here, so the values must have reached the file during the
    // click and not in a destructor.
    auto r = probe(config, dir_);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Right=30 Left=100 AudioDev=USB Audio «۲»\n");
}

// Saving into a store that cannot be written: the window says it failed,
// the player keeps its device, the program goes on, and every value still
// reads what it read before, in this process and in a fresh one.
TEST_F(SettingsTest, StoreThatCannotBeWrittenIsToldAndNothingChanges) {
    // An empty map means nothing readable is stored: direct reads must then give their fallback,
    // and the probe must print its defaults.
    struct Case {
        std::string name;
        fs::path config;                       // the XDG config folder
        std::map<std::string, std::string> stored;  // what it holds before
    };
    // With a regular file named "blocked", no Orivant folder can be created below it.
    orivant::test::writeFile(dir_ / "blocked", "x");
    // The last path component is created as a folder too, so Orivant.conf exists but cannot be
    // opened for writing as a file.
    fs::create_directories(dir_ / "dirs" / "Orivant" / "Orivant.conf");
    std::vector<Case> cases = {
        {"a file where the folder should be", dir_ / "blocked", {}},
        {"a folder where the file should be", dir_ / "dirs", {}},
    };
    // Permissions bind everyone but the superuser.
    if (::geteuid() != 0) {
        const fs::path readOnly = dir_ / "ro-file";
        // The values are seeded while the file is still writable, and its write permission is
        // taken away afterwards.
        TRegOption seed(readOnly / "Orivant" / "Orivant.conf", "Software\\Orivant");
        ASSERT_TRUE(seed.WriteString("AudioDev", "Speakers"));
        ASSERT_TRUE(seed.WriteString("Right", "15"));
        ASSERT_TRUE(seed.WriteString("Left", "20"));
        fs::permissions(seed.File(), fs::perms::owner_read);
        cases.push_back({"a read-only file", readOnly, {{"AudioDev", "Speakers"}, {"Right", "15"}, {"Left", "20"}}});
        fs::create_directories(dir_ / "ro-folder" / "Orivant");
        // Read and execute let the folder be listed and entered, but no new file can be created in
        // it.
        fs::permissions(dir_ / "ro-folder" / "Orivant", fs::perms::owner_read | fs::perms::owner_exec);
        cases.push_back({"a read-only folder", dir_ / "ro-folder", {}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ClearRecords();
        const fs::path file = c.config / "Orivant" / "Orivant.conf";
        // Stays empty where there is no regular file; the comparison of contents below is skipped
        // for those cases.
        const std::string before = fs::is_regular_file(file) ? orivant::test::readFile(file) : std::string();
        test::TStandInPlayer player;
        player.Devices = {"Speakers", "Headphones"};
        // The player starts on the first device and the window picks the second, so a device
        // applied despite the failed save would show up.
        player.Device = "Speakers";
        TRegOption options(file, "Software\\Orivant");
        TF_Settings settings(options, player);
        settings.FormShow();
        settings.Com_AudioDevice->setCurrentIndex(1);
        settings.Com_R->setCurrentText(QStringLiteral("30"));
        settings.Com_L->setCurrentText(QStringLiteral("45"));
        settings.BitBtn1->click();

        EXPECT_EQ(test::Messages(), std::vector<std::string>{std::string(texts::SettingsNotSavedMessage)});
        EXPECT_FALSE(TerminationRequested()) << "the program goes on";
        EXPECT_EQ(player.Device, "Speakers");
        // Uses the same word, "absent", as the ReadString fallback below, so a value missing from
        // both the map and the store compares equal.
        auto stored = [&](const std::string& name) {
            const auto it = c.stored.find(name);
            return it == c.stored.end() ? std::string("absent") : it->second;
        };
        // A second object on the same file, so the check does not rest on what the first one holds
        // in memory.
        TRegOption again(file, "Software\\Orivant");
        for (const char* name : {"AudioDev", "Right", "Left"})
            EXPECT_EQ(again.ReadString(name, "absent"), stored(name)) << name;
        // Comparing the whole content also catches a partial write that the three reads would not
        // notice.
        if (fs::is_regular_file(file)) EXPECT_EQ(orivant::test::readFile(file), before);
        auto r = probe(c.config, dir_);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The read-only file must give "Right=15 Left=20 AudioDev=Speakers"; the cases with an
        // empty map give "Right=10 Left=10 AudioDev=".
        EXPECT_EQ(r.out, "Right=" + (c.stored.empty() ? std::string("10") : stored("Right")) +
                             " Left=" + (c.stored.empty() ? std::string("10") : stored("Left")) +
                             " AudioDev=" + (c.stored.empty() ? std::string() : stored("AudioDev")) + "\n");
    }
    test::ClearRecords();
}

TEST_F(SettingsTest, UnreadableStoreGivesTheDefaults) {
    // A file where the folder should be, and a folder where the file should be.
    orivant::test::writeFile(dir_ / "blocked", "x");
    fs::create_directories(dir_ / "dirs" / "Orivant" / "Orivant.conf");
    for (const fs::path& config : {dir_ / "blocked", dir_ / "dirs"}) {
        SCOPED_TRACE(config.string());
        TRegOption options(config / "Orivant" / "Orivant.conf", "Software\\Orivant");
        EXPECT_EQ(options.ReadString("Right", "10"), "10");
        // A failed write is reported through the return value, which the test relies on here.
        EXPECT_FALSE(options.WriteString("Right", "20"));
        auto r = probe(config, dir_);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "Right=10 Left=10 AudioDev=\n");
    }
    // Stored values that are no numbers count as 10 as well.
    const fs::path config = dir_ / "words";
    TRegOption words(config / "Orivant" / "Orivant.conf", "Software\\Orivant");
    ASSERT_TRUE(words.WriteString("Right", "12"));
    // The word is stored without complaint, as values are plain text; it is the reader that turns
    // it into 10. Right keeps its 12 beside it, so one bad value does not reset the other, and the
    // main window accepts a step that the settings list does not offer.
    ASSERT_TRUE(words.WriteString("Left", "ten"));
    auto r = probe(config, dir_);
    EXPECT_EQ(r.out, "Right=12 Left=10 AudioDev=\n");
}

}  // namespace
}  // namespace orivant::app
