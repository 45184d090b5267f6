#pragma once
// The main window: start-up wiring of the media engine, the course intake
// (command line, a second instance, drag and drop, the open dialog), the
// memory-access handlers that serve a video course to the player, and the
// PDF reader hand-off.

#include "CourseFile.h"
#include "CoursePlayer.h"
#include "PlayControl.h"
#include "PostForm.h"
#include "ShellLinks.h"
#include "SingleInstance.h"

#include <QRect>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

class QAction;
class QActionGroup;
class QLabel;
class QMimeData;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QSlider;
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
class TSendJsonDetThread;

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
    // A second instance's argument, raw bytes. The second instance is told
    // it was taken once it was; one still waiting when the program ends is
    // handed back (the second instance then opens it itself).
    void WMCopyData(const QByteArray& AText);
    void WMCopyData(THandOver AHandOver);
    // Hand-overs that wait for a modal loop or a call of the shell to end.
    std::size_t HandOversWaiting() const { return FHandOversWaiting.size(); }
    // Dropped files, in order (their names' bytes); only existing files
    // are taken.
    void HandleDropFiles(const std::vector<std::string>& AFiles);
    void HandleDropFiles(const QStringList& AFiles);
    void OpenDroppedFile(const std::string& AName);
    // The open dialog (Ctrl+O).
    void OpenDialog();
    // The dialog's answer: the one file it stands for opens; a name that
    // shows alike with another is refused and named.
    void OpenChosenFile(const QString& AChosen);
    // Opens a course by the kind its trailer names; an unreadable course or
    // an unknown kind changes nothing.
    void OpenCourseFile(const std::string& AFileName);
    // The stop button's work: stop the player, show the stopped state.
    void StopPlayback();
    // Refills the archive list, sorted by name ignoring case; each item
    // keeps its real file name.
    void AddArchiveList();
    // The archive list: open the selected course, delete it.
    void ListBox_ListDblClick();
    void N1Click();
    // The file an archive list item stands for.
    std::filesystem::path ArchiveFileOf(int ARow) const;

    // Playback controls.
    void Img_PlayClick();
    void Img_StopClick() { StopPlayback(); }
    void trbSpeed(int n);
    void SpeedClick(int AIndex);
    void Pop_SpeedPopup();
    void IMG_SpeedClick();
    void TrackBar_VolChange(int APosition);
    void Img_VolClick();
    void Prog_PlayerMouseDown(int AX);
    void FFPlayer1Position(std::int64_t APTS);
    void QueueEndStop();
    void SkipSeconds(int ASeconds);
    void ToggleFullScreen();
    void Panel_PlayerMouseMove(int AX);
    void Timer_PanelToolsTimer();
    void Timer_MousTimer();
    void Image4Click();
    void HideVolumeBar();
    // The volume bar hides once a press on it ends, or it loses the focus.
    void TrackBarVolMouseUp();
    void TrackBar_VolExit();
    // A click on the tool bar's ground.
    void Panel_ToolsClick();
    // Shows the settings window modally.
    void Img_SettingsClick();
    // Hides the information panel.
    void Btn_CloseClick();
    bool FullScreen() const { return FullScreenFlag != 0; }

    // The links to the maker's pages; only web addresses are opened.
    void IMG_FAQClick();
    void Img_OtherProductClick();
    void LB_AboutClick();
    void LB_ContactClick();
    void LB_TelegramClick();
    // One second after start: the one check with the link service (none
    // when no service address is configured).
    void Timer_WebServiceTimer();
    // The check once started, else null.
    TSendJsonDetThread* LinkCheck() const { return FLinkCheck.get(); }

    // The player's open results.
    void FFPlayer1FileOpen();
    void FFPlayer1OpenFailed();
    // Shows the window again (after a PDF course hid it), painted at once.
    void ShowAgain();
    // The reader of a PDF course goes when a video course takes over.
    void CloseReader();
    // Tells the user that a course file cannot be used, and why.
    void ShowCourseProblem(const std::string& AFileName, std::string_view AReason);

    // Memory-access handlers (the player's reads of a video course).
    bool MAAOpen(media::TCustomEventStream& Sender, void* AURLContext, const std::string& APrivateData, int AFlags);
    int MAARead(media::TCustomEventStream& Sender, std::span<std::byte> Buffer);
    int MAAWrite(media::TCustomEventStream& Sender, std::span<const std::byte> Buffer);
    std::int64_t MAASeek(media::TCustomEventStream& Sender, std::int64_t Offset, int Origin);
    void MAAClose(media::TCustomEventStream& Sender);

    // State the other parts of the shell share.
    std::filesystem::path AppFolder;
    // The course archive: $XDG_DATA_HOME/Orivant/Archive, the user's own.
    std::filesystem::path ArchiveFolder;
    std::string CurrentCourseFile;
    QString PlayStateText;
    int SeekStepLeft = 0;
    int SeekStepRight = 0;
    std::int64_t DurationSeconds = 0;
    // The whole length in microseconds; NoPlayTime when unknown.
    std::int64_t DurationMicroseconds = NoPlayTime;
    QRect SavedBounds;
    int FullScreenFlag = 0;
    int SpeedIndex = NormalSpeedIndex;
    int LastMouseX = 0;
    std::unique_ptr<TRegOption> AppOptions;
    // AboutUsLink, ContactUsLink, OtherProductsLink, FaqLink, TelegramLink.
    TShellLinks Links;
    // How long the link service may stay silent or take in all, and how long
    // its reply may be (tests shorten the waits).
    TPostFormLimits LinkServiceLimits;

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
    QToolButton* Img_Play;
    QToolButton* Img_Stop;
    QProgressBar* Prog_Player;
    QLabel* LB_CurentTime;
    QLabel* Label1;
    QLabel* LB_TotalTime;
    QToolButton* Img_Vol;
    QToolButton* IMG_Speed;
    QToolButton* IMG_FAQ;
    QToolButton* Img_OtherProduct;
    QToolButton* Image4;
    QToolButton* Image3;
    QSlider* TrackBar_Vol;
    QMenu* Pop_Speed;
    QActionGroup* SpeedGroup;
    QMenu* Pop_Del_List_Archive;
    QWidget* Panel_i;
    QLabel* LB_About;
    QLabel* LB_Contact;
    QLabel* LB_Telegram;
    QPushButton* Btn_Close;
    QLabel* Img_Logo;
    QTimer* Timer_Param;
    QTimer* Timer_Mous;
    QTimer* Timer_PanelTools;
    QTimer* Timer_WebService;
    // The pause before playback resumes after a click on the bar.
    QTimer* Timer_SeekResume;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void FormClose();
    void CreateComponents();
    void CreateControls();
    void CreateActions();
    void CreateLinkControls();
    void PlaceToolsOverPlayer();
    void SetPlayButton(bool AShowsPause);
    void CheckFileAssociation();
    void BindAdapter();
    void TakeCoursePath(const std::string& APath);
    void ArchiveCourse(const std::string& APath);
    void ShowMessage(std::string_view AText, bool AError);
    void PumpMessages();

    // Main thread. A course handed over (by a second start) is taken only
    // while nothing of the program waits below it:
    // - the shell's calls into the player that let messages run (a stop, an
    //   open, the course open handler, which the player's read thread waits
    //   for): a course handed over meanwhile would stop and open inside
    //   them, while the open below still counts on what it stops;
    // - a modal loop: the shell's own boxes, the open dialog and the
    //   settings window, and any other modal window or pop-up of the
    //   program (the reader's print dialog and boxes): a course taken there
    //   would replace the reader, the player or the course under the call
    //   that runs the loop.
    // It waits in FHandOversWaiting, in order of arrival, and is taken once
    // the outermost of these has returned.
    class TWaitingCall {
    public:
        TWaitingCall(TF_MainPlayer& AWindow, int& ADepth);
        ~TWaitingCall();
        TWaitingCall(const TWaitingCall&) = delete;
        TWaitingCall& operator=(const TWaitingCall&) = delete;

    private:
        TF_MainPlayer& FWindow;
        int& FDepth;
    };
    // A call into the player; the player's events wait for its end too.
    class TPlayerCall : public TWaitingCall {
    public:
        explicit TPlayerCall(TF_MainPlayer& AWindow) : TWaitingCall(AWindow, AWindow.FPlayerCallDepth) {}
    };
    // A modal loop the shell runs itself.
    class TModalCall : public TWaitingCall {
    public:
        explicit TModalCall(TF_MainPlayer& AWindow) : TWaitingCall(AWindow, AWindow.FModalCallDepth) {}
    };
    int FPlayerCallDepth = 0;
    int FModalCallDepth = 0;
    // Inside TakeWaitingHandOvers: what arrives meanwhile joins its queue.
    bool FTakingHandOvers = false;
    // Once the program is ending (a termination request, the window closed)
    // no more are taken: they go back to the later starts they came from.
    std::deque<THandOver> FHandOversWaiting;
    // A modal loop runs: one of the shell's own, a modal window or pop-up
    // of another part of the program, or a call of another part that runs
    // the event loop inside it (a print job between its sheets).
    bool ModalLoopRuns() const;
    bool HandOverMustWait() const;
    void TakeWaitingHandOvers();
    void TakeHandOver(const std::string& AText);
    // Readers that went while a modal loop ran (perhaps their own print
    // dialog): deleted once no modal loop runs.
    std::vector<std::unique_ptr<TF_PDf>> FReadersGoing;
    void DeleteReadersGoing();
    // Looks again for the end of a modal loop that is not the shell's own:
    // then readers that went are deleted and the waiting hand-overs taken.
    QTimer* Timer_AfterModal;

    std::unique_ptr<TCoursePlayer> FPlayer;
    std::unique_ptr<media::TMemoryAccessAdapter> FMAA;
    std::unique_ptr<TCourseStream> FStream;  // the open course while the player reads it
    std::unique_ptr<std::byte[]> FReadStagingBuffer;  // ReadStagingSize bytes, made at the first read
    std::unique_ptr<TF_Settings> FSettings;
    std::unique_ptr<TF_PDf> FReader;
    std::unique_ptr<TSendJsonDetThread> FLinkCheck;
    std::string FCommandLineArgument;
    std::string FOpeningCourseFile;
    bool FClosing = false;
    // Counts stops and opens, so that a stop queued at the end of one
    // course never reaches the next.
    unsigned FPlaySerial = 0;
    // FPlaySerial when the player was asked to open FOpeningCourseFile: a
    // failure reported after a stop since then is no failure of that open.
    unsigned FOpenSerial = 0;
    bool FEndStopQueued = false;
};

