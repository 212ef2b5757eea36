"""Fixtures of the package's tests: the built library and simulators on loopback TCP and
pseudo-terminals."""

from __future__ import annotations

import os
import sys
from pathlib import Path
from typing import Callable, Iterator

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent))
from simulator import SOURCE_ROOT, Simulator  # noqa: E402

os.environ.setdefault("CYNOR_LIBRARY", str(SOURCE_ROOT / "build" / "lib" / "libcynor.so"))
sys.path.insert(0, str(Path(__file__).resolve().parents[1]))

import cynor  # noqa: E402


@pytest.fixture
def simulator() -> Iterator[Callable[..., Simulator]]:
    """Starts simulators with the options given; each is stopped at the end of the test."""
    started: list[Simulator] = []

    def start(*options: str) -> Simulator:
        sim = Simulator(*options)
        started.append(sim)
        return sim

    yield start
    for sim in started:
        sim.stop()


@pytest.fixture(scope="module")
def shared_sim() -> Iterator[Simulator]:
    """One simulator for a module's tests: node 1 and GCU unit 1 on a TCP endpoint, node 1 on
    a pseudo-terminal, GCU unit 1 on a GCU endpoint (polling frames GCU-addressed)."""
    sim = Simulator(
        "--tcp", "127.0.0.1:0", "--pty", "--gcu-tcp", "127.0.0.1:0", "--node", "1", "--gcu", "1"
    )
    yield sim
    sim.stop()


# The shared fixtures' channels wait for replies by their frames (reply pacing); the tests
# that open their own channels keep the prescribed pauses.
REPLY = cynor.Pacing.REPLY


@pytest.fixture
def node(shared_sim: Simulator) -> Iterator[cynor.NodeTerminal]:
    """Node 1 over loopback TCP."""
    with cynor.Channel.tcp("127.0.0.1", shared_sim.tcp_ports[0], pacing=REPLY) as channel:
        yield cynor.NodeTerminal(channel, 1)


@pytest.fixture
def gcu(shared_sim: Simulator) -> Iterator[cynor.GcuTerminal]:
    """GCU unit 1 over loopback TCP."""
    with cynor.Channel.tcp("127.0.0.1", shared_sim.tcp_ports[1], pacing=REPLY) as channel:
        yield cynor.GcuTerminal(channel, 1)
