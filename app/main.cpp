// The program: one instance per user; a later start hands its argument to
// the running one and ends.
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
        if (!argument.empty()) {
            std::error_code ec;
            const std::string text = orivant::app::HandOverText(argument, std::filesystem::current_path(ec));
            orivant::SingleInstance::SendToRunningInstance(QByteArray::fromStdString(text), InstanceName);
        }
        return 0;
    }

    if (QGuiApplication::platformName() == QLatin1String("offscreen")) useHeadlessMessages();
    // Tests check how the program fares with only its own "LibAV" folder.
    if (const char* v = std::getenv("ORIVANT_LIBAV_SYSTEM_SEARCH"); v && std::strcmp(v, "0") == 0)
        orivant::media::TFFLoader::SetSystemSearch(false);
    orivant::app::ApplyCarbonStyle(app);

    orivant::app::TF_MainPlayer mainPlayer(orivant::app::CreateCoursePlayer(), argument);
    instance.SetReceiver([&mainPlayer](const QByteArray& text) { mainPlayer.WMCopyData(text); });
    if (orivant::app::TerminationRequested()) return app.exec();
    mainPlayer.show();
    QTimer::singleShot(0, &mainPlayer, [&instance] { instance.SetReady(true); });
    return app.exec();
}
