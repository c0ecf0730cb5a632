"""The nightly run's web output end to end: noticor /DAILY:conf.cfg --web ... on
a real tree, its pages in headless Chromium, its feeds in feedparser.

A page's rendered rows must equal an independent terminal's (pyte) screen of
the same graphics NEWS file, and chosen cells must carry the SGR colours.
Hostile entries must add no element, attribute or link to any page or feed.
A conference with a password must appear nowhere in the web folder. Ids must
stay through a night that renumbers and re-dates entries.

The program reads the real clock, so stamps are 00-00-00 (never) and 01-01-00
(long past); posting dates lie in 2025."""
import calendar
import html.parser
import os
import subprocess
import sys
import time
import xml.etree.ElementTree as ElementTree

import feedparser
import pyte

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Browser  # noqa: E402
from caller_bytes import terminal_text  # noqa: E402
from door_harness import Checks, HostTree  # noqa: E402

binary = os.path.abspath(sys.argv[1])
ADDRESS = "https://bbs.example.org/news/"
ZONE = "XST-2"  # two hours east of UTC: the feed's offsets show

# The configured colours RED GREEN YELLOW WHITE CYAN as the configuration maps them.
C1, C2, C3, C4, C5 = (b"\x1b[31;1m", b"\x1b[32;1m", b"\x1b[33;1m", b"\x1b[37;1m", b"\x1b[36;1m")
HEAD = b"".join(line + b"\r\n" for line in
                [b".", b"Test Board", b"2", b"-", b"RED", b"GREEN", b"YELLOW", b"WHITE", b"CYAN", b"1", b"-"])
TL, TR, BL, BR, H, V, BRANCH_LEFT, BRANCH_RIGHT = b"\xda", b"\xbf", b"\xc0", b"\xd9", b"\xc4", b"\xb3", b"\xb4", b"\xc3"


def record(name, prefix, password=b""):
    return b"".join(line + b"\r\n" for line in [name, prefix, prefix + b".NWS", prefix + b"G.NWS", password])


def typed(style, stamp, date, title, body):
    """Returns the plain and graphics copies of a typed entry, laid out as the entry store defines them."""
    gap, box = 58 - len(title), len(title) + 2
    colour_date = C2 + date[0:2] + C3 + b"-" + C2 + date[3:5] + C3 + b"-" + C2 + date[6:8]
    if style == 1:
        plain = [b"     " + TL + H * 10 + TR + b" " * gap + TL + H * box + TR,
                 H * 5 + BRANCH_LEFT + b" " + date + b" " + BRANCH_RIGHT + H * gap + BRANCH_LEFT + b" " + title + b" " + V,
                 b"     " + BL + H * 10 + BR + b" " * gap + BL + H * box + BR] + [b"  " + line for line in body]
        graphics = [C1 + b"     " + TL + H * 10 + TR + b" " * gap + C1 + TL + H * box + TR,
                    C1 + H * 5 + BRANCH_LEFT + b" " + colour_date + C1 + b" " + BRANCH_RIGHT + H * gap + BRANCH_LEFT
                    + b" " + C5 + title + C1 + b" " + V,
                    C1 + b"     " + BL + H * 10 + BR + b" " * gap + BL + H * box + BR] + [C4 + b"  " + line for line in body]
    else:
        tab = len(title) + 12
        plain = [b"      " + TL + H * tab + TR,
                 b" " + TL + H * 4 + BRANCH_LEFT + b" " + title + b", " + date + b" " + BRANCH_RIGHT + H * gap + TR,
                 b" " + V + b"    " + BL + H * tab + BR + b" " * gap + V]
        plain += [b" " + V + b" " + line + b" " * (75 - len(line)) + V for line in body] + [b" " + BL + H * 76 + BR]
        graphics = [b"      " + C1 + TL + H * tab + TR,
                    C1 + b" " + TL + H * 4 + BRANCH_LEFT + b" " + C5 + title + b", " + colour_date + C1 + b" "
                    + BRANCH_RIGHT + H * gap + TR,
                    C1 + b" " + V + b"    " + C1 + BL + H * tab + BR + b" " * gap + V]
        graphics += [C1 + b" " + V + b" " + C4 + line + b" " * (75 - len(line)) + C1 + V for line in body]
        graphics += [C1 + b" " + BL + H * 76 + BR]
    return tuple(b"".join(line + b"\r\n" for line in [stamp] + lines) for lines in (plain, graphics))


