"""The menus on the real program at a pty console: the title screen, the
conference list with a password, the command menu, the viewer with its
delete and renumbering, the build question, and a NEWS file page by page."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from door_harness import (  # noqa: E402
    COMMAND_PROMPT, CONFERENCE_PROMPT, TITLE_PAUSE, Checks, Door, HostTree, leave_without_building, pass_title)

binary = os.path.abspath(sys.argv[1])
MORE = "MORE - [Y]es, [N]o, [C]ontinous, [R]edisplay"


def entry(stamp, *lines):
    return "\r\n".join((stamp,) + lines) + "\r\n"


def sample_tree():
    tree = HostTree()
    tree.configuration(2, host_directory="", conferences=(("Open News", "news/OPEN"), ("Closed News", "news/SHUT", "KEY")))
    for n in (1, 2, 3):
        tree.write("news/SHUT.%03d" % n, entry("00-00-00", "closed entry %d" % n))
        tree.write("news/SHUTG.%03d" % n, entry("00-00-00", "closed graphics %d" % n))
    return tree


def check_local_session():
    tree = sample_tree()
    door = Door(binary, ["noticor.cfg"], tree.directory)
    try:
        door.wait_for(TITLE_PAUSE)
        assert "PCBoard/Gap" in door.text() and "Noticor Door" in door.text() and "Version 3.20" in door.text()
        door.type("\x1b")  # ESC does not go on
        door.settle(0.2)
        assert "Conference Name" not in door.text()
        door.type(" ")
        door.wait_for(CONFERENCE_PROMPT)
        assert "  2   CLOSED NEWS <Password>" in door.text(), door.text()
        # A wrong password, then the right one in lower case; neither is ever shown.
        door.type("2\r")
        door.wait_for("Password ")
        door.type("nope\r")
        door.wait_for("Incorrect Password!")
        door.type("key\r")
        door.wait_for(COMMAND_PROMPT)
        assert "(Closed News)" in door.text()
        assert b"nope" not in door.output.lower() and b"key\r" not in door.output.lower()
        # View from entry 2, delete it, see entry 3 still numbered 3.
        door.type("v\r")
        door.wait_for("(Enter)=1?")
        door.type("2\r")
        door.wait_for("News #002 of 003")
        assert "closed graphics 2" in door.text(), door.text()
        door.type("d\r")
        door.wait_for("Delete (Enter)=yes?")
        door.type("\r")
        door.wait_for("News Deleted!")
        door.type(" ")
        door.wait_for("News #003 of 003")
        door.type("\r")
        door.wait_for(COMMAND_PROMPT)
        # Back in the menu the entries were renumbered.
        assert not os.path.exists(tree.path("news/SHUT.003"))
        assert tree.read("news/SHUT.002") == entry("00-00-00", "closed entry 3").encode()
        # Q asks to build; Enter builds, then the conference list again.
        door.type("q\r")
        door.wait_for("Create NEWS File Now")
        door.type("\r")
        door.wait_for(CONFERENCE_PROMPT)
        news = tree.read("news/SHUTNEWS")
        assert news.index(b"closed entry 3") < news.index(b"closed entry 1"), news
        door.type("q\r")
        assert door.wait_exit() == 0
        door.wait_for("Returning to MY BOARD.")
    finally:
        door.close()


def check_more_prompt_for_a_caller_with_a_page_length():
    # GAP with COM0: a caller record with page length 23 and graphics, everything shown locally.
    tree = HostTree()
    tree.configuration(0, conferences=(("Open News", "news/OPEN"),))
    tree.gapbbs_cnf()
    tree.write("DUMMY.LOK", "")
    tree.door_sys()
    tree.write("news/OPEN.001", entry("00-00-00", "one"))
    tree.write("news/OPENNEWSG", "".join("news line %d\r\n" % n for n in range(1, 61)))
    door = Door(binary, ["noticor.cfg"], tree.directory)
    try:
        pass_title(door)
        door.type("1\r")
        door.wait_for(COMMAND_PROMPT)
        door.type("v\r")
        door.wait_for("(Enter)=1?")
        door.type("v\r")
        door.wait_for(MORE)
        door.settle(0.1)
        text = door.text()
        assert "news line 23" in text and "news line 24" not in text, text
        door.type("y")
        door.wait_until(lambda: "news line 46" in door.text() and MORE in door.text(), "the second MORE prompt")
        assert "news line 47" not in door.text()
        door.type("n")
        door.wait_for("Press [Any Key] To Continue")
        assert "news line 47" not in door.text()
        door.type(" ")
        door.wait_for(COMMAND_PROMPT)
        leave_without_building(door)
    finally:
        door.close()


checks = Checks()
checks.run("a local session: title, password, view, delete, renumber, build, quit", check_local_session)
checks.run("a NEWS file page by page with the MORE prompt", check_more_prompt_for_a_caller_with_a_page_length)
checks.finish()
