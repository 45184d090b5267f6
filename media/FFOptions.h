#pragma once
// The option store: "name = value" options routed to the media libraries'
// codec, format, scaler and resampler dictionaries the way the libraries'
// own command-line tools route them, and a parser for option lists.

#include "FFHeaders.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orivant::media {

// Option definition flags.
inline constexpr int OPT_HAS_ARG = 0x1;
inline constexpr int OPT_BOOL = 0x2;
inline constexpr int OPT_PERFILE_MASK = 0x2000 | 0x4000 | 0x8000;

struct TOptionDef {
    std::string name;
    int flags = 0;
    void* dst = nullptr;  // where the owner of the definitions keeps the value
    std::string help;
    std::string argname;
};

struct TOption {
    const TOptionDef* opt = nullptr;
    std::string key;
    std::string val;
};

// The dictionaries are owned by the group and freed by
// TFFOptions::uninit_parse_context.
struct TOptionGroup {
    std::vector<TOption> opts;
    AVDictionary* codec_opts = nullptr;
    AVDictionary* format_opts = nullptr;
    AVDictionary* resample_opts = nullptr;
    AVDictionary* sws_dict = nullptr;
    AVDictionary* swr_opts = nullptr;
};

struct TOptionParseContext {
    TOptionGroup global_opts;
    TOptionGroup file_opts;
};

class TFFOptions {
public:
    TFFOptions();
    ~TFFOptions();
    TFFOptions(const TFFOptions&) = delete;
    TFFOptions& operator=(const TFFOptions&) = delete;

    // Empties the store; the scaler dictionary starts with "flags=bicubic".
    void init_opts();
    void uninit_opts();
    // 0 when some layer took the option, AVERROR_OPTION_NOT_FOUND when none
    // knows it, another negative code when its value is refused.
    int opt_default(const char* opt, const char* arg);
    int opt_default(const std::string& opt, const std::string& arg);
    // Parses "-name value" pairs: defined options go to the parse context's
    // groups, others to opt_default; at the end the per-file group takes
    // the store's dictionaries.
    int parse_options(std::span<const std::string> argv, std::span<const TOptionDef> options,
                      bool AReturnOnInvalidOption);
    void init_parse_context();
    void uninit_parse_context();
    // Evaluates "sws_flags" of the scaler dictionary into sws_flags.
    int FetchSwsFlags();

    unsigned sws_flags() const { return Fsws_flags; }
    void set_sws_flags(unsigned value) { Fsws_flags = value; }
    AVDictionary* sws_dict() const { return Fsws_dict; }
    AVDictionary* swr_opts() const { return Fswr_opts; }
    AVDictionary* format_opts() const { return Fformat_opts; }
    AVDictionary* codec_opts() const { return Fcodec_opts; }
    AVDictionary* resample_opts() const { return Fresample_opts; }
    // Hands the format dictionary to a call that consumes entries from it.
    AVDictionary** format_opts_ref() { return &Fformat_opts; }
    TOptionParseContext& OptionParseContext() { return Foctx; }
    const std::string& LastErrMsg() const { return FLastErrMsg; }

private:
    void freeDictionaries();
    static void freeGroup(TOptionGroup& g);

    unsigned Fsws_flags = SWS_BICUBIC;
    AVDictionary* Fsws_dict = nullptr;
    AVDictionary* Fswr_opts = nullptr;
    AVDictionary* Fformat_opts = nullptr;
    AVDictionary* Fcodec_opts = nullptr;
    AVDictionary* Fresample_opts = nullptr;
    TOptionParseContext Foctx;
    std::string FLastErrMsg;
};

}  // namespace orivant::media
