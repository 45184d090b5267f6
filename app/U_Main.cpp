#include "U_Main.h"

#include "AppControl.h"
#include "AppPaths.h"
#include "CarbonColors.h"
#include "CarbonStyle.h"
#include "CourseArchive.h"
#include "FFBaseComponent.h"
#include "FFLog.h"
#include "FileAssociation.h"
#include "MainThread.h"
#include "MemoryAccess.h"
#include "MessageBox.h"
#include "NestedLoopCall.h"
#include "QtText.h"
#include "RegOption.h"
#include "SendJsonDetThread.h"
#include "ShellTexts.h"
#include "U_PDF.h"
#include "U_Settings.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScopedValueRollback>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <optional>

namespace orivant::app {

namespace fs = std::filesystem;

TF_MainPlayer* F_MainPlayer = nullptr;

namespace {

constexpr std::string_view AddFileSwitch = "/addfile:";

// The player's host panel; it takes dropped files.
class TPlayerPanel : public QWidget {
public:
    std::function<void(const std::vector<std::string>&)> OnDropFiles;
    std::function<void(int)> OnMouseMove;
    std::function<void()> OnClick;
    std::function<void()> OnDblClick;
    std::function<void()> OnResize;

    explicit TPlayerPanel(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("Panel_Player"));
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor::fromRgb(carbon::PlayerBackground));
        setPalette(p);
        setAcceptDrops(true);
        setMouseTracking(true);
    }

protected:
    void mouseMoveEvent(QMouseEvent* event) override {
        if (OnMouseMove) OnMouseMove(int(event->position().x()));
    }
    void mousePressEvent(QMouseEvent*) override {
        if (OnClick) OnClick();
    }
    void mouseDoubleClickEvent(QMouseEvent*) override {
        if (OnDblClick) OnDblClick();
    }
    void resizeEvent(QResizeEvent*) override {
        if (OnResize) OnResize();
    }
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (event->mimeData()->hasUrls()) event->acceptProposedAction();
    }
    void dropEvent(QDropEvent* event) override {
        const std::vector<std::string> files = DroppedFileNames(*event->mimeData());
        event->acceptProposedAction();
        if (OnDropFiles) OnDropFiles(files);
    }
};

// A panel that tells a click on its ground (not on one of its controls).
class TClickPanel : public QWidget {
public:
    std::function<void()> OnClick;
    using QWidget::QWidget;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        QWidget::mousePressEvent(event);
        if (OnClick) OnClick();
    }
};

}  // namespace

TF_MainPlayer::TWaitingCall::TWaitingCall(TF_MainPlayer& AWindow, int& ADepth) : FWindow(AWindow), FDepth(ADepth) {
    ++FDepth;
}

TF_MainPlayer::TWaitingCall::~TWaitingCall() {
    if (--FDepth > 0 || FWindow.FHandOversWaiting.empty()) return;
    // Not from here: this call may itself run inside a hand-over the
    // player's read thread waits for, or inside another modal loop.
    QTimer::singleShot(0, &FWindow, [window = &FWindow] { window->TakeWaitingHandOvers(); });
}

bool IsCourseFileName(const std::string& APath) {
    std::error_code ec;
    const fs::path path(APath);
    // A NUL byte would cut the path short at the system call.
    return !APath.empty() && APath.find('\0') == std::string::npos && fs::exists(path, ec) && !fs::is_directory(path, ec) && path.extension() == ".ovt";
}

std::string TrimText(std::string_view AText) {
    auto blank = [](unsigned char c) { return c <= ' '; };
    while (!AText.empty() && blank(AText.front())) AText.remove_prefix(1);
    while (!AText.empty() && blank(AText.back())) AText.remove_suffix(1);
    return std::string(AText);
}

bool StripAddFileSwitch(std::string& AText) {
    bool found = false;
    for (auto at = AText.find(AddFileSwitch); at != std::string::npos; at = AText.find(AddFileSwitch, at)) {
        AText.erase(at, AddFileSwitch.size());
        found = true;
    }
    return found;
}

std::vector<std::string> DroppedFileNames(const QMimeData& AData) {
    std::vector<std::string> names;
    for (const QUrl& url : AData.urls()) {
        if (!url.isLocalFile()) continue;
        // The path's bytes as the URL carries them, percent-encoded: a name
        // that is not UTF-8 would not survive a decoding to text.
        const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        if (!path.isEmpty()) names.push_back(path.toStdString());
    }
    return names;
}

