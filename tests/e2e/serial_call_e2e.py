"""A remote caller on COM1, with a pty pair standing in for the modem: GAP and
PCBoard calls in both modes walk the title screen, the menus, a NEWS file's
MORE prompt and the farewell with the exact bytes the caller receives; the
caller's keys come before the sysop's; hang-ups in mid-output and at a silent
prompt; a speed the port cannot set."""
import os
import re
import select
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from door_harness import Checks, Door, HostTree, assert_terminal_sane  # noqa: E402
import caller_bytes as screens  # noqa: E402

binary = os.path.abspath(sys.argv[1])
COMMAND_END = b"Noticor Command? "


class Modem:
    """The pty pair: the door opens the slave as COM1; the test reads and types at the master."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        self.environment = {"NOTICOR_COM1": os.ttyname(self.slave), "NOTICOR_COM2": "/nonexistent/noticor-com2"}
        self.open = True

    def read_until(self, wanted, door, timeout=10.0):
        """Returns what the caller received up to and including wanted, keeping the console read too."""
        seen = b""
        deadline = time.monotonic() + timeout
        while wanted not in seen:
            if time.monotonic() > deadline:
                raise AssertionError("%r did not come; got %r" % (wanted, seen[-400:]))
            door.pump(0)
            ready, _, _ = select.select([self.master], [], [], 0.05)
            if ready:
                seen += os.read(self.master, 65536)
        return seen

    def type(self, keys):
        os.write(self.master, keys)

    def hang_up(self):
        os.close(self.master)
        self.open = False

    def close(self):
        if self.open:
            os.close(self.master)
        os.close(self.slave)


def news_tree(tree, lines=60):
    tree.write("news/GEN.001", "00-00-00\r\none\r\n")
    for name in ("news/GENNEWS", "news/GENNEWSG"):  # the plain and the graphics NEWS file
        tree.write(name, "".join("news line %d\r\n" % n for n in range(1, lines + 1)))


def gap_tree(graphics, port="COM1:", speed="38400"):
    tree = HostTree()
    tree.configuration(0)
    tree.gapbbs_cnf()
    tree.write("DUMMY.LOK", "")
    tree.door_sys({1: port, 2: speed, 20: "GR" if graphics else "NG"})
    news_tree(tree)
    return tree, 23


def pcboard_tree(graphics):
    tree = HostTree()
    tree.configuration(1)
    dat = ["PCBoard Version 14.5", "THE SYSOP"] + ["x"] * 26 + [tree.path("USERS")] + ["y"] * 60 + ["0"]
    tree.write("PCBOARD.DAT", "\r\n".join(dat) + "\r\n")
    sys_file = bytearray(b" " * 128)
    sys_file[4:6] = b"-1"
    sys_file[11] = ord("Y" if graphics else "N")
    sys_file[13:18] = b"38400"
    sys_file[18:23] = b" 9600"
    sys_file[23:25] = b"\x01\x00"
    sys_file[84:94] = b"MARY JONES"
    sys_file[109:111] = b"\x3c\x00"  # 60 minutes
    sys_file[125] = ord("1")
    tree.write("PCBOARD.SYS", bytes(sys_file))
    record = bytearray(b" " * 400)
    record[110] = 22  # the page length
    tree.write("USERS", bytes(record))
    news_tree(tree)
    return tree, 22


def minutes_in(received):
    found = re.search(rb"(\d+) min left", received)
    assert found, "no minutes in %r" % received[-300:]
    return int(found.group(1))


def stopped(pid):
    with open("/proc/%d/stat" % pid) as stat:
        return stat.read().rsplit(")", 1)[1].split()[0] in ("T", "t")


def walk(make_tree, graphics, sysop_keys_too=False):
    tree, page = make_tree(graphics)
    modem = Modem()
    door = Door(binary, ["noticor.cfg"], tree.directory, modem.environment)
    try:
        got = modem.read_until(screens.press_any_key(graphics), door)
        screens.expect(screens.opening(graphics), got, "the title screen")
        modem.type(b" ")
        got = modem.read_until(COMMAND_END + screens.colour(graphics, screens.WHITE), door)
        minutes = minutes_in(got)
        screens.expect(screens.conference_menu(graphics, [(b"General", False)], minutes), got, "the conference menu")
        if sysop_keys_too:
            # Both wait when the door looks: the caller's come first, the sysop's Q after them.
            os.kill(door.process.pid, signal.SIGSTOP)
            deadline = time.monotonic() + 5
            while not stopped(door.process.pid):
                assert time.monotonic() < deadline, "the door did not stop"
                time.sleep(0.01)
            door.type("q")
            modem.type(b"1\r")
            time.sleep(0.1)  # lets both reach their queues; the door cannot look meanwhile
            os.kill(door.process.pid, signal.SIGCONT)
        else:
            modem.type(b"1\r")
        # The sysop's Q, taken after the caller's keys, is the first key at the command prompt.
        sysop_echo = b"Q" if sysop_keys_too else b""
        got = modem.read_until(COMMAND_END + screens.colour(graphics, screens.WHITE) * 2 + sysop_echo, door)
        screens.expect(screens.lit(b"1\r\n" + screens.clear(graphics)) + screens.command_summary(graphics) +
                       screens.command_menu(graphics, b"General", minutes) + screens.lit(sysop_echo), got,
                       "the command menu")
        # The NEWS file page by page: the MORE prompt after the page's last line.
        modem.type(b"\x08v\r" if sysop_keys_too else b"v\r")
        modem.read_until(b"(Enter)=1?", door)
        modem.type(b"v\r")
        more = screens.more_prompt(graphics)
        got = modem.read_until(more, door)
        shown = got[got.index(b"news line 1\r\n"):]
        assert shown == b"".join(b"news line %d\r\n" % n for n in range(1, page + 1)) + more, shown
        modem.type(b"n")
        got = modem.read_until(screens.press_any_key(graphics), door)
        assert got.startswith(screens.erase_prompt(graphics, 45)), got
        assert b"news line %d" % (page + 1) not in got
        modem.type(b" ")
        modem.read_until(COMMAND_END + screens.colour(graphics, screens.WHITE) * 2, door)
        modem.type(b"qu\r")
        got = modem.read_until(b")=yes? ", door)
        screens.expect(screens.lit(b"QU\r\n") + screens.build_question(graphics), got, "the build question")
        modem.type(b"n")
        got = modem.read_until(b"Returning to MY BOARD.\r\n", door)
        screens.expect(screens.lit(screens.colour(graphics, screens.WHITE) + b"No\r\n") + screens.farewell(graphics),
                       got, "the farewell")
        assert door.wait_exit() == 0
        assert_terminal_sane(door)
    finally:
        door.close()
        modem.close()
        tree.remove()


def check_hang_up_in_mid_output():
    tree, _ = gap_tree(False)
    tree.door_sys({1: "COM1:", 2: "38400", 20: "NG", 21: "0"})  # no page length: the file runs on
    news_tree(tree, lines=40000)
    modem = Modem()
    door = Door(binary, ["noticor.cfg"], tree.directory, modem.environment)
    try:
        modem.read_until(screens.press_any_key(False), door)
        modem.type(b" ")
        modem.read_until(COMMAND_END, door)
        modem.type(b"1\r")
        modem.read_until(COMMAND_END, door)
        modem.type(b"v\r")
        modem.read_until(b"(Enter)=1?", door)
        modem.type(b"v\r")
        got = modem.read_until(b"news line 100\r\n", door)
        modem.hang_up()
        hung_up = time.monotonic()
        assert door.wait_exit() == 0
        took = time.monotonic() - hung_up
        assert b"news line 40000" not in got, "the whole file went before the hang-up"
        assert took < 5, "the door took %.1f s to end" % took
        text = door.text()
        assert "Lost Carrier!" in text and "Returning to MY BOARD." in text, text
        assert text.index("Lost Carrier!") < text.rindex("Returning to MY BOARD."), text
        assert_terminal_sane(door)
    finally:
        door.close()
        modem.close()
        tree.remove()


def check_hang_up_at_a_silent_prompt():
    tree, _ = gap_tree(True)
    modem = Modem()
    door = Door(binary, ["noticor.cfg"], tree.directory, modem.environment)
    try:
        modem.read_until(screens.press_any_key(True), door)
        modem.type(b" ")
        modem.read_until(COMMAND_END + screens.WHITE, door)
        modem.hang_up()
        hung_up = time.monotonic()
        assert door.wait_exit() == 0
        # Noticed at the key wait at once, not after the 240 seconds of the idle limit.
        assert time.monotonic() - hung_up < 5
        assert "Lost Carrier!" in door.text(), door.text()
        assert_terminal_sane(door)
    finally:
        door.close()
        modem.close()
        tree.remove()


def check_a_speed_the_port_cannot_set():
    tree, _ = gap_tree(True, speed="57600")
    modem = Modem()
    door = Door(binary, ["noticor.cfg"], tree.directory, modem.environment)
    try:
        door.wait_for("Could Not Initialize Communications Port")
        assert door.wait_exit() == 0
        assert_terminal_sane(door)
        ready, _, _ = select.select([modem.master], [], [], 0)
        assert not ready, "the caller got %r" % os.read(modem.master, 4096)
    finally:
        door.close()
        modem.close()
        tree.remove()


checks = Checks()
checks.run("a GAP call in graphics, the caller's keys before the sysop's", lambda: walk(gap_tree, True, True))
checks.run("a GAP call in plain text", lambda: walk(gap_tree, False))
checks.run("a PCBoard call in graphics", lambda: walk(pcboard_tree, True))
checks.run("a PCBoard call in plain text", lambda: walk(pcboard_tree, False))
checks.run("a hang-up in mid-output", check_hang_up_in_mid_output)
checks.run("a hang-up at a silent prompt", check_hang_up_at_a_silent_prompt)
checks.run("57600 cannot be set", check_a_speed_the_port_cannot_set)
checks.finish()
