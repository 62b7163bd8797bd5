"""Which drop file the door reads when a BBS leaves more than one in the drop directory: the one
written last, whatever its kind and whatever the order of the others' ages; the log names the
ones left unread."""

import itertools
import os
import time

import pytest

from session_helpers import DOOR_SYS, config, log_text, wait_for_menu

# Three callers, one per kind of drop file; each a different person at a different level.
DORINFO = "\r\n".join(["BBS", "SYSOP", "NAME", "COM1", "19200 BAUD,N,8,1", "0", "MALLORY",
                       "STALE", "CITY", "1", "255", "60"]) + "\r\n"
DOOR32 = "\r\n".join(["0", "-1", "38400", "Test BBS", "7", "Jane Doe", "Sparrow", "30", "60",
                      "1", "1"]) + "\r\n"
KINDS = {"DOOR.SYS": (DOOR_SYS, "Mary Jones"),
         "DORINFO1.DEF": (DORINFO, "Mallory Stale"),
         "door32.sys": (DOOR32, "Jane Doe")}


@pytest.mark.parametrize("ages", list(itertools.permutations([5, 600, 86400])),
                         ids=lambda a: "-".join(map(str, a)))
def test_the_newest_drop_file_decides(door, ages):
    d = door(start=False, caller=True,
             files={name: text for name, (text, _) in KINDS.items()}
             | {"VADEVOZ.CFG": config()})
    now = time.time()
    for name, age in zip(KINDS, ages):
        os.utime(d.dir / name, (now - age, now - age))
    newest = min(zip(ages, KINDS))[1]
    d.start()
    wait_for_menu(d, "caller")
    caller = KINDS[newest][1]
    log = " ".join(log_text(d).split())
    assert f"{caller} entered ZAV-Vote." in log
    others = [name for name in KINDS if name != newest]
    # Long entries wrap onto indented lines, anywhere: compare without the blanks.
    packed = "".join(log.split())
    named = [f"Dropfile{newest}read;otherdropfilesignored:{','.join(order)}."
             for order in itertools.permutations(others)]
    assert sum(packed.count(line) for line in named) == 1, log
    for name in others:
        assert f"{KINDS[name][1]} entered" not in log
    # The caller the menu greets is the one of the newest file.
    assert d.caller.contains(caller) or d.console.contains(caller)
