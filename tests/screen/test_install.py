"""The installed door: `cmake --install` into a temporary prefix, a door directory made from
it with zavvote-config --new-door (and what that command refuses), a local session started by
the directory's link reaching the main menu, the manual pages, and the Debian package's
file list."""

import os
import pwd
import re
import shutil
import stat
import subprocess
import time

import pytest

import harness
from session_helpers import wait_for_menu

TOOLS = ("zavvote", "zavvote-config", "zavvote-lang", "zavvote-db")


def built():
    b = harness.build_dir()
    if b is None or not (b / "door" / "zavvote").exists() or not (b / "man").is_dir():
        pytest.skip("the door is not built")
    return b


@pytest.fixture(scope="module")
def prefix(tmp_path_factory):
    b = built()
    p = tmp_path_factory.mktemp("install") / "prefix"
    subprocess.run(["cmake", "--install", str(b), "--prefix", str(p)], check=True,
                   capture_output=True, timeout=120)
    return p


def new_door(prefix, *args, cwd=None):
    return subprocess.run([str(prefix / "bin" / "zavvote-config"), "--new-door", *map(str, args)],
                          capture_output=True, text=True, timeout=30, cwd=cwd)


def plain(text):
    """Manual page output without its overstriking (bold and underline)."""
    return re.sub(".\x08", "", text)


def listing(d):
    return sorted(str(p.relative_to(d)) for p in d.rglob("*"))


def test_install_puts_everything_in_place(prefix):
    for tool in TOOLS:
        assert os.access(prefix / "bin" / tool, os.X_OK), tool
        assert (prefix / "share" / "man" / "man1" / f"{tool}.1.gz").is_file(), tool
    for name in ("VADEVOZ.CFG", "ENGLISH.VDL", "DEUTSCH.VDL", "VADEVOZ.CFG.txt"):
        assert (prefix / "share" / "zavvote" / name).is_file(), name


def test_a_door_made_from_the_install_runs_by_its_link(prefix, tmp_path):
    target = tmp_path / "my doors" / "vote"
    target.parent.mkdir()
    made = new_door(prefix, target)
    assert made.returncode == 0, made.stderr
    assert sorted(os.listdir(target)) == ["ENGLISH.VDL", "VADEVOZ.CFG", "zavvote"]
    link = target / "zavvote"
    assert link.is_symlink() and os.path.realpath(link) == str((prefix / "bin" / "zavvote").resolve())
    for name in ("VADEVOZ.CFG", "ENGLISH.VDL"):
        assert (target / name).read_bytes() == (prefix / "share" / "zavvote" / name).read_bytes()
        assert stat.S_IMODE((target / name).stat().st_mode) == 0o644
    # The line a BBS needs, quoted for the blank in the path.
    assert f"'{target}/zavvote' /P" in made.stdout, made.stdout

    # Started by the link from elsewhere: the door finds its directory through the link.
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    with harness.Door(target, binary=link, shipped=False, args=["/L"], cwd=elsewhere) as d:
        assert d.link == link
        d.start()
        d.wait_for("What would you like others")
        d.key("enter")  # the new sysop keeps the real name
        d.wait_for("As Your Alias?")
        d.key("enter")
        wait_for_menu(d)
        # The shipped colours: frames in blue and bright blue, nothing blinks.
        col, row = d.console.find("┌────")
        assert {d.console.cell(c, row).fg for c in range(col, col + 30)} == {1, 9}
        assert not any(d.console.cell(c, r).blink for r in range(1, 25) for c in range(1, 81))
        assert (target / "VADEVOZ.IDX").exists()
        assert list(elsewhere.iterdir()) == []


