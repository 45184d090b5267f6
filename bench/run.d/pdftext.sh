# Text export of whole documents (formatting mode) against pdftotext -layout:
# the time, then the per-page word-bag F1 and word order of bench/textcmp.
text_docs=()
for f in "$CORPUS/feature-files/tracemonkey.pdf" \
         "$CORPUS/sample-files/GeoTopo-komprimiert.pdf"; do
  [ -f "$f" ] && text_docs+=("$f")
done
if [ -x "$BUILD/bench/orivant-pdftext" ] && command -v pdftotext >/dev/null && [ ${#text_docs[@]} -gt 0 ]; then
  for doc in "${text_docs[@]}"; do
    name=$(basename "$doc" .pdf)
    ours=$(wall_seconds "$BUILD/bench/orivant-pdftext" "$doc")
    poppler=$(wall_seconds pdftotext -layout "$doc" -)
    report "pdftext $name" "$ours" "pdftotext" "$poppler" s
    echo "pdftext $name: $(python3 "$here/textcmp" --tool "$BUILD/bench/orivant-pdftext" "$doc" | tail -1)"
    # The same through the document component's ExtractText.
    ours=$(wall_seconds "$BUILD/bench/orivant-pdftext" "$doc" --component)
    report "pdftext --component $name" "$ours" "pdftotext" "$poppler" s
    "$BUILD/bench/orivant-pdftext" "$doc" --component >"$WORK/text-ours.txt" 2>/dev/null || true
    pdftotext -layout "$doc" "$WORK/text-peer.txt" 2>/dev/null || true
    echo "pdftext --component $name: $(python3 "$here/textcmp" --texts "$WORK/text-ours.txt" "$WORK/text-peer.txt" | tail -1)"
  done
else
  echo "pdftext: skipped (bench/orivant-pdftext, pdftotext or the documents missing)"
fi

# Right-to-left text: pages our own writer shapes (Persian beside Latin and
# Chinese) and the corpus's pages with Type 3 fonts, word
# for word against pdftotext (bidi marks dropped, NFKC), any script.
rtl_docs=()
if [ -x "$BUILD/bench/orivant-textpages" ]; then
  "$BUILD/bench/orivant-textpages" 3 "$WORK/text-rtl-written.pdf" >/dev/null 2>&1 && rtl_docs+=("$WORK/text-rtl-written.pdf")
fi
for f in \
         "$CORPUS/feature-files/simpletype3font.pdf" \
         "$CORPUS/sample-files/google-doc-document.pdf"; do
  [ -f "$f" ] && rtl_docs+=("$f")
done
if [ -x "$BUILD/bench/orivant-pdftext" ] && command -v pdftotext >/dev/null && [ ${#rtl_docs[@]} -gt 0 ]; then
  for doc in "${rtl_docs[@]}"; do
    name=$(basename "$doc" .pdf)
    echo "pdftext any script $name: $(python3 "$here/textcmp" --any-script --min-words 3 --f1 0.9 --order 0 \
      --tool "$BUILD/bench/orivant-pdftext" "$doc" | tail -1)"
  done
fi
