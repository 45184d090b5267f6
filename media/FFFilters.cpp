/*
 * Builds the libavfilter graphs that decoded video and audio pass through. Each configure function
 * creates a source and a sink, limits the formats the sink accepts, and lets configure_filtergraph
 * join them, either directly or through the user's filter text. The end points are stored in
 * TVideoState only after the whole graph is configured. Scaler and resampler options come from the
 * player's dictionaries, unless KeepFilterOptions has already stored them as text in TVideoState.
 */
#include "FFFilters.h"
#include "MyUtils.h"

#include "FFBasePlay.h"
#include "FFLoad.h"
#include "FFUtils.h"
#include "FFVideoCalls.h"
#include "FFVideoState.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

namespace orivant::media {

namespace {

// "key=value:key=value" of a dictionary; renames one key on the way.
std::string joinOptions(const AVDictionary* dict, const char* renameFrom, const char* renameTo) {
    // With sws_flags renamed to flags, the entries sws_flags=bicubic and threads=2 give
    // "flags=bicubic:threads=2".
    std::string out;
    const AVDictionaryEntry* e = nullptr;
    while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX))) {
        const char* key = renameFrom && std::strcmp(e->key, renameFrom) == 0 ? renameTo : e->key;
        out += std::string(key) + "=" + e->value + ":";
    }
    if (!out.empty()) out.pop_back();
    return out;
}

struct InOutDeleter {
    void operator()(AVFilterInOut* p) const { avfilter_inout_free(&p); }
};

}  // namespace

// Counts the elements before the terminator: {AV_SAMPLE_FMT_S16, -1} gives 1. A list without its
// terminator would be read past its end.
int IntListLength(const void* list, unsigned elsize, std::uint64_t term) {
    return static_cast<int>(av_int_list_length_for_size(elsize, list, term));
}

int OptSetIntList(void* obj, const char* name, const void* list, unsigned elsize, std::uint64_t term,
                        int flags) {
    const std::uint64_t len = IntListLength(list, elsize, term);
    // The byte size must fit the int that av_opt_set_bin takes; the product is computed in 64
    // bits, so it cannot wrap before the test.
    if (len * elsize > 2147483647u) return AVERROR(EINVAL);
    return av_opt_set_bin(obj, name, static_cast<const std::uint8_t*>(list), static_cast<int>(len * elsize), flags);
}

// Freezes both option sets as text. From then on the configure functions use these copies, so
// later changes to the player's dictionaries do not reach new graphs unless this is called again.
void KeepFilterOptions(const TFFBasePlayer* player, TVideoState* is) {
    is->sws_opts = joinOptions(player->FOptions.sws_dict(), "sws_flags", "flags");
    is->swr_opts = joinOptions(player->FOptions.swr_opts(), nullptr, nullptr);
    is->filter_opts_kept = true;
}

// The rotate filter takes radians as an expression, so 45 becomes "45.000000*PI/180".
std::string RotateArgument(double theta) { return FormatText("%f*PI/180", theta); }

int configure_filtergraph(AVFilterGraph* graph, const char* filtergraph, AVFilterContext* source_ctx,
                          AVFilterContext* sink_ctx) {
    // Counted before parsing, so that the swaps below can tell old filters from new: with two old
    // and three new, [s, k, a, b, c] ends as [a, b, c, k, s]. A direct link adds none, and nothing
    // is swapped.
    const unsigned nb_filters = graph->nb_filters;
    int ret;
    if (filtergraph) {
        std::unique_ptr<AVFilterInOut, InOutDeleter> outputs(avfilter_inout_alloc());
        std::unique_ptr<AVFilterInOut, InOutDeleter> inputs(avfilter_inout_alloc());
        if (!outputs || !inputs) return AVERROR(ENOMEM);
        // The names are seen from the filter text: its open input "in" is fed by the source's
        // output, and its "out" drains into the sink. They are heap copies because
        // avfilter_inout_free frees them.
        outputs->name = av_strdup("in");
        outputs->filter_ctx = source_ctx;
        outputs->pad_idx = 0;
        outputs->next = nullptr;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = sink_ctx;
        inputs->pad_idx = 0;
        inputs->next = nullptr;
        // The parser rewrites both lists, leaving what it did not connect, so ownership leaves the
        // smart pointers and the remainder is freed by hand before the result is tested.
        AVFilterInOut* in = inputs.release();
        AVFilterInOut* out = outputs.release();
        ret = avfilter_graph_parse_ptr(graph, filtergraph, &in, &out, nullptr);
        avfilter_inout_free(&in);
        avfilter_inout_free(&out);
        if (ret < 0) return ret;
    } else {
        if ((ret = avfilter_link(source_ctx, 0, sink_ctx, 0)) < 0) return ret;
    }
    // The filters added here go first, so that the graph's automatically
    // inserted converters run after them.
    for (unsigned i = 0; i < graph->nb_filters - nb_filters; i++)
        std::swap(graph->filters[i], graph->filters[i + nb_filters]);
    return avfilter_graph_config(graph, nullptr);
}

