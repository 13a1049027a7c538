#!/usr/bin/env bash
# Builds the program and runs its main job, the dialer, in build/run:
#
#   ./scripts/run.sh                               dials on the network simulator
#   ./scripts/run.sh --then 'COMMAND'              ...and hands the call to COMMAND
#   KESTRAVO_COM1=/dev/ttyUSB0 ./scripts/run.sh    dials on a real line
#   ./scripts/run.sh --maintenance                 the maintenance facility
#
# build/run holds the shipped menu file and, made on the first run and then
# left to your edits, an example directory, configuration and STARLINK.MNU.
# Without a device the simulator plays the network on a pseudo-terminal, and
# a board once a call connects; it is stopped however the program ends.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
. scripts/common.sh

usage() {
  echo "usage: $0 [--maintenance | --then COMMAND]" >&2
  exit 2
}
mode=dial
then_command=
case "${1:-}" in
  "") ;;
  --maintenance) mode=maintenance ;;
  --then)
    [ $# -ge 2 ] && [ -n "$2" ] || usage
    then_command=$2
    shift
    ;;
  *) usage ;;
esac
[ $# -le 1 ] || usage

# The program needs a terminal of 80 x 25; most open at 80 x 24. Said before
# anything is built, with what to do.
if [ -t 0 ] && [ -t 1 ]; then
  read -r rows cols < <(stty size 2>/dev/null || echo "25 80")
  if [ "${rows:-25}" -lt 25 ] || [ "${cols:-80}" -lt 80 ]; then
    echo "Kestravo needs a terminal of at least 80 x 25; this one is $cols x $rows." >&2
    echo "Make the window larger (most terminals open at 80 x 24: one row more), then run" \
      "$0 again." >&2
    exit 1
  fi
fi

configure_build build -DKESTRAVO_WERROR=ON
cmake --build build -j "$(nproc)" --target kestravo starlink_sim make_example_directory \
  make_example_config kestravo_menu_file

mkdir -p build/run
cd build/run
[ -e KESTRAVO.DAT ] || ../tools/make_example_directory >/dev/null
[ -e KESTRAVO.CFG ] || ../tools/make_example_config >/dev/null
[ -e STARLINK.MNU ] || cp "$root/data/STARLINK.MNU" .

if [ "$mode" = maintenance ]; then exec ../kestravo; fi
dial=(dial)
if [ -n "$then_command" ]; then dial=(--then "$then_command"); fi
if [ -n "${KESTRAVO_COM1:-}" ]; then exec ../kestravo "${dial[@]}"; fi

# The simulated network takes the account the configuration names, so the
# demo logs in whatever was set in the form.
line() { sed -n "${1}p" KESTRAVO.CFG | tr -d '\r'; }
cp "$root/data/demo_scenario.txt" demo_scenario.txt
rm -f simulated-line starlink_sim.log
../tools/starlink_sim --pty-link simulated-line --scenario demo_scenario.txt \
  --log starlink_sim.log --user "$(line 3)" --password "$(line 4)" \
  --board "This is the simulator's board: it echoes what you type." >/dev/null &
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
KESTRAVO_COM1="$PWD/simulated-line" KESTRAVO_COM2="$PWD/simulated-line" ../kestravo "${dial[@]}" ||
  status=$?
# The simulated network goes with the script, so say where its side is kept,
# and, after a call left up, how to take it over next time.
picocom_line="./scripts/run.sh --then 'picocom -q --noreset -b \"\$KESTRAVO_SPEED\" \"\$KESTRAVO_LINE\"'"
case "$status" in
  0)
    if [ -z "$then_command" ]; then
      echo "kestravo ended with the call up (status 0). To talk to the board, hand the call to" \
        "picocom next time (sudo apt-get install picocom):"
      echo "  $picocom_line"
    else
      echo "The session has ended (status 0)."
    fi
    ;;
  3) echo "kestravo ended without a call (status 3)." ;;
  *) echo "kestravo ended (status $status)." ;;
esac
echo "The simulated network's side of the line is in build/run/starlink_sim.log."
exit "$status"
