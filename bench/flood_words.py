#!/usr/bin/env python3
"""Whether a network word anywhere in a flood reaches the dial sequence.

Runs build/kestravo dial as bench/dial_wait_cpu.py does (one board, dialed,
waiting for the call's result) and then, round after round, writes a flood
of 80-byte text lines to the line as fast as the pseudo-terminal takes it,
as the side-by-side harness's flood does (4 MiB by default), with the
failure word "busy" put in at one place: the first byte, the last ones, a
ring's end, and places drawn at random. After the flood it sends the outdial
prompt ">", once the dialer has read the whole flood (a prompt in the same
read as the word would be cleared with it, as the dial sequence's rules
say). A dialer that found the word has gone on to wait for that prompt
and answers it with "R" and a carriage return (a queue of one redials); one
that lost the word is still waiting for a result and answers nothing.

With --count-flushes gdb is attached and counts the calls of
Comm::CommFlush, which the line pump makes for every overflow; gdb is run
with the build's symbols, so use a build that has them (the default build).

  python3 bench/flood_words.py [--rounds N] [--mib M] [--binary build/kestravo]
                               [--count-flushes]
"""

import argparse
import os
import random
import select
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dial_wait_cpu import Dialer  # noqa: E402

WORDS = (b"lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor "
         b"incididunt ut labore et dolore magna aliqua ut enim ad minim veniam quis nostrud").split()
# Every word the dialer looks for, none of which the filler may hold.
NETWORK_WORDS = [b"onnect", b"busy", b"answer", b"ervice.", b"unknown reason", b"tivity",
                 b"thru net", b"out of ports", b">", b"log in:", b"name:"]


def flood_text(size, rng):
    lines = []
    total = 0
    while total < size:
        line = b""
        while len(line) < 78:
            line += rng.choice(WORDS) + b" "
        line = line[:78] + b"\r\n"
        lines.append(line)
        total += len(line)
    text = b"".join(lines)[:size]
    for word in NETWORK_WORDS:
        assert word not in text, word
    return text


def write_all(fd, data):
    view = memoryview(data)
    while view:
        select.select([], [fd], [])
        view = view[os.write(fd, view[:65536]):]


class FlushCounter:
    """gdb attached to the dialer, counting the calls of Comm::CommFlush."""

    SCRIPT = """set pagination off
set confirm off
handle SIGINT stop nopass
break kestravo::Comm::CommFlush
commands
silent
continue
end
continue
info breakpoints
detach
quit
"""

    def __init__(self, pid):
        self.script = tempfile.NamedTemporaryFile("w", suffix=".gdb", delete=False)
        self.script.write(self.SCRIPT)
        self.script.close()
        self.gdb = subprocess.Popen(["gdb", "-q", "-nx", "-batch", "-p", str(pid), "-x",
                                     self.script.name], stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT, text=True)
        time.sleep(3)  # attached, the breakpoint set and the program going on

    def count(self):
        self.gdb.send_signal(signal.SIGINT)
        out, _ = self.gdb.communicate(timeout=30)
        os.unlink(self.script.name)
        for line in out.splitlines():
            if "breakpoint already hit" in line:
                return int(line.split("hit")[1].split()[0])
        if "CommFlush" in out:
            return 0
        print(out, file=sys.stderr)
        return -1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=10)
    parser.add_argument("--mib", type=float, default=4)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--binary", default="build/kestravo")
    parser.add_argument("--menu", default="build/run/KESTRAVO.MNU")
    parser.add_argument("--count-flushes", action="store_true")
    parser.add_argument("--answer-s", type=float, default=10,
                        help="how long to wait for the answer to the prompt")
    args = parser.parse_args()
    rng = random.Random(args.seed)
    size = int(args.mib * 1024 * 1024)

    dialer = Dialer(args.binary, os.path.abspath(args.menu))
    if not dialer.dial():
        print("the dialer did not dial", file=sys.stderr)
        dialer.proc.kill()
        return 1
    time.sleep(0.5)
    counter = FlushCounter(dialer.proc.pid) if args.count_flushes else None

    places = [0, size - 4, 2046, 2047 * 1024]
    while len(places) < args.rounds:
        places.append(rng.randrange(0, size - 4))
    found = 0
    print("a %.1f MiB flood with \"busy\" at one place a round, then \">\":" % args.mib)
    for round_number, place in enumerate(places[:args.rounds], 1):
        text = bytearray(flood_text(size, rng))
        text[place:place + 4] = b"busy"
        start = time.time()
        write_all(dialer.line_master, bytes(text) + b"\r\n")
        while dialer.unread() > 0 and time.time() - start < args.answer_s:
            time.sleep(0.01)
        time.sleep(0.2)
        os.write(dialer.line_master, b">")
        answer = dialer.sent_until(b"R\r", args.answer_s)
        ok = b"R\r" in answer
        found += ok
        print("  round %2d: word at byte %8d: %s (%.2f s to the answer or the give-up)"
              % (round_number, place, "found" if ok else "LOST", time.time() - start))
        time.sleep(0.3)
    flushes = counter.count() if counter else None
    dialer.end()
    print("found in %d of %d rounds" % (found, min(args.rounds, len(places))))
    if flushes is not None:
        print("overflow flushes (calls of CommFlush): %d" % flushes)
    return 0 if found == min(args.rounds, len(places)) else 1


if __name__ == "__main__":
    sys.exit(main())