// Puts a filter in front of last_filter and makes it the new last_filter, so the chain grows from
// the sink backwards: what is inserted later runs earlier. The graph owns the new filter, and on
// failure last_filter keeps its value.
bool insert_filter(AVFilterGraph* graph, AVFilterContext*& last_filter, const char* name, const char* arg) {
    AVFilterContext* filt_ctx = nullptr;
    const std::string instance = std::string("ffplay_") + name;
    if (avfilter_graph_create_filter(&filt_ctx, avfilter_get_by_name(name), instance.c_str(), arg, nullptr, graph) <
        0)
        return false;
    if (avfilter_link(filt_ctx, 0, last_filter, 0) < 0) return false;
    last_filter = filt_ctx;
    return true;
}

// Frames run through the user's filters, then vertical flip, crop and rotation where these apply,
// the reverse of the insertion order below. On failure the graph is left to the caller, and
// in_video_filter and out_video_filter keep their values.
int configure_video_filters(TFFBasePlayer* player, AVFilterGraph* graph, TVideoState* is, const std::string& vfilters,
                            const AVFrame* frame) {
    AVStream* st = is->video_st;
    const AVCodecParameters* codecpar = st->codecpar;
    const AVRational fr = av_guess_frame_rate(is->ic, st, nullptr);

    const std::string sws_opts =
        is->filter_opts_kept ? is->sws_opts : joinOptions(player->FOptions.sws_dict(), "sws_flags", "flags");
    av_freep(&graph->scale_sws_opts);
    graph->scale_sws_opts = av_strdup(sws_opts.c_str());

    // A zero aspect denominator becomes 1, so an unset 0/0 is passed as 0/1.
    std::string buffersrc_args =
        FormatText("video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", frame->width, frame->height,
               frame->format, st->time_base.num, st->time_base.den,
               codecpar->sample_aspect_ratio.num, std::max(codecpar->sample_aspect_ratio.den, 1));
    if (fr.num && fr.den) buffersrc_args += FormatText(":frame_rate=%d/%d", fr.num, fr.den);

    AVFilterContext* filt_src = nullptr;
    AVFilterContext* filt_out = nullptr;
    int ret = avfilter_graph_create_filter(&filt_src, avfilter_get_by_name("buffer"), "ffplay_buffer",
                                           buffersrc_args.c_str(), nullptr, graph);
    if (ret < 0) return ret;
    ret = avfilter_graph_create_filter(&filt_out, avfilter_get_by_name("buffersink"), "ffplay_buffersink", nullptr,
                                       nullptr, graph);
    if (ret < 0) return ret;
    // FFrameTgtFmts must end with AV_PIX_FMT_NONE, where the count stops. The child search is
    // needed because the option belongs to the filter's private data.
    ret = OptSetIntList(filt_out, "pix_fmts", player->FFrameTgtFmts.data(), sizeof(int),
                              static_cast<std::uint64_t>(AV_PIX_FMT_NONE), AV_OPT_SEARCH_CHILDREN);
    if (ret < 0) return ret;

    AVFilterContext* last_filter = filt_out;
    bool ok = true;
    if (player->Fautorotate) {
        const double theta = get_rotation(is->video_st);
        if (std::fabs(theta - 90) < 1.0) {
            ok = insert_filter(graph, last_filter, "transpose", "clock");
        } else if (std::fabs(theta - 180) < 1.0) {
            ok = insert_filter(graph, last_filter, "hflip", nullptr) &&
                 insert_filter(graph, last_filter, "vflip", nullptr);
        } else if (std::fabs(theta - 270) < 1.0) {
            ok = insert_filter(graph, last_filter, "transpose", "cclock");
        } else {
            ok = insert_filter(graph, last_filter, "rotate", RotateArgument(theta).c_str());
        }
    }
    bool softwareRenderer = false;
    if (SDL_GetHint) {
        std::lock_guard hintLock(SDLVideoLock());
        const char* renderDriver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
        softwareRenderer = renderDriver && std::strcmp(renderDriver, "software") == 0;
    }
    // Two columns go when the decoded width is a multiple of 16: 1920 becomes 1918 if the filters
    // ahead keep the width.
    if (ok && frame->width % 16 == 0 && softwareRenderer)
        ok = insert_filter(graph, last_filter, "crop", "w=in_w-2:h=in_h:x=1:y=0");
    if (ok && player->FVerticalFlip) ok = insert_filter(graph, last_filter, "vflip", nullptr);
    if (!ok) return AVERROR(EINVAL);

    if (!vfilters.empty()) {
        player->Log(llInfo, "Parse filters: %s", vfilters.c_str());
        ret = configure_filtergraph(graph, vfilters.c_str(), filt_src, last_filter);
    } else {
        ret = configure_filtergraph(graph, nullptr, filt_src, last_filter);
    }
    if (ret < 0) return ret;
    is->in_video_filter = filt_src;
    is->out_video_filter = filt_out;
    return 0;
}

