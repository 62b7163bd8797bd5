"""Benchmark: a 1 MB ANSI display file (the main menu's help, MAINHELP.ANS) shown by the real
door, against `cat` of the same bytes to the same kind of reader, in the same run.

    display_file.py [--runs N] [--size BYTES]          (default 3 runs of 1 MB)

Three ways the file goes out:
  pty     a caller on the standard-input link, a pty (the door headless);
  socket  a caller on a socket handle named in DOOR32.SYS (the door headless);
  local   a local session: the file drawn on the sysop's console, a pty.
The door is brought to its main menu, "?" shows the help file, and its first "More?" (a file
named with its extension is paged) is answered with "=", which shows the rest without stopping.
Timed: from writing "=" to the file's last line reaching the reader (on the console: the
screen that shows it). The reference: `cat` of the file writing to a pty, or to a socket, timed
from its start to the last line. Reported per way: min / median / max of each and the ratio of
the medians (targets: at most 4x cat over the pty and locally, at most 10x over the socket).
The machine may be shared: figures swing with its load."""

import argparse
import os
import select
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import tty
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "screen"))

import harness  # noqa: E402
from session_helpers import CFG_ALIASES, DOOR_SYS, config  # noqa: E402

MARK = b"LAST-LINE-OF-THE-FILE"
TARGETS = {"pty": 4.0, "socket": 10.0, "local": 4.0}


def art(size):
    lines, n = [], 0
    total = 0
    while total < size - 100:
        line = f"\x1b[1;3{n % 8}m\u2588\u2593\u2592\u2591 Line {n:06d} ".encode("cp437", "replace")
        line += b"\xdb" * (60 - len(line) % 60) + b"\x1b[0m\r\n"
        lines.append(line)
        total += len(line)
        n += 1
    lines.append(b"\x1b[0m" + MARK + b"\r\n")
    return b"".join(lines)


class Reader:
    """Collects what one descriptor sends; answers a cursor position request."""

    def __init__(self, fd):
        self.fd = fd
        self.data = bytearray()

    def pump(self, timeout):
        r, _, _ = select.select([self.fd], [], [], timeout)
        if not r:
            return False
        try:
            chunk = os.read(self.fd, 1 << 20)
        except (BlockingIOError, OSError):
            return False
        if not chunk:
            return False
        if b"\x1b[6n" in chunk:
            os.write(self.fd, b"\x1b[1;1R")
        self.data.extend(chunk)
        return True

    def wait_for(self, text, timeout=30.0, start=0):
        deadline = time.monotonic() + timeout
        # Only the bytes new since the last look are searched: searching the whole megabyte
        # after every small read would charge the reader's own work to the sender.
        searched = max(start, 0)
        while self.data.find(text, searched) < 0:
            searched = max(searched, len(self.data) - len(text) + 1)
            if time.monotonic() > deadline:
                raise SystemExit(f"timed out waiting for {text!r}; last bytes "
                                 f"{bytes(self.data[-300:])!r}")
            self.pump(0.05)

    def quiet(self, ms):
        while self.pump(ms / 1000):
            pass


def door_run(way, data, work):
    d = harness.Door(work, files={"DOOR.SYS": DOOR_SYS, "MAINHELP.ANS": data,
                                  "VADEVOZ.CFG": config(**{str(CFG_ALIASES): 0})})
    env = dict(os.environ, TERM="xterm")
    env.pop("ZAVVOTE_CONSOLE", None)
    link = str(d.link)
    others = []
    if way == "socket":
        ours, theirs = socket.socketpair()
        (d.dir / "DOOR.SYS").unlink()
        d.write_file("door32.sys", "\r\n".join(
            ["2", str(theirs.fileno()), "38400", "Bench BBS", "7", "Bench Caller", "Bench", "30",
             "60", "1", "1"]) + "\r\n")
        null = os.open(os.devnull, os.O_RDWR)
        proc = subprocess.Popen([link], cwd=d.dir, env=env, stdin=null, stdout=null,
                                stderr=subprocess.DEVNULL, pass_fds=(theirs.fileno(),),
                                start_new_session=True)
        os.close(null)
        theirs.close()
        fd = ours.detach()
        others.append(fd)
    else:
        master, slave = os.openpty()
        os.set_blocking(master, False)
        args = [link] + (["/L"] if way == "local" else [])

        def preexec():
            if way == "local":
                import fcntl
                import termios
                fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        proc = subprocess.Popen(args, cwd=d.dir, env=env, stdin=slave, stdout=slave,
                                stderr=subprocess.DEVNULL, start_new_session=True,
                                preexec_fn=preexec)
        os.close(slave)
        fd = master
        others.append(fd)
    r = Reader(fd)
    try:
        # The main menu's bar on its first item, then the door waiting.
        r.wait_for(b"Vote On A Booth")
        r.quiet(300)
        os.write(fd, b"?")
        r.wait_for(b"More?")
        r.quiet(100)
        start = len(r.data)
        t0 = time.monotonic()
        os.write(fd, b"=")
        r.wait_for(MARK, start=start)
        return (time.monotonic() - t0) * 1000
    finally:
        proc.kill()
        proc.wait()
        for f in others:
            os.close(f)


def cat_run(way, path):
    if way == "socket":
        ours, theirs = socket.socketpair()
        t0 = time.monotonic()
        proc = subprocess.Popen(["cat", str(path)], stdout=theirs.fileno())
        theirs.close()
        fd = ours.detach()
    else:
        master, slave = os.openpty()
        tty.setraw(slave)
        t0 = time.monotonic()
        proc = subprocess.Popen(["cat", str(path)], stdout=slave)
        os.close(slave)
        fd = master
    r = Reader(fd)
    try:
        r.wait_for(MARK)
        return (time.monotonic() - t0) * 1000
    finally:
        proc.wait()
        os.close(fd)


def summary(values):
    return f"{min(values):7.1f} / {statistics.median(values):7.1f} / {max(values):7.1f} ms"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--size", type=int, default=1 << 20)
    a = ap.parse_args()
    data = art(a.size)
    work = Path(tempfile.mkdtemp(prefix="zv-bench-display-"))
    path = work / "MAINHELP.ANS"
    path.write_bytes(data)
    print(f"{len(data)} bytes of ANSI; min / median / max of {a.runs} runs")
    failed = False
    try:
        failed = compare(a.runs, data, work, path)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(1 if failed else 0)


def compare(runs, data, work, path):
    failed = False
    for way in ("pty", "socket", "local"):
        cats, doors = [], []
        for i in range(runs):
            cats.append(cat_run(way, path))
            doors.append(door_run(way, data, work / f"{way}{i}"))
        ratio = statistics.median(doors) / statistics.median(cats)
        ok = ratio <= TARGETS[way]
        failed |= not ok
        print(f"{way:>6}: door {summary(doors)}   cat {summary(cats)}   "
              f"{ratio:5.1f}x cat (target at most {TARGETS[way]:.0f}x){'' if ok else '  MISSED'}")
    return failed


if __name__ == "__main__":
    main()
