# Saving documents through the document component (bench/orivant-pdfsave)
# against `qpdf IN OUT` on the same file: CPU time and peak memory of a full
# save of the largest corpus file and of R-intro merged to itself ten times
# by qpdf; and the bytes an incremental save of one changed object (the
# document information) appends, against a 10 KB target.
save_doc=/usr/share/doc/r-doc-pdf/manual/R-intro.pdf
if [ -x "$BUILD/bench/orivant-pdfsave" ] && command -v qpdf >/dev/null; then
  save_pair() {  # name, input
    local name="$1" in="$2" ours peer ours_kb peer_kb
    if ! "$BUILD/bench/orivant-pdfsave" "$in" "$WORK/save-ours.pdf" 2>"$WORK/save-err"; then
      echo "pdfsave: $name: $(head -1 "$WORK/save-err")"
      return
    fi
    ours=$(cpu_seconds "$BUILD/bench/orivant-pdfsave" "$in" "$WORK/save-ours.pdf")
    peer=$(cpu_seconds qpdf "$in" "$WORK/save-peer.pdf")
    ours_kb=$(/usr/bin/time -f '%M' "$BUILD/bench/orivant-pdfsave" "$in" "$WORK/save-ours.pdf" 2>&1 >/dev/null | tail -1)
    peer_kb=$(/usr/bin/time -f '%M' qpdf "$in" "$WORK/save-peer.pdf" 2>&1 >/dev/null | tail -1)
    report "pdfsave full save of $name" "$ours" "qpdf" "$peer" s
    report "pdfsave peak memory, $name" "$((ours_kb / 1024))" "qpdf" "$((peer_kb / 1024))" MB
    rm -f "$WORK/save-ours.pdf" "$WORK/save-peer.pdf"
  }
  # The largest corpus file that opens without repair (the reader has no
  # repair mode; a damaged file is named and passed over).
  find "$CORPUS" -name '*.pdf' -printf '%s %p\n' 2>/dev/null | sort -rn | head -5 |
    cut -d' ' -f2- >"$WORK/save-largest"
  while read -r largest; do
    if "$BUILD/bench/orivant-pdfsave" "$largest" "$WORK/save-ours.pdf" 2>"$WORK/save-err"; then
      save_pair "the largest corpus file ($(basename "$largest"))" "$largest"
      break
    fi
    echo "pdfsave: passed over $(basename "$largest"): $(head -1 "$WORK/save-err")"
  done <"$WORK/save-largest"
  if [ -f "$save_doc" ]; then
    merged="$WORK/save-merged.pdf"
    qpdf --empty --pages "$save_doc" "$save_doc" "$save_doc" "$save_doc" "$save_doc" \
      "$save_doc" "$save_doc" "$save_doc" "$save_doc" "$save_doc" -- "$merged"
    save_pair "R-intro merged to itself ten times by qpdf" "$merged"
    if "$BUILD/bench/orivant-pdfsave" "$merged" "$WORK/save-inc.pdf" --incremental --info Title=Bench 2>"$WORK/save-err"; then
      added=$(( $(stat -c %s "$WORK/save-inc.pdf") - $(stat -c %s "$merged") ))
      report "pdfsave incremental save of one changed object, appended" "$added" "target" 10240 bytes
    else
      echo "pdfsave: incremental: $(head -1 "$WORK/save-err")"
    fi
    rm -f "$merged" "$WORK/save-inc.pdf"
  fi
  # Embedding the installed files of four TrueType fonts that 200 pages
  # name without carrying them, against ghostscript's pdfwrite embedding
  # every font of the same file (it rewrites the pages as well, so the
  # ratio bounds the work from above).
  if command -v gs >/dev/null && "$here/make-fonts-pdf" "$WORK/fonts.pdf" 200; then
    ours=$(cpu_seconds "$BUILD/bench/orivant-pdfsave" "$WORK/fonts.pdf" "$WORK/fonts-ours.pdf" --embed-truetype)
    peer=$(cpu_seconds gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=pdfwrite -dEmbedAllFonts=true \
      -sOutputFile="$WORK/fonts-gs.pdf" "$WORK/fonts.pdf")
    report "pdfsave --embed-truetype, 4 fonts named on 200 pages" "$ours" "gs pdfwrite" "$peer" s
    if command -v pdffonts >/dev/null; then
      embedded=$(pdffonts "$WORK/fonts-ours.pdf" | awk 'NR > 2 && $(NF-4) == "yes"' | wc -l)
      report "pdfsave --embed-truetype, fonts embedded" "$embedded" "target" 4 fonts
    fi
    rm -f "$WORK/fonts.pdf" "$WORK/fonts-ours.pdf" "$WORK/fonts-gs.pdf"
  fi
else
  echo "pdfsave: skipped (bench/orivant-pdfsave or qpdf missing)"
fi
