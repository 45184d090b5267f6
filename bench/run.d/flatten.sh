# Flattening every field of a filled script-made form (make-forms-pdf, 25
# fields a page) through the document component and saving, against pdftk
# flatten on the same file; then 1,000 fields against 100 of ours, to show
# the cost grows linearly (at most 12 times for 10 times the fields), and
# qpdf's count of the fields left (none).
if command -v pdftk >/dev/null && command -v qpdf >/dev/null && command -v python3 >/dev/null && [ -x "$BUILD/bench/orivant-pdfforms" ]; then
  declare -A flat
  for n in 100 1000; do
    python3 "$here/make-forms-pdf" "$WORK/flat$n.pdf" "$n"
    mapfile -t values < "$WORK/flat$n.args"
    "$BUILD/bench/orivant-pdfforms" "$WORK/flat$n.pdf" "$WORK/flat$n-filled.pdf" --set "${values[@]}" >/dev/null
    flat[$n]=$(cpu_seconds "$BUILD/bench/orivant-pdfforms" "$WORK/flat$n-filled.pdf" "$WORK/flat$n-out.pdf" --flatten)
    peer=$(cpu_seconds pdftk "$WORK/flat$n-filled.pdf" output "$WORK/flat$n-peer.pdf" flatten)
    report "flatten $n text fields" "${flat[$n]}" "pdftk flatten" "$peer" s
    left=$(qpdf --json=2 --json-key=acroform "$WORK/flat$n-out.pdf" | python3 -c 'import json,sys; print(len(json.load(sys.stdin)["acroform"]["fields"]))')
    echo "flatten $n: fields left $left"
    rm -f "$WORK/flat$n.pdf" "$WORK/flat$n.fdf" "$WORK/flat$n.args" "$WORK/flat$n-filled.pdf" "$WORK/flat$n-out.pdf" \
      "$WORK/flat$n-peer.pdf"
  done
  report "flatten 1000 against 100 text fields" "${flat[1000]}" "ours at 100" "${flat[100]}" s
else
  echo "flatten: skipped (pdftk, qpdf, python3 or bench/orivant-pdfforms missing)"
fi
