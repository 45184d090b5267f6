// Options a player passes to the media libraries before a file is opened:
// one name and value at a time, or a whole "-name value ..." list.

#include "FFPlay.h"

#include "FFLoad.h"
#include "FFLog.h"
#include "MyUtils.h"

namespace orivant::media {

bool TCustomPlayer::opt_default(const std::string& opt, const std::string& arg) {
    if (!FFLoader().Loaded(RequiredLibraries)) {
        SetError("FFmpeg libraries not loaded.");
        return false;
    }
    const int ret = FOptions.opt_default(opt, arg);
    if (ret == 0) return true;
    // The options object words the values it refuses; an unknown name (and
    // any refusal it left unworded) gets the library's text for the code,
    // never the message of an earlier option.
    std::string message = ret == AVERROR_OPTION_NOT_FOUND ? std::string() : FOptions.LastErrMsg();
    if (message.empty()) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(ret, text, sizeof text);
        message = std::string(text) + ": " + opt;
    }
    SetError(message);
    return false;
}

bool TCustomPlayer::DefaultOptions(const std::string& AOptions) {
    if (AOptions.empty()) return true;
    Log(llInfo, "ParseOptions: " + AOptions);
    const std::vector<std::string> args = ParseCmdLine(AOptions);
    bool ok = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() < 2 || arg[0] != '-') {
            Log(llError, "Invalid option found while parsing options, ignore");
            continue;
        }
        if (i + 1 >= args.size()) {
            // A name at the end with no value after it cannot be applied.
            SetError(FormatText("Missing argument for option %s.", arg.c_str() + 1));
            return false;
        }
        if (!opt_default(arg.substr(1), args[++i])) ok = false;
    }
    return ok;
}

}  // namespace orivant::media
