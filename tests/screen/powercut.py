"""The power-cut explorer: what a change of the real door (or of zavvote-db) may leave on disk
when the power fails at any moment of it, and whether the next start makes a whole database
of every such disk.

Recording. The program runs under strace (-f -y -xx): the system calls that touch files
(opens, writes with their bytes, truncations, syncs, renames, removals, closes, seeks and
reads for the file positions) and the writes to the caller's terminal. strace sees the real
process and every call it makes, whichever code makes it (the journal, the log, a library's
stdio), so a durable call that bypasses the platform layer's hook is not missed; the door is
the release code, unchanged. A call that changes files but that this model does not know
(link, fallocate, mmap writes, ...) inside the door directory stops the exploration with an
error instead of being ignored.

Model (the strictest of the usual ones). A file's contents survive as of its last fsync,
plus none, some or all of the writes and truncations since, in their order, the last of
them possibly cut at a 512-byte boundary. A directory's entries survive as of its last
fsync, plus any subset of the name changes since (creations, renames, removals), applied in
their order; an fsync of a file does not make its name durable. Bounds: above PRODUCT_LIMIT
combinations of files at one cut, each file is varied alone; above SUBSET_LIMIT name changes,
prefixes and all-but-one sets only.

Checking. Every distinct disk state is put in a fresh door directory; the door is started
there (its start finishes or drops a journal before anything else; the caller's link is at
its end, so the session ends right after), then `zavvote-db --check` must find the database
consistent and no temporary file may be left; the four record files must equal, byte for
byte, the ones before the change or the ones after it, and after the moment the caller was
shown the result (`ack`), the ones after it. `zavvote-db --check` alone (its own recovery) is
held to the same. See HACKING.md ("Power cuts") for how to run and re-run it.
"""

import hashlib
import itertools
import os
import re
import shutil
import subprocess
from dataclasses import dataclass, field
from pathlib import Path

import harness

SECTOR = 512
DB_EXTENSIONS = (".IDX", ".ASR", ".USR", ".CMT")
TEMP_SUFFIXES = (".JNL", ".NEW")
# Above this many combinations at one crash point, each file's choices are varied alone
# (with every other file at none and at all of its unsynced changes).
PRODUCT_LIMIT = 256
# Up to this many name changes since a directory's last sync, every subset of them is tried.
SUBSET_LIMIT = 8

TRACED = ("open,openat,creat,read,pread64,readv,preadv,preadv2,write,pwrite64,writev,pwritev,"
          "pwritev2,lseek,ftruncate,truncate,fsync,fdatasync,sync,syncfs,sync_file_range,"
          "rename,renameat,renameat2,unlink,unlinkat,link,linkat,symlink,symlinkat,close,"
          "dup,dup2,dup3,fcntl,mkdir,mkdirat,rmdir,fallocate,copy_file_range,sendfile,"
          "splice,msync")


class ExplorerError(Exception):
    """The recording holds something the model cannot follow."""


# ---------------------------------------------------------------------------------------
# Recording


def strace_prefix(trace, inject_fsync_at=None):
    """The command prefix that records a program into `trace`. inject_fsync_at=n turns the
    n-th fsync of the process into one that does nothing and reports success (the test switch
    that takes one sync out, outside the program itself)."""
    if shutil.which("strace") is None:
        raise ExplorerError("strace is not installed (scripts/packages.sh installs it)")
    cmd = ["strace", "-f", "-qq", "-y", "-xx", "-s", "4000000", "-e", "signal=none",
           "-e", "trace=" + TRACED, "-o", str(trace)]
    if inject_fsync_at:
        cmd += ["-e", f"inject=fsync:retval=0:when={inject_fsync_at}"]
    return cmd


def traced_door_binary(workdir, trace, inject_fsync_at=None):
    """A stand-in for the door binary that runs the real one under strace. The harness links
    it into the door directory under the door's name; the real binary is reached through a
    link beside it, so the door still takes the door directory for its own."""
    workdir = Path(workdir)
    workdir.mkdir(parents=True, exist_ok=True)
    real = harness.door_binary()
    script = workdir / real.name
    prefix = " ".join(f"'{a}'" for a in strace_prefix(trace, inject_fsync_at))
    script.write_text("#!/bin/sh\n"
                      "here=$(dirname \"$0\")\n"
                      f"ln -sf '{real}' \"$here/.zavvote-real\"\n"
                      f"exec {prefix} \"$here/.zavvote-real\" \"$@\"\n")
    script.chmod(0o755)
    return script


