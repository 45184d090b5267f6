# Printing R-intro's first 60 pages to PDF through the printer component
# (bench/orivant-pdfprint) against pdftocairo -pdf on the same pages: wall
# time, output size per page (glyphs go out as text in embedded fonts, not
# as paths), and peak memory for 10 pages and for 60 (it should not grow
# with the pages printed).
print_doc=/usr/share/doc/r-doc-pdf/manual/R-intro.pdf
if [ -x "$BUILD/bench/orivant-pdfprint" ] && command -v pdftocairo >/dev/null && [ -f "$print_doc" ]; then
  ours=$(wall_seconds "$BUILD/bench/orivant-pdfprint" "$print_doc" "$WORK/print-ours.pdf" --from 1 --to 60)
  peer=$(wall_seconds pdftocairo -pdf -f 1 -l 60 "$print_doc" "$WORK/print-peer.pdf")
  report "print R-intro pages 1-60 to PDF" "$ours" "pdftocairo -pdf" "$peer" s
  per_page() { awk -v b="$(stat -c %s "$1")" 'BEGIN{printf "%.1f", b / 60 / 1024}'; }
  report "print output size per page" "$(per_page "$WORK/print-ours.pdf")" "pdftocairo" \
    "$(per_page "$WORK/print-peer.pdf")" KB
  peak() { /usr/bin/time -f '%M' "$BUILD/bench/orivant-pdfprint" "$print_doc" "$WORK/print-ours.pdf" --from 1 --to "$1" 2>&1 >/dev/null | tail -1; }
  p10=$(peak 10)
  p60=$(peak 60)
  report "print peak memory, 60 pages against 10" "$((p60 / 1024))" "10-pages" "$((p10 / 1024))" MB
  rm -f "$WORK/print-ours.pdf" "$WORK/print-peer.pdf"
else
  echo "print: skipped (bench/orivant-pdfprint, pdftocairo or the document missing)"
fi
