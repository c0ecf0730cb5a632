"""A stand-in host for every way a Linux board hands the door its caller, each
started with the one set-up line the README gives for it, and each call walked
with the exact bytes a plain-text caller receives: the inherited telnet socket
(door32.sys in a node folder named on the command line, the host's node and
socket numbers appended, the door started in another directory); the caller
on standard input and output through a pty the host relays and through a pipe
pair; a connection back to a port the host listens on; a COM port as before.
Then the start-up errors that reach the caller and the log. What each kind
leaves of the host's connection after every way out is board_connection_e2e's."""
import os
import socket
import subprocess
import sys
import termios

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from door_harness import Checks, Door, HostTree, assert_terminal_sane, fast_clock  # noqa: E402
import caller_walk  # noqa: E402
from caller_walk import DescriptorCaller, SocketCaller, walk  # noqa: E402
from host_lines import (NO_PORTS, ConnectBack, PtyRelay, StdioPipes, StdioSocket, door_tree, environment,  # noqa: E402
                        finish, stop, take_terminal)

binary = os.path.abspath(sys.argv[1])


def check_the_inherited_socket():
    # The configuration's host directory names no drop file: the node folder on the command line does.
    tree = door_tree(3, host_directory="/nonexistent/host-directory")
    board, client = socket.socketpair()
    caller_walk.door32_sys(tree, 2, board.fileno(), folder="node1/")
    started_in = HostTree()
    # The board's own directory, its node and socket numbers appended.
    door = subprocess.Popen([binary, "--directory", tree.directory, "noticor.cfg", tree.path("node1"), "1",
                             str(board.fileno())], cwd=started_in.directory, env=environment(),
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            pass_fds=(board.fileno(),), start_new_session=True)
    try:
        walk(SocketCaller(client, telnet=True), tree)
        code, out, err = finish(door)
        assert (code, out, err) == (0, b"", b""), (code, out, err)
        # The board's end is still the board's: the caller is taken back over it.
        board.sendall(b"back")
        assert client.recv(10) == b"back"
    finally:
        stop(door)
        board.close()
        client.close()
        tree.remove()
        started_in.remove()


def start_on_pty(relay, tree, arguments, stderr=subprocess.PIPE):
    return subprocess.Popen([binary] + arguments, cwd=tree.directory, env=environment(), stdin=relay.slave,
                            stdout=relay.slave, stderr=stderr, start_new_session=True, preexec_fn=take_terminal)


def check_stdio_through_a_relayed_pty():
    tree = door_tree(3)
    # The host wrote its socket into door32.sys too; the door must drive only its standard streams.
    caller_walk.door32_sys(tree, 2, 99)
    relay = PtyRelay()
    door = start_on_pty(relay, tree, ["--stdio", "noticor.cfg", "1", "99"])
    try:
        walk(SocketCaller(relay.caller_end), tree)
        code, _, err = finish(door)
        assert (code, err) == (0, b""), (code, err)
        assert termios.tcgetattr(relay.slave) == relay.modes, "the pty's modes were not put back"
    finally:
        stop(door)
        relay.close()
        tree.remove()


def check_stdio_through_pipes_a_socket_and_a_connection_back():
    """The relayed kinds with no terminal: a pipe pair, one socket as both streams (an inetd-style host), and
    a connection back to a port the host listens on, with the host's node number appended."""
    for make_line in (StdioPipes, StdioSocket, ConnectBack):
        line = make_line()
        line.arguments.append("2")
        door = line.start(binary, stderr=subprocess.PIPE)
        try:
            line.started()
            walk(line, line.tree)
            code, _, err = finish(door)
            assert (code, err) == (0, b""), (line.name, code, err)
            if make_line is StdioPipes:
                # The door has ended: whatever else it wrote is in the pipe by now.
                left = line.caller_receive(0)
                assert left is None, "more than the call on standard output: %r" % left
            elif make_line is ConnectBack:
                assert line.door_end_closed(), "the door's connection ends with it"
        finally:
            stop(door)
            line.close()


def check_a_com_port_as_before():
    tree = door_tree(0)
    tree.gapbbs_cnf()
    tree.write("DUMMY.LOK", "")
    caller_walk.door_sys(tree, "COM1:")
    modem, line = os.openpty()
    door = Door(binary, ["noticor.cfg", "1"], tree.directory,
                {"NOTICOR_COM1": os.ttyname(line), "NOTICOR_COM2": NO_PORTS["NOTICOR_COM2"]})
    try:
        walk(DescriptorCaller(modem, modem, pump=lambda: door.pump(0)), tree)
        assert door.wait_exit() == 0
        assert_terminal_sane(door)
    finally:
        door.close()
        os.close(modem)
        os.close(line)
        tree.remove()


