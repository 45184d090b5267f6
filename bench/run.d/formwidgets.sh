# Pages with live form fields as the viewer shows them (orivant-pdfrender
# --forms: the page and its field widgets, grabbed off screen) against
# pdftoppm drawing the fields' appearances: PSNR and the share of pixels
# within tolerance (orivant-pagecmp), beside the page without widgets.
form_pages=()
for f in textfields annotation-text-widget annotation-button-widget annotation-choice-widget; do
  p="$here/../../shared/corpus/pdf/feature-files/$f.pdf"
  [ -f "$p" ] && form_pages+=("$p")
done
if [ -x "$BUILD/bench/orivant-pdfrender" ] && [ -x "$BUILD/bench/orivant-pagecmp" ] && command -v pdftoppm >/dev/null &&
   [ ${#form_pages[@]} -gt 0 ]; then
  for doc in "${form_pages[@]}"; do
    name=$(basename "$doc" .pdf)
    rm -rf "$WORK/forms" && mkdir -p "$WORK/forms"
    "$BUILD/bench/orivant-pdfrender" "$doc" --forms --last 1 --out "$WORK/forms/live" >/dev/null 2>&1
    "$BUILD/bench/orivant-pdfrender" "$doc" --last 1 --out "$WORK/forms/plain" >/dev/null 2>&1
    pdftoppm -r 96 -f 1 -l 1 -singlefile "$doc" "$WORK/forms/peer"
    echo "forms $name page 1 against pdftoppm: with widgets $("$BUILD/bench/orivant-pagecmp" "$WORK/forms/live/page-1.ppm" "$WORK/forms/peer.ppm"), without $("$BUILD/bench/orivant-pagecmp" "$WORK/forms/plain/page-1.ppm" "$WORK/forms/peer.ppm")"
  done
else
  echo "forms: skipped (bench/orivant-pdfrender, orivant-pagecmp, pdftoppm or the corpus form pages missing)"
fi
# A page of 300 text fields (make-forms-pdf): its widgets made and placed
# anew (orivant-viewerbench widgets, the median of its rounds) against the
# budget of 0.1 s for the whole page; and opening the file to page 1
# painted with its widgets against opening it with the fields as printed.
if [ -x "$BUILD/bench/orivant-viewerbench" ] && command -v python3 >/dev/null; then
  python3 "$here/make-forms-pdf" "$WORK/fields300.pdf" 300 300
  field() { tr ' ' '\n' | awk -F= -v k="$1" '$1 == k {print $2}'; }
  rm -rf "$WORK/wcache"
  live=$("$BUILD/bench/orivant-viewerbench" "$WORK/fields300.pdf" --cache "$WORK/wcache" widgets 2>/dev/null)
  rm -rf "$WORK/wcache"
  plain=$("$BUILD/bench/orivant-viewerbench" "$WORK/fields300.pdf" --cache "$WORK/wcache" widgets --no-forms 2>/dev/null)
  rm -rf "$WORK/wcache"
  report "viewer 300 fields on a page: widgets made and placed" "$(echo "$live" | field build-seconds)" "budget" 0.100 s
  report "viewer 300 fields on a page: widgets painted" "$(echo "$live" | field paint-seconds)" "budget" 0.100 s
  report "viewer open 300-field page to page 1 painted, with widgets" "$(echo "$live" | field open-seconds)" \
    "without-widgets" "$(echo "$plain" | field open-seconds)" s
else
  echo "viewer widgets: skipped (bench/orivant-viewerbench or python3 missing)"
fi
# Scrolling through a form of 1,000 text fields, 25 to a page
# (make-forms-pdf), its field widgets made and dropped as pages come and
# go: pages per second with a warm page cache against the same walk with
# the fields as printed, and against the walk with widgets and a cold cache.
if [ -x "$BUILD/bench/orivant-viewerbench" ] && command -v python3 >/dev/null; then
  python3 "$here/make-forms-pdf" "$WORK/fields1000.pdf" 1000
  walk() { "$BUILD/bench/orivant-viewerbench" "$WORK/fields1000.pdf" --cache "$WORK/fcache" scroll "$@" 2>/dev/null |
    awk '{split($1, p, "="); split($2, s, "="); printf "%.2f", (s[2] > 0) ? p[2] / s[2] : 0}'; }
  rm -rf "$WORK/fcache"
  cold=$(walk)
  warm=$(walk)
  rm -rf "$WORK/fcache"
  walk --no-forms >/dev/null
  plain=$(walk --no-forms)
  rm -rf "$WORK/fcache"
  report "viewer scroll 1000-field form with widgets, warm cache" "$warm" "without-widgets" "$plain" pages/s
  report "viewer scroll 1000-field form with widgets, warm cache" "$warm" "cold-cache" "$cold" pages/s
else
  echo "viewer form scroll: skipped (bench/orivant-viewerbench or python3 missing)"
fi
