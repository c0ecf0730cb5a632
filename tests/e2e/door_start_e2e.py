"""Door start-up on the real program: every start-up failure, shown on the local screen."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from door_harness import Checks, Door, HostTree, assert_terminal_sane  # noqa: E402

binary = os.path.abspath(sys.argv[1])
# COM1 and COM2 name no device, whatever serial ports this machine has.
NO_PORTS = {"NOTICOR_COM1": "/nonexistent/noticor-com1", "NOTICOR_COM2": "/nonexistent/noticor-com2"}


def pcboard_dat(version, users="USERS"):
    lines = [version, "THE SYSOP"] + ["x"] * 26 + [users] + ["y"] * 60 + ["0"]
    return "\r\n".join(lines) + "\r\n"


def pcboard_sys(connect, port):
    data = bytearray(b" " * 128)
    data[13:18] = b" 2400"
    data[18:23] = connect.encode()
    data[84:94] = b"MARY JONES"
    data[109] = 60
    data[110] = 0
    data[125] = ord(port)
    return bytes(data)


def gap_tree(door_sys=None, **door_changes):
    tree = HostTree()
    tree.configuration(0)
    tree.gapbbs_cnf()
    if door_sys is not False:
        tree.door_sys(**door_changes)
    return tree


def pcboard_tree(version="PCBoard Version 14.5", sys_file=None):
    tree = HostTree()
    tree.configuration(1)
    if version is not None:
        tree.write("PCBOARD.DAT", pcboard_dat(version))
    if sys_file is not None:
        tree.write("PCBOARD.SYS", sys_file)
    return tree


# Each case: the host tree, the configuration name, the message, whether a 5-second pause comes first.
def cases():
    missing = HostTree()
    yield "configuration file missing", missing, "nosuch.cfg", "Could Not Read nosuch.cfg", True
    no_cnf = HostTree()
    no_cnf.configuration(7)  # any type but 1 and 2 is GAP
    no_cnf.door_sys()
    yield "GAPBBS.CNF missing", no_cnf, "noticor.cfg", "Could Not Read GAPBBS.CNF", False
    yield "DOOR.SYS missing", gap_tree(door_sys=False), "noticor.cfg", "Could Not Read DOOR.SYS", False
    yield "PCBOARD.DAT missing", pcboard_tree(version=None), "noticor.cfg", "Could Not Read PCBOARD.DAT", False
    yield "PCBOARD.DAT version 15.0", pcboard_tree(version="PCBoard Version 15.0"), "noticor.cfg", \
        "Wrong Version Of PCBOARD.DAT!", False
    yield "PCBOARD.SYS missing", pcboard_tree(), "noticor.cfg", "Could Not Read PCBOARD.SYS", False
    yield "PCBOARD.SYS on COM1", pcboard_tree(sys_file=pcboard_sys(" 2400", "1")), "noticor.cfg", \
        "Could Not Initialize Communications Port", False
    yield "DOOR.SYS naming COM3", gap_tree(changes={1: "COM3:"}), "noticor.cfg", \
        "Could Not Initialize Communications Port", False
    yield "DOOR.SYS naming COM1 with no port", gap_tree(changes={1: "COM1:"}), "noticor.cfg", \
        "Could Not Initialize Communications Port", False
    yield "DOOR.SYS ending at line 20", gap_tree(count=20), "noticor.cfg", \
        "Error in Module ZADADAV. Error # =  62", True
    yield "DOOR.SYS with a huge number", gap_tree(changes={16: "99999999999999999999"}), "noticor.cfg", \
        "Error in Module ZADADAV. Error # =  6", True


def check(door, message, pauses, started):
    # Seen while the program runs, before the pause and the exit.
    door.wait_for(message, timeout=3)
    lines = [line.rstrip() for line in door.screen.display]
    assert message in lines, "message is not alone on its line:\n%s" % door.text()
    assert door.wait_exit(timeout=15) == 0, "exit code not 0"
    elapsed = time.monotonic() - started
    if pauses:
        assert elapsed >= 3.9, "ended after %.1f s, before the pause" % elapsed
    else:
        assert elapsed < 3.5, "took %.1f s: start-up errors end at once" % elapsed
    assert_terminal_sane(door)


checks = Checks()
# The runs that pause start together, so their pauses overlap; the others run one by one meanwhile.
cases = list(cases())
pausing = [(name, Door(binary, [configuration], tree.directory, NO_PORTS), message, time.monotonic())
           for name, tree, configuration, message, pauses in cases if pauses]
for name, tree, configuration, message, pauses in cases:
    if pauses:
        continue
    door = Door(binary, [configuration], tree.directory, NO_PORTS)
    checks.run(name, lambda: check(door, message, False, time.monotonic()))
    door.close()
for name, door, message, started in pausing:
    checks.run(name, lambda: check(door, message, True, started))
    door.close()

checks.finish()
