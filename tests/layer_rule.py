#!/usr/bin/env python3
"""Checks the layer rule of src/ (HACKING.md, "Layout and layers"):

    main -> menus -> booths -> votedb -> door -> {config, comm} -> localscreen -> platform

A file includes its own layer's headers and those of the layers below it only (config may use
localscreen; comm uses only platform); src/zavvote.cpp sits above them all. Outside
src/platform/ a file includes no header but the project's own and the C++ standard library's:
every OS header goes through a small file of the platform layer.

    layer_rule.py SRC_DIR      lists every broken include; exit status 1 if there is one
    layer_rule.py --self-test  checks the checker against a table of cases
"""

import re
import sys
from pathlib import Path

# What each layer may include besides itself.
BELOW = {
    "platform": set(),
    "localscreen": {"platform"},
    "comm": {"platform"},
    "config": {"localscreen", "platform"},
    "door": {"config", "comm", "localscreen", "platform"},
}
BELOW["votedb"] = BELOW["door"] | {"door"}
BELOW["booths"] = BELOW["votedb"] | {"votedb"}
BELOW["menus"] = BELOW["booths"] | {"booths"}
BELOW["main"] = BELOW["menus"] | {"menus"}
TOP = BELOW["main"] | {"main"}  # src/zavvote.cpp

# The C++ standard library's headers (C++20), the C ones in their <cxxx> form included.
STANDARD = set("""
algorithm any array atomic barrier bit bitset charconv chrono codecvt compare complex concepts
condition_variable coroutine deque exception execution filesystem format forward_list fstream
functional future initializer_list iomanip ios iosfwd iostream istream iterator latch limits
list locale map memory memory_resource mutex new numbers numeric optional ostream queue random
ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span sstream
stack stdexcept stop_token streambuf string string_view syncstream system_error thread tuple
type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant vector
version
cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp csignal cstdarg
cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype
""".split())

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of(rel):
    """The layer of a path relative to src/: its first directory, or None for src/*.cpp."""
    parts = Path(rel).parts
    return parts[0] if len(parts) > 1 else None


def check_include(rel, kind, name):
    """The fault of one include line of the file src/<rel>, or None if it keeps the rule."""
    layer = layer_of(rel)
    if kind == "<":
        if layer == "platform" or name in STANDARD:
            return None
        return f"<{name}> outside src/platform/ (an OS or foreign header)"
    target = name.split("/")[0] if "/" in name else None
    allowed = TOP if layer is None else BELOW.get(layer, set()) | {layer}
    if target is None or target not in TOP:
        return f'"{name}" is no layer\'s header (write "<layer>/<file>.h")'
    if target not in allowed:
        return f'"{name}": {layer or "zavvote.cpp"} may not use {target}'
    return None


def check_tree(src):
    faults = []
    src = Path(src)
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".cpp", ".h", ".in") or not path.is_file():
            continue
        rel = path.relative_to(src).as_posix()
        if layer_of(rel) is not None and layer_of(rel) not in TOP:
            faults.append(f"{rel}: {layer_of(rel)}/ is no layer of the rule")
            continue
        for n, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            m = INCLUDE.match(line)
            if m:
                fault = check_include(rel, m.group(1), m.group(2))
                if fault:
                    faults.append(f"src/{rel}:{n}: {fault}")
    return faults


# (file under src/, include kind, header, keeps the rule)
CASES = [
    ("door/output.cpp", '"', "door/output.h", True),
    ("door/output.cpp", '"', "config/settings.h", True),
    ("door/output.cpp", '"', "comm/port_switch.h", True),
    ("door/output.cpp", '"', "votedb/vote_db.h", False),      # one layer up
    ("votedb/prompts.cpp", '"', "main/session.h", False),      # several layers up
    ("comm/fossil.cpp", '"', "localscreen/console.h", False),  # comm uses only platform
    ("comm/fossil.cpp", '"', "platform/poll.h", True),
    ("config/drop_files.cpp", '"', "localscreen/local_screen.h", True),
    ("config/drop_files.cpp", '"', "comm/uart.h", False),      # siblings, not below
    ("localscreen/video.cpp", '"', "config/settings.h", False),
    ("platform/files.cpp", '"', "localscreen/video.h", False),
    ("main/session.cpp", '"', "menus/boxes.h", True),
    ("menus/boxes.cpp", '"', "main/main_menu.h", False),
    ("zavvote.cpp", '"', "main/session.h", True),
    ("door/output.cpp", '"', "output.h", False),               # not named by its layer
    ("door/output.cpp", '"', "tests/fake.h", False),
    ("platform/poll.cpp", "<", "poll.h", True),
    ("platform/poll.cpp", "<", "sys/ioctl.h", True),
    ("door/output.cpp", "<", "unistd.h", False),
    ("comm/uart.cpp", "<", "termios.h", False),
    ("votedb/journal.cpp", "<", "sys/stat.h", False),
    ("main/session.cpp", "<", "signal.h", False),
    ("zavvote.cpp", "<", "fcntl.h", False),
    ("door/output.cpp", "<", "string_view", True),
    ("door/output.cpp", "<", "cerrno", True),
]


def self_test():
    wrong = [(f, k, h, ok) for f, k, h, ok in CASES if (check_include(f, k, h) is None) != ok]
    for f, k, h, ok in wrong:
        print(f"self-test: {f} including {k}{h}{'>' if k == '<' else k} should {'pass' if ok else 'fail'}")
    # And a whole file: the line number and the include's forms (spaces, a comment after).
    import tempfile
    with tempfile.TemporaryDirectory() as d:
        f = Path(d) / "booths" / "x.cpp"
        f.parent.mkdir()
        f.write_text('#include "booths/x.h"\n\n#  include "menus/boxes.h" // up\n'
                     '// #include "main/session.h" is only mentioned here\n'
                     '#include <sys/types.h>\n')
        got = check_tree(d)
        want = ["src/booths/x.cpp:3:", "src/booths/x.cpp:5:"]
        if [g.split(" ")[0] for g in got] != want:
            print(f"self-test: a file's faults: {got}, expected lines 3 and 5")
            wrong.append(f)
    return not wrong


def main(argv):
    if argv[1:] == ["--self-test"]:
        return 0 if self_test() else 1
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    faults = check_tree(argv[1])
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) break the layer rule (HACKING.md, Layout and layers)")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
