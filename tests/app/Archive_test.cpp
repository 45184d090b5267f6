// The course archive: what the list shows and in which order, opening and
// deleting entries, and copies that never lose a course.
#include "ControlsFixture.h"

#include "CourseArchive.h"
#include "QtText.h"
#include "ShellTexts.h"

#include <QListWidget>
#include <QMimeData>
#include <QMenu>

#include <cstdlib>
#include <random>

namespace orivant::app {
namespace {

namespace fs = std::filesystem;
using orivant::test::readFile;
using orivant::test::writeFile;
using ArchiveTest = test::ControlsTest;

std::vector<std::string> Shown(const QListWidget& list) {
    std::vector<std::string> names;
    for (int i = 0; i < list.count(); ++i) names.push_back(list.item(i)->text().toStdString());
    return names;
}

std::string RandomBytes(std::size_t n) {
    std::mt19937 gen(7);
    std::string s(n, '\0');
    for (char& c : s) c = char(gen() & 0xFF);
    return s;
}

bool IdenticalByCmp(const fs::path& a, const fs::path& b) {
    const std::string command = "cmp -s '" + a.string() + "' '" + b.string() + "'";
    return std::system(command.c_str()) == 0;
}

TEST_F(ArchiveTest, ListIsSortedIgnoringCaseAndKeepsRealFileNames) {
    const fs::path archive = dir_ / "Archive";
    fs::create_directories(archive / "folder.ovt");
    for (const char* name : {"b.ovt", "A.OVT", "c.Ovt", "a2.ovt", "a.b.ovt", "notes.txt", "ovt"})
        writeFile(archive / name, test::CourseBytes(name, '0', "X"));
    window_->AddArchiveList();
    EXPECT_EQ(Shown(*window_->ListBox_List), (std::vector<std::string>{"A", "a.b", "a2", "b", "c"}));
    EXPECT_EQ(window_->ListBox_List->currentRow(), 0);
    EXPECT_EQ(window_->ArchiveFileOf(0), archive / "A.OVT");
    EXPECT_EQ(window_->ArchiveFileOf(1), archive / "a.b.ovt");
    EXPECT_EQ(window_->ArchiveFileOf(4), archive / "c.Ovt");

    // Each opens as itself.
    for (int row : {0, 1}) {
        window_->ListBox_List->setCurrentRow(row);
        window_->ListBox_ListDblClick();
        EXPECT_EQ(window_->OpeningCourseFile(), window_->ArchiveFileOf(row).string());
        player_->ReportOpen();
        EXPECT_EQ(window_->CurrentCourseFile, window_->ArchiveFileOf(row).string());
    }

    fs::remove_all(archive);
    window_->AddArchiveList();
    EXPECT_EQ(window_->ListBox_List->count(), 0);
    EXPECT_EQ(window_->ListBox_List->currentRow(), -1);
}

// A name whose bytes are not UTF-8 (Latin-1 "café"): shown decoded, and
// opened and deleted as the very file it is. Beside it lies the file the
// name decoded and encoded again would name.
TEST_F(ArchiveTest, NameThatIsNotUtf8OpensAndDeletesItsOwnFile) {
    const fs::path archive = dir_ / "Archive";
    const fs::path latin = archive / "caf\xe9.ovt";
    const fs::path lookalike = archive / "caf\xef\xbf\xbd.ovt";  // "caf" U+FFFD
    writeFile(latin, test::CourseBytes("latin", '0', "L"));
    window_->AddArchiveList();
    ASSERT_EQ(window_->ListBox_List->count(), 1);
    EXPECT_EQ(window_->ListBox_List->item(0)->text(), QStringLiteral("caf\uFFFD"));
    EXPECT_EQ(window_->ArchiveFileOf(0), latin);

    writeFile(lookalike, test::CourseBytes("lookalike", '0', "U"));
    window_->AddArchiveList();
    ASSERT_EQ(window_->ListBox_List->count(), 2);
    const int row = window_->ArchiveFileOf(0) == latin ? 0 : 1;
    window_->ListBox_List->setCurrentRow(row);
    window_->ListBox_ListDblClick();
    EXPECT_EQ(window_->OpeningCourseFile(), latin.string());
    ASSERT_TRUE(window_->CourseStreamOpen());
    player_->ReportOpen();
    EXPECT_EQ(window_->CurrentCourseFile, latin.string());

    window_->StopPlayback();
    window_->ListBox_List->setCurrentRow(row);
    window_->N1Click();
    EXPECT_FALSE(fs::exists(latin));
    EXPECT_TRUE(fs::exists(lookalike));
    window_->AddArchiveList();
    ASSERT_EQ(window_->ListBox_List->count(), 1);
    EXPECT_EQ(window_->ArchiveFileOf(0), lookalike);
}

// A course whose name is not UTF-8 (Latin-1 "café") opens as itself
// whichever way it comes: dropped (URLs carry the name's bytes
// percent-encoded), handed over by a later start, on the command line, or
// chosen in the open dialog (which answers with text).
TEST_F(ArchiveTest, CourseWhoseNameIsNotUtf8OpensAsItselfWhicheverWayItComes) {
    const fs::path latin = dir_ / "caf\xe9" / "caf\xe9.ovt";
    fs::create_directories(latin.parent_path());
    writeFile(latin, test::CourseBytes("latin", '0', "L"));
    const fs::path persian = dir_ / "\xd8\xaf\xd9\x88\xd8\xb1\xd9\x87 1.ovt";
    writeFile(persian, test::CourseBytes("persian", '0', "P"));
    for (const fs::path& course : {latin, persian}) {
        SCOPED_TRACE(course.string());
        QMimeData data;
        data.setData(QStringLiteral("text/uri-list"),
                     "file://" + QByteArray::fromStdString(course.string()).toPercentEncoding("/") + "\r\n");
        const std::vector<std::string> names = DroppedFileNames(data);
        EXPECT_EQ(names, std::vector<std::string>{course.string()});
        const std::function<void()> ways[] = {
            [&] { window_->HandleDropFiles(names); },
            [&] { window_->WMCopyData(QByteArray::fromStdString(course.string())); },
            [&] { window_->OpenCourseFile(FileNameFromText(QString::fromStdString(course.string()))); },
        };
        for (const auto& way : ways) {
            window_->StopPlayback();
            way();
            EXPECT_EQ(window_->OpeningCourseFile(), course.string());
            EXPECT_TRUE(window_->CourseStreamOpen());
        }
        TF_MainPlayer started(std::make_unique<test::TStandInPlayer>(), course.string());
        started.Timer_ParamTimer();
        EXPECT_EQ(started.OpeningCourseFile(), course.string());
    }
    // The dialog's text stands for the one name that shows as it; two that
    // show alike stand for neither.
    EXPECT_EQ(FileNameFromText(QString::fromStdString(latin.string())), latin.string());
    writeFile(dir_ / "caf\xe9" / "caf\xe8.ovt", "another");
    const QString shown = QString::fromStdString(latin.string());
    EXPECT_EQ(FileNameFromText(shown), shown.toStdString());
}

// The open dialog answers with text, and names that are not UTF-8 show with
// U+FFFD in place of their bad bytes, as does a name holding that character.
// The one name that shows as the answer opens; names that show alike are
// refused with a box that names the file, and none opens in place of
// another.
TEST_F(ArchiveTest, DialogAnswerOpensTheOneFileThatShowsAsItOrNamesTheClash) {
    const std::string latin = "caf\xe9.ovt", grave = "caf\xe8.ovt", literal = "caf\xef\xbf\xbd.ovt";
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::string opens;  // empty: refused
    };
    const Case cases[] = {
        {"a Latin-1 name alone", {latin}, latin},
        {"a name holding U+FFFD alone", {literal}, literal},
        {"two Latin-1 names", {latin, grave}, ""},
        {"a Latin-1 name and one holding U+FFFD", {latin, literal}, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir_ / ("d" + std::to_string(n++));
        fs::create_directories(folder);
        for (const std::string& file : c.files) writeFile(folder / file, test::CourseBytes(file, '0', "C"));
        const QString answer = QString::fromStdString((folder / c.files.front()).string());
        test::ClearRecords();
        const std::size_t opens = player_->OpenedURLs.size();
        const std::string before = window_->OpeningCourseFile();
        window_->OpenChosenFile(answer);
        if (!c.opens.empty()) {
            EXPECT_EQ(window_->OpeningCourseFile(), (folder / c.opens).string());
            EXPECT_TRUE(test::Messages().empty());
            continue;
        }
        EXPECT_EQ(player_->OpenedURLs.size(), opens);
        EXPECT_EQ(window_->OpeningCourseFile(), before);
        EXPECT_EQ(test::Messages(), std::vector<std::string>{fromView(texts::CourseNameNotDistinctMessage)
                                                                 .arg(QStringLiteral("caf\uFFFD.ovt"))
                                                                 .toStdString()});
        EXPECT_EQ(FileNamesShownAs(answer).size(), 2u);
    }
    // Gone meanwhile: told so.
    test::ClearRecords();
    window_->OpenChosenFile(QString::fromStdString((dir_ / "gone" / latin).string()));
    EXPECT_EQ(test::Messages(), std::vector<std::string>{std::string(texts::NoSuchFileMessage)});
}

TEST_F(ArchiveTest, AddFileCopiesTheCourseByteForByte) {
    fs::create_directories(dir_ / "in");
    const fs::path source = dir_ / "in" / "big course.ovt";
    writeFile(source, test::CourseBytes(RandomBytes(3 << 20), '0', "BIG"));
    window_->WMCopyData(QByteArray::fromStdString("/addfile:" + source.string()));
    EXPECT_EQ(test::Messages(), std::vector<std::string>{std::string(texts::ArchivedMessage)});
    const fs::path copy = dir_ / "Archive" / "big course.ovt";
    EXPECT_TRUE(IdenticalByCmp(source, copy));
    EXPECT_EQ(Shown(*window_->ListBox_List), std::vector<std::string>{"big course"});
    // No half copies are left behind.
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir_ / "Archive")) files += e.is_regular_file();
    EXPECT_EQ(files, 1);