def can_trace():
    if shutil.which("strace") is None:
        return False
    r = subprocess.run(["strace", "-f", "-qq", "-o", os.devnull, "true"], capture_output=True)
    return r.returncode == 0


def _hex(s):
    """Decodes strace's -xx text ("\\x41\\x42")."""
    return bytes.fromhex(s.replace("\\x", "")) if s else b""


_LINE = re.compile(r"^(\d+)\s+(\w+)\((.*)\)\s+=\s+(-?\d+|0x[0-9a-f]+|\?)(<[^>]*>)?(.*)$")
_FD = re.compile(r"^(-?\d+|AT_FDCWD)(?:<(.*)>)?(?:\(deleted\))?$")


def _split_args(s):
    out, depth, cur, quoted = [], 0, [], False
    for ch in s:
        if quoted:
            cur.append(ch)
            if ch == '"':
                quoted = False
            continue
        if ch == '"':
            quoted = True
        elif ch in "([{<":
            depth += 1
        elif ch in ")]}>":
            depth -= 1
        elif ch == "," and depth == 0:
            out.append("".join(cur).strip())
            cur = []
            continue
        cur.append(ch)
    if cur:
        out.append("".join(cur).strip())
    return out


def _string(arg):
    m = re.match(r'^"(.*)"(\.\.\.)?$', arg)
    if not m:
        raise ExplorerError(f"not a string argument: {arg[:80]}")
    if m.group(2):
        raise ExplorerError("strace cut a write short: raise -s")
    return _hex(m.group(1))


def _iovec(arg):
    return b"".join(_hex(m) for m in re.findall(r'iov_base="([^"]*)"', arg))


def _join_lines(text):
    """strace splits a call of one process that another interrupted into "<unfinished ...>"
    and "<... name resumed>" lines; they are put back together."""
    pending, out = {}, []
    for line in text.splitlines():
        m = re.match(r"^(\d+)\s+(.*)$", line)
        if not m:
            continue
        pid, rest = m.groups()
        if rest.endswith("<unfinished ...>"):
            pending[pid] = rest[: -len("<unfinished ...>")].rstrip()
            continue
        r = re.match(r"^<\.\.\. \w+ resumed>\s?(.*)$", rest)
        if r:
            rest = pending.pop(pid, "") + r.group(1)
        out.append(f"{pid} {rest}")
    return out


@dataclass
class Event:
    kind: str  # write trunc fsync create rename unlink dirsync out
    ino: int = 0
    offset: int = 0
    data: bytes = b""
    name: str = ""
    name2: str = ""


@dataclass
class _Fd:
    path: str
    ino: int  # 0: not a file of the door directory
    pos: int = 0
    append: bool = False
    is_dir: bool = False


class Recording:
    """The events of one run, with the door directory's files as they were before it."""

    def __init__(self, directory, before):
        self.dir = os.path.realpath(directory)
        self.before = dict(before)  # name -> bytes (every file durable)
        self.events = []
        self._next_ino = 1
        self.names = {}  # name -> ino, as the run leaves them
        self.content = {}  # ino -> bytearray
        self.initial = {}  # name -> ino
        self.ino_names = {}  # ino -> the name it was opened or created by
        for name, data in self.before.items():
            ino = self._new_ino(data)
            self.names[name] = ino
            self.initial[name] = ino
            self.ino_names[ino] = name

    def _new_ino(self, data=b""):
        ino = self._next_ino
        self._next_ino += 1
        self.content[ino] = bytearray(data)
        return ino

    def name_of(self, path):
        """The file's name when path is directly in the door directory, else None."""
        p = os.path.normpath(path)
        name = os.path.basename(p)
        if os.path.realpath(os.path.dirname(p)) == self.dir and name not in ("", "."):
            return name
        return None

    def ack_points(self, shown):
        """For each predicate of `shown` in turn: the index of the first event (after the
        previous one's) after which the caller's screen (the door's output to its standard
        output, a terminal, read with pyte) satisfies it. ExplorerError when one never does."""
        side = harness.Side("caller", "cp437")
        points, want = [], list(shown)
        for i, e in enumerate(self.events):
            if not want:
                break
            if e.kind != "out":
                continue
            # A screen shown and replaced within one write was still shown: looked at
            # before every control sequence.
            for piece in re.split(rb"(?=\x1b)", e.data):
                side.feed(piece, lambda _reply: None)
                if want and want[0](side):
                    points.append(i)
                    want.pop(0)
        if want:
            raise ExplorerError(f"the caller was never shown: {want[0].__doc__ or want[0]}")
        return points