std::vector<std::string> FileNamesShownAs(const QString& AText) {
    const std::string bytes = AText.toStdString();
    const fs::path path(bytes);
    std::error_code ec;
    if (!path.is_absolute()) return {bytes};
    std::vector<fs::path> found{path.root_path()};
    for (const fs::path& part : path.relative_path()) {
        // A name that is not UTF-8 shows with U+FFFD in place of its bad
        // bytes, and so may a name that holds that character itself: a text
        // without it shows only the name made of its own bytes.
        const QString shown = QString::fromStdString(part.native());
        const bool asItIs = !shown.contains(QChar::ReplacementCharacter);
        std::vector<fs::path> next;
        for (const fs::path& folder : found) {
            if (asItIs) {
                if (fs::exists(folder / part, ec)) next.push_back(folder / part);
                continue;
            }
            for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
                if (QString::fromStdString(it->path().filename().native()) == shown) next.push_back(it->path());
        }
        found = std::move(next);
        if (found.empty()) break;
    }
    std::vector<std::string> names;
    for (const fs::path& name : found) names.push_back(name.native());
    return names;
}

std::string FileNameFromText(const QString& AText) {
    const std::vector<std::string> names = FileNamesShownAs(AText);
    return names.size() == 1 ? names.front() : AText.toStdString();
}

std::string HandOverText(const std::string& AArgument, const fs::path& AFolder) {
    // Read as the running program reads it (WMCopyData).
    std::string path = TrimText(AArgument);
    const bool archive = StripAddFileSwitch(path);
    if (path.empty() || fs::path(path).is_absolute() || AFolder.empty()) return AArgument;
    const std::string absolute = (AFolder / path).string();
    return archive ? std::string(AddFileSwitch) + absolute : absolute;
}

TF_MainPlayer::TF_MainPlayer(std::unique_ptr<TCoursePlayer> APlayer, std::string ACommandLineArgument)
    : FPlayer(std::move(APlayer)),
      FMAA(std::make_unique<media::TMemoryAccessAdapter>()),
      FCommandLineArgument(std::move(ACommandLineArgument)) {
    F_MainPlayer = this;
    CreateComponents();
    FormCreate();
    FSettings = std::make_unique<TF_Settings>(*AppOptions, *FPlayer);
}

TF_MainPlayer::~TF_MainPlayer() {
    // Nothing the engine raises may reach a window being destroyed.
    FPlayer->OnFileOpen = nullptr;
    FPlayer->OnOpenFailed = nullptr;
    FPlayer->OnPosition = nullptr;
    FPlayer->OnEnd = nullptr;
    // The player stops first, while the course stream and the adapter it
    // reads through are whole: stopping waits for the engine's threads and
    // runs the reads and the close they hand over meanwhile.
    FPlayer->Stop();
    FMAA->SetOnOpen(nullptr);
    FMAA->SetOnRead(nullptr);
    FMAA->SetOnWrite(nullptr);
    FMAA->SetOnSeek(nullptr);
    FMAA->SetOnClose(nullptr);
    FLinkCheck.reset();
    FReader.reset();
    FReadersGoing.clear();
    FSettings.reset();
    FStream.reset();
    Panel_Player->setAcceptDrops(false);
    if (F_MainPlayer == this) F_MainPlayer = nullptr;
}

