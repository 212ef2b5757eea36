"""Converting a dumped record file to text without a terminal."""

from __future__ import annotations

import os
from typing import Union

from ._buffers import path_argument
from ._library import library
from .errors import check

PathLike = Union[str, "os.PathLike[str]"]


def bin_to_text(
    binary: PathLike, text: PathLike, name_length: int, with_value: bool = False
) -> None:
    """Converts a binary record file (records of `name_length` + 6 bytes; `name_length` 0 to
    255, byte 2 of the terminal's parameter block) into a text file, one line per record, as
    GcuTerminal.bin_to_text does but without asking a terminal. `with_value` adds each record's
    16-bit value to its line. CYNORBinToText."""
    operation = "CYNORBinToText"
    code = library().call(
        operation,
        path_argument(binary, operation),
        path_argument(text, operation),
        name_length,
        int(with_value),
    )
    check(code, operation)
