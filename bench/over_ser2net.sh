#!/usr/bin/env bash
# Runs a command with Debian's ser2net in front of a serial device, the
# command's COM1 (KESTRAVO_COM1) named as the line on the network:
#
#   bench/over_ser2net.sh [--no-chardelay] rfc2217|tcp DEVICE COMMAND...
#
# ser2net gets a configuration of its own (one connection, the accepter on
# 127.0.0.1 and a port found free, the connector serialdev,DEVICE,2400e71,
# local), takes no UUCP lock files, and is stopped when the command ends or
# the script is told to end. ser2net holds what its device receives for two
# character times of the device's speed (at least 1 ms) before it sends it
# on, to send fewer packets; --no-chardelay turns that off (chardelay:
# false), to see what is left. The side-by-side harness starts it as the
# program it measures (bench/dialer_rfc2217.json, bench/dialer_tcp.json), so
# that ser2net is part of the program's process tree.
set -euo pipefail

chardelay=true
if [ "${1:-}" = --no-chardelay ]; then
  chardelay=false
  shift
fi
kind=${1:?usage: $0 rfc2217|tcp DEVICE COMMAND...}
device=${2:?usage: $0 rfc2217|tcp DEVICE COMMAND...}
shift 2
case "$kind" in
  rfc2217) accepter="telnet(rfc2217),tcp" ;;
  tcp) accepter=tcp ;;
  *)
    echo "usage: $0 rfc2217|tcp DEVICE COMMAND..." >&2
    exit 2
    ;;
esac
ser2net=$(command -v ser2net || echo /usr/sbin/ser2net)

work=$(mktemp -d)
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$work/ser2net.yaml" <<YAML
%YAML 1.1
---
connection: &line
  accepter: $accepter,127.0.0.1,$port
  connector: serialdev,$device,2400e71,local
  options:
    chardelay: $chardelay
YAML
"$ser2net" -c "$work/ser2net.yaml" -n -u &
server=$!
stop() {
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 143' TERM
trap 'exit 129' HUP
# Until ser2net listens: a connection made to find out would open the device.
listening=$(printf '0100007F:%04X 00000000:0000 0A' "$port")
for _ in $(seq 200); do
  grep -q "$listening" /proc/net/tcp && break
  sleep 0.02
done
status=0
KESTRAVO_COM1="$kind:127.0.0.1:$port" "$@" || status=$?
exit "$status"
