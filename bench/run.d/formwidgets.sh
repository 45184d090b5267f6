# Pages with live form fields as the viewer shows them (orivant-pdfrender
# --forms: the page and its field widgets, grabbed off screen) against
# pdftoppm drawing the fields' appearances: PSNR and the share of pixels
# within tolerance (orivant-pagecmp), beside the page without widgets and
# mutool draw against the same pdftoppm page. A page is at the line when our
# PSNR is at least mutool's less 3 dB and our share within at most 2 points
# below mutool's. The widgets fill their fields with the viewer's
# FormHighlightColor (a light blue by default); the page is also measured
# with that colour set to white, and each figure is split into the pixels
# inside the widgets and the rest.
form_pages=()
for f in feature-files/textfields feature-files/annotation-text-widget feature-files/annotation-button-widget \
         feature-files/annotation-choice-widget feature-files/doc_actions sample-files/libreoffice-form \
         sample-files/pdflatex-forms; do
  p="$here/../../shared/corpus/pdf/$f.pdf"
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
    for fill in default ffffff; do
      out="$WORK/forms/live-$fill"
      opt=(); [ "$fill" = default ] || opt=(--form-highlight "$fill")
      "$BUILD/bench/orivant-pdfrender" "$doc" --forms "${opt[@]}" --last 1 --out "$out" >/dev/null 2>&1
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
