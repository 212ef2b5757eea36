"""Result codes and the exception every failure raises."""

from __future__ import annotations

import errno
import sys
from enum import IntEnum
from typing import NoReturn, Optional

from ._library import library


class ResultCode(IntEnum):
    """The library's result codes (CYNORResultCode); any other value is an OS error number."""

    OK = 0
    STATUS1_OR_BAD_NAME = 1001
    IO_FAILED = 1002
    SHORT_REPLY = 1003
    BAD_HANDLE = 1004
    NO_END_BYTE = 1005
    CRC_OR_STATUS2 = 1006
    STATUS3 = 1007
    STATUS4 = 1008
    PAYLOAD_TOO_LONG = 1009
    REPLY_DATA_SHORT = 1010
    INPUT_FILE = 1023
    TIMEOUT = 1025
    WAIT_FAILED = 1026
    USER_ID_TOO_LONG = 1101
    USER_NAME_TOO_LONG = 1102
    MUTEX_TIMEOUT = 1125
    MUTEX_RELEASE = 1126
    OPEN_FAILED = 1201
    PEER_CLOSED = 1202
    BIND_FAILED = 1203
    NO_DATA = 2225


def code_name(code: int) -> str:
    """The header's name of a result code (`CYNOR_E_TIMEOUT`), or of an OS error number."""
    if code == ResultCode.OK:
        return "CYNOR_OK"
    if code in ResultCode._value2member_map_:
        return "CYNOR_E_" + ResultCode(code).name
    if sys.platform != "win32" and code in errno.errorcode:
        return errno.errorcode[code]
    return "SYSTEM_ERROR"


def result_text(code: int) -> str:
    """The library's short English meaning of a result code (CYNORResultText)."""
    return library().text("CYNORResultText", code)


def last_error_text() -> str:
    """The cause of the calling thread's last failed export, in words (CYNORLastErrorText)."""
    return library().text("CYNORLastErrorText")


class Error(Exception):
    """A failed export, or an argument refused before any export was called.

    `code` is the result code (compare it with ResultCode), `name` the code's name in the
    header, `meaning` the library's text for the code, `cause` what the library recorded as the
    reason (or why this package refused an argument), `operation` the export that failed, and
    `error_detail` the terminal's 16-bit detail of a GCU-addressed status-1 answer (code 1001).
    """

    def __init__(
        self,
        code: int,
        name: str,
        meaning: str,
        cause: str,
        *,
        operation: str = "",
        error_detail: Optional[int] = None,
    ) -> None:
        code = int(code)
        super().__init__(code, name, meaning, cause)
        self.code = code
        self.name = name
        self.meaning = meaning
        self.cause = cause
        self.operation = operation
        self.error_detail = error_detail

    def __str__(self) -> str:
        text = f"{self.operation}: " if self.operation else ""
        text += f"{self.code} {self.meaning}"
        if self.error_detail is not None:
            text += f" (error detail {self.error_detail})"
        if self.cause:
            text += f": {self.cause}"
        return text

    def __reduce__(self) -> tuple[object, ...]:
        return (_rebuild, (self.args, self.operation, self.error_detail))

    @classmethod
    def of(
        cls,
        code: int,
        operation: str,
        cause: Optional[str] = None,
        error_detail: Optional[int] = None,
    ) -> "Error":
        """The error of a result code; the cause defaults to the library's last-error text."""
        if cause is None:
            cause = last_error_text()
        return cls(
            code,
            code_name(code),
            result_text(code),
            cause,
            operation=operation,
            error_detail=error_detail if code == ResultCode.STATUS1_OR_BAD_NAME else None,
        )


def _rebuild(args: tuple[int, str, str, str], operation: str, detail: Optional[int]) -> Error:
    return Error(*args, operation=operation, error_detail=detail)


def check(code: int, operation: str, error_detail: Optional[int] = None) -> None:
    """Raises the Error of a non-zero result; the last-error text is read first."""
    if code != ResultCode.OK:
        raise Error.of(code, operation, error_detail=error_detail)


def refuse(code: int, operation: str, cause: str) -> NoReturn:
    """Raises for an argument refused before any export is called."""
    raise Error.of(code, operation, cause=cause)
