# Forms drawn at a deep save level: a page that draws a form 20,000 times
# inside 1,000 saves, ours (whole process, CPU) against pdftoppm; then the
# same page with 2,000 draws against 20,000 (a ratio near 10 is linear: a
# form's run costs the same at any depth).
if [ -x "$BUILD/bench/orivant-pdfrender" ] && command -v pdftoppm >/dev/null; then
  python3 "$here/make-nesting-pdf" "$WORK/nest20000.pdf" 20000 1000
  python3 "$here/make-nesting-pdf" "$WORK/nest2000.pdf" 2000 1000
  rm -rf "$WORK/render" && mkdir -p "$WORK/render"
  ours=$(cpu_seconds "$BUILD/bench/orivant-pdfrender" "$WORK/nest20000.pdf" --dpi 72 --out "$WORK/render")
  poppler=$(cpu_seconds pdftoppm -r 72 "$WORK/nest20000.pdf" "$WORK/render/p")
  report "20000 form draws at save depth 1000, 72 dpi, CPU" "$ours" pdftoppm "$poppler" s
  small=$(cpu_seconds "$BUILD/bench/orivant-pdfrender" "$WORK/nest2000.pdf" --dpi 72 --out "$WORK/render")
  report "form draws at save depth 1000, 20000 vs 2000, CPU" "$ours" "2000-draws" "$small" s
else
  echo "nesting: skipped (bench/orivant-pdfrender or pdftoppm missing)"
fi
