"""A board that writes door32.sys and hands the door its caller's open
connection, started as a service starts it: no terminal at all. The test is
both the board and the caller."""
import os
import select
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from door_harness import Checks, HostTree  # noqa: E402
import caller_bytes as screens  # noqa: E402

binary = os.path.abspath(sys.argv[1])
# COM1 and COM2 name no device, whatever serial ports this machine has.
NO_PORTS = {"NOTICOR_COM1": "/nonexistent/noticor-com1", "NOTICOR_COM2": "/nonexistent/noticor-com2"}
IAC, WILL, WONT, DO, DONT, SB, SE = b"\xff", b"\xfb", b"\xfc", b"\xfd", b"\xfe", b"\xfa", b"\xf0"
ECHO, TTYPE, NAWS = b"\x01", b"\x18", b"\x1f"
WHITE = screens.WHITE


def tcp_pair():
    """A loopback TCP connection as a telnet server accepts it: (the board's end, the caller's end)."""
    with socket.create_server(("127.0.0.1", 0)) as listener:
        caller = socket.create_connection(listener.getsockname())
        board, _ = listener.accept()
    return board, caller


def board_tree(connection_type, descriptor, emulation=1, conferences=(("General", "news/GEN"),)):
    tree = HostTree()
    tree.configuration(3, conferences=conferences)
    lines = [str(connection_type), str(descriptor), "38400", "Some BBS 1.0", "42", "JANE CALLER", "JC", "50", "30",
             str(emulation), "1"]
    tree.write("door32.sys", "\r\n".join(lines) + "\r\n")
    return tree


def start(tree, descriptor):
    """Starts the door as a service would: no terminal, stdin from /dev/null, the connection inherited."""
    env = dict(os.environ)
    env.update(NO_PORTS)
    env.pop("TERM", None)
    return subprocess.Popen([binary, "noticor.cfg"], cwd=tree.directory, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, pass_fds=(descriptor,),
                            start_new_session=True)


def read_until(caller, wanted, timeout=10.0):
    """Returns what the caller received up to and including wanted; fails when it does not come."""
    seen = b""
    deadline = time.monotonic() + timeout
    while wanted not in seen:
        left = deadline - time.monotonic()
        ready, _, _ = select.select([caller], [], [], max(left, 0))
        if not ready:
            raise AssertionError("%r did not come; got %r" % (wanted, seen))
        chunk = caller.recv(65536)
        if not chunk:
            raise AssertionError("the line ended before %r; got %r" % (wanted, seen))
        seen += chunk
    return seen


def telnet_decoded(received):
    """Splits received into (the IAC commands in order, the data with IAC IAC taken as one 255)."""
    replies, text, at = b"", b"", 0
    while at < len(received):
        if received[at:at + 2] == IAC + IAC:
            text += IAC
            at += 2
        elif received[at:at + 1] == IAC:
            replies += received[at:at + 3]
            at += 3
        else:
            text += received[at:at + 1]
            at += 1
    return replies, text


def finish(door):
    """Waits for the door's end; returns (exit code, stdout, stderr)."""
    out, err = door.communicate(timeout=15)
    return door.returncode, out, err


def check_whole_call():
    board, caller = tcp_pair()
    # A conference name holding 255 (a non-breaking space in code page 437) sends it doubled.
    tree = board_tree(2, board.fileno(), conferences=(("Caf\xff News", "news/GEN"),))
    door = start(tree, board.fileno())
    board.close()  # the door holds the connection now; the board keeps none
    graphics = True
    try:
        # Nothing of its own is negotiated: the first bytes are the door's.
        got = read_until(caller, screens.press_any_key(graphics))
        screens.expect(screens.opening(graphics), got, "the title screen")
        # Agreed options pass silently; a subnegotiation leaves the key alone.
        caller.sendall(IAC + DO + ECHO + IAC + SB + TTYPE + b"\x00VT100" + IAC + SE + b" ")
        got = read_until(caller, b"Noticor Command? " + WHITE)
        replies, text = telnet_decoded(got)
        assert replies == b"", replies
        assert b"CAF\xff\xff NEWS" in got, "the 255 in the list is not doubled: %r" % got
        screens.expect(screens.conference_menu(graphics, [(b"Caf\xff News", False)], 30), text, "the conference menu")
        # A refused option among the digits; CR NUL is one CR.
        caller.sendall(b"1" + IAC + DO + NAWS + b"\r\x00")
        got = read_until(caller, b"Noticor Command? " + WHITE + WHITE)
        replies, text = telnet_decoded(got)
        assert replies == IAC + WONT + NAWS, replies
        assert b"(Caf\xff\xff News)" in got, "the 255 in the title is not doubled: %r" % got
        screens.expect(screens.lit(b"1\r\n" + screens.clear(graphics)) + screens.command_summary(graphics) +
                       screens.command_menu(graphics, b"Caf\xff News", 30), text, "the command menu")
        # IAC IAC is one 255, which a reply takes no part of; CR LF is one CR.
        caller.sendall(b"q" + IAC + IAC + IAC + WILL + TTYPE + b"u\r\n")
        got = read_until(caller, b")=yes? ")
        replies, text = telnet_decoded(got)
        assert replies == IAC + DONT + TTYPE, replies
        screens.expect(screens.lit(b"QU\r\n") + screens.build_question(graphics), text, "the build question")
        caller.sendall(b"n")
        got = read_until(caller, b"Returning to MY BOARD.\r\n")
        screens.expect(screens.lit(WHITE + b"No\r\n") + screens.farewell(graphics), got, "the farewell")
        code, out, err = finish(door)
        assert code == 0, "exit code %d" % code
        assert out == b"", "standard output got %r" % out
        assert err == b"", "standard error got %r" % err
        assert caller.recv(100) == b"", "the connection stays open after the door"
    finally:
        caller.close()
        if door.poll() is None:
            door.kill()
        tree.remove()


