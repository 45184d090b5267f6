# Listing the annotations of a 2,000-page file with 20 on each page (written
# by make-annots-pdf) through the page's annotation list, against `qpdf
# --json=2 --json-key=pages` on the same file: the lists are compared first,
# then CPU time.
if command -v qpdf >/dev/null && command -v python3 >/dev/null && [ -x "$BUILD/bench/orivant-pdfannots" ]; then
  python3 "$here/make-annots-pdf" "$WORK/annots.pdf" 2000 20
  "$BUILD/bench/orivant-pdfannots" "$WORK/annots.pdf" > "$WORK/annots.jsonl"
  python3 "$here/annotcmp" "$WORK/annots.jsonl" "$WORK/annots.pdf" | sed 's/^/annots 2000x20: /'
  ours=$(cpu_seconds "$BUILD/bench/orivant-pdfannots" "$WORK/annots.pdf")
  peer=$(cpu_seconds qpdf --json=2 --json-key=pages "$WORK/annots.pdf")
  report "annotation list 2000 pages x 20" "$ours" "qpdf --json-key=pages" "$peer" s
  rm -f "$WORK/annots.pdf" "$WORK/annots.jsonl"
else
  echo "annots: skipped (qpdf, python3 or bench/orivant-pdfannots missing)"
fi