    // Adding it again, changed, keeps one entry with the new bytes.
    writeFile(source, test::CourseBytes("second", '0', "BIG"));
    window_->WMCopyData(QByteArray::fromStdString("/addfile:" + source.string()));
    EXPECT_TRUE(IdenticalByCmp(source, copy));
    EXPECT_EQ(Shown(*window_->ListBox_List), std::vector<std::string>{"big course"});
}

TEST_F(ArchiveTest, AddingTheArchivedFileItselfKeepsIt) {
    const fs::path archived = dir_ / "Archive" / "kept.ovt";
    const std::string bytes = test::CourseBytes(RandomBytes(100000), '0', "K");
    writeFile(archived, bytes);
    EXPECT_TRUE(CopyIntoArchive(archived, dir_ / "Archive"));
    EXPECT_EQ(readFile(archived), bytes);
    // Through another spelling of the same folder as well.
    window_->WMCopyData(QByteArray::fromStdString("/addfile:" + (dir_ / "Archive" / "." / "kept.ovt").string()));
    EXPECT_EQ(readFile(archived), bytes);
    EXPECT_EQ(Shown(*window_->ListBox_List), std::vector<std::string>{"kept"});
}

TEST_F(ArchiveTest, AFailedCopyIsToldAndShowsNoSuccess) {
    const std::vector<std::string> failed{std::string(texts::ArchiveFailedMessage)};
    // Nothing to copy, a folder, and an archive that is not a folder.
    window_->WMCopyData(QByteArray::fromStdString("/addfile:" + (dir_ / "missing.ovt").string()));
    EXPECT_EQ(test::Messages(), failed);
    test::Messages().clear();
    fs::create_directories(dir_ / "dir.ovt");
    window_->WMCopyData(QByteArray::fromStdString("/addfile:" + (dir_ / "dir.ovt").string()));
    EXPECT_EQ(test::Messages(), failed);
    test::Messages().clear();

    orivant::test::TempDir other;
    writeFile(other / "Archive", "not a folder");
    window_->AppFolder = other.path();
    window_->ArchiveFolder = other / "Archive";
    window_->WMCopyData(QByteArray::fromStdString("/addfile:" + course_.string()));
    EXPECT_EQ(test::Messages(), failed);
    EXPECT_EQ(window_->ListBox_List->count(), 0);
}

