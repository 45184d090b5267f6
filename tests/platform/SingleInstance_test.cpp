// One instance per user, checked with real processes: the helper program
// does at start-up what the program does, so lock, socket and hand-over are
// exercised across process boundaries, including a holder killed with SIGKILL.

#include "SingleInstance.h"
#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace orivant {
namespace {

constexpr int HangGuardMs = 15000;  // a process still running after this has hung

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override { ::chmod(runtime_.path().c_str(), 0700); }

    // holding: a first instance that keeps what it is handed untaken, as
    // the program does while a modal window is open.
    std::unique_ptr<QProcess> start(const QByteArray& argument, int readyDelayMs = 0, bool holding = false) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime_.path().string()));
        if (!runtimeFolder_.empty())
            env.insert("ORIVANT_RUNTIME_DIR_HEX", QByteArray::fromStdString(runtimeFolder_.native()).toHex());
        env.insert("ORIVANT_READY_DELAY_MS", QString::number(readyDelayMs));
        env.insert("ORIVANT_HOLD", holding ? "1" : "0");
        p->setProcessEnvironment(env);
        QStringList args{QStringLiteral("si-test")};
        // The argument travels as the raw bytes given on the command line.
        if (!argument.isNull()) args << QString::fromLocal8Bit(argument);
        p->start(SINGLE_INSTANCE_HELPER, args);
        EXPECT_TRUE(p->waitForStarted(HangGuardMs));
        return p;
    }

    // Next line of the process's output, without the line end; empty when
    // none came before the guard ran out.
    static QByteArray readLine(QProcess& p) {
        while (!p.canReadLine()) {
            if (!p.waitForReadyRead(HangGuardMs)) return {};
        }
        return p.readLine().chopped(1);
    }

    static void expectFirstAndReady(QProcess& p) {
        EXPECT_EQ(readLine(p), "first");
        EXPECT_EQ(readLine(p), "ready");
    }

    // Starts a later instance with the argument and expects it to hand the
    // argument over and end with 0.
    void handOver(const QByteArray& argument) {
        auto second = start(argument);
        ASSERT_TRUE(second->waitForFinished(HangGuardMs));
        EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second->exitCode(), 0);
        EXPECT_TRUE(second->readAllStandardOutput().isEmpty()) << "a later start became first";
    }

    void quit(QProcess& first) {
        handOver("quit");
        EXPECT_TRUE(first.waitForFinished(HangGuardMs));
    }

    test::TempDir runtime_;
    std::filesystem::path runtimeFolder_;  // another runtime folder, when set
};

TEST_F(SingleInstanceTest, LaterStartHandsItsArgumentOverByteForByte) {
    auto first = start({});
    expectFirstAndReady(*first);
    const std::vector<QByteArray> arguments = {
        "/home/user/My Courses/lesson 1.ovt",
        "/tmp/\xd8\xaf\xd9\x88\xd8\xb1\xd9\x87 \xd8\xa2\xd9\x85\xd9\x88\xd8\xb2\xd8\xb4\xdb\x8c/\xd9\x81\xd8\xa7\xdb\x8c\xd9\x84.ovt",
        "/addfile:/srv/a  b/c.ovt",
        "  leading and trailing blanks  ",
    };
    for (const QByteArray& argument : arguments) {
        SCOPED_TRACE(argument.toStdString());
        handOver(argument);
        EXPECT_EQ(QByteArray::fromHex(readLine(*first)), argument);
    }
    quit(*first);
}

TEST_F(SingleInstanceTest, LaterStartWithoutArgumentSendsNothing) {
    auto first = start({});
    expectFirstAndReady(*first);
    handOver({});
    handOver("after");
    // The empty start left no line: the next one is the argument that followed.
    EXPECT_EQ(QByteArray::fromHex(readLine(*first)), "after");
    quit(*first);
}

TEST_F(SingleInstanceTest, ArrivalsBeforeTheReceiverIsReadyAreQueuedInOrder) {
    auto first = start({}, 1500);
    EXPECT_EQ(readLine(*first), "first");
    // The later start arrives while the first is not ready; it gets its
    // reply, and ends, once its argument was taken.
    handOver("one");
    handOver("two");
    EXPECT_EQ(readLine(*first), "ready");
    EXPECT_EQ(QByteArray::fromHex(readLine(*first)), "one");
    EXPECT_EQ(QByteArray::fromHex(readLine(*first)), "two");
    quit(*first);
}

