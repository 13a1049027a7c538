#!/usr/bin/env python3
"""A long dialing session on the network simulator, measured in counts.

Twenty boards are marked and dialed in rotation; every call fails at once
until the last attempt (10,000 unless told), which connects. The script
builds the program and the simulator in build/ (as scripts/run.sh does),
writes the directory, the configuration and the scenario into a temporary
directory, runs `kestravo dial` in a private tmux server (80 x 25) with
the simulator's line as COM1, marks the twenty boards (the twentieth
mark starts dialing), and then:

  - at every 1,000th attempt and at the last one, counted from the
    simulator's log, reads the program's open descriptors (/proc/PID/fd)
    and its memory (VmRSS and VmHWM from /proc/PID/status) while that
    attempt's call is being placed;
  - once the program has ended, checks from the simulator's log that it
    received exactly the bytes of the rotation: the login line (prefix,
    user, ":", port, ";", password, CR) whenever the next board is on
    another outdial port, the dial command ("D", number, CR), "L" CR at the
    outdial prompt before each new login, and nothing else; that every
    attempt dialed the board whose turn it was; and that the program ended
    connected, with status 0 and the line left up.

It exits 0 only when every check holds and neither the descriptors nor the
memory grew between the first sample and the last; 1 on a mismatch or any
growth, 3 when the session stalled (no new attempt for --stall-seconds),
2 for a wrong command line. It prints the figures and writes them to
bench/results/long_session.md.

The samples fall on the last board of the rotation, whose calls are
answered after --sample-wait ms (the others at once), so that each sample
is read while that call is placed and before the connection can end the
program. The account's password is made up afresh for each run and is
never printed or written to the results; the simulator's log holds it, and
goes with the temporary directory unless --keep is given.

Usage, from the project's root:

  python3 bench/long_session.py [--attempts 10000] [--sample-every 1000]
      [--delay 0] [--sample-wait 200] [--stall-seconds 60] [--no-build]
      [--results FILE | --no-results] [--keep]
"""

import argparse
import datetime
import os
import platform
import re
import secrets
import shlex
import shutil
import signal
import string
import struct
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

USER = "LONGRUN"
CONTROL_CODE = "X"       # the login prefix ^X ^R
LOGIN_PREFIX = b"\x18\x12"
BAUD = "2400"            # no "BPS" line after the logins

# name, number, outdial city, outdial port, in the directory's (and the
# rotation's) order. Neighbours that share a port are dialed without a new
# login, and so are the last and the first, where the rotation wraps.
BOARDS = [
    ("Amber Lantern BBS", 5552001, "ALBANY", 101),
    ("Birch Hollow", 5552002, "ALBANY", 101),
    ("Cedar Point Online", 2125550103, "BOSTON", 212),
    ("Driftwood Exchange", 5552004, "CHICAGO", 312),
    ("Eastgate Station", 5552005, "CHICAGO", 312),
    ("Foxglove Lane", 3125550106, "CHICAGO", 312),
    ("Granite Peak BBS", 5552007, "DENVER", 303),
    ("Hollow Oak", 5552008, "EL PASO", 915),
    ("Ironwood Forum", 5559, "FRESNO", 559),
    ("Juniper Crossing", 5552010, "FRESNO", 559),
    ("Kettle Creek", 5552011, "GARY", 219),
    ("Larkspur Node", 7135550112, "HOUSTON", 713),
    ("Maple Junction", 5552013, "IRVINE", 949),
    ("Nettle Ridge", 5552014, "JACKSON", 601),
    ("Orchard Gate", 5552015, "JACKSON", 601),
    ("Pine Barrens BBS", 5552016, "KNOXVILLE", 8650),
    ("Quarry Hill", 5552017, "LINCOLN", 402),
    ("Rook Roost", 5552018, "MEMPHIS", 901),
    ("Sable Harbor", 5552019, "NASHVILLE", 615),
    ("Thistle Down", 5552020, "ALBANY", 101),
]

# The simulator's seven failures; board i fails with FAILURES[i % 7], and the
# last board goes through all of them before it connects.
FAILURES = ["busy", "no-answer", "out-of-service", "unknown", "inactivity", "thru-net",
            "out-of-ports"]

