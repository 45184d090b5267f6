# Our JPEG decoder against djpeg on a 12-megapixel picture, baseline and
# progressive (djpeg with the integer transform and no smoothing, to PPM).
if command -v djpeg >/dev/null && command -v cjpeg >/dev/null && command -v convert >/dev/null; then
  convert -size 4000x3000 -seed 11 plasma:fractal -depth 8 "$WORK/dct.ppm"
  cjpeg -quality 90 "$WORK/dct.ppm" >"$WORK/dct-base.jpg"
  cjpeg -quality 90 -progressive "$WORK/dct.ppm" >"$WORK/dct-prog.jpg"
  for kind in base prog; do
    ours=$(cpu_seconds "$BUILD/bench/orivant-dctdecode" "$WORK/dct-$kind.jpg")
    peer=$(cpu_seconds djpeg -dct int -nosmooth -outfile "$WORK/dct-$kind.ppm" "$WORK/dct-$kind.jpg")
    report "dct decode 12 MP ($kind)" "$ours" djpeg "$peer" s
  done
fi
