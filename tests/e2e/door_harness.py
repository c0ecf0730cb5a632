"""Drives the real noticor binary on a pty as the sysop's local console.

The program's output is fed to a pyte screen of 80x25, so tests assert on what
the sysop sees rather than on raw escape bytes. Keys are typed into the pty.
Runs with no terminal at all (the nightly event) go through run_command.

Every Door and HostTree is cleaned up when the script ends, however it ends:
doors still running are killed first, then the trees are removed.
"""
import atexit
import fcntl
import os
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

import pyte

ROWS, COLUMNS = 25, 80

# What is still open; _clean_up empties both when the script ends.
_open_doors = []
_open_trees = []


def _clean_up():
    for door in list(_open_doors):
        door.close()
    for tree in list(_open_trees):
        tree.remove()


def _stop(number, frame):
    # A runner that stops the script (a ctest timeout) still gets the cleanup.
    sys.exit(128 + number)


atexit.register(_clean_up)
for _number in (signal.SIGTERM, signal.SIGHUP):
    signal.signal(_number, _stop)


def fast_clock(factor):
    """Returns the environment that runs the program's clock factor times as fast
    (the fast_clock library that ctest names in NOTICOR_FAST_CLOCK, preloaded);
    empty, so that the program keeps real time, when it is not named."""
    library = os.environ.get("NOTICOR_FAST_CLOCK")
    if not library:
        return {}
    # A sanitizer build wants its runtime loaded first; the preloaded clock comes before it.
    sanitizer = os.environ.get("ASAN_OPTIONS", "")
    return {"LD_PRELOAD": library, "NOTICOR_CLOCK_FACTOR": str(factor),
            "ASAN_OPTIONS": (sanitizer + ":" if sanitizer else "") + "verify_asan_link_order=0"}


class Door:
    """One run of the program with a pty for its stdin, stdout and stderr."""

    def __init__(self, binary, arguments, cwd, environment=None, rows=ROWS, columns=COLUMNS):
        self.rows, self.columns = rows, columns
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        # A sane cooked terminal to start from, as a sysop's shell leaves it.
        attributes = termios.tcgetattr(self.slave)
        self.cooked = attributes
        env = dict(os.environ)
        env.setdefault("TERM", "xterm")
        env["TERM"] = "xterm"
        env["LINES"], env["COLUMNS"] = str(rows), str(columns)
        if environment:
            env.update(environment)
        self.process = subprocess.Popen(
            [binary] + list(arguments), cwd=cwd, env=env,
            stdin=self.slave, stdout=self.slave, stderr=self.slave,
            start_new_session=True, preexec_fn=self._take_terminal)
        self.screen = pyte.Screen(columns, rows)
        self.stream = pyte.ByteStream(self.screen)
        self.output = b""
        self.closed = False
        _open_doors.append(self)

    def _take_terminal(self):
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    # Reading -----------------------------------------------------------------

    def pump(self, seconds=0.05):
        """Takes what the program wrote within seconds; returns True if anything came."""
        got = False
        deadline = time.monotonic() + seconds
        while True:
            left = deadline - time.monotonic()
            ready, _, _ = select.select([self.master], [], [], max(left, 0))
            if not ready:
                return got
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                return got
            if not chunk:
                return got
            got = True
            self.output += chunk
            self.stream.feed(chunk)

    def line(self, number):
        """Returns screen line number (from 1) as text, trailing blanks kept."""
        return self.screen.display[number - 1]

    def text(self):
        return "\n".join(self.screen.display)

    def wait_for(self, wanted, timeout=5.0, line=None):
        """Waits until wanted shows on the screen (or on one line); fails the test otherwise."""
        deadline = time.monotonic() + timeout
        while True:
            shown = self.line(line) if line else self.text()
            if wanted in shown:
                return
            if time.monotonic() > deadline:
                raise AssertionError("%r did not appear; screen:\n%s" % (wanted, self.text()))
            self.pump(0.05)

    def wait_until(self, condition, what, timeout=5.0):
        """Waits until condition() holds for the screen; fails the test otherwise."""
        deadline = time.monotonic() + timeout
        while not condition():
            if time.monotonic() > deadline:
                raise AssertionError("%s did not happen; screen:\n%s" % (what, self.text()))
            self.pump(0.05)

    def settle(self, quiet=0.2, timeout=5.0):
        """Reads until the program has written nothing for quiet seconds."""
        deadline = time.monotonic() + timeout
        while self.pump(quiet) and time.monotonic() < deadline:
            pass

    # Typing -----------------------------------------------------------------

    def type(self, keys):
        if isinstance(keys, str):
            keys = keys.encode("latin-1")
        os.write(self.master, keys)

    # Ending ------------------------------------------------------------------

    def wait_exit(self, timeout=10.0):
        """Waits for the program to end, reading its output; returns its exit code."""
        deadline = time.monotonic() + timeout
        while self.process.poll() is None:
            if time.monotonic() > deadline:
                raise AssertionError("the program did not end; screen:\n%s" % self.text())
            self.pump(0.05)
        self.settle(0.1)
        return self.process.returncode

    def terminal_state(self):
        """Returns the pty's termios as the program left it."""
        return termios.tcgetattr(self.slave)

    def close(self):
        """Kills the program if it still runs and closes the pty; a second call does nothing."""
        if self.closed:
            return
        self.closed = True
        _open_doors.remove(self)
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        os.close(self.master)
        os.close(self.slave)

    def __enter__(self):
        return self

    def __exit__(self, *failure):
        self.close()


