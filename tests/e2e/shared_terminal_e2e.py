"""Doors started by one board on the board's own terminal: the first takes it
as the sysop's console; a second on that terminal runs its caller's call with
no console, drawing nothing there and changing none of its modes; a door in
local mode there says in one line why it cannot run; a door whose standard
output is not that terminal takes no console either. After all have ended,
the terminal's modes are as they were before the first."""
import fcntl
import os
import select
import struct
import subprocess
import sys
import termios
import time

import pyte

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from door_harness import Checks, HostTree  # noqa: E402
import caller_walk  # noqa: E402
from caller_walk import DescriptorCaller, walk  # noqa: E402
import caller_bytes as screens  # noqa: E402

binary = os.path.abspath(sys.argv[1])


class BoardTerminal:
    """The terminal the board runs in: the doors get its slave, the test reads what reaches its screen."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.modes = termios.tcgetattr(self.slave)
        self.screen = pyte.Screen(80, 25)
        self.stream = pyte.ByteStream(self.screen)
        self.output = b""

    def pump(self):
        while select.select([self.master], [], [], 0)[0]:
            chunk = os.read(self.master, 65536)
            self.output += chunk
            self.stream.feed(chunk)

    def shows(self, text):
        return text in "\n".join(self.screen.display)

    def wait_for(self, text, timeout=10.0):
        deadline = time.monotonic() + timeout
        while not self.shows(text):
            assert time.monotonic() < deadline, "%r did not show; screen:\n%s" % (text, "\n".join(self.screen.display))
            select.select([self.master], [], [], 0.05)
            self.pump()

    def close(self):
        os.close(self.master)
        os.close(self.slave)


class Node:
    """One node of the board: a door for a caller on COM1, a pty standing in for the node's modem."""

    def __init__(self, terminal, caller_name, board_name, stdout=None):
        self.tree = HostTree()
        self.tree.configuration(0, bbs_name=board_name)
        self.tree.gapbbs_cnf()
        self.tree.write("DUMMY.LOK", "")
        self.tree.door_sys({1: "COM1:", 2: "38400", 20: "NG", 21: "23", 10: caller_name})
        caller_walk.news_tree(self.tree)
        self.modem, self.line = os.openpty()
        env = dict(os.environ, TERM="xterm", NOTICOR_COM1=os.ttyname(self.line),
                   NOTICOR_COM2="/nonexistent/noticor-com2")
        # Doors of one board share its terminal without any being its session's.
        self.process = subprocess.Popen([binary, "noticor.cfg"], cwd=self.tree.directory, env=env,
                                        stdin=terminal.slave, stdout=stdout if stdout is not None else terminal.slave,
                                        stderr=terminal.slave, start_new_session=True)
        self.caller = DescriptorCaller(self.modem, self.modem, pump=terminal.pump)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        os.close(self.modem)
        os.close(self.line)
        self.tree.remove()


def wait_for_exit(node, terminal, timeout=15):
    node.process.wait(timeout=timeout)
    terminal.pump()
    return node.process.returncode


def check_one_console_per_terminal():
    terminal = BoardTerminal()
    first = second = None
    try:
        first = Node(terminal, "JOHN SMITH", "A BOARD")
        first.caller.read_until(screens.press_any_key(False))
        # The first door's console: drawn, its caller in the status line, the terminal raw.
        terminal.wait_for("JOHN SMITH")
        console_modes = termios.tcgetattr(terminal.slave)
        assert not console_modes[3] & termios.ICANON, "the console did not take the terminal"
        drawn = len(terminal.output)

        # The second door's whole call, with nothing of it on the terminal and its modes untouched.
        second = Node(terminal, "MARY JONES", "B BOARD")
        walk(second.caller, second.tree, board=b"B BOARD")
        assert wait_for_exit(second, terminal) == 0
        later = terminal.output[drawn:]
        assert b"MARY" not in later and b"B BOARD" not in later, "the second door drew on the terminal: %r" % later[:300]
        assert termios.tcgetattr(terminal.slave) == console_modes, "the second door changed the terminal's modes"

        # The first door's call goes on as before, the console still its.
        first.caller.type(b" ")
        first.caller.read_until(b"Noticor Command? ")
        first.caller.type(b"q\r")
        first.caller.read_until(b"Returning to A BOARD.\r\n")
        assert wait_for_exit(first, terminal) == 0
        assert terminal.shows("Returning to A BOARD."), "the console did not show the first door's farewell"
        assert termios.tcgetattr(terminal.slave) == terminal.modes, "the terminal's modes are not as they were"
    finally:
        for node in (first, second):
            if node:
                node.close()
        terminal.close()


def check_local_mode_on_another_doors_terminal():
    terminal = BoardTerminal()
    first = None
    local = HostTree()
    try:
        first = Node(terminal, "JOHN SMITH", "A BOARD")
        first.caller.read_until(screens.press_any_key(False))
        console_modes = termios.tcgetattr(terminal.slave)
        local.configuration(2, host_directory="")
        run = subprocess.run([binary, "noticor.cfg"], cwd=local.directory, stdin=terminal.slave,
                             stdout=terminal.slave, stderr=subprocess.PIPE, timeout=15, env=dict(os.environ, TERM="xterm"))
        assert run.returncode == 0, run.returncode
        assert run.stderr == b"Local Mode Needs The Sysop's Terminal, And Another Door Has It\n", run.stderr
        terminal.pump()
        assert b"LOCAL SYSOP" not in terminal.output, "the local-mode door drew on the terminal"
        assert termios.tcgetattr(terminal.slave) == console_modes, "the local-mode door changed the terminal's modes"
    finally:
        if first:
            first.close()
        local.remove()
        terminal.close()


def check_no_console_unless_both_streams_are_the_terminal():
    terminal = BoardTerminal()
    node = None
    try:
        read_end, write_end = os.pipe()
        node = Node(terminal, "JOHN SMITH", "A BOARD", stdout=write_end)
        os.close(write_end)
        walk(node.caller, node.tree, board=b"A BOARD")
        assert wait_for_exit(node, terminal) == 0
        assert os.read(read_end, 65536) == b"", "the door drew a console on standard output"
        os.close(read_end)
        assert terminal.output == b"", "the door wrote on the terminal: %r" % terminal.output
        assert termios.tcgetattr(terminal.slave) == terminal.modes, "the door changed the terminal's modes"
    finally:
        if node:
            node.close()
        terminal.close()


checks = Checks()
checks.run("two doors on one terminal: one console, the other silent, the modes as they were",
           check_one_console_per_terminal)
checks.run("local mode on another door's terminal: one line and the end", check_local_mode_on_another_doors_terminal)
checks.run("standard output not the terminal: no console at all", check_no_console_unless_both_streams_are_the_terminal)
checks.finish()
