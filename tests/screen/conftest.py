"""Fixtures for the whole-program scenarios (see harness.py)."""

import shutil
import sys
import tempfile
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent))

import harness  # noqa: E402


_OWN_BASETEMP = pytest.StashKey[Path]()


@pytest.hookimpl(tryfirst=True)
def pytest_configure(config):
    """Every test's tmp_path lives in one directory of this run (under TMPDIR), which a run
    that passes removes at its end: the door directories hold record files, logs and links to
    the binary, and pytest's own temporary directories would otherwise stay behind."""
    if config.option.basetemp is None:
        config.option.basetemp = tempfile.mkdtemp(prefix="zvscreen.")
        config.stash[_OWN_BASETEMP] = Path(config.option.basetemp)


def pytest_sessionfinish(session, exitstatus):
    base = session.config.stash.get(_OWN_BASETEMP, None)
    if base is not None and exitstatus != pytest.ExitCode.TESTS_FAILED:
        shutil.rmtree(base, ignore_errors=True)


def pytest_terminal_summary(terminalreporter, exitstatus, config):
    base = config.stash.get(_OWN_BASETEMP, None)
    if base is not None and exitstatus == pytest.ExitCode.TESTS_FAILED:
        terminalreporter.write_line(f"The failed run's door directories are kept in {base}")


@pytest.fixture
def door(tmp_path):
    """A factory: door(files=..., args=..., caller=...) -> a started harness.Door.

    Skips the test when the door binary has not been built. Every door started is killed and
    its ptys closed at the end of the test."""
    started = []

    def make(start=True, **kw):
        if "binary" not in kw and harness.door_binary() is None:
            pytest.skip("the door binary is not built")
        d = harness.Door(tmp_path / f"door{len(started)}", **kw)
        started.append(d)
        return d.start() if start else d

    yield make
    for d in started:
        d.close()


@pytest.fixture
def demo(door):
    """The screen test card program, started like the door."""
    binary = harness.demo_binary()
    if binary is None:
        pytest.skip("zv-screen-demo is not built")

    def make(**kw):
        return door(binary=binary, shipped=False, **kw)

    return make
