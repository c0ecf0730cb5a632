"""The nightly run end to end: noticor /DAILY:conf.cfg on a real directory tree.

The program reads the real clock here, so the stamps are chosen to hold for
any date of this century: 01-01-00 has passed, 12-31-99 has not."""
import os
import pty
import subprocess
import sys
import tempfile
import time

BINARY = os.path.abspath(sys.argv[1])
failures = []
passed = 0


def check(condition, what):
    global passed
    if condition:
        passed += 1
    else:
        failures.append(what)
        print("FAIL:", what)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def set_mtime(path, year, month, day, hour, minute, second):
    stamp = time.mktime((year, month, day, hour, minute, second, 0, 0, -1))
    os.utime(path, (stamp, stamp))


def entry(stamp, *lines):
    return b"".join(line + b"\r\n" for line in (stamp,) + lines)


HEAD = b"".join(line + b"\r\n" for line in
                [b".", b"Test Board", b"2", b"-", b"RED", b"GREEN", b"YELLOW", b"WHITE", b"CYAN", b"1", b"-"])


def record(name, prefix, plain, graphics):
    return b"".join(line + b"\r\n" for line in [name, prefix, plain, graphics, b""])


def run(tree, argument):
    return subprocess.run([BINARY, argument], cwd=tree, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=60)


