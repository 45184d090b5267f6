#pragma once
// The main window: start-up wiring of the media engine, the course intake
// (command line, a second instance, drag and drop, the open dialog), the
// memory-access handlers that serve a video course to the player, and the
// PDF reader hand-off.

#include "CourseFile.h"
#include "CoursePlayer.h"

#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

class QLabel;
class QListWidget;
class QTimer;
class QToolButton;

namespace orivant {
class TRegOption;
namespace media {
class TMemoryAccessAdapter;
class TCustomEventStream;
}  // namespace media
}  // namespace orivant

namespace orivant::app {

class TF_PDf;
class TF_Settings;

// Every read of the player passes through one staging buffer of this size.
inline constexpr std::size_t ReadStagingSize = std::size_t(64) << 20;

class TF_MainPlayer : public QWidget {
public:
    // ACommandLineArgument: the program's first argument, as raw bytes.
    TF_MainPlayer(std::unique_ptr<TCoursePlayer> APlayer, std::string ACommandLineArgument = {});
    ~TF_MainPlayer() override;

    // Ends the program at once (exit code 0) after detaching the engine's
    // events; the PDF reader window calls it when it closes.
    void Close();

    // Course intake.
    void Timer_ParamTimer();
    // A second instance's argument, raw bytes.
    void WMCopyData(const QByteArray& AText);
    // Dropped files, in order; only existing files are taken.
    void HandleDropFiles(const QStringList& AFiles);
    void OpenDroppedFile(const std::string& AName);
    // The open dialog (Ctrl+O).
    void OpenDialog();
    // Opens a course by the kind its trailer names; an unreadable course or
    // an unknown kind changes nothing.
    void OpenCourseFile(const std::string& AFileName);
    // The stop button's work: stop the player, show the stopped state.
    void StopPlayback();
    // Refills the archive list.
    void AddArchiveList();

    // The player's open results.
    void FFPlayer1FileOpen();
    void FFPlayer1OpenFailed();

    // Memory-access handlers (the player's reads of a video course).
    bool MAAOpen(media::TCustomEventStream& Sender, void* AURLContext, const std::string& APrivateData, int AFlags);
    int MAARead(media::TCustomEventStream& Sender, std::span<std::byte> Buffer);
    int MAAWrite(media::TCustomEventStream& Sender, std::span<const std::byte> Buffer);
    std::int64_t MAASeek(media::TCustomEventStream& Sender, std::int64_t Offset, int Origin);
    void MAAClose(media::TCustomEventStream& Sender);

    // State the other parts of the shell share.
    std::filesystem::path AppFolder;
    std::string CurrentCourseFile;
    QString PlayStateText;
    int SeekStepLeft = 0;
    int SeekStepRight = 0;
    std::unique_ptr<TRegOption> AppOptions;

    TCoursePlayer& FFPlayer1() const { return *FPlayer; }
    media::TMemoryAccessAdapter& MAA() const { return *FMAA; }
    TF_Settings& F_Settings() const { return *FSettings; }
    TF_PDf* Reader() const { return FReader.get(); }
    bool CourseStreamOpen() const { return FStream != nullptr; }
    // The course the player is opening (kept apart from CurrentCourseFile
    // until the open succeeded).
    const std::string& OpeningCourseFile() const { return FOpeningCourseFile; }

    QWidget* Panel_Player;
    QLabel* Panel_PW;
    QWidget* Panel_List;
    QLabel* LB_FileName;
    QListWidget* ListBox_List;
    QWidget* Panel_Tools;
    QToolButton* Img_Settings;
    QTimer* Timer_Param;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void FormClose();
    void CreateComponents();
    void CheckFileAssociation();
    void BindAdapter();
    void TakeCoursePath(const std::string& APath);
    void ArchiveCourse(const std::string& APath);
    void ShowMessage(std::string_view AText, bool AError);
    void PumpMessages();

    std::unique_ptr<TCoursePlayer> FPlayer;
    std::unique_ptr<media::TMemoryAccessAdapter> FMAA;
    std::unique_ptr<TCourseStream> FStream;  // the open course while the player reads it
    std::unique_ptr<std::byte[]> FReadStagingBuffer;  // ReadStagingSize bytes, made at the first read
    std::unique_ptr<TF_Settings> FSettings;
    std::unique_ptr<TF_PDf> FReader;
    std::string FCommandLineArgument;
    std::string FOpeningCourseFile;
    bool FClosing = false;
};

// The main window of the program while it exists.
extern TF_MainPlayer* F_MainPlayer;

// True when the path names an existing file whose extension is exactly
// ".ovt" (letter case counts).
bool IsCourseFileName(const std::string& APath);
// Blanks and control characters removed from both ends.
std::string TrimText(std::string_view AText);
// Every occurrence of "/addfile:" removed; true when there was one.
bool StripAddFileSwitch(std::string& AText);

}  // namespace orivant::app
