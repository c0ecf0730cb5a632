"""An interactive run on the real program at a pty console: status lines and
their views, the local keyboard, line input, the break keys and every way out."""
import os
import re
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from door_harness import CONFERENCE_PROMPT, Checks, Door, HostTree, assert_terminal_sane, pass_title  # noqa: E402

binary = os.path.abspath(sys.argv[1])
PROMPT = CONFERENCE_PROMPT.rstrip()

END, HOME, PGDN, F8, UP = "\x1b[F", "\x1b[H", "\x1b[6~", "\x1b[19~", "\x1b[A"


def local_run():
    tree = HostTree()
    tree.configuration(2, host_directory="", conferences=(("General News", "news/GEN"), ("Sysop Corner", "news/SYS")))
    door = Door(binary, ["noticor.cfg"], tree.directory)
    pass_title(door)
    return door


def status_cells_are_black_on_grey(door):
    for row in (23, 24):
        for column in range(80):
            cell = door.screen.buffer[row][column]
            assert (cell.fg, cell.bg) == ("black", "white"), \
                "line %d column %d is %s on %s" % (row + 1, column + 1, cell.fg, cell.bg)


def check_status_views():
    door = local_run()
    try:
        line24 = door.line(24)
        assert re.fullmatch(r" 0 \(Local\) LOCAL SYSOP {19} {26}\d\d:\d\d  \d\d:\d\d ", line24), repr(line24)
        assert door.line(25).rstrip() == "   TO = 0    Level = 0    U = 0    D = 0      [End]=Keys", repr(door.line(25))
        status_cells_are_black_on_grey(door)
        door.type(END)
        door.wait_for("[F5] = Dos Shell", line=24)
        assert door.line(24).rstrip() == "            [F5] = Dos Shell        [F8] = Twit            [F10] = Chat"
        assert door.line(25).rstrip() == "          [Home] = User Info      [CF10] = Answer Page      [\u2191\u2193] = Time"
        door.type(PGDN)
        door.wait_for("Pwrd", line=25)
        assert door.line(24).rstrip() == " " + " " * 29 + "   Home :    Bus :", repr(door.line(24))
        assert door.line(25).rstrip() == " Pwrd : <Protected>      Subscription :        Page : 0", repr(door.line(25))
        status_cells_are_black_on_grey(door)
        door.type(HOME)
        door.wait_for("LOCAL SYSOP", line=24)
        # The views leave the conversation area and the typing position alone.
        assert PROMPT in door.text()
        door.type("x")
        door.wait_for(PROMPT + " X")
        door.type("\x7fq\r")
        assert door.wait_exit() == 0
    finally:
        door.close()


def check_line_input_and_exit():
    door = local_run()
    try:
        text = door.text()
        assert "GENERAL NEWS" in text and "SYSOP CORNER" in text, text
        # Typing is upper-cased and echoed; backspace (DEL from the terminal) erases.
        door.type("ab")
        door.wait_for(PROMPT + " AB")
        door.type("\x7f")
        door.wait_until(lambda: (PROMPT + " AB") not in door.text(), "the erase")
        assert (PROMPT + " A ") in door.text()
        # The break keys and a lone ESC do nothing at all.
        door.type("\x03")
        door.type("\x1c")
        door.type("\x1a")
        door.type("\x1b")
        door.settle(0.2)
        assert door.process.poll() is None, "a break key ended the program"
        door.type("c")
        door.wait_for(PROMPT + " AC")
        # The arrows only change the caller's time: nothing is typed.
        door.type(UP)
        door.settle(0.1)
        door.type("\x7f\x7fq\r")
        assert door.wait_exit() == 0
        door.wait_for("Returning to MY BOARD.")
        assert_terminal_sane(door)
    finally:
        door.close()


def check_twit():
    door = local_run()
    try:
        started = time.monotonic()
        door.type(F8)
        door.wait_for("Returning You To The BBS")
        assert door.wait_exit() == 0
        door.wait_for("Returning to MY BOARD.")
        # A two-second pause on a whole-second clock lasts between one and two seconds.
        assert time.monotonic() - started >= 0.95, "F8 pauses before the exit"
        assert_terminal_sane(door)
    finally:
        door.close()


def check_signal(number):
    def check():
        door = local_run()
        try:
            door.process.send_signal(number)
            assert door.wait_exit() == 0, "a door ends with exit code 0, even when stopped by a signal"
            assert_terminal_sane(door)
        finally:
            door.close()
    return check


def check_door_sys_caller_without_port():
    tree = HostTree()
    tree.configuration(0)
    tree.gapbbs_cnf()
    tree.write("DUMMY.LOK", "")
    tree.door_sys()  # COM0: the caller's data, but all output local
    door = Door(binary, ["noticor.cfg"], tree.directory)
    try:
        pass_title(door)
        assert door.line(24).startswith(" 1 (Local) JOHN SMITH "), repr(door.line(24))
        assert door.line(25).rstrip() == " 01/02/93  TO = 12    Level = 10    U = 3    D = 0      [End]=Keys", \
            repr(door.line(25))
        door.type(PGDN)
        door.wait_for("Pwrd", line=25)
        assert door.line(24).rstrip() == " SPRINGFIELD" + " " * 18 + "   Home : 555-1234   Bus : 555-9876"
        assert door.line(25).rstrip() == " Pwrd : <Protected>      Subscription : 12/31/99       Page : 23"
        door.type("q\r")
        assert door.wait_exit() == 0
    finally:
        door.close()


checks = Checks()
checks.run("status lines and their three views", check_status_views)
checks.run("line input, break keys and the door exit", check_line_input_and_exit)
checks.run("F8 throws the caller out", check_twit)
checks.run("terminal restored after SIGTERM", check_signal(signal.SIGTERM))
checks.run("terminal restored after SIGHUP", check_signal(signal.SIGHUP))
checks.run("DOOR.SYS with COM0: runs locally with the caller's data", check_door_sys_caller_without_port)
checks.finish()
