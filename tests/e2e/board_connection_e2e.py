"""A stand-in board that hands the door its caller's connection open, as a
DOOR32.SYS board does (a telnet socket, or a terminal for a serial caller), and
checks after every way the door can end that the connection is exactly as the
board left it: the file status flags of the description the board shares with
the door, the socket's TCP_NODELAY, the terminal's settings, and that the board
can go on using it. The test is both the board and the caller."""
import fcntl
import os
import select
import signal
import socket
import subprocess
import sys
import termios
import time
import tty

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from door_harness import Checks, HostTree  # noqa: E402
import caller_bytes as screens  # noqa: E402

binary = os.path.abspath(sys.argv[1])
NO_PORTS = {"NOTICOR_COM1": "/nonexistent/noticor-com1", "NOTICOR_COM2": "/nonexistent/noticor-com2"}


class TelnetLine:
    """A loopback TCP connection as a telnet server accepts it, Nagle left on, blocking."""
    kind = 2

    def __init__(self):
        with socket.create_server(("127.0.0.1", 0)) as listener:
            self.caller = socket.create_connection(listener.getsockname())
            self.board, _ = listener.accept()
        self.board.setblocking(True)

    def board_fd(self):
        return self.board.fileno()

    def state(self):
        return (fcntl.fcntl(self.board_fd(), fcntl.F_GETFL),
                self.board.getsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY))

    def send(self, data):
        self.caller.sendall(data)

    def receive(self, timeout):
        ready, _, _ = select.select([self.caller], [], [], timeout)
        return self.caller.recv(65536) if ready else None

    def board_writes(self, data):
        self.board.sendall(data)

    def board_reads(self, count):
        return self.board.recv(count)

    def hang_up(self):
        self.caller.close()

    def close(self):
        self.caller.close()
        self.board.close()


class SerialLine:
    """A pty standing in for the modem: the board holds the slave, raw and blocking; the caller is the master."""
    kind = 1

    def __init__(self):
        self.master, self.slave = os.openpty()
        tty.setraw(self.slave)

    def board_fd(self):
        return self.slave

    def state(self):
        if self.master < 0:
            return (fcntl.fcntl(self.slave, fcntl.F_GETFL),)
        return fcntl.fcntl(self.slave, fcntl.F_GETFL), termios.tcgetattr(self.slave)

    def send(self, data):
        os.write(self.master, data)

    def receive(self, timeout):
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return None
        try:
            return os.read(self.master, 65536)
        except OSError:
            return b""

    def board_writes(self, data):
        os.write(self.slave, data)

    def board_reads(self, count):
        return os.read(self.slave, count)

    def hang_up(self):
        os.close(self.master)
        self.master = -1

    def close(self):
        for fd in (self.master, self.slave):
            if fd >= 0:
                os.close(fd)


def board_reaches_caller(line):
    """The board writes and reads on its own, blocking, after the door: both arrive."""
    line.board_writes(b"back")
    got = b""
    while len(got) < 4:
        chunk = line.receive(5)
        assert chunk, "the board's bytes did not reach the caller: %r" % got
        got += chunk
    assert got.endswith(b"back"), got
    line.send(b"k")
    assert line.board_reads(1) == b"k"


def board_tree(line):
    tree = HostTree()
    tree.configuration(3)
    fields = [str(line.kind), str(line.board_fd()), "38400", "Some BBS 1.0", "42", "JANE CALLER", "JC", "50", "30",
              "1", "1"]
    tree.write("door32.sys", "\r\n".join(fields) + "\r\n")
    return tree


def read_until(line, wanted, timeout=10.0):
    seen = b""
    deadline = time.monotonic() + timeout
    while wanted not in seen:
        chunk = line.receive(max(deadline - time.monotonic(), 0))
        if chunk is None:
            raise AssertionError("%r did not come; got %r" % (wanted, seen[-300:]))
        if not chunk:
            raise AssertionError("the line ended before %r; got %r" % (wanted, seen[-300:]))
        seen += chunk
    return seen


def start(tree, line):
    """Starts the door as a board's service does: no terminal, the connection inherited, the board keeping its own."""
    env = dict(os.environ)
    env.update(NO_PORTS)
    env.pop("TERM", None)
    return subprocess.Popen([binary, "noticor.cfg"], cwd=tree.directory, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(line.board_fd(),),
                            start_new_session=True)


def quit_through_the_menus(line, door):
    line.send(b" ")
    read_until(line, b"Noticor Command? ")
    line.send(b"q\r")
    read_until(line, b"Returning to MY BOARD.\r\n")


def signal_of(number):
    def end(line, door):
        door.send_signal(number)
    return end


def hang_up(line, door):
    line.hang_up()


# Each way out: what ends it, the exit code, whether the caller is still there for the board afterwards.
WAYS_OUT = [
    ("Q through the menus", quit_through_the_menus, 0, True),
    ("SIGTERM", signal_of(signal.SIGTERM), 0, True),
    ("SIGHUP", signal_of(signal.SIGHUP), 0, True),
    ("SIGINT", signal_of(signal.SIGINT), 0, True),
    ("SIGKILL", signal_of(signal.SIGKILL), -signal.SIGKILL, True),
    ("the caller hanging up", hang_up, 0, False),
]


def check_the_connection_is_left_as_found(make_line):
    def check():
        for what, end, code, caller_stays in WAYS_OUT:
            line = make_line()
            before = line.state()
            tree = board_tree(line)
            door = start(tree, line)
            try:
                read_until(line, screens.press_any_key(True))
                # Mid-call, not only after: a SIGKILL gives the door no chance to put anything back.
                assert line.state() == before, "%s: changed during the call: %r, was %r" % (what, line.state(),
                                                                                            before)
                end(line, door)
                assert door.wait(timeout=15) == code, "%s: exit code %r" % (what, door.returncode)
                # A terminal whose other side has gone answers for its flags only.
                after = line.state() if caller_stays else line.state()[:1]
                assert after == before[:len(after)], "%s: left as %r, was %r" % (what, after, before)
                if caller_stays:
                    board_reaches_caller(line)
            except AssertionError as failure:
                raise AssertionError("%s: %s" % (what, failure))
            finally:
                if door.poll() is None:
                    door.kill()
                    door.wait()
                line.close()
                tree.remove()
    return check


checks = Checks()
checks.run("a telnet socket is left as the board set it, every way out",
           check_the_connection_is_left_as_found(TelnetLine))
checks.run("a serial terminal is left as the board set it, every way out",
           check_the_connection_is_left_as_found(SerialLine))
checks.finish()
