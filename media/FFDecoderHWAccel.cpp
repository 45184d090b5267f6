/*
 * Sets up QSV or CUDA decoding on a codec context and copies decoded hardware pictures back into
 * software frames. FindHWAccel picks a table entry by name; its init function opens a device,
 * attaches an initialised frames context to the codec context and stores the teardown hook in the
 * THWAccelContext. That structure must already hang from the context's opaque pointer, since both
 * init functions return EINVAL without it. After decoding, hwaccel_retrieve_data swaps a hardware
 * frame's contents for a software copy.
 */
#include "FFDecoderHWAccel.h"

#include "FFLoad.h"

#include <cstring>

namespace orivant::media {

namespace {

THWAccelContext* accelOf(AVCodecContext* s) { return static_cast<THWAccelContext*>(s->opaque); }

// Rounds up to a multiple of 32 by adding 31 and clearing the low five bits: 1080 gives 1111, then
// 1088, while 1920 stays 1920.
int alignTo32(int v) { return (v + 31) & ~31; }

// The start of AVQSVFramesContext (libavutil/hwcontext_qsv.h), whose own
// header needs the Media SDK's: the surfaces, their count, the frame type.
struct QSVFramesContextHead {
    void* surfaces;
    int nb_surfaces;
    int frame_type;
};
constexpr int kQSVDecoderTarget = 16;  // MFX_MEMTYPE_VIDEO_MEMORY_DECODER_TARGET

int qsv_get_buffer(AVCodecContext* s, AVFrame* frame, int /*flags*/) {
    return av_hwframe_get_buffer(s->hw_frames_ctx, frame, 0);
}

// Drops only the frames context; the device reference stays in THWAccelContext, where a later
// qsv_init finds and reuses it.
void qsv_uninit(AVCodecContext* s) { av_buffer_unref(&s->hw_frames_ctx); }

int qsv_init(AVCodecContext* s) {
    THWAccelContext* ist = accelOf(s);
    if (!ist) return AVERROR(EINVAL);
    if (!ist->hw_device_ctx) {
        AVDictionary* opts = nullptr;
        if (!ist->hwaccel_device.empty()) av_dict_set(&opts, "child_device", ist->hwaccel_device.c_str(), 0);
        const int ret = av_hwdevice_ctx_create(&ist->hw_device_ctx, AV_HWDEVICE_TYPE_QSV, nullptr, opts, 0);
        // The dictionary remains ours after the call, so it is freed before the result is tested,
        // on success and failure alike.
        av_dict_free(&opts);
        if (ret < 0) {
            av_log(nullptr, AV_LOG_ERROR, "Error creating a QSV device\n");
            return ret;
        }
    }
    // An earlier frames context is released first, as the assignment below would otherwise lose
    // its reference.
    av_buffer_unref(&s->hw_frames_ctx);
    s->hw_frames_ctx = av_hwframe_ctx_alloc(ist->hw_device_ctx);
    if (!s->hw_frames_ctx) return AVERROR(ENOMEM);
    auto* frames_ctx = reinterpret_cast<AVHWFramesContext*>(s->hw_frames_ctx->data);
    frames_ctx->width = alignTo32(s->coded_width);
    frames_ctx->height = alignTo32(s->coded_height);
    frames_ctx->format = AV_PIX_FMT_QSV;
    frames_ctx->sw_format = s->sw_pix_fmt;
    frames_ctx->initial_pool_size = 64;
    // The library allocates hwctx together with the frames context. The frame type, like the sizes
    // and formats, must be in place before av_hwframe_ctx_init builds the pool from them.
    static_cast<QSVFramesContextHead*>(frames_ctx->hwctx)->frame_type = kQSVDecoderTarget;
    const int ret = av_hwframe_ctx_init(s->hw_frames_ctx);
    if (ret < 0) {
        av_log(nullptr, AV_LOG_ERROR, "Error initializing a QSV frame pool\n");
        av_buffer_unref(&s->hw_frames_ctx);
        return ret;
    }
    // Hooks are set only once the pool exists, so a failed set-up adds none.
    ist->hwaccel_get_buffer = qsv_get_buffer;
    ist->hwaccel_uninit = qsv_uninit;
    return 0;
}

int cuvid_init(AVCodecContext* s) {
    THWAccelContext* ist = accelOf(s);
    if (!ist) return AVERROR(EINVAL);
    av_log(nullptr, AV_LOG_VERBOSE, "Initializing cuvid hwaccel\n");
    if (!ist->hw_device_ctx) {
        const int ret = av_hwdevice_ctx_create(&ist->hw_device_ctx, AV_HWDEVICE_TYPE_CUDA,
                                               ist->hwaccel_device.empty() ? nullptr : ist->hwaccel_device.c_str(),
                                               nullptr, 0);
        if (ret < 0) {
            av_log(s, AV_LOG_ERROR, "Error creating a CUDA device\n");
            return ret;
        }
    }
    av_buffer_unref(&s->hw_frames_ctx);
    s->hw_frames_ctx = av_hwframe_ctx_alloc(ist->hw_device_ctx);
    if (!s->hw_frames_ctx) {
        av_log(s, AV_LOG_ERROR, "Error creating a CUDA frames context\n");
        return AVERROR(ENOMEM);
    }
    auto* frames_ctx = reinterpret_cast<AVHWFramesContext*>(s->hw_frames_ctx->data);
    frames_ctx->format = AV_PIX_FMT_CUDA;
    frames_ctx->sw_format = s->sw_pix_fmt;
    frames_ctx->width = s->width;
    frames_ctx->height = s->height;
    const char* sw = av_get_pix_fmt_name(frames_ctx->sw_format);
    av_log(s, AV_LOG_DEBUG, "Initializing CUDA frames context: sw_format = %s, width = %d, height = %d\n",
           sw ? sw : "none", frames_ctx->width, frames_ctx->height);
    const int ret = av_hwframe_ctx_init(s->hw_frames_ctx);
    if (ret < 0) {
        av_log(s, AV_LOG_ERROR, "Error initializing a CUDA frame pool\n");
        av_buffer_unref(&s->hw_frames_ctx);
        return ret;
    }
    // This teardown releases the device reference as well as the frames context, so the next
    // cuvid_init opens a device again.
    ist->hwaccel_uninit = hwaccel_uninit;
    return 0;
}

}  // namespace

const THWAccel hwaccels[] = {
    {"qsv", qsv_init, AV_PIX_FMT_QSV},
    {"cuvid", cuvid_init, AV_PIX_FMT_CUDA},
    {nullptr, nullptr, AV_PIX_FMT_NONE},
};

const THWAccel* FindHWAccel(const std::string& name) {
    for (const THWAccel* h = hwaccels; h->name; ++h)
        if (name == h->name) return h;
    return nullptr;
}

int hwaccel_retrieve_data(AVCodecContext* avctx, AVFrame* input) {
    const THWAccelContext* ist = accelOf(avctx);
    AVFrame* output = av_frame_alloc();
    if (!output) return AVERROR(ENOMEM);
    // Without an acceleration context the format is NONE, which leaves the choice to the transfer.
    output->format = ist ? ist->hwaccel_output_format : AV_PIX_FMT_NONE;
    // The library reads the frame's hardware frames context unchecked: a
    // frame without one holds no hardware picture to transfer.
    int err = input->hw_frames_ctx ? av_hwframe_transfer_data(output, input, 0) : AVERROR(EINVAL);
    if (err < 0) {
        av_log(avctx, AV_LOG_ERROR, "Failed to transfer data to output frame: %d.\n", err);
        av_frame_free(&output);
        return err;
    }
    // The transfer fills in only picture data, so timestamps and other properties need a separate
    // copy.
    err = av_frame_copy_props(output, input);
    if (err < 0) {
        av_frame_unref(output);
        av_frame_free(&output);
        return err;
    }
    // The input is emptied before the move, since av_frame_move_ref overwrites its target without
    // releasing it. The failure returns above come before this point, so they leave the input's
    // picture in place.
    av_frame_unref(input);
    av_frame_move_ref(input, output);
    av_frame_free(&output);
    return 0;
}

void hwaccel_uninit(AVCodecContext* avctx) {
    // av_buffer_unref also nulls the pointer, so a second call does nothing.
    av_buffer_unref(&avctx->hw_frames_ctx);
    if (THWAccelContext* ist = accelOf(avctx)) av_buffer_unref(&ist->hw_device_ctx);
}

}  // namespace orivant::media
