"""The nightly run end to end: noticor /DAILY:conf.cfg on a real directory tree.

The program reads the real clock here, so the stamps are chosen to hold for
any date of this century: 01-01-00 has passed, 12-31-99 has not."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from door_harness import Checks, Door, HostTree, run_command  # noqa: E402

binary = os.path.abspath(sys.argv[1])


def entry(stamp, *lines):
    return b"".join(line + b"\r\n" for line in (stamp,) + lines)


HEAD = b"".join(line + b"\r\n" for line in
                [b".", b"Test Board", b"2", b"-", b"RED", b"GREEN", b"YELLOW", b"WHITE", b"CYAN", b"1", b"-"])


def record(name, prefix, plain, graphics):
    return b"".join(line + b"\r\n" for line in [name, prefix, plain, graphics, b""])


DONE = b"Check Expiration Dates & Renumbering... Done!\nCreating News File... Done!\n\n"

checks = Checks()
with HostTree() as tree:
    def daily(configuration):
        return run_command(binary, [configuration], tree.directory)

    # Names as a DOS sysop writes them; the files on disk are in lower case.
    tree.write("conf.cfg",
               HEAD + record(b"Main Board News", b"NEWS\\MAIN", b"NEWS\\NEWS.TXT", b"NEWS\\NEWSG.TXT").replace(b"\\", b"/")
               + record(b"  Empty Conference", b"news/empty/EMPTY", b"news/empty/NEWS", b"news/empty/NEWSG"))
    tree.write("news/main.000", b"*** Main Board ***\r\n")
    tree.write("news/maing.000", b"\x1b[1;33m*** Main Board ***\r\n")
    stamps = {1: b"00-00-00", 2: b"01-01-00", 3: b"12-31-99", 4: b"01-01-00", 5: b"00-00-00"}
    for n, stamp in stamps.items():
        tree.write("news/main.%03d" % n, entry(stamp, b"plain %d" % n))
        tree.write("news/maing.%03d" % n, entry(stamp, b"\x1b[32mgraphics %d" % n))
        tree.set_mtime("news/main.%03d" % n, 2020, 6, n, 9, 0, 0)
    tree.set_mtime("news/main.005", 2020, 6, 15, 14, 30, 16)
    tree.write("news/empty/NEWS", b"stale\r\n")
    tree.write("news/empty/NEWSG", b"stale\r\n")

    result = daily("/daily:conf.cfg")
    checks.expect("exit code 0", result.returncode == 0, "got %d" % result.returncode)
    checks.expect("console lines", result.stdout == b"Noticor Version #3.20\n\nDaily Maintenance Routines\n\n"
                  + b"Main Board News\n" + DONE + b"  Empty Conference\n" + DONE + b"End of Noticor Daily Event!\n",
                  repr(result.stdout))

    # Entries 2 and 4 expired; 3 and 5 moved down to 2 and 3, both copies,
    # under the names as the configuration spells them. The lock file stays.
    listed = sorted(os.listdir(tree.path("news")))
    checks.expect("entry files", listed == ["MAIN.002", "MAIN.003", "MAIN.LCK", "MAING.002", "MAING.003", "NEWS.TXT", "NEWSG.TXT",
                                            "empty", "main.000", "main.001", "maing.000", "maing.001"], repr(listed))
    checks.expect("entry 3 became 2", tree.read("news/MAIN.002") == entry(b"12-31-99", b"plain 3"))
    checks.expect("entry 5 became 3", tree.read("news/MAING.003") == entry(b"00-00-00", b"\x1b[32mgraphics 5"))

    # NEWS files: header, then newest first, without stamps.
    checks.expect("plain NEWS file", tree.read("news/NEWS.TXT") ==
                  b"*** Main Board ***\r\nplain 5\r\nplain 3\r\nplain 1\r\n")
    checks.expect("graphics NEWS file", tree.read("news/NEWSG.TXT") ==
                  b"\x1b[1;33m*** Main Board ***\r\n\x1b[32mgraphics 5\r\n\x1b[32mgraphics 3\r\n\x1b[32mgraphics 1\r\n")
    # Dated like the newest entry, which was written before today.
    for name in ("NEWS.TXT", "NEWSG.TXT"):
        when = tree.mtime("news/" + name)
        checks.expect("%s dated like the newest entry" % name, when == (2020, 6, 15, 14, 30, 16), repr(when))
    # No entries and no header: no NEWS files, only the conference's lock file.
    checks.expect("empty conference lost its NEWS files", os.listdir(tree.path("news/empty")) == ["EMPTY.LCK"])

    # A second run finds nothing more to do and builds the same files.
    before = tree.read("news/NEWS.TXT")
    result = daily("/DAILY:  conf.cfg  ")
    checks.expect("second run", result.returncode == 0 and tree.read("news/NEWS.TXT") == before,
                  "exit code %d" % result.returncode)

    # The scheduler learns of a failed night from the exit code.
    result = daily("/DAILY:missing.cfg")
    checks.expect("missing configuration", result.returncode == 1 and result.stdout == b"File (missing.cfg) missing!\n\n",
                  "%d %r" % (result.returncode, result.stdout))
    tree.write("lost.cfg", HEAD + record(b"Lost", b"news/MAIN", b"gone/NEWS.TXT", b"news/LOSTG.TXT"))
    result = daily("/DAILY:lost.cfg")
    checks.expect("unwritable NEWS file", result.returncode == 1
                  and b"Cannot create NEWS file gone/NEWS.TXT" in result.stdout
                  and result.stdout.endswith(b"End of Noticor Daily Event!\n"),
                  "%d %r" % (result.returncode, result.stdout))

    # NEWS files linked into the host's display folder: rebuilt where the
    # links point, with their permissions, and the links stay.
    tree.write("display/NEWS.TXT", b"old\r\n")
    os.chmod(tree.path("display/NEWS.TXT"), 0o664)
    os.symlink("../display/NEWS.TXT", tree.path("news/LINKED"))
    os.symlink(tree.path("display/NEWSG.TXT"), tree.path("news/LINKEDG"))
    tree.write("linked.cfg",
               HEAD + record(b"Linked", b"news/MAIN", b"news/LINKED", b"news/LINKEDG")[:-2])  # password line left out
    old_mask = os.umask(0o077)
    try:
        result = daily("/DAILY:linked.cfg")
    finally:
        os.umask(old_mask)
    checks.expect("linked run", result.returncode == 0 and b"Linked\n" + DONE in result.stdout, repr(result.stdout))
    checks.expect("the links stay links",
                  os.path.islink(tree.path("news/LINKED")) and os.path.islink(tree.path("news/LINKEDG")))
    checks.expect("rebuilt through the link", tree.read("display/NEWS.TXT") == tree.read("news/NEWS.TXT"))
    checks.expect("mode kept through the link", os.stat(tree.path("display/NEWS.TXT")).st_mode & 0o777 == 0o664)
    checks.expect("a link to nothing gets its file", os.path.exists(tree.path("display/NEWSG.TXT")))

    # On a terminal the lines come in colour and the colour is switched off again.
    with Door(binary, ["/DAILY:conf.cfg"], tree.directory) as door:
        code = door.wait_exit(timeout=60)
        shown = door.output
    checks.expect("terminal run exit code", code == 0, "got %d" % code)
    checks.expect("yellow heading", b"\x1b[0;1;33;40mNoticor Version #3.20\x1b[0m" in shown, repr(shown[:80]))
    checks.expect("conference name in light red", b"\x1b[0;1;31;40mMain Board News\x1b[0m" in shown, repr(shown))
    checks.expect("colour ends", shown.rstrip(b"\r\n").endswith(b"\x1b[0;1;36;40mEnd of Noticor Daily Event!\x1b[0m"),
                  repr(shown[-80:]))

checks.finish()
