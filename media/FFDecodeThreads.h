#pragma once
// The decoder threads' entries and the steps they share with the player.

#include "FFHeaders.h"

namespace orivant::media {

class TFFBasePlayer;
struct TVideoState;

// SDL thread entries; the argument is the file's TVideoState, whose Owner
// runs the loop.
int video_thread(void* arg);
int audio_thread(void* arg);
int subtitle_thread(void* arg);

// One decoded picture: 1, 0 when none (dropped early or end of stream), -1
// when aborted.
int get_video_frame(TVideoState* is, AVFrame* frame, TFFBasePlayer* player);
// Puts one decoded audio frame into sampq; false when the queue was aborted.
bool QueueAudioFrame(TVideoState* is, AVFrame* frame, AVRational tb);

}  // namespace orivant::media
