"""The exports of the library with their ctypes declarations.

Written by tools/generate_exports.py from src/api/exports.inc; do not edit. The
export-table test compares every entry with the table and with include/cynor.h.
"""

from ctypes import POINTER, c_char_p, c_int, c_uint, c_void_p
from typing import Any

from ._records import (
    EventRecord,
    FingerprintTemplate,
    FingerprintTemplate2,
    FingerprintUserRecord,
    FingerprintUserRecord2,
    TextLogRecord,
    UserInputRecord,
)
from ._types import BYTES, CHAR_OUT, INT_OUT, DumpBlockCallback, TraceCallback

# name: (restype, argtypes)
FUNCTIONS: dict[str, tuple[Any, tuple[Any, ...]]] = {
    "CYNORResultText": (c_char_p, (c_int,)),
    "CYNORLastErrorText": (c_char_p, ()),
    "CYNORVersion": (c_char_p, ()),
    "CYNORSetTraceCallback": (c_int, (TraceCallback, c_void_p)),
    "CYNOROpenChannel": (c_int, (INT_OUT, c_char_p, c_int)),
    "qelOpenChannel": (c_int, (INT_OUT, c_char_p, c_int)),
    "vqOpenChannel": (c_int, (INT_OUT, c_char_p, c_int)),
    "vqOpenChannelEX2": (c_int, (INT_OUT, c_char_p, c_int, c_int, c_char_p, c_int, c_uint)),
    "CYNORCloseChannel": (c_int, (c_int,)),
    "qelCloseChannel": (c_int, (c_int,)),
    "vqCloseChannel": (c_int, (c_int,)),
    "CYNORMapSerialPort": (c_int, (c_int, c_char_p)),
    "CYNORReadData": (c_int, (c_int, BYTES, INT_OUT, c_uint)),
    "qelReadData": (c_int, (c_int, BYTES, INT_OUT, c_uint)),
    "CYNORWriteData": (c_int, (c_int, BYTES, c_int, INT_OUT, c_int)),
    "qelWriteData": (c_int, (c_int, BYTES, c_int, INT_OUT, c_int)),
    "CYNORClearBuffer": (c_int, (c_int,)),
    "qelClearBuffer": (c_int, (c_int,)),
    "CYNORSetChannelOption": (c_int, (c_int, c_int, c_int)),
    "CYNORGetChannelOption": (c_int, (c_int, c_int, INT_OUT)),
    "qelHWReadCommand": (c_int, (c_int, c_int, c_int, BYTES, c_int, BYTES, INT_OUT, c_uint)),
    "qelHWWriteCommand": (c_int, (c_int, c_int, c_int, BYTES, c_int, BYTES, INT_OUT, c_uint)),
    "qelPollingCommand": (c_int, (c_int, c_int, c_int, BYTES, INT_OUT, c_uint)),
    "qelHWReadCommandEX": (c_int, (c_int, c_int, c_int, BYTES, c_int, BYTES, INT_OUT, c_uint)),
    "qelRestart": (c_int, (c_int, c_int, c_uint)),
    "vqSetGcuID": (c_int, (c_int,)),
    "vqQEL412Set": (c_int, (c_int, c_int, BYTES, c_int, BYTES, INT_OUT, INT_OUT, c_uint)),
    "vqQEL412Dump": (c_int, (c_int, BYTES, c_int, BYTES, INT_OUT, INT_OUT, c_uint)),
    "vqQEL412PollingCommand": (c_int, (c_int, c_int, BYTES, INT_OUT, INT_OUT, c_uint)),
    "qelGetDateTime": (c_int, (c_int, c_int, CHAR_OUT, CHAR_OUT, c_uint)),
    "qelSetDateTime": (c_int, (c_int, c_int, c_char_p, c_char_p, c_uint)),
    "qelGetMemoryData": (c_int, (c_int, c_int, BYTES, INT_OUT, c_int, c_int, c_uint)),
    "qelSetMemoryData": (c_int, (c_int, c_int, BYTES, c_int, c_int, c_uint)),
    "qelGetVersion": (c_int, (c_int, c_int, CHAR_OUT, c_int)),
    "qelEraseFlash": (c_int, (c_int, c_int, c_uint)),
    "qelDeleteAllLog": (c_int, (c_int, c_int, c_uint)),
    "qelDeleteAllCard": (c_int, (c_int, c_int, c_uint)),
    "qelRestartSet": (c_int, (c_int, c_int, c_uint)),
    "qelAddCard": (c_int, (c_int, c_int, BYTES, c_int, c_uint)),
    "qelDelCard": (c_int, (c_int, c_int, BYTES, c_int, c_uint)),
    "qelAddZCard": (c_int, (c_int, c_int, c_char_p, c_int, c_uint)),
    "qelDelZCard": (c_int, (c_int, c_int, c_char_p, c_int, c_uint)),
    "qelGetCardData": (c_int, (c_int, c_int, BYTES, INT_OUT, c_int, c_int, c_uint)),
    "qelPolling": (c_int, (c_int, c_int, c_int, POINTER(TextLogRecord), INT_OUT, c_int, c_uint)),
    "qelPollingCompress": (c_int, (c_int, c_int, c_int, POINTER(TextLogRecord), INT_OUT, c_uint)),
    "qelPollingUnCompress": (c_int, (c_int, c_int, c_int, POINTER(TextLogRecord), INT_OUT, c_uint)),
    "qelGetLogData": (c_int, (c_int, c_int, BYTES, INT_OUT, c_int, c_int, c_uint)),
    "qelGetLogRecordCall": (
        c_int,
        (c_int, c_int, c_int, POINTER(TextLogRecord), INT_OUT, c_int, BYTES, c_int, BYTES, INT_OUT,
         c_uint),
    ),
    "qelGetLogRecord": (
        c_int,
        (c_int, c_int, c_int, POINTER(TextLogRecord), INT_OUT, c_int, c_uint),
    ),
    "vqQEL412ReadParameter": (c_int, (c_int, BYTES, INT_OUT, INT_OUT, c_uint)),
    "vqQEL412WriteParameter": (c_int, (c_int, BYTES, c_int, INT_OUT, c_uint)),
    "vqQEL412Initial": (c_int, (c_int, c_int, INT_OUT, c_uint)),
    "vqQEL412GetInfo": (c_int, (c_int, BYTES, INT_OUT, INT_OUT, c_uint)),
    "vqQEL412SetEEPROM": (c_int, (c_int, BYTES, c_int, INT_OUT, c_uint)),
    "vqQEL412ReadEEPROM": (c_int, (c_int, BYTES, c_int, BYTES, INT_OUT, INT_OUT, c_uint)),
    "vqQEL412WriteTime": (c_int, (c_int, c_char_p, c_char_p, INT_OUT, c_uint)),
    "vqQEL412ReadTime": (c_int, (c_int, CHAR_OUT, CHAR_OUT, INT_OUT, c_uint)),
    "vqQEL412SetMifareReader": (c_int, (c_int, BYTES, c_int, INT_OUT, c_uint)),
    "vqQEL412WriteSRAM": (c_int, (c_int, c_int, BYTES, c_int, INT_OUT, c_uint)),
    "vqQEL412RemoteOpen": (c_int, (c_int, c_int, INT_OUT, c_uint)),
    "vqQEL412ReadTable": (c_int, (c_int, c_int, BYTES, INT_OUT, INT_OUT, c_uint)),
    "vqQEL412ReadTableEx": (c_int, (c_int, c_int, BYTES, INT_OUT, INT_OUT, c_uint)),
    "vqQEL412WriteTable": (c_int, (c_int, c_int, BYTES, c_int, INT_OUT, c_uint)),
    "vqQEL412WriteTableEx": (c_int, (c_int, c_int, BYTES, c_int, INT_OUT, c_uint)),
    "vqQEL412InsertMultiUserRecord": (
        c_int,
        (c_int, c_int, c_int, c_int, POINTER(UserInputRecord), INT_OUT, c_uint),
    ),
    "vqQEL412DeleteUserRecord": (c_int, (c_int, c_int, BYTES, INT_OUT, c_uint)),
    "vqQEL412QueryUserRecord": (c_int, (c_int, c_int, BYTES, BYTES, INT_OUT, INT_OUT, c_uint)),
    "vqQEL412DeleteAllUserRecord": (c_int, (c_int, INT_OUT, c_uint)),
    "vqQEL412PollingData": (c_int, (c_int, c_int, POINTER(EventRecord), INT_OUT, INT_OUT, c_uint)),
    "vqQEL437PollingData": (c_int, (c_int, c_int, POINTER(EventRecord), INT_OUT, INT_OUT, c_uint)),
    "vqQEL412InsertMultiUserFingerPrinter": (
        c_int,
        (c_int, c_int, c_int, c_int, POINTER(FingerprintUserRecord), INT_OUT, c_uint),
    ),
    "vqQEL412InsertMultiUserFingerPrinter2": (
        c_int,
        (c_int, c_int, c_int, c_int, POINTER(FingerprintUserRecord2), INT_OUT, c_uint),
    ),
    "vqQEL412InsertMultiUserFingerPrinter527": (
        c_int,
        (c_int, c_int, c_int, c_int, POINTER(FingerprintUserRecord2), INT_OUT, c_uint),
    ),
    "vqQEL412QueryUserFingerPrinter": (
        c_int,
        (c_int, c_int, BYTES, POINTER(FingerprintTemplate), POINTER(FingerprintTemplate), INT_OUT,
         INT_OUT, c_uint),
    ),
    "vqQEL412QueryUserFingerPrinter2": (
        c_int,
        (c_int, c_int, BYTES, POINTER(FingerprintTemplate2), POINTER(FingerprintTemplate2), INT_OUT,
         INT_OUT, c_uint),
    ),
    "vqQEL412QueryMasterFP": (
        c_int,
        (c_int, POINTER(FingerprintTemplate2), POINTER(FingerprintTemplate2), INT_OUT, c_uint),
    ),
    "vqQEL412UpdateMasterFP": (
        c_int,
        (c_int, POINTER(FingerprintTemplate2), POINTER(FingerprintTemplate2), INT_OUT, c_uint),
    ),
    "vqQEL412GetFPInfo": (c_int, (c_int, BYTES, INT_OUT, INT_OUT, c_uint)),
    "vqQEL412FPCMD": (c_int, (c_int, BYTES, c_int, BYTES, INT_OUT, INT_OUT, c_uint)),
    "vqQEL412DumpFile": (c_int, (c_int, c_char_p, INT_OUT, c_uint)),
    "vqQEL412DumpLegalCard": (c_int, (c_int, c_char_p, INT_OUT, c_uint)),
    "vqQEL412DumpEventLog": (c_int, (c_int, c_char_p, INT_OUT, c_uint)),
    "vqQEL412BinToTxt": (c_int, (c_int, c_char_p, c_char_p, INT_OUT, c_uint)),
    "vqQEL412BinToTxt2": (c_int, (c_int, c_char_p, c_char_p, INT_OUT, c_uint)),
    "CYNORBinToText": (c_int, (c_char_p, c_char_p, c_int, c_int)),
    "CYNORDecodeEvents": (c_int, (BYTES, c_int, c_int, POINTER(EventRecord), INT_OUT, INT_OUT)),
    "CYNORDumpStore": (c_int, (c_int, c_int, DumpBlockCallback, c_void_p, INT_OUT, c_uint)),
    "fnCYNOR": (c_int, ()),
    "fnQEL4": (c_int, ()),
}

# Exported by the Windows DLLs only under the decorated name _name@N (N: argument bytes).
DECORATED: dict[str, int] = {
    "qelGetLogRecordCall": 44,
}

# Exported variables: name -> ctypes type.
DATA: dict[str, Any] = {
    "nCYNOR": c_int,
    "nQEL4": c_int,
}
