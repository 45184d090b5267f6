#pragma once
// A main window with the time-driven stand-in player and a course that the
// player has open through the memory URL, as the engine would have it.

#include "AppTestSupport.h"
#include "MemoryProtocol.h"
#include "U_Main.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <memory>

namespace orivant::app::test {

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearRecords();
        auto player = std::make_unique<TStandInPlayer>();
        player_ = player.get();
        window_ = std::make_unique<TF_MainPlayer>(std::move(player));
        window_->AppFolder = dir_.path();
        window_->ArchiveFolder = dir_ / "Archive";
        std::filesystem::create_directories(dir_ / "Archive");
        course_ = dir_ / "lesson.ovt";
        orivant::test::writeFile(course_, CourseBytes(std::string(3000, 'v'), '0', "VID-1"));
        player_->OpenAction = [this](const std::string& url) {
            CloseInput();
            connection_ = std::make_unique<media::TMemoryConnection>();
            if (media::MemoryOpen(*connection_, url, 1) != 0) connection_.reset();
        };
    }
    void TearDown() override {
        CloseInput();
        window_.reset();
        ClearRecords();
    }
    void CloseInput() {
        if (connection_) media::MemoryClose(*connection_);
        connection_.reset();
    }
    // Opens a course and lets the stand-in start playing it.
    void Play(const std::filesystem::path& course, std::int64_t duration) {
        player_->MediaDuration = duration;
        window_->OpenCourseFile(course.string());
        ASSERT_TRUE(window_->CourseStreamOpen());
        player_->ReportOpen();
    }
    static void RunPending() {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    orivant::test::TempDir dir_;
    TStandInPlayer* player_ = nullptr;
    std::unique_ptr<TF_MainPlayer> window_;
    std::unique_ptr<media::TMemoryConnection> connection_;
    std::filesystem::path course_;
};

}  // namespace orivant::app::test