void TF_MainPlayer::CreateComponents() {
    setObjectName(QStringLiteral("F_MainPlayer"));
    resize(804, 422);
    setMinimumSize(820, 460);

    auto* panel = new TPlayerPanel(this);
    panel->OnDropFiles = [this](const std::vector<std::string>& files) { HandleDropFiles(files); };
    panel->OnMouseMove = [this](int x) { Panel_PlayerMouseMove(x); };
    panel->OnClick = [this] { HideVolumeBar(); };
    panel->OnDblClick = [this] { ToggleFullScreen(); };
    panel->OnResize = [this] { PlaceToolsOverPlayer(); };
    Panel_Player = panel;

    Panel_PW = new QLabel(fromView(texts::WaitCaption), Panel_Player);
    Panel_PW->setObjectName(QStringLiteral("Panel_PW"));
    Panel_PW->setLayoutDirection(Qt::RightToLeft);
    Panel_PW->setAlignment(Qt::AlignCenter);
    Panel_PW->hide();

    auto* tools_panel = new TClickPanel(this);
    tools_panel->OnClick = [this] { Panel_ToolsClick(); };
    Panel_Tools = tools_panel;
    Panel_Tools->setObjectName(QStringLiteral("Panel_Tools"));
    Panel_Tools->setFixedHeight(71);
    Img_Settings = new QToolButton(Panel_Tools);
    Img_Settings->setObjectName(QStringLiteral("Img_Settings"));
    Img_Settings->setToolTip(fromView(texts::SettingsCaption));
    Img_Settings->setIcon(LightGlyph(*style(), QStyle::SP_FileDialogDetailedView));
    Img_Settings->setAutoRaise(true);
    connect(Img_Settings, &QToolButton::clicked, this, [this] { Img_SettingsClick(); });
    auto* tools = new QHBoxLayout(Panel_Tools);
    tools->addStretch(1);
    tools->addWidget(Img_Settings);

    Panel_List = new QWidget(this);
    Panel_List->setObjectName(QStringLiteral("Panel_List"));
    Panel_List->setFixedWidth(185);
    LB_FileName = new QLabel(fromView(texts::ArchiveListCaption), Panel_List);
    LB_FileName->setObjectName(QStringLiteral("LB_FileName"));
    LB_FileName->setLayoutDirection(Qt::RightToLeft);
    LB_FileName->setAlignment(Qt::AlignCenter);
    LB_FileName->setWordWrap(true);
    ListBox_List = new QListWidget(Panel_List);
    ListBox_List->setObjectName(QStringLiteral("ListBox_List"));
    auto* side = new QVBoxLayout(Panel_List);
    side->addWidget(LB_FileName);
    side->addWidget(ListBox_List, 1);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(Panel_Player, 1);
    body->addWidget(Panel_List);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(body, 1);
    layout->addWidget(Panel_Tools);

    CreateControls();
    CreateActions();
    CreateLinkControls();

    Timer_AfterModal = new QTimer(this);
    Timer_AfterModal->setObjectName(QStringLiteral("Timer_AfterModal"));
    Timer_AfterModal->setSingleShot(true);
    Timer_AfterModal->setInterval(100);
    connect(Timer_AfterModal, &QTimer::timeout, this, [this] {
        DeleteReadersGoing();
        TakeWaitingHandOvers();
    });

    Timer_Param = new QTimer(this);
    Timer_Param->setObjectName(QStringLiteral("Timer_Param"));
    Timer_Param->setSingleShot(true);
    Timer_Param->setInterval(100);
    connect(Timer_Param, &QTimer::timeout, this, [this] { Timer_ParamTimer(); });
}

void TF_MainPlayer::FormCreate() {
    AppFolder = appFilesFolder();
    // Each user keeps an archive of their own, wherever the program lives.
    ArchiveFolder = dataHome() / "Orivant" / "Archive";
    AppOptions = std::make_unique<TRegOption>("Software\\Orivant");
    setWindowTitle(fromView(texts::MainCaption));
    CheckFileAssociation();
    media::TFFBaseComponent::DisableFPUExceptions();
    FStream.reset();
    BindAdapter();
    // The player hands its events to this thread also while the shell waits
    // inside a stop or an open of its own: those are of the playback that
    // call ends or replaces (the failure of an open it cut short, the end
    // of one it stopped), and taken then they would stop or mark the
    // course that call is opening.
    FPlayer->OnFileOpen = [this] { if (FPlayerCallDepth == 0) FFPlayer1FileOpen(); };
    FPlayer->OnOpenFailed = [this] { if (FPlayerCallDepth == 0) FFPlayer1OpenFailed(); };
    FPlayer->OnPosition = [this](std::int64_t pts) { if (FPlayerCallDepth == 0) FFPlayer1Position(pts); };
    FPlayer->OnEnd = [this] { if (FPlayerCallDepth == 0) QueueEndStop(); };

    if (!FPlayer->AVLibLoaded()) {
        if (!FPlayer->LoadAVLib((AppFolder / "LibAV").string())) {
            ShowMessage(texts::CanNotLoadLibAV, true);
            RequestTermination();
        } else {
            media::RegisterMemoryProtocol(false);
            if (!FPlayer->InitSDL()) {
                ShowMessage(texts::CanNotLoadSDL, true);
                RequestTermination();
            } else {
                const std::string device = AppOptions->ReadString("AudioDev", "");
                if (!device.empty()) FPlayer->SetAudioDevice(device);
            }
        }
    }
    // The program's own course is the first that arrived: it joins the
    // queue of courses handed over ahead of any of them, so that a course a
    // later start hands over meanwhile is taken after it (and plays), and it
    // waits, as they do, for the shell's calls and modal loops to end.
    if (!FCommandLineArgument.empty()) FHandOversWaiting.emplace_front(QByteArray::fromStdString(FCommandLineArgument));
    Timer_Param->start();
    Timer_WebService->start();
}

