# Pages per second rendering whole documents to PPM: ours (page picture,
# replayed over white) against pdftoppm and mutool draw, at 96 and 150 dpi.
render_docs=()
for f in "$CORPUS/feature-files/tracemonkey.pdf" /usr/share/doc/r-doc-pdf/manual/R-intro.pdf; do
  [ -f "$f" ] && render_docs+=("$f")
done
if [ -x "$BUILD/bench/orivant-pdfrender" ] && command -v pdftoppm >/dev/null && command -v mutool >/dev/null &&
   [ ${#render_docs[@]} -gt 0 ]; then
  for doc in "${render_docs[@]}"; do
    pages=$(pdfinfo "$doc" 2>/dev/null | awk '/^Pages:/{print $2}')
    name=$(basename "$doc" .pdf)
    for dpi in 96 150; do
      rm -rf "$WORK/render" && mkdir -p "$WORK/render"
      ours=$(wall_seconds "$BUILD/bench/orivant-pdfrender" "$doc" --dpi "$dpi" --out "$WORK/render")
      big=$("$BUILD/bench/orivant-pdfrender" "$doc" --dpi "$dpi" --last 3 --out "$WORK/render" |
            awk -F'picture_bytes=' '{if ($2 > m) m = $2} END {print m + 0}')
      poppler=$(wall_seconds pdftoppm -r "$dpi" "$doc" "$WORK/render/p")
      mupdf=$(wall_seconds mutool draw -q -r "$dpi" -o "$WORK/render/m-%d.ppm" "$doc")
      pps() { awk -v p="$pages" -v s="$1" 'BEGIN{printf "%.2f", (s > 0) ? p / s : 0}'; }
      report "render $name $dpi dpi" "$(pps "$ours")" pdftoppm "$(pps "$poppler")" pages/s
      report "render $name $dpi dpi" "$(pps "$ours")" "mutool-draw" "$(pps "$mupdf")" pages/s
      echo "render $name $dpi dpi: largest picture of the first pages $big bytes"
    done
  done
else
  echo "render: skipped (bench/orivant-pdfrender, pdftoppm, mutool or the documents missing)"
fi
# Pages 1-60 of the R manual at 96 dpi to PPM: wall time and peak memory of
# the whole process, ours against pdftoppm and mutool draw.
rintro=/usr/share/doc/r-doc-pdf/manual/R-intro.pdf
peak_mb() { /usr/bin/time -f '%M' -o "$WORK/peak" "$@" >/dev/null 2>&1; awk '{printf "%.1f", $1 / 1024}' "$WORK/peak"; }
if [ -x "$BUILD/bench/orivant-pdfrender" ] && command -v pdftoppm >/dev/null && command -v mutool >/dev/null &&
   [ -f "$rintro" ]; then
  rm -rf "$WORK/render" && mkdir -p "$WORK/render"
  ours_cmd=("$BUILD/bench/orivant-pdfrender" "$rintro" --dpi 96 --first 1 --last 60 --out "$WORK/render")
  poppler_cmd=(pdftoppm -r 96 -f 1 -l 60 "$rintro" "$WORK/render/p")
  mupdf_cmd=(mutool draw -q -r 96 -o "$WORK/render/m-%d.ppm" "$rintro" 1-60)
  ours=$(wall_seconds "${ours_cmd[@]}")
  poppler=$(wall_seconds "${poppler_cmd[@]}")
  mupdf=$(wall_seconds "${mupdf_cmd[@]}")
  report "render R-intro pages 1-60 96 dpi" "$ours" pdftoppm "$poppler" s
  report "render R-intro pages 1-60 96 dpi" "$ours" "mutool-draw" "$mupdf" s
  ours=$(peak_mb "${ours_cmd[@]}")
  poppler=$(peak_mb "${poppler_cmd[@]}")
  mupdf=$(peak_mb "${mupdf_cmd[@]}")
  report "render R-intro pages 1-60 96 dpi peak memory" "$ours" pdftoppm "$poppler" MB
  report "render R-intro pages 1-60 96 dpi peak memory" "$ours" "mutool-draw" "$mupdf" MB
else
  echo "render R-intro pages 1-60: skipped (bench/orivant-pdfrender, pdftoppm, mutool or the document missing)"
fi
# A book whose cover is a large JPEG in an ICC-based space with a soft mask:
# our interpretation of the cover page against mutool drawing it, whole process.
cover_profile=/usr/share/color/icc/ghostscript/srgb.icc
if [ -x "$BUILD/bench/orivant-pdfrender" ] && command -v mutool >/dev/null && command -v ffmpeg >/dev/null &&
   command -v convert >/dev/null && [ -f "$cover_profile" ]; then
  ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=2400x3200:rate=1 -frames:v 1 -q:v 3 "$WORK/cover-plain.jpg" &&
    convert "$WORK/cover-plain.jpg" -profile "$cover_profile" "$WORK/cover.jpg" &&
    python3 "$here/make-cover-book" "$WORK/cover.jpg" "$cover_profile" "$WORK/cover-book.pdf"
  rm -rf "$WORK/render" && mkdir -p "$WORK/render"
  ours=$("$BUILD/bench/orivant-pdfrender" "$WORK/cover-book.pdf" --dpi 96 --last 1 --out "$WORK/render" |
         awk -F'interpret_ms=' '{split($2, a, " "); print a[1] / 1000}')
  mupdf=$(wall_seconds mutool draw -q -r 96 -o "$WORK/render/m-%d.ppm" "$WORK/cover-book.pdf" 1)
  report "ICC JPEG cover with soft mask, page 1 interpreted" "$ours" "mutool-draw-whole-process" "$mupdf" s
else
  echo "ICC JPEG cover: skipped (bench/orivant-pdfrender, mutool, ffmpeg, convert or the sRGB profile missing)"
fi