def run_command(binary, arguments, cwd, timeout=60):
    """Runs the program with no terminal: stdin from /dev/null, stdout and stderr captured.

    Returns the subprocess.CompletedProcess (returncode, stdout, stderr as bytes);
    raises subprocess.TimeoutExpired when it runs longer than timeout seconds."""
    return subprocess.run([binary] + list(arguments), cwd=cwd, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=timeout)


def cpu_seconds(pid):
    """Returns the user + system CPU seconds that process pid has used."""
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks


def assert_terminal_sane(door):
    """The sysop's terminal after the program: cooked mode, echo, cursor shown, no leftover colour."""
    lflag = door.terminal_state()[3]
    assert lflag & termios.ICANON, "canonical mode not restored"
    assert lflag & termios.ECHO, "echo not restored"
    assert lflag & termios.ISIG, "signals not restored"
    assert not door.screen.cursor.hidden, "cursor left hidden"
    assert door.screen.margins is None or (door.screen.margins.top, door.screen.margins.bottom) == (0, door.rows - 1), \
        "scroll region left at %r" % (door.screen.margins,)
    attrs = door.screen.cursor.attrs
    assert attrs.fg == "default" and attrs.bg == "default" and not attrs.bold, "attributes not reset: %r" % (attrs,)


TITLE_PAUSE = "Press [Any Key] To Continue"
CONFERENCE_PROMPT = "(#), (Q)uit, Noticor Command? "
COMMAND_PROMPT = "(?)=Help, Noticor Command? "


def pass_title(door):
    """Waits for the title screen's pause, answers it and waits for the conference menu's prompt."""
    door.wait_for(TITLE_PAUSE)
    door.type(" ")
    door.wait_for(CONFERENCE_PROMPT)
    door.settle(0.1)


def leave_without_building(door, board="MY BOARD"):
    """Leaves for the board with QU, answers N to the build question, and checks the farewell and exit code."""
    door.type("QU\r")
    door.wait_for("Create NEWS File Now")
    door.type("N")
    door.wait_for("Returning to %s." % board)
    assert door.wait_exit() == 0


