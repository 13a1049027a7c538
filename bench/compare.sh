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
# KESTRAVO_BEFORE=COMMIT (a hash, a branch) adds the program as it was at
# that commit, as kestravo-before, to the same run, so that a change is
# measured before and after in one run beside the peers. Its tree is taken
# from git into build-before/src and built there the same way.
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

before=()
if [ -n "${KESTRAVO_BEFORE:-}" ]; then
  before_commit=$(git rev-parse --short --verify "$KESTRAVO_BEFORE^{commit}")
  if [ "$(cat build-before/commit 2>/dev/null)" != "$before_commit" ]; then
    rm -rf build-before
    mkdir -p build-before/src
    git archive "$before_commit" | tar -x -C build-before/src
    echo "$before_commit" >build-before/commit
  fi
  (cd build-before/src && build_dialer)
  sed -e 's#"name": "kestravo"#"name": "kestravo-before"#' -e 's#{cwd}/build/#{cwd}/build-before/src/build/#g' \
    bench/dialer.json >build-before/dialer.json
  before=(--prog-file build-before/dialer.json)
fi

mkdir -p bench/results
command=(python3 "$harness" picocom tio minicom "${before[@]}" --prog-file bench/dialer.json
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
  if [ -n "${before_commit:-}" ]; then
    echo "- kestravo-before: the same build of commit $before_commit"
  fi
  echo "- command: \`${before_commit:+KESTRAVO_BEFORE=$before_commit }bench/compare.sh${*:+ $*}\`," \
    "which runs \`${command[*]}\`"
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
