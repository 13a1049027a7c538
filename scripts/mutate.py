#!/usr/bin/env python3
"""The mutation run: plants each mutant of tests/mutants/*.toml in a scratch
copy of the tree and tells whether a test catches it.

A mutant stands for a real bug: one exact text of one source file and what
it becomes. For each, the scratch copy is rebuilt, the tests that cover the
file are run (its `tests`, a ctest -R regex), and when they all pass, the
whole suite. A mutant is killed when a test fails, survives when none does.
The tree the run starts from is only read: its files as committed, with the
working tree's changes, are copied into scratch folders outside it, built
there (the build of scripts/test.sh) and removed at the end.

The table's format, one file per area:

    [[mutant]]
    file = "src/dialer/response_buffer.cpp"
    from = "if (n != expected.size())"   # occurs exactly once in the file
    to = "if (n < expected.size())"
    why = "an exact length taken as at least that length"
    tests = "ResponseBuffer"
    # equivalent = "why no input can tell it from the code" (then not run)
"""

import argparse
import os
import queue
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import tomllib
from dataclasses import dataclass, field
from pathlib import Path

KEYS_REQUIRED = ("file", "from", "to", "why")
KEYS_ALLOWED = set(KEYS_REQUIRED) | {"tests", "equivalent"}
MUTANT_HEADER = re.compile(r"^\s*\[\[\s*mutant\s*\]\]")
FAILED_TEST = re.compile(r"^\s*\d+\s+-\s+(\S+)\s+\((.+)\)\s*$")


@dataclass
class Mutant:
    table: Path
    line: int
    file: str
    old: str
    new: str
    why: str
    tests: str = ""
    equivalent: str = ""

    def where(self):
        try:
            name = self.table.relative_to(Path.cwd())
        except ValueError:
            name = self.table
        return f"{name}:{self.line}"


@dataclass
class Outcome:
    mutant: Mutant
    kind: str  # killed, survived, equivalent, no-build, error
    detail: str = ""
    seconds: float = 0.0


@dataclass
class Run:
    """What every worker shares: the processes running (to stop them on
    Ctrl-C), whether to stop, and the printing."""

    stopping: threading.Event = field(default_factory=threading.Event)
    lock: threading.Lock = field(default_factory=threading.Lock)
    processes: set = field(default_factory=set)

    def say(self, text):
        with self.lock:
            print(text, flush=True)


class Stopped(Exception):
    pass


def header_lines(text):
    return [n for n, line in enumerate(text.splitlines(), 1) if MUTANT_HEADER.match(line)]


def load_tables(paths, root):
    """Reads every table; returns the mutants and the table errors."""
    mutants, errors = [], []
    for path in paths:
        try:
            text = path.read_text(encoding="utf-8")
            data = tomllib.loads(text)
        except (OSError, UnicodeDecodeError, tomllib.TOMLDecodeError) as err:
            errors.append(f"{path}: {err}")
            continue
        entries = data.get("mutant", [])
        others = sorted(set(data) - {"mutant"})
        if others:
            errors.append(f"{path}: unknown tables or keys: {', '.join(others)}")
        if not isinstance(entries, list):
            errors.append(f"{path}: 'mutant' must be an array of tables ([[mutant]])")
            continue
        lines = header_lines(text)
        for index, entry in enumerate(entries):
            line = lines[index] if index < len(lines) else 0
            where = f"{path}:{line}"
            missing = [k for k in KEYS_REQUIRED if not isinstance(entry.get(k), str) or not entry.get(k)]
            unknown = sorted(set(entry) - KEYS_ALLOWED)
            if missing:
                errors.append(f"{where}: missing or empty: {', '.join(missing)}")
                continue
            if unknown:
                errors.append(f"{where}: unknown keys: {', '.join(unknown)}")
                continue
            mutant = Mutant(path, line, entry["file"], entry["from"], entry["to"], entry["why"],
                            entry.get("tests", ""), entry.get("equivalent", ""))
            if not mutant.equivalent and not mutant.tests:
                errors.append(f"{where}: 'tests' (a ctest -R regex) is needed unless the mutant is equivalent")
                continue
            if mutant.tests:
                try:
                    re.compile(mutant.tests)
                except re.error as err:
                    errors.append(f"{where}: 'tests' is not a regular expression: {err}")
                    continue
            if mutant.old == mutant.new:
                errors.append(f"{where}: 'from' and 'to' are the same")
                continue
            source = root / mutant.file
            if Path(mutant.file).is_absolute() or root not in source.resolve().parents:
                errors.append(f"{where}: 'file' must be a path inside the project, from its top folder")
                continue
            try:
                content = source.read_text(encoding="utf-8")
            except (OSError, UnicodeDecodeError) as err:
                errors.append(f"{where}: cannot read {mutant.file}: {err}")
                continue
            count = content.count(mutant.old)
            if count != 1:
                found = "does not occur" if count == 0 else f"occurs {count} times (add context until it is once)"
                errors.append(f"{where}: 'from' {found} in {mutant.file}")
                continue
            mutants.append(mutant)
    return mutants, errors


