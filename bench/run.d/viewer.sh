# The viewer: time from opening a document to page 1 painted, against
# pdftoppm rendering page 1; pages per second while scrolling through a
# whole document with a cold page cache and with a warm one.
viewer_doc=/usr/share/doc/r-doc-pdf/manual/R-intro.pdf
if [ -x "$BUILD/bench/orivant-viewerbench" ] && command -v pdftoppm >/dev/null && [ -f "$viewer_doc" ]; then
  rm -rf "$WORK/vcache" "$WORK/vpeer" && mkdir -p "$WORK/vpeer"
  ours=$(wall_seconds "$BUILD/bench/orivant-viewerbench" "$viewer_doc" --cache "$WORK/vcache" open)
  peer=$(wall_seconds pdftoppm -r 96 -f 1 -l 1 "$viewer_doc" "$WORK/vpeer/p")
  report "viewer open to page 1 painted" "$ours" "pdftoppm-page-1" "$peer" s
  rm -rf "$WORK/vcache"
  pps() { awk '{split($1, p, "="); split($2, s, "="); printf "%.2f", (s[2] > 0) ? p[2] / s[2] : 0}'; }
  cold=$("$BUILD/bench/orivant-viewerbench" "$viewer_doc" --cache "$WORK/vcache" scroll | pps)
  warm=$("$BUILD/bench/orivant-viewerbench" "$viewer_doc" --cache "$WORK/vcache" scroll | pps)
  report "viewer scroll $(basename "$viewer_doc" .pdf) warm cache" "$warm" "cold-cache" "$cold" pages/s
else
  echo "viewer: skipped (bench/orivant-viewerbench, pdftoppm or the document missing)"
fi
# Search and replace through a whole document (each page's text read once,
# hits masked and written over) against pdftotext reading the same text.
if [ -x "$BUILD/bench/orivant-viewerbench" ] && command -v pdftotext >/dev/null && [ -f "$viewer_doc" ]; then
  rm -rf "$WORK/vcache"
  line=$("$BUILD/bench/orivant-viewerbench" "$viewer_doc" --cache "$WORK/vcache" replace --word the --out "$WORK/replaced.pdf")
  ours=$(echo "$line" | sed -n 's/.*seconds=\([0-9.]*\).*/\1/p')
  peer=$(wall_seconds pdftotext "$viewer_doc" "$WORK/replaced-peer.txt")
  report "viewer search and replace 'the' ($(echo "$line" | sed -n 's/replaced=\([0-9]*\).*/\1/p') hits)" "$ours" "pdftotext" "$peer" s
else
  echo "viewer replace: skipped (bench/orivant-viewerbench, pdftotext or the document missing)"
fi
