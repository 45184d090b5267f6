// The program: one instance per user; a later start hands its argument to
// the running one and ends once it was taken. When the running one ends
// without taking it, the later start goes on as the program and opens it.
#include "AppControl.h"
#include "CarbonStyle.h"
#include "CoursePlayer.h"
#include "FFLoad.h"
#include "LargePageHeap.h"
#include "MessageBox.h"
#include "ShellTexts.h"
#include "SingleInstance.h"
#include "U_Main.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

const QString InstanceName = QStringLiteral("Orivant");

// Without a screen no one can press a box's button: its text goes to
// standard error and the program goes on as if it had been pressed; a
// question is answered No, which changes nothing.
void printRequest(const orivant::platform::MessageBoxRequest& r) {
    std::fprintf(stderr, "%s: %s\n", r.title.c_str(), r.text.c_str());
    std::fflush(stderr);
}

void useHeadlessMessages() {
    orivant::platform::SetMessageBoxHandler(printRequest);
    orivant::platform::SetQuestionHandler([](const orivant::platform::MessageBoxRequest& r) {
        printRequest(r);
        return orivant::platform::MessageBoxAnswer::No;
    });
}

}  // namespace

int main(int argc, char** argv) {
    // Before Qt starts its threads: the first window's memory comes in
    // large pages.
    orivant::platform::UseLargePageHeap(orivant::platform::kFirstFrameHeap);
    QApplication app(argc, argv);
    // The name only: a display name would be appended to every window title.
    QCoreApplication::setApplicationName(QString::fromUtf8(orivant::app::texts::ApplicationName.data()));
    const std::string argument = argc > 1 ? std::string(argv[1]) : std::string();

    orivant::SingleInstance instance(InstanceName);
    if (instance.IsAnotherInstanceRunning()) {
        if (argument.empty()) return 0;
        std::error_code ec;
        const std::string text = orivant::app::HandOverText(argument, std::filesystem::current_path(ec));
        switch (instance.HandOver(QByteArray::fromStdString(text))) {
        case orivant::SingleInstance::THandOverResult::Taken:
            return 0;
        case orivant::SingleInstance::THandOverResult::Unreachable:
            std::fprintf(stderr, "Orivant: the running program does not answer; \"%s\" was not opened.\n",
                         argument.c_str());
            return 1;
        case orivant::SingleInstance::THandOverResult::BecameFirst:
            break;  // the running program ended without taking it: this start is the program now
        }
    }

    if (QGuiApplication::platformName() == QLatin1String("offscreen")) useHeadlessMessages();
    // Tests check how the program fares with only its own "LibAV" folder.
    if (const char* v = std::getenv("ORIVANT_LIBAV_SYSTEM_SEARCH"); v && std::strcmp(v, "0") == 0)
        orivant::media::TFFLoader::SetSystemSearch(false);
    orivant::app::ApplyCarbonStyle(app);

    orivant::app::TF_MainPlayer mainPlayer(orivant::app::CreateCoursePlayer(), argument);
    instance.SetReceiver([&mainPlayer](orivant::THandOver handOver) { mainPlayer.WMCopyData(std::move(handOver)); });
    if (orivant::app::TerminationRequested()) return app.exec();
    mainPlayer.show();
    QTimer::singleShot(0, &mainPlayer, [&instance] { instance.SetReady(true); });
    return app.exec();
}
