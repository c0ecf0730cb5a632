"""Adding news on the real program in local mode: a style 1 and a style 2
entry typed in the line editor (a wrapped line, a "." line, an edit, a
delete, an insert and a title change), both copies checked byte for byte,
the NEWS files built on leaving; then an entry imported from two files."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from door_harness import COMMAND_PROMPT, Checks, Door, HostTree, leave_without_building, pass_title  # noqa: E402
from caller_bytes import entry_copies as copies  # noqa: E402

binary = os.path.abspath(sys.argv[1])
STYLE_PROMPT = "(I)mport, (Q)uit, (Enter)=1? "
EDITOR_PROMPT = "(A), (C), (D), (E), (F), (H), (I), (L), (T), (S)? "
def cursor_line(door):
    return door.line(door.screen.cursor.y + 1).rstrip()


def answer(door, prompt, keys):
    """Waits until the cursor stands after prompt, types keys, and waits until the door has taken them."""
    prompt = prompt.rstrip()
    door.wait_until(lambda: cursor_line(door).endswith(prompt), "the prompt %r" % prompt)
    before = door.text()
    door.type(keys)
    door.wait_until(lambda: door.text() != before, "the answer to %r" % prompt)


def type_body(door, keys, last_prompt):
    """Types the body lines in one go and waits for the editor's prompt after them."""
    door.type(keys)
    door.wait_until(lambda: cursor_line(door).endswith(EDITOR_PROMPT.rstrip()) and last_prompt in door.text(),
                    "the editor's prompt after the body")


def cursor_text_above(door):
    return door.line(door.screen.cursor.y).rstrip()


def fill_field(door, guide, keys):
    """Waits for the field under the line showing guide (the cursor after its one blank), then types keys."""
    door.wait_until(lambda: cursor_line(door) == "" and guide in cursor_text_above(door), "the field under %r" % guide)
    before = door.text()
    door.type(keys)
    door.wait_until(lambda: door.text() != before, "the answer under %r" % guide)


def add_typed_entry(door, style, title, stamp=""):
    answer(door, COMMAND_PROMPT, "a\r")
    answer(door, STYLE_PROMPT, style + "\r")
    fill_field(door, "(-----", title + "\r")
    fill_field(door, "(00-00-00)", stamp + "\r")
    door.wait_for("Start typing news.")


def today():
    return time.strftime("%m-%d-%y")