void TF_MainPlayer::CheckFileAssociation() {
    const auto places = AssociationPlaces::fromEnvironment();
    const fs::path exe = executablePath();
    // The desktop knows the type only through its caches: a registration
    // whose caches were never built (or were lost) is made again.
    std::error_code ec;
    const bool cachesBuilt = fs::exists(places.dataHome / "mime" / "mime.cache", ec) &&
                             fs::exists(places.dataHome / "applications" / "mimeinfo.cache", ec);
    if (cachesBuilt && GetAssociatedCommand(".ovt", places) == expectedOpenCommand(exe)) return;
    RegisterFileExtension(".ovt", exe, places);
    AddShellVerb(".ovt", exe, "Archive", AddFileSwitch, texts::ArchiveVerbCaption, places);
}

void TF_MainPlayer::BindAdapter() {
    FMAA->SetOnOpen([this](media::TCustomEventStream& s, void* ctx, const std::string& data, int flags) {
        return MAAOpen(s, ctx, data, flags);
    });
    FMAA->SetOnRead([this](media::TCustomEventStream& s, std::span<std::byte> b) { return MAARead(s, b); });
    FMAA->SetOnWrite([this](media::TCustomEventStream& s, std::span<const std::byte> b) { return MAAWrite(s, b); });
    FMAA->SetOnSeek([this](media::TCustomEventStream& s, std::int64_t offset, media::TSeekOrigin origin) {
        return MAASeek(s, offset, int(origin));
    });
    FMAA->SetOnClose([this](media::TCustomEventStream& s) { MAAClose(s); });
}

void TF_MainPlayer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}

void TF_MainPlayer::FormShow() {
    std::error_code ec;
    fs::create_directories(ArchiveFolder, ec);
    Links = ReadOtherLinks(AppFolder / OtherLinkFileName);
    SeekStepRight = textToIntDef(AppOptions->ReadString("Right", "10"), 10);
    SeekStepLeft = textToIntDef(AppOptions->ReadString("Left", "10"), 10);
    AddArchiveList();
    if (!Timer_Mous->isActive()) Timer_Mous->start();
}

void TF_MainPlayer::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    FormClose();
}

void TF_MainPlayer::Close() { FormClose(); }

void TF_MainPlayer::FormClose() {
    if (FClosing) return;
    FClosing = true;
    FPlayer->OnFileOpen = nullptr;
    FPlayer->OnOpenFailed = nullptr;
    FPlayer->OnPosition = nullptr;
    FPlayer->OnEnd = nullptr;
    media::GetFFLogger().SetOnLog(nullptr);
    FStream.reset();
    FMAA->SetOnRead(nullptr);
    FMAA->SetOnSeek(nullptr);
    FMAA->SetOnClose(nullptr);
    // Courses handed over and not yet taken go back to the later starts
    // that brought them, which open them themselves.
    FHandOversWaiting.clear();
    EndProcess(0);
}

void TF_MainPlayer::ShowMessage(std::string_view AText, bool AError) {
    const TModalCall call(*this);
    platform::ShowMessageBox(AText, texts::ApplicationName,
                             AError ? platform::MessageBoxIcon::Error : platform::MessageBoxIcon::Information);
}

void TF_MainPlayer::PumpMessages() { platform::PumpMessages(); }

// --- course intake -------------------------------------------------------

void TF_MainPlayer::Timer_ParamTimer() {
    Timer_Param->stop();
    TakeWaitingHandOvers();
}

void TF_MainPlayer::WMCopyData(const QByteArray& AText) { WMCopyData(THandOver(AText)); }

void TF_MainPlayer::WMCopyData(THandOver AHandOver) {
    FHandOversWaiting.push_back(std::move(AHandOver));
    TakeWaitingHandOvers();
}

bool TF_MainPlayer::ModalLoopRuns() const {
    return FModalCallDepth > 0 || QApplication::activeModalWidget() || QApplication::activePopupWidget() ||
           orivant::platform::TNestedLoopCall::Running();
}

