/*
 * Sorts command-line style options into those the caller defines and those meant for the media
 * libraries. parse_options looks an argument up in the caller's table and hands what it does not
 * find to opt_default, which stores it in the dictionary of the library that knows it. At the end
 * the dictionaries move into the per-file group of Foctx and the collecting ones start afresh.
 * Between two parses the context has to be initialised or released, because the per-file group
 * must hold no dictionaries when the new ones arrive.
 */
#include "FFOptions.h"

#include "Assertions.h"
#include "FFLoad.h"
#include "FFLog.h"
#include "FFUtils.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace orivant::media {

namespace {

// The library functions are pointers that are null while unbound; av_dict_free is tested on behalf
// of the whole set.
bool librariesBound() { return av_dict_free != nullptr; }

// An option without any flags is an internal one: treated as absent.
const AVOption* opt_find(const AVClass** cls, const char* name, int search_flags) {
    const AVOption* o = av_opt_find(cls, name, nullptr, 0, search_flags);
    return (o && !o->flags) ? nullptr : o;
}

// A flags value that starts with a sign changes single flags, so it is joined to the earlier text:
// "+a" and then "+b" are kept as "+a+b". Other values replace the entry.
int dictFlags(const AVOption* o, const char* arg) {
    return (o->type == AV_OPT_TYPE_FLAGS && (arg[0] == '-' || arg[0] == '+')) ? AV_DICT_APPEND : 0;
}

const TOptionDef* findOption(std::span<const TOptionDef> options, std::string_view name) {
    // Only the part before the first colon is looked up, so "c:v" finds "c". Without a colon, find
    // returns npos and the whole name is kept.
    name = name.substr(0, name.find(':'));
    for (const TOptionDef& d : options)
        if (d.name == name) return &d;
    return nullptr;
}

}  // namespace

TFFOptions::TFFOptions() = default;

TFFOptions::~TFFOptions() {
    if (librariesBound()) {
        uninit_parse_context();
        freeDictionaries();
    }
}

// av_dict_free sets the pointer to null, so the second run within the destructor finds nothing
// left to free.
void TFFOptions::freeDictionaries() {
    av_dict_free(&Fswr_opts);
    av_dict_free(&Fsws_dict);
    av_dict_free(&Fformat_opts);
    av_dict_free(&Fcodec_opts);
    av_dict_free(&Fresample_opts);
}

void TFFOptions::uninit_opts() {
    if (librariesBound()) freeDictionaries();
}

void TFFOptions::init_opts() {
    uninit_opts();
    av_dict_set(&Fsws_dict, "flags", "bicubic", 0);
}

int TFFOptions::opt_default(const std::string& opt, const std::string& arg) {
    return opt_default(opt.c_str(), arg.c_str());
}

