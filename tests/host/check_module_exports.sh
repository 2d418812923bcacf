#!/usr/bin/env bash
# The module exports exactly its five entry points, needs nothing from the
# build tree at run time, and leaves no symbol undefined that the system
# libraries do not provide.
set -euo pipefail
so="$1"
[[ -f "$so" ]] || { echo "no module at $so"; exit 1; }

exported=$(nm -D --defined-only "$so" | awk '{print $NF}' | sort | tr '\n' ' ')
expected="GetPluginFactory ModuleEntry ModuleExit bundleEntry bundleExit "
if [[ "$exported" != "$expected" ]]; then
  echo "exported symbols differ:"
  echo "  got:      $exported"
  echo "  expected: $expected"
  exit 1
fi

if readelf -d "$so" | grep -Eq '\((RPATH|RUNPATH)\)'; then
  echo "the module carries a run-time search path:"
  readelf -d "$so" | grep -E 'RPATH|RUNPATH'
  exit 1
fi

build_root="$(cd "$(dirname "$so")/../../.." && pwd)"
if ldd "$so" | grep -F "$build_root"; then
  echo "the module loads libraries from the build tree"
  exit 1
fi
if ldd -r "$so" 2>&1 | grep -E 'undefined symbol|not found'; then
  echo "the module has unresolved symbols"
  exit 1
fi
echo "exports: $exported"
