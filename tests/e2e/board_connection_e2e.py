"""A stand-in host for every kind of connection the door can be handed (the
inherited telnet socket and serial handle, --stdio through a relayed pty, a
pipe pair and one socket, --connect, COM1), each call ended every way a door
ends: Q, SIGTERM, SIGHUP, SIGINT, SIGKILL and the caller hanging up. After
each: the exit status, every descriptor the host holds with the file status
flags it had before the start (they live in the open file description the
door shares), a shared terminal's modes and TCP_NODELAY as the host set them,
and the host still able to use its end, blocking. The test is both the host
and the caller."""
import os
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from door_harness import Checks  # noqa: E402
import caller_bytes as screens  # noqa: E402
import host_lines  # noqa: E402

binary = os.path.abspath(sys.argv[1])


def quit_through_the_menus(line, door):
    line.caller_send(b" ")
    line.read_until(b"Noticor Command? ")
    line.caller_send(b"q\r")
    line.read_until(b"Returning to MY BOARD.\r\n")


def signal_of(number):
    def end(line, door):
        door.send_signal(number)
    return end


def hang_up(line, door):
    line.hang_up()


# Each way out: what ends it, the exit status, whether the caller is still there for the host afterwards,
# and whether the door gets to put things back. A caught ending signal restores and exits 0.
WAYS_OUT = [
    ("Q through the menus", quit_through_the_menus, 0, True, True),
    ("SIGTERM", signal_of(signal.SIGTERM), 0, True, True),
    ("SIGHUP", signal_of(signal.SIGHUP), 0, True, True),
    ("SIGINT", signal_of(signal.SIGINT), 0, True, True),
    ("SIGKILL", signal_of(signal.SIGKILL), -signal.SIGKILL, True, False),
    ("the caller hanging up", hang_up, 0, False, True),
]


def host_uses_the_line(line):
    """The host, or the next program it runs on the line, writes and reads on it blocking, after the door."""
    if not line.reusable:
        # The door's own connection: a blocking read on the host's end sees it closed.
        assert line.door_end_closed(), "the door's connection was not closed"
        return
    line.host_writes(b"back")
    got = b""
    while len(got) < 4:
        chunk = line.caller_receive(5)
        assert chunk, "the host's bytes did not reach the caller: %r" % got
        got += chunk
    assert got.endswith(b"back"), got
    line.caller_send(line.typed_back)
    assert line.host_reads(len(line.typed_back)) == line.typed_back


def one_call(make_line, what, end, code, caller_stays, restores):
    line = make_line()
    before = line.host_state(False)
    door = line.start(binary)
    try:
        line.started()
        # What the host holds only once the door runs (the socket it accepted) is as the host has it then.
        before = dict(line.host_state(False), **before)
        line.read_until(screens.press_any_key(False))
        # Mid-call, not only after: a SIGKILL gives the door no chance to put anything back. Only the
        # modes of a line the door takes raw itself may differ now, and must: the door did take it.
        during = line.host_state(False)
        for name, value in during.items():
            if line.modes_set_by_door and name.endswith("'s modes"):
                assert value != before[name], "%s not set up for the call" % name
            else:
                assert value == before[name], "%s changed during the call: %r, was %r" % (name, value, before[name])
        end(line, door)
        # A hang-up too: the door ends on its own, exit 0, with no other push.
        assert door.wait(timeout=15) == code, "exit status %r, not %r" % (door.returncode, code)
        after = line.host_state(not caller_stays)
        if not restores and line.modes_set_by_door:
            after = {name: value for name, value in after.items() if not name.endswith("'s modes")}
        assert after == {name: before[name] for name in after}, "left as %r, was %r" % (after, before)
        if caller_stays:
            host_uses_the_line(line)
    except AssertionError as failure:
        raise AssertionError("%s, %s: %s" % (line.name, what, failure))
    finally:
        host_lines.stop(door)
        line.close()


def check_the_line_is_left_as_found(make_line):
    def check():
        for way_out in WAYS_OUT:
            one_call(make_line, *way_out)
    return check


checks = Checks()
for kind, make_line in host_lines.every_kind():
    checks.run("the host's %s line left as found, every way out" % kind, check_the_line_is_left_as_found(make_line))
checks.finish()
