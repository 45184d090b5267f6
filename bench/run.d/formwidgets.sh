# Pages with live form fields as the viewer shows them (orivant-pdfrender
# --forms: the page and its field widgets, grabbed off screen) against
# pdftoppm drawing the fields' appearances: PSNR and the share of pixels
# within tolerance (orivant-pagecmp), beside the page without widgets and
# mutool draw against the same pdftoppm page. A page is at the line when our
# PSNR is at least mutool's less 3 dB and our share within at most 2 points
# below mutool's. The widgets fill their fields with the viewer's
# FormHighlightColor: its default (a light blue, which no peer draws), and
# white, the nearest a fill comes to a page's own look. Each figure is split
# into the pixels inside the widgets and the rest.
form_pages=()
for f in feature-files/textfields feature-files/annotation-text-widget feature-files/annotation-button-widget \
         feature-files/annotation-choice-widget feature-files/doc_actions sample-files/libreoffice-form \
         sample-files/pdflatex-forms; do
  p="$CORPUS/$f.pdf"
  [ -f "$p" ] && form_pages+=("$p")
done
form_line() {
  awk -v o="$1" -v ow="$2" -v m="$3" -v mw="$4" 'BEGIN { print (o >= m - 3 && ow >= mw - 0.02) ? "at the line" : "BELOW the line" }'
}
if [ -x "$BUILD/bench/orivant-pdfrender" ] && [ -x "$BUILD/bench/orivant-pagecmp" ] && command -v pdftoppm >/dev/null &&
   command -v mutool >/dev/null && [ ${#form_pages[@]} -gt 0 ]; then
  for doc in "${form_pages[@]}"; do
    name=$(basename "$doc" .pdf)
    rm -rf "$WORK/forms" && mkdir -p "$WORK/forms"
    "$BUILD/bench/orivant-pdfrender" "$doc" --last 1 --out "$WORK/forms/plain" >/dev/null 2>&1
    pdftoppm -r 96 -f 1 -l 1 -singlefile "$doc" "$WORK/forms/peer"
    mutool draw -q -r 96 -o "$WORK/forms/mutool.ppm" "$doc" 1 >/dev/null 2>&1
    peer="$WORK/forms/peer.ppm"
    read -r mp mw <<<"$("$BUILD/bench/orivant-pagecmp" "$WORK/forms/mutool.ppm" "$peer" | sed 's/psnr=//; s/within=//')"
    echo "forms $name page 1: mutool against pdftoppm psnr=$mp within=$mw;" \
         "without widgets $("$BUILD/bench/orivant-pagecmp" "$WORK/forms/plain/page-1.ppm" "$peer")"
    for fill in a6caf0 ffffff; do
      out="$WORK/forms/live-$fill"
      "$BUILD/bench/orivant-pdfrender" "$doc" --forms --form-highlight "$fill" --last 1 --out "$out" >/dev/null 2>&1
      if [ ! -f "$out/page-1.ppm" ]; then echo "forms $name page 1 fill $fill: BELOW the line, no page shown"; continue; fi
      ours=$("$BUILD/bench/orivant-pagecmp" "$out/page-1.ppm" "$peer" --inside "$out/page-1.rects")
      split=$("$BUILD/bench/orivant-pagecmp" "$WORK/forms/mutool.ppm" "$peer" --inside "$out/page-1.rects" |
              sed 's/^psnr=[^ ]* within=[^ ]* //')
      read -r op ow <<<"$(echo "$ours" | awk '{ sub("psnr=", "", $1); sub("within=", "", $2); print $1, $2 }')"
      echo "forms $name page 1 fill $fill: $(form_line "$op" "$ow" "$mp" "$mw"), ours $ours; mutool $split"
    done
  done
else
  echo "forms: skipped (bench/orivant-pdfrender, orivant-pagecmp, pdftoppm, mutool or the corpus form pages missing)"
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
