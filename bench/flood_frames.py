#!/usr/bin/env python3
"""Which marker lines of the side-by-side harness's flood stand on the
dialer's screen, seen through the harness's own screen model.

Runs build/kestravo dial as bench/dial_wait_cpu.py does, writes the
harness's 4 MiB flood (its make_text: 80-byte lines, a marker on every 64th)
to the line as fast as the pseudo-terminal takes it, keeps every byte the
dialer writes to its terminal, and then feeds all of it to the harness's
screen model (its Screen class) in pieces of each size given, counting the
markers the model reports as it goes. The harness itself reads the terminal
whenever it can, up to 64 KiB at a time; a marker drawn and then written
over within one piece is not counted, so the count tells how many frames
one read of that size holds, not what reached the screen.

  python3 bench/flood_frames.py [--binary build/kestravo] [--harness PATH] [SIZE ...]

The harness is looked for where bench/compare.sh looks for it (beside the
project, or SERIAL_BENCH).
"""

import argparse
import os
import re
import select
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from dial_wait_cpu import Dialer  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("sizes", nargs="*", type=int, default=[256, 4096, 65536])
    parser.add_argument("--binary", default="build/kestravo")
    parser.add_argument("--menu", default="build/run/KESTRAVO.MNU")
    parser.add_argument("--harness", default=os.environ.get(
        "SERIAL_BENCH", os.path.join(HERE, "..", "..", "shared", "bench", "serial_bench.py")))
    parser.add_argument("--mib", type=float, default=4)
    args = parser.parse_args()
    sys.path.insert(0, os.path.dirname(os.path.abspath(args.harness)))
    import serial_bench  # noqa: E402

    dialer = Dialer(args.binary, os.path.abspath(args.menu))
    if not dialer.dial():
        print("the dialer did not dial", file=sys.stderr)
        dialer.proc.kill()
        return 1
    time.sleep(0.5)
    # From here on every byte of the terminal is kept.
    dialer.stop.set()
    dialer.drainer.join()
    output = []
    stop = threading.Event()

    def keep():
        while not stop.is_set():
            ready, _, _ = select.select([dialer.term_master], [], [], 0.2)
            if ready:
                output.append(os.read(dialer.term_master, 1 << 16))

    keeper = threading.Thread(target=keep, daemon=True)
    keeper.start()
    data, markers, _ = serial_bench.make_text(int(args.mib * 1024 * 1024), "fr")
    view = memoryview(data)
    while view:
        select.select([], [dialer.line_master], [])
        view = view[os.write(dialer.line_master, view[:65536]):]
    while dialer.unread() > 0:
        time.sleep(0.01)
    time.sleep(1.0)  # the last frames drawn
    stop.set()
    keeper.join()
    os.write(dialer.term_master, b"\x1b")
    dialer.proc.wait(timeout=5)

    shown = b"".join(output)
    pattern = re.compile(r"QZXfrN\d{7}Z")
    print("the dialer's terminal output for a %.1f MiB flood: %d bytes" % (args.mib, len(shown)))
    for size in args.sizes:
        screen = serial_bench.Screen()
        seen = set()
        for at in range(0, len(shown), size):
            screen.feed(shown[at:at + size])
            for text in screen.changes():
                seen.update(pattern.findall(text))
        print("  fed %6d bytes at a time: %d of %d markers" % (size, len(seen), markers))
    return 0


if __name__ == "__main__":
    sys.exit(main())
