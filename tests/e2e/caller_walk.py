"""One call walked from the caller's side with the exact bytes a plain-text
caller receives: the title, the conference menu, the command menu, the NEWS
file up to its MORE prompt, a typed entry saved, and the way back to the
board. The stand-in hosts of every connection kind share it; a caller is any
object with read_until(wanted) and type(keys)."""
import re
import select
import os
import socket
import time

import caller_bytes as screens

lit, CRLF = screens.lit, screens.CRLF
COMMAND_END = b"Noticor Command? "
# The lines of the NEWS file in every walked tree, more than a page.
NEWS_LINES = 30


def news_tree(tree, folder=""):
    """Writes the conference's first entry and its NEWS files under folder of tree."""
    tree.write(folder + "news/GEN.001", "00-00-00\r\none\r\n")
    tree.write(folder + "news/GENG.001", "00-00-00\r\none\r\n")
    for name in ("news/GENNEWS", "news/GENNEWSG"):
        tree.write(folder + name, "".join("news line %d\r\n" % n for n in range(1, NEWS_LINES + 1)))


def door_sys(tree, port, name="DOOR.SYS", folder=""):
    """A plain-text caller of 45 minutes and 23 lines a page, on port (COM0: none, COM1:)."""
    tree.door_sys({1: port, 2: "38400", 20: "NG", 21: "23", 10: "JOHN SMITH"}, name=folder + name)


def door32_sys(tree, connection, descriptor, folder=""):
    """A plain-text caller of 45 minutes (door32.sys pages at 23 lines)."""
    lines = [str(connection), str(descriptor), "38400", "Some BBS 1.0", "42", "JOHN SMITH", "JS", "50", "45", "0",
             "1"]
    tree.write(folder + "door32.sys", "\r\n".join(lines) + "\r\n")


def walk(caller, tree, folder="", board=b"MY BOARD", entry_number=2):
    """Walks one whole call as a plain-text caller; fails at the first byte that differs.

    The entry typed is saved as number entry_number in folder + news/ of tree."""
    got = caller.read_until(screens.press_any_key(False))
    screens.expect(screens.opening(False), got, "the title screen")
    caller.type(b" ")
    got = caller.read_until(COMMAND_END)
    found = re.search(rb"\((\d+) min left\)", got)
    assert found, "no minutes in %r" % got
    minutes = int(found.group(1))
    screens.expect(screens.conference_menu(False, [(b"General", False)], minutes), got, "the conference menu")
    menu = screens.command_menu(False, b"General", minutes)

    caller.type(b"1\r")
    got = caller.read_until(COMMAND_END)
    screens.expect(lit(b"1\r\n" + screens.clear(False)) + screens.command_summary(False) + menu, got,
                   "the command menu")

    caller.type(b"v\r")
    got = caller.read_until(b"(Enter)=1? ")
    screens.expect(lit(b"V\r\n\r\n\r\nNews: (V)iew, (Q)uit, (#), or (Enter)=1? "), got, "the viewer's question")
    caller.type(b"v\r")
    more = screens.more_prompt(False)
    got = caller.read_until(more)
    page = b"".join(b"news line %d\r\n" % n for n in range(1, 24))
    screens.expect(lit(b"V\r\n\r\n" + page + more), got, "the NEWS file's first page")
    caller.type(b"n")
    got = caller.read_until(screens.press_any_key(False))
    screens.expect(lit(screens.erase_prompt(False, 45) + CRLF * 3 + screens.press_any_key(False)), got,
                   "the end of the display")
    caller.type(b" ")
    got = caller.read_until(COMMAND_END)
    screens.expect(lit(screens.erase_prompt(False, 28) + CRLF) + menu, got, "back at the command menu")

    title, body = b"Caller News", b"A line typed by the caller."
    caller.type(b"a\r")
    got = caller.read_until(b"(Enter)=1? ")
    screens.expect(lit(b"A\r\n\r\n\r\nNews format Style: (1,2), (H)elp, (I)mport, (Q)uit, (Enter)=1? "), got,
                   "the style question")
    caller.type(b"1\r")
    got = caller.read_until(b")\r\n ")
    screens.expect(lit(b"1\r\n\r\n News Title\r\n(" + b"-" * 50 + b")\r\n "), got, "the title field")
    caller.type(title + b"\r")
    got = caller.read_until(b"(00-00-00)\r\n ")
    screens.expect(lit(title + b"\r\n\r\n News Expiration Date\r\n(00-00-00)\r\n "), got, "the date field")
    caller.type(b"\r")
    got = caller.read_until(b" 1: ")
    screens.expect(lit(b"\r\n\r\n    Start typing news.  (Enter)=End, (99 lines max, 72 chars/line).\r\n   (" +
                       b"-" * 72 + b")\r\n 1: "), got, "the editor")
    caller.type(body + b"\r")
    got = caller.read_until(b" 2: ")
    screens.expect(lit(body + b"\r\n 2: "), got, "the first line")
    caller.type(b"\r")
    got = caller.read_until(b"(S)? ")
    screens.expect(lit(b"\r\n\r\n(A), (C), (D), (E), (F), (H), (I), (L), (T), (S)? "), got, "the editor's commands")
    caller.type(b"s\r")
    got = caller.read_until(COMMAND_END)
    screens.expect(lit(b"S\r\n\r\nNews #%03d saved!\r\n\r\n" % entry_number) + menu, got, "the entry saved")
    plain, graphics = screens.entry_copies(1, "00-00-00", time.strftime("%m-%d-%y"), title.decode(), [body.decode()])
    number = "%03d" % entry_number
    assert tree.read(folder + "news/GEN." + number) == plain, tree.read(folder + "news/GEN." + number)
    assert tree.read(folder + "news/GENG." + number) == graphics, tree.read(folder + "news/GENG." + number)

    caller.type(b"qu\r")
    got = caller.read_until(b")=yes? ")
    screens.expect(lit(b"QU\r\n") + screens.build_question(False), got, "the build question")
    caller.type(b"n")
    got = caller.read_until(b"Returning to " + board + b".\r\n")
    screens.expect(lit(b"No\r\n") + screens.farewell(False, board), got, "the farewell")


