#!/usr/bin/env bash
# Ardour 7's VST 3 scanner loads the bundle the way the DAW does and must
# find the class with its stereo buses.
set -euo pipefail
bundle="$(cd "$1" && pwd)"
scanner=/usr/lib/ardour7/ardour-vst3-scanner
if [[ ! -x "$scanner" ]]; then
  echo "SKIP: $scanner not installed"
  exit 77
fi
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
set +e
out="$(HOME="$home" LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 100 "$scanner" -f -v "$bundle" 2>&1)"
rc=$?
set -e
echo "$out"
[[ $rc -eq 0 ]] || { echo "scanner exit code $rc"; exit 1; }
info="$(grep -F '<VST3Info ' <<<"$out" || true)"
[[ -n "$info" ]] || { echo "no VST3Info in the scanner output"; exit 1; }
for want in 'name="ORRINWAKE Vuru"' 'vendor="Orrinwake Audio"' 'n_inputs="2"' 'n_outputs="2"'; do
  grep -qF "$want" <<<"$info" || { echo "missing $want"; exit 1; }
done
echo "scanned: ORRINWAKE Vuru by Orrinwake Audio, 2 in / 2 out"
