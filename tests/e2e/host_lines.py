"""The stand-in host's side of every kind of connection the door can be handed:
what the host holds, how the door is started on it, the caller's end, and what
the host's own descriptors look like (the file status flags of each open file
description it shares with the door, a shared terminal's modes, TCP_NODELAY).
The end-to-end scripts of the host kinds and of the connection left as found
share it."""
import fcntl
import os
import select
import socket
import struct
import subprocess
import termios
import threading
import time
import tty

from door_harness import HostTree
import caller_walk

# COM1 and COM2 name no device: a host that relays the caller leaves the drop file's port unused.
NO_PORTS = {"NOTICOR_COM1": "/nonexistent/noticor-com1", "NOTICOR_COM2": "/nonexistent/noticor-com2"}


def environment(extra=None):
    env = dict(os.environ)
    env.update(NO_PORTS)
    env.pop("TERM", None)
    env.update(extra or {})
    return env


def door_tree(host_type, host_directory=None):
    """The door's own directory: the configuration and the news tree."""
    tree = HostTree()
    tree.configuration(host_type, host_directory=host_directory)
    caller_walk.news_tree(tree)
    return tree


def gap_tree(port):
    """A GAP host's tree: GAPBBS.CNF and a DOOR.SYS naming port."""
    tree = door_tree(0)
    tree.gapbbs_cnf()
    caller_walk.door_sys(tree, port)
    return tree


def finish(door, timeout=15):
    """Waits for the door's end; returns (exit code, standard output, standard error)."""
    out, err = door.communicate(timeout=timeout)
    return door.returncode, out or b"", err or b""


def stop(door):
    if door.poll() is None:
        door.kill()
        door.wait()


def take_terminal():
    """In the door's child: standard input becomes its controlling terminal, as a host's pty library does."""
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


def flags(fd):
    return fcntl.fcntl(fd, fcntl.F_GETFL)


def terminal_state(name, fd, caller_gone):
    """A terminal's flags and modes; one whose other side has gone answers for its flags only."""
    if caller_gone:
        return {name + "'s flags": flags(fd)}
    return {name + "'s flags": flags(fd), name + "'s modes": termios.tcgetattr(fd)}


def nodelay(connection):
    return connection.getsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY)


class PtyRelay:
    """A host's pty library: the door on a pty's slave as standard input and
    output, the master relayed both ways to the caller's socket."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
        self.modes = termios.tcgetattr(self.slave)
        self.host_end, self.caller_end = socket.socketpair()
        self.running = True
        self.thread = threading.Thread(target=self._relay, daemon=True)
        self.thread.start()

    def _relay(self):
        while self.running:
            ready, _, _ = select.select([self.master, self.host_end], [], [], 0.05)
            try:
                if self.master in ready:
                    self.host_end.sendall(os.read(self.master, 65536))
                if self.host_end in ready:
                    data = self.host_end.recv(65536)
                    if not data:
                        return
                    os.write(self.master, data)
            except OSError:
                return

    def everything_left(self):
        """Stops relaying; returns what the caller has not read yet, on its way or still in the pty."""
        self.running = False
        self.thread.join()
        left = b""
        for fd, read in ((self.caller_end.fileno(), lambda: self.caller_end.recv(65536)),
                         (self.master, lambda: os.read(self.master, 65536))):
            while select.select([fd], [], [], 0)[0]:
                chunk = read()
                if not chunk:
                    break
                left += chunk
        return left

    def close(self):
        self.running = False
        self.thread.join()
        for fd in (self.master, self.slave):
            os.close(fd)
        self.host_end.close()
        self.caller_end.close()


def tcp_pair(nodelay_on=None):
    """A loopback TCP connection as a telnet server accepts it, blocking: (the host's accepted end, the caller's)."""
    with caller_walk.tcp_listener() as listener:
        caller = socket.create_connection(listener.getsockname())
        accepted, _ = listener.accept()
    accepted.setblocking(True)
    if nodelay_on is not None:
        accepted.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, nodelay_on)
    return accepted, caller


class HostLine:
    """One call's connection from the host's side. A kind sets up what the host
    holds in __init__, the door's tree in make_tree(), how the door is started
    in arguments, streams() and environment(), and names:
      host_state(): what the host's descriptors look like, by name; after a
        hang-up only what the host still holds is asked for;
      caller_send / caller_receive: the caller's end (through the host's relay);
      host_writes / host_reads: the host itself (or the next program it runs on
        the line) using the line after the door, blocking;
      hang_up(): the caller's end closes; close(): everything the host holds."""
    # The host can take the line back after the door: false where the door's own end was the only one.
    reusable = True
    # What the door reads as the host's own use of the line once it is back.
    typed_back = b"k"
    # The door sets the terminal's modes itself: a SIGKILL leaves them so, nothing can put them back.
    modes_set_by_door = False

    def start(self, binary, stderr=subprocess.DEVNULL):
        """Starts the door on the line as the host's service does, with the set-up line of its kind."""
        self.tree = self.make_tree()
        return subprocess.Popen([binary] + self.arguments, cwd=self.tree.directory,
                                env=environment(self.environment()), start_new_session=True, stderr=stderr,
                                **self.streams())

    def streams(self):
        """How the door's standard streams and inherited descriptors are set up."""
        return {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL}

    def environment(self):
        return {}

    def started(self):
        """Called once the door runs: a kind whose host must do something then (accept) does it."""

    def caller_receive(self, timeout):
        """What the caller got within timeout: None for nothing yet, b"" once the line has ended."""
        ready, _, _ = select.select([self.caller_fd()], [], [], timeout)
        if not ready:
            return None
        try:
            return os.read(self.caller_fd(), 65536)
        except OSError:
            return b""

    def caller_send(self, data):
        os.write(self.caller_fd(), data)

    def type(self, keys):
        """The caller typing, as caller_walk's walk has it; lines end in CR."""
        self.caller_send(keys)

    def read_until(self, wanted, timeout=10.0):
        seen = b""
        deadline = time.monotonic() + timeout
        while wanted not in seen:
            chunk = self.caller_receive(max(deadline - time.monotonic(), 0))
            if chunk is None:
                raise AssertionError("%r did not come; got %r" % (wanted, seen[-300:]))
            if not chunk:
                raise AssertionError("the line ended before %r; got %r" % (wanted, seen[-300:]))
            seen += chunk
        return seen

    def close(self):
        for fd in self.held():
            os.close(fd)
        self.tree.remove()


