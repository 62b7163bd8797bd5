"""Benchmark: `zavvote-db results` on a full database (96 booths of 18 answers, 20,000 callers,
about 5 MB of comments) against reading its three record files once, in the same run.

    results_export.py [--runs N]          (default 5)

Timed: the export to HTML, written to a file outside the door directory; its peak memory
(maximum resident set, through GNU time). The reference: `cat` of .IDX, .ASR and .USR (time),
and for memory the tool's own start (`zavvote-db results --help`) plus the bytes of those three
files, which is what holding them once costs. Target: the export at most 2x either. Prints
min / median / max; the machine may be shared, so the times swing with its load."""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "screen"))

from session_helpers import answer_record, booth_record, comment_record, user_record  # noqa: E402


def tool():
    build = Path(os.environ.get("ZAVVOTE_BUILD_DIR", "build-bench"))
    for p in (build / "zavvote-db", build / "tools" / "zavvote-db", build / "door" / "zavvote-db"):
        if p.exists():
            return str(p)
    raise SystemExit(f"no zavvote-db in {build}")


def make_database(d):
    d.mkdir(parents=True)
    idx = b"".join(booth_record(f"Booth {n}", f"Question {n}?", creator="Sysop", slot=n)
                   for n in range(1, 97))
    asr = b"".join(answer_record([f"Answer {k} of {n}" for k in range(1, 19)],
                                 [(n * k) % 250 for k in range(1, 19)]) for n in range(1, 97))
    usr = b"".join(user_record(f"Caller {i}", voted={n: 1 + (i + n) % 18 for n in range(1, 97)})
                   for i in range(20000))
    text = "A comment that says something about the booth and then some more. " * 3
    cmt = bytearray()
    i = 0
    while len(cmt) < 5_000_000:
        cmt += comment_record(1 + i % 96, f"Caller {i % 20000}", text[:200])
        i += 1
    for ext, data in ((".IDX", idx), (".ASR", asr), (".USR", usr), (".CMT", bytes(cmt))):
        (d / ("VADEVOZ" + ext)).write_bytes(data)
    return [d / ("VADEVOZ" + ext) for ext in (".IDX", ".ASR", ".USR")]


def timed(args):
    """Wall time (ms) and peak resident memory (kB) of one program run. The memory comes from
    GNU time, which starts the program from a small process of its own: started from this
    one, the kernel would count Python's pages as the program's peak."""
    t0 = time.monotonic()
    r = subprocess.run(["/usr/bin/time", "-f", "%M", *args], stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE)
    ms = (time.monotonic() - t0) * 1000
    if r.returncode not in (0, 1):
        raise SystemExit(f"{args[0]} failed: {r.returncode}")
    return ms, int(r.stderr.split()[-1])


def summary(v, unit):
    return f"{min(v):8.1f} / {statistics.median(v):8.1f} / {max(v):8.1f} {unit}"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=5)
    a = ap.parse_args()
    work = Path(tempfile.mkdtemp(prefix="zv-bench-export-"))
    files = make_database(work / "door")
    three = sum(p.stat().st_size for p in files)
    cmt = (work / "door" / "VADEVOZ.CMT").stat().st_size
    db = tool()
    export_ms, export_kb, cat_ms, start_kb = [], [], [], []
    for i in range(a.runs):
        cat_ms.append(timed(["cat", *map(str, files)])[0])
        start_kb.append(timed([db, "results", "--help"])[1])
        ms, kb = timed([db, "results", "--format", "html", "--output", str(work / "out.html"),
                        str(work / "door")])
        export_ms.append(ms)
        export_kb.append(kb)
    once_kb = statistics.median(start_kb) + three / 1024
    print(f"three record files {three / 1e6:.1f} MB (comments beside them {cmt / 1e6:.1f} MB); "
          f"min / median / max of {a.runs} runs")
    print(f"  export to HTML: {summary(export_ms, 'ms')}   peak {summary(export_kb, 'kB')}")
    print(f"  cat of the three files: {summary(cat_ms, 'ms')}; the tool's start "
          f"{statistics.median(start_kb):.0f} kB + the three files = {once_kb:.0f} kB")
    shutil.rmtree(work, ignore_errors=True)
    t = statistics.median(export_ms) / statistics.median(cat_ms)
    m = statistics.median(export_kb) / once_kb
    print(f"  time {t:.1f}x cat, memory {m:.1f}x holding the files once (target at most 2x)")
    sys.exit(0 if t <= 2 and m <= 2 else 1)


if __name__ == "__main__":
    main()
