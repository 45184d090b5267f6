// The options store: values survive into a fresh store (and onto disk at
// once), and a store that cannot read or write gives defaults without harm.
#include "IniFile.h"
#include "RegOption.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QSettings>

#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

using orivant::TRegOption;

namespace {

constexpr const char* kKey = "Software\\Orivant";

TEST(RegOption, SavedValuesAreReadBackByAFreshStore) {
    orivant::test::TempDir dir;
    const auto file = dir / "cfg" / "Orivant" / "Orivant.conf";
    {
        TRegOption writer(file, kKey);
        EXPECT_TRUE(writer.WriteString("AudioDev", "Built-in Audio, Analog Stereo"));
        EXPECT_TRUE(writer.WriteString("Right", "25"));
        EXPECT_TRUE(writer.WriteString("Left", "12"));
        EXPECT_TRUE(writer.WriteString("Name", "دستگاه صدا \"x\" = ; #"));
        EXPECT_TRUE(writer.WriteInteger("Count", -7));
        EXPECT_TRUE(writer.WriteBool("Flag", true));
        EXPECT_TRUE(writer.WriteBool("Off", false));
    }
    TRegOption reader(file, kKey);
    EXPECT_EQ(reader.ReadString("AudioDev", ""), "Built-in Audio, Analog Stereo");
    EXPECT_EQ(reader.ReadInteger("Right", 10), 25);
    EXPECT_EQ(reader.ReadString("Left", "10"), "12");
    EXPECT_EQ(reader.ReadString("Name", ""), "دستگاه صدا \"x\" = ; #");
    EXPECT_EQ(reader.ReadInteger("Count", 0), -7);
    EXPECT_TRUE(reader.ReadBool("Flag", false));
    EXPECT_FALSE(reader.ReadBool("Off", true));
    // Another key is another set of values.
    TRegOption other(file, "Software\\Other");
    EXPECT_EQ(other.ReadString("AudioDev", "none"), "none");

    // Each write reached the disk at once: an independent reader of the file
    // sees the values without the store being destroyed or synced again.
    QSettings independent(QString::fromStdString(file.string()), QSettings::IniFormat);
    EXPECT_EQ(independent.value("Software/Orivant/Right").toString(), "25");
}

TEST(RegOption, AbsentValuesGiveTheDefaults) {
    orivant::test::TempDir dir;
    TRegOption store(dir / "none.conf", kKey);
    EXPECT_EQ(store.ReadString("AudioDev", ""), "");
    EXPECT_EQ(store.ReadString("Right", "10"), "10");
    EXPECT_EQ(store.ReadInteger("Left", 10), 10);
    EXPECT_TRUE(store.ReadBool("x", true));
    EXPECT_FALSE(std::filesystem::exists(dir / "none.conf")) << "reading must not create the file";
}

TEST(RegOption, NonNumbersReadAsIntegersGiveTheDefault) {
    orivant::test::TempDir dir;
    TRegOption store(dir / "o.conf", kKey);
    for (const char* text : {"", "abc", "12s", "1e3", "99999999999", "0x10", "1.5"}) {
        ASSERT_TRUE(store.WriteString("Right", text));
        EXPECT_EQ(store.ReadInteger("Right", 10), 10) << '"' << text << '"';
        EXPECT_TRUE(store.ReadBool("Right", true)) << '"' << text << '"';
    }
    ASSERT_TRUE(store.WriteString("Right", " 15 "));
    EXPECT_EQ(store.ReadInteger("Right", 10), 15);
}

TEST(RegOption, UnusablePathsGiveDefaultsAndFailedWrites) {
    orivant::test::TempDir dir;
    orivant::test::writeFile(dir / "plainfile", "not a folder");
    std::filesystem::create_directories(dir / "a-folder.conf");
    // A file in place of the folder, and a folder in place of the file. (The
    // tests may run as root, so permission bits alone prove nothing.)
    for (const auto& path : {dir / "plainfile" / "Orivant.conf", dir / "a-folder.conf"}) {
        TRegOption store(path, kKey);
        EXPECT_FALSE(store.WriteString("AudioDev", "x")) << path;
        EXPECT_FALSE(store.WriteBool("b", true)) << path;
        EXPECT_EQ(store.ReadString("AudioDev", "default"), "default") << path;
        EXPECT_EQ(store.ReadInteger("Right", 10), 10) << path;
    }
}

// Several values in one write: all of them land, or (on a store that cannot
// be written) none, and what was there before still reads back.
TEST(RegOption, WriteStringsIsAllOrNone) {
    orivant::test::TempDir dir;
    const std::pair<std::string_view, std::string_view> values[] = {
        {"AudioDev", "USB, Analog"}, {"Right", "30"}, {"Left", "45"}};
    {
        TRegOption store(dir / "ok" / "Orivant.conf", kKey);
        ASSERT_TRUE(store.WriteString("Right", "15"));
        EXPECT_TRUE(store.WriteStrings(values));
        TRegOption fresh(dir / "ok" / "Orivant.conf", kKey);
        EXPECT_EQ(fresh.ReadString("AudioDev", ""), "USB, Analog");
        EXPECT_EQ(fresh.ReadString("Right", ""), "30");
        EXPECT_EQ(fresh.ReadString("Left", ""), "45");
    }
    orivant::test::writeFile(dir / "plainfile", "not a folder");
    std::filesystem::create_directories(dir / "a-folder.conf");
    for (const auto& path : {dir / "plainfile" / "Orivant.conf", dir / "a-folder.conf"}) {
        TRegOption store(path, kKey);
        EXPECT_FALSE(store.WriteStrings(values)) << path;
        for (const auto& [name, data] : values) EXPECT_EQ(store.ReadString(name, "absent"), "absent") << path;
    }
}

TEST(RegOption, GarbageFileGivesDefaults) {
    orivant::test::TempDir dir;
    std::string junk(4096, '\0');
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>((i * 7919) & 0xFF);
    orivant::test::writeFile(dir / "junk.conf", junk);
    TRegOption store(dir / "junk.conf", kKey);
    EXPECT_EQ(store.ReadString("AudioDev", "d"), "d");
    EXPECT_EQ(store.ReadInteger("Right", 10), 10);
}

TEST(RegOption, DefaultFileFollowsXdgConfigHome) {
    orivant::test::TempDir dir;
    const char* old = std::getenv("XDG_CONFIG_HOME");
    std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    EXPECT_EQ(TRegOption::defaultFile(), dir / "Orivant" / "Orivant.conf");
    TRegOption store(kKey);
    EXPECT_TRUE(store.WriteString("Left", "30"));
    EXPECT_TRUE(std::filesystem::exists(dir / "Orivant" / "Orivant.conf"));
    if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
}

// A configuration folder whose name is not UTF-8 (a home named in
// Latin-1): the values are kept in the file at those very bytes, and read
// back from there.
TEST(RegOption, FolderWhoseNameIsNotUtf8KeepsTheValuesThere) {
    orivant::test::TempDir dir;
    const auto folder = dir / "caf\xe9" / "Orivant";
    const auto file = folder / "Orivant.conf";
    {
        TRegOption writer(file, kKey);
        EXPECT_TRUE(writer.WriteStrings(std::vector<std::pair<std::string_view, std::string_view>>{
            {"Right", "25"}, {"Left", "30"}}));
    }
    EXPECT_NE(orivant::test::readFile(file).find("Right=25"), std::string::npos);
    EXPECT_EQ(std::vector<std::filesystem::path>(std::filesystem::directory_iterator(dir.path()), {}),
              std::vector<std::filesystem::path>{dir / "caf\xe9"});
    TRegOption reader(file, kKey);
    EXPECT_EQ(reader.ReadString("Left", "10"), "30");

    // And as the default store, under such a configuration home.
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", (dir / "caf\xe9").c_str(), 1);
    EXPECT_EQ(TRegOption::defaultFile(), file);
    EXPECT_EQ(TRegOption(kKey).ReadInteger("Right", 10), 25);
    if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
}

TEST(RegOption, TextToIntegerTable) {
    struct Case { const char* text; int expected; };
    const Case cases[] = {{"10", 10}, {"0", 0}, {"-5", -5}, {"+7", 7}, {" 12 ", 12}, {"", 99},
                          {"-", 99}, {"12a", 99}, {"a12", 99}, {"2147483647", 2147483647},
                          {"2147483648", 99}, {"1 2", 99}, {"١٢", 99}};
    for (const auto& c : cases) EXPECT_EQ(orivant::textToIntDef(c.text, 99), c.expected) << '"' << c.text << '"';
}

}  // namespace
