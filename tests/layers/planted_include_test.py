"""The build holds the layers: a unit of a layer finds the headers of its own
layer and of the layers below, and a header of any higher layer is not found.

Each probe is compiled with the very command that the build uses for a unit
of that layer (from compile_commands.json), from that unit's folder, as if
the include were planted at the top of the unit.
    planted_include_test.py BUILD_DIR SOURCE_DIR
"""
import json
import os
import shlex
import subprocess
import sys

LAYERS = ["door/system", "door/console", "door/port", "door/session", "door/host", "app"]


def unit_command(commands, folder):
    """Returns the compile command (as a list) and directory of a unit in folder, without its output and input."""
    for entry in commands:
        if os.path.dirname(entry["file"]) == folder:
            words = shlex.split(entry["command"])
            kept, skip = [], False
            for word in words:
                if skip:
                    skip = False
                elif word in ("-o", "-c", "-MF", "-MT"):
                    skip = True
                elif word not in ("-MD", entry["file"]):
                    kept.append(word)
            return kept, entry["directory"]
    raise SystemExit("no unit of %s in compile_commands.json" % folder)


def compiles(command, directory, folder, header):
    """Returns (ok, message) for a unit of folder whose only line includes header."""
    probe = '#include "%s"\n' % header
    # -iquote of the unit's own folder: a quoted include is looked for there first, as in the unit itself.
    result = subprocess.run(command + ["-fsyntax-only", "-iquote", folder, "-x", "c++", "-"], input=probe,
                            cwd=directory, capture_output=True, text=True)
    return result.returncode == 0, result.stderr


def first_header(source, folder):
    names = sorted(name for name in os.listdir(os.path.join(source, folder)) if name.endswith(".h"))
    return folder + "/" + names[0]


def main():
    build, source = sys.argv[1], os.path.abspath(sys.argv[2])
    with open(os.path.join(build, "compile_commands.json")) as file:
        commands = json.load(file)
    failures = 0
    for rank, layer in enumerate(LAYERS):
        folder = os.path.join(source, layer)
        command, directory = unit_command(commands, folder)
        for other in LAYERS:
            header = first_header(source, other)
            ok, message = compiles(command, directory, folder, header)
            allowed = LAYERS.index(other) <= rank
            if allowed and not ok:
                print("FAIL: a unit of %s cannot include %s:\n%s" % (layer, header, message))
                failures += 1
            elif not allowed and (ok or "No such file" not in message):
                print("FAIL: a unit of %s includes %s from a higher layer without error%s"
                      % (layer, header, ":\n" + message if message else ""))
                failures += 1
    if failures == 0:
        print("every layer finds its own headers and those below, and no header above it")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
