# Reading and walking a 50,000-item outline (written by make-outline-pdf)
# through the document component, against `qpdf --json=2
# --json-key=outlines` on the same file: the trees are compared first, then
# CPU time.
if command -v qpdf >/dev/null && command -v python3 >/dev/null && [ -x "$BUILD/bench/orivant-pdfoutline" ]; then
  python3 "$here/make-outline-pdf" "$WORK/outline.pdf" 50000
  "$BUILD/bench/orivant-pdfoutline" "$WORK/outline.pdf" > "$WORK/outline.json"
  python3 "$here/outlinecmp" "$WORK/outline.json" "$WORK/outline.pdf" | sed 's/^/outline 50000: /'
  ours=$(cpu_seconds "$BUILD/bench/orivant-pdfoutline" "$WORK/outline.pdf")
  peer=$(cpu_seconds qpdf --json=2 --json-key=outlines "$WORK/outline.pdf")
  report "outline read + walk 50000 items" "$ours" "qpdf --json-key=outlines" "$peer" s
  rm -f "$WORK/outline.pdf" "$WORK/outline.json"
else
  echo "outline: skipped (qpdf, python3 or bench/orivant-pdfoutline missing)"
fi
# The same outline with every destination a name of the /Names /Dests tree
# (40,000 names in the tree's root, as many generators write it), against
# `pdfinfo -dests`, which reads and resolves every name of the tree.
if command -v qpdf >/dev/null && command -v pdfinfo >/dev/null && command -v python3 >/dev/null && [ -x "$BUILD/bench/orivant-pdfoutline" ]; then
  python3 "$here/make-outline-pdf" "$WORK/outline-named.pdf" 40000 --named
  "$BUILD/bench/orivant-pdfoutline" "$WORK/outline-named.pdf" > "$WORK/outline-named.json"
  python3 "$here/outlinecmp" "$WORK/outline-named.json" "$WORK/outline-named.pdf" | sed 's/^/outline 40000 named: /'
  ours=$(cpu_seconds "$BUILD/bench/orivant-pdfoutline" "$WORK/outline-named.pdf")
  peer=$(cpu_seconds pdfinfo -dests "$WORK/outline-named.pdf")
  report "outline by named destinations 40000 items" "$ours" "pdfinfo -dests" "$peer" s
  rm -f "$WORK/outline-named.pdf" "$WORK/outline-named.json"
else
  echo "outline named: skipped (qpdf, pdfinfo, python3 or bench/orivant-pdfoutline missing)"
fi
