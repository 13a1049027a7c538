#!/usr/bin/env python3
"""Where the dialer's resident memory lies, at the end of a session of the
side-by-side harness.

Runs whole sessions of the team's serial harness (its own start, set-up and
phases: idle, latency, 115200 baud, the flood), one program description
after another, round by round, and at the end of each, just before the
harness stops the program, reads its /proc/PID/smaps and VmHWM. The table
gives the resident kB of each part of what it maps: the program's own file,
each shared library, the heap, the stack and the other anonymous memory.
The peak (VmHWM) is what the harness's peak RSS column shows.

  python3 bench/mapped_memory.py [--rounds N] [--harness PATH] [SPEC.json ...]

The descriptions are those of --prog-file (default bench/dialer.json), named
by their "name"; the harness is looked for where bench/compare.sh looks for
it (beside the project, or SERIAL_BENCH). Run it from the project's top
folder, after the build the descriptions name.

A shared library's pages come in as the kernel maps them around each page
touched (64 KiB at a time by default), from where its address falls, so the
same program moves by up to about 100 kB from run to run with where the
libraries are placed.
"""

import argparse
import json
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def read_smaps(pid):
    """Resident kB per part of the mapping, and VmHWM in kB."""
    parts = {}
    name = None
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            head = re.match(r"^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$", line)
            if head:
                name = head.group(1) or "[anonymous]"
                continue
            if line.startswith("Rss:"):
                parts[name] = parts.get(name, 0) + int(line.split()[1])
    with open(f"/proc/{pid}/status") as f:
        hwm = next(int(line.split()[1]) for line in f if line.startswith("VmHWM:"))
    return parts, hwm


def part_name(path, program):
    if path == program:
        return "program file"
    if path.startswith("["):
        return {"[heap]": "heap", "[stack]": "stack", "[anonymous]": "other anonymous"}.get(
            path, "vdso, vvar")
    return os.path.basename(path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("specs", nargs="*", default=[os.path.join("bench", "dialer.json")])
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--harness", default=os.environ.get(
        "SERIAL_BENCH", os.path.join(HERE, "..", "..", "shared", "bench", "serial_bench.py")))
    args = parser.parse_args()
    sys.path.insert(0, os.path.dirname(os.path.abspath(args.harness)))
    import serial_bench  # noqa: E402

    harness_args = serial_bench.parse_args(
        [arg for spec in args.specs for arg in ("--prog-file", spec)])
    progs = []
    for spec in args.specs:
        with open(spec) as f:
            progs.append(json.load(f))

    # The harness stops the program once a session is over; what it maps is
    # read just before.
    seen = {}
    stop = serial_bench.Session.stop

    def stop_after_reading(session):
        if session.proc is not None and session.proc.poll() is None:
            try:
                seen["parts"], seen["hwm"] = read_smaps(session.proc.pid)
                seen["program"] = os.path.realpath(session.argv[0])
            except OSError as error:
                seen["error"] = str(error)
        return stop(session)

    serial_bench.Session.stop = stop_after_reading

    rows = []
    for round_number in range(1, args.rounds + 1):
        for prog in progs:
            seen.clear()
            result = serial_bench.run_session(prog["name"], prog, harness_args, round_number)
            if not result.get("ok") or "parts" not in seen:
                print(f"round {round_number} {prog['name']}: "
                      f"{result.get('error') or seen.get('error', 'no smaps')}", file=sys.stderr)
                return 1
            parts = {}
            for path, kb in seen["parts"].items():
                key = part_name(path, seen["program"])
                parts[key] = parts.get(key, 0) + kb
            rows.append((round_number, prog["name"], seen["hwm"], parts))
            print(f"round {round_number} {prog['name']}: VmHWM {seen['hwm']} kB", file=sys.stderr)

    order = ["program file", "heap", "stack", "other anonymous"]
    libraries = sorted({k for _, _, _, p in rows for k in p} - set(order) - {"vdso, vvar"})
    columns = order[:1] + libraries + order[1:] + ["vdso, vvar"]
    print("| round | program | VmHWM kB | " + " | ".join(columns) + " |")
    print("|---" * (len(columns) + 3) + "|")
    for round_number, name, hwm, parts in rows:
        cells = [str(parts.get(c, 0)) for c in columns]
        print(f"| {round_number} | {name} | {hwm} | " + " | ".join(cells) + " |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
