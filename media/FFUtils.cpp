/*
 * Turns media-library values into texts, sorts codec options by stream, and derives frame
 * durations and rotation. FormatStreamTimestamp converts to microseconds and hands over to
 * FormatTimestamp. setup_find_stream_info_opts runs filter_codec_opts for each stream, and its
 * result must go to FreeStreamInfoOpts, because the vector holds raw dictionary pointers it does
 * not free itself. No state is kept between calls: the extension table and the format context
 * class are constant.
 */
#include "FFUtils.h"
#include "MyUtils.h"

#include "FFLoad.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace orivant::media {

namespace {

struct Image2Tag {
    AVCodecID id;
    const char* ext;
};

// The image-sequence extensions the media library's image2 reader knows.
constexpr Image2Tag kImage2Tags[] = {
    {AV_CODEC_ID_MJPEG, "jpeg"},      {AV_CODEC_ID_MJPEG, "jpg"},       {AV_CODEC_ID_MJPEG, "jps"},
    {AV_CODEC_ID_MJPEG, "mpo"},       {AV_CODEC_ID_LJPEG, "ljpg"},      {AV_CODEC_ID_JPEGLS, "jls"},
    {AV_CODEC_ID_PNG, "png"},         {AV_CODEC_ID_PNG, "pns"},         {AV_CODEC_ID_PNG, "mng"},
    {AV_CODEC_ID_PPM, "ppm"},         {AV_CODEC_ID_PPM, "pnm"},         {AV_CODEC_ID_PGM, "pgm"},
    {AV_CODEC_ID_PGMYUV, "pgmyuv"},   {AV_CODEC_ID_PBM, "pbm"},         {AV_CODEC_ID_PAM, "pam"},
    {AV_CODEC_ID_ALIAS_PIX, "pix"},   {AV_CODEC_ID_DDS, "dds"},         {AV_CODEC_ID_MPEG1VIDEO, "mpg1-img"},
    {AV_CODEC_ID_MPEG2VIDEO, "mpg2-img"}, {AV_CODEC_ID_MPEG4, "mpg4-img"}, {AV_CODEC_ID_FFV1, "ffv1-img"},
    {AV_CODEC_ID_RAWVIDEO, "y"},      {AV_CODEC_ID_RAWVIDEO, "raw"},    {AV_CODEC_ID_BMP, "bmp"},
    {AV_CODEC_ID_TARGA, "tga"},       {AV_CODEC_ID_TIFF, "tiff"},       {AV_CODEC_ID_TIFF, "tif"},
    {AV_CODEC_ID_SGI, "sgi"},         {AV_CODEC_ID_PTX, "ptx"},         {AV_CODEC_ID_PCX, "pcx"},
    {AV_CODEC_ID_QDRAW, "pic"},       {AV_CODEC_ID_QDRAW, "pct"},       {AV_CODEC_ID_QDRAW, "pict"},
    {AV_CODEC_ID_SUNRAST, "sun"},     {AV_CODEC_ID_SUNRAST, "ras"},     {AV_CODEC_ID_SUNRAST, "rs"},
    {AV_CODEC_ID_SUNRAST, "im1"},     {AV_CODEC_ID_SUNRAST, "im8"},     {AV_CODEC_ID_SUNRAST, "im24"},
    {AV_CODEC_ID_SUNRAST, "im32"},    {AV_CODEC_ID_SUNRAST, "sunras"},  {AV_CODEC_ID_SVG, "svg"},
    {AV_CODEC_ID_SVG, "svgz"},        {AV_CODEC_ID_JPEG2000, "j2c"},    {AV_CODEC_ID_JPEG2000, "jp2"},
    {AV_CODEC_ID_JPEG2000, "jpc"},    {AV_CODEC_ID_JPEG2000, "j2k"},    {AV_CODEC_ID_DPX, "dpx"},
    {AV_CODEC_ID_EXR, "exr"},         {AV_CODEC_ID_PICTOR, "pic"},      {AV_CODEC_ID_V210X, "yuv10"},
    {AV_CODEC_ID_WEBP, "webp"},       {AV_CODEC_ID_XBM, "xbm"},         {AV_CODEC_ID_XFACE, "xface"},
    {AV_CODEC_ID_XWD, "xwd"},
};
// A row added or removed stops the build until this count is changed too.
static_assert(std::size(kImage2Tags) == 55);

// The sizes are compared first because std::equal takes its length from a alone and would read
// past the end of a shorter b.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // Where char is signed, bytes above 127 are negative, and tolower is undefined for
               // those without the cast.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

const char* formatContextItemName(void* ptr) {
    const auto* fc = static_cast<const AVFormatContext*>(ptr);
    // The input format is asked first; a context with neither format gives the text "NULL", not a
    // null pointer.
    if (fc->iformat) return fc->iformat->name;
    if (fc->oformat) return fc->oformat->name;
    return "NULL";
}

AVClassCategory formatContextCategory(void* ptr) {
    const auto* fc = static_cast<const AVFormatContext*>(ptr);
    return fc->oformat ? AV_CLASS_CATEGORY_MUXER : AV_CLASS_CATEGORY_DEMUXER;
}

// The engine registers no formats of its own, so there are no private
// classes to list.
const AVClass* formatContextChildClass(void** /*iter*/) { return nullptr; }

// c{} zeroes the fields not set here. category is the fixed answer, get_category the one for a
// given context.
const AVClass kFFFormatContextClass = [] {
    AVClass c{};
    c.class_name = "FFFormatContext";
    c.item_name = formatContextItemName;
    c.option = nullptr;
    c.version = AV_VERSION_INT(56, 14, 100);
    c.category = AV_CLASS_CATEGORY_DEMUXER;
    c.get_category = formatContextCategory;
    c.child_class_iterate = formatContextChildClass;
    return c;
}();

}  // namespace

