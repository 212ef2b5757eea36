"""Channels: a serial port or a TCP connection to a terminal, and its options."""

from __future__ import annotations

import ctypes
from dataclasses import dataclass, field
from enum import IntEnum
from types import TracebackType
from typing import Optional

from ._buffers import BytesLike, input_bytes, output_bytes, taken, text_argument, timeout_argument
from ._library import library
from ._sizes import RAW_READ_CAPACITY
from .errors import check

DEFAULT_TIMEOUT_MS = 1000
"""The per-read time-out of the terminals unless a caller gives another."""

_OPTION_UNIT_ADDRESS = 1
_OPTION_PACING = 2
_OPTION_GAP_MS = 3
_UNIT_ADDRESS_PROCESS_WIDE = -1
_OPEN_MODE_PLAIN = 1
_OPEN_MODE_WATCHED = 2
_NO_BIND_PORT = 0


class Pacing(IntEnum):
    """How a channel's exchanges wait for replies."""

    PRESCRIBED = 0  # every exchange waits its prescribed pauses (the default)
    REPLY = 1  # a wait ends as soon as a whole reply frame has arrived


def map_serial_port(com_number: int, device_path: Optional[str]) -> None:
    """Makes COM`com_number` open `device_path` (Linux; Windows maps nothing); None or an empty
    path removes the mapping. Process-wide; applies to opens that start afterwards."""
    path = None
    if device_path:
        path = text_argument(device_path, "CYNORMapSerialPort", "the device path")
    check(library().call("CYNORMapSerialPort", com_number, path), "CYNORMapSerialPort")


@dataclass
class _Recipe:
    """How a channel was opened and which options were set on it, for reopen()."""

    address: str
    number: int  # serial: the line speed; TCP: the port
    ex2_mode: Optional[int] = None  # None: the three-argument open
    local_address: str = ""
    local_port: int = _NO_BIND_PORT
    connect_timeout_ms: int = 5000
    device_path: Optional[str] = None  # a serial device mapped to the COM number first
    options: dict[int, int] = field(default_factory=dict)


