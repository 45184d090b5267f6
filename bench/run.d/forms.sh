# Filling 1,000 text fields of a script-made form (make-forms-pdf) through
# the field objects and saving, against pdftk fill_form with the same values
# on the same file; 100 fields too, to show the cost grows linearly.
if command -v pdftk >/dev/null && command -v qpdf >/dev/null && command -v python3 >/dev/null && [ -x "$BUILD/bench/orivant-pdfforms" ]; then
  for n in 100 1000; do
    python3 "$here/make-forms-pdf" "$WORK/forms$n.pdf" "$n"
    mapfile -t values < "$WORK/forms$n.args"
    ours=$(cpu_seconds "$BUILD/bench/orivant-pdfforms" "$WORK/forms$n.pdf" "$WORK/forms$n-out.pdf" --set "${values[@]}")
    peer=$(cpu_seconds pdftk "$WORK/forms$n.pdf" fill_form "$WORK/forms$n.fdf" output "$WORK/forms$n-peer.pdf")
    report "fill $n text fields" "$ours" "pdftk fill_form" "$peer" s
    # The filled values as qpdf reads them.
    "$BUILD/bench/orivant-pdfforms" "$WORK/forms$n-out.pdf" > "$WORK/forms$n.jsonl"
    python3 "$here/formcmp" "$WORK/forms$n.jsonl" "$WORK/forms$n-out.pdf" | sed "s/^/forms $n filled: /"
    # The filled values exported as FDF through the document component,
    # against pdftk generate_fdf; pdftk fills the blank form from ours and
    # qpdf must read the values we listed.
    ours=$(cpu_seconds "$BUILD/bench/orivant-pdfforms" "$WORK/forms$n-out.pdf" --fdf "$WORK/forms$n-ours.fdf")
    peer=$(cpu_seconds pdftk "$WORK/forms$n-out.pdf" generate_fdf output "$WORK/forms$n-pdftk.fdf")
    report "export $n fields as FDF" "$ours" "pdftk generate_fdf" "$peer" s
    pdftk "$WORK/forms$n.pdf" fill_form "$WORK/forms$n-ours.fdf" output "$WORK/forms$n-fdf.pdf" >/dev/null 2>&1
    python3 "$here/formcmp" "$WORK/forms$n.jsonl" "$WORK/forms$n-fdf.pdf" | sed "s/^/forms $n from our FDF: /"
    rm -f "$WORK/forms$n.pdf" "$WORK/forms$n.fdf" "$WORK/forms$n.args" "$WORK/forms$n-out.pdf" "$WORK/forms$n-peer.pdf" \
      "$WORK/forms$n.jsonl" "$WORK/forms$n-ours.fdf" "$WORK/forms$n-pdftk.fdf" "$WORK/forms$n-fdf.pdf"
  done
else
  echo "forms: skipped (pdftk, qpdf, python3 or bench/orivant-pdfforms missing)"
fi

# A long unbroken value wrapped into a multi-line field 100 points wide,
# added and saved: 20,000 characters against 2,000 of the same, so the ratio
# shows how wrapping grows (linear: near 10).
if command -v python3 >/dev/null && [ -x "$BUILD/bench/orivant-pdfforms" ]; then
  python3 "$here/make-forms-pdf" "$WORK/wrap.pdf" 1
  for n in 2000 20000; do
    value=$(python3 -c "print('W' * $n)")
    wrap_t[$n]=$(cpu_seconds "$BUILD/bench/orivant-pdfforms" "$WORK/wrap.pdf" "$WORK/wrap$n.pdf" --add multiline \
      --name long --page 1 --rect 72,72,100,300 --value "$value")
  done
  report "wrap 20000 unbroken characters in a multi-line field" "${wrap_t[20000]}" "2000 characters" "${wrap_t[2000]}" s
  rm -f "$WORK/wrap.pdf" "$WORK/wrap.fdf" "$WORK/wrap.args" "$WORK/wrap2000.pdf" "$WORK/wrap20000.pdf"
else
  echo "forms wrap: skipped (python3 or bench/orivant-pdfforms missing)"
fi
