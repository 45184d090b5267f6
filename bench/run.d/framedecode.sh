# Decoding every picture of a 60 s 1080p H.264 clip to BGRA framemd5 lines:
# CPU seconds of our frame decoder against ffmpeg's own framemd5 of the same
# clip, and whether the two lists agree line for line. Then the same check
# of the pictures and of the sound on short clips in the other containers.
if command -v ffmpeg >/dev/null && [ -x "$BUILD/bench/orivant-framedecode" ]; then
  ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=60 \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p "$WORK/decode1080.mp4"
  ours=$(cpu_seconds "$BUILD/bench/orivant-framedecode" "$WORK/decode1080.mp4" --framemd5)
  peer=$(cpu_seconds ffmpeg -v error -i "$WORK/decode1080.mp4" -f framemd5 -pix_fmt bgra -)
  report "frame decode 60 s 1080p30 framemd5 (cpu)" "$ours" ffmpeg "$peer" s

  # framemd5 lines without the header, as "#" lines may differ in wording.
  same_md5() {
    "$BUILD/bench/orivant-framedecode" "$1" --framemd5 | grep -v '^#' >"$WORK/fd-ours.txt"
    ffmpeg -v error -i "$1" -map 0:v -f framemd5 -pix_fmt bgra - | grep -v '^#' >"$WORK/fd-peer.txt"
    if cmp -s "$WORK/fd-ours.txt" "$WORK/fd-peer.txt"; then echo same; else echo DIFFERENT; fi
  }
  echo "frame decode 1080p framemd5 against ffmpeg: $(same_md5 "$WORK/decode1080.mp4")"

  src="testsrc2=size=320x240:rate=30000/1001:duration=3"
  ffmpeg -v error -y -f lavfi -i "$src" -f lavfi -i sine=frequency=440:duration=3 \
    -c:v libx264 -pix_fmt yuv420p -c:a aac "$WORK/fd.mp4"
  ffmpeg -v error -y -f lavfi -i "$src" -f lavfi -i sine=frequency=440:duration=3 \
    -c:v mpeg2video -c:a mp2 "$WORK/fd.ts"
  ffmpeg -v error -y -f lavfi -i "$src" -f lavfi -i sine=frequency=440:duration=3 -vf scale=321:241 \
    -c:v libvpx-vp9 -deadline realtime -pix_fmt yuv420p -c:a libopus "$WORK/fd.webm"
  ffmpeg -v error -y -f lavfi -i "$src" -f lavfi -i sine=frequency=440:duration=3 \
    -c:v mpeg2video -c:a mp2 "$WORK/fd.mkv"
  for f in fd.mp4 fd.ts fd.webm fd.mkv; do
    "$BUILD/bench/orivant-framedecode" "$WORK/$f" --audio "$WORK/fd-ours.raw" --rate 48000 --channels 1
    ffmpeg -v error -y -i "$WORK/$f" -f s16le -ar 48000 -ac 1 "$WORK/fd-peer.raw"
    # the largest difference of any sample, in steps of 16 bits
    audio=$(od -An -v -td2 -w2 "$WORK/fd-ours.raw" | paste - <(od -An -v -td2 -w2 "$WORK/fd-peer.raw") |
      awk 'NF<2{print "length differs"; exit} {d=$1-$2; if(d<0)d=-d; if(d>m)m=d} END{if(NR) printf "max difference %d", m}')
    echo "frame decode $f: pictures $(same_md5 "$WORK/$f") as ffmpeg's; sound 48 kHz mono $audio"
  done
fi
