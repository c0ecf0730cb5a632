"""A caller whose terminal speaks UTF-8, on a board that hands the door its
telnet connection: what an independent terminal emulator (pyte) makes of the
door's bytes must equal, glyph for glyph and colour for colour, what a code
page 437 terminal shows of the same call. Also: a terminal that does not home
its cursor on a clear screen shows every screen from the top, and an art
file's SAUCE description never reaches the caller."""
import os
import select
import socket
import subprocess
import sys
import time

import pyte

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from caller_bytes import terminal_text  # noqa: E402
from door_harness import Checks, HostTree  # noqa: E402

binary = os.path.abspath(sys.argv[1])
COMMAND_PROMPT = b"Noticor Command? \x1b[0;1;37m"
NO_PORTS = {"NOTICOR_COM1": "/nonexistent/noticor-com1", "NOTICOR_COM2": "/nonexistent/noticor-com2"}

BANNER = b"Welcome to the board!\r\nConnecting to the door...\r\n\r\n"
ENTRY = (b"00-00-00\r\n"
         b"\x1b[0;1;36m\xc9" + b"\xcd" * 30 + b"\xbb\r\n"
         b"\xba\x1b[33m Caf\x82 \xae news \xaf \x9c5 \x10 \x1b[36m" + b" " * 10 + b"\xba\r\n"
         b"\xc8" + b"\xcd" * 30 + b"\xbc\r\n")
ART = (b"\x1b[2J\x1b[0;1;34;44m" + b"\xdb\xb2\xb1\xb0" * 20 +  # a row of 80 that wraps without a line end
       b"\x1b[0;32m\xdc\xdf\xfe \x1b[5;31mart\x1b[0m \x01\x02\x03\x04\r\n"
       b"\x1b[10C\x1b[1;33m\xda\xc4\xbf\r\n")
SAUCE = (b"SAUCE00" + b"\x1bP+q\x1b\\ escape codes in the title".ljust(35) + b"Someone".ljust(20) +
         b"A group".ljust(20) + b"20261224" + b"\x00" * 4 + b"\x01\x01" + b"\x00" * 8 + b"\x01" + b"\x00" * 23)


class Caller:
    """The caller's end of the connection and the emulator its bytes are fed to."""

    def __init__(self, sock, utf8):
        self.sock, self.utf8 = sock, utf8
        self.screen = pyte.Screen(80, 25)
        self.stream = pyte.ByteStream(self.screen) if utf8 else pyte.Stream(self.screen)
        self.received = b""
        self.feed(BANNER)

    def feed(self, data):
        self.stream.feed(data if self.utf8 else terminal_text(data))

    def wait_for(self, wanted, timeout=10.0):
        """Takes what arrives until wanted has come once more than before."""
        count = self.received.count(wanted) + 1
        deadline = time.monotonic() + timeout
        while self.received.count(wanted) < count:
            ready, _, _ = select.select([self.sock], [], [], max(deadline - time.monotonic(), 0))
            if not ready:
                raise AssertionError("%r did not come; the end of what came: %r" % (wanted, self.received[-300:]))
            chunk = self.sock.recv(65536)
            if not chunk:
                raise AssertionError("the line ended before %r" % wanted)
            self.received += chunk
            # No telnet commands come from the door; a 255 goes doubled.
            self.feed(chunk.replace(b"\xff\xff", b"\xff"))

    def cells(self):
        """Every cell as (glyph, foreground, background, bold, reverse)."""
        return [[(c.data, c.fg, c.bg, c.bold, c.reverse) for c in (self.screen.buffer[row][col]
                 for col in range(80))] for row in range(25)]


def start(tree, descriptor, arguments, environment):
    env = dict(os.environ)
    env.update(NO_PORTS)
    env.update(environment)
    env.pop("TERM", None)
    return subprocess.Popen([binary] + arguments + ["noticor.cfg"], cwd=tree.directory, env=env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            pass_fds=(descriptor,), start_new_session=True)


