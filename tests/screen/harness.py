"""Whole-program scenarios: the real binary over pseudo-terminals, screens read with pyte.

    door = Door(tmp_path, files={"DOOR.SYS": "..."}, args=["/L"])   # or the `door` fixture
    door.start()
    door.wait_for("Main Menu")                 # console side by default
    door.key("down"); door.type("1")
    assert door.console.cell(5, 10).fg == 14
    code = door.wait_exit()
    assert "VADEVOZ.LOG" in door.files()

Local mode (`caller=False`): the console pty is the door's controlling terminal and its
standard input/output. With `caller=True` the caller sits on a second pty as standard
input/output and the console is the pty named by ZAVVOTE_CONSOLE. The caller's cursor-position
request ESC[6n is answered as a terminal would (`answer_cpr=False` plays a terminal without
ANSI). Caller bytes are CP437; console bytes UTF-8.

Nothing here sleeps for a fixed time: every wait is a condition with a timeout, woken as soon as
the door writes something or ends. The reader thread sleeps in poll() on the ptys, a wake-up
pipe (the door being closed) and the process's pidfd (its end), never on a timer.
"""

import fcntl
import glob
import os
import pty
import select
import shutil
import signal
import struct
import subprocess
import termios
import threading
import time
from collections import namedtuple
from pathlib import Path

import pyte

REPO = Path(__file__).resolve().parents[2]
COLS, ROWS = 80, 25
DEFAULT_TIMEOUT = float(os.environ.get("ZAVVOTE_TEST_TIMEOUT", "10"))
# How often wait_until looks again at a condition no output announces.
RECHECK = 0.05

# pyte colour names to PC colour numbers.
PC_COLOUR = {"black": 0, "blue": 1, "green": 2, "cyan": 3, "red": 4, "magenta": 5,
             "brown": 6, "white": 7}

# Key names to the bytes a VT/xterm terminal sends.
KEYS = {
    "up": "\x1b[A", "down": "\x1b[B", "right": "\x1b[C", "left": "\x1b[D",
    "home": "\x1b[H", "end": "\x1b[F", "del": "\x1b[3~", "ins": "\x1b[2~",
    "pgup": "\x1b[5~", "pgdn": "\x1b[6~",
    "f1": "\x1bOP", "f2": "\x1bOQ", "f3": "\x1bOR", "f4": "\x1bOS", "f5": "\x1b[15~",
    "f6": "\x1b[17~", "f7": "\x1b[18~", "f8": "\x1b[19~", "f9": "\x1b[20~", "f10": "\x1b[21~",
    "enter": "\r", "esc": "\x1b", "backspace": "\x7f", "tab": "\t", "ctrl-c": "\x03",
}


def build_dir():
    """The build directory: $ZAVVOTE_BUILD_DIR, else the newest build*/ of the repository."""
    env = os.environ.get("ZAVVOTE_BUILD_DIR")
    if env:
        return Path(env)
    dirs = [Path(d) for d in glob.glob(str(REPO / "build*")) if Path(d).is_dir()]
    if not dirs:
        return None
    return max(dirs, key=lambda d: max((p.stat().st_mtime for p in
                                        [d / "door" / "zavvote", d / "zv-screen-demo", d]
                                        if p.exists()), default=0))


def door_binary():
    b = build_dir()
    p = b / "door" / "zavvote" if b else None
    return p if p and p.exists() else None


def demo_binary():
    b = build_dir()
    p = b / "zv-screen-demo" if b else None
    return p if p and p.exists() else None


def key_bytes(name):
    """Bytes for a key name ("up", "f1", "alt-c", "enter" ...) or the text itself."""
    low = name.lower()
    if low in KEYS:
        return KEYS[low]
    if low.startswith("alt-") and len(name) == 5:
        return "\x1b" + name[4]
    raise KeyError(name)


Cell = namedtuple("Cell", "ch fg bg blink attr")


class _Screen(pyte.Screen):
    # pyte keeps no blink attribute: blink (5, 6) is carried as strikethrough, which neither
    # the door nor the presenter ever sends.
    def select_graphic_rendition(self, *attrs, **kwargs):
        mapped = [9 if a in (5, 6) else 29 if a == 25 else a for a in attrs]
        super().select_graphic_rendition(*mapped)


class _BbsScreen(_Screen):
    # A caller's terminal speaks ANSI-BBS: clearing the screen also homes the cursor, and on a
    # code-page-437 terminal writing the last column moves the cursor to the next line at once
    # (not on the next character, as VT emulators do).
    immediate_wrap = False

    def erase_in_display(self, how=0, *args, **kwargs):
        super().erase_in_display(how, *args, **kwargs)
        if how == 2:
            self.cursor_position()

    def draw(self, data):
        if not self.immediate_wrap:
            return super().draw(data)
        for ch in data:
            super().draw(ch)
            if self.cursor.x >= self.columns and pyte.modes.DECAWM in self.mode:
                self.carriage_return()
                self.index()