// The main window of the program while it exists.
extern TF_MainPlayer* F_MainPlayer;

// The files a path shown as text may stand for (what a file dialog
// answers): where a name of the file system is not UTF-8 its text is not its
// bytes, and every name in that folder that shows as that text is one.
// Empty when none exists; more than one when names show alike.
std::vector<std::string> FileNamesShownAs(const QString& AText);
// The one file a path shown as text stands for; text that two names or none
// show as is returned as its own UTF-8 bytes.
std::string FileNameFromText(const QString& AText);
// The local files named by dropped data, as the bytes of their names.
std::vector<std::string> DroppedFileNames(const QMimeData& AData);
// True when the path names an existing file whose extension is exactly
// ".ovt" (letter case counts).
bool IsCourseFileName(const std::string& APath);
// Blanks and control characters removed from both ends.
std::string TrimText(std::string_view AText);
// Every occurrence of "/addfile:" removed; true when there was one.
bool StripAddFileSwitch(std::string& AText);
// What a later start hands to the running program for its argument: a
// relative course name made absolute against AFolder, the later start's
// own working folder (the running program has a folder of its own); the
// archive switch stays in front. Anything else goes unchanged.
std::string HandOverText(const std::string& AArgument, const std::filesystem::path& AFolder);

}  // namespace orivant::app