// Course names run long: 120 Persian letters are 240 bytes, and a name of
// up to the file system's limit of 255 bytes is archived like any other,
// with no temporary file left beside it.
TEST_F(ArchiveTest, CoursesWithNamesUpToTheNameLimitAreArchived) {
    std::string persian120;
    for (int i = 0; i < 120; ++i) persian120 += "\xd8\xa2";  // alef with madda, 2 bytes
    const std::vector<std::string> names = {persian120 + ".ovt", std::string(240, 'a') + ".ovt",
                                            std::string(251, 'b') + ".ovt"};
    fs::create_directories(dir_ / "in");
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        test::Messages().clear();
        const fs::path source = dir_ / "in" / name;
        writeFile(source, test::CourseBytes(RandomBytes(70000), '0', "LONG"));
        window_->WMCopyData(QByteArray::fromStdString("/addfile:" + source.string()));
        EXPECT_EQ(test::Messages(), std::vector<std::string>{std::string(texts::ArchivedMessage)});
        EXPECT_TRUE(IdenticalByCmp(source, dir_ / "Archive" / name));
    }
    EXPECT_EQ(window_->ListBox_List->count(), int(names.size()));
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir_ / "Archive")) files += e.is_regular_file();
    EXPECT_EQ(files, int(names.size()));
}