class Side:
    """One terminal the door writes to: the console or the caller."""

    def __init__(self, name, encoding, size=(COLS, ROWS)):
        self.name = name
        self.encoding = encoding
        self.screen = (_BbsScreen if name == "caller" else _Screen)(*size)
        self.screen.immediate_wrap = name == "caller" and encoding == "cp437"
        self.stream = pyte.ByteStream(self.screen) if encoding == "utf-8" else pyte.Stream(
            self.screen)
        self.raw = bytearray()
        self.master = -1
        self.slave = -1
        self.answer_cpr = True
        self.found_modes = None  # the pty's modes before the program started
        self._tail = b""

    def feed(self, data, reply):
        self.raw += data
        # Split at every cursor-position request (also one cut across two reads) so that the
        # answer reports the cursor as it is right after the request.
        buf = self._tail + data
        off = len(self._tail)
        fed = 0
        i = buf.find(b"\x1b[6n")
        while i >= 0:
            end = i + 4 - off
            self._feed(data[fed:end])
            fed = end
            if self.answer_cpr:
                reply(f"\x1b[{self.screen.cursor.y + 1};{self.screen.cursor.x + 1}R".encode())
            i = buf.find(b"\x1b[6n", i + 4)
        self._feed(data[fed:])
        self._tail = buf[-3:]

    def _feed(self, data):
        if not data:
            return
        if self.encoding == "utf-8":
            self.stream.feed(data)
        else:
            self.stream.feed(data.decode(self.encoding))

    # ---- reading the screen (1-based column and row, as the door counts) ----

    def text(self):
        """The screen as its rows (25 strings of 80 characters unless the size was set)."""
        return list(self.screen.display)

    def row(self, n):
        return self.screen.display[n - 1]

    def dump(self):
        return "\n".join(f"{i + 1:2}|{line}|" for i, line in enumerate(self.screen.display))

    def contains(self, text):
        return any(text in line for line in self.screen.display)

    def find(self, text):
        """(column, row) of the first occurrence of text, or None."""
        for r, line in enumerate(self.screen.display):
            c = line.find(text)
            if c >= 0:
                return c + 1, r + 1
        return None

    def cell(self, col, row):
        ch = self.screen.buffer[row - 1][col - 1]
        fg = PC_COLOUR.get(ch.fg, 7) + (8 if ch.bold else 0)
        bg = PC_COLOUR.get(ch.bg, 0)
        blink = bool(ch.strikethrough)
        return Cell(ch.data, fg, bg, blink, fg | (bg << 4) | (0x80 if blink else 0))

    @property
    def cursor(self):
        """(column, row) of the cursor, 1-based."""
        return self.screen.cursor.x + 1, self.screen.cursor.y + 1

    @property
    def cursor_visible(self):
        return not self.screen.cursor.hidden


def _set_size(fd, cols, rows):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))


def _pidfd_open(pid):
    """A descriptor that turns readable when the process ends; -1 where the kernel has none."""
    try:
        return os.pidfd_open(pid)
    except (AttributeError, OSError):
        return -1


def _drain(fd):
    try:
        while os.read(fd, 4096):
            pass
    except BlockingIOError:
        pass


def _open_pty(cols=COLS, rows=ROWS):
    master, slave = pty.openpty()
    _set_size(slave, cols, rows)
    os.set_blocking(master, False)
    return master, slave


