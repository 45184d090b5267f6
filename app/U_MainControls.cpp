// The main window's playback controls: play and stop, speed, volume, the
// progress bar as a seek bar, time labels and the end of the media, the
// keyboard actions, full screen, the auto-hiding tool bar and cursor, the
// information panel, and the archive list's menu.

#include "CarbonColors.h"
#include "CarbonStyle.h"
#include "MemoryAccess.h"
#include "MemoryProtocol.h"
#include "ProductLogo.h"
#include "ShellTexts.h"
#include "U_Main.h"
#include "U_Settings.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace orivant::app {

namespace {

// Builds the playback tool bar, pop-up menus, information panel and shortcuts, and turns their
// signals into calls on the player. Mouse, keyboard and wheel share handlers: volume input goes
// through the slider's value, play input through one toggle, and seeks set the bar at once before
// the player moves. The play button's "tag", PlayStateText, SpeedIndex, DurationMicroseconds and
// FullScreenFlag carry the state between handlers. CreateControls needs the panels and the archive
// list to exist already, and must run before input arrives, because the handlers use the widget
// pointers untested. The end of a course is noticed in a player event, but the stop is queued for
// a later turn of the event loop.
QString fromView(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// The progress bar answers a press anywhere on it with the pixel pressed.
class TSeekBar : public QProgressBar {
public:
    std::function<void(int)> OnMouseDown;
    using QProgressBar::QProgressBar;

protected:
    // The x passed on is relative to the bar itself, which is why Prog_PlayerMouseDown can set it
    // against Prog_Player's width. A disabled bar gets no presses, so no seek can start from it.
    void mousePressEvent(QMouseEvent* event) override {
        if (OnMouseDown) OnMouseDown(int(event->position().x()));
    }
};

// The volume bar tells when a press on it ends and when it loses the focus:
// either way the user is done with it.
class TVolumeBar : public QSlider {
public:
    std::function<void()> OnMouseUp;
    std::function<void()> OnExit;
    using QSlider::QSlider;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The slider finishes its own release handling first, so its drag is over and its last
        // value is reported before the callback hides it.
        QSlider::mouseReleaseEvent(event);
        if (OnMouseUp) OnMouseUp();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QSlider::focusOutEvent(event);
        if (OnExit) OnExit();
    }
};

QToolButton* MakeButton(QWidget* AParent, const char* AName, QStyle::StandardPixmap AIcon, std::string_view AHint) {
    auto* button = new QToolButton(AParent);
    button->setObjectName(QString::fromLatin1(AName));
    button->setIcon(LightGlyph(*AParent->style(), AIcon));
    if (!AHint.empty()) button->setToolTip(fromView(AHint));
    button->setAutoRaise(true);
    // A click leaves the keyboard focus where it was. The handlers therefore hide the volume bar
    // themselves instead of counting on its focus loss.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QLabel* MakeTimeLabel(QWidget* AParent, const char* AName, const char* AText) {
    auto* label = new QLabel(QString::fromLatin1(AText), AParent);
    label->setObjectName(QString::fromLatin1(AName));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, QColor::fromRgb(carbon::PlayerText));
    label->setPalette(p);
    label->setStyleSheet(QStringLiteral("color: #ffffff;"));
    return label;
}

}  // namespace

