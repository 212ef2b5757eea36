"""The event watch: polling for as long as the caller iterates, reopening a failed channel."""

from __future__ import annotations

import threading
from typing import Callable, Iterator, Optional, TypeVar

from .channel import Channel
from .errors import Error

T = TypeVar("T")


def watch_events(
    poll: Callable[[int], list[T]],
    channel: Channel,
    *,
    command: int,
    interval: float,
    backoff_min: float,
    backoff_max: float,
    on_error: Optional[Callable[[Error], None]],
    on_reopen: Optional[Callable[[], None]],
    stop: Optional[threading.Event],
) -> Iterator[T]:
    """Yields what `poll(command)` returns, one item at a time, polling every `interval`
    seconds. A failed poll closes the channel; it is reopened after `backoff` seconds, which
    starts at `backoff_min`, doubles after each failure up to `backoff_max` and returns to
    `backoff_min` after a successful poll."""
    pause = stop if stop is not None else threading.Event()
    backoff = backoff_min
    while not pause.is_set():
        try:
            items = poll(command)
        except Error as error:
            if on_error is not None:
                on_error(error)
        else:
            backoff = backoff_min
            yield from items
            pause.wait(interval)
            continue
        channel.close_quietly()
        while not pause.wait(backoff):
            backoff = min(backoff * 2, max(backoff_max, backoff_min))
            try:
                channel.reopen()
            except Error as error:
                if on_error is not None:
                    on_error(error)
                continue
            if on_reopen is not None:
                on_reopen()
            break
