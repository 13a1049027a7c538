#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with Clang's libFuzzer (in build-fuzz,
# under AddressSanitizer and UndefinedBehaviorSanitizer) and runs each in turn
# for the given number of seconds (60 unless told).
#
#   scripts/fuzz.sh [--parallel] [--merge] [seconds] [target...]
#
#   --parallel  run the targets at the same time instead of one after another
#   --merge     afterwards, add to fuzz/corpus/ the inputs that reach code its
#               files do not (libFuzzer's -merge); without it the repository
#               is left alone
#   target...   only these (names as in fuzz/targets.def)
#
# Each run starts from fuzz/corpus/<target>/ and keeps what it finds in
# build-fuzz/corpus/<target>/, so the next run goes on from there. An input
# that breaks a property is written to build-fuzz/crashes/<target>/, and its
# log to build-fuzz/logs/<target>.log; the script then fails.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh

parallel=0
merge=0
seconds=60
targets=()
for arg in "$@"; do
  case "$arg" in
    --parallel) parallel=1 ;;
    --merge) merge=1 ;;
    -h | --help)
      sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    -*)
      echo "usage: $0 [--parallel] [--merge] [seconds] [target...]" >&2
      exit 2
      ;;
    *)
      if [[ "$arg" =~ ^[0-9]+$ ]]; then seconds=$arg; else targets+=("$arg"); fi
      ;;
  esac
done

all=$(sed -n 's/^KESTRAVO_FUZZ_TARGET(\([a-z0-9_]*\),.*/\1/p' fuzz/targets.def)
if [ "${#targets[@]}" = 0 ]; then
  read -r -a targets <<<"$(echo $all)"
fi
for target in "${targets[@]}"; do
  if ! grep -qx "$target" <<<"$all"; then
    echo "fuzz: no target named $target; the targets are:" $all >&2
    exit 2
  fi
done

install_clang_when_missing

build=build-fuzz
configure_build "$build" -DCMAKE_CXX_COMPILER=clang++ -DKESTRAVO_FUZZ=ON -DBUILD_TESTING=OFF \
  -DKESTRAVO_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)" --target kestravo_fuzz

# The file targets write and sync the program's files on every input: in
# memory (/dev/shm) that costs nothing, on a disk it would be most of the run.
scratch_base=/tmp
if [ -d /dev/shm ] && [ -w /dev/shm ]; then scratch_base=/dev/shm; fi
scratch=$(mktemp -d "$scratch_base/kestravo-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

run() {
  local target=$1
  mkdir -p "$build/corpus/$target" "$build/crashes/$target" "$build/logs"
  TMPDIR="$scratch" "$build/fuzz/$target" "$build/corpus/$target" "fuzz/corpus/$target" \
    -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$build/crashes/$target/" >"$build/logs/$target.log" 2>&1
}

# The line libFuzzer ends a run with: executions, coverage (cov: edges,
# ft: features) and corpus.
summary() {
  local target=$1 status=$2 last
  last=$(grep -E '^#[0-9]+' "$build/logs/$target.log" | tail -n 1 || true)
  if [ "$status" = 0 ]; then
    printf '%-20s %s\n' "$target" "$last"
  else
    printf '%-20s FAILED (see %s/logs/%s.log and %s/crashes/%s/)\n' \
      "$target" "$build" "$target" "$build" "$target"
  fi
}

failed=0
if [ "$parallel" = 1 ]; then
  declare -A pids
  for target in "${targets[@]}"; do
    run "$target" &
    pids[$target]=$!
  done
  for target in "${targets[@]}"; do
    status=0
    wait "${pids[$target]}" || status=$?
    summary "$target" "$status"
    [ "$status" = 0 ] || failed=1
  done
else
  for target in "${targets[@]}"; do
    status=0
    run "$target" || status=$?
    summary "$target" "$status"
    [ "$status" = 0 ] || failed=1
  done
fi

if [ "$merge" = 1 ]; then
  for target in "${targets[@]}"; do
    TMPDIR="$scratch" "$build/fuzz/$target" -merge=1 "fuzz/corpus/$target" \
      "$build/corpus/$target" >>"$build/logs/$target.log" 2>&1
  done
  echo "fuzz: new inputs merged into fuzz/corpus/; review them before committing"
fi
exit "$failed"