def parse_trace(text, directory, before):
    rec = Recording(directory, before)
    fds = {}  # (pid, fd) -> _Fd ; descriptors are shared after fork, good enough for the door

    def abspath(dirfd_arg, path_arg, _pid):
        p = _string(path_arg).decode("latin-1")
        if p.startswith("/"):
            return p
        base = None
        m = _FD.match(dirfd_arg) if dirfd_arg else None
        if m and m.group(2) is not None:
            base = _hex(m.group(2)).decode("latin-1")
        return os.path.join(base or rec.dir, p)

    def fd_of(pid, arg):
        m = _FD.match(arg)
        if not m:
            raise ExplorerError(f"not a descriptor: {arg[:60]}")
        return fds.get((pid, m.group(1)))

    def must_not_touch(path, call):
        if rec.name_of(path) is not None or os.path.normpath(path) == rec.dir:
            raise ExplorerError(f"{call} on {path}: a durable call the explorer does not model")

    def do_write(f, off, data):
        c = rec.content[f.ino]
        if len(c) < off:
            c.extend(b"\0" * (off - len(c)))
        c[off:off + len(data)] = data
        rec.events.append(Event("write", f.ino, off, bytes(data)))

    for line in _join_lines(text):
        m = _LINE.match(line)
        if not m:
            continue  # exits, signals, errors strace prints on its own
        pid, call, args_s, ret_s, ret_fd, _ = m.groups()
        args = _split_args(args_s)
        ok = ret_s != "?" and not ret_s.startswith("-")
        ret = int(ret_s, 0) if ok else -1
        injected = "INJECTED" in line
        if call in ("open", "openat", "creat"):
            if not ok:
                continue
            if call == "openat":
                path = abspath(args[0], args[1], pid)
                flags = args[2]
            else:
                path = abspath(None, args[0], pid)
                flags = args[1] if call == "open" else "O_CREAT|O_WRONLY|O_TRUNC"
            name = rec.name_of(path)
            f = _Fd(path, 0, append="O_APPEND" in flags,
                    is_dir="O_DIRECTORY" in flags or os.path.normpath(path) == rec.dir)
            if name is not None and not f.is_dir:
                ino = rec.names.get(name)
                if ino is None:
                    if "O_CREAT" not in flags:
                        continue
                    ino = rec._new_ino()
                    rec.names[name] = ino
                    rec.events.append(Event("create", ino, name=name))
                elif "O_TRUNC" in flags and len(rec.content[ino]):
                    rec.content[ino] = bytearray()
                    rec.events.append(Event("trunc", ino, 0))
                f.ino = ino
                rec.ino_names[ino] = name
            fds[(pid, str(ret))] = f
        elif call == "close":
            if ok:
                fds.pop((pid, _FD.match(args[0]).group(1)), None)
        elif call in ("dup", "dup2", "dup3") or (call == "fcntl" and "F_DUPFD" in args[1]):
            src = fd_of(pid, args[0])
            if ok and src is not None:
                fds[(pid, str(ret))] = src  # shares the position, as a duplicate does
        elif call == "lseek":
            f = fd_of(pid, args[0])
            if f is not None and ok:
                f.pos = ret
        elif call in ("read", "readv"):
            f = fd_of(pid, args[0])
            if f is not None and ok:
                f.pos += ret
        elif call in ("write", "writev", "pwrite64", "pwritev", "pwritev2"):
            f = fd_of(pid, args[0])
            if not ok:
                continue
            data = _string(args[1]) if call in ("write", "pwrite64") else _iovec(args[1])
            data = data[:ret]
            if f is None:
                # The caller's link is the inherited standard output (a terminal).
                if re.match(r"^1<(\\x2f\\x64\\x65\\x76\\x2f)", args[0]):
                    rec.events.append(Event("out", data=data))
                continue
            if f.ino:
                if call.startswith("pwrite"):
                    off = int(args[-1] if call != "pwritev2" else args[-2])
                else:
                    off = len(rec.content[f.ino]) if f.append else f.pos
                    f.pos = off + len(data)
                do_write(f, off, data)
        elif call == "ftruncate":
            f = fd_of(pid, args[0])
            if f is not None and f.ino and ok:
                size = int(args[1])
                c = rec.content[f.ino]
                if size < len(c):
                    del c[size:]
                else:
                    c.extend(b"\0" * (size - len(c)))
                rec.events.append(Event("trunc", f.ino, size))
        elif call in ("fsync", "fdatasync"):
            f = fd_of(pid, args[0])
            if f is None or not ok or injected:
                continue
            if f.is_dir:
                if os.path.normpath(f.path) == rec.dir:
                    rec.events.append(Event("dirsync"))
            elif f.ino:
                rec.events.append(Event("fsync", f.ino))
        elif call in ("sync", "syncfs"):
            if ok:
                rec.events.append(Event("syncall"))
        elif call in ("rename", "renameat", "renameat2"):
            if not ok:
                continue
            if call == "rename":
                src, dst = abspath(None, args[0], pid), abspath(None, args[1], pid)
            else:
                src, dst = abspath(args[0], args[1], pid), abspath(args[2], args[3], pid)
            a, b = rec.name_of(src), rec.name_of(dst)
            if a is None and b is None:
                continue
            if a is None or b is None:
                raise ExplorerError(f"rename across the door directory: {src} -> {dst}")
            rec.names[b] = rec.names.pop(a)
            rec.events.append(Event("rename", name=a, name2=b))
        elif call in ("unlink", "unlinkat"):
            if not ok:
                continue
            path = (abspath(None, args[0], pid) if call == "unlink"
                    else abspath(args[0], args[1], pid))
            name = rec.name_of(path)
            if name is not None:
                rec.names.pop(name, None)
                rec.events.append(Event("unlink", name=name))
        elif call in ("pread64", "preadv", "preadv2", "fcntl"):
            pass  # no position moves
        elif call in ("mkdir", "mkdirat", "rmdir"):
            pass  # a directory beside the files (a backup); its files are not the database
        elif call in ("truncate", "link", "linkat", "symlink", "symlinkat", "fallocate",
                      "copy_file_range", "sendfile", "splice", "msync", "sync_file_range"):
            if not ok:
                continue
            paths = re.findall(r'"((?:\\x[0-9a-f]{2})*)"', args_s)
            fdpaths = re.findall(r"<((?:\\x[0-9a-f]{2})*)>", args_s)
            for p in paths + fdpaths:
                must_not_touch(_hex(p).decode("latin-1"), call)
    return rec


