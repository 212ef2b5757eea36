"""CYNOR for Python: node-addressed and GCU-addressed access-control terminals over the C
exports of the CYNOR library (libcynor.so, cynor.dll), loaded with ctypes.

    import cynor

    with cynor.Channel.tcp("192.168.1.20", 4001) as channel:
        node = cynor.NodeTerminal(channel, 1)
        print(node.clock())

The library is found on first use: CYNOR_LIBRARY names its path, else the installed library
and a build tree beside the package are tried (cynor.load_library tells how). Every failure of
an export raises cynor.Error with the library's result code, its meaning and its cause.
"""

from ._clock import InvalidClock, MismatchError
from ._library import Library, LibraryError, load_library
from .capture import Capture
from .channel import DEFAULT_TIMEOUT_MS, Channel, Pacing, map_serial_port
from .convert import bin_to_text
from .errors import Error, ResultCode, last_error_text, result_text
from .gcu import GcuTerminal
from .gcu_records import (
    DataBlock,
    DumpProgress,
    Event,
    FingerprintTemplate,
    FingerprintUser,
    Model,
    TableBank,
    User,
    UserEntry,
    UserFields,
)
from .node import LogRecord, NodeTerminal
from .trace import Family, TraceDirection, TracePiece, set_trace

__version__ = "0.2.0"


def library_version() -> str:
    """The version of the library loaded, `"MAJOR.MINOR.PATCH"` (CYNORVersion)."""
    from ._library import library

    return library().text("CYNORVersion")


__all__ = [
    "Capture",
    "Channel",
    "DEFAULT_TIMEOUT_MS",
    "DataBlock",
    "DumpProgress",
    "Error",
    "Event",
    "Family",
    "FingerprintTemplate",
    "FingerprintUser",
    "GcuTerminal",
    "InvalidClock",
    "Library",
    "LibraryError",
    "LogRecord",
    "MismatchError",
    "Model",
    "NodeTerminal",
    "Pacing",
    "ResultCode",
    "TableBank",
    "TraceDirection",
    "TracePiece",
    "User",
    "UserEntry",
    "UserFields",
    "bin_to_text",
    "last_error_text",
    "library_version",
    "load_library",
    "map_serial_port",
    "result_text",
    "set_trace",
]