# (keys typed, what then comes, the name of the screen kept there): title, a framed entry, the art file, leave.
WHOLE_CALL = [(b"", b"To Continue\x1b[0m ", "title"), (b" ", b"? \x1b[0;1;37m", None),
              (b"1\r", COMMAND_PROMPT, None), (b"v\r", b"(Enter)=1? ", None), (b"1\r", b"(D)elete? ", "entry"),
              (b"n\r", COMMAND_PROMPT, None), (b"v\r", b"(Enter)=1? ", None), (b"v\r", b"To Continue\x1b[0m ", "art"),
              (b" ", COMMAND_PROMPT, None), (b"qu\r", b")=yes? ", None), (b"n", b"Returning to MY BOARD.\r\n", None)]


def call(arguments, environment, utf8, art=ART + b"\x1a" + SAUCE, steps=WHOLE_CALL):
    """One call that takes steps, the art file as the NEWS file; returns the screens kept and all the caller got."""
    with socket.create_server(("127.0.0.1", 0)) as listener:
        caller_end = socket.create_connection(listener.getsockname())
        board, _ = listener.accept()
    tree = HostTree()
    tree.configuration(3, conferences=(("Caf\x82 News", "news/GEN"),))
    tree.write("door32.sys", "\r\n".join(["2", str(board.fileno()), "38400", "Some BBS 1.0", "42", "JANE CALLER",
                                          "JC", "50", "30", "1", "1"]) + "\r\n")
    os.makedirs(tree.path("news"))
    for name in ("news/GEN.001", "news/GENG.001"):
        with open(tree.path(name), "wb") as out:
            out.write(ENTRY)
    with open(tree.path("news/GENNEWSG"), "wb") as out:
        out.write(art)
    door = start(tree, board.fileno(), arguments, environment)
    board.close()
    caller = Caller(caller_end, utf8)
    screens = {}
    try:
        for keys, wanted, name in steps:
            caller.sock.sendall(keys)
            caller.wait_for(wanted)
            if name:
                screens[name] = caller.cells()
        out, err = door.communicate(timeout=15)
        assert door.returncode == 0 and out == b"" and err == b"", (door.returncode, out, err)
    finally:
        caller.sock.close()
        if door.poll() is None:
            door.kill()
        tree.remove()
    return screens, caller.received


def row_text(cells, row):
    return "".join(cell[0] for cell in cells[row])


def check_the_same_screens():
    cp437, cp437_bytes = call([], {}, False)
    utf8, utf8_bytes = call(["--charset", "utf8"], {}, True)
    assert b"\xc9\xcd" in cp437_bytes and "╔═".encode() in utf8_bytes
    utf8_bytes.decode("utf-8")  # raises unless every byte the UTF-8 caller got is well-formed UTF-8
    for name in ("title", "entry", "art"):
        for row in range(25):
            assert cp437[name][row] == utf8[name][row], "%s, row %d:\n  cp437 %r\n  utf-8 %r" % (
                name, row + 1, row_text(cp437[name], row), row_text(utf8[name], row))
    # Not equal by both being blank: the frame, the blocks and the glyphs are there.
    title = "\n".join(row_text(utf8["title"], row) for row in range(25))
    assert "█▀▀▀" in title and "Noticor Door" in title, title
    entry = "\n".join(row_text(utf8["entry"], row) for row in range(25))
    assert "╔══" in entry and "║ Café « news » £5 ►" in entry, entry
    art = "\n".join(row_text(utf8["art"], row) for row in range(25))
    assert "█▓▒░" * 20 in art and "▄▀■ art ☺☻♥♦" in art and "┌─┐" in art, art
    assert "SAUCE" not in art and b"SAUCE" not in utf8_bytes and b"\x1bP" not in utf8_bytes
    # The clear before the title homed the cursor: the banner is gone and the picture starts on row 3.
    assert "Welcome" not in title and row_text(utf8["title"], 2).strip().startswith("█▀▀▀"), title
    # The art's clear too: its first row is the screen's first.
    assert row_text(utf8["art"], 0) == "█▓▒░" * 20, art


