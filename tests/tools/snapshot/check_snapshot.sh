#!/usr/bin/env bash
# vuru-snapshot writes a 2160 x 1440 PNG after playing the demo signal, and
# refuses bad arguments with exit code 2 without writing anything.
set -euo pipefail
exe="$1"
out="$2"
rm -rf "$out"

for bad in "--play -1" "--play 61" "--play abc" "--play nan" "--preset 72"; do
  set +e
  # shellcheck disable=SC2086
  "$exe" $bad "$out" 2>/dev/null
  rc=$?
  set -e
  if [[ $rc -ne 2 ]]; then echo "'$bad' gave exit code $rc, want 2"; exit 1; fi
  if [[ -e "$out/01_console_base.png" ]]; then echo "'$bad' wrote a picture"; exit 1; fi
done

"$exe" --play 0.5 "$out"
png="$out/01_console_base.png"
[[ -s "$png" ]] || { echo "no picture written"; exit 1; }
# PNG signature, then the IHDR chunk: width and height as big-endian 32-bit words.
sig="$(od -An -tx1 -N8 "$png" | tr -d ' \n')"
[[ "$sig" == "89504e470d0a1a0a" ]] || { echo "not a PNG: $sig"; exit 1; }
width=$((16#$(od -An -tx1 -j16 -N4 "$png" | tr -d ' \n')))
height=$((16#$(od -An -tx1 -j20 -N4 "$png" | tr -d ' \n')))
[[ $width -eq 2160 && $height -eq 1440 ]] || { echo "picture is ${width}x${height}"; exit 1; }
echo "picture written: ${width}x${height}"
