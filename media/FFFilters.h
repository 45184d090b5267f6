#pragma once
// The filter graphs between the decoders and the frame queues: a buffer
// source, the user's filters, automatic rotation, a crop and a flip, and a
// buffer sink that forces the formats the output needs.

#include "FFHeaders.h"

#include <string>

namespace orivant::media {

class TFFBasePlayer;
struct TVideoState;

int configure_filtergraph(AVFilterGraph* graph, const char* filtergraph, AVFilterContext* source_ctx,
                          AVFilterContext* sink_ctx);
// Creates filter `name` ("ffplay_" + name) with the arguments and links its
// output to the current last filter, which it then becomes.
bool insert_filter(AVFilterGraph* graph, AVFilterContext*& last_filter, const char* name, const char* arg);
int configure_video_filters(TFFBasePlayer* player, AVFilterGraph* graph, TVideoState* is, const std::string& vfilters,
                            const AVFrame* frame);
int configure_audio_filters(TFFBasePlayer* player, TVideoState* is, const std::string& afilters, bool force_output_format);

// Options given as a list of integers ended by `term` (the libraries'
// headers have these as macros only).
int IntListLength(const void* list, unsigned elsize, std::uint64_t term);
int OptSetIntList(void* obj, const char* name, const void* list, unsigned elsize, std::uint64_t term, int flags);

// Keeps the player's scaler and resampler options with the file, for its
// graphs to take from there.
void KeepFilterOptions(const TFFBasePlayer* player, TVideoState* is);

// The "%f*PI/180" argument of the rotate filter.
std::string RotateArgument(double theta);

}  // namespace orivant::media
