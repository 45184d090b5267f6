# Attachment export through the document component against pdfdetach
# -saveall: the time, then whether every file saved is the same (sha256).
attach_docs=()
for f in "$CORPUS/feature-files/attachment.pdf" \
         "$CORPUS/sample-files/with-attachment.pdf"; do
  [ -f "$f" ] && attach_docs+=("$f")
done
if [ -x "$BUILD/bench/orivant-pdfattach" ] && command -v pdfdetach >/dev/null && [ ${#attach_docs[@]} -gt 0 ]; then
  for doc in "${attach_docs[@]}"; do
    name=$(basename "$doc" .pdf)
    rm -rf "$WORK/attach-ours" "$WORK/attach-peer"
    mkdir -p "$WORK/attach-ours" "$WORK/attach-peer"
    ours=$(wall_seconds "$BUILD/bench/orivant-pdfattach" "$doc" "$WORK/attach-ours")
    poppler=$(wall_seconds pdfdetach -saveall -o "$WORK/attach-peer" "$doc")
    report "pdfattach $name" "$ours" "pdfdetach" "$poppler" s
    if [ "$(cd "$WORK/attach-ours" && sha256sum -- * 2>/dev/null)" = "$(cd "$WORK/attach-peer" && sha256sum -- * 2>/dev/null)" ]; then
      echo "pdfattach $name: files equal"
    else
      echo "pdfattach $name: files DIFFER"
    fi
  done
else
  echo "pdfattach: skipped (bench/orivant-pdfattach, pdfdetach or the documents missing)"
fi