bool TF_MainPlayer::HandOverMustWait() const { return FTakingHandOvers || FPlayerCallDepth > 0 || ModalLoopRuns(); }

void TF_MainPlayer::TakeWaitingHandOvers() {
    while (!FHandOversWaiting.empty()) {
        // A course taken while the program ends would be told taken and
        // then closed with it: they go back when the program ends.
        if (FClosing || TerminationRequested()) return;
        if (HandOverMustWait()) {
            // Inside a call of the shell's own, its end takes them (and so
            // does the loop below when it is the one that waits); a modal
            // window of another part of the program is looked at again.
            if (!FTakingHandOvers) Timer_AfterModal->start();
            return;
        }
        const QScopedValueRollback taking(FTakingHandOvers, true);
        THandOver handOver = std::move(FHandOversWaiting.front());
        FHandOversWaiting.pop_front();
        TakeHandOver(handOver.Text().toStdString());
        // Asked to end while it was taken (inside a box it showed): what it
        // opened ends with the program, so it goes back to the later start.
        if (FClosing || TerminationRequested()) return;
        handOver.Taken();
    }
}

void TF_MainPlayer::TakeHandOver(const std::string& AText) {
    std::string text = TrimText(AText);
    // What arrives is only a candidate: the course that plays stays the
    // current one until another course has actually been taken in.
    if (StripAddFileSwitch(text)) {
        raise();
        activateWindow();
        ArchiveCourse(text);
        return;
    }
    TakeCoursePath(text);
}

void TF_MainPlayer::TakeCoursePath(const std::string& APath) {
    if (!IsCourseFileName(APath)) {
        ShowMessage(texts::NoSuchFileMessage, true);
        return;
    }
    OpenCourseFile(APath);
}

void TF_MainPlayer::ArchiveCourse(const std::string& APath) {
    // Success is told only for a copy that is really there, and a copy that
    // failed is told too; the list shows what the folder holds either way.
    if (CopyIntoArchive(APath, ArchiveFolder))
        ShowMessage(texts::ArchivedMessage, false);
    else
        ShowMessage(texts::ArchiveFailedMessage, true);
    AddArchiveList();
}

void TF_MainPlayer::HandleDropFiles(const QStringList& AFiles) {
    std::vector<std::string> names;
    for (const QString& file : AFiles) names.push_back(file.toStdString());
    HandleDropFiles(names);
}

void TF_MainPlayer::HandleDropFiles(const std::vector<std::string>& AFiles) {
    for (const std::string& name : AFiles) {
        std::error_code ec;
        if (fs::exists(fs::path(name), ec)) OpenDroppedFile(name);
    }
}

void TF_MainPlayer::OpenDroppedFile(const std::string& AName) {
    if (fs::path(AName).extension() != ".ovt") return;
    OpenCourseFile(AName);
}

void TF_MainPlayer::OpenDialog() {
    StopPlayback();
    QString chosen;
    {
        const TModalCall call(*this);
        chosen = QFileDialog::getOpenFileName(this, QString(), QString(), QStringLiteral("*.ovt"), nullptr,
                                              QFileDialog::DontUseNativeDialog);
    }
    if (!chosen.isEmpty()) OpenChosenFile(chosen);
}

void TF_MainPlayer::OpenChosenFile(const QString& AChosen) {
    const std::vector<std::string> names = FileNamesShownAs(AChosen);
    if (names.size() == 1) {
        OpenCourseFile(names.front());
        return;
    }
    if (names.empty()) {
        ShowMessage(texts::NoSuchFileMessage, true);
        return;
    }
    // The dialog answers with text, and more than one name shows as it:
    // none is opened in place of the one the user picked.
    const QString shown = QString::fromStdString(fs::path(AChosen.toStdString()).filename().string());
    ShowMessage(fromView(texts::CourseNameNotDistinctMessage).arg(shown).toStdString(), true);
}

