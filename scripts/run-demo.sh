#!/usr/bin/env bash
# The quick start: installs the dependencies, builds the plug-in and the
# command-line host in Release, installs the bundle into ~/.vst3, synthesizes
# a short demo (plucked strings and drums) and renders it through contrasting
# factory presets into demo-out/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/install-deps.sh

build="${VURU_BUILD_DIR:-build/release}"
echo "== building the plug-in and vuru ($build)"
mkdir -p build
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release > "$build.configure.log" 2>&1 \
  || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j "$(nproc)" --target OrrinwakeVuru vuru

echo "== installing the bundle"
bash scripts/install-bundle.sh --build-dir "$build"
plugin="$HOME/.vst3/OrrinwakeVuru.vst3"
vuru="$build/tools/vuru/vuru"

out="$root/demo-out"
mkdir -p "$out"
echo "== rendering the demo"
"$vuru" demo "$out/00-demo-input.wav" --seconds 8
render() {  # preset index, file stem, what it shows
  "$vuru" render "$out/00-demo-input.wav" "$out/$2.wav" --plugin "$plugin" --preset "$1"
  echo "  $2.wav  ($3, factory preset $1)"
}
render 0 "01-steel-plate" "steel plate on the 1957 pentode"
render 2 "02-spring-tank" "dripping spring tank on the 1964 triode"
render 1 "03-pure-circuit" "pure circuit, no reverb"
render 3 "04-chaos-spring" "self-oscillating spring on the 1975 diode bridge"
render 41 "05-freeze-plate" "frozen ambient plate"
echo
echo "Demo files are in $out:"
ls -1 "$out"
echo
echo "The plug-in is installed at $plugin, where VST 3 hosts look for it."
echo "Try your own files: $vuru render IN.wav OUT.wav --preset NAME   (see $vuru --help)"