class TelnetSocket(HostLine):
    """The caller's telnet socket inherited through DOOR32.SYS, TCP_NODELAY as the host set it."""

    def __init__(self, nodelay_on):
        self.name = "the inherited telnet socket, TCP_NODELAY %d" % nodelay_on
        self.board, self.caller = tcp_pair(nodelay_on)
        self.arguments = ["noticor.cfg"]

    def make_tree(self):
        tree = door_tree(3)
        caller_walk.door32_sys(tree, 2, self.board.fileno())
        return tree

    def streams(self):
        return dict(HostLine.streams(self), pass_fds=(self.board.fileno(),))

    def caller_fd(self):
        return self.caller.fileno()

    def host_state(self, caller_gone):
        return {"the board's socket's flags": flags(self.board.fileno()), "its TCP_NODELAY": nodelay(self.board)}

    def host_writes(self, data):
        self.board.sendall(data)

    def host_reads(self, count):
        return self.board.recv(count)

    def hang_up(self):
        self.caller.close()

    def held(self):
        return []

    def close(self):
        self.caller.close()
        self.board.close()
        self.tree.remove()


class PtyLine(HostLine):
    """A pty standing in for the caller's line: the caller (or the host relaying it) on the master, the
    host holding the slave, the door's side."""

    def __init__(self, raw):
        self.master, self.slave = os.openpty()
        if raw:
            tty.setraw(self.slave)

    def caller_fd(self):
        return self.master

    def host_state(self, caller_gone):
        state = terminal_state(self.terminal, self.slave, caller_gone)
        if not caller_gone:
            state["the master's flags"] = flags(self.master)
        return state

    def host_writes(self, data):
        os.write(self.slave, data)

    def host_reads(self, count):
        return os.read(self.slave, count)

    def hang_up(self):
        os.close(self.master)
        self.master = -1

    def held(self):
        return [fd for fd in (self.master, self.slave) if fd >= 0]


class SerialHandle(PtyLine):
    """A serial line inherited through DOOR32.SYS, the host holding it raw."""
    name = "the inherited serial handle"
    terminal = "the serial handle"

    def __init__(self):
        PtyLine.__init__(self, raw=True)
        self.arguments = ["noticor.cfg"]

    def make_tree(self):
        tree = door_tree(3)
        caller_walk.door32_sys(tree, 1, self.slave)
        return tree

    def streams(self):
        return dict(HostLine.streams(self), pass_fds=(self.slave,))


class StdioPty(PtyLine):
    """--stdio on a pty's slave as standard input and output, the host holding the master to relay it and
    the slave in its cooked modes as a pty library leaves it (the door's raw mode must go again)."""
    name = "--stdio through a relayed pty"
    terminal = "the pty's slave"
    # Cooked again: the host's program reads a whole line.
    typed_back = b"k\n"
    modes_set_by_door = True

    def __init__(self):
        PtyLine.__init__(self, raw=False)
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
        self.arguments = ["--stdio", "noticor.cfg"]

    def make_tree(self):
        tree = door_tree(3)
        # The host's socket in door32.sys too: the command line's kind wins.
        caller_walk.door32_sys(tree, 2, 99)
        return tree

    def streams(self):
        return {"stdin": self.slave, "stdout": self.slave, "preexec_fn": take_terminal}


