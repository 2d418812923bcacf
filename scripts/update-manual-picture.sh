#!/usr/bin/env bash
# Puts the editor pictures into the user manual: vuru-snapshot plays the demo
# signal through a fresh instance and draws the editor (tank, meters and
# scopes alive), the language menu with a help card, and the preset
# browser's save drawer over it; each PNG
# replaces the one between its markers in web/public/manual.html as a data
# address (the page's security policy admits images only that way). The tool
# runs with a home folder of its own, so no user preset or folder name of the
# person running it reaches the pictures.
#   scripts/update-manual-picture.sh [BUILD_DIR]     (default build/release)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/release}"
tool="$build/tools/snapshot/vuru-snapshot"
manual="$root/web/public/manual.html"
[[ -x "$tool" ]] || { echo "no $tool: build the vuru-snapshot target first" >&2; exit 1; }

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/home" "$tmp/out"
env -u XDG_DATA_HOME HOME="$tmp/home" "$tool" --play 3 "$tmp/out"

# put_picture MARKER PNG CLASS ALT
put_picture() {
  local marker="$1" png="$2" class="$3" alt="$4"
  local begin="<!-- $marker: written by scripts/update-manual-picture.sh -->"
  local end="<!-- /$marker -->"
  grep -qF "$begin" "$manual" || { echo "manual has no $marker markers" >&2; exit 1; }
  base64 -w0 "$png" > "$tmp/picture.b64"
  awk -v begin="$begin" -v end="$end" -v b64file="$tmp/picture.b64" -v cls="$class" -v alt="$alt" '
    $0 == begin {
      print
      getline data < b64file
      print "<figure class=\"" cls "\"><img style=\"width:100%;height:auto\" alt=\"" alt "\" src=\"data:image/png;base64," data "\"></figure>"
      skipping = 1
      next
    }
    $0 == end { skipping = 0 }
    !skipping { print }
  ' "$manual" > "$tmp/manual.html"
  mv "$tmp/manual.html" "$manual"
  echo "$marker updated ($(stat -c %s "$png") bytes of PNG)"
}

put_picture console-picture "$tmp/out/01_console_base.png" console "The Vuru editor playing the demo signal"
put_picture help-picture "$tmp/out/03_help_and_popover.png" help \
  "The language menu and the help card of the envelope depth knob"
put_picture drawer-picture "$tmp/out/04_preset_save_drawer.png" drawer \
  "The preset browser on the Vocals tab with its save drawer open"
