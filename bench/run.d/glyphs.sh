# Glyph outlines per second from an embedded Type 1 subset (CMR10 of a
# pdfLaTeX file), against the target rate.
glyph_pdf="$CORPUS/sample-files/minimal-document.pdf"
if [ -x "$BUILD/bench/orivant-glyphbench" ] && [ -f "$glyph_pdf" ]; then
  rate=$("$BUILD/bench/orivant-glyphbench" "$glyph_pdf" 4 2)
  report "type1-glyph-outlines" "$rate" "target" 100000 "glyphs/s"
fi