def tree_files(root):
    """The files of the tree as committed, with the working tree's changes and
    new files git does not ignore; deleted files left out."""
    listed = subprocess.run(
        ["git", "-C", str(root), "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
        check=True, capture_output=True).stdout
    names = sorted({n for n in listed.decode().split("\0") if n})
    return [n for n in names if os.path.lexists(root / n)]


def copy_tree(root, names, dest):
    for name in names:
        target = dest / name
        target.parent.mkdir(parents=True, exist_ok=True)
        source = root / name
        if source.is_symlink():
            os.symlink(os.readlink(source), target)
        else:
            shutil.copy2(source, target)


def run(command, cwd, run_state, timeout, log):
    """Runs a command in its own process group (so Ctrl-C and the timeout end
    all of it); returns (status, output). Status None: timed out."""
    if run_state.stopping.is_set():
        raise Stopped()
    process = subprocess.Popen(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               stdin=subprocess.DEVNULL, start_new_session=True)
    with run_state.lock:
        run_state.processes.add(process)
        if run_state.stopping.is_set():
            kill_group(process)
    try:
        output, _ = process.communicate(timeout=timeout)
        status = process.returncode
    except subprocess.TimeoutExpired:
        kill_group(process)
        output, _ = process.communicate()
        status = None
    finally:
        with run_state.lock:
            run_state.processes.discard(process)
    text = output.decode(errors="replace")
    if log is not None:
        with open(log, "a", encoding="utf-8") as out:
            out.write(f"$ {' '.join(command)}\n{text}\n")
    if run_state.stopping.is_set():
        raise Stopped()
    return status, text


def kill_group(process):
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass


def failed_tests(output):
    names = []
    in_list = False
    for line in output.splitlines():
        if line.startswith("The following tests FAILED"):
            in_list = True
            continue
        if in_list:
            match = FAILED_TEST.match(line)
            if not match:
                break
            reason = match.group(2)
            names.append(match.group(1) + ("" if reason == "Failed" else f" ({reason})"))
    return names


class Worker:
    """One scratch tree: configured and built once, then each mutant applied,
    rebuilt, tested and taken out again."""

    def __init__(self, number, root, names, args, run_state, scratch):
        self.number = number
        self.root = root
        self.names = names
        self.args = args
        self.run_state = run_state
        self.tree = scratch / f"tree{number}"
        self.build = self.tree / "build"
        self.log = scratch / f"tree{number}.log"
        self.cores = max(1, (os.cpu_count() or 2) // args.jobs)

    def prepare(self):
        copy_tree(self.root, self.names, self.tree)
        configure = ". scripts/common.sh && configure_build build -DKESTRAVO_WERROR=ON -DKESTRAVO_REQUIRE_TESTS=ON"
        if self.args.build_type:
            configure += f" -DCMAKE_BUILD_TYPE={self.args.build_type}"
        status, output = run(["bash", "-c", configure], self.tree, self.run_state, None, self.log)
        if status != 0:
            raise RuntimeError(f"the scratch tree does not configure:\n{output[-3000:]}")
        status, output = self.make()
        if status != 0:
            raise RuntimeError(f"the scratch tree does not build unmutated:\n{output[-3000:]}")

    def make(self):
        return run(["cmake", "--build", "build", "-j", str(self.cores)], self.tree, self.run_state, None, self.log)

    def ctest(self, regex, jobs, stop_on_failure=False):
        command = ["ctest", "--test-dir", "build", "-j", str(jobs), "--no-tests=error",
                   "--timeout", str(self.args.timeout)]
        if regex:
            command += ["-R", regex]
        if stop_on_failure:
            command.append("--stop-on-failure")
        # The whole run's own limit, past ctest's for each test.
        return run(command, self.tree, self.run_state, self.args.timeout * 20 + 60, self.log)

    def baseline(self):
        """The whole suite on the unmutated tree; what fails is run once more
        on its own, and a test that passes then is named as flaky."""
        status, output = self.ctest("", self.cores)
        if status == 0:
            return True, [], []
        failed = [name.split(" ")[0] for name in failed_tests(output)]
        if not failed:
            return False, ["ctest failed"], []
        regex = "^(" + "|".join(re.escape(name) for name in failed) + ")$"
        status, output = self.ctest(regex, 1)
        if status == 0:
            return True, [], failed
        return False, failed_tests(output) or failed, []

    def judged(self, mutant, failed, stage, started):
        """A kill stands when a test that failed fails again without the rest of the suite:
        a test that fails once under load and then passes has not shown the
        bug, and the mutant is counted as surviving, with the test named."""
        names = [name.split(" ")[0] for name in failed if not name.startswith("ctest failed")]
        if names:
            # One of them failing again is enough; a mutant that hangs many
            # tests would otherwise wait out each one's limit in turn.
            regex = "^(" + "|".join(re.escape(name) for name in names) + ")$"
            status, output = self.ctest(regex, self.cores, stop_on_failure=True)
            if status == 0:
                return Outcome(mutant, "survived", f"{stage}{listed(failed)} failed once and then passed again",
                               time.monotonic() - started)
            again = failed_tests(output)
            if again:
                failed = again
        return Outcome(mutant, "killed", stage + listed(failed), time.monotonic() - started)

    def try_mutant(self, mutant):
        started = time.monotonic()
        path = self.tree / mutant.file
        original = path.read_bytes()
        text = original.decode("utf-8")
        path.write_text(text.replace(mutant.old, mutant.new, 1), encoding="utf-8")
        try:
            status, output = self.make()
            if status != 0:
                errors = [l.strip() for l in output.splitlines() if ": error:" in l][:2] or ["the build failed"]
                return Outcome(mutant, "no-build", "; ".join(errors), time.monotonic() - started)
            status, output = self.ctest(mutant.tests, self.cores)
            if status is None:
                return Outcome(mutant, "killed", f"its tests ran past the run's limit", time.monotonic() - started)
            if status != 0:
                failed = failed_tests(output)
                if not failed:
                    if "No tests were found" in output:
                        return Outcome(mutant, "error", f"'tests' = {mutant.tests!r} matches no test",
                                       time.monotonic() - started)
                    failed = ["ctest failed: " + output.strip().splitlines()[-1] if output.strip() else "ctest failed"]
                return self.judged(mutant, failed, "", started)
            status, output = self.ctest("", self.cores)
            if status is None:
                return Outcome(mutant, "killed", "the whole suite ran past the run's limit",
                               time.monotonic() - started)
            if status != 0:
                failed = failed_tests(output) or ["ctest failed"]
                return self.judged(mutant, failed, "(whole suite) ", started)
            return Outcome(mutant, "survived", "", time.monotonic() - started)
        finally:
            path.write_bytes(original)


def listed(names):
    return ", ".join(names[:3]) + (" ..." if len(names) > 3 else "")


def describe(outcome):
    m = outcome.mutant
    head = f"{m.file}: {m.why}"
    if outcome.kind == "killed":
        return f"killed      {head}\n            by {outcome.detail}  [{outcome.seconds:.0f} s, {m.where()}]"
    if outcome.kind == "survived":
        note = f"{outcome.detail} " if outcome.detail else ""
        return f"SURVIVED    {head}\n            {note}[{m.where()}]"
    if outcome.kind == "equivalent":
        return f"equivalent  {head}\n            {m.equivalent}"
    if outcome.kind == "no-build":
        return f"NO BUILD    {head}\n            the mutant does not build (a fault of the table, {m.where()}): {outcome.detail}"
    return f"ERROR       {head}\n            {outcome.detail} [{m.where()}]"


def default_jobs():
    return max(1, min(4, (os.cpu_count() or 2) // 4))


def parse_args(argv):
    parser = argparse.ArgumentParser(
        description="Plants each mutant of the tables in a scratch copy of the tree, rebuilds it, runs the "
                    "tests that cover its file and, when they pass, the whole suite; prints what each "
                    "mutant came to and the kill ratio. The tree it is run from is only read.")
    parser.add_argument("tables", nargs="*", type=Path,
                        help="the tables to read (default: every tests/mutants/*.toml)")
    parser.add_argument("--jobs", "-j", type=int, default=default_jobs(),
                        help="scratch trees worked in parallel, each with its share of the CPUs "
                             f"(default here: {default_jobs()})")
    parser.add_argument("--only", metavar="REGEX",
                        help="only the mutants whose file or why this regular expression finds")
    parser.add_argument("--list", action="store_true",
                        help="check the tables and list their mutants; build and run nothing")
    parser.add_argument("--keep", action="store_true",
                        help="keep the scratch trees (and their logs) and say where they are")
    parser.add_argument("--timeout", type=int, default=120,
                        help="seconds each test may run before ctest stops it (default 120)")
    parser.add_argument("--build-type", metavar="TYPE", default="",
                        help="a CMAKE_BUILD_TYPE other than the test command's default")
    parser.add_argument("--no-baseline", action="store_true",
                        help="skip the run of the whole suite on the unmutated tree")
    args = parser.parse_args(argv)
    if args.jobs < 1:
        parser.error("--jobs must be at least 1")
    if args.timeout < 1:
        parser.error("--timeout must be at least 1")
    return args


def main(argv):
    args = parse_args(argv)
    root = Path(__file__).resolve().parent.parent
    tables = args.tables or sorted((root / "tests" / "mutants").glob("*.toml"))
    if not tables:
        print("mutate.py: no tables (tests/mutants/*.toml)", file=sys.stderr)
        return 2
    mutants, errors = load_tables([t if t.is_absolute() else Path.cwd() / t for t in tables], root)
    for error in errors:
        print(f"table error: {error}", file=sys.stderr)
    if args.only:
        only = re.compile(args.only)
        mutants = [m for m in mutants if only.search(m.file) or only.search(m.why)]
    if args.list:
        for m in mutants:
            mark = f"equivalent: {m.equivalent}" if m.equivalent else f"tests: {m.tests}"
            print(f"{m.where()}  {m.file}: {m.why}\n    {mark}")
        print(f"{len(mutants)} mutants, {len(errors)} table errors")
        return 1 if errors else 0

    equivalent = [Outcome(m, "equivalent") for m in mutants if m.equivalent]
    to_run = [m for m in mutants if not m.equivalent]
    outcomes = list(equivalent)
    for outcome in equivalent:
        print(describe(outcome), flush=True)

    run_state = Run()
    scratch = Path(tempfile.mkdtemp(prefix="kestravo-mutate-"))
    workers = []
    threads = []
    interrupted = False

    def on_signal(number, _frame):
        raise KeyboardInterrupt()

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGHUP, on_signal)
    started = time.monotonic()
    try:
        if to_run:
            names = tree_files(root)
            jobs = min(args.jobs, len(to_run))
            args.jobs = jobs
            workers = [Worker(n, root, names, args, run_state, scratch) for n in range(jobs)]
            work = queue.Queue()
            for m in to_run:
                work.put(m)
            results = queue.Queue()
            failures = []
            baseline = []

            def serve(worker):
                try:
                    worker.prepare()
                    if worker.number == 0 and not args.no_baseline:
                        passed, failed, flaky = worker.baseline()
                        baseline.append((passed, failed))
                        if flaky:
                            run_state.say("the unmutated tree failed, then passed, these tests: " + ", ".join(flaky)
                                          + " (a kill by them alone may be their flakiness)")
                        if not passed:
                            run_state.say("the unmutated tree fails its tests: " + (", ".join(failed) or "ctest failed")
                                          + "\n(a flaky test? run again, or skip it with --no-baseline)")
                            run_state.stopping.set()
                            return
                    while not run_state.stopping.is_set():
                        try:
                            mutant = work.get_nowait()
                        except queue.Empty:
                            return
                        outcome = worker.try_mutant(mutant)
                        results.put(outcome)
                        run_state.say(describe(outcome))
                except Stopped:
                    pass
                except Exception as err:  # a worker that cannot go on stops the run
                    failures.append(f"scratch tree {worker.number}: {err}")
                    run_state.stopping.set()

            run_state.say(f"{len(to_run)} mutants to run in {jobs} scratch trees under {scratch}"
                          if args.keep else f"{len(to_run)} mutants to run in {jobs} scratch trees")
            threads = [threading.Thread(target=serve, args=(w,), daemon=True) for w in workers]
            for thread in threads:
                thread.start()
            while any(t.is_alive() for t in threads):
                for thread in threads:
                    thread.join(timeout=0.5)
            while not results.empty():
                outcomes.append(results.get())
            for failure in failures:
                print(f"mutate.py: {failure}", file=sys.stderr)
            if failures or (baseline and not baseline[0][0]):
                return 2
    except KeyboardInterrupt:
        interrupted = True
        run_state.stopping.set()
        with run_state.lock:
            for process in list(run_state.processes):
                kill_group(process)
        print("\nmutate.py: stopped; the scratch trees are removed", file=sys.stderr)
    finally:
        run_state.stopping.set()
        with run_state.lock:
            for process in list(run_state.processes):
                kill_group(process)
        for thread in threads:
            thread.join(timeout=30)
        if args.keep and not interrupted:
            print(f"scratch trees kept in {scratch}")
        else:
            shutil.rmtree(scratch, ignore_errors=True)
    if interrupted:
        return 130

    counts = {k: sum(1 for o in outcomes if o.kind == k)
              for k in ("killed", "survived", "equivalent", "no-build", "error")}
    tried = counts["killed"] + counts["survived"]
    ratio = f"{100.0 * counts['killed'] / tried:.1f}%" if tried else "n/a"
    minutes = (time.monotonic() - started) / 60
    print(f"\nkilled {counts['killed']}, survived {counts['survived']}, equivalent {counts['equivalent']}, "
          f"does not build {counts['no-build']}, errors {counts['error'] + len(errors)}; "
          f"kill ratio {counts['killed']}/{tried} = {ratio} ({minutes:.1f} min)")
    bad = counts["survived"] or counts["no-build"] or counts["error"] or errors
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
