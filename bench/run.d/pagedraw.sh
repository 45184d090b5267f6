# Drawing on every page of a document and saving it grows with the pages:
# 1,000 pages against 100 (a ratio near 10 is linear; no scan of every page
# per call).
if [ -x "$BUILD/bench/orivant-pagedraw" ]; then
  t100=$(cpu_seconds "$BUILD/bench/orivant-pagedraw" 100 "$WORK/draw100.pdf")
  t1000=$(cpu_seconds "$BUILD/bench/orivant-pagedraw" 1000 "$WORK/draw1000.pdf")
  report "page drawing and save, 1000 pages vs 100" "$t1000" "100-pages" "$t100" s
fi