int TFFOptions::opt_default(const char* opt, const char* arg) {
    // Raises the log level as a side effect; the option is still looked up and stored below.
    if (std::strcmp(opt, "debug") == 0 || std::strcmp(opt, "fdebug") == 0) GetFFLogger().SetLogLevel(llDebug);

    char stripped[128];
    const char* colon = std::strchr(opt, ':');
    // Drops the stream specifier for the codec lookup: "b:v" is searched as "b", while the
    // dictionary key keeps the full "b:v". Names are cut at 127 characters to fit the buffer.
    const std::size_t len = std::min<std::size_t>(colon ? static_cast<std::size_t>(colon - opt) : std::strlen(opt),
                                                  sizeof stripped - 1);
    std::memcpy(stripped, opt, len);
    stripped[len] = '\0';

    const AVClass* cc = avcodec_get_class();
    const AVClass* fc = avformat_get_class();
    const AVClass* ffc = FFFormatContextClass();
    const AVClass* sc = sws_get_class();
    const AVClass* swrc = swr_get_class();
    // AV_OPT_SEARCH_FAKE_OBJ lets the search work from a class pointer alone, without allocating a
    // context.
    constexpr int kSearch = AV_OPT_SEARCH_CHILDREN | AV_OPT_SEARCH_FAKE_OBJ;
    bool consumed = false;

    const AVOption* o = opt_find(&cc, stripped, kSearch);
    // A first letter v, a or s may stand for the stream type, so "ab" is also tried as "b".
    if (!o && (opt[0] == 'v' || opt[0] == 'a' || opt[0] == 's')) o = opt_find(&cc, opt + 1, AV_OPT_SEARCH_FAKE_OBJ);
    if (o) {
        av_dict_set(&Fcodec_opts, opt, arg, dictFlags(o, arg));
        consumed = true;
    }
    // Tried even when the codec layer took the option, since a name can exist in both. The scaler
    // and the resampler are asked only when neither took it.
    o = opt_find(&fc, opt, kSearch);
    if (!o) o = opt_find(&ffc, opt, kSearch);
    if (o) {
        av_dict_set(&Fformat_opts, opt, arg, dictFlags(o, arg));
        if (consumed) av_log(nullptr, AV_LOG_VERBOSE, "Routing option \"%s\" to both codec and muxer layer\n", opt);
        consumed = true;
    }
    if (!consumed && (o = opt_find(&sc, opt, kSearch))) {
        // The value is tried on a throwaway context, so a bad one is reported here and not stored.
        SwsContext* sws = sws_alloc_context();
        const int ret = av_opt_set(sws, opt, arg, 0);
        sws_freeContext(sws);
        // These names are refused whatever their value, so this check comes before the one on ret.
        for (const char* dim : {"srcw", "srch", "dstw", "dsth", "src_format", "dst_format"}) {
            if (std::strcmp(opt, dim) == 0) {
                FLastErrMsg =
                    "Directly using swscale dimensions/format options is not supported, please use the -s or "
                    "-pix_fmt options";
                av_log(nullptr, AV_LOG_ERROR, "%s\n", FLastErrMsg.c_str());
                return AVERROR(EINVAL);
            }
        }
        if (ret < 0) {
            FLastErrMsg = std::string("Error setting option \"") + opt + "\"";
            av_log(nullptr, AV_LOG_ERROR, "%s\n", FLastErrMsg.c_str());
            return ret;
        }
        av_dict_set(&Fsws_dict, opt, arg, dictFlags(o, arg));
        consumed = true;
    }
    if (!consumed && (o = opt_find(&swrc, opt, kSearch))) {
        SwrContext* swr = swr_alloc();
        const int ret = av_opt_set(swr, opt, arg, 0);
        swr_free(&swr);
        if (ret < 0) {
            FLastErrMsg = std::string("Error setting option \"") + opt + "\"";
            av_log(nullptr, AV_LOG_ERROR, "%s\n", FLastErrMsg.c_str());
            return ret;
        }
        av_dict_set(&Fswr_opts, opt, arg, dictFlags(o, arg));
        consumed = true;
    }
    return consumed ? 0 : AVERROR_OPTION_NOT_FOUND;
}

