# Our fax decoder against libtiff (tiffcp decoding to an uncompressed TIFF)
# on a 1200-dpi page of text (140 megapixels), coded G4 and G3 two-dimensional.
if command -v gs >/dev/null && command -v tiffcp >/dev/null && command -v tiffinfo >/dev/null; then
  {
    echo '%!PS'
    echo '/Courier findfont 8 scalefont setfont'
    echo '0 1 85 { 30 exch 9 mul 770 exch sub moveto'
    echo '(Fax pages: the quick brown fox jumps over the lazy dog, 0123456789; PACK MY BOX WITH FIVE DOZEN LIQUOR JUGS!) show } for showpage'
  } >"$WORK/fax.ps"
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=tiffg4 -r1200 -sOutputFile="$WORK/fax.tif" "$WORK/fax.ps"
  width=$(tiffinfo "$WORK/fax.tif" 2>/dev/null | awk '/Image Width/ {print $3; exit}')
  for scheme in g3:2d g4; do
    k=-1; [ "$scheme" = g4 ] || k=4
    tiffcp -c "$scheme" -r 100000 "$WORK/fax.tif" "$WORK/fax-c.tif"
    # The strip's bytes, where tiffinfo -s says they are.
    read -r off len < <(tiffinfo -s "$WORK/fax-c.tif" 2>/dev/null | awk '/^ *0: \[/ {gsub(/[\[\],]/, " "); print $2, $3}')
    tail -c +$((off + 1)) "$WORK/fax-c.tif" | head -c "$len" >"$WORK/fax.raw"
    ours=$(cpu_seconds "$BUILD/bench/orivant-faxdecode" "$WORK/fax.raw" "$k" "$width")
    peer=$(cpu_seconds tiffcp -c none "$WORK/fax-c.tif" "$WORK/fax-none.tif")
    report "fax decode 1200 dpi page ($scheme)" "$ours" "tiffcp -c none" "$peer" s
  done
fi