def test_new_door_refusals_leave_nothing_behind(prefix, tmp_path):
    door_dir = tmp_path / "door"
    assert new_door(prefix, door_dir).returncode == 0
    (door_dir / "VADEVOZ.IDX").write_bytes(b"votes")
    (door_dir / "VADEVOZ.CFG").write_bytes(b"mine")
    (tmp_path / "afile").write_text("x")
    os.symlink(tmp_path / "nowhere", tmp_path / "dangling")
    before = listing(tmp_path)

    cases = [
        (door_dir, "already holds a door"),
        (tmp_path / "missing" / "door", "parent directory"),
        (tmp_path / "dangling", "symbolic link to nothing"),
        (tmp_path / "afile", "not a directory"),
    ]
    for target, said in cases:
        r = new_door(prefix, target)
        assert r.returncode == 1, (target, r.stdout)
        assert r.stderr.startswith("zavvote-config: ") and said in r.stderr, r.stderr
        assert str(target) in r.stderr, r.stderr
        assert r.stdout == ""
    assert listing(tmp_path) == before
    assert (door_dir / "VADEVOZ.CFG").read_bytes() == b"mine"

    # --force writes the template files again, keeps the database and the changed
    # configuration beside the new one.
    r = new_door(prefix, door_dir, "--force")
    assert r.returncode == 0, r.stderr
    assert (door_dir / "VADEVOZ.CFG").read_bytes() == \
        (prefix / "share" / "zavvote" / "VADEVOZ.CFG").read_bytes()
    assert (door_dir / "VADEVOZ.CFG.OLD").read_bytes() == b"mine"
    assert (door_dir / "VADEVOZ.IDX").read_bytes() == b"votes"
    assert listing(tmp_path) == sorted(before + ["door/VADEVOZ.CFG.OLD"])


def test_new_door_through_a_link_chain_and_from_a_read_only_template(prefix, tmp_path):
    # A copy of the install whose template is read-only, reached through a chain of links.
    ro = tmp_path / "ro-prefix"
    shutil.copytree(prefix, ro, symlinks=True)
    share = ro / "share" / "zavvote"
    for p in share.iterdir():
        p.chmod(0o444)
    share.chmod(0o555)
    real = tmp_path / "real"
    real.mkdir()
    os.symlink(real, tmp_path / "hop1")
    os.symlink(tmp_path / "hop1", tmp_path / "hop2")
    chain_tool = tmp_path / "tool-link"
    os.symlink(ro / "bin" / "zavvote-config", chain_tool)
    try:
        r = subprocess.run([str(chain_tool), "--new-door", str(tmp_path / "hop2")],
                           capture_output=True, text=True, timeout=30)
        assert r.returncode == 0, r.stderr
        assert sorted(os.listdir(real)) == ["ENGLISH.VDL", "VADEVOZ.CFG", "zavvote"]
        assert os.path.realpath(real / "zavvote") == str((ro / "bin" / "zavvote").resolve())
        assert all(stat.S_IMODE((real / n).stat().st_mode) == 0o644
                   for n in ("VADEVOZ.CFG", "ENGLISH.VDL"))
        # A directory made fresh inside the chain.
        r = subprocess.run([str(chain_tool), "--new-door", str(tmp_path / "hop2" / "sub")],
                           capture_output=True, text=True, timeout=30)
        assert r.returncode == 0, r.stderr
        assert sorted(os.listdir(real / "sub")) == ["ENGLISH.VDL", "VADEVOZ.CFG", "zavvote"]
    finally:
        share.chmod(0o755)


@pytest.mark.parametrize("tool", TOOLS)
def test_manual_pages_render(prefix, tool):
    page = prefix / "share" / "man" / "man1" / f"{tool}.1.gz"
    env = dict(os.environ, MANWIDTH="80", LANG="C.UTF-8")
    r = subprocess.run(["man", "-l", "--warnings=all", "-Tutf8", str(page)], capture_output=True,
                       text=True, timeout=30, env=env)
    assert r.returncode == 0 and r.stderr == "", r.stderr
    for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "SEE ALSO"):
        assert section in plain(r.stdout), section
    # `man NAME` finds the page once the prefix's manual directory is searched.
    r = subprocess.run(["man", "-M", str(prefix / "share" / "man"), "-P", "cat", tool],
                       capture_output=True, text=True, timeout=30, env=env)
    assert r.returncode == 0 and tool.upper() in plain(r.stdout), r.stderr


def man_text(prefix, tool):
    env = dict(os.environ, MANWIDTH="200", LANG="C.UTF-8")
    r = subprocess.run(["man", "-l", "-Tutf8", str(prefix / "share" / "man" / "man1" /
                                                     f"{tool}.1.gz")],
                       capture_output=True, text=True, timeout=30, env=env)
    assert r.returncode == 0, r.stderr
    return plain(r.stdout).replace("\u2010", "-").replace("\u2212", "-")


