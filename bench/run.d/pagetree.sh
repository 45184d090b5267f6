# Opening a 32,768-page file (a one-page file doubled fifteen times by qpdf)
# and reading every page's media box, against `qpdf --show-npages` on the
# same file: CPU time and peak memory.
if command -v qpdf >/dev/null && [ -x "$BUILD/bench/orivant-pagetree" ]; then
  seed="$CORPUS/sample-files/minimal-document.pdf"
  [ -f "$seed" ] || seed=$(find "$CORPUS" -name '*.pdf' | sort | head -1)
  qpdf --empty --pages "$seed" 1 -- "$WORK/tree-0.pdf"
  for i in $(seq 1 15); do
    qpdf --empty --pages "$WORK/tree-$((i - 1)).pdf" "$WORK/tree-$((i - 1)).pdf" -- "$WORK/tree-$i.pdf"
    rm -f "$WORK/tree-$((i - 1)).pdf"
  done
  tree="$WORK/tree-15.pdf"
  ours_pages=$("$BUILD/bench/orivant-pagetree" "$tree" 2>/dev/null)
  peer_pages=$(qpdf --show-npages "$tree")
  [ "$ours_pages" = "$peer_pages" ] || echo "pagetree: page counts differ: ours $ours_pages, qpdf $peer_pages"
  ours=$(cpu_seconds "$BUILD/bench/orivant-pagetree" "$tree")
  peer=$(cpu_seconds qpdf --show-npages "$tree")
  ours_kb=$(/usr/bin/time -f '%M' "$BUILD/bench/orivant-pagetree" "$tree" 2>&1 >/dev/null | tail -1)
  peer_kb=$(/usr/bin/time -f '%M' qpdf --show-npages "$tree" 2>&1 >/dev/null | tail -1)
  report "pagetree open + $peer_pages media boxes" "$ours" "qpdf --show-npages" "$peer" s
  report "pagetree peak memory" "$((ours_kb / 1024))" "qpdf --show-npages" "$((peer_kb / 1024))" MB
  rm -f "$tree"
else
  echo "pagetree: skipped (qpdf or bench/orivant-pagetree missing)"
fi
