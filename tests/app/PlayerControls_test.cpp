// The main window's playback controls driven by a stand-in player whose
// media time follows the test's clock: speed menu, time labels and the end
// of the media, the seek bar, the keyboard, full screen and the tool bar.
#include "ControlsFixture.h"
#include "U_Settings.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <functional>

namespace orivant::app {
namespace {

namespace fs = std::filesystem;
using PlayerControls = test::ControlsTest;

QString Text(const QLabel* label) { return label->text(); }

// Key presses and focus need an active window, so this waits until the platform reports one. A
// failed ASSERT here leaves just this helper, and the calling test runs on with the failure
// recorded.
void ShowActive(QWidget& w) {
    w.show();
    w.activateWindow();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

TEST_F(PlayerControls, EachSpeedItemPlaysAtItsSpeedAndTheMenuChecksOneItem) {
    const double speeds[] = {4.0, 3.7, 3.4, 3.1, 2.8, 2.5, 2.2, 1.9, 1.6, 1.3, 1.0};
    const std::int64_t media = 20'000'000;
    ASSERT_EQ(window_->Pop_Speed->actions().size(), 11);
    EXPECT_TRUE(window_->SpeedGroup->isExclusive());
    for (int i = 0; i < 11; ++i) {
        // The round before ended in a stop, so playback starts afresh and each measured run covers
        // the whole 20 seconds.
        Play(course_, media);
        QAction* item = window_->Pop_Speed->actions()[i];
        ASSERT_EQ(item->objectName(), QStringLiteral("Speed%1").arg(i));
        item->trigger();
        EXPECT_EQ(window_->SpeedIndex, i);
        EXPECT_NEAR(player_->Speed, speeds[i], 1e-9) << i;
        // The last item, normal speed, runs on the audio clock. The ten faster ones need the
        // external clock.
        EXPECT_EQ(player_->Clock, i == 10 ? TMasterClock::Audio : TMasterClock::External) << i;
        // The menu is not really opened here, so its signal is sent by hand before the check marks
        // are read.
        emit window_->Pop_Speed->aboutToShow();
        for (QAction* other : window_->Pop_Speed->actions()) EXPECT_EQ(other->isChecked(), other == item);

        // Wall time until the window stops at the end, in steps of 10 ms.
        std::int64_t wall = 0;
        // The stop is queued by a position report and runs in RunPending, so the loop has to let
        // the event loop work between steps. The bound of 200 seconds of wall time ends the loop
        // if the stop never comes; at normal speed about 20 seconds are due.
        while (window_->PlayStateText == QStringLiteral("Play") && wall < 10 * media) {
            player_->Advance(10'000, 10'000);
            RunPending();
            wall += 10'000;
        }
        EXPECT_EQ(window_->PlayStateText, QStringLiteral("Puss")) << i;
        // At 4.0 the 20 seconds of media should take 5 seconds of wall time, with 0.5 seconds
        // allowed either way.
        EXPECT_NEAR(double(wall), double(media) / speeds[i], 0.10 * double(media) / speeds[i]) << i;
    }
}

TEST_F(PlayerControls, NormalAfterAFasterSpeedIsExactlyOneOnTheAudioClock) {
    Play(course_, 60'000'000);
    window_->SpeedClick(8);  // "2 X"
    EXPECT_NEAR(player_->Speed, 1.6, 1e-9);
    player_->ReportPosition(12'000'000);
    // Seeks made so far are dropped, so whatever is found below comes from the return to normal
    // speed.
    player_->Seeks.clear();
    window_->SpeedClick(10);
    // The comparison is exact, unlike the one for 1.6: a value reached by adding or subtracting
    // steps could end up slightly off 1.
    EXPECT_EQ(player_->Speed, 1.0);
    EXPECT_EQ(player_->Clock, TMasterClock::Audio);
    // The clocks are put back together where playback is.
    ASSERT_FALSE(player_->Seeks.empty());
    EXPECT_EQ(player_->Seeks.back(), 12'000'000);
}

TEST_F(PlayerControls, TimeLabelsRoundAndTheEndStopsAfterThePositionEvent) {
    // The length is a millisecond short of a minute and already rounds up to 00:01:00. The end is
    // therefore due once the current time rounds to the same text, before the exact length is
    // reached.
    Play(course_, 59'999'000);
    EXPECT_EQ(Text(window_->LB_TotalTime), QStringLiteral("00:01:00"));
    EXPECT_TRUE(window_->Prog_Player->isEnabled());
    EXPECT_FALSE(window_->Prog_Player->isTextVisible());

    player_->ReportPosition(59'994'000);
    RunPending();
    EXPECT_EQ(Text(window_->LB_CurentTime), QStringLiteral("00:00:59"));
    EXPECT_EQ(window_->PlayStateText, QStringLiteral("Play"));
    // Counted just before the end is reported, so that stops made while opening do not enter the
    // comparison.
    const int stops = player_->StopCount;

    // 59'995'000 plus the 5'000 of rounding is a full minute. The label changes inside the report
    // itself, but the stop must wait for the event loop, because stopping from within the player's
    // own event would make the delivering thread wait for itself.
    player_->ReportPosition(59'995'000);
    EXPECT_EQ(Text(window_->LB_CurentTime), QStringLiteral("00:01:00"));
    EXPECT_EQ(player_->StopsInsidePositionEvent, 0) << "stop waited on the delivering thread";
    player_->ReportPosition(59'996'000);  // a second report before the stop ran
    RunPending();
    // Two reports past the end arrived before the event loop ran, yet they may lead to one stop
    // between them.
    EXPECT_EQ(player_->StopCount, stops + 1);
    EXPECT_EQ(player_->StopsInsidePositionEvent, 0);
    EXPECT_EQ(window_->PlayStateText, QStringLiteral("Puss"));
    EXPECT_EQ(window_->Img_Play->property("tag").toInt(), 0);
    EXPECT_EQ(Text(window_->LB_CurentTime), QStringLiteral("00:00:00"));
    EXPECT_EQ(window_->Prog_Player->value(), 0);
}

TEST_F(PlayerControls, AnEndStopQueuedForOneCourseNeverStopsTheNext) {
    Play(course_, 10'000'000);
    // This report is at the very end and queues a stop. RunPending is left out on purpose, so the
    // stop is still waiting when the next course begins.
    player_->ReportPosition(10'000'000);
    // Before the queued stop runs, the next course starts.
    const fs::path next = dir_ / "next.ovt";
    orivant::test::writeFile(next, test::CourseBytes("n", '0', "N"));
    Play(next, 30'000'000);
    // Taken after the next course has started, so a stop that belongs to the change of course is
    // not counted. From here on, just the old queued stop could raise the number.
    const int stops = player_->StopCount;
    RunPending();
    EXPECT_EQ(player_->StopCount, stops);
    EXPECT_EQ(window_->PlayStateText, QStringLiteral("Play"));
    EXPECT_EQ(window_->CurrentCourseFile, next.string());
}

TEST_F(PlayerControls, HalfASecondClipPlaysToItsEnd) {
    // Half a second rounds down to 00:00:00, the same text as the start. An end found by comparing
    // the two labels alone would stop this clip at its first report.
    Play(course_, 500'000);
    EXPECT_TRUE(window_->Prog_Player->isEnabled());
    std::int64_t lastSeen = 0;
    int positions = 0;
    // A hundred reports of 40 ms cover 4 seconds, eight times the clip, so the loop ends even if
    // the window never stops.
    while (window_->PlayStateText == QStringLiteral("Play") && positions < 100) {
        player_->Advance(40'000);
        // The position is read before RunPending, since the queued stop runs in there and the
        // place reached before it is what counts.
        lastSeen = player_->PTS;
        ++positions;
        RunPending();
    }
    EXPECT_EQ(window_->PlayStateText, QStringLiteral("Puss"));
    EXPECT_GE(lastSeen, 300'000) << "stopped at its start";
    EXPECT_TRUE(test::Messages().empty());
}

TEST_F(PlayerControls, UnknownOrZeroLengthDisablesTheBar) {
    for (std::int64_t duration : {NoPlayTime, std::int64_t(0)}) {
        Play(course_, duration);
        EXPECT_FALSE(window_->Prog_Player->isEnabled());
        // The two lengths read differently: the unknown one shows N/A, zero shows 00:00:00. The
        // bar treats them alike.
        EXPECT_EQ(Text(window_->LB_TotalTime), QString::fromStdString(FormatPlayTime(duration)));
        player_->ReportPosition(3'000'000);
        RunPending();
        EXPECT_EQ(window_->Prog_Player->value(), 0);
        EXPECT_EQ(Text(window_->LB_CurentTime), QStringLiteral("00:00:03"));
        player_->Seeks.clear();
        // With no known length the target of a click or a skip works out as 0. Seeking there would
        // throw playback back to the start, so no seek may reach the player at all.
        window_->Prog_PlayerMouseDown(40);
        window_->SkipSeconds(10);
        EXPECT_TRUE(player_->Seeks.empty());
    }
}

// The bar stands for the course that plays: stopped, or while another
// course opens and has not yet told its length, a click moves nothing.
TEST_F(PlayerControls, BarClickWithoutACoursePlayingDoesNothing) {
    const fs::path next = dir_ / "next.ovt";
    orivant::test::writeFile(next, test::CourseBytes("n", '0', "N"));
    struct Case {
        const char* name;
        std::function<void()> after;
    };
    const Case cases[] = {
        {"stopped", [&] { window_->Img_StopClick(); }},
        {"another course opens", [&] { window_->OpenCourseFile(next.string()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases begin with a course that plays and has a length. This shows that the bar
        // gives up the old 60 seconds and was not merely never set.
        Play(course_, 60'000'000);
        window_->resize(1000, 500);
        window_->show();
        // The width is read once the window has been resized and shown, because the layout gives
        // the bar its real size then.
        const int width = window_->Prog_Player->width();
        ASSERT_GT(width, 0);
        c.after();
        player_->Seeks.clear();
        window_->Prog_PlayerMouseDown(width / 2);
        window_->SkipSeconds(10);
        EXPECT_TRUE(player_->Seeks.empty());
        EXPECT_EQ(window_->Prog_Player->value(), 0);
        EXPECT_FALSE(window_->Prog_Player->isEnabled());
        window_->StopPlayback();
    }
    // Once the new course tells its length, the bar is its own.
    player_->MediaDuration = 30'000'000;
    window_->OpenCourseFile(next.string());
    player_->ReportOpen();
    EXPECT_TRUE(window_->Prog_Player->isEnabled());
    player_->Seeks.clear();
    window_->Prog_PlayerMouseDown(window_->Prog_Player->width() / 2);
    ASSERT_EQ(player_->Seeks.size(), 1u);
    // The middle of a 30 second course is 15'000'000. A click can be no finer than one pixel, so
    // the time one pixel stands for is allowed, plus a microsecond for rounding.
    EXPECT_NEAR(double(player_->Seeks.back()), 15'000'000.0, 30'000'000.0 / window_->Prog_Player->width() + 1);
}

TEST_F(PlayerControls, BarClickSeeksAndResumesLaterWithoutBlocking) {
    Play(course_, 60'000'000);
    window_->resize(1000, 500);
    window_->show();
    const int width = window_->Prog_Player->width();
    ASSERT_GT(width, 0);
    // The count is kept from before the click, so the checks can tell that the click itself
    // resumed nothing and that one resume followed later.
    const int resumes = player_->ResumeCount;
    QTest::mouseClick(window_->Prog_Player, Qt::LeftButton, {}, QPoint(width / 2, 3));
    ASSERT_FALSE(player_->Seeks.empty());
    // If the bar were 600 pixels wide, one pixel would stand for 100 ms, and the seek could differ
    // from 30 seconds by that much.
    EXPECT_NEAR(double(player_->Seeks.back()), 30'000'000.0, 60'000'000.0 / width + 1);
    EXPECT_NEAR(double(window_->Prog_Player->value()), ProgressMax / 2.0, ProgressMax / double(width));
    EXPECT_GE(player_->PauseCount, 1);
    // Playback resumes later, from the event loop: the player's reads go on
    // meanwhile.
    EXPECT_EQ(player_->ResumeCount, resumes);
    // Waiting with qWaitFor keeps the event loop turning, which the resume timer needs in order to
    // fire.
    EXPECT_TRUE(QTest::qWaitFor([&] { return player_->ResumeCount == resumes + 1; }, 2000));
}

// Paused, a click on the bar only moves the place (the player shows its
// picture); a pause while a click's resume is pending keeps it paused too.
TEST_F(PlayerControls, BarClickWhilePausedStaysPaused) {
    struct Case {
        const char* name;
        bool pauseAfterClick;  // else paused before it
    };
    for (const Case c : {Case{"paused, then a click", false}, Case{"a click, then paused", true}}) {
        SCOPED_TRACE(c.name);
        Play(course_, 60'000'000);
        window_->resize(1000, 500);
        window_->show();
        const int width = window_->Prog_Player->width();
        ASSERT_GT(width, 0);
        // The same handler pauses and resumes. As the course is playing here, this call pauses it.
        if (!c.pauseAfterClick) window_->Img_PlayClick();
        const int resumes = player_->ResumeCount;
        player_->Seeks.clear();
        QTest::mouseClick(window_->Prog_Player, Qt::LeftButton, {}, QPoint(width / 4, 3));
        // The click has paused the player and left a resume pending. Pausing now must cancel that
        // resume, or playback would start again by itself a moment later.
        if (c.pauseAfterClick) window_->Img_PlayClick();
        ASSERT_EQ(player_->Seeks.size(), 1u);
        EXPECT_NEAR(double(player_->Seeks.back()), 15'000'000.0, 60'000'000.0 / width + 1);
        EXPECT_FALSE(window_->Timer_SeekResume->isActive()) << "no resume to come";
        RunPending();
        EXPECT_EQ(player_->ResumeCount, resumes);
        EXPECT_FALSE(player_->Playing);
        EXPECT_EQ(window_->PlayStateText, QStringLiteral("Puss"));
        // The tag is 0 while the button offers Play and 1 while a course plays, so it has to
        // change together with PlayStateText.
        EXPECT_EQ(window_->Img_Play->property("tag").toInt(), 0) << "the button offers Play";
        window_->StopPlayback();
    }
}

TEST_F(PlayerControls, KeyboardWorksWithTheArchiveListFocused) {
    fs::create_directories(dir_ / "Archive");
    for (const char* name : {"a.ovt", "b.ovt", "c.ovt"})
        orivant::test::writeFile(dir_ / "Archive" / name, test::CourseBytes("x", '0', "X"));
    window_->SeekStepRight = 30;
    window_->SeekStepLeft = 7;
    ShowActive(*window_);
    window_->SeekStepRight = 30;  // showing reads the saved lengths
    window_->SeekStepLeft = 7;
    Play(course_, 60'000'000);
    ASSERT_EQ(window_->ListBox_List->count(), 3);
    // The row is chosen in the middle, with room on both sides. If the list used the arrow keys
    // itself, one Down and two Ups would leave it on row 0.
    window_->ListBox_List->setCurrentRow(1);
    window_->ListBox_List->setFocus();
    QWidget* list = window_->ListBox_List;

    // Volume: Down is quieter by 5, Up louder, within 0 to 128.
    EXPECT_EQ(window_->TrackBar_Vol->value(), 0);
    QTest::keyClick(list, Qt::Key_Down);
    // The slider runs against the volume: volume is 128 minus its value, so 5 on the slider is a
    // volume of 123.
    EXPECT_EQ(window_->TrackBar_Vol->value(), 5);
    EXPECT_EQ(player_->Volume, 123);
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(window_->TrackBar_Vol->value(), 0);
    EXPECT_EQ(player_->Volume, 128);
    EXPECT_EQ(window_->ListBox_List->currentRow(), 1) << "the list took the arrow keys";
    // Thirty steps of 5 would be 150, so the value has to stop at 128. That is volume 0, which
    // also mutes the player and marks the button.
    for (int i = 0; i < 30; ++i) QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(window_->TrackBar_Vol->value(), 128);
    EXPECT_EQ(player_->Volume, 0);
    EXPECT_TRUE(player_->Muted);
    EXPECT_TRUE(window_->Img_Vol->property("muted").toBool());
    // One step back from 128 gives 123, a volume of 5, and any sound at all must lift the mute.
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(player_->Volume, 5);
    EXPECT_FALSE(player_->Muted);

    // Skips by the saved lengths, the bar moving at once.
    player_->ReportPosition(10'000'000);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Right);
    ASSERT_FALSE(player_->Seeks.empty());
    EXPECT_EQ(player_->Seeks.back(), 40'000'000);
    EXPECT_EQ(window_->Prog_Player->value(), ProgressPosition(40'000'000, 60'000'000));
    // No position was reported since the skip to 40 seconds, so this one must count from that
    // target: 40 minus 7 is 33. Counting from the last report at 10 seconds would give 3. The key
    // goes to the bar this time, as the keys work whichever of the two has the focus.
    QTest::keyClick(window_->Prog_Player, Qt::Key_Left);
    EXPECT_EQ(player_->Seeks.back(), 33'000'000);
    player_->ReportPosition(55'000'000);
    // 55 plus 30 seconds would be 85, past the end, so the skip lands on the length.
    QTest::keyClick(window_->Prog_Player, Qt::Key_Right);
    EXPECT_EQ(player_->Seeks.back(), 60'000'000);

    // Space pauses and resumes.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(window_->PlayStateText, QStringLiteral("Puss"));
    EXPECT_FALSE(player_->Playing);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(window_->PlayStateText, QStringLiteral("Play"));
    EXPECT_TRUE(player_->Playing);
    EXPECT_EQ(window_->ListBox_List->currentRow(), 1);
}

TEST_F(PlayerControls, FullScreenFloatsTheToolsAndEscRestoresTheExactGeometry) {
    ShowActive(*window_);
    const QRect before(37, 41, 901, 503);
    window_->setGeometry(before);
    RunPending();
    // The geometry is read back after the events have run, because the platform may place the
    // window a little differently from what was asked.
    const QRect saved = window_->geometry();

    QTest::keyClick(window_.get(), Qt::Key_Return, Qt::AltModifier);
    ASSERT_TRUE(window_->FullScreen());
    EXPECT_EQ(window_->geometry(), window_->screen()->geometry());
    // In full screen the tool bar becomes a child of the picture panel and lies over it, so its
    // position is measured in that panel from here on.
    EXPECT_EQ(window_->Panel_Tools->parentWidget(), window_->Panel_Player);
    EXPECT_FALSE(window_->Panel_List->isVisible());
    EXPECT_TRUE(window_->windowFlags() & Qt::FramelessWindowHint);
    // QRect::bottom is the last row inside the rectangle, one less than top plus height, hence the
    // minus 1 for a bar that touches the lower edge.
    EXPECT_EQ(window_->Panel_Tools->geometry().bottom(), window_->Panel_Player->height() - 1);
    // Alt+Enter again changes nothing.
    QTest::keyClick(window_.get(), Qt::Key_Return, Qt::AltModifier);
    EXPECT_TRUE(window_->FullScreen());

    // Qt hides a window when its flags change, and it has to be shown again. It is made active
    // once more so that Esc reaches it.
    ShowActive(*window_);
    QTest::keyClick(window_.get(), Qt::Key_Escape);
    ASSERT_FALSE(window_->FullScreen());
    RunPending();
    EXPECT_EQ(window_->geometry(), saved);
    EXPECT_EQ(window_->Panel_Tools->parentWidget(), window_.get());
    EXPECT_TRUE(window_->Panel_List->isVisible());
    EXPECT_FALSE(window_->windowFlags() & Qt::FramelessWindowHint);
    // Esc outside full screen changes nothing.
    QTest::keyClick(window_.get(), Qt::Key_Escape);
    EXPECT_EQ(window_->geometry(), saved);

    // A double-click on the picture enters full screen too.
    QTest::mouseDClick(window_->Panel_Player, Qt::LeftButton);
    EXPECT_TRUE(window_->FullScreen());
    QTest::mouseDClick(window_->Panel_Player, Qt::LeftButton);
    EXPECT_FALSE(window_->FullScreen());
    EXPECT_EQ(window_->geometry(), saved);
}

TEST_F(PlayerControls, ToolBarComesBackOnHorizontalMovesAndHidesWithTheCursor) {
    ShowActive(*window_);
    window_->ToggleFullScreen();
    ASSERT_TRUE(window_->FullScreen());
    EXPECT_EQ(window_->Timer_PanelTools->interval(), 2000);
    EXPECT_EQ(window_->Timer_Mous->interval(), 1000);
    EXPECT_TRUE(window_->Timer_Mous->isActive());

    auto move = [&](int x, int y) {
        // The event is built and sent directly, so the real mouse pointer plays no part. The
        // global point is mapped from the same panel point to keep the two consistent.
        QMouseEvent event(QEvent::MouseMove, QPointF(x, y), window_->Panel_Player->mapToGlobal(QPointF(x, y)),
                          Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(window_->Panel_Player, &event);
    };
    move(100, 100);
    EXPECT_TRUE(window_->Panel_Tools->isVisible());
    EXPECT_TRUE(window_->Timer_PanelTools->isActive());
    // The timer's handler is called by hand to save the 2 seconds of waiting. The real timer is
    // tried further down.
    window_->Timer_PanelToolsTimer();
    EXPECT_FALSE(window_->Panel_Tools->isVisible());
    // The cursor follows the tool bar: with the bar hidden this handler blanks it, and with the
    // bar visible it brings the arrow back.
    window_->Timer_MousTimer();
    EXPECT_EQ(window_->cursor().shape(), Qt::BlankCursor);

    move(100, 180);  // vertical only
    EXPECT_FALSE(window_->Panel_Tools->isVisible());
    // x goes from 100 to 140 while y stays, which is enough to bring the bar back. The move before
    // changed y alone.
    move(140, 180);
    EXPECT_TRUE(window_->Panel_Tools->isVisible());
    window_->Timer_MousTimer();
    EXPECT_EQ(window_->cursor().shape(), Qt::ArrowCursor);
    // It hides again on its own after the timer's time.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window_->Panel_Tools->isVisible(); }, 4000));

    // Outside full screen the tool bar stays.
    window_->ToggleFullScreen();
    EXPECT_TRUE(window_->Panel_Tools->isVisible());
    // A late timer call must not hide the bar here, as outside full screen it is a fixed part of
    // the window.
    window_->Timer_PanelToolsTimer();
    EXPECT_TRUE(window_->Panel_Tools->isVisible());
}

TEST_F(PlayerControls, VolumeBarAndInformationPanel) {
    window_->show();
    EXPECT_EQ(window_->TrackBar_Vol->orientation(), Qt::Vertical);
    EXPECT_EQ(window_->TrackBar_Vol->minimum(), 0);
    EXPECT_EQ(window_->TrackBar_Vol->maximum(), 128);
    EXPECT_TRUE(window_->TrackBar_Vol->invertedAppearance()) << "0 is at the top";
    EXPECT_FALSE(window_->TrackBar_Vol->isVisible());
    window_->Img_Vol->click();
    EXPECT_TRUE(window_->TrackBar_Vol->isVisible());
    window_->Img_Vol->click();
    EXPECT_FALSE(window_->TrackBar_Vol->isVisible());

    // The mouse wheel: up is louder.
    window_->TrackBar_Vol->setValue(50);
    QWheelEvent up(QPointF(5, 5), window_->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(window_.get(), &up);
    EXPECT_EQ(window_->TrackBar_Vol->value(), 45);

    window_->Image4->click();
    ASSERT_TRUE(window_->Panel_i->isVisible());
    const QRect panel = window_->Panel_i->geometry();
    // Halving whole pixels rounds, so the centre may be off by up to 2.
    EXPECT_NEAR(panel.center().x(), window_->Panel_Player->width() / 2, 2);
    EXPECT_NEAR(panel.center().y(), window_->Panel_Player->height() / 2, 2);
    window_->Btn_Close->click();
    EXPECT_FALSE(window_->Panel_i->isVisible());
    window_->Image4->click();
    // The panel is placed for the size the window had when it opened. A resize closes it.
    window_->resize(window_->width() + 40, window_->height());
    RunPending();
    EXPECT_FALSE(window_->Panel_i->isVisible());
}

// The volume bar goes once the user is done with it: a press on it ends,
// it loses the focus, or the tool bar's ground, the settings button or the
// information panel's close button is clicked (the settings window then
// opens over a window without it).
TEST_F(PlayerControls, VolumeBarHidesOnceUsedLeftOrClickedAround) {
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    QSlider* bar = window_->TrackBar_Vol;
    auto open = [&] {
        // The button shows and hides the bar in turn, so it is clicked just when the bar is
        // hidden. Otherwise this would close it.
        if (!bar->isVisible()) window_->Img_Vol->click();
        ASSERT_TRUE(bar->isVisible());
    };

    open();
    bar->setValue(0);
    // Larger values lie lower on the inverted bar, so from 0 a press near the bottom edge must
    // raise the value before the release hides the bar.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 4));
    EXPECT_FALSE(bar->isVisible()) << "mouse up";
    EXPECT_GT(bar->value(), 0) << "the press itself still moved the bar";

    open();
    EXPECT_NE(bar->focusPolicy() & Qt::ClickFocus, 0) << "a click gives it the focus, so leaving it is seen";
    EXPECT_EQ(bar->focusPolicy() & Qt::TabFocus, 0) << "no tab stop";
    // The focus event is sent straight to the bar, so the check does not depend on which window
    // the platform makes active.
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(bar, &out);
    EXPECT_FALSE(bar->isVisible()) << "focus left";

    open();
    QTest::mouseClick(window_->Panel_Tools, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_FALSE(bar->isVisible()) << "tool bar ground";

    open();
    window_->Image4->click();  // hides it too
    EXPECT_FALSE(bar->isVisible());
    open();
    // The information panel is still open from the click on Image4, so its close button has both
    // the panel and the reopened bar to hide.
    window_->Btn_Close->click();
    EXPECT_FALSE(bar->isVisible()) << "information panel closed";
    EXPECT_FALSE(window_->Panel_i->isVisible());

    open();
    // Both flags start with the value that fails the checks, so the test cannot pass if the
    // timer's function never runs.
    bool shownWithBar = true;
    bool settingsShown = false;
    // The click on the settings button does not return while the settings window is open. This is
    // queued beforehand to run in that window's event loop, where it looks at both widgets and
    // then closes the window so the test can go on.
    QTimer::singleShot(0, window_.get(), [&] {
        settingsShown = window_->F_Settings().isVisible();
        shownWithBar = bar->isVisible();
        window_->F_Settings().reject();
    });
    window_->Img_Settings->click();
    EXPECT_TRUE(settingsShown);
    EXPECT_FALSE(shownWithBar) << "hidden before the settings window opens";
    EXPECT_FALSE(bar->isVisible());
}

// The information panel carries the product's logo: a blue disc with a
// white play mark, above the product line.
TEST_F(PlayerControls, InformationPanelShowsTheLogo) {
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    window_->Image4->click();
    ASSERT_TRUE(window_->Panel_i->isVisible());
    QLabel* logo = window_->Img_Logo;
    ASSERT_EQ(logo->parentWidget(), window_->Panel_i);
    EXPECT_TRUE(logo->isVisible());
    EXPECT_TRUE(window_->Panel_i->rect().contains(logo->geometry())) << "inside the panel, not cut off";
    // The panel is drawn into an image with plain RGB pixels, so the colours below are those the
    // user would see, label and background together.
    const QImage shot = window_->Panel_i->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect at = logo->geometry();
    const QPoint centre = at.center();
    const QRgb mark = shot.pixel(centre.x() + 2, centre.y());
    EXPECT_GT(qGray(mark), 230) << "white play mark at the centre";
    const QRgb disc = shot.pixel(centre.x() - 22, centre.y());
    // White and grey have equal red and blue, so a lead of 80 for blue rules out the mark and a
    // plain background.
    EXPECT_GT(qBlue(disc), qRed(disc) + 80) << "blue disc around it";
}

// Ending the window while a course plays: the player stops first, so the
// reads and the close its stop runs still reach the course.
TEST_F(PlayerControls, EndingTheWindowStopsThePlayerWhileTheCourseIsStillServed) {
    Play(course_, 60'000'000);
    ASSERT_TRUE(connection_);
    int readAtStop = 0;
    std::string bytes;
    // This runs inside the player's stop and does what a real player does there: a last read, then
    // the close. If stop is called again, the connection is gone and the first result is kept.
    player_->StopAction = [&] {
        if (!connection_) return;
        std::byte buf[16];
        readAtStop = media::MemoryRead(*connection_, buf);
        if (readAtStop > 0) bytes.assign(reinterpret_cast<const char*>(buf), std::size_t(readAtStop));
        CloseInput();
    };
    // Destroying the window has to stop the player while the course can still be read. In the
    // other order the read would return no bytes.
    window_.reset();
    EXPECT_EQ(readAtStop, 16) << "the course stream was gone when the player stopped";
    EXPECT_EQ(bytes, std::string(16, 'v'));
    EXPECT_FALSE(connection_);
}

// Space pressed while the next course opens (its input open, before it
// plays) acts on the playback being opened: once it plays, the window shows
// what the player does.
TEST_F(PlayerControls, PlayButtonAfterPressesMadeWhileACourseOpensShowsThePlayersState) {
    const fs::path next = dir_ / "next.ovt";
    orivant::test::writeFile(next, test::CourseBytes(std::string(3000, 'n'), '0', "VID-2"));
    ShowActive(*window_);
    for (int presses : {0, 1, 2, 3}) {
        SCOPED_TRACE(presses);
        Play(course_, 60'000'000);
        window_->OpenCourseFile(next.string());
        // This makes sure the keys below arrive in the state under test, with the course's input
        // open and nothing playing yet.
        ASSERT_TRUE(window_->CourseStreamOpen());
        window_->ListBox_List->setFocus();
        for (int i = 0; i < presses; ++i) QTest::keyClick(window_->ListBox_List, Qt::Key_Space);
        player_->ReportOpen();
        // No press and one press both end in playing, two end paused and three play again. A
        // single press asks for what the opening does anyway.
        const bool paused = presses % 2 == 0 && presses > 0;
        EXPECT_EQ(player_->Playing, !paused);
        EXPECT_EQ(window_->Img_Play->property("tag").toInt(), paused ? 0 : 1);
        EXPECT_EQ(window_->PlayStateText, paused ? QStringLiteral("Puss") : QStringLiteral("Play"));
        // The next press does what the button shows.
        window_->Img_PlayClick();
        EXPECT_EQ(player_->Playing, paused);
        EXPECT_EQ(window_->PlayStateText, paused ? QStringLiteral("Play") : QStringLiteral("Puss"));
        window_->StopPlayback();
    }
}

TEST_F(PlayerControls, StopButtonShowsTheStoppedState) {
    Play(course_, 60'000'000);
    // A position a third of the way in gives the bar and the label something to lose, so the zeros
    // below come from the stop.
    player_->ReportPosition(20'000'000);
    EXPECT_EQ(window_->Img_Play->property("tag").toInt(), 1);
    window_->Img_Stop->click();
    EXPECT_EQ(window_->Img_Play->property("tag").toInt(), 0);
    EXPECT_EQ(window_->PlayStateText, QStringLiteral("Puss"));
    EXPECT_EQ(window_->Prog_Player->value(), 0);
    EXPECT_EQ(Text(window_->LB_CurentTime), QStringLiteral("00:00:00"));
}

TEST_F(PlayerControls, PlayClickOnACourseThatDisappearedDoesNothing) {
    Play(course_, 60'000'000);
    // The course is paused first, so the later click is a request to resume.
    window_->Img_PlayClick();
    EXPECT_EQ(window_->PlayStateText, QStringLiteral("Puss"));
    std::filesystem::remove(course_);
    const int resumes = player_->ResumeCount;
    window_->Img_Play->click();
    // The player is merely paused and could go on, but the window must not resume it once the
    // course file is gone. Text and button stay as they were in the pause.
    EXPECT_EQ(player_->ResumeCount, resumes);
    EXPECT_EQ(window_->PlayStateText, QStringLiteral("Puss"));
    EXPECT_EQ(window_->Img_Play->property("tag").toInt(), 0);
}

}  // namespace
}  // namespace orivant::app