void TF_MainPlayer::OpenCourseFile(const std::string& AFileName) {
    std::uint8_t kind = CourseKindNone;
    std::string identifier;
    ReadCourseTrailer(AFileName, kind, identifier);
    // A file that is no course of a known kind is told about; what plays
    // goes on.
    if (kind != CourseKindVideo && kind != CourseKindPDF) {
        std::error_code ec;
        const auto size = fs::file_size(fs::path(AFileName), ec);
        ShowCourseProblem(AFileName, !ec && size == 0            ? texts::CourseEmptyReason
                                     : kind == CourseKindNone ? texts::CourseNoTrailerReason
                                                              : texts::CourseUnknownKindReason);
        return;
    }
    if (kind == CourseKindVideo) {
        const TPlayerCall call(*this);
        // Only one course is open at a time.
        StopPlayback();
        FOpeningCourseFile = AFileName;
        FOpenSerial = FPlaySerial;
        // The URL names the adapter's stream by its registry id.
        if (!FPlayer->TryOpen(media::MemoryURL(FMAA->Stream()), Panel_Player)) FFPlayer1OpenFailed();
        return;
    }
    // The reader comes only for a document that loads; it tells itself
    // why one does not, and what plays goes on then.
    auto reader = std::make_unique<TF_PDf>(QCoreApplication::instance());
    reader->aFileName = AFileName;
    {
        const TModalCall call(*this);  // its box, when it does not load
        if (!reader->LoadDocument()) return;
    }
    StopPlayback();
    CurrentCourseFile = AFileName;
    hide();
    // The reader of the course before may be the one whose call brought
    // this course in: it goes once the event loop is back.
    CloseReader();
    FReader = std::move(reader);
    FReader->Show();
}

void TF_MainPlayer::ShowCourseProblem(const std::string& AFileName, std::string_view AReason) {
    const QString name = QString::fromStdString(fs::path(AFileName).filename().string());
    ShowMessage(fromView(texts::CourseNotUsableMessage).arg(name, fromView(AReason)).toStdString(), true);
}

void TF_MainPlayer::FFPlayer1FileOpen() {
    CurrentCourseFile = FOpeningCourseFile;
    // A pause made while the course opened holds: the window shows what the
    // player does.
    const bool playing = !FPlayer->Paused();
    PlayStateText = playing ? QStringLiteral("Play") : QStringLiteral("Puss");
    SetPlayButton(playing);
    ++FPlaySerial;
    FEndStopQueued = false;
    DurationMicroseconds = FPlayer->Duration();
    DurationSeconds = HasKnownDuration(DurationMicroseconds) ? DurationMicroseconds / 1000000 : 0;
    LB_TotalTime->setText(QString::fromStdString(FormatPlayTime(DurationMicroseconds)));
    // Without a known length the bar cannot stand for a place in the media.
    Prog_Player->setEnabled(HasKnownDuration(DurationMicroseconds));
    Prog_Player->setValue(0);
    // A video handed over while a PDF course hid this window still needs a
    // window to play in; the reader of that course goes (one course at a
    // time).
    ShowAgain();
    CloseReader();
    LB_FileName->setText(QString::fromStdString(fs::path(CurrentCourseFile).stem().string()));
    LB_FileName->show();
    FSettings->close();
}

void TF_MainPlayer::ShowAgain() {
    const bool wasHidden = isHidden();
    show();
    raise();
    activateWindow();
    if (!wasHidden) return;
    // Mapped again, the window must paint all of itself at once: on an X
    // server without a window manager no exposure would ask for it.
    repaint();
    Panel_Player->update();
}

void TF_MainPlayer::CloseReader() {
    if (!FReader) return;
    FReader->hide();
    FReadersGoing.push_back(std::move(FReader));
    DeleteReadersGoing();
}

void TF_MainPlayer::DeleteReadersGoing() {
    if (FReadersGoing.empty()) return;
    // A modal loop may run inside a call of the reader (its print dialog):
    // a deletion asked for there would run inside that loop.
    if (ModalLoopRuns()) {
        Timer_AfterModal->start();
        return;
    }
    // Not from inside the reader's own event handlers: it goes once the
    // event loop is back.
    for (std::unique_ptr<TF_PDf>& reader : FReadersGoing) reader.release()->deleteLater();
    FReadersGoing.clear();
}

void TF_MainPlayer::FFPlayer1OpenFailed() {
    const unsigned serial = FPlaySerial;
    // An open cut short by a stop is no failure to tell.
    if (!FOpeningCourseFile.empty() && FOpenSerial == FPlaySerial)
        ShowCourseProblem(FOpeningCourseFile, texts::CourseVideoFailedReason);
    // While the box showed, another course may have been opened: what
    // follows is for the course that failed, while it is still the one.
    if (serial != FPlaySerial) return;
    FOpeningCourseFile.clear();
    StopPlayback();
}

