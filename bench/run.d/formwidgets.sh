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
