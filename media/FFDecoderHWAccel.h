#pragma once
// Hardware-accelerated decoding: the accelerations a codec context can be
// set up for ("qsv", "cuvid"), their set-up, and the step that copies a
// decoded hardware picture into an ordinary frame. The player itself
// decodes in software; a set-up that fails leaves the context as it was, so
// decoding goes on in software.

#include "FFHeaders.h"

#include <string>

namespace orivant::media {

struct THWAccel {
    const char* name;                  // nullptr ends the table
    int (*init)(AVCodecContext* s);   // 0 or a negative error code
    AVPixelFormat pix_fmt;             // the pictures the acceleration decodes into
};

// One codec context's acceleration, kept in its `opaque`.
struct THWAccelContext {
    const THWAccel* hwaccel = nullptr;
    std::string hwaccel_device;  // the device to open ("" = the default one)
    AVPixelFormat hwaccel_output_format = AV_PIX_FMT_NONE;  // NONE: the hardware frames' own software format
    AVBufferRef* hw_device_ctx = nullptr;
    int (*hwaccel_get_buffer)(AVCodecContext* s, AVFrame* frame, int flags) = nullptr;
    int (*hwaccel_retrieve_data)(AVCodecContext* s, AVFrame* frame) = nullptr;
    void (*hwaccel_uninit)(AVCodecContext* s) = nullptr;
};

// "qsv" and "cuvid", ended by an empty entry.
extern const THWAccel hwaccels[];

// The table's entry of that name, or nullptr.
const THWAccel* FindHWAccel(const std::string& name);

// Copies a hardware frame into a new frame of the output format, with the
// frame's properties, and puts it in the hardware frame's place.
int hwaccel_retrieve_data(AVCodecContext* avctx, AVFrame* input);

// Unreferences what the set-up made (frames and device contexts).
void hwaccel_uninit(AVCodecContext* avctx);

}  // namespace orivant::media
