"""Fixtures for the whole-program scenarios (see harness.py)."""

import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent))

import harness  # noqa: E402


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
