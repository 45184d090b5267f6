// A program that does what the real one does at start-up about other
// instances, and reports what it sees on standard output:
//   single_instance_helper <name> [argument]
// A later start hands its argument over and ends with 0 once it was taken (3
// when no instance could be reached). When the running instance ends without
// taking it, the later start becomes the first instance itself and prints
// "own" and its argument, hex-encoded. The first instance prints "first",
// then "ready" once it accepts deliveries (after ORIVANT_READY_DELAY_MS,
// default 0), then one line per argument received, hex-encoded; it ends when
// it receives "quit". With ORIVANT_HOLD=1 it keeps every other argument
// waiting untaken and prints "held" and the argument, hex-encoded.
// ORIVANT_RUNTIME_DIR_HEX, when set, is the runtime folder's name as
// hex-encoded bytes (an environment given as text cannot carry a name that
// is not UTF-8).
#include "SingleInstance.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
void say(const QByteArray& line) {
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv) {
    if (const char* hex = std::getenv("ORIVANT_RUNTIME_DIR_HEX"))
        ::setenv("XDG_RUNTIME_DIR", QByteArray::fromHex(hex).constData(), 1);
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    const QString name = QString::fromLocal8Bit(argv[1]);
    const QByteArray argument = argc > 2 ? QByteArray(argv[2]) : QByteArray();

    orivant::SingleInstance instance(name);
    bool own = false;
    if (instance.IsAnotherInstanceRunning()) {
        if (argument.isEmpty()) return 0;
        switch (instance.HandOver(argument)) {
        case orivant::SingleInstance::THandOverResult::Taken:
            return 0;
        case orivant::SingleInstance::THandOverResult::Unreachable:
            return 3;
        case orivant::SingleInstance::THandOverResult::BecameFirst:
            own = true;
            break;
        }
    }
    say("first");
    if (own) say("own " + argument.toHex());
    const char* hold = std::getenv("ORIVANT_HOLD");
    const bool holding = hold && std::strcmp(hold, "1") == 0;
    std::vector<orivant::THandOver> held;
    instance.SetReceiver([&](orivant::THandOver handOver) {
        const QByteArray text = handOver.Text();
        if (holding && text != "quit") {
            say("held " + text.toHex());
            held.push_back(std::move(handOver));
            return;
        }
        say(text.toHex());
        handOver.Taken();
        if (text == "quit") app.quit();
    });
    const char* delay = std::getenv("ORIVANT_READY_DELAY_MS");
    QTimer::singleShot(delay ? std::atoi(delay) : 0, [&] {
        say("ready");
        instance.SetReady(true);
    });
    return app.exec();
}
