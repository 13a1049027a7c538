#!/usr/bin/env bash
# Measures the dialer, while it dials, on a line on another machine beside
# the same dialer on the device itself, in one interleaved run of the team's
# serial harness: Debian's ser2net in front of the harness's line, reached
# over RFC 2217 (with ser2net's character delay and without it) and over raw
# TCP (bench/over_ser2net.sh). Writes under bench/results/:
#   network.log   everything the harness printed
#   network.json  every round's raw figures
#   network.md    the machine, the command and the table
# The figures of a network line include ser2net's own CPU and memory: it is
# part of the program's process tree. The latencies are the ones to read.
#
# Usage: bench/network_compare.sh [harness options, e.g. --rounds 1]
set -euo pipefail
cd "$(dirname "$0")/.."

. bench/harness_common.sh
if ! have_ser2net; then install_packages ser2net; fi
build_dialer

mkdir -p bench/results
command=(python3 "$harness" --prog-file bench/dialer.json --prog-file bench/dialer_rfc2217.json
  --prog-file bench/dialer_rfc2217_nodelay.json --prog-file bench/dialer_tcp.json
  --json bench/results/network.json "$@")
status=0
"${command[@]}" 2>&1 | tee bench/results/network.log || status=$?
scrub_paths bench/results/network.log bench/results/network.json

{
  echo "# The dialer on a line on another machine (ser2net) beside the device itself"
  echo
  machine_line
  echo "- ser2net: $( (ser2net -v 2>/dev/null || /usr/sbin/ser2net -v) | head -1)"
  echo "- program: build/kestravo, commit $(git rev-parse --short HEAD)$(git diff --quiet HEAD -- src CMakeLists.txt || echo ' with changes')"
  echo "- command: \`bench/network_compare.sh${*:+ $*}\`, which runs \`${command[*]}\`"
  echo "- date: $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo
  sed -n '/^median (min/,$p' bench/results/network.log | grep -v '^  [a-z]*: ' || true
} >bench/results/network.md
scrub_paths bench/results/network.md
echo "Wrote bench/results/network.md, network.json and network.log."
exit "$status"
