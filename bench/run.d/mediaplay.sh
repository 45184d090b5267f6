# Playing a 60 s 1080p30 H.264 + AAC clip headless: CPU seconds of our
# player (served through the memory-access adapter, as the shell serves a
# course) against ffplay on the same clip with the same SDL drivers. Then
# the summary lines of our own player: pictures dropped, the audio/video
# offset on a clip with a white flash and a beep every second (next to
# ffplay's own figure on the same clip, and at five other speeds), and the wall
# time of a 1.5x playback against media time / 1.5.
if command -v ffmpeg >/dev/null && command -v ffplay >/dev/null && [ -x "$BUILD/bench/orivant-mediaplay" ]; then
  export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null QT_QPA_PLATFORM=offscreen
  ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=60 \
    -f lavfi -i sine=frequency=440:sample_rate=48000:duration=60 \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac "$WORK/play1080.mp4"
  ours=$(cpu_seconds "$BUILD/bench/orivant-mediaplay" --memory "$WORK/play1080.mp4")
  peer=$(cpu_seconds ffplay -v error -autoexit "$WORK/play1080.mp4")
  report "media play 60 s 1080p30 (cpu)" "$ours" ffplay "$peer" s
  "$BUILD/bench/orivant-mediaplay" --memory "$WORK/play1080.mp4" 2>/dev/null | grep '^summary' | sed 's/^/media play 60 s 1080p30: /'

  # A white flash and a 1 kHz beep at the start of every second.
  ffmpeg -v error -y -f lavfi -i "color=black:size=640x360:rate=30:duration=20,geq=lum='if(lt(mod(T,1),0.1),235,16)':cb=128:cr=128" \
    -f lavfi -i "aevalsrc='if(lt(mod(t,1),0.1),0.8*sin(2*PI*1000*t),0)':s=48000:d=20" \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac "$WORK/flash.mp4"
  "$BUILD/bench/orivant-mediaplay" --memory "$WORK/flash.mp4" 2>/dev/null | grep '^summary' | sed 's/^/media play flash and beep: /'
  # ffplay's own status line on the same clip, for comparison: its audio
  # clock minus its video clock, sampled about every 30 ms.
  ffplay -autoexit -stats "$WORK/flash.mp4" 2>&1 >/dev/null | tr '\r' '\n' |
    awk '$2=="A-V:" && $3!="nan" {v=$3*1000; if(v<0) v=-v; print v}' | sort -n |
    awk '{a[NR]=$1} END{if(NR) printf "media play flash and beep, ffplay A-V: median %.1f ms, max %.1f ms\n", a[int(NR/2)+1], a[NR]}'

  # The same clip away from 1x: the sound goes through the time-stretcher,
  # whose held-back samples the audio clock must count (target: median
  # offset at most 20 ms, worst at most 45 ms).
  for speed in 0.5 0.75 1.25 1.5 2; do
    "$BUILD/bench/orivant-mediaplay" --memory --speed "$speed" "$WORK/flash.mp4" 2>/dev/null | grep '^summary' |
      sed "s/^/media play flash and beep at ${speed}x: /"
  done

  # The same offset measured from what is presented, not from the player's
  # clocks: the flash found in the pictures as the screen shows them, the
  # beep in the samples as the audio device gets them (target: median at
  # most 20 ms, worst at most 45 ms, at every speed).
  for speed in 0.5 0.75 1 1.25 1.5 2; do
    line=$("$BUILD/bench/orivant-mediaplay" --memory --speed "$speed" "$WORK/flash.mp4" --presented 2>/dev/null | grep '^presented' || true)
    median=$(sed -n 's/.*presented_offset_ms_median=\([0-9.]*\).*/\1/p' <<<"$line")
    worst=$(sed -n 's/.*presented_offset_ms_max=\([0-9.]*\).*/\1/p' <<<"$line")
    report "media presented offset at ${speed}x (median)" "${median:-0}" target 20 ms
    report "media presented offset at ${speed}x (worst)" "${worst:-0}" target 45 ms
  done

  "$BUILD/bench/orivant-mediaplay" --speed 1.5 "$WORK/flash.mp4" 2>/dev/null | grep '^summary' |
    awk '{for(i=1;i<=NF;i++) if($i ~ /^wall_s=/){split($i,a,"="); w=a[2]}} END{printf "media play 20 s at 1.5x: ours %.3f s, media/1.5 %.3f s, ratio %.3f\n", w, 20/1.5, w/(20/1.5)}'
fi
