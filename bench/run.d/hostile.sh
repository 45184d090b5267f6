# Small hostile files (a few kilobytes each, made here by make-hostile-pdf)
# whose pages a careless renderer spends minutes or gigabytes on: a
# function listed many times over, a CMap of many ranges, a DeviceN image
# with a 16-input tint function, a Type 3 glyph of many fills shown many
# times, a Separation of 16.7M samples used by a form drawn 20 times, one
# Tj of five million glyphs, forms drawing forms a million times over, a
# Type 3 glyph shown at 4,000 sizes, a JBIG2 image of 16384 x 16384 pixels
# coded by 200 bytes. Wall time and peak memory of the whole process, page 1 at 96 dpi,
# ours against pdftoppm and mutool draw (each bounded to 120 s).
if [ -x "$BUILD/bench/orivant-pdfrender" ] && command -v pdftoppm >/dev/null && command -v mutool >/dev/null; then
  bounded() { timeout 120 "$@"; }
  peak_of() { /usr/bin/time -f '%M' -o "$WORK/peak" timeout 120 "$@" >/dev/null 2>&1; awk '{printf "%.1f", $1 / 1024}' "$WORK/peak"; }
  for kind in functions cmap devicen type3 separation longtj forms type3sizes jbig2; do
    file="$WORK/hostile-$kind.pdf"
    python3 "$here/make-hostile-pdf" "$kind" "$file"
    rm -rf "$WORK/render" && mkdir -p "$WORK/render"
    ours_cmd=("$BUILD/bench/orivant-pdfrender" "$file" --dpi 96 --last 1 --out "$WORK/render")
    poppler_cmd=(pdftoppm -r 96 -f 1 -l 1 "$file" "$WORK/render/p")
    mupdf_cmd=(mutool draw -q -r 96 -o "$WORK/render/m-%d.ppm" "$file" 1)
    ours=$(wall_seconds bounded "${ours_cmd[@]}")
    poppler=$(wall_seconds bounded "${poppler_cmd[@]}")
    mupdf=$(wall_seconds bounded "${mupdf_cmd[@]}")
    report "hostile $kind ($(stat -c %s "$file") bytes)" "$ours" pdftoppm "$poppler" s
    report "hostile $kind ($(stat -c %s "$file") bytes)" "$ours" "mutool-draw" "$mupdf" s
    ours=$(peak_of "${ours_cmd[@]}")
    poppler=$(peak_of "${poppler_cmd[@]}")
    mupdf=$(peak_of "${mupdf_cmd[@]}")
    report "hostile $kind peak memory" "$ours" pdftoppm "$poppler" MB
    report "hostile $kind peak memory" "$ours" "mutool-draw" "$mupdf" MB
  done
else
  echo "hostile: skipped (bench/orivant-pdfrender, pdftoppm or mutool missing)"
fi
