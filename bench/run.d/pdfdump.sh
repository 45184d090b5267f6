# Fetching every object of a file of at least 100 MB and 150,000 objects
# (corpus pages gathered by qpdf): our base document through
# orivant-pdfdump against `mutool show -g` on the same file.
pdfdump_input() {
  local copies="$WORK/pdfdump-copies" list=() f i
  mkdir -p "$copies"
  # Each copy is a file of its own to qpdf, so its objects are copied anew.
  # The file with the most objects per byte makes up the bulk; two passes
  # over the corpus add every other kind of object.
  local geo
  geo=$(find "$CORPUS" -name 'GeoTopo-komprimiert.pdf' | head -1)
  for i in $(seq 1 76); do cp "$geo" "$copies/g$i.pdf"; list+=("$copies/g$i.pdf"); done
  for i in 1 2; do
    while IFS= read -r f; do
      case "$f" in *password*|*unreadable*) continue ;; esac
      cp "$f" "$copies/$i-$(basename "$f")"
      list+=("$copies/$i-$(basename "$f")")
    done < <(find "$CORPUS" -name '*.pdf' | sort)
  done
  qpdf --empty --pages "${list[@]}" -- "$WORK/pdfdump.pdf" 2>/dev/null || true
  rm -rf "$copies"
}
if command -v qpdf >/dev/null && command -v mutool >/dev/null && [ -x "$BUILD/bench/orivant-pdfdump" ]; then
  pdfdump_input
  size_mb=$(awk -v s="$(stat -c %s "$WORK/pdfdump.pdf")" 'BEGIN{printf "%.0f", s/1048576}')
  objects=$("$BUILD/bench/orivant-pdfdump" "$WORK/pdfdump.pdf" | grep -c '"obj:')
  ours=$(cpu_seconds "$BUILD/bench/orivant-pdfdump" "$WORK/pdfdump.pdf")
  ours_kb=$(awk '{print $0}' < <(/usr/bin/time -f '%M' "$BUILD/bench/orivant-pdfdump" "$WORK/pdfdump.pdf" 2>&1 >/dev/null | tail -1))
  peer=$(cpu_seconds mutool show -g -o /dev/null "$WORK/pdfdump.pdf" grep)
  peer_kb=$(/usr/bin/time -f '%M' mutool show -g -o /dev/null "$WORK/pdfdump.pdf" grep 2>&1 >/dev/null | tail -1)
  report "pdfdump all objects (${size_mb} MB, ${objects} objects)" "$ours" "mutool show" "$peer" s
  report "pdfdump peak memory" "$((ours_kb / 1024))" "mutool show" "$((peer_kb / 1024))" MB
  rm -f "$WORK/pdfdump.pdf"
else
  echo "pdfdump: skipped (qpdf, mutool or bench/orivant-pdfdump missing)"
fi
