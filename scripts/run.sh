#!/usr/bin/env bash
# Builds the program and runs its main job, the dialer, in build/run:
#
#   ./scripts/run.sh                               dials on the network simulator
#   KESTRAVO_COM1=/dev/ttyUSB0 ./scripts/run.sh    dials on a real line
#   ./scripts/run.sh --maintenance                 the maintenance facility
#
# build/run holds the shipped menu file and, made on the first run and then
# left to your edits, an example directory, configuration and STARLINK.MNU.
# Without a device the simulator plays the network on a pseudo-terminal, and
# is stopped however the program ends.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

mode=dial
case "${1:-}" in
  "") ;;
  --maintenance) mode=maintenance ;;
  *)
    echo "usage: $0 [--maintenance]" >&2
    exit 2
    ;;
esac

# The generator is chosen once, when the build directory is first made.
generator=()
if [ ! -f build/CMakeCache.txt ] && command -v ninja >/dev/null 2>&1; then
  generator=(-G Ninja)
fi
cmake -S . -B build "${generator[@]}" -DKESTRAVO_WERROR=ON >/dev/null
cmake --build build -j "$(nproc)" --target kestravo starlink_sim make_example_directory \
  make_example_config kestravo_menu_file

mkdir -p build/run
cd build/run
[ -e KESTRAVO.DAT ] || ../tools/make_example_directory >/dev/null
[ -e KESTRAVO.CFG ] || ../tools/make_example_config >/dev/null
[ -e STARLINK.MNU ] || cp "$root/data/STARLINK.MNU" .

if [ "$mode" = maintenance ]; then exec ../kestravo; fi
if [ -n "${KESTRAVO_COM1:-}" ]; then exec ../kestravo dial; fi

# The simulated network takes the account the configuration names, so the
# demo logs in whatever was set in the form.
line() { sed -n "${1}p" KESTRAVO.CFG | tr -d '\r'; }
cp "$root/data/demo_scenario.txt" demo_scenario.txt
rm -f simulated-line starlink_sim.log
../tools/starlink_sim --pty-link simulated-line --scenario demo_scenario.txt \
  --log starlink_sim.log --user "$(line 3)" --password "$(line 4)" >/dev/null &
simulator=$!
stop_simulator() {
  kill "$simulator" 2>/dev/null || true
  wait "$simulator" 2>/dev/null || true
  rm -f simulated-line
}
trap stop_simulator EXIT
trap 'exit 129' HUP
trap 'exit 143' TERM
for _ in $(seq 100); do
  [ -L simulated-line ] && break
  if ! kill -0 "$simulator" 2>/dev/null; then
    echo "The network simulator did not start; see build/run/starlink_sim.log." >&2
    exit 1
  fi
  sleep 0.05
done
status=0
KESTRAVO_COM1="$PWD/simulated-line" KESTRAVO_COM2="$PWD/simulated-line" ../kestravo dial ||
  status=$?
# The program ends with the line up for a terminal program; in the demo the
# simulated network goes with the script, so say where its side is kept.
echo "kestravo ended (status $status). The simulated network's side of the line is in" \
  "build/run/starlink_sim.log."
exit "$status"
