#!/usr/bin/env bash
# Installs the dependencies, builds, and runs every test: a normal build, an
# AddressSanitizer + UndefinedBehaviorSanitizer build, a ThreadSanitizer build of
# the threading tests, and short libFuzzer smoke runs.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh

jobs=$(nproc)
werror=OFF
[[ "${CI:-}" == "true" ]] && werror=ON
export VURU_SOAK_SECONDS="${VURU_SOAK_SECONDS:-}"

# A display for the editor tests when none is there.
source scripts/lib/xvfb.sh
ensure_display

configure() {  # dir, extra cmake args...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DVURU_WERROR=$werror "$@" > "$dir.configure.log" 2>&1 \
    || { cat "$dir.configure.log"; exit 1; }
}
mkdir -p build

echo "== release build"
configure build/release -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$jobs"
echo "== release tests"
ctest --test-dir build/release --output-on-failure -j "$jobs" -LE fuzz

echo "== address + undefined sanitizer build"
configure build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVURU_SANITIZE=address,undefined -DVURU_BUILD_BENCH=OFF
cmake --build build/asan -j "$jobs"
echo "== sanitized tests"
ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs" -LE "fuzz|nosan"

echo "== thread sanitizer build (threading tests)"
configure build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVURU_SANITIZE=thread -DVURU_BUILD_BENCH=OFF
if cmake --build build/tsan --target help | grep -q vuru_tsan_tests; then
  cmake --build build/tsan -j "$jobs" --target vuru_tsan_tests
  TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build/tsan --output-on-failure -j "$jobs" -L tsan
fi

echo "== fuzz smoke runs"
if [[ -d fuzz ]] && compgen -G "fuzz/*/CMakeLists.txt" > /dev/null; then
  configure build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DVURU_FUZZ=ON -DVURU_BUILD_TESTS=OFF -DVURU_BUILD_BENCH=OFF
  cmake --build build/fuzz -j "$jobs" --target vuru_fuzzers
  ctest --test-dir build/fuzz --output-on-failure -j "$jobs" -L fuzz
fi
echo "== all tests passed"