EXIT_PASS, EXIT_FAIL, EXIT_USAGE, EXIT_STALL = 0, 1, 2, 3


class Failure(Exception):
    def __init__(self, message, status=EXIT_FAIL):
        super().__init__(message)
        self.status = status


def made_up_password():
    # Capitals and digits: the form would upper-case any other letters.
    return "".join(secrets.choice(string.ascii_uppercase + string.digits) for _ in range(10))


def number_text(value):
    # How the directory holds a number or a port: a blank and the digits,
    # a minus and the digits, nothing for 0.
    return b"" if value == 0 else (b" " if value > 0 else b"") + str(value).encode()


def record(name, number, city, port):
    return (name.encode().ljust(25) + struct.pack("<d", float(number)) +
            city.encode().ljust(25) + struct.pack("<h", port))


def login_line(board, password):
    return LOGIN_PREFIX + USER.encode() + b":" + number_text(board[3]) + b";" + password + b"\r"


def dial_command(board):
    return b"D" + number_text(board[1]) + b"\r"


def expected_outcome(attempt, attempts):
    """The outcome the scenario gives attempt `attempt` (from 1) of `attempts`."""
    slot = (attempt - 1) % len(BOARDS)
    if slot < len(BOARDS) - 1:
        return FAILURES[slot % len(FAILURES)]
    turn = (attempt - 1) // len(BOARDS)  # the last board's own attempt, from 0
    return "connect" if attempt == attempts else FAILURES[turn % len(FAILURES)]


def scenario_text(attempts, delay, sample_wait):
    lines = ["# The long session: twenty boards fail at once, the last connects at last."]
    for i, (name, number, _, _) in enumerate(BOARDS[:-1]):
        lines.append("%d %s delay=%d board=%s" % (number, FAILURES[i % len(FAILURES)], delay,
                                                   name.replace(" ", "_")))
    name, number = BOARDS[-1][0], BOARDS[-1][1]
    turns = attempts // len(BOARDS)
    outcomes = [FAILURES[t % len(FAILURES)] for t in range(turns - 1)] + ["connect"]
    lines.append("%d %s delay=%d board=%s" % (number, ",".join(outcomes),
                                               max(delay, sample_wait), name.replace(" ", "_")))
    return "\n".join(lines) + "\n"


def expected_stream(attempts, password):
    """Every byte the dialer is to send, and where each attempt's bytes begin."""
    out = bytearray(login_line(BOARDS[0], password) + dial_command(BOARDS[0]))
    starts = [0]
    for attempt in range(1, attempts):
        here = BOARDS[(attempt - 1) % len(BOARDS)]
        nxt = BOARDS[attempt % len(BOARDS)]
        starts.append(len(out))
        if number_text(here[3]) == number_text(nxt[3]):
            out += dial_command(nxt)
        else:
            out += b"L\r" + login_line(nxt, password) + dial_command(nxt)
    return bytes(out), starts


# ---- the simulator's log -------------------------------------------------

ENTRY = re.compile(r"^(\d+)\.(\d{3}) ([<>*]) (.*)$")


def unquote(text):
    # "..." with \r \n \t \\ \" and \xNN
    assert text.startswith('"') and text.endswith('"'), text
    body, out, i = text[1:-1], bytearray(), 0
    simple = {"r": 13, "n": 10, "t": 9, "\\": 92, '"': 34}
    while i < len(body):
        c = body[i]
        if c != "\\":
            out.append(ord(c))
            i += 1
        elif body[i + 1] == "x":
            out.append(int(body[i + 2:i + 4], 16))
            i += 4
        else:
            out.append(simple[body[i + 1]])
            i += 2
    return bytes(out)


