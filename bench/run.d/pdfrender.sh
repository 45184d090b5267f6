# Pages per second rendering whole documents to PPM: ours (page picture,
# replayed over white) against pdftoppm and mutool draw, at 96 and 150 dpi.
render_docs=()
for f in "$here/../../shared/corpus/pdf/feature-files/tracemonkey.pdf" /usr/share/doc/r-doc-pdf/manual/R-intro.pdf; do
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
