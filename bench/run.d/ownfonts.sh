# Peak memory of the whole process rendering 80 pages that each embed a
# TrueType font of their own (bench/make-own-fonts-pdf), ours against
# pdftoppm and mutool draw, and ours for the first page alone: what the
# faces kept across pages cost shows as the difference.
if [ -x "$BUILD/bench/orivant-pdfrender" ] && command -v pdftoppm >/dev/null && command -v mutool >/dev/null &&
   [ -f /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf ]; then
  python3 "$here/make-own-fonts-pdf" "$WORK/own-fonts.pdf" 80
  own_peak_mb() { /usr/bin/time -f '%M' -o "$WORK/peak" "$@" >/dev/null 2>&1; awk '{printf "%.1f", $1 / 1024}' "$WORK/peak"; }
  rm -rf "$WORK/render" && mkdir -p "$WORK/render"
  ours=$(own_peak_mb "$BUILD/bench/orivant-pdfrender" "$WORK/own-fonts.pdf" --dpi 96 --out "$WORK/render")
  first=$(own_peak_mb "$BUILD/bench/orivant-pdfrender" "$WORK/own-fonts.pdf" --dpi 96 --last 1 --out "$WORK/render")
  poppler=$(own_peak_mb pdftoppm -r 96 "$WORK/own-fonts.pdf" "$WORK/render/p")
  mupdf=$(own_peak_mb mutool draw -q -r 96 -o "$WORK/render/m-%d.ppm" "$WORK/own-fonts.pdf")
  report "render 80 pages of their own fonts 96 dpi peak memory" "$ours" pdftoppm "$poppler" MB
  report "render 80 pages of their own fonts 96 dpi peak memory" "$ours" "mutool-draw" "$mupdf" MB
  report "render 80 pages of their own fonts 96 dpi peak memory" "$ours" "ours-first-page-only" "$first" MB
else
  echo "render own fonts: skipped (bench/orivant-pdfrender, pdftoppm, mutool or DejaVu Sans missing)"
fi