class Door:
    """The door (or any program) running in a temporary door directory."""

    def __init__(self, directory, files=None, args=(), caller=False, answer_cpr=True,
                 binary=None, shipped=True, env=None, cwd=None, console_size=(COLS, ROWS),
                 headless=False):
        self.dir = Path(directory)
        self.dir.mkdir(parents=True, exist_ok=True)
        self.binary = Path(binary) if binary else door_binary()
        if self.binary is None:
            raise FileNotFoundError("no door binary: build first or set ZAVVOTE_BUILD_DIR")
        self.args = list(args)
        self.remote = caller
        # With a caller: no ZAVVOTE_CONSOLE, so the door runs without a console.
        self.headless = headless
        self.env = dict(env or {})
        self.cwd = Path(cwd) if cwd else self.dir
        self.console_size = tuple(console_size)
        self.console = Side("console", "utf-8", self.console_size)
        self.caller = Side("caller", "cp437") if caller else None
        if self.caller:
            self.caller.answer_cpr = answer_cpr
        self.console.answer_cpr = answer_cpr
        self.proc = None
        self.stderr = b""
        self._lock = threading.Condition()
        self._thread = None
        self._stop = False
        self._changes = 0
        self._wake_r = self._wake_w = -1
        self._pidfd = -1
        self.link = self.dir / self.binary.name
        if not self.link.exists():
            os.symlink(self.binary, self.link)
        if shipped:
            for name in ("VADEVOZ.CFG", "ENGLISH.VDL"):
                src = self.binary.parent / name
                if src.exists() and not (self.dir / name).exists():
                    shutil.copy(src, self.dir / name)
        for name, data in (files or {}).items():
            self.write_file(name, data)

    # ---- files ----

    def write_file(self, name, data):
        p = self.dir / name
        p.parent.mkdir(parents=True, exist_ok=True)
        p.write_bytes(data.encode("cp437") if isinstance(data, str) else data)

    def files(self):
        """Every file left in the door directory (the binary's link aside): name -> bytes."""
        out = {}
        for p in sorted(self.dir.rglob("*")):
            if p.is_file() and p != self.link:
                out[str(p.relative_to(self.dir))] = p.read_bytes()
        return out

    def read_file(self, name):
        return (self.dir / name).read_bytes()

    # ---- running ----

    def start(self):
        cm, cs = _open_pty(*self.console_size)
        self.console.master, self.console.slave = cm, cs
        self.console.found_modes = termios.tcgetattr(cs)
        env = dict(os.environ)
        env.setdefault("TERM", "xterm")
        env.pop("ZAVVOTE_CONSOLE", None)
        env.update(self.env)
        errfile = open(self.dir.parent / f".{self.dir.name}.stderr", "w+b")
        if self.remote:
            km, ks = _open_pty()
            self.caller.master, self.caller.slave = km, ks
            self.caller.found_modes = termios.tcgetattr(ks)
            if not self.headless:
                env["ZAVVOTE_CONSOLE"] = os.ttyname(cs)
            stdio, preexec = ks, None
        else:
            stdio = cs

            def preexec():
                # The console pty becomes the controlling terminal, as in a real local session.
                fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.proc = subprocess.Popen([str(self.link)] + self.args, cwd=self.cwd, env=env,
                                     stdin=stdio, stdout=stdio, stderr=errfile,
                                     start_new_session=True, preexec_fn=preexec,
                                     executable=str(self.link))
        self._errfile = errfile
        self._wake_r, self._wake_w = os.pipe()
        os.set_blocking(self._wake_r, False)
        os.set_blocking(self._wake_w, False)
        self._pidfd = _pidfd_open(self.proc.pid)
        self._thread = threading.Thread(target=self._reader, daemon=True)
        self._thread.start()
        return self

    def _sides(self):
        return [s for s in (self.console, self.caller) if s and s.master >= 0]

    def _read_available(self, side):
        """Reads what side's pty holds now; the caller holds the lock. False at EOF/EIO."""
        got = False
        open_ = True
        while True:
            try:
                data = os.read(side.master, 65536)
            except BlockingIOError:
                break
            except OSError:
                open_ = False
                break
            if not data:
                open_ = False
                break
            got = True
            side.feed(data, lambda b, s=side: os.write(s.master, b))
        if got:
            self._changes += 1
            self._lock.notify_all()
        return open_

    def _reader(self):
        exit_fd = self._pidfd  # readable once the process has ended
        finished = set()  # sides at end of file: a socket's EOF would wake poll() forever
        while not self._stop:
            with self._lock:  # tests give a side up (close it, set -1) under the lock
                sides = [s for s in self._sides() if s not in finished]
            poller = select.poll()
            for fd in [s.master for s in sides] + [self._wake_r, exit_fd]:
                if fd >= 0:
                    poller.register(fd, select.POLLIN)
            try:
                # Without a pidfd the end is noticed at the next output or tick.
                ready = {fd for fd, _ in poller.poll(None if self._pidfd >= 0 else 200)}
            except (OSError, ValueError):
                if self._stop:
                    return
                continue
            if self._wake_r in ready:
                _drain(self._wake_r)
            with self._lock:
                for s in sides:
                    if s.master >= 0 and s.master in ready and not self._read_available(s):
                        finished.add(s)
                if exit_fd in ready:
                    exit_fd = -1
                if exit_fd < 0 or (self.proc and self.proc.poll() is not None):
                    self._lock.notify_all()

    def _wake(self):
        """Makes the reader build its list of descriptors again (or see _stop)."""
        if self._wake_w >= 0:
            try:
                os.write(self._wake_w, b"x")
            except BlockingIOError:
                pass  # the pipe is full: the reader is woken anyway

    def side(self, name):
        s = self.console if name == "console" else self.caller
        if s is None:
            raise ValueError(f"no {name} side in this run")
        return s

    def type(self, text, side="console"):
        """Types text (str or bytes) on the console's or the caller's keyboard."""
        s = self.side(side)
        data = text if isinstance(text, bytes) else text.encode(s.encoding)
        os.write(s.master, data)

    def key(self, name, side="console", times=1):
        for _ in range(times):
            self.type(key_bytes(name), side)

    def wait_until(self, predicate, timeout=DEFAULT_TIMEOUT, what="condition"):
        """Waits until predicate() holds (checked at every output of the door and at its end;
        and every RECHECK seconds for conditions the door changes without output, such as
        its terminal's modes)."""
        deadline = time.monotonic() + timeout
        with self._lock:
            while True:
                if predicate():
                    return
                if self.proc.poll() is not None:
                    for s in self._sides():
                        self._read_available(s)
                    if predicate():
                        return
                    raise AssertionError(f"door ended (code {self.proc.returncode}) before "
                                         f"{what}\n{self._report()}")
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError(f"timed out waiting for {what}\n{self._report()}")
                self._lock.wait(min(left, RECHECK))

    def wait_for(self, text, side="console", timeout=DEFAULT_TIMEOUT):
        """Waits until text shows on the side's screen; returns its (column, row)."""
        s = self.side(side)
        self.wait_until(lambda: s.contains(text), timeout, f"{text!r} on the {side}")
        return s.find(text)

    def wait_gone(self, text, side="console", timeout=DEFAULT_TIMEOUT):
        s = self.side(side)
        self.wait_until(lambda: not s.contains(text), timeout, f"{text!r} to go from the {side}")

    def wait_quiet(self, quiet=0.3, timeout=DEFAULT_TIMEOUT):
        """Waits until the door has written nothing for `quiet` seconds (the screen settled)."""
        deadline = time.monotonic() + timeout
        with self._lock:
            while True:
                seen = self._changes
                self._lock.wait(quiet)
                if self._changes == seen:
                    return
                if time.monotonic() > deadline:
                    raise AssertionError(f"the door never went quiet\n{self._report()}")

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        """Waits for the program to end; returns its exit code (negative: killed by signal)."""
        try:
            if self._pidfd >= 0:
                # Woken at the end itself (Popen.wait with a timeout sleeps in steps).
                waiter = select.poll()
                waiter.register(self._pidfd, select.POLLIN)
                waiter.poll(timeout * 1000)
                timeout = 0.5  # reaping what has ended, or the timeout's report below
            code = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the door did not end\n{self._report()}") from None
        with self._lock:
            for s in self._sides():
                self._read_available(s)
        return code

    @property
    def running(self):
        return self.proc is not None and self.proc.poll() is None

    @property
    def caller_bytes(self):
        return bytes(self.caller.raw) if self.caller else b""

    @property
    def console_bytes(self):
        return bytes(self.console.raw)

    def terminal_modes(self, side="console"):
        """The termios modes of the side's pty (the door's view of its terminal)."""
        return termios.tcgetattr(self.side(side).slave)

    def signal(self, sig=signal.SIGTERM):
        self.proc.send_signal(sig)

    def resize_console(self, cols, rows):
        """Gives the console pty a new size, as a sysop resizing the window does. In local mode
        the kernel sends SIGWINCH to the door (its controlling terminal); a console named by
        ZAVVOTE_CONSOLE is no controlling terminal, so the signal is sent as a window manager's
        helper would."""
        with self._lock:
            self.console.screen.resize(rows, cols)
            self.console_size = (cols, rows)
            _set_size(self.console.slave, cols, rows)
        if self.remote:
            self.signal(signal.SIGWINCH)

    def stderr_text(self):
        """What the program has written to standard error so far."""
        self._errfile.flush()
        self._errfile.seek(0)
        return self._errfile.read().decode(errors="replace")

    def _report(self):
        parts = [f"console:\n{self.console.dump()}"]
        if self.caller:
            parts.append(f"caller:\n{self.caller.dump()}")
        try:
            self._errfile.flush()
            self._errfile.seek(0)
            err = self._errfile.read().decode(errors="replace")
            if err:
                parts.append(f"stderr:\n{err[-3000:]}")
        except (OSError, ValueError, AttributeError):
            pass
        return "\n".join(parts)

    def close(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self._stop = True
        self._wake()
        if self._thread:
            self._thread.join(1)
        for s in (self.console, self.caller):
            if s:
                for fd in (s.master, s.slave):
                    if fd >= 0:
                        os.close(fd)
                s.master = s.slave = -1
        for fd in (self._wake_r, self._wake_w, self._pidfd):
            if fd >= 0:
                os.close(fd)
        self._wake_r = self._wake_w = self._pidfd = -1
        if getattr(self, "_errfile", None):
            self._errfile.seek(0)
            self.stderr = self._errfile.read()
            self._errfile.close()
            os.unlink(self._errfile.name)
            self._errfile = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