void TF_MainPlayer::StopPlayback() {
    HideVolumeBar();
    Timer_SeekResume->stop();
    ++FPlaySerial;
    {
        const TPlayerCall call(*this);
        FPlayer->Stop();
    }
    SetPlayButton(false);
    FPlayer->Pause();
    if (!PlayStateText.isEmpty()) PlayStateText = QStringLiteral("Puss");
    // Nothing plays: the bar stands for no place until a course that opens
    // tells its own length.
    DurationMicroseconds = NoPlayTime;
    DurationSeconds = 0;
    Prog_Player->setEnabled(false);
    Prog_Player->setValue(0);
    LB_CurentTime->setText(QStringLiteral("00:00:00"));
    LB_FileName->setText(fromView(texts::ArchiveListCaption));
    Panel_Player->update();
}

void TF_MainPlayer::AddArchiveList() {
    ListBox_List->clear();
    for (const TArchiveEntry& entry : ListCourseFiles(ArchiveFolder)) {
        // Shown decoded; the file is known by its name's own bytes, which
        // need not be UTF-8.
        auto* item = new QListWidgetItem(QString::fromStdString(entry.Name), ListBox_List);
        item->setData(Qt::UserRole, QByteArray::fromStdString(entry.FileName));
    }
    if (ListBox_List->count() > 0) ListBox_List->setCurrentRow(0);
}

fs::path TF_MainPlayer::ArchiveFileOf(int ARow) const {
    const QListWidgetItem* item = ListBox_List->item(ARow);
    if (!item) return {};
    return ArchiveFolder / item->data(Qt::UserRole).toByteArray().toStdString();
}

void TF_MainPlayer::ListBox_ListDblClick() {
    const int row = ListBox_List->currentRow();
    if (row < 0) return;
    const fs::path file = ArchiveFileOf(row);
    StopPlayback();
    std::error_code ec;
    if (fs::is_regular_file(file, ec)) OpenCourseFile(file.string());
}

void TF_MainPlayer::N1Click() {
    const int row = ListBox_List->currentRow();
    if (row < 0) return;
    // A failed deletion is not reported; the entry goes all the same. An
    // open course keeps playing from its open file.
    std::error_code ec;
    fs::remove(ArchiveFileOf(row), ec);
    delete ListBox_List->takeItem(row);
}

// --- memory access ---------------------------------------------------------

bool TF_MainPlayer::MAAOpen(media::TCustomEventStream&, void*, const std::string&, int) {
    // While the main thread itself waits inside the player (a stop), the
    // player's read thread runs this handler: the window is not touched
    // from there.
    const bool onMain = platform::IsMainThread();
    std::optional<TPlayerCall> call;
    if (onMain) {
        call.emplace(*this);
        Panel_PW->adjustSize();
        Panel_PW->move((Panel_Player->width() - Panel_PW->width()) / 2,
                       (Panel_Player->height() - Panel_PW->height()) / 2);
        Panel_PW->show();
        PumpMessages();
    }
    FStream.reset();
    auto stream = std::make_unique<TCourseStream>();
    if (stream->Open(FOpeningCourseFile)) FStream = std::move(stream);
    if (onMain) {
        Panel_PW->hide();
        PumpMessages();
    }
    return FStream != nullptr;
}

int TF_MainPlayer::MAARead(media::TCustomEventStream&, std::span<std::byte> Buffer) {
    if (!FStream) return -1;
    if (!FReadStagingBuffer) FReadStagingBuffer = std::make_unique_for_overwrite<std::byte[]>(ReadStagingSize);
    // A larger request is served in part; the demuxer asks again.
    const std::size_t wanted = std::min(Buffer.size(), ReadStagingSize);
    const int delivered = FStream->Read(std::span(FReadStagingBuffer.get(), wanted));
    if (delivered > 0) std::memcpy(Buffer.data(), FReadStagingBuffer.get(), std::size_t(delivered));
    return delivered;
}

int TF_MainPlayer::MAAWrite(media::TCustomEventStream&, std::span<const std::byte>) { return -1; }

std::int64_t TF_MainPlayer::MAASeek(media::TCustomEventStream&, std::int64_t Offset, int Origin) {
    if (!FStream) return -1;
    return FStream->Seek(Offset, Origin);
}

void TF_MainPlayer::MAAClose(media::TCustomEventStream&) { FStream.reset(); }

}  // namespace orivant::app
