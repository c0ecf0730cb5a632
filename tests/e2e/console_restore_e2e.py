"""The sysop's terminal after the real program: what the door showed last stays
readable above where the shell's prompt goes, and a terminal shorter than the
door's screen keeps the status lines on its last rows."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from door_harness import CONFERENCE_PROMPT, Checks, Door, HostTree, assert_terminal_sane, pass_title  # noqa: E402

binary = os.path.abspath(sys.argv[1])
PROMPT = CONFERENCE_PROMPT.rstrip()
SHELL_PROMPT = "$ "


def lines_of(door):
    return [line.rstrip() for line in door.screen.display]


def shell_prompt_after(door):
    """Ends the run as the sysop's shell would go on: its prompt is printed where the cursor is."""
    assert door.wait_exit() == 0, "exit code not 0"
    assert_terminal_sane(door)
    before = lines_of(door)
    cursor = (door.screen.cursor.y, door.screen.cursor.x)
    door.stream.feed(SHELL_PROMPT.encode())
    return before, cursor


def check_startup_error(make_tree, configuration, message, rows, columns):
    def check():
        tree = make_tree()
        door = Door(binary, [configuration], tree.directory, rows=rows, columns=columns)
        try:
            door.wait_for(message, timeout=3)
            before, cursor = shell_prompt_after(door)
            at = before.index(message)
            assert cursor == (at + 1, 0), "cursor at %r, message on row %d:\n%s" % (cursor, at, door.text())
            # The prompt comes on the line below the message, which nothing overwrote or scrolled away.
            assert lines_of(door)[at] == message, door.text()
            assert lines_of(door)[at + 1] == SHELL_PROMPT.rstrip(), door.text()
        finally:
            door.close()
    return check


def missing_configuration():
    return HostTree()


def gap_without_door_sys():
    tree = HostTree()
    tree.configuration(0)
    tree.gapbbs_cnf()
    return tree


def check_whole_session(rows, columns):
    def check():
        tree = HostTree()
        tree.configuration(2, host_directory="")
        door = Door(binary, ["noticor.cfg"], tree.directory, rows=rows, columns=columns)
        try:
            pass_title(door)
            # The status lines on the terminal's last two rows (or the screen's), cut at its width.
            bottom = min(rows, 25)
            assert door.line(bottom - 1).startswith(" 0 (Local) LOCAL SYSOP "), door.text()
            assert door.line(bottom).startswith("   TO = 0    Level = 0"), door.text()
            if columns >= 80:
                assert door.line(bottom).rstrip().endswith("[End]=Keys"), door.text()
            assert PROMPT in door.text(), "the line being typed on is out of sight:\n%s" % door.text()
            door.type("q\r")
            door.wait_for("Returning to MY BOARD.")
            before, cursor = shell_prompt_after(door)
            # The cursor on the line below the status lines: on the terminal's
            # last row, a fresh line scrolled in for it.
            status = bottom - 2 if rows > 25 else bottom - 3
            assert cursor == (status + 2, 0), "cursor at %r:\n%s" % (cursor, door.text())
            assert before[status].startswith(" 0 (Local) LOCAL SYSOP"), door.text()
            assert before[status + 1].startswith("   TO = 0"), door.text()
            assert "Returning to MY BOARD." in before, door.text()
            assert lines_of(door)[status + 2] == SHELL_PROMPT.rstrip(), door.text()
        finally:
            door.close()
    return check


checks = Checks()
checks.run("configuration missing: the message stays above the prompt",
           check_startup_error(missing_configuration, "nosuch.cfg", "Could Not Read nosuch.cfg", 25, 80))
checks.run("DOOR.SYS missing: the message stays above the prompt",
           check_startup_error(gap_without_door_sys, "noticor.cfg", "Could Not Read DOOR.SYS", 25, 80))
checks.run("DOOR.SYS missing on 70x20",
           check_startup_error(gap_without_door_sys, "noticor.cfg", "Could Not Read DOOR.SYS", 20, 70))
checks.run("whole session on 80x25: the prompt below the status lines", check_whole_session(25, 80))
checks.run("whole session on 70x20: the status lines on the last rows", check_whole_session(20, 70))
checks.run("whole session on 100x40: the prompt below the status lines", check_whole_session(40, 100))
checks.finish()