const AVClass* FFFormatContextClass() { return &kFFFormatContextClass; }

std::string FormatTimestamp(std::int64_t APTS) {
    // The marker is the smallest 64-bit integer, so it is caught before the arithmetic, which
    // would print it as a huge negative time.
    if (APTS == AV_NOPTS_VALUE) return "N/A";
    const std::int64_t u = APTS + 5000;
    const std::int64_t s = u / 1000000;
    const std::int64_t ms = (u % 1000000) / 1000;
    // Hours do not wrap at a day: s = 90061 gives 25:01:01 before the fraction. Two digits are the
    // minimum, so 100 hours print three.
    return FormatText("%.2lld:%.2lld:%.2lld.%.3lld", static_cast<long long>(s / 3600),
                  static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60), static_cast<long long>(ms));
}

std::string FormatStreamTimestamp(AVRational ATimeBase, std::int64_t APTS) {
    // The marker must not be rescaled, or FormatTimestamp would no longer know it. A time of 90000
    // in base 1/90000 becomes 1000000.
    if (APTS != AV_NOPTS_VALUE && !(ATimeBase.num == 1 && ATimeBase.den == 1000000))
        APTS = av_rescale_q(APTS, ATimeBase, AVRational{1, 1000000});
    return FormatTimestamp(APTS);
}

// The rate is turned upside down and the result cut to whole microseconds: 30000/1001 gives 33366.
// The 64-bit factor comes first so that the product is not computed in int.
std::int64_t FrameDuration(AVRational ARate) {
    if (ARate.num == 0 || ARate.den == 0) return 40000;
    return std::int64_t{1000000} * ARate.den / ARate.num;
}

int GuessImage2Codec(std::string_view AFileName) {
    // Where this function is available its answer is final, even when it finds no codec. The copy
    // supplies the ending zero that a string_view need not have.
    if (ff_guess_image2_codec) {
        const std::string name(AFileName);
        return ff_guess_image2_codec(name.c_str());
    }
    const auto dot = AFileName.rfind('.');
    if (dot == std::string_view::npos) return AV_CODEC_ID_NONE;
    const std::string_view ext = AFileName.substr(dot + 1);
    // The first row wins: "pic" stands in the table twice and gives AV_CODEC_ID_QDRAW, not
    // AV_CODEC_ID_PICTOR. A name ending in a dot has an empty extension and matches no row.
    for (const Image2Tag& tag : kImage2Tags)
        if (equalsIgnoringCase(ext, tag.ext)) return tag.id;
    return AV_CODEC_ID_NONE;
}

