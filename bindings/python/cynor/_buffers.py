"""Turns Python values into the C arguments of the exports, and back."""

from __future__ import annotations

import ctypes
from typing import Any, Union

from .errors import ResultCode, refuse

BytesLike = Union[bytes, bytearray, memoryview]

_MAX_TIMEOUT_MS = 0xFFFFFFFF
_MAX_LENGTH = 0x7FFFFFFF


def timeout_argument(timeout_ms: int) -> int:
    """A time-out for the exports' unsigned argument: 0 or less passes 0 (the library makes it
    10 ms), more than 2^32 - 1 passes the most."""
    return min(max(int(timeout_ms), 0), _MAX_TIMEOUT_MS)


def input_bytes(data: BytesLike, operation: str) -> tuple[Any, int]:
    """A byte string as (pointer argument, length); NULL for an empty one, which is never read."""
    raw = bytes(data)
    if len(raw) > _MAX_LENGTH:
        refuse(ResultCode.PAYLOAD_TOO_LONG, operation, "input longer than 2^31 - 1 bytes")
    if not raw:
        return None, 0
    return (ctypes.c_ubyte * len(raw)).from_buffer_copy(raw), len(raw)


def output_bytes(size: int) -> Any:
    """A zeroed byte buffer the library writes."""
    return (ctypes.c_ubyte * size)()


def taken(buffer: Any, length: int) -> bytes:
    """The first `length` bytes of a buffer, the length held to the buffer's size."""
    return bytes(buffer[: min(max(length, 0), len(buffer))])


def text_argument(text: str, operation: str, what: str) -> bytes:
    """A text for a `const char*` argument: single-byte characters and no NUL."""
    if "\0" in text:
        refuse(ResultCode.STATUS1_OR_BAD_NAME, operation, f"{what} holds a NUL character")
    try:
        return text.encode("latin-1")
    except UnicodeEncodeError:
        refuse(ResultCode.STATUS1_OR_BAD_NAME, operation, f"{what} is not ISO 8859-1 text")


def path_argument(path: Any, operation: str) -> bytes:
    """A file name for a `const char*` argument, in the file system's encoding."""
    import os

    raw = os.fsencode(path)
    if b"\0" in raw:
        refuse(ResultCode.STATUS1_OR_BAD_NAME, operation, "the file name holds a NUL character")
    return raw


def field_text(raw: bytes) -> str:
    """A text field up to its first NUL."""
    return raw.split(b"\0", 1)[0].decode("latin-1")