class Channel:
    """An open channel to a terminal; closes itself at the end of a `with` block.

    Open one with Channel.tcp() or Channel.serial(). One channel is used by one thread at a time.
    The options (unit_address, pacing, gap_ms) live with the open channel; reopen() opens it
    again the same way and sets them again.
    """

    def __init__(self, recipe: _Recipe) -> None:
        self._recipe = recipe
        self._handle = 0
        self._open()

    # ---- opening

    @classmethod
    def tcp(
        cls,
        host: str,
        port: int,
        *,
        connect_timeout_ms: Optional[int] = None,
        local_address: Optional[str] = None,
        local_port: int = _NO_BIND_PORT,
        watched: bool = False,
        unit_address: Optional[int] = None,
        pacing: Optional[Pacing] = None,
        gap_ms: Optional[int] = None,
    ) -> "Channel":
        """Opens a TCP connection to a terminal's dotted IPv4 address (no host names).

        Without further settings this is CYNOROpenChannel (5000 ms to connect). A connect
        time-out, a local bind (`local_port` above 128, at `local_address`, by default the
        terminal's own address) or `watched` (open mode 2: fail with 1202 when the terminal
        drops the new connection within 1000 ms) use vqOpenChannelEX2. The options are set
        right after the open.
        """
        ex2 = connect_timeout_ms is not None or local_port > 128 or watched
        recipe = _Recipe(
            host,
            port & 0xFFFF,
            ex2_mode=(_OPEN_MODE_WATCHED if watched else _OPEN_MODE_PLAIN) if ex2 else None,
            local_address=local_address or host,
            local_port=local_port,
            connect_timeout_ms=5000 if connect_timeout_ms is None else connect_timeout_ms,
        )
        return cls._opened(recipe, unit_address, pacing, gap_ms)

    @classmethod
    def serial(
        cls,
        port: str,
        baud: int,
        *,
        com_number: int = 255,
        unit_address: Optional[int] = None,
        pacing: Optional[Pacing] = None,
        gap_ms: Optional[int] = None,
    ) -> "Channel":
        """Opens a serial port for exclusive use, 8 data bits, no parity, one stop bit.

        `port` is `"COMn"` (any text starting with COM goes to the library as it is), or a
        device path such as `/dev/ttyUSB0`, which is first mapped to COM`com_number`
        (map_serial_port: process-wide, and it stays after the close).
        """
        if port[:3].upper() == "COM":
            recipe = _Recipe(port, baud)
        else:
            recipe = _Recipe(f"COM{com_number}", baud, device_path=port)
        return cls._opened(recipe, unit_address, pacing, gap_ms)

    @classmethod
    def _opened(
        cls,
        recipe: _Recipe,
        unit_address: Optional[int],
        pacing: Optional[Pacing],
        gap_ms: Optional[int],
    ) -> "Channel":
        channel = cls(recipe)
        try:
            if unit_address is not None:
                channel.unit_address = unit_address
            if pacing is not None:
                channel.pacing = pacing
            if gap_ms is not None:
                channel.gap_ms = gap_ms
        except BaseException:
            channel.close_quietly()
            raise
        return channel

    def _open(self) -> None:
        recipe = self._recipe
        lib = library()
        handle = ctypes.c_int(0)
        address = text_argument(recipe.address, "CYNOROpenChannel", "the address")
        if recipe.device_path is not None:
            map_serial_port(int(recipe.address[3:]), recipe.device_path)
        if recipe.ex2_mode is None:
            code = lib.call("CYNOROpenChannel", ctypes.byref(handle), address, recipe.number)
            check(code, "CYNOROpenChannel")
        else:
            local = text_argument(recipe.local_address, "vqOpenChannelEX2", "the local address")
            code = lib.call(
                "vqOpenChannelEX2",
                ctypes.byref(handle),
                address,
                recipe.number,
                recipe.ex2_mode,
                local,
                recipe.local_port,
                timeout_argument(recipe.connect_timeout_ms),
            )
            check(code, "vqOpenChannelEX2")
        self._handle = handle.value
        try:
            for option, value in recipe.options.items():
                self._set_option(option, value)
        except BaseException:
            self.close_quietly()
            raise

    def reopen(self) -> None:
        """Closes the channel if it is open (ignoring a failure) and opens it again as it was
        first opened, with the options set since."""
        self.close_quietly()
        self._open()

    # ---- closing

    @property
    def handle(self) -> int:
        """The channel handle for calling the exports directly; 0 once closed."""
        return self._handle

    @property
    def is_open(self) -> bool:
        return self._handle != 0

    def close(self) -> None:
        """Closes the channel after the library's 100 ms pause; nothing when already closed.

        The channel forgets its handle first, so it is closed afterwards also when closing
        failed (an Error with 1002 or 1004 then).
        """
        handle, self._handle = self._handle, 0
        if handle:
            check(library().call("CYNORCloseChannel", handle), "CYNORCloseChannel")

    def close_quietly(self) -> None:
        """Closes the channel, ignoring a failure."""
        handle, self._handle = self._handle, 0
        if handle:
            library().call("CYNORCloseChannel", handle)

    def __enter__(self) -> "Channel":
        return self

    def __exit__(
        self,
        exc_type: Optional[type[BaseException]],
        exc: Optional[BaseException],
        traceback: Optional[TracebackType],
    ) -> None:
        if exc_type is None:
            self.close()
        else:
            self.close_quietly()

    def __del__(self) -> None:
        try:
            self.close_quietly()
        except Exception:
            pass

    @property
    def name(self) -> str:
        """Where the channel goes: `ADDRESS:PORT` for TCP, the device path or `COMn` for a
        serial port."""
        recipe = self._recipe
        if recipe.device_path is not None:
            return recipe.device_path
        if recipe.address[:3].upper() == "COM":
            return recipe.address
        return f"{recipe.address}:{recipe.number}"

    def __repr__(self) -> str:
        state = f"handle {self._handle}" if self._handle else "closed"
        return f"<cynor.Channel {self.name} {state}>"

    # ---- options

    def _set_option(self, option: int, value: int) -> None:
        check(
            library().call("CYNORSetChannelOption", self._handle, option, value),
            "CYNORSetChannelOption",
        )
        self._recipe.options[option] = value

    def _option(self, option: int) -> int:
        value = ctypes.c_int(0)
        check(
            library().call("CYNORGetChannelOption", self._handle, option, ctypes.byref(value)),
            "CYNORGetChannelOption",
        )
        return value.value

    @property
    def unit_address(self) -> Optional[int]:
        """The unit address (0 to 65535) of the channel's GCU-addressed frames, or None when they
        carry the process-wide address of vqSetGcuID (the default)."""
        value = self._option(_OPTION_UNIT_ADDRESS)
        return None if value == _UNIT_ADDRESS_PROCESS_WIDE else value

    @unit_address.setter
    def unit_address(self, value: Optional[int]) -> None:
        address = _UNIT_ADDRESS_PROCESS_WIDE if value is None else value
        self._set_option(_OPTION_UNIT_ADDRESS, address)

    @property
    def pacing(self) -> Pacing:
        """How the channel's exchanges wait for replies (Pacing.PRESCRIBED by default)."""
        return Pacing(self._option(_OPTION_PACING))

    @pacing.setter
    def pacing(self, value: Pacing) -> None:
        self._set_option(_OPTION_PACING, int(value))

    @property
    def gap_ms(self) -> int:
        """Under reply pacing, the least milliseconds from the purge (or the previous exchange's
        end) to the next request (0 to 1000, default 10)."""
        return self._option(_OPTION_GAP_MS)

    @gap_ms.setter
    def gap_ms(self, value: int) -> None:
        self._set_option(_OPTION_GAP_MS, value)

    # ---- raw bytes

    def read(self, max_bytes: int = 0, timeout_ms: int = DEFAULT_TIMEOUT_MS) -> bytes:
        """Reads the bytes that arrive first, at most `max_bytes` (0: the library's 65530).
        CYNORReadData."""
        capacity = RAW_READ_CAPACITY if max_bytes <= 0 else min(max_bytes, RAW_READ_CAPACITY)
        buffer = output_bytes(capacity + 1)
        length = ctypes.c_int(capacity)
        timeout = timeout_argument(timeout_ms)
        code = library().call("CYNORReadData", self._handle, buffer, ctypes.byref(length), timeout)
        check(code, "CYNORReadData")
        return taken(buffer, length.value)

    def write(self, data: BytesLike) -> int:
        """Writes bytes, waiting up to 3000 ms; returns how many were written. CYNORWriteData."""
        pointer, length = input_bytes(data, "CYNORWriteData")
        written = ctypes.c_int(0)
        code = library().call(
            "CYNORWriteData", self._handle, pointer, length, ctypes.byref(written), 0
        )
        check(code, "CYNORWriteData")
        return written.value

    def clear(self) -> None:
        """Discards a serial port's pending input and output; on TCP drops the bytes already
        waiting. CYNORClearBuffer."""
        check(library().call("CYNORClearBuffer", self._handle), "CYNORClearBuffer")
