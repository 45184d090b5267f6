// A program that does what the real one does at start-up about other
// instances, and reports what it sees on standard output:
//   single_instance_helper <name> [argument]
// A later start hands its argument over and ends with 0 (3 when the hand-over
// failed). The first instance prints "first", then "ready" once it accepts
// deliveries (after ORIVANT_READY_DELAY_MS, default 0), then one line per
// argument received, hex-encoded; it ends when it receives "quit".
#include "SingleInstance.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {
void say(const QByteArray& line) {
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    const QString name = QString::fromLocal8Bit(argv[1]);
    const QByteArray argument = argc > 2 ? QByteArray(argv[2]) : QByteArray();

    orivant::SingleInstance instance(name);
    if (instance.IsAnotherInstanceRunning()) {
        if (argument.isEmpty()) return 0;
        return orivant::SingleInstance::SendToRunningInstance(argument, name) ? 0 : 3;
    }
    say("first");
    instance.SetReceiver([&](const QByteArray& text) {
        say(text.toHex());
        if (text == "quit") app.quit();
    });
    const char* delay = std::getenv("ORIVANT_READY_DELAY_MS");
    QTimer::singleShot(delay ? std::atoi(delay) : 0, [&] {
        say("ready");
        instance.SetReady(true);
    });
    return app.exec();
}