// Returns 0 or a negative error code. After an early return, what was parsed so far stays in Foctx
// and in the collecting dictionaries.
int TFFOptions::parse_options(std::span<const std::string> argv, std::span<const TOptionDef> options,
                              bool AReturnOnInvalidOption) {
    av_log(nullptr, AV_LOG_DEBUG, "Parsing the options.\n");
    for (std::size_t i = 0; i < argv.size(); ++i) {
        const std::string& arg = argv[i];
        if (arg.size() < 2 || arg[0] != '-') {
            if (AReturnOnInvalidOption) {
                FLastErrMsg = arg.empty() ? "Failed to parse options" : "Failed to parse options on \"" + arg + "\"";
                av_log(nullptr, AV_LOG_ERROR, "Failed to parse options on \"%s\"\n", arg.c_str());
                return AVERROR(EINVAL);
            }
            av_log(nullptr, AV_LOG_ERROR, "Invalid option \"%s\" found while parsing options, ignore\n", arg.c_str());
            continue;
        }
        const std::string name = arg.substr(1);
        if (const TOptionDef* def = findOption(options, name)) {
            // An option without an argument is recorded as "1"; the "no" form further down records
            // "0".
            std::string value = "1";
            if (def->flags & OPT_HAS_ARG) {
                if (i + 1 >= argv.size()) {
                    FLastErrMsg = "Missing argument for option \"" + name + "\".";
                    av_log(nullptr, AV_LOG_ERROR, "Missing argument for option \"%s\".\n", name.c_str());
                    return AVERROR(EINVAL);
                }
                // Taken without looking at its first character, so "-5" can be a value.
                value = argv[++i];
            }
            TOptionGroup& g = (def->flags & OPT_PERFILE_MASK) ? Foctx.file_opts : Foctx.global_opts;
            g.opts.push_back({def, name, value});
            continue;
        }
        // Library options need a value, so they are tried only when another argument follows, and
        // that argument is used up only on success. A name no library knows falls through to the
        // "no" form.
        if (i + 1 < argv.size()) {
            const int ret = opt_default(name.c_str(), argv[i + 1].c_str());
            if (ret >= 0) {
                ++i;
                continue;
            }
            if (ret != AVERROR_OPTION_NOT_FOUND) {
                av_log(nullptr, AV_LOG_ERROR, "Error parsing option \"%s\" with argument \"%s\".\n", name.c_str(),
                       argv[i + 1].c_str());
                return ret;
            }
        }
        // Turns "-nofoo" into foo with the value "0", provided that foo is in the table and marked
        // OPT_BOOL.
        if (name.size() > 2 && name.compare(0, 2, "no") == 0) {
            const TOptionDef* def = findOption(options, std::string_view(name).substr(2));
            if (def && (def->flags & OPT_BOOL)) {
                TOptionGroup& g = (def->flags & OPT_PERFILE_MASK) ? Foctx.file_opts : Foctx.global_opts;
                g.opts.push_back({def, name.substr(2), "0"});
                continue;
            }
        }
        FLastErrMsg = "Unrecognized option \"" + name + "\".";
        av_log(nullptr, AV_LOG_ERROR, "Unrecognized option \"%s\".\n", name.c_str());
        // When parsing goes on instead, a value behind the unknown option is judged next as an
        // argument of its own.
        if (AReturnOnInvalidOption) return AVERROR_OPTION_NOT_FOUND;
    }
    TOptionGroup& file = Foctx.file_opts;
    platform::Assert(!file.codec_opts && !file.format_opts && !file.resample_opts && !file.sws_dict && !file.swr_opts,
                     "the per-file option group already holds dictionaries", "FFUtils");
    // Ownership moves with the pointers. The exchange leaves null behind, so init_opts below does
    // not free what the group now owns.
    file.codec_opts = std::exchange(Fcodec_opts, nullptr);
    file.format_opts = std::exchange(Fformat_opts, nullptr);
    file.resample_opts = std::exchange(Fresample_opts, nullptr);
    file.sws_dict = std::exchange(Fsws_dict, nullptr);
    file.swr_opts = std::exchange(Fswr_opts, nullptr);
    init_opts();
    av_log(nullptr, AV_LOG_DEBUG, "Finished parsing the options.\n");
    return 0;
}

void TFFOptions::freeGroup(TOptionGroup& g) {
    g.opts.clear();
    av_dict_free(&g.codec_opts);
    av_dict_free(&g.format_opts);
    av_dict_free(&g.resample_opts);
    av_dict_free(&g.sws_dict);
    av_dict_free(&g.swr_opts);
}

void TFFOptions::init_parse_context() {
    if (librariesBound()) {
        freeGroup(Foctx.global_opts);
        freeGroup(Foctx.file_opts);
    }
    // Comes after the groups are freed, because the assignment overwrites their dictionary
    // pointers.
    Foctx = TOptionParseContext{};
    init_opts();
}

// Calls av_dict_free without testing it, so the libraries must still be bound; the destructor
// checks this first.
void TFFOptions::uninit_parse_context() {
    freeGroup(Foctx.global_opts);
    freeGroup(Foctx.file_opts);
    uninit_opts();
}

// Turns the textual flags into bits and keeps them in Fsws_flags. Without an entry under this key
// it returns 0 and leaves Fsws_flags as it was; a failed evaluation also leaves it unchanged and
// returns the error.
int TFFOptions::FetchSwsFlags() {
    const AVDictionaryEntry* e = av_dict_get(Fsws_dict, "sws_flags", nullptr, 0);
    if (!e) return 0;
    const AVClass* sc = sws_get_class();
    const AVOption* o = av_opt_find(&sc, "sws_flags", nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ);
    int flags = 0;
    const int ret = o ? av_opt_eval_flags(&sc, o, e->value, &flags) : AVERROR_OPTION_NOT_FOUND;
    if (ret < 0) {
        av_log(nullptr, AV_LOG_ERROR, "av_opt_eval_flags() failed\n");
        return ret;
    }
    Fsws_flags = static_cast<unsigned>(flags);
    return 0;
}

}  // namespace orivant::media