// Replaces is->agraph with a fresh graph, and frees it again if a later step fails, leaving agraph
// null. With force_output_format the sink accepts only audio_tgt's rate and layout; without it
// only the sample format is fixed.
int configure_audio_filters(TFFBasePlayer* player, TVideoState* is, const std::string& afilters,
                            bool force_output_format) {
    avfilter_graph_free(&is->agraph);
    if (!(is->agraph = avfilter_graph_alloc())) return AVERROR(ENOMEM);

    const std::string aresample_swr_opts =
        is->filter_opts_kept ? is->swr_opts : joinOptions(player->FOptions.swr_opts(), nullptr, nullptr);
    // Set before the graph is configured, because that is when the library inserts resamplers and
    // hands them these options.
    av_opt_set(is->agraph, "aresample_swr_opts", aresample_swr_opts.c_str(), 0);

    const TAudioParams& src = is->audio_filter_src;
    std::string asrc_args = FormatText("sample_rate=%d:sample_fmt=%s:channels=%d:time_base=%d/%d", src.freq,
                                   av_get_sample_fmt_name(src.fmt), src.channels, 1, src.freq);
    if (src.channel_layout)
        asrc_args += FormatText(":channel_layout=0x%llx", static_cast<unsigned long long>(src.channel_layout));

    AVFilterContext* filt_asrc = nullptr;
    AVFilterContext* filt_asink = nullptr;
    int ret = avfilter_graph_create_filter(&filt_asrc, avfilter_get_by_name("abuffer"), "ffplay_abuffer",
                                           asrc_args.c_str(), nullptr, is->agraph);
    if (ret >= 0)
        ret = avfilter_graph_create_filter(&filt_asink, avfilter_get_by_name("abuffersink"), "ffplay_abuffersink",
                                           nullptr, nullptr, is->agraph);
    const int sample_fmts[] = {AV_SAMPLE_FMT_S16, -1};
    if (ret >= 0)
        ret = OptSetIntList(filt_asink, "sample_fmts", sample_fmts, sizeof(int), static_cast<std::uint64_t>(-1),
                                  AV_OPT_SEARCH_CHILDREN);
    // Accepting all channel counts would work against the layout forced below, so it is on only
    // when none is forced.
    if (ret >= 0) ret = av_opt_set_int(filt_asink, "all_channel_counts", force_output_format ? 0 : 1,
                                       AV_OPT_SEARCH_CHILDREN);
    if (ret >= 0 && force_output_format) {
        // One layout, named: the sink's separate count and layout lists
        // would conflict and make the library drop the layout.
        AVChannelLayout layout{};
        // Without a mask the usual layout for the channel count is taken: 2 channels give
        // "stereo".
        if (is->audio_tgt.channel_layout)
            av_channel_layout_from_mask(&layout, static_cast<std::uint64_t>(is->audio_tgt.channel_layout));
        else
            av_channel_layout_default(&layout, is->audio_tgt.channels);
        char name[128] = {};
        av_channel_layout_describe(&layout, name, sizeof name);
        av_channel_layout_uninit(&layout);
        ret = av_opt_set(filt_asink, "ch_layouts", name, AV_OPT_SEARCH_CHILDREN);
        const int sample_rates[] = {is->audio_tgt.freq, -1};
        if (ret >= 0)
            ret = OptSetIntList(filt_asink, "sample_rates", sample_rates, sizeof(int),
                                      static_cast<std::uint64_t>(-1), AV_OPT_SEARCH_CHILDREN);
    }
    if (ret >= 0) {
        if (!afilters.empty()) player->Log(llInfo, "Parse afilters: %s", afilters.c_str());
        ret = configure_filtergraph(is->agraph, afilters.empty() ? nullptr : afilters.c_str(), filt_asrc, filt_asink);
    }
    if (ret < 0) {
        avfilter_graph_free(&is->agraph);
        return ret;
    }
    is->in_audio_filter = filt_asrc;
    is->out_audio_filter = filt_asink;
    return 0;
}

}  // namespace orivant::media
