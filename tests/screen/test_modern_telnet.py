"""A real telnet client: Debian's telnet inside tmux, connected through socat to the door, which
gets the raw TCP connection as its standard streams (/T) and talks UTF-8 to it (/U). The screen
is read with tmux capture-pane and the keys are typed into tmux, as a caller would."""

import os
import re
import select
import shutil
import subprocess
import time

import pytest

import harness
from session_helpers import MENU_BORDER, config

pytestmark = pytest.mark.skipif(
    not all(shutil.which(t) for t in ("socat", "telnet", "tmux")),
    reason="socat, telnet and tmux are needed")

DOOR32_STDIO = "\r\n".join(["0", "-1", "38400", "Test BBS", "7", "Jane Doe", "Sparrow", "30",
                            "60", "1", "1"]) + "\r\n"


class Tmux:
    """A tmux server of its own, running one window of 80 x 25. Its socket lives in the test's
    own directory, so nothing of it stays behind in tmux's directory under /tmp."""

    def __init__(self, socket):
        self.socket = str(socket)
        self.env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        self.env.pop("TMUX", None)

    def run(self, *args, check=True):
        return subprocess.run(["tmux", "-S", self.socket, "-f", "/dev/null", *args], env=self.env,
                              capture_output=True, text=True, check=check)

    def start(self, command):
        self.run("new-session", "-d", "-x", "80", "-y", "25", command)

    def screen(self):
        r = self.run("capture-pane", "-p", "-t", "0", check=False)
        return r.stdout.split("\n") if r.returncode == 0 else []

    def keys(self, *keys):
        self.run("send-keys", "-t", "0", *keys)

    def wait(self, predicate, what, timeout=harness.DEFAULT_TIMEOUT):
        deadline = time.monotonic() + timeout
        while True:
            lines = self.screen()
            if predicate(lines):
                return lines
            if time.monotonic() > deadline:
                raise AssertionError(f"timed out waiting for {what}\n" + "\n".join(lines))
            time.sleep(0.05)  # polling tmux, not a pause the test depends on

    def wait_text(self, text, timeout=harness.DEFAULT_TIMEOUT):
        return self.wait(lambda lines: any(text in line for line in lines), repr(text), timeout)

    def kill(self):
        self.run("kill-server", check=False)


def start_socat(directory, args):
    """socat listening on a free loopback port; each connection runs the door on it."""
    proc = subprocess.Popen(
        ["socat", "-d", "-d", "TCP-LISTEN:0,bind=127.0.0.1,reuseaddr",
         "EXEC:./zavvote " + " ".join(args) + ",nofork"],
        cwd=directory, stderr=subprocess.PIPE, env=dict(os.environ, ZAVVOTE_CONSOLE=""))
    seen = b""
    deadline = time.monotonic() + harness.DEFAULT_TIMEOUT
    while time.monotonic() < deadline:
        ready, _, _ = select.select([proc.stderr], [], [], 0.2)
        if ready:
            seen += os.read(proc.stderr.fileno(), 4096)
            m = re.search(rb"listening on AF=2 127\.0\.0\.1:(\d+)", seen)
            if m:
                return proc, int(m.group(1))
    proc.kill()
    raise AssertionError(f"socat did not listen: {seen!r}")


@pytest.fixture
def telnet_door(tmp_path):
    if harness.door_binary() is None:
        pytest.skip("the door binary is not built")
    made = []

    def make(files, args):
        d = harness.Door(tmp_path / "door", files=files)
        proc, port = start_socat(d.dir, args)
        tmux = Tmux(tmp_path / "tmux.sock")
        made.append((proc, tmux))
        tmux.start(f"telnet 127.0.0.1 {port}")
        return d, proc, tmux

    yield make
    for proc, tmux in made:
        tmux.kill()
        if proc.poll() is None:
            proc.kill()
        proc.wait()


def test_telnet_client_in_tmux_reads_the_menu_and_drives_the_door(telnet_door):
    d, socat, tmux = telnet_door(
        {"node1/door32.sys": DOOR32_STDIO,
         "VADEVOZ.CFG": config(**{"102": 0, "91": 1, "88": 1})},
        ["/T", "/U", "/Pnode1"])
    lines = tmux.wait(lambda ls: len(ls) > 22 and MENU_BORDER in ls[22]
                      and "Quit To The BBS" in ls[19], "the main menu")
    # The client went into character mode, shows the CP437 drawing as UTF-8, and the screen
    # sits where the door drew it (the client's own greeting lines are gone).
    assert lines[1].startswith(" ▄■▀■▄■")
    assert "▌1▐  Vote On A Booth" in lines[13] and "┌────" in lines[13]
    assert "▌7▐  Quit To The BBS" in lines[19] and "└────" in lines[19]
    assert not any("Connected to" in line or "Escape character" in line for line in lines)

    # A vote, typed into tmux: item 1, the booth, the second answer, confirmed with Enter
    # (which telnet sends as CR NUL).
    tmux.keys("1")
    tmux.wait_text("Which Booth Would You Like To Vote On?")
    tmux.keys("Enter")
    tmux.wait_text("Onlines!")
    tmux.keys("Down", "Enter")
    tmux.wait_text("Cast Your Vote For This Answer?")
    tmux.keys("Enter")
    lines = tmux.wait(lambda ls: any("> 1 Onlines!" in line and "100% ═══" in line
                                     for line in ls), "the results with the vote")
    tmux.wait_text("Comments?")
    tmux.keys("Escape")
    tmux.wait_text("Press Any Key")
    tmux.keys("Space")
    tmux.wait(lambda ls: len(ls) > 19 and "Quit To The BBS" in ls[19], "the menu again")

    # Back to the BBS through the confirmation.
    tmux.keys("7")
    tmux.wait_text("Do You Really Want To Leave?")
    tmux.keys("Enter")
    assert socat.wait(harness.DEFAULT_TIMEOUT) == 0
    log = d.read_file("VADEVOZ.LOG").decode("cp437")
    assert log.count("Jane Doe exited ZAV-Vote.") == 1
    assert log.count("Chosen answer: Onlines!") == 1
    assert "INUSE.FLG" not in d.files()