class StdioPipes(HostLine):
    """--stdio on a pipe pair; the host keeps both ends of both pipes (the door's ends to hand on)."""
    name = "--stdio through a pipe pair"

    def __init__(self):
        self.door_reads, self.caller_writes = os.pipe()
        self.caller_reads, self.door_writes = os.pipe()
        self.arguments = ["--stdio", "noticor.cfg"]

    def make_tree(self):
        # A COM port in DOOR.SYS that does not exist: it is the command line that names the caller's line.
        return gap_tree("COM1:")

    def streams(self):
        return {"stdin": self.door_reads, "stdout": self.door_writes}

    def caller_fd(self):
        return self.caller_reads

    def caller_send(self, data):
        os.write(self.caller_writes, data)

    def host_state(self, caller_gone):
        ends = {"the door's standard input": self.door_reads, "the door's standard output": self.door_writes}
        if not caller_gone:
            ends.update({"the caller's input": self.caller_writes, "the caller's output": self.caller_reads})
        return {name: flags(fd) for name, fd in ends.items()}

    def host_writes(self, data):
        os.write(self.door_writes, data)

    def host_reads(self, count):
        return os.read(self.door_reads, count)

    def hang_up(self):
        os.close(self.caller_writes)
        os.close(self.caller_reads)
        self.caller_writes = self.caller_reads = -1

    def held(self):
        return [fd for fd in (self.door_reads, self.door_writes, self.caller_writes, self.caller_reads) if fd >= 0]


class StdioSocket(HostLine):
    """--stdio on one socket as both streams (an inetd-style host); the host keeps the door's end too."""
    name = "--stdio through one socket"

    def __init__(self):
        self.host_end, self.door_end = socket.socketpair()
        self.arguments = ["--stdio", "noticor.cfg"]

    def make_tree(self):
        return gap_tree("COM1:")

    def streams(self):
        return {"stdin": self.door_end, "stdout": self.door_end}

    def caller_fd(self):
        return self.host_end.fileno()

    def host_state(self, caller_gone):
        ends = {"the door's end": self.door_end}
        if not caller_gone:
            ends["the caller's end"] = self.host_end
        return {name: flags(end.fileno()) for name, end in ends.items()}

    def host_writes(self, data):
        self.door_end.sendall(data)

    def host_reads(self, count):
        return self.door_end.recv(count)

    def hang_up(self):
        self.host_end.close()

    def held(self):
        return []

    def close(self):
        self.host_end.close()
        self.door_end.close()
        self.tree.remove()


class ConnectBack(HostLine):
    """--connect to a port the host listens on; the host's accepted socket relays the caller."""
    name = "--connect to the host's port"
    # The door's connection was its own: it is closed, not handed back.
    reusable = False

    def __init__(self):
        self.listener = caller_walk.tcp_listener()
        self.listener.settimeout(10)
        self.connection = None
        self.arguments = ["--connect", "127.0.0.1:%d" % self.listener.getsockname()[1], "noticor.cfg"]

    def make_tree(self):
        # COM0: no line in the drop file; the connection back is the caller's.
        return gap_tree("COM0:")

    def started(self):
        self.connection, _ = self.listener.accept()
        self.connection.setblocking(True)

    def caller_fd(self):
        return self.connection.fileno()

    def host_state(self, caller_gone):
        state = {"the listening socket's flags": flags(self.listener.fileno())}
        if self.connection and not caller_gone:
            state["the accepted socket's flags"] = flags(self.connection.fileno())
            state["its TCP_NODELAY"] = nodelay(self.connection)
        return state

    def door_end_closed(self):
        """A blocking read on the host's socket sees the door's end closed (not EAGAIN)."""
        if not select.select([self.connection], [], [], 10)[0]:
            return False
        return self.connection.recv(10) == b""

    def hang_up(self):
        self.connection.close()

    def held(self):
        return []

    def close(self):
        if self.connection:
            self.connection.close()
        self.listener.close()
        self.tree.remove()


class Com1(PtyLine):
    """COM1 named by DOOR.SYS, a pty standing in for the serial port, the host holding it raw."""
    name = "COM1"
    terminal = "the port"
    modes_set_by_door = True

    def __init__(self):
        PtyLine.__init__(self, raw=True)
        self.arguments = ["noticor.cfg"]

    def make_tree(self):
        tree = gap_tree("COM1:")
        tree.write("DUMMY.LOK", "")
        return tree

    def environment(self):
        return {"NOTICOR_COM1": os.ttyname(self.slave)}


def every_kind():
    """A fresh line of each kind the door can be handed, as (name, maker)."""
    return [
        ("telnet0", lambda: TelnetSocket(0)),
        ("telnet1", lambda: TelnetSocket(1)),
        ("serial", SerialHandle),
        ("stdio-pty", StdioPty),
        ("stdio-pipes", StdioPipes),
        ("stdio-socket", StdioSocket),
        ("connect", ConnectBack),
        ("com1", Com1),
    ]
