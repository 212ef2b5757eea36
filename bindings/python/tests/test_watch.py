"""The event watch across a simulator restart: the events before and after it, the failed polls
and reopens it reports, and its back-off."""

from __future__ import annotations

import json
import queue
import threading
import time
from pathlib import Path
from typing import Callable

import cynor
from simulator import Simulator


def test_the_watch_reopens_the_channel_and_goes_on_after_a_restart(
    simulator: Callable[..., Simulator], tmp_path: Path
) -> None:
    state = tmp_path / "state.json"
    sim = simulator("--gcu-tcp", "127.0.0.1:0", "--state", str(state), "--gcu-event", "BEFORE")
    channel = cynor.Channel.tcp("127.0.0.1", sim.port, pacing=cynor.Pacing.REPLY)
    gcu = cynor.GcuTerminal(channel, 1, timeout_ms=20)
    events: queue.Queue[cynor.Event] = queue.Queue()
    failures: list[cynor.Error] = []
    reopenings: list[float] = []
    stop = threading.Event()

    def watch() -> None:
        for event in gcu.watch_events(
            interval=0.05,
            backoff_min=0.05,
            backoff_max=0.2,
            on_error=failures.append,
            on_reopen=lambda: reopenings.append(time.monotonic()),
            stop=stop,
        ):
            events.put(event)

    watcher = threading.Thread(target=watch)
    watcher.start()
    try:
        assert events.get(timeout=10).text == "BEFORE"
        sim.stop()
        down = time.monotonic()
        time.sleep(1.2)  # the failing poll ends and reopens fail while the terminal is down
        document = json.loads(state.read_text())
        document["gcus"][0]["events"] = [
            {"time": "2024-03-15 08:30:00", "status": 1, "codeA": 2, "codeB": 3, "text": "AFTER"}
        ]
        state.write_text(json.dumps(document))
        sim.options = [option for option in sim.options if option not in ("--gcu-event", "BEFORE")]
        sim.restart_on_same_ports()
        after = events.get(timeout=10)
    finally:
        stop.set()
        watcher.join(timeout=10)
    assert not watcher.is_alive()
    assert (after.text, after.code_a, after.code_b) == ("AFTER", 2, 3)
    assert len(reopenings) == 1 and reopenings[0] - down >= 1.2
    refused = [failure for failure in failures if failure.operation == "CYNOROpenChannel"]
    assert refused and all("refused" in failure.cause for failure in refused), failures
    assert failures[0].operation == "vqQEL412PollingCommand"
    assert channel.is_open  # left open for the caller
    channel.close()



def test_a_stop_ends_a_watch_that_sees_no_events(gcu: cynor.GcuTerminal) -> None:
    stop = threading.Event()
    timer = threading.Timer(0.3, stop.set)
    timer.start()
    assert list(gcu.watch_events(interval=0.02, stop=stop)) == []
    assert gcu.read_parameters().data_count == 10  # the channel is as it was