with tempfile.TemporaryDirectory() as tree:
    # Names as a DOS sysop writes them; the files on disk are in lower case.
    write(os.path.join(tree, "conf.cfg"),
          HEAD + record(b"Main Board News", b"NEWS\\MAIN", b"NEWS\\NEWS.TXT", b"NEWS\\NEWSG.TXT").replace(b"\\", b"/")
          + record(b"  Empty Conference", b"news/empty/EMPTY", b"news/empty/NEWS", b"news/empty/NEWSG"))
    news = os.path.join(tree, "news")
    write(os.path.join(news, "main.000"), b"*** Main Board ***\r\n")
    write(os.path.join(news, "maing.000"), b"\x1b[1;33m*** Main Board ***\r\n")
    stamps = {1: b"00-00-00", 2: b"01-01-00", 3: b"12-31-99", 4: b"01-01-00", 5: b"00-00-00"}
    for n, stamp in stamps.items():
        write(os.path.join(news, "main.%03d" % n), entry(stamp, b"plain %d" % n))
        write(os.path.join(news, "maing.%03d" % n), entry(stamp, b"\x1b[32mgraphics %d" % n))
        set_mtime(os.path.join(news, "main.%03d" % n), 2020, 6, n, 9, 0, 0)
    set_mtime(os.path.join(news, "main.005"), 2020, 6, 15, 14, 30, 16)
    write(os.path.join(news, "empty", "NEWS"), b"stale\r\n")
    write(os.path.join(news, "empty", "NEWSG"), b"stale\r\n")

    done = b"Check Expiration Dates & Renumbering... Done!\nCreating News File... Done!\n\n"
    result = run(tree, "/daily:conf.cfg")
    check(result.returncode == 0, "exit code 0, got %d" % result.returncode)
    check(result.stdout == b"Noticor Version #3.20\n\nDaily Maintenance Routines\n\n"
          + b"Main Board News\n" + done + b"  Empty Conference\n" + done + b"End of Noticor Daily Event!\n",
          "console lines: %r" % result.stdout)

    # Entries 2 and 4 expired; 3 and 5 moved down to 2 and 3, both copies,
    # under the names as the configuration spells them.
    check(sorted(os.listdir(news)) == ["MAIN.002", "MAIN.003", "MAING.002", "MAING.003", "NEWS.TXT", "NEWSG.TXT",
                                       "empty", "main.000", "main.001", "maing.000", "maing.001"],
          "entry files: %r" % sorted(os.listdir(news)))
    check(read(os.path.join(news, "MAIN.002")) == entry(b"12-31-99", b"plain 3"), "entry 3 became 2")
    check(read(os.path.join(news, "MAING.003")) == entry(b"00-00-00", b"\x1b[32mgraphics 5"), "entry 5 became 3")

    # NEWS files: header, then newest first, without stamps.
    check(read(os.path.join(news, "NEWS.TXT")) ==
          b"*** Main Board ***\r\nplain 5\r\nplain 3\r\nplain 1\r\n", "plain NEWS file")
    check(read(os.path.join(news, "NEWSG.TXT")) ==
          b"\x1b[1;33m*** Main Board ***\r\n\x1b[32mgraphics 5\r\n\x1b[32mgraphics 3\r\n\x1b[32mgraphics 1\r\n",
          "graphics NEWS file")
    # Dated like the newest entry, which was written before today.
    for name in ("NEWS.TXT", "NEWSG.TXT"):
        when = time.localtime(os.stat(os.path.join(news, name)).st_mtime)[:6]
        check(when == (2020, 6, 15, 14, 30, 16), "%s dated %r" % (name, when))
    # No entries and no header: no NEWS files.
    check(os.listdir(os.path.join(news, "empty")) == [], "empty conference lost its NEWS files")

    # A second run finds nothing more to do and builds the same files.
    before = read(os.path.join(news, "NEWS.TXT"))
    result = run(tree, "/DAILY:  conf.cfg  ")
    check(result.returncode == 0 and read(os.path.join(news, "NEWS.TXT")) == before, "second run")

    # The scheduler learns of a failed night from the exit code.
    result = run(tree, "/DAILY:missing.cfg")
    check(result.returncode == 1 and result.stdout == b"File (missing.cfg) missing!\n\n",
          "missing configuration: %d %r" % (result.returncode, result.stdout))
    write(os.path.join(tree, "lost.cfg"),
          HEAD + record(b"Lost", b"news/MAIN", b"gone/NEWS.TXT", b"news/LOSTG.TXT"))
    result = run(tree, "/DAILY:lost.cfg")
    check(result.returncode == 1 and b"Cannot create NEWS file gone/NEWS.TXT" in result.stdout
          and result.stdout.endswith(b"End of Noticor Daily Event!\n"),
          "unwritable NEWS file: %d %r" % (result.returncode, result.stdout))

    # NEWS files linked into the host's display folder: rebuilt where the
    # links point, with their permissions, and the links stay.
    display = os.path.join(tree, "display")
    write(os.path.join(display, "NEWS.TXT"), b"old\r\n")
    os.chmod(os.path.join(display, "NEWS.TXT"), 0o664)
    os.symlink("../display/NEWS.TXT", os.path.join(news, "LINKED"))
    os.symlink(os.path.join(display, "NEWSG.TXT"), os.path.join(news, "LINKEDG"))
    write(os.path.join(tree, "linked.cfg"),
          HEAD + record(b"Linked", b"news/MAIN", b"news/LINKED", b"news/LINKEDG")[:-2])  # password line left out
    old_mask = os.umask(0o077)
    result = run(tree, "/DAILY:linked.cfg")
    os.umask(old_mask)
    check(result.returncode == 0 and b"Linked\n" + done in result.stdout, "linked run: %r" % result.stdout)
    check(os.path.islink(os.path.join(news, "LINKED")) and os.path.islink(os.path.join(news, "LINKEDG")),
          "the links stay links")
    check(read(os.path.join(display, "NEWS.TXT")) == read(os.path.join(news, "NEWS.TXT")),
          "rebuilt through the link")
    check(os.stat(os.path.join(display, "NEWS.TXT")).st_mode & 0o777 == 0o664, "mode kept through the link")
    check(os.path.exists(os.path.join(display, "NEWSG.TXT")), "a link to nothing gets its file")

    # On a terminal the lines come in colour and the colour is switched off again.
    pid, master = pty.fork()
    if pid == 0:
        os.chdir(tree)
        os.execv(BINARY, [BINARY, "/DAILY:conf.cfg"])
    shown = b""
    while True:
        try:
            chunk = os.read(master, 4096)
        except OSError:
            break
        if not chunk:
            break
        shown += chunk
    _, status = os.waitpid(pid, 0)
    os.close(master)
    check(os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0, "terminal run exit code")
    check(b"\x1b[0;1;33;40mNoticor Version #3.20\x1b[0m" in shown, "yellow heading: %r" % shown[:80])
    check(b"\x1b[0;1;31;40mMain Board News\x1b[0m" in shown, "conference name in light red")
    check(shown.rstrip(b"\r\n").endswith(b"\x1b[0;1;36;40mEnd of Noticor Daily Event!\x1b[0m"), "colour ends")

print("%d passed, %d failed" % (passed, len(failures)))
sys.exit(1 if failures else 0)
