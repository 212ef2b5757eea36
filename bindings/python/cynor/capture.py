"""Capture files of the traced pieces, in the pcap format the cynor tool writes.

Link type LINKTYPE_USER0 (147). Each packet is one traced piece (a request frame as written, or
one piece of a reply as it was read) behind a 4-byte pseudo-header: the direction (1 written,
2 read), the channel handle (2 bytes, big-endian) and the family (0 unknown, 1 node, 2 GCU).
tools/wireshark/cynor.lua decodes them.
"""

from __future__ import annotations

import os
import struct
import threading
import time
from types import TracebackType
from typing import BinaryIO, Optional, Union

from .trace import TracePiece, add_listener, remove_listener

LINKTYPE_USER0 = 147
_MAGIC_MICROSECONDS = 0xA1B2C3D4
_SNAP_LENGTH = 262144
_PSEUDO_HEADER = struct.Struct(">BHB")


class Capture:
    """Writes every piece the library moves into a pcap file while it is open.

    Use it as a context manager (`with cynor.Capture("run.pcap"): ...`) or call close(). Packets
    are flushed as they are written, so a capture cut short stays readable. Time stamps are the
    trace's microseconds laid onto the wall clock of the first piece.
    """

    def __init__(self, path: Union[str, "os.PathLike[str]"]) -> None:
        self._file: Optional[BinaryIO] = open(path, "wb")
        self._lock = threading.Lock()
        self._origin: Optional[tuple[int, int]] = None  # (trace microseconds, wall microseconds)
        self._file.write(
            struct.pack("=IHHiIII", _MAGIC_MICROSECONDS, 2, 4, 0, 0, _SNAP_LENGTH, LINKTYPE_USER0)
        )
        self._file.flush()
        add_listener(self.write)

    def write(self, piece: TracePiece) -> None:
        """Appends one piece as a packet."""
        with self._lock:
            if self._file is None:
                return
            if self._origin is None:
                self._origin = (piece.time_us, time.time_ns() // 1000)
            stamp = self._origin[1] + max(piece.time_us - self._origin[0], 0)
            data = piece.data[: _SNAP_LENGTH - _PSEUDO_HEADER.size]
            length = len(piece.data) + _PSEUDO_HEADER.size
            self._file.write(
                struct.pack(
                    "=IIII",
                    stamp // 1_000_000,
                    stamp % 1_000_000,
                    len(data) + _PSEUDO_HEADER.size,
                    length,
                )
            )
            header = _PSEUDO_HEADER.pack(piece.direction, piece.handle & 0xFFFF, piece.family)
            self._file.write(header)
            self._file.write(data)
            self._file.flush()

    def close(self) -> None:
        """Stops capturing and closes the file."""
        remove_listener(self.write)
        with self._lock:
            if self._file is not None:
                self._file.close()
                self._file = None

    def __enter__(self) -> "Capture":
        return self

    def __exit__(
        self,
        exc_type: Optional[type[BaseException]],
        exc: Optional[BaseException],
        traceback: Optional[TracebackType],
    ) -> None:
        self.close()