def check_two_typed_entries_and_the_news_files():
    tree = HostTree()
    tree.configuration(2, host_directory="")
    tree.write("news/GEN.000", "Board news\r\n")
    tree.write("news/GENG.000", "\x1b[33mBoard news\r\n")
    door = Door(binary, ["noticor.cfg"], tree.directory)
    try:
        pass_title(door)
        door.type("1\r")
        door.wait_for(COMMAND_PROMPT)
        date = today()

        # Style 1: a wrapped line, a "." line, then delete, edit, insert and a new title.
        add_typed_entry(door, "1", "First try")
        wrapped = "w" * 59 + " " + "carriedword1"
        type_body(door, "Hello world\r" + wrapped + " end\r.\rto delete\r\r", " 6: ")
        assert " 3: carriedword1 end" in door.text(), door.text()
        answer(door, EDITOR_PROMPT, "d\r")
        answer(door, "to delete? ", "5\r")
        door.wait_for("Deleted line #5")
        answer(door, EDITOR_PROMPT, "e\r")
        answer(door, ") to edit? ", "1\r")
        door.wait_for(" 1: Hello world")
        answer(door, " 1:", "Hello there\r")
        answer(door, EDITOR_PROMPT, "i\r")
        answer(door, "what line (#)? ", "2\r")
        answer(door, EDITOR_PROMPT, "t\r")
        fill_field(door, "(First try ", "Style One News\r")
        fill_field(door, "(00-00-00)", "\r")
        answer(door, EDITOR_PROMPT, "l\r")
        door.wait_for("Exp Date: 00-00-00")
        assert "Title: Style One News" in door.text() and "News #: 1" in door.text(), door.text()
        answer(door, EDITOR_PROMPT, "s\r")
        door.wait_for("News #001 saved!")
        first = plain, graphics = copies(1, "00-00-00", date, "Style One News", ["Hello there", " ", "w" * 59, "carriedword1 end", " "])
        assert tree.read("news/GEN.001") == plain, tree.read("news/GEN.001")
        assert tree.read("news/GENG.001") == graphics, tree.read("news/GENG.001")

        # Style 2 with an expiration date.
        add_typed_entry(door, "2", "Second Entry", "12-31-99")
        type_body(door, "Line one of two\rLine two of two\r\r", " 3: ")
        answer(door, EDITOR_PROMPT, "s\r")
        door.wait_for("News #002 saved!")
        second = plain, graphics = copies(2, "12-31-99", date, "Second Entry", ["Line one of two", "Line two of two"])
        assert tree.read("news/GEN.002") == plain, tree.read("news/GEN.002")
        assert tree.read("news/GENG.002") == graphics, tree.read("news/GENG.002")

        # Leaving builds the NEWS files: the newest entry first.
        answer(door, COMMAND_PROMPT, "q\r")
        door.wait_for("Create NEWS File Now")
        door.type("\r")
        door.wait_for("(#), (Q)uit, Noticor Command? ")
        for copy, name in enumerate(("news/GENNEWS", "news/GENNEWSG")):
            news = tree.read(name)
            # Each entry's display lines whole, the newest first.
            shown = [entry[copy][entry[copy].index(b"\r\n") + 2:] for entry in (second, first)]
            assert news.index(b"Board news") < news.index(shown[0]) < news.index(shown[1]), news
        door.type("q\r")
        assert door.wait_exit() == 0
    finally:
        door.close()


def check_an_import_after_a_missing_name():
    tree = HostTree()
    tree.configuration(2, host_directory="")
    tree.write("news/GEN.001", "00-00-00\r\nold one\r\n")
    tree.write("news/GENG.001", "00-00-00\r\nold one G\r\n")
    tree.write("Import.txt", "Imported plain\r\nsecond line\r\n")
    tree.write("import.ans", "\x1b[31mImported colour\n")
    door = Door(binary, ["noticor.cfg"], tree.directory)
    try:
        pass_title(door)
        door.type("1\r")
        answer(door, COMMAND_PROMPT, "a\r")
        answer(door, STYLE_PROMPT, "i\r")
        answer(door, "Name of News to Import: ", "nothere.txt\r")
        door.wait_for("(nothere.txt Not Found)")
        answer(door, STYLE_PROMPT, "i\r")
        answer(door, " Enter ASCII Name of News to Import: ", "Import.txt\r")
        answer(door, " Enter  ANSI Name of News to Import: ", "IMPORT.ANS\r")
        fill_field(door, "(00-00-00)", "\r")
        door.wait_for("Files imported as News Entry #002")
        assert tree.read("news/GEN.002") == b"00-00-00\r\nImported plain\r\nsecond line\r\n"
        assert tree.read("news/GENG.002") == b"00-00-00\r\n\x1b[31mImported colour\r\n"
        # The viewer finds it as the next number.
        answer(door, COMMAND_PROMPT, "v\r")
        answer(door, "(Enter)=1? ", "2\r")
        door.wait_for("News #002 of 002")
        door.wait_for("Imported colour")
        answer(door, "(D)elete? ", "n\r")
        door.wait_for(COMMAND_PROMPT)
        leave_without_building(door)
    finally:
        door.close()


checks = Checks()
checks.run("a style 1 and a style 2 entry typed, saved and built into the NEWS files", check_two_typed_entries_and_the_news_files)
checks.run("an entry imported from two files after a missing name", check_an_import_after_a_missing_name)
checks.finish()
