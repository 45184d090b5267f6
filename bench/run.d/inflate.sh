# Inflating about 40 MB (decoded) of zlib data: our FlateDecode chain, bulk
# path, against zlib-flate on the same file.
inflate_input() {
  # Text and binaries of this machine: a mix like PDF content and images.
  { cat /usr/share/common-licenses/* 2>/dev/null; find /usr/share/doc -name '*.gz' -size -200k 2>/dev/null | head -400 | xargs -r zcat 2>/dev/null;
    find /usr/lib/x86_64-linux-gnu -maxdepth 1 -name '*.so*' -type f 2>/dev/null | sort | xargs -r cat; } 2>/dev/null |
    head -c 41943040 > "$WORK/inflate.raw" || true  # head ends the pipe early
  zlib-flate -compress < "$WORK/inflate.raw" > "$WORK/inflate.z"
}
if command -v zlib-flate >/dev/null && [ -x "$BUILD/bench/orivant-inflate" ]; then
  inflate_input
  if ! "$BUILD/bench/orivant-inflate" "$WORK/inflate.z" | cmp -s - "$WORK/inflate.raw"; then
    echo "inflate: ours gives other bytes than the input" >&2
  fi
  ours=$(cpu_seconds "$BUILD/bench/orivant-inflate" "$WORK/inflate.z")
  peer=$(cpu_seconds sh -c "zlib-flate -uncompress < '$WORK/inflate.z'")
  report "inflate 40 MB" "$ours" zlib-flate "$peer" s
else
  echo "inflate: skipped (zlib-flate or bench/orivant-inflate missing)"
fi
