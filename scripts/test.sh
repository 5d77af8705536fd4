#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test.
# --sanitize builds and tests once more under AddressSanitizer and
# UndefinedBehaviorSanitizer, in its own build folder.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ ${1:-} == --sanitize ]]; then
  dir=build-sanitize
  scripts/setup.sh "$dir" -DCMAKE_BUILD_TYPE=Debug -DZOLVANE_WERROR=ON -DZOLVANE_SANITIZE=ON \
    -DZOLVANE_BENCH=OFF
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  # The window runs on SDL's dummy drivers here: the system's X and GL libraries keep
  # allocations the leak checker would blame on us. The plain run covers the real window.
  export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
  sanitize=1
else
  dir=build-test
  scripts/setup.sh "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOLVANE_WERROR=ON
fi

# Window tests need a display; give them a virtual one when there is none.
run=()
if [[ -z ${sanitize:-} && -z ${DISPLAY:-} ]] && command -v xvfb-run >/dev/null; then
  run=(xvfb-run -a -s "-screen 0 1280x1400x24")
fi
"${run[@]}" ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --timeout 600
