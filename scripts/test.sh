#!/usr/bin/env bash
# Builds everything and runs every test, after the check that every include
# keeps to its layer. One option picks another build, each in its own folder:
#   --sanitize  AddressSanitizer and UndefinedBehaviorSanitizer (build-sanitize)
#   --release   the Release configuration users build (build-release)
#   --clang     built with Clang instead of the default compiler (build-clang)
# and, after it or alone, --repeat N runs the end-to-end tests N times in a
# row and stops at the first failure (ctest --repeat until-fail:N), after
# the build.
set -euo pipefail
cd "$(dirname "$0")/.."

. scripts/common.sh

./scripts/check_layers.sh

# The end-to-end tests drive the program in tmux, with ser2net in front of
# the simulated network for a line on another machine, and hand the call to
# picocom and to pyserial's miniterm (Debian's python3-serial, for Debian's
# own python3).
missing=()
command -v tmux >/dev/null 2>&1 || missing+=(tmux)
have_ser2net || missing+=(ser2net)
command -v picocom >/dev/null 2>&1 || missing+=(picocom)
[ -x /usr/bin/python3 ] && /usr/bin/python3 -c 'import serial' 2>/dev/null || missing+=(python3-serial)
if [ ${#missing[@]} -gt 0 ]; then install_packages "${missing[@]}"; fi

build=build
flags=()
repeat=""
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --repeat)
      if [ $# -lt 2 ] || ! [[ "$2" =~ ^[1-9][0-9]*$ ]]; then
        echo "usage: $0 [--sanitize | --release | --clang] [--repeat N]" >&2
        exit 2
      fi
      repeat="$2"
      shift 2
      ;;
    *)
      args+=("$1")
      shift
      ;;
  esac
done
if [ ${#args[@]} -gt 1 ]; then
  echo "usage: $0 [--sanitize | --release | --clang] [--repeat N]" >&2
  exit 2
fi
case "${args[0]:-}" in
  "") ;;
  --sanitize)
    build=build-sanitize
    flags=(-DKESTRAVO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
    ;;
  --release)
    build=build-release
    flags=(-DCMAKE_BUILD_TYPE=Release)
    ;;
  --clang)
    install_clang_when_missing
    build=build-clang
    flags=(-DCMAKE_CXX_COMPILER=clang++)
    ;;
  *)
    echo "usage: $0 [--sanitize | --release | --clang] [--repeat N]" >&2
    exit 2
    ;;
esac
configure_build "$build" -DKESTRAVO_WERROR=ON -DKESTRAVO_REQUIRE_TESTS=ON "${flags[@]}"
cmake --build "$build" -j "$(nproc)"
if [ -n "$repeat" ]; then
  # The tests that run the program in a terminal (tests/e2e), by their
  # suites' names.
  e2e='EndToEnd|SignalInEveryScreen|CrashSafeSave'
  ctest --test-dir "$build" --output-on-failure -j "$(nproc)" -R "$e2e" --repeat "until-fail:$repeat"
else
  ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
fi
