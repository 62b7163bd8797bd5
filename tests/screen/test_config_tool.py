"""zavvote-config, the sysop's configuration tool, run as the sysop runs it."""

import re
import subprocess

import pytest

import harness


@pytest.fixture
def tool():
    b = harness.build_dir()
    exe = b / "zavvote-config" if b else None
    if exe is None or not exe.exists():
        pytest.skip("zavvote-config is not built")

    def run(*args):
        return subprocess.run([str(exe), *map(str, args)], capture_output=True, timeout=30)

    return run


def test_shipped_configuration_round_trips(tool, tmp_path):
    source = harness.REPO / "door" / "VADEVOZ.CFG.txt"
    first = tmp_path / "first.cfg"
    assert tool(source, first).returncode == 0
    assert first.stat().st_size == 176
    assert first.read_bytes()[0] == 2
    dumped = tool("--dump", first)
    assert dumped.returncode == 0
    text = tmp_path / "dumped.txt"
    text.write_bytes(dumped.stdout)
    second = tmp_path / "second.cfg"
    assert tool(text, second).returncode == 0
    assert second.read_bytes() == first.read_bytes()


@pytest.mark.parametrize("line, reason", [
    ("Colour = 3", "unknown field Colour"),
    ("SysopLevel = 70000", "SysopLevel must be a number from 0 to 65535"),
    ("ColourBarBack = 9", "ColourBarBack must be a number from 0 to 7"),
    ("PauseSpinner = abcdefg", "the spinner may have at most 6 characters"),
    ("BbsName = The Very Long Name Of A Board", "BbsName may have at most 26 characters"),
    ("DefaultLanguage = PORTUGUES", "a language name may have at most 8 characters"),
])
def test_bad_lines_are_refused_with_their_line_number(tool, tmp_path, line, reason):
    source = tmp_path / "bad.txt"
    source.write_text("; my board\nSysopName = Ann\n" + line + "\n")
    target = tmp_path / "VADEVOZ.CFG"
    result = tool(source, target)
    assert result.returncode == 1
    assert result.stderr.decode().strip() == f"{source}:3: {reason}"
    assert not target.exists(), "nothing is written from a refused text"


def test_help_describes_every_field(tool, tmp_path):
    helped = tool("--help")
    assert helped.returncode == 0
    text = helped.stdout.decode()
    empty = tmp_path / "empty.txt"
    empty.write_text("")
    cfg = tmp_path / "empty.cfg"
    assert tool(empty, cfg).returncode == 0
    names = [line.split(" =")[0] for line in tool("--dump", cfg).stdout.decode().splitlines()
             if line and not line.startswith(";")]
    assert len(names) == 43
    for name in names:
        assert f"  {name} (" in text, name


def test_a_short_file_is_not_dumped(tool, tmp_path):
    short = tmp_path / "VADEVOZ.CFG"
    short.write_bytes(b"\x02" + b"\x00" * 100)
    result = tool("--dump", short)
    assert result.returncode == 1
    assert b"176" in result.stderr
    assert tool("--dump", tmp_path / "missing.cfg").returncode == 1
    assert tool().returncode == 2


@pytest.mark.parametrize("frame, warns", [(1, False), (7, False), (8, True), (9, True), (17, True)])
def test_a_blinking_frame_colour_is_warned_about_and_still_written(tool, tmp_path, frame, warns):
    source = (harness.REPO / "door" / "VADEVOZ.CFG.txt").read_text()
    assert "\nColourFrame = 1\n" in source, "the shipped frames alternate blue and bright blue"
    text = tmp_path / "board.txt"
    text.write_text(source.replace("\nColourFrame = 1\n", f"\nColourFrame = {frame}\n"))
    target = tmp_path / "VADEVOZ.CFG"
    r = tool(text, target)
    assert r.returncode == 0
    assert target.read_bytes()[74] == frame
    err = r.stderr.decode()
    if warns:
        assert f"{text}: warning: ColourFrame {frame} makes every frame blink" in err, err
        assert f"; {frame & 7} gives the same frames without blinking" in err, err
    else:
        assert err == ""


@pytest.mark.parametrize("line, offset, stored, warning", [
    ("SysopLevel = 0", 60, b"\x00\x00", "SysopLevel 0 makes every caller the sysop"),
    ("InactivityTimeout = 1", 89, b"\x01\x00", "InactivityTimeout 1 throws a caller out after 1 second"),
    ('SysopName = ""', 1, b"\x00", "SysopName is empty"),
    ("LockedBaud = 5", 80, b"\x05\x00\x00\x00", "LockedBaud 5 is no line rate; the door would open the line at 300"),
    ("DefaultLanguage = KLINGON", 93, b"\x07KLINGON", "DefaultLanguage KLINGON: there is no KLINGON.VDL in "),
])
def test_nonsense_values_are_warned_about_and_still_written(tool, tmp_path, line, offset, stored,
                                                             warning):
    """Compiled into a door directory (two language files, so the default one must be there)."""
    source = (harness.REPO / "door" / "VADEVOZ.CFG.txt").read_text()
    name = line.split(" = ")[0]
    changed, n = re.subn(rf"(?m)^{name} = .*$", line, source)
    assert n == 1, name
    text = tmp_path / "board.txt"
    text.write_text(changed)
    door_dir = tmp_path / "door"
    door_dir.mkdir()
    for lang in ("ENGLISH.VDL", "DEUTSCH.VDL"):
        (door_dir / lang).write_bytes(b"x")
    target = door_dir / "VADEVOZ.CFG"
    r = tool(text, target)
    assert r.returncode == 0, r.stderr
    assert target.read_bytes()[offset:offset + len(stored)] == stored
    err = r.stderr.decode().splitlines()
    assert len(err) == 1 and err[0].startswith(f"{text}: warning: {warning}"), err
