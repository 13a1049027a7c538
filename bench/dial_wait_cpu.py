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
sequence keeps waiting. With --syscalls each rate gets a second window of the
same text under strace -c, which gives the system calls the program makes
there; divided by the wake-ups of the first window (strace's own stops
would count as wake-ups), they give the calls one wake-up costs. Usage, from
the project's root after a build:

  python3 bench/dial_wait_cpu.py [--seconds S] [--binary build/kestravo] [--syscalls]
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
            if seen is not None:
                seen.append(data)


class Dialer:
    """build/kestravo dial on a pseudo-terminal line this script plays (the
    master, line_master), with a second pseudo-terminal as its 80 x 25
    terminal (term_master, drained all the time), brought to its wait for
    the call's result: the one board marked and dialed."""

    def __init__(self, binary, menu):
        self.work = tempfile.mkdtemp(prefix="kestravo-dialwait-")
        with open(os.path.join(self.work, "KESTRAVO.MNU"), "wb") as f, open(menu, "rb") as m:
            f.write(m.read())
        with open(os.path.join(self.work, "KESTRAVO.DAT"), "wb") as f:
            f.write(record())
        with open(os.path.join(self.work, "KESTRAVO.CFG"), "wb") as f:
            f.write(b"COM1:\r\n2400\r\nGUEST\r\nPW\r\nN\r\n\r\n\r\n")

        # The script keeps its own copy of the line's far side open: the line
        # never hangs up, and FIONREAD on it tells what the dialer has not read.
        self.line_master, self.line_slave = pty.openpty()
        tty.setraw(self.line_slave)
        line_name = os.ttyname(self.line_slave)
        self.term_master, term_slave = pty.openpty()
        fcntl.ioctl(term_slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        env = dict(os.environ, KESTRAVO_COM1=line_name, TERM="xterm", LANG="C.UTF-8")
        self.proc = subprocess.Popen([os.path.abspath(binary), "dial"], cwd=self.work, env=env,
                                     stdin=term_slave, stdout=term_slave, stderr=term_slave,
                                     start_new_session=True)
        os.close(term_slave)
        self.stop = threading.Event()
        self.screen = None  # what the terminal showed is not kept
        self.drainer = threading.Thread(target=drain, args=(self.term_master, self.stop, self.screen),
                                        daemon=True)
        self.drainer.start()

    def keys(self, data, pause=0.3):
        os.write(self.term_master, data)
        time.sleep(pause)

    def sent_until(self, wanted, seconds):
        """What the dialer sends on the line until it has sent `wanted`."""
        sent = b""
        deadline = time.time() + seconds
        while wanted not in sent and time.time() < deadline:
            r, _, _ = select.select([self.line_master], [], [], 0.2)
            if r:
                sent += os.read(self.line_master, 4096)
        return sent

    def dial(self):
        time.sleep(1.0)
        self.keys(b" ")            # the title
        self.keys(b"\r")           # mark the board
        self.keys(b"\x1b[F")       # End: BEGIN DIALING
        self.keys(b"\r")
        return b"D 5551234\r" in self.sent_until(b"D 5551234\r", 10)

    def unread(self):
        return struct.unpack("i", fcntl.ioctl(self.line_slave, termios.FIONREAD, b"\0" * 4))[0]

    def end(self):
        os.write(self.term_master, b"\x1b")  # Esc ends the program
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
        self.stop.set()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--binary", default="build/kestravo")
    parser.add_argument("--menu", default="build/run/KESTRAVO.MNU")
    parser.add_argument("--syscalls", action="store_true",
                        help="count the system calls of each rate under strace -c")
    args = parser.parse_args()
    dialer = Dialer(args.binary, os.path.abspath(args.menu))
    proc, line_master, work = dialer.proc, dialer.line_master, dialer.work
    if not dialer.dial():
        print("the dialer did not dial", file=sys.stderr)
        proc.kill()
        return 1
    time.sleep(0.5)

    hz = os.sysconf("SC_CLK_TCK")
    results = []

    def feed(rate, seconds):
        start = time.time()
        if rate == 0:
            time.sleep(seconds)
            return time.time() - start
        # An absolute schedule in steps of 10 ms, as a UART would deliver.
        step = 0.01
        per_step = rate / 10 / 100  # bytes a step at 8N1
        owed = 0.0
        position = 0
        next_time = start
        while time.time() - start < seconds:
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
        return time.time() - start

    def syscalls(rate):
        # The same text again with strace counting; its summary is read back.
        out = os.path.join(work, "strace.txt")
        tracer = subprocess.Popen(["strace", "-c", "-p", str(proc.pid), "-o", out],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.5)
        elapsed = feed(rate, args.seconds)
        tracer.send_signal(2)
        tracer.wait(timeout=10)
        calls = {}
        with open(out) as f:
            for line in f:
                fields = line.split()
                if len(fields) >= 5 and fields[3].isdigit():
                    calls[fields[-1]] = int(fields[3])
        calls.pop("total", None)
        return {name: n / elapsed for name, n in calls.items()}

    def measure(name, rate):
        t0, w0 = ticks(proc.pid), wakeups(proc.pid)
        elapsed = feed(rate, args.seconds)
        used = (ticks(proc.pid) - t0) / hz
        woke = wakeups(proc.pid) - w0
        per_second = syscalls(rate) if args.syscalls and rate else {}
        results.append((name, 100.0 * used / elapsed, woke / elapsed, per_second))

    measure("idle", 0)
    measure("9600 baud", 9600)
    measure("115200 baud", 115200)

    dialer.end()
    print("dial sequence waiting for a result, %.0f s each:" % args.seconds)
    print("  %-12s %10s %14s" % ("line", "CPU %", "wake-ups / s"))
    for name, cpu, woke, _ in results:
        print("  %-12s %10.2f %14.1f" % (name, cpu, woke))
    if args.syscalls:
        print("system calls per wake-up (strace -c over a second window):")
        for name, _, woke, per_second in results:
            if not per_second or woke <= 0:
                continue
            total = sum(per_second.values())
            parts = ", ".join("%s %.2f" % (call, n / woke) for call, n in
                              sorted(per_second.items(), key=lambda item: -item[1]) if n / woke >= 0.01)
            print("  %-12s %6.2f  (%s)" % (name, total / woke, parts))
    return 0


if __name__ == "__main__":
    sys.exit(main())