def check_the_environment_names_it_too():
    _, received = call([], {"NOTICOR_CHARSET": "utf8"}, True)
    assert "╔═".encode() in received and b"\xc9\xcd" not in received


MORE_PROMPT = b"]edisplay\x1b[0m "


def check_art_that_wraps_pauses_and_keeps_its_colours():
    """30 rows of art, 80 glyphs each and no line end, blue on white: the MORE prompt comes before the 24th row,
    and after it the art goes on blue on white, on both kinds of caller alike."""
    art = b"\x1b[0;34;47m" + b"".join(bytes([0x41 + row]) * 80 for row in range(30)) + b"\x1b[0m\r\n"
    steps = WHOLE_CALL[:6] + [(b"v\r", b"(Enter)=1? ", None), (b"v\r", MORE_PROMPT, "more"),
                              (b"y", b"To Continue\x1b[0m ", "after")] + WHOLE_CALL[8:]
    kept = [call(arguments, {}, utf8, art, steps)[0] for arguments, utf8 in (([], False), (["--charset", "utf8"], True))]
    assert kept[0]["more"] == kept[1]["more"] and kept[0]["after"] == kept[1]["after"]
    more = "\n".join(row_text(kept[1]["more"], row) for row in range(25))
    assert "W" * 80 in more and "X" not in more, more
    after = kept[1]["after"]
    rows = [row for row in range(25) if row_text(after, row) == "X" * 80]
    assert rows, "\n".join(row_text(after, row) for row in range(25))
    assert all(cell[1:3] == ("blue", "white") for cell in after[rows[0]]), after[rows[0]][:3]


def check_typed_characters_are_stored_in_code_page_437():
    """A UTF-8 caller adds an entry in a paste cut inside a character: the entry and the NEWS file hold
    code page 437, a character it has no byte for as "?"."""
    with socket.create_server(("127.0.0.1", 0)) as listener:
        caller = socket.create_connection(listener.getsockname())
        board, _ = listener.accept()
    tree = HostTree()
    tree.configuration(3)
    tree.write("door32.sys", "\r\n".join(["2", str(board.fileno()), "38400", "Some BBS 1.0", "42", "JANE CALLER",
                                          "JC", "50", "30", "1", "1"]) + "\r\n")
    os.makedirs(tree.path("news"))
    door = start(tree, board.fileno(), ["--charset", "utf8"], {})
    board.close()
    keys = ["1", "a", "1", "Prices", "", "Café ½ € — ╔═╗ 5 £ ok", "", "s", "qu"]
    paste = b" " + b"".join(key.encode() + b"\r\n" for key in keys) + b"\r\n"
    cut = paste.index("½".encode()) + 1
    try:
        Caller(caller, True).wait_for(b"To Continue\x1b[0m ")
        # Two sends, cut inside "½" (the port's own test makes certain of two reads).
        caller.sendall(paste[:cut])
        caller.sendall(paste[cut:])
        Caller(caller, True).wait_for(b"Returning to MY BOARD.\r\n")
        assert door.wait(timeout=15) == 0
        for name in ("news/GEN.001", "news/GENNEWS"):
            saved = tree.read(name)
            assert b"Caf\x82 \xab ? ? \xc9\xcd\xbb 5 \x9c ok" in saved, (name, saved)
            saved.decode("cp437")
            assert "é".encode() not in saved, (name, saved)
    finally:
        caller.close()
        if door.poll() is None:
            door.kill()
        tree.remove()


checks = Checks()
checks.run("a UTF-8 caller sees what a code page 437 caller sees: title, framed entry, art file",
           check_the_same_screens)
checks.run("NOTICOR_CHARSET=utf8 names the caller's character set", check_the_environment_names_it_too)
checks.run("art that wraps at column 80 pauses at MORE and keeps its colours after it",
           check_art_that_wraps_pauses_and_keeps_its_colours)
checks.run("a UTF-8 caller's typed characters are stored in code page 437", check_typed_characters_are_stored_in_code_page_437)
checks.finish()