def check_start_up_errors_reach_the_caller_and_the_log():
    """Each case: (what, how the door is started, its tree, what the caller gets, what standard error gets)."""
    def gap_without_door_sys():
        tree = door_tree(0)
        tree.gapbbs_cnf()
        return tree

    def local_mode():
        return door_tree(2, host_directory="")

    cases = [
        ("a missing configuration, the caller on pipes", ["--stdio", "missing.cfg", "1", "4"], gap_without_door_sys,
         "pipes", b"Could Not Read missing.cfg\r\n", b"Could Not Read missing.cfg\n"),
        ("no DOOR.SYS, the caller connected back", ["--connect", None, "noticor.cfg"], gap_without_door_sys,
         "connect", b"Could Not Read DOOR.SYS\r\n", b"Could Not Read DOOR.SYS\n"),
        ("no one listening", ["--connect", "127.0.0.1:1", "noticor.cfg"], gap_without_door_sys, None, None,
         b"Could Not Initialize Communications Port\n"),
        ("local mode with no terminal", ["noticor.cfg"], local_mode, None, None,
         b"Local Mode Needs The Sysop's Terminal On Standard Input And Output\n"),
    ]
    for what, arguments, make_tree, line, to_caller, to_log in cases:
        tree = make_tree()
        listener = caller_walk.tcp_listener() if line == "connect" else None
        if listener:
            arguments = [word if word else "127.0.0.1:%d" % listener.getsockname()[1] for word in arguments]
        # The five seconds after a missing configuration pass quickly.
        # A caller on pipes keeps typing end open while the door runs, as a host does for a caller still
        # there: an input that ends at once is a hang-up, and the door then sends nothing more.
        caller_types = os.pipe() if line == "pipes" else None
        door = subprocess.Popen([binary] + arguments, cwd=tree.directory, env=environment(fast_clock(50)),
                                stdin=caller_types[0] if caller_types else subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
        if caller_types:
            os.close(caller_types[0])
        try:
            received = b""
            if listener:
                listener.settimeout(10)
                connection, _ = listener.accept()
                with connection:
                    code, out, err = finish(door)
                    while chunk := connection.recv(4096):
                        received += chunk
            else:
                code, out, err = finish(door)
                if line == "pipes":
                    received, out = out, b""
            assert code == 0, "%s: exit code %d" % (what, code)
            assert out == b"", "%s: standard output got %r" % (what, out)
            assert err == to_log, "%s: standard error got %r" % (what, err)
            assert received == (to_caller or b""), "%s: the caller got %r" % (what, received)
        finally:
            stop(door)
            if caller_types:
                os.close(caller_types[1])
            if listener:
                listener.close()
            tree.remove()


def check_a_start_up_error_once_where_standard_error_is_the_callers_pty():
    """A host's pty library gives the door the pty as all three streams: the caller gets the line once."""
    tree = door_tree(0)
    tree.gapbbs_cnf()
    relay = PtyRelay()
    door = start_on_pty(relay, tree, ["--stdio", "noticor.cfg"], stderr=relay.slave)
    try:
        door.wait(timeout=15)
        assert door.returncode == 0, door.returncode
        got = relay.everything_left()
        assert got == b"Could Not Read DOOR.SYS\r\n", got
        assert termios.tcgetattr(relay.slave) == relay.modes, "the pty's modes were not put back"
    finally:
        stop(door)
        relay.close()
        tree.remove()


def check_a_wrong_set_up_line():
    tree = door_tree(0)
    try:
        run = subprocess.run([binary, "--stdoi", "noticor.cfg"], cwd=tree.directory, env=environment(),
                             stdin=subprocess.DEVNULL, capture_output=True, timeout=15)
        assert (run.returncode, run.stdout, run.stderr) == (1, b"", b"noticor: unknown option --stdoi\n"), run
        run = subprocess.run([binary, "--directory", tree.path("nowhere"), "noticor.cfg"], cwd=tree.directory,
                             env=environment(), stdin=subprocess.DEVNULL, capture_output=True, timeout=15)
        assert run.returncode == 1 and run.stderr == b"noticor: cannot enter the directory %s: " % \
            tree.path("nowhere").encode() + b"No such file or directory\n", run
    finally:
        tree.remove()


checks = Checks()
checks.run("the inherited socket: drop folder and host's words on the line, started elsewhere",
           check_the_inherited_socket)
checks.run("the caller on standard input and output through a relayed pty", check_stdio_through_a_relayed_pty)
checks.run("the caller on standard input and output through pipes and a socket, and connected back",
           check_stdio_through_pipes_a_socket_and_a_connection_back)
checks.run("a COM port as before, the host's word appended", check_a_com_port_as_before)
checks.run("start-up errors reach the caller when known, and standard error",
           check_start_up_errors_reach_the_caller_and_the_log)
checks.run("a start-up error once, where standard error is the caller's pty",
           check_a_start_up_error_once_where_standard_error_is_the_callers_pty)
checks.run("a wrong set-up line says why on standard error", check_a_wrong_set_up_line)
checks.finish()