def hang_up_and_expect_the_end(caller, door):
    """Closes the caller's end and checks that the door ends within seconds, exit code 0, printing nothing."""
    caller.close()
    hung_up = time.monotonic()
    code, out, err = finish(door)
    took = time.monotonic() - hung_up
    assert code == 0, "exit code %d" % code
    assert took < 5, "the door took %.1f s to end" % took
    assert out == b"" and err == b"", (out, err)


def check_hang_up_in_mid_output():
    # A socket pair with the smallest buffers: the long list cannot all be sent before the caller reads.
    board, caller = socket.socketpair()
    board.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 4096)
    names = [("Conference number %02d with a long name to fill the line up" % n, "news/C%02d" % n)
             for n in range(1, 100)]
    tree = board_tree(2, board.fileno(), emulation=0, conferences=names)
    door = start(tree, board.fileno())
    board.close()
    try:
        read_until(caller, screens.press_any_key(False))
        caller.sendall(b" ")
        got = read_until(caller, b"CONFERENCE NUMBER 05")
        assert b"CONFERENCE NUMBER 99" not in got, "the whole list went before the hang-up"
        # With the rest unread; at once: the door exit's one-second pause, not the minute a stalled send would wait.
        hang_up_and_expect_the_end(caller, door)
    finally:
        caller.close()
        if door.poll() is None:
            door.kill()
        tree.remove()


def check_hang_up_at_the_prompt():
    board, caller = tcp_pair()
    tree = board_tree(2, board.fileno())
    door = start(tree, board.fileno())
    board.close()
    try:
        read_until(caller, screens.press_any_key(True))
        caller.sendall(b" ")
        read_until(caller, b"Noticor Command? " + WHITE)
        # Not the four minutes of the idle limit.
        hang_up_and_expect_the_end(caller, door)
    finally:
        caller.close()
        if door.poll() is None:
            door.kill()
        tree.remove()


def check_a_paste_answers_every_prompt():
    """The whole call after the title screen in one paste: an entry of 29 lines of about 53 characters, saved,
    then QU with the NEWS files built."""
    board, caller = tcp_pair()
    tree = board_tree(2, board.fileno())
    os.makedirs(tree.path("news"))
    door = start(tree, board.fileno())
    board.close()
    body = [("Line %02d of the pasted news, " % n + "abcdefghij" * 3)[:53 - n % 5] for n in range(1, 30)]
    keys = ["1", "a", "1", "Pasted News", ""] + body + ["", "s", "qu"]
    try:
        read_until(caller, screens.press_any_key(True))
        caller.sendall(b" " + b"".join(key.encode() + b"\r\n" for key in keys) + b"\r\n")
        read_until(caller, b"Returning to MY BOARD.\r\n")
        code, _, _ = finish(door)
        assert code == 0, "exit code %d" % code
        saved = tree.read("news/GEN.001").split(b"\r\n")
        assert saved[4:4 + len(body)] == [b"  " + line.encode() for line in body], saved
        assert tree.read("news/GENNEWS").count(b"Line ") == len(body), "the NEWS file holds the whole entry"
    finally:
        caller.close()
        if door.poll() is None:
            door.kill()
        tree.remove()


def check_start_up_errors_reach_the_log():
    board, caller = socket.socketpair()
    pipe_read, pipe_write = os.pipe()
    cases = [
        ("a closed descriptor", 2, 999, None, b"Could Not Initialize Communications Port\n"),
        ("a pipe named as telnet", 2, pipe_write, pipe_write, b"Could Not Initialize Communications Port\n"),
        ("a socket named as serial", 1, board.fileno(), board.fileno(), b"Could Not Initialize Communications Port\n"),
        ("no door32.sys", None, 0, None, b"Could Not Read DOOR32.SYS\n"),
    ]
    try:
        for what, kind, descriptor, inherited, message in cases:
            tree = board_tree(kind if kind is not None else 2, descriptor)
            if kind is None:
                os.remove(tree.path("door32.sys"))
            env = dict(os.environ)
            env.update(NO_PORTS)
            started = time.monotonic()
            run = subprocess.run([binary, "noticor.cfg"], cwd=tree.directory, env=env, stdin=subprocess.DEVNULL,
                                 capture_output=True, pass_fds=(inherited,) if inherited else (), timeout=15)
            tree.remove()
            assert run.returncode == 0, "%s: exit code %d" % (what, run.returncode)
            assert run.stdout == b"", "%s: standard output got %r" % (what, run.stdout)
            assert run.stderr == message, "%s: standard error got %r" % (what, run.stderr)
            assert time.monotonic() - started < 3, "%s: start-up errors end at once" % what
    finally:
        board.close()
        caller.close()
        os.close(pipe_read)
        os.close(pipe_write)


checks = Checks()
checks.run("a whole call over telnet with no terminal", check_whole_call)
checks.run("a hang-up in mid-output ends the door at once", check_hang_up_in_mid_output)
checks.run("a hang-up at the prompt ends the door at once", check_hang_up_at_the_prompt)
checks.run("a paste answers every prompt and fills the editor whole", check_a_paste_answers_every_prompt)
checks.run("start-up errors go to standard error", check_start_up_errors_reach_the_log)
checks.finish()
