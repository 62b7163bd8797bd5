"""Files of the door's user, changed by someone else: root's --repair and a member of the door's
group keep owner, group and mode; a door that cannot write its directory says which file, as
which user, and whose the directory is. Ids without names serve (root makes the files theirs)."""

import os
import stat
import subprocess

import pytest

import harness
from session_helpers import ANSWER_SIZE, DOOR_SYS, answer_record, booth_record, user_record

OWNER, MEMBER, STRANGER = 47201, 47202, 47203
GROUP, MEMBER_OWN = 47210, 47211

pytestmark = pytest.mark.skipif(os.geteuid() != 0, reason="needs root to act as other users")


def as_user(uid, gid, groups=()):
    """setpriv's arguments for running as uid with primary gid and supplementary groups."""
    return ["setpriv", f"--reuid={uid}", f"--regid={gid}",
            f"--groups={','.join(map(str, groups))}" if groups else "--clear-groups"]


def reachable(path):
    """Lets other users through every directory above path (test directories are private)."""
    for parent in [path, *path.parents]:
        mode = parent.stat().st_mode
        if not mode & stat.S_IXOTH:
            os.chmod(parent, stat.S_IMODE(mode) | stat.S_IXOTH)


def damaged_database(d):
    files = {
        "VADEVOZ.IDX": booth_record("Lunch", "What shall we eat?", slot=1) +
        booth_record("Broken", "Where is my answer?", slot=9),
        "VADEVOZ.ASR": answer_record(["Pizza", "Soup"], [1, 2]),
        "VADEVOZ.USR": user_record("Ann Lee", "", {1: 1, 2: 1}),
        "VADEVOZ.CMT": b"\x01\x02\x03",
    }
    for name, data in files.items():
        (d / name).write_bytes(data)
        os.chown(d / name, OWNER, GROUP)
        os.chmod(d / name, 0o664)
    return files


def owners(d, names):
    return {n: (os.stat(d / n).st_uid, os.stat(d / n).st_gid, stat.S_IMODE(os.stat(d / n).st_mode))
            for n in names}


@pytest.mark.parametrize("who", ["root", "group member"])
def test_a_repair_keeps_owner_group_and_mode(tmp_path, who):
    d = tmp_path / "door"
    d.mkdir()
    reachable(d)
    os.chown(d, OWNER, GROUP)
    os.chmod(d, 0o2775)  # the door's group may write the directory
    files = damaged_database(d)
    before = owners(d, files)
    tool = str(harness.build_dir() / "zavvote-db")
    cmd = [tool, "--repair", str(d)]
    if who != "root":
        cmd = as_user(MEMBER, MEMBER_OWN, [GROUP]) + cmd
    r = subprocess.run(cmd, capture_output=True, timeout=60)
    assert r.returncode == 0, r
    assert owners(d, files) == before
    assert (d / "VADEVOZ.IDX").read_bytes() != files["VADEVOZ.IDX"], "repaired"
    assert len((d / "VADEVOZ.ASR").read_bytes()) == ANSWER_SIZE
    assert subprocess.run([tool, "--check", str(d)], capture_output=True).returncode == 0
    assert not [p.name for p in d.iterdir() if p.name.endswith((".NEW", ".JNL"))]


def test_a_door_that_cannot_write_its_directory_names_file_user_and_owner(door):
    d = door(caller=True, start=False, files={"DOOR.SYS": DOOR_SYS})
    reachable(d.dir)
    for p in d.dir.iterdir():
        if not p.is_symlink():
            os.chmod(p, 0o644)
    os.chmod(d.dir, 0o755)  # root's, as a sysop who made it as root leaves it
    wrapper = d.dir.parent / "zavvote-as-stranger"
    wrapper.write_text("#!/bin/sh\nexec " + " ".join(as_user(STRANGER, STRANGER)) +
                       f' "{d.link}" "$@"\n')
    wrapper.chmod(0o755)
    d.link = wrapper
    d.start()
    d.wait_for("Runtime Error (5): File access denied", side="caller")
    assert d.wait_exit() == 0
    line = d.stderr_text()
    assert "run-time error 5 (File access denied)" in line, line
    assert f"on {d.dir}/INUSE.FLG" in line, line
    assert f"the door runs as user uid {STRANGER}" in line, line
    assert f"its directory {d.dir}/ is owned by root, group root, mode 0755" in line, line
    assert "not logged (the log cannot be written)" in line, line
    assert str(d.dir) not in d.caller_bytes.decode("cp437"), "no server path to the caller"
