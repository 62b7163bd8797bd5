"""The scripts' package check (scripts/packages.sh): a package that is installed but whose
command is not on PATH is told apart from a missing package, with where the command is."""

import shutil
import subprocess

import pytest

import harness

PACKAGES = harness.REPO / "scripts" / "packages.sh"


def run_with_path(path_dir, *entries):
    return subprocess.run(
        ["bash", "-c", f'source "{PACKAGES}"; need_packages "$@"; echo reached', "need_packages",
         *entries],
        capture_output=True, text=True, timeout=60, env={"PATH": str(path_dir), "LANG": "C"})


@pytest.fixture
def bare_path(tmp_path):
    """A PATH with the shell tools the check uses and nothing else."""
    if shutil.which("dpkg-query") is None:
        pytest.skip("not a Debian system")
    d = tmp_path / "bin"
    d.mkdir()
    for tool in ("bash", "dpkg-query", "grep", "id", "basename"):
        (d / tool).symlink_to(shutil.which(tool))
    return d


def test_an_installed_command_off_path_is_named_not_installed_again(bare_path):
    r = run_with_path(bare_path, "bash:bash", "coreutils:ls")
    assert r.returncode == 1 and "reached" not in r.stdout, r.stdout + r.stderr
    assert "installed, but not on PATH" in r.stderr, r.stderr
    assert "ls (package coreutils is installed; the command is /usr/bin/ls)" in r.stderr \
        or "ls (package coreutils is installed; the command is /bin/ls)" in r.stderr, r.stderr
    assert "apt-get" not in r.stderr and "missing" not in r.stderr, r.stderr


def test_installed_commands_on_path_pass_silently(bare_path):
    r = run_with_path(bare_path, "bash:bash", "grep:grep")
    assert r.returncode == 0 and r.stdout.strip() == "reached" and r.stderr == "", r.stderr
