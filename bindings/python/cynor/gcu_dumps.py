"""Dumps of a GCU-addressed terminal's stores to files, and the text conversion of a dumped
record file."""

from __future__ import annotations

import os
from typing import Callable, Optional, Union

from ._buffers import path_argument
from ._gcu_base import GcuBase
from .gcu_records import DumpProgress
from .trace import TraceDirection, TracePiece, listening

PathLike = Union[str, "os.PathLike[str]"]


class DumpCommands(GcuBase):
    """The three dumps, with their progress, and bin_to_text."""

    def _dump(
        self, operation: str, path: PathLike, progress: Optional[Callable[[DumpProgress], None]]
    ) -> None:
        file_name = path_argument(path, operation)
        if progress is None:
            self._run(operation, file_name)
            return
        counter = _DumpCounter(self.channel.handle, progress)
        with listening(counter.on_piece):
            self._run(operation, file_name)

    def dump_legal_cards(
        self, path: PathLike, progress: Optional[Callable[[DumpProgress], None]] = None
    ) -> None:
        """Streams the legal-card list into a binary file (replaced if it exists); `progress`
        is called with a DumpProgress for every piece the dump moves. vqQEL412DumpLegalCard."""
        self._dump("vqQEL412DumpLegalCard", path, progress)

    def dump_file(
        self, path: PathLike, progress: Optional[Callable[[DumpProgress], None]] = None
    ) -> None:
        """Streams the file store into a binary file, as dump_legal_cards. vqQEL412DumpFile."""
        self._dump("vqQEL412DumpFile", path, progress)

    def dump_event_log(
        self, path: PathLike, progress: Optional[Callable[[DumpProgress], None]] = None
    ) -> None:
        """Streams the event log into a binary file, as dump_legal_cards.
        vqQEL412DumpEventLog."""
        self._dump("vqQEL412DumpEventLog", path, progress)

    def bin_to_text(self, binary: PathLike, text: PathLike, with_value: bool = False) -> None:
        """Converts a dumped record file to a text file, one line per record; asks the terminal
        for its parameter block first (the record size). `with_value` adds each record's 16-bit
        value. vqQEL412BinToTxt, vqQEL412BinToTxt2."""
        operation = "vqQEL412BinToTxt2" if with_value else "vqQEL412BinToTxt"
        self._run(operation, path_argument(binary, operation), path_argument(text, operation))



class _DumpCounter:
    """Counts the block requests and reply bytes of one channel's dump."""

    def __init__(self, handle: int, progress: Callable[[DumpProgress], None]) -> None:
        self._handle = handle & 0xFFFF
        self._progress = progress
        self._requests = 0
        self._bytes = 0

    def on_piece(self, piece: TracePiece) -> None:
        if piece.handle & 0xFFFF != self._handle:
            return
        if piece.direction is TraceDirection.WRITTEN:
            self._requests += 1
        else:
            self._bytes += len(piece.data)
        self._progress(DumpProgress(max(self._requests - 1, 0), self._bytes))