TEST_F(SingleInstanceTest, TwentySimultaneousStartsLeaveExactlyOneRunning) {
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 0; i < 20; ++i) processes.push_back(start("start " + QByteArray::number(i)));

    // All but one end on their own; the one still running is the first.
    QDeadlineTimer guard(HangGuardMs);
    auto stillRunning = [&] {
        return std::count_if(processes.begin(), processes.end(),
                             [](auto& p) { return p->state() != QProcess::NotRunning; });
    };
    while (stillRunning() > 1 && !guard.hasExpired()) {
        for (auto& p : processes) p->waitForFinished(20);
    }
    std::vector<QProcess*> running;
    std::set<QByteArray> handedOver;
    for (auto& p : processes) {
        if (p->state() == QProcess::NotRunning) {
            EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(p->exitCode(), 0);
            handedOver.insert(p->arguments().at(1).toLocal8Bit());
        } else {
            running.push_back(p.get());
        }
    }
    ASSERT_EQ(running.size(), 1u);
    QProcess& first = *running.front();
    EXPECT_EQ(readLine(first), "first");
    EXPECT_EQ(readLine(first), "ready");
    std::set<QByteArray> received;
    for (size_t i = 0; i < handedOver.size(); ++i) received.insert(QByteArray::fromHex(readLine(first)));
    EXPECT_EQ(received, handedOver);
    quit(first);
}

// A runtime folder whose name is not UTF-8: lock and socket are made there,
// at its own bytes, and a later start finds them.
TEST_F(SingleInstanceTest, RuntimeFolderWhoseNameIsNotUtf8) {
    runtimeFolder_ = runtime_ / "caf\xe9";
    std::filesystem::create_directories(runtimeFolder_);
    ::chmod(runtimeFolder_.c_str(), 0700);
    auto first = start({});
    expectFirstAndReady(*first);
    handOver("over");
    EXPECT_EQ(QByteArray::fromHex(readLine(*first)), "over");
    EXPECT_TRUE(std::filesystem::exists(runtimeFolder_ / "si-test.lock"));
    EXPECT_EQ(std::vector<std::filesystem::path>(std::filesystem::directory_iterator(runtime_.path()), {}),
              std::vector<std::filesystem::path>{runtimeFolder_});
    quit(*first);
}

TEST_F(SingleInstanceTest, NextStartAfterTheFirstWasKilledBecomesFirst) {
    auto first = start({});
    expectFirstAndReady(*first);
    first->kill();  // SIGKILL: lock file and socket file stay behind
    ASSERT_TRUE(first->waitForFinished(HangGuardMs));

    auto next = start({});
    expectFirstAndReady(*next);
    handOver("to the new first");
    EXPECT_EQ(QByteArray::fromHex(readLine(*next)), "to the new first");
    quit(*next);
}

// The first instance keeps two hand-overs waiting and then ends, in each
// way a program ends: neither is lost. One later start becomes the first
// instance and takes its own argument; the other hands its argument to it.
TEST_F(SingleInstanceTest, HandOversWaitingWhenTheFirstEndsAreTakenByTheLaterStarts) {
    struct Case {
        const char* name;
        std::function<void(QProcess&)> end;
    };
    const Case cases[] = {
        {"it ends in order", [this](QProcess&) { handOver("quit"); }},
        {"a termination request (SIGTERM)", [](QProcess& p) { p.terminate(); }},
        {"it is killed", [](QProcess& p) { p.kill(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto first = start({}, 0, true);
        expectFirstAndReady(*first);
        std::vector<std::unique_ptr<QProcess>> later;
        std::set<QByteArray> arguments;
        for (const QByteArray argument : {"/courses/one.ovt", "/courses/two.ovt"}) {
            later.push_back(start(argument));
            arguments.insert(argument);
            EXPECT_EQ(readLine(*first), "held " + argument.toHex());
        }
        // Told nothing yet: both wait for their answer.
        for (auto& p : later) EXPECT_EQ(p->state(), QProcess::Running);
        c.end(*first);
        ASSERT_TRUE(first->waitForFinished(HangGuardMs));

        // Whichever took the lock prints its own argument; the other's
        // arrives there and that start ends with 0.
        QProcess* next = nullptr;
        QDeadlineTimer guard(HangGuardMs);
        while (!next && !guard.hasExpired()) {
            for (auto& p : later) {
                if (p->state() == QProcess::Running && p->waitForReadyRead(20)) next = p.get();
            }
        }
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(readLine(*next), "first");
        const QByteArray ownLine = readLine(*next);
        ASSERT_TRUE(ownLine.startsWith("own ")) << ownLine.toStdString();
        std::set<QByteArray> seen{QByteArray::fromHex(ownLine.mid(4))};
        EXPECT_EQ(readLine(*next), "ready");
        seen.insert(QByteArray::fromHex(readLine(*next)));
        EXPECT_EQ(seen, arguments);
        for (auto& p : later) {
            if (p.get() == next) continue;
            if (p->state() != QProcess::NotRunning) {
                ASSERT_TRUE(p->waitForFinished(HangGuardMs));
            }
            EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(p->exitCode(), 0);
        }
        quit(*next);
    }
}

TEST(SingleInstance, WithoutAnyInstanceAHandOverFailsInsteadOfHanging) {
    test::TempDir runtime;
    ::chmod(runtime.path().c_str(), 0700);
    const QByteArray old = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.path().string()));
    EXPECT_EQ(SingleInstance::SendToRunningInstance("x", "si-none", 300), SingleInstance::TSendResult::Unreachable);
    qputenv("XDG_RUNTIME_DIR", old);
}

}  // namespace
}  // namespace orivant
