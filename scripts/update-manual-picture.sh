#!/usr/bin/env bash
# Puts the editor picture into the user manual: vuru-snapshot plays the demo
# signal through a fresh instance and draws the editor (tank, meters and
# scopes alive), and the PNG replaces the one between the console-picture
# markers of web/public/manual.html as a data address (the page's security
# policy admits images only that way).
#   scripts/update-manual-picture.sh [BUILD_DIR]     (default build/release)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/release}"
tool="$build/tools/snapshot/vuru-snapshot"
manual="$root/web/public/manual.html"
[[ -x "$tool" ]] || { echo "no $tool: build the vuru-snapshot target first" >&2; exit 1; }

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
"$tool" --play 3 "$tmp"
base64 -w0 "$tmp/01_console_base.png" > "$tmp/picture.b64"

begin='<!-- console-picture: written by scripts/update-manual-picture.sh -->'
end='<!-- /console-picture -->'
grep -qF "$begin" "$manual" || { echo "manual has no console-picture markers" >&2; exit 1; }
awk -v begin="$begin" -v end="$end" -v b64file="$tmp/picture.b64" '
  $0 == begin {
    print
    getline data < b64file
    print "<figure class=\"console\"><img style=\"width:100%;height:auto\" alt=\"The Vuru editor playing the demo signal\" src=\"data:image/png;base64," data "\"></figure>"
    skipping = 1
    next
  }
  $0 == end { skipping = 0 }
  !skipping { print }
' "$manual" > "$tmp/manual.html"
mv "$tmp/manual.html" "$manual"
echo "manual picture updated ($(stat -c %s "$tmp/01_console_base.png") bytes of PNG)"