void TF_MainPlayer::CreateControls() {
    // The cast is unchecked: Panel_Tools must already have a QHBoxLayout, with a stretch as its
    // first item, which the code below replaces.
    auto* tools = static_cast<QHBoxLayout*>(Panel_Tools->layout());
    // Over the picture in full screen the bar needs a ground of its own.
    Panel_Tools->setAutoFillBackground(true);
    Img_Play = MakeButton(Panel_Tools, "Img_Play", QStyle::SP_MediaPlay, texts::PlayHint);
    Img_Play->setProperty("tag", 0);
    connect(Img_Play, &QToolButton::clicked, this, [this] { Img_PlayClick(); });
    Img_Stop = MakeButton(Panel_Tools, "Img_Stop", QStyle::SP_MediaStop, texts::StopHint);
    connect(Img_Stop, &QToolButton::clicked, this, [this] { Img_StopClick(); });

    auto* bar = new TSeekBar(Panel_Tools);
    bar->OnMouseDown = [this](int x) { Prog_PlayerMouseDown(x); };
    Prog_Player = bar;
    Prog_Player->setObjectName(QStringLiteral("Prog_Player"));
    Prog_Player->setRange(0, ProgressMax);
    Prog_Player->setValue(0);
    Prog_Player->setTextVisible(false);
    Prog_Player->setFocusPolicy(Qt::StrongFocus);
    // Stays disabled here, so a press can't seek before a course is there to seek in.
    Prog_Player->setEnabled(false);

    LB_CurentTime = MakeTimeLabel(Panel_Tools, "LB_CurentTime", "00:00:00");
    Label1 = MakeTimeLabel(Panel_Tools, "Label1", "/");
    LB_TotalTime = MakeTimeLabel(Panel_Tools, "LB_TotalTime", "00:00:00");

    Img_Vol = MakeButton(Panel_Tools, "Img_Vol", QStyle::SP_MediaVolume, texts::VolumeHint);
    connect(Img_Vol, &QToolButton::clicked, this, [this] { Img_VolClick(); });
    IMG_Speed = MakeButton(Panel_Tools, "IMG_Speed", QStyle::SP_MediaSeekForward, texts::SpeedHint);
    connect(IMG_Speed, &QToolButton::clicked, this, [this] { IMG_SpeedClick(); });
    Image4 = MakeButton(Panel_Tools, "Image4", QStyle::SP_MessageBoxInformation, {});
    // A picture in colours of its own, not a glyph: it keeps them.
    Image4->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    connect(Image4, &QToolButton::clicked, this, [this] { Image4Click(); });
    Image3 = MakeButton(Panel_Tools, "Image3", QStyle::SP_TitleBarMaxButton, {});
    connect(Image3, &QToolButton::clicked, this, [this] { ToggleFullScreen(); });

    int at = 0;
    for (QWidget* w : std::initializer_list<QWidget*>{Img_Play, Img_Stop, Prog_Player, LB_CurentTime, Label1,
                                                      LB_TotalTime, Img_Vol, IMG_Speed})
        tools->insertWidget(at++, w, w == Prog_Player ? 1 : 0);
    // Eight widgets were inserted at 0 to 7, so at is 8 and the item that used to be first now
    // sits there. takeAt hands over ownership, hence the delete. Adding a widget to the list above
    // keeps this right, but inserting one ahead of the loop does not.
    delete tools->takeAt(at);  // the stretch: the bar takes the room now
    tools->addWidget(Image4);
    tools->addWidget(Image3);

    // Volume: position 0 at the top is full volume.
    auto* volume = new TVolumeBar(Qt::Vertical, this);
    TrackBar_Vol = volume;
    TrackBar_Vol->setObjectName(QStringLiteral("TrackBar_Vol"));
    TrackBar_Vol->setRange(0, 128);
    // A vertical slider normally has its minimum at the bottom. Inverted, the minimum is at the
    // top, so dragging up lowers the value and raises the volume.
    TrackBar_Vol->setInvertedAppearance(true);
    TrackBar_Vol->setTickPosition(QSlider::NoTicks);
    // No tab stop; a click gives it the focus, so that leaving it is seen.
    TrackBar_Vol->setFocusPolicy(Qt::ClickFocus);
    TrackBar_Vol->setFixedSize(24, 120);
    TrackBar_Vol->hide();
    connect(TrackBar_Vol, &QSlider::valueChanged, this, [this](int v) { TrackBar_VolChange(v); });
    volume->OnMouseUp = [this] { TrackBarVolMouseUp(); };
    volume->OnExit = [this] { TrackBar_VolExit(); };

    Pop_Speed = new QMenu(this);
    Pop_Speed->setObjectName(QStringLiteral("Pop_Speed"));
    SpeedGroup = new QActionGroup(this);
    SpeedGroup->setExclusive(true);
    for (int i = 0; i < int(SpeedItems.size()); ++i) {
        QAction* item = Pop_Speed->addAction(fromView(SpeedItems[std::size_t(i)].Caption));
        item->setObjectName(QStringLiteral("Speed%1").arg(i));
        item->setCheckable(true);
        SpeedGroup->addAction(item);
        // triggered, unlike toggled, isn't emitted by setChecked, so Pop_SpeedPopup can move the
        // check mark without coming back into SpeedClick.
        connect(item, &QAction::triggered, this, [this, i] { SpeedClick(i); });
    }
    connect(Pop_Speed, &QMenu::aboutToShow, this, [this] { Pop_SpeedPopup(); });
    Pop_SpeedPopup();

    Pop_Del_List_Archive = new QMenu(this);
    Pop_Del_List_Archive->setObjectName(QStringLiteral("Pop_Del_List_Archive"));
    QAction* n1 = Pop_Del_List_Archive->addAction(fromView(texts::DeleteFromArchiveCaption));
    n1->setObjectName(QStringLiteral("N1"));
    connect(n1, &QAction::triggered, this, [this] { N1Click(); });
    ListBox_List->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListBox_List, &QListWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { Pop_Del_List_Archive->popup(ListBox_List->viewport()->mapToGlobal(at)); });
    connect(ListBox_List, &QListWidget::itemDoubleClicked, this, [this] { ListBox_ListDblClick(); });
    connect(ListBox_List, &QListWidget::itemClicked, this, [this] { HideVolumeBar(); });

    Panel_i = new QWidget(Panel_Player);
    Panel_i->setObjectName(QStringLiteral("Panel_i"));
    Panel_i->setAutoFillBackground(true);
    auto* info = new QVBoxLayout(Panel_i);
    Img_Logo = new QLabel(Panel_i);
    Img_Logo->setObjectName(QStringLiteral("Img_Logo"));
    Img_Logo->setPixmap(ProductLogo(64));
    Img_Logo->setAlignment(Qt::AlignCenter);
    info->addWidget(Img_Logo);
    info->addWidget(new QLabel(fromView(texts::ProductLine), Panel_i));
    info->addWidget(new QLabel(fromView(texts::ContactCaption), Panel_i));
    Btn_Close = new QPushButton(QStringLiteral("X"), Panel_i);
    Btn_Close->setObjectName(QStringLiteral("Btn_Close"));
    Btn_Close->setFocusPolicy(Qt::NoFocus);
    info->addWidget(Btn_Close);
    connect(Btn_Close, &QPushButton::clicked, this, [this] { Btn_CloseClick(); });
    // No layout of Panel_Player holds this panel, so it needs its size set here; Image4Click
    // centres it by that size.
    Panel_i->adjustSize();
    Panel_i->hide();

    Timer_Mous = new QTimer(this);
    Timer_Mous->setObjectName(QStringLiteral("Timer_Mous"));
    Timer_Mous->setInterval(1000);
    connect(Timer_Mous, &QTimer::timeout, this, [this] { Timer_MousTimer(); });
    Timer_PanelTools = new QTimer(this);
    Timer_PanelTools->setObjectName(QStringLiteral("Timer_PanelTools"));
    Timer_PanelTools->setInterval(2000);
    connect(Timer_PanelTools, &QTimer::timeout, this, [this] { Timer_PanelToolsTimer(); });
    Timer_SeekResume = new QTimer(this);
    // Starting it again while it runs restarts the 200 ms, so several quick presses on the bar end
    // in one resume after the last.
    Timer_SeekResume->setSingleShot(true);
    Timer_SeekResume->setInterval(200);
    connect(Timer_SeekResume, &QTimer::timeout, this, [this] { FPlayer->Resume(); });
}

