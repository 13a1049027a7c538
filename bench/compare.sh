#!/usr/bin/env bash
# Measures the dialer, while it dials, beside the serial terminal programs
# users know (picocom, tio, minicom), in one interleaved run of the team's
# serial harness, and writes what it found under bench/results/:
#   compare.log   everything the harness printed
#   compare.json  every round's raw figures
#   compare.md    the machine, the command, the table and the flood markers
#
# Usage: bench/compare.sh [harness options, e.g. --rounds 1]
#
# It builds the default configuration in build/ (optimised like Release, and
# with symbols, so that perf can name what it samples): the program the
# dialer's description runs, and the menu file it copies. The peers are
# installed from the package registry when missing. The harness is called
# where it lives, beside the project (SERIAL_BENCH names another place).
set -euo pipefail
cd "$(dirname "$0")/.."

. bench/harness_common.sh

missing=()
for peer in picocom tio minicom; do
  command -v "$peer" >/dev/null 2>&1 || missing+=("$peer")
done
if [ ${#missing[@]} -gt 0 ]; then install_packages "${missing[@]}"; fi

build_dialer

mkdir -p bench/results
command=(python3 "$harness" picocom tio minicom --prog-file bench/dialer.json
  --json bench/results/compare.json "$@")
status=0
"${command[@]}" 2>&1 | tee bench/results/compare.log || status=$?
scrub_paths bench/results/compare.log bench/results/compare.json

{
  echo "# Dialer beside the serial terminal programs"
  echo
  machine_line
  echo "- peers: $(picocom --help 2>&1 | head -1 | tr -d '\r'), $(tio --version | head -1)," \
    "$(minicom --version | head -1)"
  build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' build/CMakeCache.txt)
  echo "- program: build/kestravo, ${build_type:-RelWithDebInfo (the default)} build," \
    "commit $(git rev-parse --short HEAD)$(git diff --quiet HEAD -- src CMakeLists.txt || echo ' with changes')"
  echo "- command: \`bench/compare.sh${*:+ $*}\`, which runs \`${command[*]}\`"
  echo "- date: $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo
  sed -n '/^median (min/,$p' bench/results/compare.log | grep -v '^  [a-z]*: ' || true
  echo
  echo "Flood marker lines shown, per round (a program that drops text on overflow shows fewer):"
  echo
  python3 - bench/results/compare.json <<'EOF' || true
import json
import sys

with open(sys.argv[1]) as f:
    results = json.load(f)["results"]
shown = {}
for r in results:
    shown.setdefault(r.get("program", "?"), []).append(str(r.get("flood_markers") or "failed"))
for name, rounds in shown.items():
    print(f"- {name}: {', '.join(rounds)}")
EOF
} >bench/results/compare.md
scrub_paths bench/results/compare.md
echo "Wrote bench/results/compare.md, compare.json and compare.log."
exit "$status"