std::string EncodeMediaPath(std::string_view AFileName) {
    // The old platform handed image sequences over in its 8-bit code page;
    // here that code page is UTF-8 too, so both roads give the same bytes.
    return std::string(AFileName);
}

std::string DecodeMediaPath(std::string_view AText) { return std::string(AText); }

// For a video stream both "b:v" and "vb" end up as "b": the first through its specifier, the
// second through the prefix. An option that no lookup finds is dropped without a message.
AVDictionary* filter_codec_opts(const AVDictionary* opts, AVCodecID codec_id, AVFormatContext* s, AVStream* st,
                                const AVCodec* codec) {
    AVDictionary* ret = nullptr;
    // av_opt_find accepts an option only if it has all of these flags, so encoder-only options are
    // not found for an input context.
    int flags = s->oformat ? AV_OPT_FLAG_ENCODING_PARAM : AV_OPT_FLAG_DECODING_PARAM;
    char prefix = 0;
    const AVClass* cc = avcodec_get_class();
    // If no codec is found either, only the generic codec options can match.
    if (!codec) codec = s->oformat ? avcodec_find_encoder(codec_id) : avcodec_find_decoder(codec_id);
    switch (st->codecpar->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            prefix = 'v';
            flags |= AV_OPT_FLAG_VIDEO_PARAM;
            break;
        case AVMEDIA_TYPE_AUDIO:
            prefix = 'a';
            flags |= AV_OPT_FLAG_AUDIO_PARAM;
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            prefix = 's';
            flags |= AV_OPT_FLAG_SUBTITLE_PARAM;
            break;
        default: break;
    }
    const AVDictionaryEntry* t = nullptr;
    // The empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing t back in moves on
    // to the next.
    while ((t = av_dict_get(opts, "", t, AV_DICT_IGNORE_SUFFIX))) {
        std::string key = t->key;
        const auto colon = key.find(':');
        if (colon != std::string::npos) {
            // Only the first colon splits, so "b:a:0" tests the specifier "a:0". Negative means it
            // cannot be parsed, zero that it names another stream.
            const int match = avformat_match_stream_specifier(s, st, key.c_str() + colon + 1);
            if (match < 0) {
                // ret is a raw pointer, so what was collected so far would leak if the exception
                // left first.
                av_dict_free(&ret);
                throw std::runtime_error("invalid stream specifier");
            }
            if (match == 0) continue;
            key.resize(colon);
        }
        const AVClass* priv = codec ? codec->priv_class : nullptr;
        // The full name is tried before the prefix reading. av_dict_set replaces an existing key,
        // so when "b" and "b:v" both apply, the later entry wins.
        if (av_opt_find(&cc, key.c_str(), nullptr, flags, AV_OPT_SEARCH_FAKE_OBJ) ||
            (priv && av_opt_find(&priv, key.c_str(), nullptr, flags, AV_OPT_SEARCH_FAKE_OBJ)))
            av_dict_set(&ret, key.c_str(), t->value, 0);
        else if (prefix && key.size() > 1 && key[0] == prefix &&
                 av_opt_find(&cc, key.c_str() + 1, nullptr, flags, AV_OPT_SEARCH_FAKE_OBJ))
            av_dict_set(&ret, key.c_str() + 1, t->value, 0);
    }
    // Still null when nothing applied.
    return ret;
}

std::vector<AVDictionary*> setup_find_stream_info_opts(AVFormatContext* s, const AVDictionary* codec_opts) {
    std::vector<AVDictionary*> opts;
    if (!s->nb_streams) return opts;
    // With the room reserved, push_back cannot fail on a reallocation and lose the dictionary just
    // returned. Entries stand in stream order, null ones included, because
    // avformat_find_stream_info indexes them by stream.
    opts.reserve(s->nb_streams);
    try {
        for (unsigned i = 0; i < s->nb_streams; ++i)
            opts.push_back(filter_codec_opts(codec_opts, s->streams[i]->codecpar->codec_id, s, s->streams[i],
                                             nullptr));
    } catch (...) {
        // If the third stream throws, the dictionaries of the first two are freed here; the caller
        // receives none.
        FreeStreamInfoOpts(opts);
        throw;
    }
    return opts;
}