# A header of the kind boards draw: a clear, bars on colour, blocks, blink, moves along the line.
ART = (b"\x1b[2J\x1b[1;1H\x1b[0;1;37;44m  \xfe NOTICOR NEWS \xfe  The Test Board\x1b[K\r\n"
       b"\x1b[0;34m\xdc\xdc\xdc\x1b[1;34m\xdb\xdb\xdb\x1b[0;36;44m\xb0\xb1\xb2\x1b[0;1;33m \xc9\xcd\xcd\xcd\xbb\x1b[6C"
       b"\x1b[5;35mHot off the wire!\x1b[0m\r\n"
       b"\x1b[0;31m\xdf\xdf\xdf\x1b[1;31m\xdb\x1b[0;41;30m dark on red \x1b[0m\x1b[10C\x1b[1;32m\xc8\xcd\xcd\xcd\xbc\x1b[0m\r\n"
       b"\x1b[0;1;30m\xc4\xc4\xc4\xc4\x1b[0;37m\xc4\xc4\xc4\xc4\x1b[1;37m\xc4\xc4\xc4\xc4\x1b[0m  \x01 \x02 \x03 \x04 \x05 \x06\r\n\r\n")

INJECTIONS = [
    b"<script>alert('x')</script>",
    b"\" onmouseover=\"alert(1)\" data-x='y' & &amp; &lt; &#60; &",
    b"</pre></main><a href=\"javascript:alert(1)\">click</a><pre>",
    b"javascript:alert(document.cookie)",
    b"\x1b[999999999C\x1b[;;;;m\x1b[?1049h\x1b[38;5;196m\x1b[6n\x1b[=3hstill text",
    b"\x1b]8;;javascript:alert(1)\x1b\\link\x1b]8;;\x1b\\ \x1b[31;1;5;7;8mhidden\x1b[0m",
    b"\xf3script\xf2 \xae\xaf \x11\x10 \x3cb\x3e",
    b"NUL\x00here \xff\x80\x9f \xc3 \xe2\x80 \x1a\x7f end",
]


def tree_files(tree, night):
    """Writes the configuration and entries of the given night (1 or 2)."""
    general = [typed(2 if n % 2 == 0 else 1, b"00-00-00", b"03-%02d-25" % (n + 9), b"News item %d" % n,
                     [b"Line one of item %d." % n, b"", b"And <the> last & line."]) for n in range(1, 5)]
    if night == 2:
        # Entry 1 expires, entry 3 is re-dated: the three others move down to 1-3.
        general[0] = tuple(copy.replace(b"00-00-00", b"01-01-00", 1) for copy in general[0])
        general[2] = tuple(copy.replace(b"00-00-00", b"12-31-99", 1) for copy in general[2])
    for n, (plain, graphics) in enumerate(general, 1):
        tree.write("news/GEN.%03d" % n, plain)
        tree.write("news/GENG.%03d" % n, graphics)
    tree.write("news/GEN.000", b"NOTICOR NEWS - The Test Board\r\n")
    tree.write("news/GENG.000", ART)
    tree.write("news/SYS.001", typed(1, b"00-00-00", b"03-02-25", b"Quiet-title", [b"Secret-body-words"])[0])
    tree.write("news/SYSG.001", typed(1, b"00-00-00", b"03-02-25", b"Quiet-title", [b"Secret-body-words"])[1])
    for n, text in enumerate(INJECTIONS, 1):
        tree.write("news/BAD.%03d" % n, b"00-00-00\r\n" + text + b"\r\n" + text + b"\r\n")
        tree.write("news/BADG.%03d" % n, b"00-00-00\r\n" + text + b"\r\n")
    plain, graphics = typed(2, b"00-00-00", b"03-20-25", b"<script>x</script>\"'&", [b"</pre><b>bold?</b>"])
    tree.write("news/BAD.%03d" % (len(INJECTIONS) + 1), plain)
    tree.write("news/BADG.%03d" % (len(INJECTIONS) + 1), graphics)


def configuration(hostile):
    text = HEAD + record(b"General News", b"news/GEN") + record(b"Sysop's Hideout", b"news/SYS", b"HUSH")
    if hostile:
        text += record(b"Hostile <img src=x onerror=alert(1)> & \"Co\"", b"news/BAD")
    return text


def run_night(tree, name):
    result = subprocess.run([binary, "/DAILY:" + name, "--web", "web", "--web-url", ADDRESS], cwd=tree.directory,
                            stdin=subprocess.DEVNULL, capture_output=True, timeout=60, env=dict(os.environ, TZ=ZONE))
    return result


# --- the independent reference: pyte, code page 437 by Python's codec -------------------------------