@pytest.mark.parametrize("tool, helps", [
    ("zavvote", [["--help"]]),
    ("zavvote-config", [["--help"]]),
    ("zavvote-lang", [["--help"]]),
    ("zavvote-db", [["--help"], ["results", "--help"]]),
])
def test_manual_pages_know_every_option_the_tools_offer(prefix, tool, helps):
    page = man_text(prefix, tool)
    options = set()
    for args in helps:
        r = subprocess.run([str(prefix / "bin" / tool), *args], capture_output=True, text=True,
                           timeout=30)
        options |= set(re.findall(r"(?<![\w-])--[a-z][a-z-]+", r.stdout + r.stderr))
    assert "--version" in options and "--help" in options, options
    missing = sorted(o for o in options if o not in page)
    assert missing == [], missing
    assert "MIT licence" in " ".join(page.split()), "the copyright line"
    version = cmake_project_version(built())
    assert f"zavvote {version}" in page


def test_debian_package_holds_the_install(tmp_path):
    b = built()
    if shutil.which("cpack") is None or shutil.which("dpkg-deb") is None:
        pytest.skip("cpack or dpkg-deb is missing")
    r = subprocess.run(["cpack", "-G", "DEB", "--config", str(b / "CPackConfig.cmake"),
                        "-B", str(tmp_path)], capture_output=True, text=True, timeout=300)
    assert r.returncode == 0, r.stdout + r.stderr
    debs = list(tmp_path.glob("zavvote_*.deb"))
    assert len(debs) == 1, list(tmp_path.iterdir())
    listed = subprocess.run(["dpkg-deb", "-c", str(debs[0])], capture_output=True, text=True,
                            check=True).stdout
    names = {line.split()[-1].removeprefix(".") for line in listed.splitlines()}
    expected = {f"/usr/bin/{t}" for t in TOOLS} | \
        {f"/usr/share/man/man1/{t}.1.gz" for t in TOOLS} | \
        {f"/usr/share/zavvote/{n}" for n in ("VADEVOZ.CFG", "ENGLISH.VDL", "DEUTSCH.VDL")} | \
        {"/usr/share/doc/zavvote/copyright", "/usr/share/doc/zavvote/changelog.gz",
         "/usr/share/doc/zavvote/examples/zavvote.logrotate"}
    assert expected <= names, expected - names
    info = subprocess.run(["dpkg-deb", "-f", str(debs[0]), "Package", "Version"],
                          capture_output=True, text=True, check=True).stdout
    assert "Package: zavvote" in info and "Version: 0.30" in info
    # The licence the project is released under, in the package and beside the source.
    extracted = tmp_path / "x"
    subprocess.run(["dpkg-deb", "-x", str(debs[0]), str(extracted)], check=True)
    copyright_text = (extracted / "usr/share/doc/zavvote/copyright").read_text()
    assert "License: Expat" in copyright_text and "2026 the ZAV-Vote developers" in copyright_text
    licence = (harness.REPO / "LICENSE").read_text()
    assert licence.startswith("MIT License") and "2026 the ZAV-Vote developers" in licence
    assert " ".join(licence.split()[-20:]) in " ".join(copyright_text.split())


def cmake_project_version(b):
    cache = (b / "CMakeCache.txt").read_text()
    return re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.*)$", cache, re.M).group(1)


def test_every_tool_tells_the_one_version_of_the_build(prefix):
    version = cmake_project_version(built())
    for tool in TOOLS:
        r = subprocess.run([str(prefix / "bin" / tool), "--version"], capture_output=True,
                           text=True, timeout=30)
        assert r.returncode == 0 and r.stderr == "", (tool, r.stderr)
        assert r.stdout.startswith(tool + " ") and r.stdout.endswith(" " + version + "\n"), \
            (tool, r.stdout)


def owned_by(path, user):
    return pwd.getpwuid(os.lstat(path).st_uid).pw_name == user


