# Image conversion of 6-megapixel img2pdf pages (RGB and gray, raw samples
# behind Flate) against pdfimages writing the same images as PPM/PGM files.
if command -v img2pdf >/dev/null && command -v pdfimages >/dev/null && command -v convert >/dev/null; then
  convert -size 3000x2000 -seed 12 plasma:fractal -depth 8 "$WORK/img-rgb.png"
  convert "$WORK/img-rgb.png" -colorspace Gray "$WORK/img-gray.png"
  for kind in rgb gray; do
    img2pdf -o "$WORK/img-$kind.pdf" "$WORK/img-$kind.png"
    ours=$(cpu_seconds "$BUILD/bench/orivant-imageconvert" "$WORK/img-$kind.pdf" "$WORK/ours-$kind")
    peer=$(cpu_seconds pdfimages "$WORK/img-$kind.pdf" "$WORK/peer-$kind")
    report "image conversion 6 MP ($kind)" "$ours" pdfimages "$peer" s
  done
fi