void FreeStreamInfoOpts(std::vector<AVDictionary*>& opts) {
    // The reference lets av_dict_free reset the stored pointer itself; null entries are fine.
    for (AVDictionary*& d : opts) av_dict_free(&d);
    opts.clear();
}

double get_rotation(const AVStream* st) {
    const auto* matrix = reinterpret_cast<const int32_t*>(
        av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    double theta = 0;
    // The library gives the angle counterclockwise; the minus makes it clockwise.
    if (matrix) theta = -av_display_rotation_get(matrix);
    // Brings -90 to 270. The 0.9 keeps an angle a hair below zero from jumping to nearly 360:
    // -0.001 stays as it is, and 359.5 becomes -0.5.
    theta -= 360 * std::floor(theta / 360 + 0.9 / 360);
    // Up to 2 degrees off a quarter turn passes quietly: 91.5 does, 45 is logged. The angle is
    // returned unchanged either way.
    if (std::fabs(theta - 90 * std::round(theta / 90)) > 2)
        av_log(nullptr, AV_LOG_WARNING,
               "Odd rotation angle.\n"
               "If you want to help, upload a sample of this file to https://streams.videolan.org/upload/ "
               "and contact the ffmpeg-devel mailing list. (ffmpeg-devel@ffmpeg.org)\n");
    return theta;
}

// Without flags the key is matched whole but regardless of case. An entry with an empty value
// counts as found and does not give the default.
std::string GetDictValue(const AVDictionary* ADict, const char* AKey, std::string_view ADefault) {
    const AVDictionaryEntry* e = av_dict_get(ADict, AKey, nullptr, 0);
    return e ? std::string(e->value) : std::string(ADefault);
}

std::string GetCodecName(const AVCodecParameters* par, bool ADecoder, bool ALongName) {
    if (!par || par->codec_id == AV_CODEC_ID_NONE) return "none";
    auto compose = [&](const char* name, const char* longName) {
        std::string out = name ? name : "unknown_codec";
        if (ALongName && longName) {
            std::string_view l = longName;
            while (!l.empty() && std::isspace(static_cast<unsigned char>(l.front()))) l.remove_prefix(1);
            while (!l.empty() && std::isspace(static_cast<unsigned char>(l.back()))) l.remove_suffix(1);
            // A long name of nothing but white space adds no empty brackets.
            if (!l.empty()) out += "(" + std::string(l) + ")";
        }
        return out;
    };
    if (const AVCodecDescriptor* d = avcodec_descriptor_get(par->codec_id)) return compose(d->name, d->long_name);
    av_log(nullptr, AV_LOG_WARNING, "Codec 0x%x is not in the full list.\n", static_cast<unsigned>(par->codec_id));
    // ADecoder matters only here, for an id without a descriptor; otherwise the descriptor's name
    // serves both directions.
    const AVCodec* c = ADecoder ? avcodec_find_decoder(par->codec_id) : avcodec_find_encoder(par->codec_id);
    if (!c) return "unknown_codec";
    return compose(c->name, c->long_name);
}

std::string PictureTypeToStr(AVPictureType AType) {
    switch (AType) {
        case AV_PICTURE_TYPE_I: return "Intra";
        case AV_PICTURE_TYPE_P: return "Predicted";
        case AV_PICTURE_TYPE_B: return "Bi-dir predicted";
        case AV_PICTURE_TYPE_S: return "S(GMC)-VOP MPEG4";
        case AV_PICTURE_TYPE_SI: return "Switching Intra";
        case AV_PICTURE_TYPE_SP: return "Switching Predicted";
        case AV_PICTURE_TYPE_BI: return "BI type";
        // Also the answer for AV_PICTURE_TYPE_NONE.
        default: return "Unknown";
    }
}

}  // namespace orivant::media
