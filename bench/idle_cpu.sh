#!/usr/bin/env bash
# Runs the program in a private tmux server, leaves it idle at its first
# screen for a few seconds and reports the processor time it used, from
# /proc/<pid>/stat (user + system clock ticks). Waiting for a key should
# cost nothing.
# Usage: bench/idle_cpu.sh [path to kestravo] [seconds]
set -euo pipefail
binary=$(realpath "${1:-build/kestravo}")
seconds=${2:-5}
command -v tmux >/dev/null || { echo "tmux is not installed" >&2; exit 1; }

work=$(mktemp -d)
socket="kestravo-idle-$$"
socket_path=""
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  # The server leaves its socket behind.
  if [ -n "$socket_path" ]; then rm -f "$socket_path"; fi
  rm -rf "$work"
}
trap cleanup EXIT

tmux -L "$socket" -f /dev/null new-session -d -s idle -x 80 -y 25 -c "$work" \
  -e LANG=C.UTF-8 "exec '$binary'"
socket_path=$(tmux -L "$socket" display-message -p '#{socket_path}')
sleep 1
pid=$(tmux -L "$socket" display-message -p -t idle '#{pane_pid}')
ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
start=$(ticks)
sleep "$seconds"
end=$(ticks)
hz=$(getconf CLK_TCK)
used=$((end - start))
echo "$(cat /proc/$pid/comm) (pid $pid) idle for ${seconds} s: ${used} clock ticks ($(awk -v t="$used" -v hz="$hz" 'BEGIN { printf "%.3f", t / hz }') s of CPU)"
