"""The bytes a remote caller receives for the door's fixed screens, written out
from their descriptions rather than taken from the program, in both modes.

Each screen is a regular expression over bytes (the title's logo rows are free
within their glyph set); use expect() to match what a caller received."""
import re

ESC = b"\x1b"
YELLOW, RED, GREEN = b"\x1b[0;1;33m", b"\x1b[0;1;31m", b"\x1b[0;1;32m"
BLUE, MAGENTA, CYAN, WHITE = b"\x1b[0;1;34m", b"\x1b[0;1;35m", b"\x1b[0;1;36m", b"\x1b[0;1;37m"
CRLF = b"\r\n"
VERSION = b"3.20"
LOGO_GLYPHS = b"\xb6\xb7\xba\xbd\xc0\xc2\xc4\xc7\xd0\xd2\xd3\xd6 "


def lit(data):
    """A literal piece of a pattern."""
    return re.escape(data)


def colour(graphics, code):
    return code if graphics else b""


def clear(graphics):
    return b"\x1b[2J\x1b[H" if graphics else b"\x0c"


def forward(count):
    return b"\x1b[%dC" % count


def centred(text):
    """text preceded by (80 - len) / 2 blanks, halves to the even neighbour."""
    return b" " * round((80 - len(text)) / 2) + text


