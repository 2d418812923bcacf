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
source scripts/lib/stage_times.sh

# lld links the hundred-odd test programs in a fraction of the default linker's time.
linker=()
command -v ld.lld > /dev/null && linker=(-DVURU_LINKER=lld)
# The sanitizer and fuzz builds exist to run the tests under their checks:
# line tables are all their reports need, and -O1 is the usual level for
# them. The test programs themselves build at -Og, which compiles twice as
# fast, and share one precompiled header; the code under test keeps -O1.
checked_flags="-O1 -g1 -DNDEBUG"
checked=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$checked_flags"
         "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$checked_flags" -DVURU_TEST_CXX_FLAGS=-Og -DVURU_TEST_PCH=ON
         -DVURU_BUILD_BENCH=OFF)

configure() {  # dir, extra cmake args...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DVURU_WERROR=$werror "${linker[@]}" "$@" > "$dir.configure.log" 2>&1 \
    || { cat "$dir.configure.log"; exit 1; }
}
mkdir -p build

stage "release build"
configure build/release -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$jobs"
stage "release tests"
ctest --test-dir build/release --output-on-failure -j "$jobs" -LE fuzz

stage "address + undefined sanitizer build"
configure build/asan "${checked[@]}" -DVURU_SANITIZE=address,undefined
cmake --build build/asan -j "$jobs"
stage "sanitized tests"
ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs" -LE "fuzz|nosan"

stage "thread sanitizer build (threading tests)"
configure build/tsan "${checked[@]}" -DVURU_SANITIZE=thread
# The target list is read whole: grep -q on the pipe would stop reading at the
# first match, and the generator's broken pipe would then skip this stage.
tsan_targets=$(cmake --build build/tsan --target help)
if grep -q vuru_tsan_tests <<< "$tsan_targets"; then
  cmake --build build/tsan -j "$jobs" --target vuru_tsan_tests
  stage "thread sanitizer tests"
  TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build/tsan --output-on-failure -j "$jobs" -L tsan
else
  echo "no tests labelled tsan"
fi

if [[ -d fuzz ]] && compgen -G "fuzz/*/CMakeLists.txt" > /dev/null; then
  stage "fuzz build"
  configure build/fuzz "${checked[@]}" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DVURU_FUZZ=ON -DVURU_BUILD_TESTS=OFF
  cmake --build build/fuzz -j "$jobs" --target vuru_fuzzers
  stage "fuzz smoke runs"
  ctest --test-dir build/fuzz --output-on-failure -j "$jobs" -L fuzz
fi
stage_end
echo "== all tests passed"