class PageScreen(pyte.HistoryScreen):
    """An 80x25 terminal that keeps what scrolls off; a clear starts a fresh screen below what was shown."""

    def __init__(self):
        super().__init__(80, 25, history=100000, ratio=0.5)
        self.shown = []

    def page_rows(self):
        rows = [[line[x] for x in range(80)] for line in self.history.top]
        rows += [[self.buffer[y][x] for x in range(80)] for y in range(25)]
        while rows and all(cell.data == " " and cell.bg == "default" for cell in rows[-1]):
            rows.pop()
        return self.shown + rows

    def erase_in_display(self, how=0, *args, **kwargs):
        if how == 2:
            self.shown = self.page_rows()
            self.history.top.clear()
            super().erase_in_display(how, *args, **kwargs)
            self.cursor_position()  # a DOS console homes the cursor on a clear
        else:
            super().erase_in_display(how, *args, **kwargs)


def reference_screen(data):
    screen = PageScreen()
    pyte.Stream(screen).feed(terminal_text(data))
    return screen.page_rows()


def row_texts(rows):
    texts = ["".join(cell.data for cell in row).rstrip(" ") for row in rows]
    while texts and texts[-1] == "":
        texts.pop()
    return texts


VGA = ["#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
       "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff"]
PYTE_COLOURS = {"black": 0, "blue": 1, "green": 2, "cyan": 3, "red": 4, "magenta": 5, "brown": 6, "white": 7}


def rgb(index):
    value = VGA[index]
    return "rgb(%d, %d, %d)" % (int(value[1:3], 16), int(value[3:5], 16), int(value[5:7], 16))


def expected_colours(cell):
    """Returns the computed colour and background that an SGR cell of pyte's should show: bold is bright."""
    front = PYTE_COLOURS.get(cell.fg, 7) + (8 if cell.bold else 0)
    back = PYTE_COLOURS.get(cell.bg, 0)
    if cell.reverse:
        front, back = back + (8 if cell.bold else 0), front & 7
    return [rgb(front), rgb(back)]


def find_cell(rows, wanted):
    for y, row in enumerate(rows):
        for x, cell in enumerate(row):
            if wanted(cell):
                return y, x
    raise AssertionError("no such cell")


# --- the markup the pages and feeds may hold ----------------------------------------------------------

MARKUP_SCRIPT = """(() => {
    const screen = document.querySelector('pre.screen');
    return [...document.querySelectorAll('*')].map(e => [e.tagName.toLowerCase(),
        [...e.attributes].map(a => a.name).sort(), screen !== null && screen.contains(e) && e !== screen,
        e.getAttribute('class') || '', e.getAttribute('href') || e.getAttribute('src') || '']);
})()"""


def page_markup(tab):
    """Returns the page's elements outside the screen (tag, attributes, link) in order, and the screen's spans."""
    outside, inside = [], []
    for tag, attributes, in_screen, classes, link in tab.evaluate(MARKUP_SCRIPT):
        (inside if in_screen else outside).append((tag, tuple(attributes), classes if in_screen else link))
    return outside, inside


def screen_spans_are_plain(inside):
    allowed = {"f%d" % n for n in range(16)} | {"b%d" % n for n in range(8)} | {"blink"}
    return all(tag == "span" and attributes == ("class",) and set(classes.split()) <= allowed
               for tag, attributes, classes in inside)


def feed_markup(path):
    """Returns the feed's (tag, attribute names) set, the hrefs it links to, and the tags in each entry's HTML."""
    root = ElementTree.parse(path).getroot()
    shapes, links, content_tags = set(), set(), []
    for element in root.iter():
        shapes.add((element.tag, tuple(sorted(element.attrib))))
        if "href" in element.attrib:
            links.add(element.attrib["href"])
        if element.tag.endswith("content"):
            tags = []

            class Tags(html.parser.HTMLParser):
                def handle_starttag(self, tag, attrs):
                    tags.append(("<", tag, tuple(attrs)))

                def handle_endtag(self, tag):
                    tags.append(("</", tag))

                def handle_comment(self, data):
                    tags.append(("<!--",))

            parser = Tags()
            parser.feed(element.text or "")
            parser.close()
            content_tags.append(tags)
    return shapes, links, content_tags


def utc(year, month, day):
    """Returns midnight of the date in ZONE as feedparser gives it: a UTC struct."""
    return tuple(time.gmtime(calendar.timegm((year, month, day, 0, 0, 0)) - 2 * 3600)[:6])