def receive_until(fd, wanted, timeout=10.0, pump=None, reader=os.read):
    """Returns what fd delivered up to and including wanted; fails when it does not come.
    pump, when given, is called between reads (a console that must be read too)."""
    seen = b""
    deadline = time.monotonic() + timeout
    while wanted not in seen:
        if time.monotonic() > deadline:
            raise AssertionError("%r did not come; got %r" % (wanted, seen[-400:]))
        if pump:
            pump()
        ready, _, _ = select.select([fd], [], [], 0.05)
        if ready:
            try:
                chunk = reader(fd)
            except OSError:
                chunk = b""
            if not chunk:
                raise AssertionError("the line ended before %r; got %r" % (wanted, seen[-400:]))
            seen += chunk
    return seen


class DescriptorCaller:
    """A caller reading one descriptor and typing into another (a pipe pair, a pty master, a socket's both)."""

    def __init__(self, reading, writing, pump=None, line_end=b"\r"):
        self.reading, self.writing, self.pump, self.line_end = reading, writing, pump, line_end

    def read_until(self, wanted, timeout=10.0):
        return receive_until(self.reading, wanted, timeout, self.pump, lambda fd: os.read(fd, 65536))

    def type(self, keys):
        os.write(self.writing, keys.replace(b"\r", self.line_end))


class SocketCaller(DescriptorCaller):
    """A caller at the other end of a stream socket; a telnet client ends its lines with CR NUL."""

    def __init__(self, connection, telnet=False):
        self.connection = connection
        super().__init__(connection.fileno(), connection.fileno(), line_end=b"\r\x00" if telnet else b"\r")
        self.telnet = telnet

    def read_until(self, wanted, timeout=10.0):
        got = receive_until(self.connection.fileno(), wanted, timeout, reader=lambda fd: self.connection.recv(65536))
        # Nothing of the walk is a 255 or a telnet command: the door negotiates nothing of its own.
        assert b"\xff" not in got, got
        return got

    def type(self, keys):
        self.connection.sendall(keys.replace(b"\r", self.line_end))


def tcp_listener():
    """A loopback TCP server socket on a free port."""
    return socket.create_server(("127.0.0.1", 0))
