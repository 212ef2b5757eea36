"""The package installed the way a host installs it: pip, offline, into a fresh virtual
environment that sees Debian's setuptools, then imported from there and used to read a clock."""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
from pathlib import Path
from typing import Callable

from simulator import Simulator

PACKAGE = Path(__file__).resolve().parents[1]

CLOCK_READ = """
import sys, cynor
with cynor.Channel.tcp("127.0.0.1", int(sys.argv[1])) as channel:
    print(cynor.__file__)
    print(cynor.NodeTerminal(channel, 1).clock().isoformat())
"""


def test_pip_installs_the_package_into_a_fresh_venv_offline(
    simulator: Callable[..., Simulator], tmp_path: Path
) -> None:
    # pip builds in the tree it is given, so it is given a copy of the sources.
    source = tmp_path / "source"
    shutil.copytree(PACKAGE, source, ignore=shutil.ignore_patterns("tests", "__pycache__"))
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", venv], check=True)
    python = venv / "bin" / "python"
    install = subprocess.run(
        [python, "-m", "pip", "install", "--no-build-isolation", "--no-index", source],
        capture_output=True,
        text=True,
    )
    assert install.returncode == 0, install.stdout + install.stderr
    assert "Successfully installed cynor-" in install.stdout

    sim = simulator("--tcp", "127.0.0.1:0")
    environment = {key: value for key, value in os.environ.items() if key != "PYTHONPATH"}
    run = subprocess.run(
        [python, "-c", CLOCK_READ, str(sim.port)],
        capture_output=True,
        text=True,
        cwd=tmp_path,
        env=environment,
    )
    assert run.returncode == 0, run.stderr
    location, clock = run.stdout.split()
    assert Path(location).is_relative_to(venv)
    assert (Path(location).parent / "py.typed").exists()
    assert clock.startswith("20")