void TF_MainPlayer::CreateActions() {
    // Window-wide shortcuts: a focused list or bar does not take the keys.
    auto add = [this](const char* name, QKeySequence key, std::function<void()> run) {
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, std::move(run));
        addAction(action);
    };
    add("Action1", QKeySequence(Qt::Key_Space), [this] { Img_PlayClick(); });
    // A lower value is louder. QSlider keeps the value in range, so no check is needed: Up at
    // position 3 asks for -2, gets 0 and gives full volume.
    add("Action2", QKeySequence(Qt::Key_Up), [this] { TrackBar_Vol->setValue(TrackBar_Vol->value() - 5); });
    add("Action3", QKeySequence(Qt::Key_Down), [this] { TrackBar_Vol->setValue(TrackBar_Vol->value() + 5); });
    add("Action4", QKeySequence(Qt::Key_Right), [this] { SkipSeconds(SeekStepRight); });
    add("Action5", QKeySequence(Qt::Key_Left), [this] { SkipSeconds(-SeekStepLeft); });
    // Alt+Return only enters full screen and Escape only leaves it, so repeating either key
    // changes nothing.
    add("Action6", QKeySequence(Qt::ALT | Qt::Key_Return), [this] {
        if (!FullScreen()) ToggleFullScreen();
    });
    add("Action7", QKeySequence(Qt::CTRL | Qt::Key_O), [this] { OpenDialog(); });
    add("Action8", QKeySequence(Qt::Key_Escape), [this] {
        if (FullScreen()) ToggleFullScreen();
    });
}

