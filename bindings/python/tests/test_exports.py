"""The package's ctypes declarations against the export table and the public header: every
export declared, with the table's and the header's types, every record laid out as the header
lays it out, and the constants the package names equal to the header's."""

from __future__ import annotations

import ctypes
import sys
from pathlib import Path
from typing import Any

import pytest

from simulator import SOURCE_ROOT

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tools"))
from export_table import (  # noqa: E402
    read_export_table,
    read_header_constants,
    read_header_functions,
    read_header_records,
)

import cynor  # noqa: E402
from cynor import _exports, _records, _types  # noqa: E402
from cynor.errors import code_name  # noqa: E402

TABLE = read_export_table(SOURCE_ROOT / "src" / "api" / "exports.inc")
HEADER = SOURCE_ROOT / "include" / "cynor.h"
HEADER_FUNCTIONS = read_header_functions(HEADER)
CONSTANTS = read_header_constants(HEADER)

# What each C type of the exports must be declared as.
EXPECTED_CTYPES = {
    "void": None,
    "int": ctypes.c_int,
    "unsigned int": ctypes.c_uint,
    "void*": ctypes.c_void_p,
    "const char*": ctypes.c_char_p,
    "char*": ctypes.POINTER(ctypes.c_char),
    "unsigned char*": ctypes.POINTER(ctypes.c_ubyte),
    "const unsigned char*": ctypes.POINTER(ctypes.c_ubyte),
    "int*": ctypes.POINTER(ctypes.c_int),
    "CYNORTraceCallback": _types.TraceCallback,
    "CYNORDumpBlockCallback": _types.DumpBlockCallback,
}


def expected_ctype(c_type: str) -> object:
    if c_type in EXPECTED_CTYPES:
        return EXPECTED_CTYPES[c_type]
    record = c_type.removeprefix("const ").removesuffix("*").removeprefix("CYNOR")
    return ctypes.POINTER(getattr(_records, record))


def test_every_export_of_the_table_is_declared_and_nothing_else() -> None:
    assert set(_exports.FUNCTIONS) == set(TABLE.functions)
    assert set(_exports.DATA) == set(TABLE.data)
    decorated = {name for name, export in TABLE.functions.items() if export.decorated}
    assert set(_exports.DECORATED) == decorated


def test_the_header_declares_what_the_table_lists() -> None:
    assert set(HEADER_FUNCTIONS) == set(TABLE.functions)
    for name, export in TABLE.functions.items():
        header = HEADER_FUNCTIONS[name]
        assert (header.returns, header.parameters) == (export.returns, export.parameters), name


@pytest.mark.parametrize("name", sorted(TABLE.functions))
def test_declared_types_match_the_table(name: str) -> None:
    export = TABLE.functions[name]
    restype, argtypes = _exports.FUNCTIONS[name]
    assert restype is expected_ctype(export.returns)
    assert argtypes == tuple(expected_ctype(t) for t in export.parameters)
    # The decorated Windows name counts four bytes per argument.
    if export.decorated:
        assert _exports.DECORATED[name] == 4 * len(export.parameters)


def test_the_loaded_library_has_every_export_declared() -> None:
    library = cynor.load_library()
    assert library.missing == []
    for name, (restype, argtypes) in _exports.FUNCTIONS.items():
        function = library.function(name)
        assert function.restype is restype and tuple(function.argtypes) == argtypes
    assert library.variable("nCYNOR") == 0 and library.variable("nQEL4") == 0
    assert library.call("fnCYNOR") == 42 and library.call("fnQEL4") == 42


C_FIELD_TYPES = {"int": ctypes.c_int, "char": ctypes.c_char, "unsigned char": ctypes.c_ubyte}
RECORD_SIZES = {
    "CYNORTextLogRecord": 60,
    "CYNORUserInputRecord": 34,
    "CYNOREventRecord": 41,
    "CYNORFingerprintTemplate": 122,
    "CYNORFingerprintTemplate2": 386,
    "CYNORFingerprintUserRecord": 278,
    "CYNORFingerprintUserRecord2": 806,
}


@pytest.mark.parametrize("name", sorted(RECORD_SIZES))
def test_records_are_laid_out_as_the_header_lays_them_out(name: str) -> None:
    layout = read_header_records(HEADER)[name]
    record = getattr(_records, name.removeprefix("CYNOR"))
    assert ctypes.sizeof(record) == RECORD_SIZES[name]
    fields = record._fields_
    assert [field[0] for field in fields] == [field for _, field, _ in layout]
    offset = 0
    for (c_type, field, count), (_, declared) in zip(layout, fields):
        element: Any = C_FIELD_TYPES.get(c_type) or getattr(_records, c_type.removeprefix("CYNOR"))
        assert declared == (element * count if count else element), field
        assert getattr(record, field).offset == offset, field
        offset += ctypes.sizeof(declared)


def test_result_codes_are_the_headers() -> None:
    header_codes = {name: value for name, value in CONSTANTS.items() if name.startswith("CYNOR_E_")}
    assert {code_name(code): int(code) for code in cynor.ResultCode if code} == header_codes
    assert code_name(0) == "CYNOR_OK"


def test_buffer_sizes_are_the_headers() -> None:
    from cynor import _sizes

    header = {
        name.removeprefix("CYNOR_"): value
        for name, value in CONSTANTS.items()
        if name.endswith(("_SIZE", "_CAPACITY"))
    }
    ours = {name: value for name, value in vars(_sizes).items() if name.isupper()}
    assert ours == header


def test_constants_the_package_names_are_the_headers() -> None:
    from cynor import channel

    assert channel._OPTION_UNIT_ADDRESS == CONSTANTS["CYNOR_OPTION_UNIT_ADDRESS"]
    assert channel._OPTION_PACING == CONSTANTS["CYNOR_OPTION_PACING"]
    assert channel._OPTION_GAP_MS == CONSTANTS["CYNOR_OPTION_GAP_MS"]
    assert channel._UNIT_ADDRESS_PROCESS_WIDE == CONSTANTS["CYNOR_UNIT_ADDRESS_PROCESS_WIDE"]
    assert cynor.Pacing.PRESCRIBED == CONSTANTS["CYNOR_PACING_PRESCRIBED"]
    assert cynor.Pacing.REPLY == CONSTANTS["CYNOR_PACING_REPLY"]
    assert cynor.TraceDirection.WRITTEN == CONSTANTS["CYNOR_TRACE_WRITTEN"]
    assert cynor.TraceDirection.READ == CONSTANTS["CYNOR_TRACE_READ"]
    version = [CONSTANTS[f"CYNOR_VERSION_{part}"] for part in ("MAJOR", "MINOR", "PATCH")]
    assert cynor.__version__ == ".".join(map(str, version))
    assert cynor.library_version() == cynor.__version__

