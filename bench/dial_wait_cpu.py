#!/usr/bin/env python3
"""What the dial sequence costs while it waits for the network's answer.

Runs build/kestravo dial on a pseudo-terminal "serial line" that this script
plays, with a second pseudo-terminal as the user's 80 x 25 terminal; marks
the one board, begins dialing, and once the dial command has arrived on the
line measures, from /proc/PID/stat and /proc/PID/status:

  idle      nothing arrives: CPU and wake-ups (voluntary context switches)
  9600      text arrives at 9600 baud (960 bytes a second, 8N1)
  115200    text arrives at 115200 baud (11,520 bytes a second)

The text is lines of words that hold none of the network's words, so the
sequence keeps waiting. Usage, from the project's root after a build:

  python3 bench/dial_wait_cpu.py [--seconds S] [--binary build/kestravo]
"""

import argparse
import os
import pty
import select
import subprocess
import sys
import tempfile
import threading
import time
import tty
import fcntl
import struct
import termios



def record():
    # One KESTRAVO.DAT record: name 25, number as a double, city 25, port.
    name = b"Bench Board".ljust(25)
    number = struct.pack("<d", 5551234.0)
    city = b"BENCHTOWN".ljust(25)
    port = struct.pack("<h", 101)
    return name + number + city + port


TEXT = (b"the quick brown fox jumps over the lazy dog while a bench counts "
        b"every tick of it 0123\r\n")


def ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def wakeups(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("voluntary_ctxt_switches"):
                return int(line.split()[1])
    return 0


def drain(fd, stop, seen):
    while not stop.is_set():
        r, _, _ = select.select([fd], [], [], 0.2)
        if r:
            try:
                data = os.read(fd, 65536)
            except OSError:
                return
            seen.append(data)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--binary", default="build/kestravo")
    parser.add_argument("--menu", default="build/run/KESTRAVO.MNU")
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    menu = os.path.abspath(args.menu)

    work = tempfile.mkdtemp(prefix="kestravo-dialwait-")
    with open(os.path.join(work, "KESTRAVO.MNU"), "wb") as f, open(menu, "rb") as m:
        f.write(m.read())
    with open(os.path.join(work, "KESTRAVO.DAT"), "wb") as f:
        f.write(record())
    with open(os.path.join(work, "KESTRAVO.CFG"), "wb") as f:
        f.write(b"COM1:\r\n2400\r\nGUEST\r\nPW\r\nN\r\n\r\n\r\n")

    line_master, line_slave = pty.openpty()
    tty.setraw(line_slave)
    line_name = os.ttyname(line_slave)
    term_master, term_slave = pty.openpty()
    fcntl.ioctl(term_slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    env = dict(os.environ, KESTRAVO_COM1=line_name, TERM="xterm", LANG="C.UTF-8")
    proc = subprocess.Popen([binary, "dial"], cwd=work, env=env, stdin=term_slave,
                            stdout=term_slave, stderr=term_slave, start_new_session=True)
    os.close(term_slave)
    stop = threading.Event()
    screen = []
    drainer = threading.Thread(target=drain, args=(term_master, stop, screen), daemon=True)
    drainer.start()

    def keys(data, pause=0.3):
        os.write(term_master, data)
        time.sleep(pause)

    time.sleep(1.0)
    keys(b" ")            # the title
    keys(b"\r")           # mark the board
    keys(b"\x1b[F")       # End: BEGIN DIALING
    keys(b"\r")
    sent = b""
    deadline = time.time() + 10
    while b"D 5551234\r" not in sent and time.time() < deadline:
        r, _, _ = select.select([line_master], [], [], 0.2)
        if r:
            sent += os.read(line_master, 4096)
    if b"D 5551234\r" not in sent:
        print("the dialer did not dial; line: %r" % sent, file=sys.stderr)
        proc.kill()
        return 1
    time.sleep(0.5)

    hz = os.sysconf("SC_CLK_TCK")
    results = []

    def measure(name, rate):
        t0, w0, start = ticks(proc.pid), wakeups(proc.pid), time.time()
        if rate == 0:
            time.sleep(args.seconds)
        else:
            # An absolute schedule in steps of 10 ms, as a UART would deliver.
            step = 0.01
            per_step = rate / 10 / 100  # bytes a step at 8N1
            owed = 0.0
            position = 0
            next_time = start
            while time.time() - start < args.seconds:
                owed += per_step
                n = int(owed)
                owed -= n
                if n:
                    chunk = (TEXT * (n // len(TEXT) + 2))[position % len(TEXT):][:n]
                    position += n
                    os.write(line_master, chunk)
                next_time += step
                delay = next_time - time.time()
                if delay > 0:
                    time.sleep(delay)
            # What the dialer has not read yet is its lag; it is not waited for.
        elapsed = time.time() - start
        used = (ticks(proc.pid) - t0) / hz
        woke = wakeups(proc.pid) - w0
        results.append((name, 100.0 * used / elapsed, woke / elapsed))

    measure("idle", 0)
    measure("9600 baud", 9600)
    measure("115200 baud", 115200)

    os.write(term_master, b"\x1b")  # Esc ends the program
    try:
        proc.wait(timeout=5)
    except subprocess.TimeoutExpired:
        proc.kill()
    stop.set()
    print("dial sequence waiting for a result, %.0f s each:" % args.seconds)
    print("  %-12s %10s %14s" % ("line", "CPU %", "wake-ups / s"))
    for name, cpu, woke in results:
        print("  %-12s %10.2f %14.1f" % (name, cpu, woke))
    return 0


if __name__ == "__main__":
    sys.exit(main())
