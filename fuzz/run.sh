#!/usr/bin/env bash
# fuzz/run.sh SECONDS: builds every libFuzzer target with clang and runs each for SECONDS;
# fails on the first crash, leak or time-out it finds.
#   FUZZ_JOBS     parallel compile jobs (default 3)
#   FUZZ_MAX_LEN  largest input tried, in bytes (default 1 MiB: deep nesting and large files must
#                 be reachable, not only the 4 KB libFuzzer would guess from small seeds)
set -euo pipefail
seconds=${1:-60}
max_len=${FUZZ_MAX_LEN:-1048576}
here=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$here/build-fuzz}
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUARROW_FUZZ=ON -DQUARROW_TESTS=OFF -DQUARROW_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz_all -j"${FUZZ_JOBS:-3}"
export QT_QPA_PLATFORM=offscreen
# Leaks of outside libraries that keep caches until exit are not findings.
cat "$here/fuzz/lsan.supp" "$here/fuzz/lsan-fonts.supp" > "$build/lsan.supp"
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$build/lsan.supp:print_suppressions=0}
status=0
for target in "$build"/fuzz/fuzz_*; do
  [ -f "$target" ] && [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  seeds="$here/fuzz/corpus/$name"
  echo "== $name ($seconds s)"
  args=("$corpus")
  [ -d "$seeds" ] && args+=("$seeds")
  if ! "$target" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$build/$name-" "${args[@]}" 2>"$build/$name.log"; then
    tail -n 40 "$build/$name.log"
    echo "$name: FAILED"
    status=1
  else
    grep -E "^Done|#[0-9]+.*DONE" "$build/$name.log" | tail -n 1 || true
    echo "$name: clean"
  fi
done
exit $status