# ---------------------------------------------------------------------------------------
# The states a power cut may leave


def _apply(content, ev):
    c = bytearray(content)
    if ev.kind == "write":
        if len(c) < ev.offset:
            c.extend(b"\0" * (ev.offset - len(c)))
        c[ev.offset:ev.offset + len(ev.data)] = ev.data
    elif ev.kind == "trunc":
        if ev.offset < len(c):
            del c[ev.offset:]
        else:
            c.extend(b"\0" * (ev.offset - len(c)))
    return bytes(c)


def _file_versions(durable, pending):
    """Every content a file may have after a cut: durable + each prefix of its pending
    changes, the last one of a prefix possibly a write cut at a sector boundary."""
    out = [durable]
    cur = durable
    for ev in pending:
        if ev.kind == "write":
            first = (ev.offset // SECTOR + 1) * SECTOR
            for cut in range(first, ev.offset + len(ev.data), SECTOR):
                torn = Event("write", ev.ino, ev.offset, ev.data[:cut - ev.offset])
                out.append(_apply(cur, torn))
        cur = _apply(cur, ev)
        out.append(cur)
    seen, uniq = set(), []
    for v in out:
        if v not in seen:
            seen.add(v)
            uniq.append(v)
    return uniq


def _names_after(names, ops):
    n = dict(names)
    for ev in ops:
        if ev.kind == "create":
            n[ev.name] = ev.ino
        elif ev.kind == "rename":
            if ev.name in n:
                n[ev.name2] = n.pop(ev.name)
        elif ev.kind == "unlink":
            n.pop(ev.name, None)
    return n


def _matters(op):
    """A name change of the database: its record files, the journal, the temporaries, the
    lock file. Changes of other names (the log, the lists, the in-use flag) are taken as
    made, to bound the subsets."""
    names = (op.name, op.name2)
    return any(n.upper().endswith(DB_EXTENSIONS + TEMP_SUFFIXES + (".DBL",)) for n in names)


def _name_change_subsets(ops):
    """The name changes since a directory's last sync that a cut may have kept: any subset,
    applied in their order; above SUBSET_LIMIT of them, each prefix and each all-but-one."""
    varied = [i for i, op in enumerate(ops) if _matters(op)]
    n = len(varied)
    if n <= SUBSET_LIMIT:
        keeps = [{varied[i] for i in range(n) if mask >> i & 1} for mask in range(1 << n)]
    else:
        keeps = [set(varied[:k]) for k in range(n + 1)]
        keeps += [set(varied) - {v} for v in varied]
    for keep in keeps:
        yield [op for i, op in enumerate(ops) if i in keep or not _matters(op)]


@dataclass
class CrashState:
    point: int  # events done before the cut
    files: dict  # name -> bytes

    def key(self):
        h = hashlib.sha256()
        for name in sorted(self.files):
            h.update(name.encode() + b"\0" + hashlib.sha256(self.files[name]).digest())
        return h.hexdigest()


def crash_states(rec):
    """(states, built): the distinct disk states over every crash point, each with the first
    point that can leave it; built counts the states made before duplicates were dropped."""
    durable = {ino: bytes(c) for ino, c in _initial_contents(rec).items()}
    current = dict(durable)
    pending = {}  # ino -> [events since its last fsync]
    dnames = dict(rec.initial)  # durable names
    dpending = []  # name changes since the last directory sync
    states, built = {}, 0

    def emit(point):
        nonlocal built
        dir_choices = []
        for ops in _name_change_subsets(dpending):
            names = _names_after(dnames, ops)
            if names not in dir_choices:
                dir_choices.append(names)
        for names in dir_choices:
            inos = sorted(set(names.values()))
            choices = {i: _file_versions(durable.get(i, b""), pending.get(i, [])) for i in inos}
            varied = [i for i in inos if len(choices[i]) > 1]
            total = 1
            for i in varied:
                total *= len(choices[i])
            if total <= PRODUCT_LIMIT:
                combos = itertools.product(*[choices[i] for i in varied])
                picks = [dict(zip(varied, c)) for c in combos]
            else:
                picks = []
                for base in (0, -1):
                    for i in varied:
                        for v in choices[i]:
                            p = {j: choices[j][base] for j in varied}
                            p[i] = v
                            picks.append(p)
            for pick in picks:
                files = {n: pick.get(i, choices[i][0]) for n, i in names.items()}
                st = CrashState(point, files)
                built += 1
                states.setdefault(st.key(), st)

    emit(0)
    for k, ev in enumerate(rec.events, start=1):
        if ev.kind in ("write", "trunc"):
            current[ev.ino] = _apply(current.get(ev.ino, b""), ev)
            pending.setdefault(ev.ino, []).append(ev)
        elif ev.kind == "fsync":
            durable[ev.ino] = current.get(ev.ino, b"")
            pending.pop(ev.ino, None)
        elif ev.kind == "create":
            current[ev.ino] = b""
            durable[ev.ino] = b""
            dpending.append(ev)
        elif ev.kind in ("rename", "unlink"):
            dpending.append(ev)
        elif ev.kind == "dirsync":
            dnames = _names_after(dnames, dpending)
            dpending = []
        elif ev.kind == "syncall":
            durable = dict(current)
            pending = {}
            dnames = _names_after(dnames, dpending)
            dpending = []
        else:
            continue  # output changes no disk
        emit(k)
    return list(states.values()), built


def _initial_contents(rec):
    return {ino: rec.before[name] for name, ino in rec.initial.items()}


# ---------------------------------------------------------------------------------------
# Checking the states


def db_of(files):
    """The four record files of a state, by their door names. A missing one counts as empty:
    the door's start makes a missing record file an empty one."""
    out = {}
    for ext in DB_EXTENSIONS:
        match = [n for n in files if n.upper() == "VADEVOZ" + ext]
        out[ext] = files[match[0]] if match else b""
    return out


def temporaries(files):
    return sorted(n for n in files if n.upper().endswith(TEMP_SUFFIXES))


def _read_dir(d):
    return {p.name: p.read_bytes() for p in Path(d).iterdir()
            if p.is_file() and not p.is_symlink()}


@dataclass
class Finding:
    point: int
    shown: int  # how many acknowledgements the caller had been shown before the cut
    path: str  # what recovered: "door" (its next start) or "zavvote-db"
    what: str  # start, check, left, lost, torn
    text: str
    db: dict  # the record files as recovered

    def __str__(self):
        return (f"cut after event {self.point} ({self.shown} acknowledged), recovered by "
                f"{self.path}: {self.text}")


@dataclass
class Report:
    kind: str
    events: int
    syncs: int
    built: int
    checked: int
    findings: list = field(default_factory=list)

    def summary(self):
        return (f"{self.kind}: {self.events} events ({self.syncs} syncs), {self.built} states "
                f"built, {self.checked} distinct checked, {len(self.findings)} faults")


def _env():
    env = dict(os.environ)
    env.pop("ZAVVOTE_CONSOLE", None)
    env.pop("ZAVVOTE_KILL_AT", None)
    env.pop("ZAVVOTE_TRACE_WRITES", None)
    opts = env.get("ASAN_OPTIONS", "")
    if "detect_leaks" not in opts:
        env["ASAN_OPTIONS"] = (opts + ":" if opts else "") + "detect_leaks=0"
    return env


def _next_start(d, env):
    """The door's next start in d: the caller's link is at its end (carrier gone), so the
    session runs its start (the journal's recovery first) and ends."""
    link = d / "zavvote"
    if not link.exists():
        os.symlink(harness.door_binary(), link)
    r = subprocess.run([str(link)], cwd=d, env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=30)
    link.unlink()
    return r


def _db_check(d, env):
    tool = harness.build_dir() / "zavvote-db"
    return subprocess.run([str(tool), "--check", str(d)], env=env, capture_output=True,
                          timeout=30)


def files_at(rec, point):
    """The directory's files as the run had made them (not as the disk holds them) after
    `point` events."""
    content = {ino: bytes(c) for ino, c in _initial_contents(rec).items()}
    names = dict(rec.initial)
    for ev in rec.events[:point]:
        if ev.kind in ("write", "trunc"):
            content[ev.ino] = _apply(content.get(ev.ino, b""), ev)
        elif ev.kind == "create":
            content[ev.ino] = b""
        names = _names_after(names, [ev]) if ev.kind in ("create", "rename", "unlink") else names
    return {n: content.get(i, b"") for n, i in names.items()}


def check_states(kind, rec, after, ack_points, workdir):
    """Checks every distinct state of rec. after: the directory's files after the run (name
    -> bytes); ack_points: the indexes of the events at which the caller was shown a change
    done, in order. The database a state recovers to must be the one before the run, one the
    caller was shown, or the one after; and from a cut after an acknowledgement on, that one
    or a later one. Returns a Report."""
    states, built = crash_states(rec)
    checkpoints = [db_of(rec.before)]
    checkpoints += [db_of(files_at(rec, p + 1)) for p in ack_points]
    checkpoints.append(db_of(after))
    if checkpoints[0] == checkpoints[-1]:
        raise ExplorerError(f"{kind}: the run changed nothing in the database")
    env = _env()
    workdir = Path(workdir)
    # A damaged database before the run (what --repair mends) may stay damaged when the cut
    # leaves it as it was.
    first = workdir / "before"
    first.mkdir(parents=True)
    for name, data in rec.before.items():
        (first / name).write_bytes(data)
    before_clean = _db_check(first, env).returncode == 0
    shutil.rmtree(first)
    report = Report(kind, len(rec.events),
                    sum(e.kind in ("fsync", "dirsync", "syncall") for e in rec.events), built,
                    len(states))
    for n, st in enumerate(sorted(states, key=lambda s: s.point)):
        shown = sum(1 for p in ack_points if st.point > p)
        for path in ("door", "zavvote-db"):
            d = workdir / f"s{n}-{path}"
            d.mkdir(parents=True)
            for name, data in st.files.items():
                (d / name).write_bytes(data)
            problems = []
            if path == "door":
                r = _next_start(d, env)
                if r.returncode != 0:
                    problems.append(("start", f"the door ended with {r.returncode}: "
                                     f"{r.stderr.decode(errors='replace')[-300:]}"))
            c = _db_check(d, env)
            db = db_of(_read_dir(d))
            if c.returncode != 0 and (before_clean or db != checkpoints[0]):
                problems.append(("check", "zavvote-db --check: " + (c.stdout + c.stderr).decode(
                    errors="replace").strip()[-400:]))
            left = _read_dir(d)
            if temporaries(left):
                problems.append(("left", f"left behind: {temporaries(left)}"))
            if db in checkpoints[shown:]:
                pass
            elif db in checkpoints:
                problems.append(("lost", f"an acknowledged change is lost (checkpoint "
                                 f"{checkpoints.index(db)} of {len(checkpoints) - 1}, "
                                 f"{shown} shown)"))
            else:
                problems.append(("torn", "no whole state: " + ", ".join(
                    f"{e} {_describe(db[e], [c[e] for c in checkpoints])}" for e in DB_EXTENSIONS
                    if len({c[e] for c in checkpoints}) > 1 or db[e] != checkpoints[0][e])))
            for what, text in problems:
                report.findings.append(Finding(st.point, shown, path, what, text, db))
            if not problems:
                shutil.rmtree(d)
    return report


def check_output_states(kind, rec, name, old, new):
    """A file replaced whole outside the door directory (the results export): in every state
    a cut may leave, `name` holds old or new, whole. Returns a Report; a temporary left beside
    it is a finding too (the next export writes over it, but nobody removes it before)."""
    states, built = crash_states(rec)
    report = Report(kind, len(rec.events),
                    sum(e.kind in ("fsync", "dirsync", "syncall") for e in rec.events), built,
                    len(states))
    for st in states:
        got = st.files.get(name)
        if got not in (old, new):
            report.findings.append(Finding(st.point, 0, "none", "torn",
                                           f"{name}: {_describe(got, [old, new])}", {}))
        left = [n for n in st.files if n != name and n.startswith(name)]
        if left:
            report.findings.append(Finding(st.point, 0, "none", "left", f"left: {left}", {}))
    return report


def _describe(got, checkpoints):
    if got is None:
        return "missing"
    for i, c in enumerate(checkpoints):
        if got == c:
            return f"as checkpoint {i}"
    sizes = "/".join(str(len(c or b"")) for c in checkpoints)
    return f"{len(got)} bytes (checkpoints {sizes})"


# ---------------------------------------------------------------------------------------
# One run, recorded


def snapshot(d):
    return _read_dir(d)


def read_trace(path):
    return Path(path).read_text(encoding="latin-1") if Path(path).exists() else ""


def sync_labels(rec):
    """What each fsync call of the run synced, in order: a file's name or "directory"."""
    return [rec.ino_names.get(e.ino, "?") if e.kind == "fsync" else "directory"
            for e in rec.events if e.kind in ("fsync", "dirsync")]


def durable_calls(rec):
    """How many of each durable call the run made (for the cost table)."""
    counts = {}
    for e in rec.events:
        if e.kind != "out":
            counts[e.kind] = counts.get(e.kind, 0) + 1
    return counts
