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

# The plain run also runs the server's tests on PostgreSQL 15 (ctest label pg): a throw-away
# cluster in a temporary folder on its own port of 127.0.0.1, stopped and removed at the end.
# Without it those entries are skipped, saying why.
if [[ -z ${sanitize:-} && -z ${ZOLVANE_TEST_PG:-} ]]; then
  pg_bin=/usr/lib/postgresql/15/bin
  if [[ ! -x $pg_bin/initdb ]]; then
    sudo_cmd=()
    if [[ $(id -u) -ne 0 ]]; then
      sudo_cmd=(sudo)
    fi
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
      --no-install-recommends postgresql-15
  fi
  pg_dir=$(mktemp -d /tmp/zv-pg.XXXXXX)
  # PostgreSQL refuses to run as root: the cluster then belongs to nobody.
  as=()
  if [[ $(id -u) -eq 0 ]]; then
    chown nobody "$pg_dir"
    as=(runuser -u nobody --)
  fi
  pg_port=$((20000 + RANDOM % 20000))
  stop_pg() {
    "${as[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/data" -m immediate stop >/dev/null 2>&1 || true
    rm -rf "$pg_dir"
  }
  trap stop_pg EXIT
  "${as[@]}" "$pg_bin/initdb" -D "$pg_dir/data" -U zv --auth=trust -E UTF8 --locale=C >/dev/null
  # No fsync: the cluster is thrown away, and the tests kill servers, not it.
  "${as[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/data" -l "$pg_dir/log" -w -o \
    "-c listen_addresses=127.0.0.1 -c port=$pg_port -c unix_socket_directories=$pg_dir \
     -c max_connections=400 -c fsync=off" start >/dev/null
  export ZOLVANE_TEST_PG="postgresql://zv@127.0.0.1:$pg_port/postgres"
fi

# Window tests need a display; give them a virtual one when there is none.
run=()
if [[ -z ${sanitize:-} && -z ${DISPLAY:-} ]] && command -v xvfb-run >/dev/null; then
  run=(xvfb-run -a -s "-screen 0 1280x1400x24")
fi
"${run[@]}" ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --timeout 600