TEST_F(ArchiveTest, DeletingThePlayingCourseKeepsPlaybackRunning) {
    const fs::path archived = dir_ / "Archive" / "playing.ovt";
    const std::string bytes = test::CourseBytes(std::string(5000, 'p'), '0', "P");
    writeFile(archived, bytes);
    writeFile(dir_ / "Archive" / "other.ovt", test::CourseBytes("o", '0', "O"));
    window_->AddArchiveList();
    ASSERT_EQ(Shown(*window_->ListBox_List), (std::vector<std::string>{"other", "playing"}));
    window_->ListBox_List->setCurrentRow(1);
    window_->ListBox_ListDblClick();
    ASSERT_TRUE(connection_);
    player_->ReportOpen();
    const int stops = player_->StopCount;

    window_->ListBox_List->setCurrentRow(1);
    QAction* n1 = window_->Pop_Del_List_Archive->findChild<QAction*>(QStringLiteral("N1"));
    ASSERT_NE(n1, nullptr);
    EXPECT_EQ(n1->text().toStdString(), texts::DeleteFromArchiveCaption);
    n1->trigger();
    EXPECT_FALSE(fs::exists(archived));
    EXPECT_EQ(Shown(*window_->ListBox_List), std::vector<std::string>{"other"});
    EXPECT_EQ(player_->StopCount, stops);
    EXPECT_EQ(window_->PlayStateText, QStringLiteral("Play"));
    // The open course still reads from start to end.
    ASSERT_EQ(media::MemorySeek(*connection_, 0, 0), 0);
    std::string served;
    std::vector<std::byte> chunk(1000);
    for (int n; (n = media::MemoryRead(*connection_, chunk)) > 0;)
        served.append(reinterpret_cast<const char*>(chunk.data()), std::size_t(n));
    EXPECT_EQ(served, bytes);

    // Without a selection the menu does nothing.
    window_->ListBox_List->setCurrentRow(-1);
    window_->N1Click();
    EXPECT_EQ(window_->ListBox_List->count(), 1);
}

TEST_F(ArchiveTest, OpeningAnEntryWhoseFileWentStopsAndDoesNothingElse) {
    writeFile(dir_ / "Archive" / "gone.ovt", test::CourseBytes("g", '0', "G"));
    window_->AddArchiveList();
    Play(course_, 60'000'000);
    fs::remove(dir_ / "Archive" / "gone.ovt");
    const auto opened = player_->OpenedURLs.size();
    const int stops = player_->StopCount;
    window_->ListBox_List->setCurrentRow(0);
    window_->ListBox_ListDblClick();
    EXPECT_EQ(player_->StopCount, stops + 1);
    EXPECT_EQ(player_->OpenedURLs.size(), opened);
    EXPECT_EQ(window_->PlayStateText, QStringLiteral("Puss"));
}

}  // namespace
}  // namespace orivant::app

namespace orivant::app {
namespace {

// The archive is the user's own, in their data folder, wherever the
// program lives; an archive copy lands there.
TEST(ArchivePlace, TheArchiveLivesInTheUsersDataFolder) {
    test::ClearRecords();
    TF_MainPlayer window(std::make_unique<test::TStandInPlayer>());
    const fs::path expected = test::TestHome() / "data" / "Orivant" / "Archive";
    EXPECT_EQ(window.ArchiveFolder, expected);
    EXPECT_NE(window.ArchiveFolder.parent_path().parent_path(), window.AppFolder);
    window.show();
    EXPECT_TRUE(fs::is_directory(expected));
    orivant::test::TempDir dir;
    const fs::path course = dir / "mine.ovt";
    writeFile(course, test::CourseBytes("m", '0', "M"));
    window.WMCopyData(QByteArray::fromStdString("/addfile:" + course.string()));
    EXPECT_TRUE(fs::exists(expected / "mine.ovt"));
    EXPECT_EQ(window.ListBox_List->findItems(QStringLiteral("mine"), Qt::MatchExactly).size(), 1);
    fs::remove(expected / "mine.ovt");
    test::ClearRecords();
}

}  // namespace
}  // namespace orivant::app
