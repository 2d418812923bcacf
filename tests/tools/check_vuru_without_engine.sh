#!/usr/bin/env bash
# vuru reaches plug-ins only through their modules: the program itself holds
# no engine, instance or physical-model code (its preset commands use only the
# preset file formats).
set -euo pipefail
exe="$1"
found="$(nm -C "$exe" | grep -E 'varnholt::dsp::|VarnholtEngine|VarnholtPluginInstance|varnholt::host::' || true)"
if [[ -n "$found" ]]; then
  echo "vuru contains plug-in code it must reach through the VST 3 interfaces:"
  head -20 <<<"$found"
  exit 1
fi
echo "vuru holds no engine code"
