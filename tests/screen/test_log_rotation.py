"""The README's logrotate recipe beside a running door: the log is renamed while a session
runs, and the session's next entry makes a new log (with its banner) instead of writing into
the rotated one."""

import grp
import os
import pwd
import shutil
import subprocess

import pytest

import harness
from session_helpers import config, wait_for_menu


def test_the_shipped_logrotate_example_rotates_under_a_running_session(door, tmp_path):
    if shutil.which("logrotate") is None:
        pytest.skip("logrotate is not installed")
    d = door(args=["/L"], files={"VADEVOZ.CFG": config()})
    wait_for_menu(d)
    log = d.dir / "VADEVOZ.LOG"
    assert "entered ZAV-Vote." in log.read_bytes().decode("cp437")

    # The example as a sysop adapts it: their door directory and their BBS user.
    example = (harness.REPO / "door" / "examples" / "zavvote.logrotate").read_text()
    assert "/opt/zavvote/VADEVOZ.LOG {" in example and "su bbs bbs" in example
    user = pwd.getpwuid(os.getuid()).pw_name
    group = grp.getgrgid(os.getgid()).gr_name
    conf = tmp_path / "zavvote.logrotate"
    conf.write_text(example.replace("/opt/zavvote", str(d.dir))
                    .replace("su bbs bbs", f"su {user} {group}"))
    r = subprocess.run(["logrotate", "-f", "-s", str(tmp_path / "state"), str(conf)],
                       capture_output=True, text=True, timeout=60)
    assert r.returncode == 0, r.stderr
    rotated = d.dir / "VADEVOZ.LOG.1"
    assert rotated.exists() and not log.exists()

    d.type("7")  # leave the door: the exit entry goes to a new log
    d.wait_for("Do You Really Want To Leave?")
    d.key("enter")
    d.wait_exit()
    fresh = log.read_bytes().decode("cp437")
    assert "ZAV-Vote Log File was created on" in fresh.splitlines()[0], fresh
    assert "exited ZAV-Vote." in fresh, fresh
    old = rotated.read_bytes().decode("cp437")
    assert "entered ZAV-Vote." in old and "exited ZAV-Vote." not in old, old