class HostTree:
    """A temporary directory holding a configuration file, host files and news.

    Removed by remove(), at the end of a with block, or when the script ends."""

    def __init__(self):
        self.directory = tempfile.mkdtemp(prefix="noticor-e2e-")
        _open_trees.append(self)

    def remove(self):
        """Removes the directory and all in it; a second call does nothing."""
        if self in _open_trees:
            _open_trees.remove(self)
            shutil.rmtree(self.directory, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *failure):
        self.remove()

    def path(self, name):
        return os.path.join(self.directory, name)

    def write(self, name, data):
        """Writes data (bytes, or text as Latin-1) to name, making its folders; returns its path."""
        if isinstance(data, str):
            data = data.encode("latin-1")
        path = self.path(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(data)
        return path

    def read(self, name):
        """Returns the bytes of name; raises OSError when it cannot be read."""
        with open(self.path(name), "rb") as source:
            return source.read()

    def set_mtime(self, name, year, month, day, hour, minute, second):
        """Dates name (the link's target, for a link) at that local time."""
        stamp = time.mktime((year, month, day, hour, minute, second, 0, 0, -1))
        os.utime(self.path(name), (stamp, stamp))

    def mtime(self, name):
        """Returns name's modification time as local (year, month, day, hour, minute, second)."""
        return time.localtime(os.stat(self.path(name)).st_mtime)[:6]

    def configuration(self, host_type, host_directory=None, bbs_name="MY BOARD", conferences=(("General", "news/GEN"),)):
        lines = [host_directory if host_directory is not None else self.directory, bbs_name, str(host_type),
                 "-", "CYAN", "YELLOW", "RED", "WHITE", "GREEN", "1", "-"]
        # Each conference is (name, prefix) or (name, prefix, password).
        for conference in conferences:
            name, prefix = conference[:2]
            password = conference[2] if len(conference) > 2 else ""
            lines += [name, prefix, prefix + "NEWS", prefix + "NEWSG", password]
        return self.write("noticor.cfg", "\r\n".join(lines) + "\r\n")

    def door_sys(self, changes=None, count=31, name="DOOR.SYS"):
        lines = {1: "COM0:", 2: "2400", 3: "8", 4: "1", 5: "N", 6: "Y", 7: "Y", 8: "Y", 9: "Y",
                 10: "JOHN SMITH", 11: "SPRINGFIELD", 12: "555-1234", 13: "555-9876", 14: "SECRET",
                 15: "10", 16: "12", 17: "01/02/93", 18: "3600", 19: "45", 20: "GR", 21: "23", 22: "N",
                 23: "1,2,3", 24: "7", 25: "12/31/99", 26: "1234", 27: "Y", 28: "3", 29: "0", 30: "0", 31: "0"}
        lines.update(changes or {})
        return self.write(name, "".join(lines[n] + "\r\n" for n in range(1, count + 1)))

    def gapbbs_cnf(self, sysop="THE SYSOP", lock_directory=None):
        data = bytearray(b"\0" * 300)
        data[0:16] = sysop.encode("latin-1").ljust(15)[:15] + b"\0"
        lock = (lock_directory or self.directory).encode("latin-1")
        data[232:258] = lock.ljust(25)[:25] + b"\0"
        return self.write("GAPBBS.CNF", bytes(data))


class Checks:
    """Runs named checks, reports each, and exits non-zero when any failed."""

    def __init__(self):
        self.passed = 0
        self.failed = 0

    def run(self, name, body):
        """Runs body; it fails the check by raising (an assert)."""
        try:
            body()
        except Exception as failure:  # noqa: BLE001 - every failure is reported
            self._failed(name, failure)
        else:
            self._passed(name)

    def expect(self, name, condition, detail=""):
        """Counts condition as one check; detail (text, or a function giving it) shows only on failure.

        For a run whose steps each depend on the one before, checked as it goes."""
        if condition:
            self._passed(name)
        else:
            self._failed(name, detail() if callable(detail) else detail)
        return bool(condition)

    def _passed(self, name):
        self.passed += 1
        print("ok   %s" % name)

    def _failed(self, name, why):
        self.failed += 1
        print("FAIL %s: %s" % (name, why) if why != "" else "FAIL %s" % name)

    def finish(self):
        print("%d passed, %d failed" % (self.passed, self.failed))
        sys.exit(1 if self.failed else 0)
