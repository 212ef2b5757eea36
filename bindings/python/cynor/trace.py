"""The trace of every piece of bytes the library moves, delivered to Python callables.

The library has one trace callback per process (CYNORSetTraceCallback). This module installs one
ctypes callback while anything listens and hands each piece to the listeners: the host's own
(set_trace) and the package's (dump progress, capture files).
"""

from __future__ import annotations

import atexit
import ctypes
import sys
import threading
from contextlib import contextmanager
from dataclasses import dataclass
from enum import IntEnum
from typing import Any, Callable, Iterator, Optional

from ._library import library
from ._types import TraceCallback
from .errors import check


class TraceDirection(IntEnum):
    """Which way a traced piece moved."""

    WRITTEN = 1  # a frame (or raw bytes) written to the channel
    READ = 2  # a piece of a reply (or raw bytes) read from the channel


class Family(IntEnum):
    """The terminal family of the command a thread is running, as capture files record it."""

    UNKNOWN = 0
    NODE = 1
    GCU = 2


@dataclass(frozen=True)
class TracePiece:
    """One piece of bytes moved over a channel.

    `time_us` is the library's monotonic clock in microseconds: only differences mean something.
    `family` is the family of the NodeTerminal or GcuTerminal call that moved the piece, UNKNOWN
    for raw channel calls and exports called directly.
    """

    handle: int
    direction: TraceDirection
    data: bytes
    time_us: int
    family: Family


Listener = Callable[[TracePiece], None]

# Deliveries read the listeners under _deliveries and count themselves there, so that a change
# of listeners can wait until no delivery is still calling an old one. The library callback is
# installed and removed under _installation alone: removing it waits for a running callback,
# which must never wait for a lock the remover holds.
_deliveries = threading.Condition(threading.Lock())
_active_deliveries = 0
_host_listener: Optional[Listener] = None
_listeners: tuple[Listener, ...] = ()
_installation = threading.Lock()
_installed = False
_thread = threading.local()


def current_family() -> Family:
    """The family of the terminal call the calling thread is running."""
    return getattr(_thread, "family", Family.UNKNOWN)


@contextmanager
def family_scope(family: Family) -> Iterator[None]:
    """Marks the pieces the calling thread moves inside the block with `family`."""
    previous = current_family()
    _thread.family = family
    try:
        yield
    finally:
        _thread.family = previous


def _report(listener: Listener) -> None:
    # A listener's exception must not unwind into the library: it goes to the unraisable hook,
    # which prints it by default.
    exc_type, exc_value, traceback = sys.exc_info()
    hook_arguments: Any = type(
        "UnraisableHookArgs",
        (),
        {
            "exc_type": exc_type,
            "exc_value": exc_value,
            "exc_traceback": traceback,
            "err_msg": "Exception ignored in cynor trace listener",
            "object": listener,
        },
    )
    sys.unraisablehook(hook_arguments)


def _deliver(
    context: Optional[int], handle: int, direction: int, data: Any, length: int, time_us: int
) -> None:
    global _active_deliveries
    del context
    with _deliveries:
        listeners = ((_host_listener,) if _host_listener is not None else ()) + _listeners
        if not listeners:
            return
        _active_deliveries += 1
    _thread.delivering = True
    try:
        piece = TracePiece(
            handle,
            TraceDirection(direction),
            ctypes.string_at(data, length),
            int(time_us),
            current_family(),
        )
        for listener in listeners:
            try:
                listener(piece)
            except Exception:
                _report(listener)
    finally:
        _thread.delivering = False
        with _deliveries:
            _active_deliveries -= 1
            _deliveries.notify_all()


_callback = TraceCallback(_deliver)


Listeners = tuple[Optional[Listener], tuple[Listener, ...]]


def _change_listeners(change: Callable[[Listeners], Listeners]) -> None:
    """Replaces the host's listener and the package's by `change(old)`, waits until no delivery
    calls an old one, and installs the library callback while anything listens (removing it
    when nothing does)."""
    global _host_listener, _listeners, _installed
    with _installation:
        with _deliveries:
            host, listeners = change((_host_listener, _listeners))
            _host_listener = host
            _listeners = listeners
            if not getattr(_thread, "delivering", False):
                _deliveries.wait_for(lambda: _active_deliveries == 0)
        wanted = host is not None or bool(listeners)
        if wanted == _installed:
            return
        if wanted:
            code = library().call("CYNORSetTraceCallback", _callback, None)
            check(code, "CYNORSetTraceCallback")
        elif library().call("CYNORSetTraceCallback", TraceCallback(0), None):
            # Refused inside a trace callback: it stays installed, with nobody listening.
            return
        _installed = wanted


def set_trace(callback: Optional[Listener]) -> None:
    """Sets the host's trace callback, or removes it with None.

    `callback(piece)` receives every piece of bytes written to or read from any channel of the
    process, on the thread that moves it, in the middle of that thread's exchange, so it should
    return quickly; piece.data is a copy it may keep. An exception it raises is reported through
    sys.unraisablehook and goes no further. Once set_trace returns, a previous callback is no
    longer running and is not called again (unless set_trace was called from inside it).
    """
    _change_listeners(lambda old: (callback, old[1]))


def add_listener(listener: Listener) -> None:
    """Adds a listener of the package's own (progress counters, capture files)."""
    _change_listeners(lambda old: (old[0], old[1] + (listener,)))


def remove_listener(listener: Listener) -> None:
    _change_listeners(lambda old: (old[0], tuple(item for item in old[1] if item != listener)))


@contextmanager
def listening(listener: Listener) -> Iterator[None]:
    """Runs the block with `listener` receiving every piece."""
    add_listener(listener)
    try:
        yield
    finally:
        remove_listener(listener)


@atexit.register
def _remove_at_exit() -> None:
    # No piece may reach the interpreter once it is shutting down.
    if _installed:
        _change_listeners(lambda old: (None, ()))
