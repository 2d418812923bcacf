#!/usr/bin/env bash
# The user manual carries the editor picture (written by
# scripts/update-manual-picture.sh): present, a PNG, 2160 x 1440.
set -euo pipefail
manual="$1"
line="$(grep -A1 -F '<!-- console-picture: written by scripts/update-manual-picture.sh -->' "$manual" | sed -n 2p)"
[[ "$line" == *'<img '*'src="data:image/png;base64,'* ]] || { echo "no editor picture in $manual"; exit 1; }
b64="${line#*base64,}"
head="$(printf '%s' "${b64:0:32}" | base64 -d | od -An -tx1 | tr -d ' \n')"
[[ "${head:0:16}" == "89504e470d0a1a0a" ]] || { echo "the picture is not a PNG"; exit 1; }
width=$((16#${head:32:8}))
height=$((16#${head:40:8}))
[[ $width -eq 2160 && $height -eq 1440 ]] || { echo "the picture is ${width}x${height}"; exit 1; }
echo "manual shows the ${width}x${height} editor picture"
