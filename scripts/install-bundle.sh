#!/usr/bin/env bash
# Installs the built OrrinwakeVuru.vst3 bundle where VST 3 hosts look for it.
#
#   bash scripts/install-bundle.sh                 # into ~/.vst3 (this user)
#   bash scripts/install-bundle.sh --system        # into /usr/local/lib/vst3 (all users; root or sudo)
#   bash scripts/install-bundle.sh --dest DIR      # into any folder
#   bash scripts/install-bundle.sh --build-dir build/release
#   bash scripts/install-bundle.sh --uninstall [--system | --dest DIR]
#
# The copy is made beside the destination and renamed into place, so a host
# scanning at the same time never sees half a bundle.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
name="OrrinwakeVuru.vst3"
build_dir="$root/build/release"
dest="${HOME:?HOME is not set}/.vst3"
system=0
uninstall=0

while [[ $# -gt 0 ]]; do
  case "$1" in
    --system) system=1; dest="/usr/local/lib/vst3"; shift ;;
    --dest) dest="${2:?--dest needs a folder}"; shift 2 ;;
    --build-dir) build_dir="${2:?--build-dir needs a folder}"; shift 2 ;;
    --uninstall) uninstall=1; shift ;;
    -h|--help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "install-bundle: unknown option $1" >&2; exit 2 ;;
  esac
done

sudo=()
if [[ $system -eq 1 && $(id -u) -ne 0 ]]; then sudo=(sudo); fi

if [[ $uninstall -eq 1 ]]; then
  if [[ -e "$dest/$name" ]]; then
    "${sudo[@]}" rm -rf -- "$dest/$name"
    echo "install-bundle: removed $dest/$name"
  else
    echo "install-bundle: nothing installed at $dest/$name"
  fi
  exit 0
fi

bundle="$build_dir/$name"
if [[ ! -f "$bundle/Contents/x86_64-linux/OrrinwakeVuru.so" ]]; then
  echo "install-bundle: no built bundle at $bundle (build the OrrinwakeVuru target first)" >&2
  exit 1
fi

"${sudo[@]}" mkdir -p -- "$dest"
staging="$dest/.$name.installing.$$"
cleanup() { "${sudo[@]}" rm -rf -- "$staging" "$dest/.$name.old.$$"; }
trap cleanup EXIT
"${sudo[@]}" cp -R -- "$bundle" "$staging"
"${sudo[@]}" chmod -R u+rwX,go+rX -- "$staging"
if [[ -e "$dest/$name" ]]; then
  "${sudo[@]}" mv -- "$dest/$name" "$dest/.$name.old.$$"
fi
"${sudo[@]}" mv -- "$staging" "$dest/$name"
echo "install-bundle: installed $dest/$name"