class SimLog:
    """Reads the log as it grows: whole lines only."""

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.partial = b""
        self.received = bytearray()
        self.events = []          # (ms, text)
        self.dials = []           # (ms, number, outcome)
        self.last_entries = []    # the newest few, for a report
        self.writes_after_dial = 0  # '>' entries since the newest dial event

    def poll(self):
        try:
            with open(self.path, "rb") as f:
                f.seek(self.offset)
                data = f.read()
        except FileNotFoundError:
            return
        self.offset += len(data)
        data = self.partial + data
        lines = data.split(b"\n")
        self.partial = lines.pop()
        for raw in lines:
            line = raw.decode("latin-1")
            m = ENTRY.match(line)
            if not m:
                raise Failure("the simulator's log holds a line that is no entry: %r" % line[:80])
            ms = int(m.group(1)) * 1000 + int(m.group(2))
            kind, text = m.group(3), m.group(4)
            self.last_entries = (self.last_entries + [(kind, text)])[-12:]
            if kind == "<":
                self.received += unquote(text)
            elif kind == ">":
                self.writes_after_dial += 1
            else:
                self.events.append((ms, text))
                if text.startswith("dial "):
                    _, number, outcome = text.split(" ")
                    self.dials.append((ms, number, outcome))
                    self.writes_after_dial = 0


# ---- the user's terminal -------------------------------------------------