checks = Checks()
with HostTree() as tree, Browser() as browser:
    web = tree.path("web")

    # A night with only clean conferences first: its markup is the template.
    tree_files(tree, 1)
    tree.write("clean.cfg", configuration(hostile=False))
    result = run_night(tree, "clean.cfg")
    checks.expect("clean night exit code 0", result.returncode == 0, lambda: result.stdout + result.stderr)
    template_page = page_markup(browser.open(os.path.join(web, "general-news.html")))
    template_index = page_markup(browser.open(os.path.join(web, "index.html")))
    template_feed = feed_markup(os.path.join(web, "general-news.atom"))

    tree.write("conf.cfg", configuration(hostile=True))
    result = run_night(tree, "conf.cfg")
    checks.expect("exit code 0", result.returncode == 0, lambda: result.stdout + result.stderr)
    checks.expect("console lines", result.stdout.count(b"Creating Web Pages... Done!\n") == 2
                  and b"Creating Web Index... Done!\nEnd of Noticor Daily Event!\n" in result.stdout,
                  lambda: result.stdout)
    names = sorted(os.listdir(web))
    slug_bad = "hostile-img-src-x-onerror-alert-1-co"
    checks.expect("web folder", names == sorted(["index.html", "noticor.css", "general-news.html", "general-news.atom",
                                                 slug_bad + ".html", slug_bad + ".atom"]), repr(names))

    # The page in the browser against pyte's screen of the same NEWS file.
    tab = browser.open(os.path.join(web, "general-news.html"))
    reference = reference_screen(tree.read("news/GENG.NWS"))
    rows = [row.rstrip(" ") for row in tab.screen_rows()]
    while rows and rows[-1] == "":
        rows.pop()
    wanted = row_texts(reference)
    checks.expect("rendered rows equal the terminal's", rows == wanted,
                  lambda: "\n".join("%3d %r\n    %r" % (n, a, b) for n, (a, b) in
                                    enumerate(zip(rows + [""] * 99, wanted + [""] * 99)) if a != b)[:3000])
    checks.expect("the art header comes first, the clear its start", rows[:1] == ["  ■ NOTICOR NEWS ■  The Test Board"],
                  repr(rows[:2]))
    checks.expect("both styles shown", any("┤ News item 4, 03-13-25 ├" in row for row in rows)
                  and any("┤ 03-12-25 ├" in row and "┤ News item 3 │" in row for row in rows), repr(rows))

    # Chosen cells: the bar on blue, blocks, blink, dark on red, each frame part of an entry.
    cells = {
        "bar on blue": find_cell(reference, lambda c: c.data == "N" and c.bg == "blue"),
        "bar's erased tail on blue": (0, 60),
        "dark blue block": find_cell(reference, lambda c: c.data == "▄"),
        "bright blue block": find_cell(reference, lambda c: c.data == "█" and c.fg == "blue"),
        "blinking magenta": find_cell(reference, lambda c: c.data == "H" and c.fg == "magenta"),
        "dark on red": find_cell(reference, lambda c: c.data == "k" and c.bg == "red"),
        "dark grey line": find_cell(reference, lambda c: c.data == "─" and c.fg == "black"),
        "smiley glyph": find_cell(reference, lambda c: c.data == "☺"),
        "frame in red": find_cell(reference, lambda c: c.data == "┤"),
        "date digit in green": find_cell(reference, lambda c: c.data == "1" and c.fg == "green"),
        "date dash in yellow": find_cell(reference, lambda c: c.data == "-" and c.fg == "brown"),
        "title in cyan": find_cell(reference, lambda c: c.data == "N" and c.fg == "cyan"),
        "body in white": find_cell(reference, lambda c: c.data == "L" and c.fg == "white" and c.bold),
    }
    shown = tab.cell_colours(list(cells.values()))
    for (what, (y, x)), colours in zip(cells.items(), shown):
        expected = expected_colours(reference[y][x])
        checks.expect("colour of %s" % what, colours is not None and colours[:2] == expected,
                      "row %d column %d: %r, expected %r" % (y, x, colours, expected))
    moving = browser.open(os.path.join(web, "general-news.html"), reduced_motion=False)
    blink = moving.cell_colours([cells["blinking magenta"], cells["title in cyan"]])
    checks.expect("blink moves, the rest holds still", blink[0][2] == "noticor-blink" and blink[1][2] == "none",
                  repr(blink))

    # Hostile entries and a hostile name add no markup to the page, the index or the feed.
    for name, template in ((slug_bad + ".html", template_page), ("index.html", template_index)):
        outside, inside = page_markup(browser.open(os.path.join(web, name)))
        template_outside = template[0]
        if name == "index.html":
            # One more conference: one more feed link in the head and one more row.
            allowed = set(template_outside)
            allowed |= {(tag, attributes, link.replace("general-news", slug_bad)) for tag, attributes, link in allowed}
            checks.expect("index markup as its template's", set(outside) <= allowed,
                          lambda: repr(sorted(set(outside) - allowed)))
        else:
            adjusted = [(tag, attributes, link.replace("general-news", slug_bad)) for tag, attributes, link in
                        template_outside]
            checks.expect("page markup as its template's", outside == adjusted,
                          lambda: repr([pair for pair in zip(outside, adjusted) if pair[0] != pair[1]]))
        checks.expect("%s: the screen holds only colour spans" % name, screen_spans_are_plain(inside),
                      lambda: repr([cell for cell in inside if cell[0] != "span"]))
    hostile_rows = browser.open(os.path.join(web, slug_bad + ".html")).screen_rows()
    for text in ("<script>alert('x')</script>", "</pre></main><a href=\"javascript:alert(1)\">click</a><pre>",
                 "8;;javascript:alert(1)link", "≤script≥ «» ◄► <b>", "NULhere"):
        checks.expect("shown as text: %s" % text, any(text in row for row in hostile_rows), repr(hostile_rows))
    shapes, links, contents = feed_markup(os.path.join(web, slug_bad + ".atom"))
    checks.expect("feed elements as the template's", shapes <= template_feed[0], repr(shapes - template_feed[0]))
    checks.expect("feed links only to its own files",
                  links == {ADDRESS + slug_bad + ".atom", ADDRESS + slug_bad + ".html"}, repr(links))
    checks.expect("feed bodies hold only their <pre>",
                  all(tags == [("<", "pre", ()), ("</", "pre")] for tags in contents), repr(contents))

    # The feeds in a real feed parser.
    general = feedparser.parse(os.path.join(web, "general-news.atom"))
    checks.expect("general feed parses cleanly", not general.bozo, repr(general.get("bozo_exception")))
    checks.expect("feed title", general.feed.title == "General News", repr(general.feed.get("title")))
    titles = [entry.title for entry in general.entries]
    checks.expect("entries newest first", titles == ["News item 4", "News item 3", "News item 2", "News item 1"],
                  repr(titles))
    published = [tuple(entry.published_parsed[:6]) for entry in general.entries]
    checks.expect("posting dates with the local offset", published == [utc(2025, 3, 13), utc(2025, 3, 12),
                                                                       utc(2025, 3, 11), utc(2025, 3, 10)],
                  repr(published))
    checks.expect("feed updated is the newest entry",
                  tuple(general.feed.updated_parsed[:6]) == utc(2025, 3, 13), repr(general.feed.get("updated")))
    ids = [entry.id for entry in general.entries]
    checks.expect("ids are distinct name-based UUIDs",
                  len(set(ids)) == 4 and all(i.startswith("urn:uuid:") and i[23] == "5" for i in ids), repr(ids))
    checks.expect("body is the plain copy as HTML", "And &lt;the&gt; last &amp; line." in general.entries[0].content[0].value,
                  repr(general.entries[0].content[0].value))
    hostile = feedparser.parse(os.path.join(web, slug_bad + ".atom"))
    checks.expect("hostile feed parses cleanly", not hostile.bozo and len(hostile.entries) == len(INJECTIONS) + 1,
                  repr(hostile.get("bozo_exception")))
    checks.expect("a hostile title is text", hostile.entries[0].title == "<script>x</script>\"'&",
                  repr(hostile.entries[0].title))

    # The conference with a password: nowhere, in no form.
    for name in os.listdir(web):
        data = tree.read("web/" + name)
        for secret in (b"Hideout", b"hideout", b"Quiet-title", b"Secret-body-words", b"HUSH", b"news/SYS"):
            checks.expect("%s does not hold %s" % (name, secret.decode()), secret not in data)

    # A night that expires entry 1 and re-dates entry 3: the others keep their ids.
    tree_files(tree, 2)
    result = run_night(tree, "conf.cfg")
    checks.expect("second night exit code 0", result.returncode == 0, lambda: result.stdout + result.stderr)
    later = feedparser.parse(os.path.join(web, "general-news.atom"))
    checks.expect("second night parses cleanly", not later.bozo)
    checks.expect("renumbered entries keep their ids", [entry.id for entry in later.entries] == ids[:3],
                  lambda: repr([entry.id for entry in later.entries]) + " vs " + repr(ids))
    checks.expect("and their order", [entry.title for entry in later.entries] == titles[:3])

checks.finish()