def test_first_week_install_new_door_for_the_bbs_user_upgrade_and_removal(tmp_path):
    """The README's steps as a new sysop runs them, timed: install, a door for the BBS user,
    the sysop's own settings and language, an upgrade with --force, the settings back, and
    the removal of the install and the door."""
    b = built()
    if os.geteuid() != 0:
        pytest.skip("giving a door to the BBS user needs root")
    bbs = "nobody"  # the BBS user: any account other than root
    timings = {}

    def timed(name, argv, **kw):
        start = time.monotonic()
        r = subprocess.run(list(map(str, argv)), capture_output=True, text=True, timeout=300,
                           **kw)
        timings[name] = time.monotonic() - start
        assert r.returncode == 0, (name, r.stdout, r.stderr)
        return r

    prefix = tmp_path / "usr"
    timed("install", ["cmake", "--install", b, "--prefix", prefix])
    manifest = (b / "install_manifest.txt").read_text().split()
    assert all(m.startswith(str(prefix)) for m in manifest), "another install ran meanwhile"
    config, share = prefix / "bin" / "zavvote-config", prefix / "share" / "zavvote"
    door_dir = tmp_path / "opt" / "zavvote"
    door_dir.parent.mkdir()

    # Made as root without --owner: the chown line to run is printed.
    r = timed("new door (root)", [config, "--new-door", tmp_path / "rootdoor"])
    assert f"chown -R BBSUSER: {tmp_path / 'rootdoor'}" in r.stdout, r.stdout

    r = timed("new door --owner", [config, "--new-door", door_dir, "--owner", bbs])
    assert f"belong to {bbs}" in r.stdout and "chown" not in r.stdout, r.stdout
    assert f"cd {door_dir} && runuser -u {bbs} -- ./zavvote /L" in r.stdout, r.stdout
    for p in [door_dir, *door_dir.iterdir()]:
        assert owned_by(p, bbs), p

    # The sysop makes it theirs: settings through the text form, a reworded language string,
    # and callers' votes in the database.
    dumped = timed("dump", [config, "--dump", door_dir / "VADEVOZ.CFG"]).stdout
    board = tmp_path / "board.txt"
    board.write_text(re.sub(r"(?m)^SysopName = .*$", "SysopName = Jane Sysop", dumped))
    timed("compile", [config, board, door_dir / "VADEVOZ.CFG"])
    lang = prefix / "bin" / "zavvote-lang"
    source = timed("lang dump", [lang, "--dump", door_dir / "ENGLISH.VDL"]).stdout
    (tmp_path / "mine.txt").write_text(source.replace("Voting", "Polling", 1))
    timed("lang compile", [lang, tmp_path / "mine.txt", door_dir / "ENGLISH.VDL"])
    (door_dir / "VADEVOZ.IDX").write_bytes(b"callers' votes")
    mine = {n: (door_dir / n).read_bytes() for n in ("VADEVOZ.CFG", "ENGLISH.VDL")}
    assert all(mine[n] != (share / n).read_bytes() for n in mine)

    # The upgrade: the new install over the old, then the door's files written again.
    timed("upgrade install", ["cmake", "--install", b, "--prefix", prefix])
    r = timed("new door --force", [config, "--new-door", door_dir, "--force", "--owner", bbs])
    for n in mine:
        assert f"{n} differed from the shipped one: yours is kept as {n}.OLD" in r.stdout, \
            r.stdout
        assert (door_dir / n).read_bytes() == (share / n).read_bytes(), n
        assert (door_dir / f"{n}.OLD").read_bytes() == mine[n], n
    assert (door_dir / "VADEVOZ.IDX").read_bytes() == b"callers' votes"
    for p in [door_dir, *door_dir.iterdir()]:
        assert owned_by(p, bbs), p
    # A second --force over an unchanged door keeps nothing more and loses no backup.
    r = timed("new door --force again", [config, "--new-door", door_dir, "--force"])
    assert "Kept beside them" not in r.stdout, r.stdout
    assert sorted(p.name for p in door_dir.iterdir()) == sorted(
        ["ENGLISH.VDL", "ENGLISH.VDL.OLD", "VADEVOZ.CFG", "VADEVOZ.CFG.OLD", "VADEVOZ.IDX",
         "zavvote"])

    # The sysop's settings back, as the README says.
    old = timed("dump old", [config, "--dump", door_dir / "VADEVOZ.CFG.OLD"]).stdout
    board.write_text(old)
    timed("compile old", [config, board, door_dir / "VADEVOZ.CFG"])
    assert (door_dir / "VADEVOZ.CFG").read_bytes() == mine["VADEVOZ.CFG"]

    # Removal: the install's files by its manifest, then the door directory.
    start = time.monotonic()
    for f in manifest:
        os.remove(f)
    shutil.rmtree(door_dir)
    timings["removal"] = time.monotonic() - start
    assert [p for p in prefix.rglob("*") if not p.is_dir()] == []
    assert not door_dir.exists()
    print("\nfirst-week timings: " + ", ".join(f"{k} {v * 1000:.0f} ms"
                                               for k, v in timings.items()))
