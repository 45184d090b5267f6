# Scanned A4 pages, made by ghostscript from a page of text over colour
# bars and put into PDF by img2pdf: 1 bit at 600 dpi (Flate, as img2pdf
# keeps a PNG) and an RGB JPEG at 300 dpi. One page rendered at 96 dpi to
# PPM, ours against pdftoppm: wall time and peak memory of the whole process.
if [ -x "$BUILD/bench/orivant-pdfrender" ] && command -v pdftoppm >/dev/null && command -v gs >/dev/null &&
   command -v img2pdf >/dev/null; then
  cat >"$WORK/scan.ps" <<'PS'
%!PS
<< /PageSize [595 842] >> setpagedevice
0 1 19 { /i exch def i 20 div 1 i 20 div sub 0.6 setrgbcolor 40 i 18 mul add 500 20 300 rectfill } for
/Times-Roman findfont 11 scalefont setfont 0 setgray
0 1 54 { /i exch def 50 780 i 13 mul sub moveto (Course notes: the quick brown fox jumps over the lazy dog, 0123456789) show } for
showpage
PS
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pngmono -r600 -sOutputFile="$WORK/scan-mono.png" "$WORK/scan.ps"
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=jpeg -dJPEGQ=85 -r300 -sOutputFile="$WORK/scan-colour.jpg" "$WORK/scan.ps"
  img2pdf --imgsize 600dpix600dpi -o "$WORK/scan-mono.pdf" "$WORK/scan-mono.png"
  img2pdf --imgsize 300dpix300dpi -o "$WORK/scan-colour.pdf" "$WORK/scan-colour.jpg"
  scan_peak_mb() { /usr/bin/time -f '%M' -o "$WORK/scan-peak" "$@" >/dev/null 2>&1; awk '{printf "%.1f", $1 / 1024}' "$WORK/scan-peak"; }
  for kind in mono colour; do
    label="scan A4 $kind ($([ $kind = mono ] && echo '1 bit 600 dpi' || echo 'RGB JPEG 300 dpi')) at 96 dpi"
    rm -rf "$WORK/scan-out" && mkdir -p "$WORK/scan-out"
    ours_cmd=("$BUILD/bench/orivant-pdfrender" "$WORK/scan-$kind.pdf" --dpi 96 --out "$WORK/scan-out")
    peer_cmd=(pdftoppm -r 96 "$WORK/scan-$kind.pdf" "$WORK/scan-out/p")
    "${ours_cmd[@]}" >/dev/null 2>&1; "${peer_cmd[@]}" >/dev/null 2>&1  # warm the file cache
    ours=$(wall_seconds "${ours_cmd[@]}")
    peer=$(wall_seconds "${peer_cmd[@]}")
    report "$label" "$ours" pdftoppm "$peer" s
    ours=$(scan_peak_mb "${ours_cmd[@]}")
    peer=$(scan_peak_mb "${peer_cmd[@]}")
    report "$label peak memory" "$ours" pdftoppm "$peer" MB
  done
else
  echo "scans: skipped (bench/orivant-pdfrender, pdftoppm, gs or img2pdf missing)"
fi