void TF_MainPlayer::HideVolumeBar() { TrackBar_Vol->hide(); }

void TF_MainPlayer::TrackBarVolMouseUp() { HideVolumeBar(); }

void TF_MainPlayer::TrackBar_VolExit() { HideVolumeBar(); }

void TF_MainPlayer::Panel_ToolsClick() { HideVolumeBar(); }

void TF_MainPlayer::Img_SettingsClick() {
    HideVolumeBar();
    // Must be a named local: it has to live until exec returns, so that courses handed over
    // meanwhile wait, and its end is what lets them be taken.
    const TModalCall call(*this);
    FSettings->exec();
}

void TF_MainPlayer::Btn_CloseClick() {
    HideVolumeBar();
    Panel_i->hide();
}

// Sets the icon and the "tag" together: 1 while the button offers pause, 0 while it offers play.
// Img_PlayClick and Prog_PlayerMouseDown read the tag as the playing state, so changing the icon
// alone would mislead them. PlayStateText is left to the caller.
void TF_MainPlayer::SetPlayButton(bool AShowsPause) {
    Img_Play->setIcon(LightGlyph(*style(), AShowsPause ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    Img_Play->setProperty("tag", AShowsPause ? 1 : 0);
}

// Toggles between playing and paused, and opens the dialog when no course stream is open. With tag
// 0, PlayStateText tells a pause, which resumes, from a finished course, which is stopped and
// opened again.
void TF_MainPlayer::Img_PlayClick() {
    HideVolumeBar();
    if (!CourseStreamOpen()) {
        OpenDialog();
        return;
    }
    // The error_code form of exists reports trouble as false instead of throwing through the
    // signal handler. The test comes before the button changes, so a vanished file leaves the
    // controls as they were.
    std::error_code ec;
    if (CurrentCourseFile.empty() || !std::filesystem::exists(CurrentCourseFile, ec)) return;
    if (Img_Play->property("tag").toInt() == 0) {
        SetPlayButton(true);
        // "Puss" is the paused state as set further down; both spellings must stay the same, or a
        // resume would turn into a restart from the beginning.
        if (PlayStateText == QStringLiteral("Puss")) {
            FPlayer->Resume();
        } else {
            // The end was reached: play the course again from the start.
            const TPlayerCall call(*this);
            FOpeningCourseFile = CurrentCourseFile;
            FPlayer->Stop();
            // The player gets the address of the adapter's stream, not the course's file name. A
            // refusal is handled while the call guard above still holds, so a hand-over can't cut
            // in between.
            if (!FPlayer->TryOpen(media::MemoryURL(FMAA->Stream()), Panel_Player)) FFPlayer1OpenFailed();
        }
        PlayStateText = QStringLiteral("Play");
    } else {
        SetPlayButton(false);
        // A seek's resume still to come would play on under "paused".
        Timer_SeekResume->stop();
        FPlayer->Pause();
        PlayStateText = QStringLiteral("Puss");
    }
}

// A step other than 0 sets its speed and runs on the external clock. Step 0 returns to the audio
// clock but leaves the speed itself alone, so whoever goes back to normal must set 1.0 first, as
// SpeedClick does.
void TF_MainPlayer::trbSpeed(int n) {
    if (n != 0) {
        FPlayer->SetPlaybackSpeed(SpeedOfStep(n));
        FPlayer->SetMasterClock(TMasterClock::External);
        return;
    }
    FPlayer->SetMasterClock(TMasterClock::Audio);
    // Puts the clocks back together.
    const std::int64_t now = FPlayer->CurrentPTS();
    // Without a current position there is nothing to seek to, and NoPlayTime must not reach the
    // player as a target.
    if (now != NoPlayTime) FPlayer->Seek(now);
}

void TF_MainPlayer::SpeedClick(int AIndex) {
    HideVolumeBar();
    if (AIndex < 0 || AIndex >= int(SpeedItems.size())) return;
    if (AIndex == NormalSpeedIndex) FPlayer->SetPlaybackSpeed(1.0);
    trbSpeed(SpeedItems[std::size_t(AIndex)].Step);
    // Set before the refresh below, which finds the item to check by this index.
    SpeedIndex = AIndex;
    Pop_SpeedPopup();
}

// Finds the item by its object name, "Speed" plus the index, so the names given in CreateControls
// must keep this form. It runs before the menu shows as well, which corrects the mark if
// SpeedIndex was changed elsewhere.
void TF_MainPlayer::Pop_SpeedPopup() {
    const QString checked = QStringLiteral("Speed%1").arg(SpeedIndex);
    for (QAction* item : SpeedGroup->actions()) item->setChecked(item->objectName() == checked);
}

void TF_MainPlayer::IMG_SpeedClick() {
    HideVolumeBar();
    Pop_Speed->popup(QCursor::pos());
}

void TF_MainPlayer::TrackBar_VolChange(int APosition) {
    // Turns the slider position into a volume: position 0 gives 128, position 100 gives 28, and
    // 128 gives 0, which also mutes the player and changes the icon. The clamp keeps the result
    // within 0 to 128, which fits the byte.
    const auto volume = std::uint8_t(128 - std::clamp(APosition, 0, 128));
    FPlayer->SetAudioVolume(volume);
    Img_Vol->setIcon(LightGlyph(*style(), volume == 0 ? QStyle::SP_MediaVolumeMuted : QStyle::SP_MediaVolume));
    Img_Vol->setProperty("muted", volume == 0);
    FPlayer->SetMute(volume == 0);
}

void TF_MainPlayer::Img_VolClick() {
    if (TrackBar_Vol->isVisible()) {
        TrackBar_Vol->hide();
        return;
    }
    // The bar is a child of the window, while the button sits in a panel whose parent changes in
    // full screen; mapTo works through either chain. A button 30 wide at (500, 440) puts the 24 by
    // 120 bar at (503, 320). Near the top, y stops at 0.
    const QPoint at = Img_Vol->mapTo(this, QPoint(0, 0));
    TrackBar_Vol->move(at.x() + (Img_Vol->width() - TrackBar_Vol->width()) / 2, std::max(0, at.y() - TrackBar_Vol->height()));
    TrackBar_Vol->show();
    TrackBar_Vol->raise();
}

void TF_MainPlayer::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    // Only the direction counts, so a strong turn in one event still moves the volume by 5. A
    // purely sideways turn has a y of 0 and changes nothing.
    if (delta > 0) TrackBar_Vol->setValue(TrackBar_Vol->value() - 5);
    else if (delta < 0) TrackBar_Vol->setValue(TrackBar_Vol->value() + 5);
    event->accept();
}

void TF_MainPlayer::Prog_PlayerMouseDown(int AX) {
    HideVolumeBar();
    if (!HasKnownDuration(DurationMicroseconds)) return;
    if (!FullScreen()) Prog_Player->setFocus();
    // Paused (or stopped), the seek is all: the player shows the picture
    // at the new place and stays where the controls say it is.
    const bool playing = Img_Play->property("tag").toInt() != 0;
    // Read from the button before anything is paused, since the pause here is temporary and
    // doesn't touch the tag. The resume below depends on this saved answer.
    if (playing) FPlayer->Pause();
    const std::int64_t target = TimeAtPixel(AX, Prog_Player->width(), DurationMicroseconds);
    Prog_Player->setValue(ProgressPosition(target, DurationMicroseconds));
    FPlayer->Seek(target);
    // The player reads on the main thread: waiting here would stall it.
    if (playing) Timer_SeekResume->start();
}

void TF_MainPlayer::FFPlayer1Position(std::int64_t APTS) {
    Prog_Player->setValue(ProgressPosition(APTS, DurationMicroseconds));
    LB_CurentTime->setText(QString::fromStdString(FormatPlayTime(APTS)));
    if (FEndStopQueued || LB_CurentTime->text() != LB_TotalTime->text()) return;
    // The texts meet up to a second before the end; a clip shorter than a
    // second would meet them at its start. The last position events come
    // within a frame or two of the end.
    if (HasKnownDuration(DurationMicroseconds) && APTS != NoPlayTime && APTS < DurationMicroseconds - 200000) return;
    QueueEndStop();
}

// The course ends: from the position reaching the known length, or from the
// player's end of playback, which is the only sign for media whose length
// is not known (its time texts never meet: the total is "N/A").
void TF_MainPlayer::QueueEndStop() {
    if (FEndStopQueued) return;
    // The stop runs once this event has returned: stopping waits for the
    // player's threads, one of which may be delivering this very event.
    FEndStopQueued = true;
    const unsigned serial = FPlaySerial;
    // With the window as context, the call is dropped if the window goes first. The flag is
    // cleared even when the serial no longer matches, so the next course can queue its own end: a
    // stop queued at serial 4 does nothing once an open has made it 5.
    QTimer::singleShot(0, this, [this, serial] {
        FEndStopQueued = false;
        if (serial == FPlaySerial) StopPlayback();
    });
}

// A negative count goes back, as the Left key does. Unlike a press on the bar, this seeks without
// pausing first.
void TF_MainPlayer::SkipSeconds(int ASeconds) {
    if (!CourseStreamOpen() || !HasKnownDuration(DurationMicroseconds)) return;
    if (!FullScreen()) Prog_Player->setFocus();
    const std::int64_t target = SkipTarget(FPlayer->CurrentPTS(), ASeconds, DurationMicroseconds);
    Prog_Player->setValue(ProgressPosition(target, DurationMicroseconds));
    FPlayer->Seek(target);
}

void TF_MainPlayer::PlaceToolsOverPlayer() {
    if (!FullScreen()) return;
    // In full screen no layout places the tool bar, so it is laid along the player's bottom edge
    // by hand: a player 1080 high and a bar 48 high give y 1032. It must be called again if the
    // player's size changes.
    Panel_Tools->setGeometry(0, Panel_Player->height() - Panel_Tools->height(), Panel_Player->width(),
                             Panel_Tools->height());
    Panel_Tools->raise();
}

void TF_MainPlayer::ToggleFullScreen() {
    HideVolumeBar();
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    if (!FullScreen()) {
        FullScreenFlag = 1;
        // Saved before the flags and geometry change, as this is what leaving full screen
        // restores.
        SavedBounds = geometry();
        QScreen* monitor = screen();
        setMinimumSize(0, 0);
        // Changing the flags hides the window, and setParent hides the tool bar, so both need a
        // show afterwards. The bar is placed last, once the player has its new size.
        setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        layout->removeWidget(Panel_Tools);
        Panel_Tools->setParent(Panel_Player);
        Panel_List->hide();
        setGeometry(monitor ? monitor->geometry() : SavedBounds);
        show();
        Panel_Tools->show();
        PlaceToolsOverPlayer();
    } else {
        FullScreenFlag = 0;
        Timer_PanelTools->stop();
        setWindowFlags(windowFlags() & ~(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint));
        Panel_Tools->setParent(this);
        layout->addWidget(Panel_Tools);
        // Besides the new parent, the auto-hide may have left the bar hidden, so it is shown
        // explicitly.
        Panel_Tools->show();
        Panel_List->show();
        setMinimumSize(820, 460);
        setGeometry(SavedBounds);
        show();
    }
    PumpMessages();
}

void TF_MainPlayer::Panel_PlayerMouseMove(int AX) {
    // Events that repeat the same x don't bring the bar back, and neither does a purely vertical
    // move. Any other move shows it and starts its two seconds afresh.
    if (AX == LastMouseX) return;
    Panel_Tools->show();
    Timer_PanelTools->start();
    LastMouseX = AX;
}

void TF_MainPlayer::Timer_PanelToolsTimer() {
    // In a window the bar stays and the timer keeps running. If full screen is entered meanwhile,
    // the next tick hides the bar.
    if (!FullScreen()) return;
    Timer_PanelTools->stop();
    Panel_Tools->hide();
}

// The cursor follows the tool bar's visibility, so it disappears or returns at the next tick, up
// to a second after the bar.
void TF_MainPlayer::Timer_MousTimer() {
    if (Panel_Tools->isVisible()) unsetCursor();
    else setCursor(Qt::BlankCursor);
}

void TF_MainPlayer::Image4Click() {
    HideVolumeBar();
    if (Panel_i->isVisible()) {
        Panel_i->hide();
        return;
    }
    // Centred at the moment of the click: a player 800 wide and a panel 200 wide give x 300.
    Panel_i->move(Panel_Player->width() / 2 - Panel_i->width() / 2, Panel_Player->height() / 2 - Panel_i->height() / 2);
    Panel_i->show();
    Panel_i->raise();
}

void TF_MainPlayer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The volume bar and the information panel are positioned when they open and don't follow a
    // resize, so both are closed rather than left in the wrong place. Switching full screen
    // resizes the window and closes them too.
    HideVolumeBar();
    Panel_i->hide();
}

}  // namespace orivant::app