def title_screen(graphics):
    """The title screen's picture and its version line, each line ended."""
    side, inner = b"\xdb", 58
    logo = b"[" + re.escape(LOGO_GLYPHS) + b"]{50}"
    first, second = b"PCBoard/Gap", b"Noticor Door"
    firsts = (24, 23)
    seconds = ((inner - len(second)) // 2, inner - len(second) - (inner - len(second)) // 2)
    if not graphics:
        indent = b" " * 11

        def row(inside):
            return lit(indent + side) + inside + lit(side + CRLF)
        empty = row(lit(b" " * inner))
        lines = [row(lit(b"\xdf" * inner)), empty]
        lines += [row(lit(b" " * 4) + logo + lit(b" " * 4))] * 3
        lines += [empty, row(lit(b" " * firsts[0] + first + b" " * firsts[1])),
                  row(lit(b" " * seconds[0] + second + b" " * seconds[1])), empty, empty,
                  row(lit(b"\xdc" * inner))]
    else:
        start = forward(11)

        def row(inside):
            return lit(start + side) + inside + lit(side + CRLF)
        empty = row(lit(forward(inner)))

        def text_row(blanks, text):
            return row(lit(forward(blanks[0]) + b"\x1b[32m" + text + forward(blanks[1]) + b"\x1b[33m"))
        lines = [lit(b"\x1b[39m" + start + YELLOW + side + b"\xdf" * inner + side + CRLF), empty]
        lines += [row(lit(b"\x1b[36m" + b" " * 4) + logo + lit(b" " * 4 + b"\x1b[33m"))] * 3
        lines += [empty, text_row(firsts, first), text_row(seconds, second), empty, empty, row(lit(b"\xdc" * inner))]
    version = lit(CRLF + colour(graphics, RED) + centred(b"Version " + VERSION) + CRLF + CRLF)
    return b"".join(lines) + version


def press_any_key(graphics):
    if graphics:
        return b"\x1b[1;33;40mPress [\x1b[31mAny Key\x1b[33m] To Continue\x1b[0m "
    return b"Press [Any Key] To Continue "


def more_prompt(graphics):
    if graphics:
        return (b"\x1b[1;31;40mMORE - \x1b[33m[\x1b[31mY\x1b[33m]es, [\x1b[31mN\x1b[33m]o, [\x1b[31mC\x1b[33m]ontinous, "
                b"[\x1b[31mR\x1b[33m]edisplay\x1b[0m ")
    return b"MORE - [Y]es, [N]o, [C]ontinous, [R]edisplay "


def erase_prompt(graphics, width):
    """Taking a prompt of width columns away again, then yellow."""
    if graphics:
        return b"\x1b[%dD\x1b[K" % width + YELLOW
    return b"\b \b" * width


def opening(graphics):
    """From the door's start to the title screen's pause: the start-up's clear, then the title's."""
    return lit(clear(graphics) * 2 + CRLF * 2) + title_screen(graphics) + lit(CRLF * 2 + press_any_key(graphics))


def conference_menu(graphics, names, minutes):
    """After the title's key: the pause taken away, the screen cleared twice (the start's and the menu's),
    the list and the prompt, up to the white of the reply. names: (name, has password) in order."""
    out = erase_prompt(graphics, 28) + clear(graphics) + clear(graphics)
    out += colour(graphics, YELLOW) + b" (#)  Conference Name" + CRLF
    out += colour(graphics, YELLOW) + b" ---  " + b"-" * 40 + CRLF
    for number, (name, protected) in enumerate(names, 1):
        out += colour(graphics, GREEN) + b"  " + str(number).ljust(2).encode() + b"  " + name.strip().upper()
        if protected:
            out += colour(graphics, RED) + b" <Password>"
        out += CRLF
    out += CRLF + conference_prompt(graphics, minutes) + colour(graphics, WHITE)
    return lit(out)


def conference_prompt(graphics, minutes):
    return (colour(graphics, YELLOW) + b"(" + colour(graphics, RED) + b"%d min left" % minutes +
            colour(graphics, YELLOW) + b") " + colour(graphics, MAGENTA) + b"(#), (Q)uit, " +
            colour(graphics, CYAN) + b"Noticor Command? ")


def command_summary(graphics):
    """The summary box as the "?" command and a chosen conference show it (leading newline included)."""
    top, bottom = b"\xda" + b"\xc4" * 72 + b"\xbf", b"\xc0" + b"\xc4" * 72 + b"\xd9"
    rows = [b"     (A)dd News, (H)elp, (G)raphics Toggle, (P)age Sysop, (R)enumber    ",
            b"            (V)iew/Delete News, (Q)uit to Menu, (QU)it to BBS           "]
    if not graphics:
        return lit(CRLF + b"   " + top + CRLF + b"".join(b"   \xb3" + row + b"\xb3" + CRLF for row in rows) +
                   b"   " + bottom + CRLF)
    # The inside's colours are left to the picture; the frame, its colour and the words are fixed.
    start = lit(forward(3) + CYAN)
    inside = b"(?:" + lit(ESC) + rb"\[[0-9;]*[mC]|[ -~])+"
    return (lit(CRLF + b"\x1b[39m") + start + lit(top + CRLF) +
            (start + lit(b"\xb3") + inside + lit(CYAN + b"\xb3" + CRLF)) * 2 + start + lit(bottom + CRLF))


def command_menu(graphics, conference, minutes):
    """The command menu's leading newline, title line and prompt, up to the reply."""
    out = CRLF + colour(graphics, WHITE) + b"(" + conference + b")" + CRLF
    out += (colour(graphics, YELLOW) + b"(" + colour(graphics, RED) + b"%d min left" % minutes +
            colour(graphics, YELLOW) + b") " + colour(graphics, CYAN) + b"(" + colour(graphics, BLUE) + b"?" +
            colour(graphics, CYAN) + b")=Help, " + colour(graphics, GREEN) + b"Noticor Command? " +
            colour(graphics, WHITE) + colour(graphics, WHITE))
    return lit(out)


def build_question(graphics):
    return lit(colour(graphics, CYAN) + b"Create NEWS File Now (" + colour(graphics, BLUE) + b"Enter" +
               colour(graphics, CYAN) + b")=yes? ")


def farewell(graphics, bbs=b"MY BOARD"):
    return lit(colour(graphics, YELLOW) + CRLF * 2 + b"Returning to " + bbs + b"." + CRLF)


# The configuration's colours 1-5: CYAN, YELLOW, RED, WHITE, GREEN.
C1, C2, C3, C4, C5 = (b"\x1b[%d;1m" % n for n in (36, 33, 31, 37, 32))
TL, TR, BL, BR, H, V, BRANCH_LEFT, BRANCH_RIGHT = (bytes([c]) for c in (0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3, 0xB4, 0xC3))


def entry_copies(style, stamp, date, title, body):
    """Returns the plain and the graphics copy of a typed entry, drawn from the layout tables."""
    stamp, date, title = stamp.encode(), date.encode(), title.encode()
    body = [line.encode() for line in body]
    gap, length = 58 - len(title), len(title)
    pieces = lambda colours: (date if not colours else
                              C2 + date[0:2] + C3 + b"-" + C2 + date[3:5] + C3 + b"-" + C2 + date[6:8])
    result = []
    for colours in (False, True):
        c1, c4, c5 = (C1, C4, C5) if colours else (b"", b"", b"")
        if style == 1:
            lines = [c1 + b"     " + TL + H * 10 + TR + b" " * gap + c1 + TL + H * (length + 2) + TR,
                     c1 + H * 5 + BRANCH_LEFT + b" " + pieces(colours) + c1 + b" " + BRANCH_RIGHT + H * gap +
                     BRANCH_LEFT + b" " + c5 + title + c1 + b" " + V,
                     c1 + b"     " + BL + H * 10 + BR + b" " * gap + BL + H * (length + 2) + BR]
            lines += [c4 + b"  " + line for line in body]
        else:
            lines = [b"      " + c1 + TL + H * (length + 12) + TR,
                     c1 + b" " + TL + H * 4 + BRANCH_LEFT + b" " + c5 + title + b", " + pieces(colours) + c1 + b" " +
                     BRANCH_RIGHT + H * gap + TR,
                     c1 + b" " + V + b"    " + c1 + BL + H * (length + 12) + BR + b" " * gap + V]
            lines += [c1 + b" " + V + b" " + c4 + line + b" " * (75 - len(line)) + c1 + V for line in body]
            lines.append(c1 + b" " + BL + H * 76 + BR)
        result.append(b"".join(line + b"\r\n" for line in [stamp] + lines))
    return result


def expect(pattern, received, what):
    """Fails unless received is exactly what pattern describes."""
    if not re.fullmatch(pattern, received, re.DOTALL):
        raise AssertionError("%s: got %r" % (what, received))


# What a code page 437 terminal shows for the control range; it acts on BEL,
# BS, TAB, LF, CR and ESC instead, and shows nothing for NUL.
CONTROL_GLYPHS = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
ACTED_ON = {7, 8, 9, 10, 13, 27}  # bell, backspace, tab, line feed, return, escape


def terminal_text(data):
    """Returns the bytes as the text a CP437 terminal draws: controls it acts on stay, other control bytes are glyphs."""
    out = []
    for byte in data:
        if byte == 0:
            continue
        if byte in ACTED_ON:
            out.append(chr(byte))
        elif byte < 32:
            out.append(CONTROL_GLYPHS[byte])
        elif byte == 127:
            out.append("\u2302")
        else:
            out.append(bytes([byte]).decode("cp437"))
    return "".join(out)
