"""The sysop's chat (F10) and shell (F5) on the real program at a pty console, in local mode."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from door_harness import (  # noqa: E402
    COMMAND_PROMPT, CONFERENCE_PROMPT, Checks, Door, HostTree, assert_terminal_sane, fast_clock, leave_without_building,
    pass_title)

binary = os.path.abspath(sys.argv[1])
PROMPT = CONFERENCE_PROMPT.rstrip()
F5, F10, ESC = "\x1b[15~", "\x1b[21~", "\x1b"
TWELVE_WORDS = "hello " * 12  # 72 characters


def local_run(tree, environment=None):
    tree.configuration(2, host_directory="")
    env = {"NOTICOR_COM1": tree.path("no-such-port"), "NOTICOR_COM2": tree.path("no-such-port")}
    env.update(environment or {})
    door = Door(binary, ["noticor.cfg"], tree.directory, environment=env)
    pass_title(door)
    return door


def row_of(door, text):
    """Returns the number (from 1) of the last screen line that reads text, trailing blanks aside."""
    rows = [n for n in range(1, 26) if door.line(n).rstrip() == text]
    assert rows, "no line reads %r; screen:\n%s" % (text, door.text())
    return rows[-1]


def check_chat():
    with HostTree() as tree:
        door = local_run(tree)
        try:
            # F10 in the middle of an answer: the chat, then the answer ends as if Enter was typed.
            door.type("ab")
            door.wait_for(PROMPT + " AB")
            door.type(F10)
            door.wait_for("Hi, This is")
            door.settle(0.1)
            # The unfinished word goes to the next line; the blank before it stays.
            door.type(TWELVE_WORDS + "world")
            door.wait_for("world")
            door.settle(0.1)
            first = row_of(door, TWELVE_WORDS.rstrip())
            assert door.line(first + 1).rstrip() == "world", door.text()
            # That line wraps at its own 76: 71 more, then a blank starts a new line unseen.
            door.type("q" * 71 + " z")
            door.wait_until(lambda: door.line(first + 2).rstrip() == "z", "the blank at column 76")
            assert door.line(first + 1).rstrip() == "world" + "q" * 71, door.text()
            # abcdef, three backspaces (the terminal's DEL), x: abcx moves, not abcxef.
            door.type("\r" + "x" * 66 + " abcdef\x7f\x7f\x7fx123456")
            door.wait_for("abcx123456")
            door.settle(0.1)
            moved = row_of(door, "abcx123456")
            assert door.line(moved - 1).rstrip() == "x" * 66, door.text()
            # Code page 437 graphics are echoed like letters.
            door.type("\r" + "caf\u00e9 \u2591\u2592".encode("utf-8").decode("latin-1"))
            door.wait_for("caf\u00e9 \u2591\u2592")
            # The answer AB ended with the chat.
            end_chat_and_leave(door)
        finally:
            door.close()


def end_chat_and_leave(door):
    """Ends the chat with ESC, waits for the conference menu to ask again, quits, and checks the door ended cleanly."""
    door.type(ESC)
    door.wait_until(lambda: door.line(door.screen.cursor.y + 1).rstrip().endswith(PROMPT), "the prompt again")
    door.type("Q\r")
    door.wait_for("Returning to MY BOARD.")
    assert door.wait_exit() == 0
    assert_terminal_sane(door)


def check_shell():
    with HostTree() as tree:
        shell = tree.write("shell.sh", "#!/bin/sh\npwd\nread line\necho \"$line\" > typed\ncd /\nexit\n")
        os.chmod(shell, 0o755)
        door = local_run(tree, {"SHELL": shell})
        try:
            door.type(F10)
            door.wait_for("Hi, This is")
            door.settle(0.1)
            door.type("before")
            door.wait_for("before")
            door.type(F5)
            # The shell runs at the console: its pwd on a cleared screen, a line read cooked.
            door.wait_for(os.path.realpath(tree.directory))
            assert "before" not in door.text(), door.text()
            door.type("hello there\r")
            door.wait_for("I'm Back!")
            door.settle(0.1)
            with open(tree.path("typed")) as typed:
                assert typed.read() == "hello there\n"
            # The door is in its own directory again, its screen redrawn with the status lines.
            assert os.readlink("/proc/%d/cwd" % door.process.pid) == os.path.realpath(tree.directory)
            assert "LOCAL SYSOP" in door.line(24), door.text()
            assert "[End]=Keys" in door.line(25), door.text()
            assert door.line(1).strip() == "" and "Has Exited To Dos" not in door.text(), door.text()
            # Raw mode again: a key shows without Enter, and the chat goes on.
            door.type("xy")
            door.wait_for("xy")
            end_chat_and_leave(door)
        finally:
            door.close()


def at_command_prompt(door):
    """True while the cursor's line ends with the command menu's prompt."""
    return door.line(door.screen.cursor.y + 1).rstrip().endswith(COMMAND_PROMPT.rstrip())


def page_from_the_menu(door):
    """Chooses conference 1 and pages the sysop with the menu's P."""
    door.type("1\r")
    door.wait_for(COMMAND_PROMPT)
    door.type("p\r")
    door.wait_for("Paging Sysop .")


def check_unanswered_page():
    with HostTree() as tree:
        # Nothing here depends on how fast the page runs: its half minute may pass in a second or two.
        door = local_run(tree, fast_clock(20))
        try:
            page_from_the_menu(door)
            # Thirty passes of a second each, one dot a pass, then the sysop is not in.
            door.wait_for("is not in at the moment.", timeout=45)
            assert "Paging Sysop ." + "." * 30 in door.text(), door.text()
            assert "Paging Sysop ." + "." * 31 not in door.text(), door.text()
            door.wait_for("Press [Any Key] To Continue")
            door.type(" ")
            door.wait_until(lambda: at_command_prompt(door), "the command prompt again")
            leave_without_building(door)
        finally:
            door.close()


def check_page_aborted():
    with HostTree() as tree:
        door = local_run(tree)
        try:
            page_from_the_menu(door)
            # Ctrl-K after the fifth dot of the passes ends the page at once.
            door.wait_for("Paging Sysop ." + "." * 5, timeout=10)
            door.type("\x0b")
            door.wait_until(lambda: at_command_prompt(door), "the command prompt after Ctrl-K")
            assert "is not in at the moment." not in door.text(), door.text()
            assert "Paging Sysop ." + "." * 8 not in door.text(), door.text()
            leave_without_building(door)
        finally:
            door.close()


checks = Checks()
checks.run("an unanswered page in local mode: thirty dots, not in, press any key", check_unanswered_page)
checks.run("Ctrl-K after the fifth dot ends the page", check_page_aborted)
checks.run("a chat from F10 wraps words and ends the line input", check_chat)
checks.run("F5 runs the shell and comes back redrawn to the same directory", check_shell)
checks.finish()
