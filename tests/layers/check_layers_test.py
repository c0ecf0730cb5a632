"""scripts/check-layers on small trees planted with each fault it is to find,
and on trees without one.
    check_layers_test.py SOURCE_DIR
"""
import os
import subprocess
import sys
import tempfile

# A tree that breaks no rule: two system units, a console unit on them, a test through a fixture.
CLEAN = {
    "door/system/clock.h": '#include "door/system/numbers.h"\n',
    "door/system/clock.cpp": '#include "door/system/clock.h"\n#include <cstdio>\n',
    "door/system/numbers.h": "",
    "door/console/screen.h": '#include "door/system/clock.h"\n',
    "door/console/screen.cpp": '#include "screen.h"\n#include "generated/version.h"\n',
    "tests/console_fixture.h": '#include "door/console/screen.h"\n',
    "tests/screen_test.cpp": '#include "tests/console_fixture.h"\n',
    "tests/several_units_test.cpp": '#include "app/menu.h"\n',
    "app/menu.h": '#include "door/console/screen.h"\n',
}

CASES = [
    # name, files changed on top of CLEAN (None removes one), what the output must hold ("" for a pass)
    ("a clean tree", {}, ""),
    ("an include from a higher layer", {"door/system/numbers.h": '#include "door/console/screen.h"\n'},
     "door/system/numbers.h includes door/console/screen.h from a higher layer"),
    ("a cycle between two units through a source",
     {"door/console/keyboard.h": '#include "door/console/screen.h"\n',
      "door/console/screen.cpp": '#include "door/console/screen.h"\n#include "door/console/keyboard.h"\n',
      "door/console/screen.h": '#include "door/console/keyboard.h"\n'},
     "include cycle among door/console/keyboard, door/console/screen"),
    ("a cycle of three units",
     {"door/system/numbers.h": '#include "door/system/os_io.h"\n',
      "door/system/os_io.h": '#include "door/system/clock.h"\n'},
     "include cycle among door/system/clock, door/system/numbers, door/system/os_io"),
    ("a path with ..", {"door/console/screen.cpp": '#include "../system/clock.h"\n'},
     "door/console/screen.cpp includes ../system/clock.h: name a unit from the source root"),
    ("a test that reaches above its unit through a fixture",
     {"tests/console_fixture.h": '#include "door/console/screen.h"\n#include "app/menu.h"\n'},
     "tests/screen_test.cpp, a test of door/console/screen.h, includes app/menu.h through tests/console_fixture.h"),
    ("a cycle between two units of the top layer",
     {"app/menu.h": '#include "app/board.h"\n', "app/board.h": '#include "app/menu.h"\n'},
     "include cycle among app/board, app/menu"),
]

# The same trees checked with a list of cycles being untangled planted in the
# script: name, the list, files changed on top of CLEAN, what the output must hold.
UNTANGLING = ["app/board app/menu"]
UNTANGLING_CASES = [
    ("a cycle being untangled", UNTANGLING,
     {"app/menu.h": '#include "app/board.h"\n', "app/board.h": '#include "app/menu.h"\n'}, ""),
    ("a cycle being untangled that reaches another unit", UNTANGLING,
     {"app/menu.h": '#include "app/board.h"\n', "app/board.h": '#include "app/news.h"\n',
      "app/news.h": '#include "app/menu.h"\n'},
     "include cycle among app/board, app/menu, app/news"),
    ("a cycle being untangled that is gone", UNTANGLING, {"app/board.h": ""},
     "no cycle is left among app/board, app/menu: drop it from CYCLES_BEING_UNTANGLED"),
    ("a cycle being untangled whose units this tree lacks", ["app/ledger app/journal"], {}, ""),
]

# Runs the script as a program, with its list of cycles being untangled replaced by the one given.
WITH_UNTANGLING = """
import importlib.machinery, importlib.util, sys
script, root, untangling = sys.argv[1], sys.argv[2], sys.argv[3:]
loader = importlib.machinery.SourceFileLoader("check_layers", script)
checker = importlib.util.module_from_spec(importlib.util.spec_from_loader("check_layers", loader))
loader.exec_module(checker)
checker.CYCLES_BEING_UNTANGLED = untangling
sys.argv = [script, root]
sys.exit(checker.main())
"""


def run(script, files, untangling=None):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            if text is None:
                continue
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as file:
                file.write(text)
        command = [script, root]
        if untangling is not None:
            command = [sys.executable, "-c", WITH_UNTANGLING, script, root] + untangling
        result = subprocess.run(command, capture_output=True, text=True)
        return result.returncode, result.stdout + result.stderr


def main():
    script = os.path.join(sys.argv[1], "scripts", "check-layers")
    failures = 0
    cases = [(name, None, changes, expected) for name, changes, expected in CASES] + UNTANGLING_CASES
    for name, untangling, changes, expected in cases:
        code, output = run(script, {**CLEAN, **changes}, untangling)
        if expected == "":
            ok = code == 0 and output == ""
        else:
            ok = code == 1 and expected in output
        if not ok:
            print("FAIL: %s: exit %d, output:\n%s" % (name, code, output))
            failures += 1
    if failures == 0:
        print("check-layers finds each planted fault and passes the clean trees (%d cases)" % len(cases))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
