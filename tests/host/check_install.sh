#!/usr/bin/env bash
# The install script puts a working bundle into a VST 3 folder, replaces an
# older copy in place, and removes it again; the installed copy loads from
# there like any host would load it.
set -euo pipefail
root="$1"; build="$2"; vuru="$3"
dest="$(mktemp -d)"
trap 'rm -rf "$dest"' EXIT
bash "$root/scripts/install-bundle.sh" --build-dir "$build" --dest "$dest"
installed="$dest/OrrinwakeVuru.vst3"
[[ -f "$installed/Contents/x86_64-linux/OrrinwakeVuru.so" ]] || { echo "no module installed"; exit 1; }
manual="$root/web/public/manual.html"
if [[ -f "$manual" ]]; then
  cmp "$manual" "$installed/Contents/Resources/ORRINWAKE_User_Manual.html" \
    || { echo "the bundle does not carry the current manual"; exit 1; }
fi
"$vuru" info --plugin "$installed" | grep -F "module:        $installed/Contents/x86_64-linux/OrrinwakeVuru.so"
touch "$installed/stale-file"
bash "$root/scripts/install-bundle.sh" --build-dir "$build" --dest "$dest"
[[ ! -e "$installed/stale-file" ]] || { echo "reinstall kept a stale file"; exit 1; }
leftovers="$(find "$dest" -maxdepth 1 -name '.OrrinwakeVuru*' | wc -l)"
[[ "$leftovers" -eq 0 ]] || { echo "staging folders left behind"; exit 1; }
bash "$root/scripts/install-bundle.sh" --uninstall --dest "$dest"
[[ ! -e "$installed" ]] || { echo "uninstall left the bundle"; exit 1; }
bash "$root/scripts/install-bundle.sh" --build-dir "$dest/nowhere" --dest "$dest" && { echo "installed from nowhere"; exit 1; }
echo "install, reinstall and uninstall work"
