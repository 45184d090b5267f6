// Commands from the application to the filters of the open file (a
// filter's own commands, such as volume's "volume" or hue's "s").

#include "FFPlay.h"

#include "FFLoad.h"
#include "FFLog.h"
#include "FFUtils.h"
#include "FFVideoState.h"

#include <array>

namespace orivant::media {

// Shared path of the four public calls below. AQueuePTS selects the mode: null runs the command at
// once, otherwise it is queued for that time. Each failure stores its text through SetError and
// returns false.
bool TCustomPlayer::FilterCommand(bool AVideo, const std::string& ATarget, const std::string& ACmd,
                                  const std::string& AArg, int AFlags, const double* AQueuePTS) {
    // Held for the whole call and taken before the filter lock; code that needs both must keep
    // this order to avoid deadlock.
    std::lock_guard recordLock(FRecordLock);
    TVideoState* is = FVideoState;
    if (!is) {
        SetError("filter is not available");
        return false;
    }
    // The decoding thread runs the graph and replaces it when the input
    // changes: hold it still while the command goes in.
    std::lock_guard filterLock(is->FilterLock);
    AVFilterGraph* graph = AVideo ? is->FilterGraph : is->agraph;
    if (!graph) {
        SetError("filter is not available");
        return false;
    }
    // An empty argument is handed over as null, while the log prints the empty text.
    const char* arg = AArg.empty() ? nullptr : AArg.c_str();
    if (AQueuePTS) {
        Log(llVerbose, "Queueing filter command target:%s cmd:%s arg:%s time:%f flags:%d", ATarget.c_str(),
            ACmd.c_str(), AArg.c_str(), *AQueuePTS, AFlags);
        // Success means only that the command was queued; it runs later, as frames reach its time,
        // so a filter's refusal is not reported here.
        const int ret = avfilter_graph_queue_command(graph, ATarget.c_str(), ACmd.c_str(), arg, AFlags, *AQueuePTS);
        if (ret < 0) {
            SetError(AVErrorToStr("avfilter_graph_queue_command() failed", ret));
            return false;
        }
        return true;
    }
    Log(llVerbose, "Sending filter command target:%s cmd:%s arg:%s flags:%d", ATarget.c_str(), ACmd.c_str(),
        AArg.c_str(), AFlags);
    // Zero-filled, so a filter that writes no reply leaves an empty string, which the test below
    // uses to keep quiet successes out of the log.
    std::array<char, 4096> response{};
    const int ret = avfilter_graph_send_command(graph, ATarget.c_str(), ACmd.c_str(), arg, response.data(),
                                                static_cast<int>(response.size()), AFlags);
    if (ret < 0 || response[0]) Log(llInfo, "Command reply: ret:%d response:%s", ret, response.data());
    if (ret < 0) {
        SetError(AVErrorToStr("avfilter_graph_send_command() failed", ret));
        return false;
    }
    return true;
}

bool TCustomPlayer::SendVideoFilterCommand(const std::string& ATarget, const std::string& ACmd,
                                           const std::string& AArg, int AFlags) {
    return FilterCommand(true, ATarget, ACmd, AArg, AFlags, nullptr);
}

bool TCustomPlayer::SendAudioFilterCommand(const std::string& ATarget, const std::string& ACmd,
                                           const std::string& AArg, int AFlags) {
    return FilterCommand(false, ATarget, ACmd, AArg, AFlags, nullptr);
}

bool TCustomPlayer::QueueVideoFilterCommand(const std::string& ATarget, const std::string& ACmd,
                                            const std::string& AArg, int AFlags, double APTS) {
    // The address of the by-value parameter is enough, as FilterCommand reads it before returning;
    // passing a pointer also lets 0.0 be a real time.
    return FilterCommand(true, ATarget, ACmd, AArg, AFlags, &APTS);
}

bool TCustomPlayer::QueueAudioFilterCommand(const std::string& ATarget, const std::string& ACmd,
                                            const std::string& AArg, int AFlags, double APTS) {
    return FilterCommand(false, ATarget, ACmd, AArg, AFlags, &APTS);
}

}  // namespace orivant::media
