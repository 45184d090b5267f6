# Every corpus form listed through the document component's flat field API
# and field wrappers (orivant-pdfforms --component, which fails when the two
# disagree) against qpdf's reading of the same file; a 1,000-field form
# filled through the component and read back.
corpus="$CORPUS"
if command -v qpdf >/dev/null && command -v python3 >/dev/null && [ -x "$BUILD/bench/orivant-pdfforms" ] && [ -d "$corpus" ]; then
  while IFS= read -r -d '' pdf; do
    n=$(qpdf --json=2 --json-key=acroform "$pdf" 2>/dev/null | python3 -c 'import json,sys; print(len(json.load(sys.stdin)["acroform"]["fields"]))' 2>/dev/null)
    [ -n "$n" ] && [ "$n" != 0 ] || continue
    if "$BUILD/bench/orivant-pdfforms" "$pdf" --component > "$WORK/component.jsonl"; then
      python3 "$here/formcmp" "$WORK/component.jsonl" "$pdf" | sed "s|^|component $(basename "$pdf"): |"
    else
      echo "component $(basename "$pdf"): failed"
    fi
  done < <(find "$corpus" -name '*.pdf' -print0 | sort -z)
  python3 "$here/make-forms-pdf" "$WORK/component1000.pdf" 1000
  mapfile -t values < "$WORK/component1000.args"
  ours=$(cpu_seconds "$BUILD/bench/orivant-pdfforms" "$WORK/component1000.pdf" "$WORK/component1000-out.pdf" --set "${values[@]}" --component)
  engine=$(cpu_seconds "$BUILD/bench/orivant-pdfforms" "$WORK/component1000.pdf" "$WORK/component1000-engine.pdf" --set "${values[@]}")
  report "fill 1000 text fields through the component" "$ours" "through the field objects" "$engine" s
  "$BUILD/bench/orivant-pdfforms" "$WORK/component1000-out.pdf" --component > "$WORK/component.jsonl"
  python3 "$here/formcmp" "$WORK/component.jsonl" "$WORK/component1000-out.pdf" | sed "s/^/component 1000 filled: /"
  rm -f "$WORK/component.jsonl" "$WORK"/component1000*
else
  echo "formcomponent: skipped (qpdf, python3, the corpus or bench/orivant-pdfforms missing)"
fi
