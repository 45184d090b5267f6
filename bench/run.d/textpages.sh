# Shaped text on many pages: 1,000 pages against 100 (linear means a ratio
# near 10; no scan of every page per call, each font written once).
if [ -x "$BUILD/bench/orivant-textpages" ]; then
  small=$(wall_seconds "$BUILD/bench/orivant-textpages" 100 "$WORK/text100.pdf")
  large=$(wall_seconds "$BUILD/bench/orivant-textpages" 1000 "$WORK/text1000.pdf")
  report "shaped text pages, 1000 against 100" "$large" "100 pages" "$small" s
fi
