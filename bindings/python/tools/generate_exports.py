#!/usr/bin/env python3
"""Writes cynor/_exports.py, the package's ctypes declarations, from src/api/exports.inc.

Run it after an export is added to the table: `python3 bindings/python/tools/generate_exports.py`.
The export-table test fails until the declarations match the table and the header again.
"""

from __future__ import annotations

import sys
import textwrap
from pathlib import Path

from export_table import read_export_table

ROOT = Path(__file__).resolve().parents[3]
OUTPUT = Path(__file__).resolve().parents[1] / "cynor" / "_exports.py"

# The C types of the table and the names _exports.py gives their ctypes types.
CTYPES_NAMES = {
    "void": "None",
    "int": "c_int",
    "unsigned int": "c_uint",
    "void*": "c_void_p",
    "const char*": "c_char_p",
    "char*": "CHAR_OUT",
    "unsigned char*": "BYTES",
    "const unsigned char*": "BYTES",
    "int*": "INT_OUT",
    "CYNORTraceCallback": "TraceCallback",
    "CYNORDumpBlockCallback": "DumpBlockCallback",
}


def ctypes_name(c_type: str) -> str:
    if c_type in CTYPES_NAMES:
        return CTYPES_NAMES[c_type]
    record = c_type.removeprefix("const ").removesuffix("*")
    if record.startswith("CYNOR") and c_type.endswith("*"):
        return f"POINTER({record.removeprefix('CYNOR')})"
    raise SystemExit(f"generate_exports.py: no ctypes type for {c_type!r}; add it to CTYPES_NAMES")


def main() -> int:
    table = read_export_table(ROOT / "src" / "api" / "exports.inc")
    records = sorted(
        {
            ctypes_name(t)[len("POINTER(") : -1]
            for export in table.functions.values()
            for t in export.parameters
            if ctypes_name(t).startswith("POINTER(")
        }
    )
    lines = [
        '"""The exports of the library with their ctypes declarations.',
        "",
        "Written by tools/generate_exports.py from src/api/exports.inc; do not edit. The",
        "export-table test compares every entry with the table and with include/cynor.h.",
        '"""',
        "",
        "from ctypes import POINTER, c_char_p, c_int, c_uint, c_void_p",
        "from typing import Any",
        "",
        "from ._records import (",
        *(f"    {record}," for record in records),
        ")",
        "from ._types import BYTES, CHAR_OUT, INT_OUT, DumpBlockCallback, TraceCallback",
        "",
        "# name: (restype, argtypes)",
        "FUNCTIONS: dict[str, tuple[Any, tuple[Any, ...]]] = {",
    ]
    for export in table.functions.values():
        parameters = "".join(f"{ctypes_name(t)}, " for t in export.parameters).rstrip(" ")
        if len(export.parameters) == 1:
            parameters = parameters.rstrip(",") + ","
        else:
            parameters = parameters.rstrip(",")
        entry = f'    "{export.name}": ({ctypes_name(export.returns)}, ({parameters})),'
        if len(entry) <= 100:
            lines.append(entry)
            continue
        lines.append(f'    "{export.name}": (')
        lines.append(f"        {ctypes_name(export.returns)},")
        lines += textwrap.wrap(
            f"({parameters}),", 100, initial_indent=" " * 8, subsequent_indent=" " * 9
        )
        lines.append("    ),")
    lines += [
        "}",
        "",
        "# Exported by the Windows DLLs only under the decorated name _name@N (N: argument bytes).",
        "DECORATED: dict[str, int] = {",
    ]
    for export in table.functions.values():
        if export.decorated:
            lines.append(f'    "{export.name}": {4 * len(export.parameters)},')
    lines += ["}", "", "# Exported variables: name -> ctypes type.", "DATA: dict[str, Any] = {"]
    for name, c_type in table.data.items():
        lines.append(f'    "{name}": {ctypes_name(c_type)},')
    lines += ["}", ""]
    OUTPUT.write_text("\n".join(lines))
    print(f"wrote {OUTPUT.relative_to(ROOT)}: {len(table.functions)} functions")
    return 0


if __name__ == "__main__":
    sys.exit(main())