class Terminal:
    """The program in a private tmux server, 80 x 25: keys typed into it, its
    screen read as a person would see it. The pane stays once the program
    has ended, to tell its exit status."""

    def __init__(self, work, command, environment):
        self.socket = "kestravo-longrun-%d" % os.getpid()
        self.socket_path = None
        args = ["-f", "/dev/null", "start-server", ";", "set-option", "-g", "remain-on-exit",
                "on", ";", "new-session", "-d", "-s", "long", "-x", "80", "-y", "25", "-c", work]
        for setting in environment:
            args += ["-e", setting]
        self.tmux(*(args + [command]))
        self.socket_path = self.tmux("display-message", "-p", "#{socket_path}").strip()

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket] + list(args), check=True,
                              capture_output=True, text=True).stdout

    def pane(self, name):
        return self.tmux("display-message", "-p", "-t", "long", "#{%s}" % name).strip()

    def screen(self):
        return self.tmux("capture-pane", "-p", "-t", "long")

    def wait_for(self, text, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if text in self.screen():
                return True
            time.sleep(0.05)
        return False

    def wait_for_match(self, pattern, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if re.search(pattern, self.screen()):
                return True
            time.sleep(0.05)
        return False

    def send(self, key):
        self.tmux("send-keys", "-t", "long", key)

    def exit_status(self):
        """The program's exit status once it has ended, else None."""
        if self.pane("pane_dead") != "1":
            return None
        return int(self.pane("pane_dead_status") or -1)

    def close(self):
        try:
            self.tmux("kill-server")
        except subprocess.CalledProcessError:
            pass
        # The server leaves its socket behind.
        if self.socket_path:
            try:
                os.unlink(self.socket_path)
            except OSError:
                pass


# ---- the program as the system sees it ------------------------------------

def sample(pid):
    fds = {}
    for name in os.listdir("/proc/%d/fd" % pid):
        try:
            fds[int(name)] = os.readlink("/proc/%d/fd/%s" % (pid, name))
        except OSError:
            pass
    memory = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                memory[key] = int(value.split()[0])  # kB
    return fds, memory


def describe_fds(fds, roles):
    """The descriptors by what they are, without the machine's names."""
    parts = []
    for fd in sorted(fds):
        target = fds[fd]
        if target in roles:
            what = roles[target]
        elif target.startswith("pipe:"):
            what = "pipe"
        elif target.startswith("socket:"):
            what = "socket"
        elif target.startswith("anon_inode:"):
            what = target[len("anon_inode:"):].strip("[]")
        elif target == "/dev/null":
            what = "/dev/null"
        else:
            what = "file"
        parts.append("%d %s" % (fd, what))
    return ", ".join(parts)


def show(data, password):
    """Bytes as text, the password hidden."""
    return repr(data.replace(password, b"<password>"))[1:]


def build(build_dir):
    # Configured as every script of the project configures a build folder.
    subprocess.run(["bash", "-c", '. scripts/common.sh && configure_build "$@"', "configure",
                    build_dir, "-DKESTRAVO_WERROR=ON"], cwd=ROOT, check=True)
    subprocess.run(["cmake", "--build", build_dir, "-j", str(os.cpu_count() or 2), "--target",
                    "kestravo", "starlink_sim", "kestravo_menu_file"], check=True)


def git_commit():
    try:
        out = subprocess.run(["git", "-C", ROOT, "log", "-1", "--format=%h"], check=True,
                             capture_output=True, text=True).stdout.strip()
        dirty = subprocess.run(["git", "-C", ROOT, "status", "--porcelain", "--untracked-files=no"],
                               capture_output=True, text=True).stdout.strip()
        return out + (" with changes" if dirty else "")
    except (OSError, subprocess.CalledProcessError):
        return "unknown"


def machine():
    cpu = "unknown"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    distro = platform.system()
    try:
        with open("/etc/os-release") as f:
            for line in f:
                if line.startswith("PRETTY_NAME="):
                    distro = line.split("=", 1)[1].strip().strip('"')
    except OSError:
        pass
    return "%d CPUs, %s, %s, Linux %s" % (os.cpu_count() or 0, cpu, distro, platform.release())


class Session:
    def __init__(self, args):
        self.args = args
        self.password = made_up_password().encode()
        self.work = tempfile.mkdtemp(prefix="kestravo-longrun-")
        self.sim = None
        self.pid = None
        self.terminal = None
        self.log = SimLog(os.path.join(self.work, "sim.log"))
        self.samples = []  # (attempt, fds, memory)
        self.roles = {}
        self.findings = []
        self.started = None
        self.dialing_started = None
        self.connected_at = None
        self.status = None
        self.sim_status = None
        self.commit = git_commit()  # what the build was made from, not what the tree is later

    # -- set-up --

    def prepare(self, build_dir):
        a = self.args
        shutil.copy(os.path.join(build_dir, "run", "KESTRAVO.MNU"), self.work)
        with open(os.path.join(self.work, "KESTRAVO.DAT"), "wb") as f:
            for b in BOARDS:
                f.write(record(*b))
        config = "\r\n".join(["COM1:", BAUD, USER, self.password.decode(), CONTROL_CODE, "", ""])
        fd = os.open(os.path.join(self.work, "KESTRAVO.CFG"), os.O_WRONLY | os.O_CREAT, 0o600)
        with os.fdopen(fd, "w", newline="") as f:
            f.write(config + "\r\n")
        with open(os.path.join(self.work, "STARLINK.MNU"), "w") as f:
            f.write("GA  Galaxy\r\n")
        with open(os.path.join(self.work, "scenario.txt"), "w") as f:
            f.write(scenario_text(a.attempts, a.delay, a.sample_wait))

    def start_simulator(self, build_dir):
        self.sim = subprocess.Popen(
            [os.path.join(build_dir, "tools", "starlink_sim"), "--pty-link", "line", "--scenario",
             "scenario.txt", "--log", "sim.log", "--user", USER, "--password",
             self.password.decode(), "--reopen-wait", "3000"],
            cwd=self.work, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        line = self.sim.stdout.readline().decode()
        if not line.startswith("starlink_sim: line "):
            self.sim.wait()
            raise Failure("the simulator did not start: %s" % self.sim.stderr.read().decode())
        self.roles[line.split(" ", 2)[2].strip()] = "serial line"

    def start_program(self, build_dir):
        binary = os.path.join(build_dir, "kestravo")
        self.terminal = Terminal(self.work, "exec %s dial" % shlex.quote(binary),
                                 ["KESTRAVO_COM1=" + os.path.join(self.work, "line"),
                                  "LANG=C.UTF-8", "LC_ALL=C.UTF-8", "TERM=xterm-256color"])
        self.pid = int(self.terminal.pane("pane_pid"))
        self.roles[self.terminal.pane("pane_tty")] = "terminal"

    def mark_and_dial(self):
        t = self.terminal
        if not t.wait_for("HIT ANY KEY", 15):
            raise Failure("the title screen did not show; the screen was:\n%s" % t.screen())
        t.send("Space")
        # Twenty boards fill the list's window; its commands lie below them.
        if not t.wait_for_match(re.escape(BOARDS[-1][0]) + r"(.*\n)+.*ESC=Exit Kestravo", 15):
            raise Failure("the dial menu did not show; the screen was:\n%s" % t.screen())
        # The twentieth mark starts dialing at once.
        for i, board in enumerate(BOARDS):
            if i:
                t.send("Down")
            t.send("Enter")
            if i < len(BOARDS) - 1 and not t.wait_for_match(
                    re.escape(board[0]) + r"\b.* \*", 5):
                raise Failure("marking %s did not show; the screen was:\n%s"
                              % (board[0], t.screen()))
        self.dialing_started = time.monotonic()

    # -- the run --

    def sample_points(self):
        a = self.args
        points = set(range(a.sample_every, a.attempts + 1, a.sample_every))
        points.add(a.attempts)
        return points

    def watch(self):
        a = self.args
        points = self.sample_points()
        last_count, last_change = 0, time.monotonic()
        next_report = a.sample_every
        while True:
            self.log.poll()
            count = len(self.log.dials)
            now = time.monotonic()
            if count != last_count:
                if count > last_count + 1 and any(last_count < p < count for p in points):
                    raise Failure("the log passed a sample point unseen (attempts %d to %d); "
                                  "the machine is too busy for --sample-wait %d"
                                  % (last_count, count, a.sample_wait))
                last_count, last_change = count, now
                if count in points:
                    self.take_sample(count)
                if count >= next_report:
                    print("  attempt %5d at %6.1f s" % (count, now - self.dialing_started),
                          flush=True)
                    next_report += a.sample_every
            if count >= a.attempts:
                return
            if not os.path.exists("/proc/%d" % self.pid):
                raise Failure("the program ended (status %s) after %d attempts, before the %dth"
                              % (self.terminal.exit_status(), count, a.attempts))
            if self.sim.poll() is not None:
                raise Failure("the simulator ended (status %s) after %d attempts"
                              % (self.sim.returncode, count))
            if now - last_change > a.stall_seconds:
                raise Failure(self.stall_report(count, now - last_change), EXIT_STALL)
            time.sleep(0.005)

    def take_sample(self, attempt):
        try:
            fds, memory = sample(self.pid)
        except OSError as e:
            raise Failure("the program could not be read at attempt %d: %s" % (attempt, e))
        self.log.poll()
        # The call's answer (the last board's, after --sample-wait ms) must
        # not have come yet: every sample is of the same moment of an attempt.
        if len(self.log.dials) != attempt or self.log.writes_after_dial:
            raise Failure("the sample at attempt %d was read only after the call's answer; "
                          "give --sample-wait more time" % attempt)
        self.samples.append((attempt, fds, memory))

    def stall_report(self, count, quiet):
        entries = []
        for kind, text in self.log.last_entries:
            if kind == "<":
                text = show(unquote(text), self.password)
            entries.append("    %s %s" % (kind, text))
        return ("the session stalled: no new attempt for %.0f s after attempt %d.\n"
                "  The simulator's last log entries:\n%s\n  The program's screen:\n%s"
                % (quiet, count, "\n".join(entries),
                   "\n".join("    " + line for line in self.terminal.screen().rstrip().split("\n"))))

    def finish(self):
        self.connected_at = time.monotonic()
        deadline = time.monotonic() + 30
        while self.status is None and time.monotonic() < deadline:
            self.status = self.terminal.exit_status()
            time.sleep(0.05)
        if self.status is None:
            self.findings.append("the program did not end within 30 s of the connection")
        # The simulator ends by itself once the line has stayed closed.
        try:
            self.sim_status = self.sim.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.findings.append("the simulator did not end after the program closed the line")
        self.log.poll()

    def stop(self):
        if self.terminal is not None:
            self.terminal.close()
        if self.sim is not None and self.sim.poll() is None:
            self.sim.send_signal(signal.SIGTERM)
            try:
                self.sim.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.sim.kill()
                self.sim.wait()
        if self.args.keep:
            print("kept the run's directory (its sim.log holds the made-up password): %s"
                  % self.work)
        else:
            shutil.rmtree(self.work, ignore_errors=True)

    # -- the checks --

    def check_bytes(self):
        a = self.args
        expected, starts = expected_stream(a.attempts, self.password)
        got = bytes(self.log.received)
        if got == expected:
            return
        at = next((i for i in range(min(len(got), len(expected))) if got[i] != expected[i]),
                  min(len(got), len(expected)))
        attempt = max(i for i, s in enumerate(starts) if s <= at) + 1
        self.findings.append(
            "the line's bytes differ from the rotation's at byte %d (attempt %d; %d bytes "
            "expected, %d received):\n    expected %s\n    received %s"
            % (at, attempt, len(expected), len(got),
               show(expected[max(0, at - 40):at + 40], self.password),
               show(got[max(0, at - 40):at + 40], self.password)))

    def check_dials(self):
        a = self.args
        if len(self.log.dials) != a.attempts:
            self.findings.append("%d attempts in the log, not %d" % (len(self.log.dials),
                                                                     a.attempts))
        for k, (_, number, outcome) in enumerate(self.log.dials, start=1):
            board = BOARDS[(k - 1) % len(BOARDS)]
            if number != str(board[1]) or outcome != expected_outcome(k, a.attempts):
                self.findings.append("attempt %d dialed %s (%s), not %d (%s)"
                                     % (k, number, outcome, board[1], expected_outcome(k, a.attempts)))
                break

    def check_end(self):
        events = [text for _, text in self.log.events]
        if self.status != 0:
            self.findings.append("the program ended with status %s, not 0" % self.status)
        last_dial = max((i for i, e in enumerate(events) if e.startswith("dial ")), default=-1)
        after = events[last_dial + 1:]
        if "state Connected" not in after:
            self.findings.append("the network did not reach Connected after the last attempt")
        if self.sim_status != 0 or not events or events[-1] != "exit line not reopened":
            self.findings.append("the simulator did not end as it does once the line stays "
                                 "closed (status %s, last event %r)"
                                 % (self.sim_status, events[-1] if events else None))
        closings = [e for e in events if e.startswith("closed")]
        if closings != ["closed hupcl=off"]:
            self.findings.append("the line was not left up: its closings were %s" % closings)

    def check_growth(self):
        if len(self.samples) < 2:
            self.findings.append("fewer than two samples were taken")
            return
        first, last = self.samples[0], self.samples[-1]
        if sorted(last[1].items()) != sorted(first[1].items()):
            self.findings.append("the descriptors changed between attempt %d (%s) and attempt "
                                 "%d (%s)" % (first[0], describe_fds(first[1], self.roles),
                                              last[0], describe_fds(last[1], self.roles)))
        for key in ("VmRSS", "VmHWM"):
            if last[2][key] > first[2][key]:
                self.findings.append("%s grew from %d kB at attempt %d to %d kB at attempt %d"
                                     % (key, first[2][key], first[0], last[2][key], last[0]))

    # -- the figures --

    def table(self):
        rows = ["| attempt | descriptors | VmRSS kB | VmHWM kB |", "|---:|---:|---:|---:|"]
        for attempt, fds, memory in self.samples:
            rows.append("| %d | %d | %d | %d |" % (attempt, len(fds), memory["VmRSS"],
                                                  memory["VmHWM"]))
        return "\n".join(rows)

    def report(self, command, verdict, detail):
        a = self.args
        end = self.connected_at or time.monotonic()
        if self.dialing_started is None:
            dialing = "- dialing did not begin"
        else:
            duration = end - self.dialing_started
            dialing = ("- dialing took %.1f s (%.1f ms an attempt), from the twentieth mark to "
                       "the connection; the whole session %.1f s" % (
                           duration, 1000.0 * duration / max(1, len(self.log.dials)),
                           end - self.started))
        first_fds = describe_fds(self.samples[0][1], self.roles) if self.samples else "none"
        login_count = sum(1 for k in range(1, a.attempts)
                          if number_text(BOARDS[(k - 1) % len(BOARDS)][3]) !=
                          number_text(BOARDS[k % len(BOARDS)][3])) + 1
        lines = [
            "# A long dialing session on the network simulator",
            "",
            "- machine: %s" % machine(),
            "- program: build/kestravo, commit %s" % self.commit,
            "- command: `%s`" % command,
            "- date: %s" % datetime.datetime.now(datetime.timezone.utc).strftime(
                "%Y-%m-%d %H:%M UTC"),
            "- load average before: %s" % self.load_before,
            "- session: %d boards marked, %d attempts in rotation, every call failing "
            "(answered after %d ms, the last board's after %d ms) until the %dth, which "
            "connects" % (len(BOARDS), a.attempts, a.delay, max(a.delay, a.sample_wait),
                          a.attempts),
            dialing,
            "- the line received %d bytes: %d logins, %d dial commands, %d logouts"
            % (len(self.log.received), login_count, a.attempts, login_count - 1),
            "- verdict: %s" % verdict,
            "",
            "The program's open descriptors and memory, read while the sampled attempt's call "
            "was placed:",
            "",
            self.table(),
            "",
            "Descriptors at the first sample: %s." % first_fds,
        ]
        if detail:
            lines += ["", "Findings:", ""] + ["- " + d.replace("\n", "\n  ") for d in detail]
        return "\n".join(lines) + "\n"


def parse_args():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--attempts", type=int, default=10000,
                   help="attempts in all, the last one connecting (a multiple of 20)")
    p.add_argument("--sample-every", type=int, default=1000,
                   help="read the program every this many attempts (a multiple of 20)")
    p.add_argument("--delay", type=int, default=0,
                   help="ms before the network answers a call (0: at once)")
    p.add_argument("--sample-wait", type=int, default=200,
                   help="ms before it answers the last board's calls, where the samples fall")
    p.add_argument("--stall-seconds", type=float, default=60,
                   help="no new attempt for this long is a stall")
    p.add_argument("--build-dir", default=os.path.join(ROOT, "build"))
    p.add_argument("--no-build", action="store_true", help="use the build as it stands")
    p.add_argument("--results", default=os.path.join(ROOT, "bench", "results",
                                                     "long_session.md"))
    p.add_argument("--no-results", action="store_true", help="write no results file")
    p.add_argument("--keep", action="store_true", help="keep the run's temporary directory")
    args = p.parse_args()
    n = len(BOARDS)
    if args.attempts < 2 * n or args.attempts % n or args.sample_every < n or \
            args.sample_every % n or args.sample_every > args.attempts:
        p.error("--attempts and --sample-every must be multiples of %d, with at least two "
                "rounds and a sample within them" % n)
    if args.delay < 0 or args.sample_wait < 0:
        p.error("the delays cannot be negative")
    return args


def main():
    args = parse_args()
    command = "python3 bench/long_session.py" + "".join(
        " " + a for a in sys.argv[1:] if not a.startswith("--results") and a != "--keep")
    build_dir = os.path.abspath(args.build_dir)
    if not args.no_build:
        build(build_dir)

    session = Session(args)
    session.load_before = " ".join(open("/proc/loadavg").read().split()[:3])
    status = EXIT_PASS
    try:
        session.prepare(build_dir)
        session.started = time.monotonic()
        session.start_simulator(build_dir)
        session.start_program(build_dir)
        print("dialing %d boards for %d attempts..." % (len(BOARDS), args.attempts), flush=True)
        session.mark_and_dial()
        session.watch()
        session.finish()
        session.check_bytes()
        session.check_dials()
        session.check_end()
        session.check_growth()
    except Failure as failure:
        session.findings.insert(0, str(failure))
        status = failure.status
    finally:
        session.stop()
    if session.findings and status == EXIT_PASS:
        status = EXIT_FAIL
    verdict = {EXIT_PASS: "pass: the bytes are the rotation's, the program ended connected, "
                          "and neither descriptors nor memory grew",
               EXIT_FAIL: "FAIL", EXIT_STALL: "STALLED"}[status]
    text = session.report(command, verdict, session.findings)
    print()
    print(text)
    if not args.no_results:
        os.makedirs(os.path.dirname(os.path.abspath(args.results)), exist_ok=True)
        with open(args.results, "w") as f:
            f.write(text)
    return status


if __name__ == "__main__":
    sys.exit(main())
