"""What every GCU-addressed command shares: the terminal's unit address on its channel, the
exchange with the error detail, and the raw set, polling and dump transactions."""

from __future__ import annotations

import ctypes
from typing import Any, Union

from . import _sizes
from ._buffers import BytesLike, input_bytes, output_bytes, taken, text_argument, timeout_argument
from ._library import library
from .channel import DEFAULT_TIMEOUT_MS, Channel
from .errors import check
from .gcu_records import DataBlock, Model
from .trace import Family, family_scope

_NO_DETAIL = -1


class GcuBase:
    """The GCU-addressed terminal with unit address `unit` on a channel (see GcuTerminal)."""

    def __init__(
        self,
        channel: Channel,
        unit: int,
        model: Model = Model.QEL412,
        timeout_ms: int = DEFAULT_TIMEOUT_MS,
    ) -> None:
        self.channel = channel
        self.unit = unit
        self.model = Model(model)
        self.timeout_ms = timeout_ms

    def __repr__(self) -> str:
        return f"<cynor.GcuTerminal unit {self.unit} ({self.model.value}) on {self.channel!r}>"

    @property
    def name(self) -> str:
        """The terminal as the tool's JSON names it: `gcu:UNIT@CHANNEL`."""
        return f"gcu:{self.unit}@{self.channel.name}"

    def _t(self) -> int:
        return timeout_argument(self.timeout_ms)

    def _run(self, operation: str, *arguments: Any) -> None:
        """Runs a `vq` export with the handle first, then `arguments`, the error detail and the
        time-out, on this terminal's unit address."""
        detail = ctypes.c_int(_NO_DETAIL)
        with family_scope(Family.GCU):
            if self.channel.is_open:
                self.channel.unit_address = self.unit
            code = library().call(
                operation, self.channel.handle, *arguments, ctypes.byref(detail), self._t()
            )
        check(code, operation, None if detail.value == _NO_DETAIL else detail.value)

    def _read_data(self, operation: str, size: int, *before: Any) -> bytes:
        out = output_bytes(size)
        length = ctypes.c_int(0)
        self._run(operation, *before, out, ctypes.byref(length))
        return taken(out, length.value)

    def _block(self, operation: str, size: int) -> DataBlock:
        out = output_bytes(size)
        count = ctypes.c_int(0)
        self._run(operation, out, ctypes.byref(count))
        return DataBlock(bytes(out), count.value)

    def _send(self, operation: str, data: BytesLike, *before: Any) -> None:
        pointer, size = input_bytes(data, operation)
        self._run(operation, *before, pointer, size)

    # ---- raw transactions: the whole reply frame

    def transact(self, command: int, payload: BytesLike = b"") -> bytes:
        """Sends a set request (0 to 65534 payload bytes) and returns the reply frame, whose CRC
        is not checked. vqQEL412Set."""
        pointer, size = input_bytes(payload, "vqQEL412Set")
        reply = output_bytes(_sizes.GCU_REPLY_CAPACITY + 1)
        length = ctypes.c_int(_sizes.GCU_REPLY_CAPACITY)
        self._run("vqQEL412Set", command, pointer, size, reply, ctypes.byref(length))
        return taken(reply, length.value)

    def transact_poll(self, command: int) -> bytes:
        """Sends a polling request and returns the reply frame, gathered until its CRC matches.
        vqQEL412PollingCommand."""
        reply = output_bytes(_sizes.GCU_REPLY_CAPACITY + 1)
        length = ctypes.c_int(_sizes.GCU_REPLY_CAPACITY)
        self._run("vqQEL412PollingCommand", command, reply, ctypes.byref(length))
        return taken(reply, length.value)

    def transact_dump(self, payload: BytesLike) -> bytes:
        """Sends a dump request (a bare payload, 0 to 65535 bytes) and returns the reply frame,
        at most 2048 bytes. vqQEL412Dump."""
        pointer, size = input_bytes(payload, "vqQEL412Dump")
        reply = output_bytes(_sizes.GCU_DUMP_REPLY_SIZE)
        length = ctypes.c_int(0)
        self._run("vqQEL412Dump", pointer, size, reply, ctypes.byref(length))
        return taken(reply, min(length.value, _sizes.GCU_DUMP_REPLY_SIZE - 1))



def key_bytes(key: Union[str, BytesLike]) -> bytes:
    if isinstance(key, str):
        return text_argument(key, "user key", "the key")
    return bytes(key)
