# Page operations through the document component (bench/orivant-pdfpages)
# against `qpdf --pages` on the same files: R-intro merged with itself 20
# times and saved, and every other page of that extracted (CPU time and
# peak memory); and a text watermark on 1,000 pages against 100 pages of
# the same kind (linear: a ratio near 10).
pages_doc=/usr/share/doc/r-doc-pdf/manual/R-intro.pdf
pages_tool="$BUILD/bench/orivant-pdfpages"
if [ -x "$pages_tool" ] && command -v qpdf >/dev/null && [ -f "$pages_doc" ]; then
  pages_list=()
  for _ in $(seq 20); do pages_list+=("$pages_doc"); done
  pages_pair() {  # name, our arguments..., --, peer arguments...
    local name="$1" ours=() peer=() t_ours t_peer kb_ours kb_peer
    shift
    while [ "$1" != "--" ]; do ours+=("$1"); shift; done
    shift
    peer=("$@")
    if ! "$pages_tool" "${ours[@]}" 2>"$WORK/pages-err"; then
      echo "pdfpages: $name: $(head -1 "$WORK/pages-err")"
      return
    fi
    t_ours=$(cpu_seconds "$pages_tool" "${ours[@]}")
    t_peer=$(cpu_seconds qpdf "${peer[@]}")
    kb_ours=$(/usr/bin/time -f '%M' "$pages_tool" "${ours[@]}" 2>&1 >/dev/null | tail -1)
    kb_peer=$(/usr/bin/time -f '%M' qpdf "${peer[@]}" 2>&1 >/dev/null | tail -1)
    report "pdfpages $name" "$t_ours" "qpdf" "$t_peer" s
    report "pdfpages peak memory, $name" "$((kb_ours / 1024))" "qpdf" "$((kb_peer / 1024))" MB
  }
  pages_pair "merge R-intro with itself 20 times" merge "$WORK/pages-m.pdf" "${pages_list[@]}" -- \
    --empty --pages "${pages_list[@]}" -- "$WORK/pages-q.pdf"
  odd=$(seq -s, 1 2 "$(qpdf --show-npages "$WORK/pages-q.pdf")")
  pages_pair "extract every other page of it" extract "$WORK/pages-q.pdf" "$odd" "$WORK/pages-x.pdf" -- \
    --empty --pages "$WORK/pages-q.pdf" 1-z:odd -- "$WORK/pages-qx.pdf"
  qpdf --empty --pages "$pages_doc" 1-100 -- "$WORK/pages-100.pdf"
  qpdf --empty --pages "${pages_list[@]:0:9}" -- "$WORK/pages-1000a.pdf"
  qpdf --empty --pages "$WORK/pages-1000a.pdf" 1-1000 -- "$WORK/pages-1000.pdf"
  t100=$(cpu_seconds "$pages_tool" watermark "$WORK/pages-100.pdf" "" "Draft <%PageNo%>" "$WORK/pages-w.pdf")
  t1000=$(cpu_seconds "$pages_tool" watermark "$WORK/pages-1000.pdf" "" "Draft <%PageNo%>" "$WORK/pages-w.pdf")
  report "pdfpages watermark on 1000 pages" "$t1000" "100 pages" "$t100" s
  rm -f "$WORK"/pages-*.pdf
else
  echo "pdfpages: skipped (bench/orivant-pdfpages, qpdf or R-intro missing)"
fi
