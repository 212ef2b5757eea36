"""Reads the library's export table (src/api/exports.inc) and the public header (include/cynor.h).

The package's ctypes declarations are written from the table by generate_exports.py, and the
export-table test compares them with both files, so that no export is missing or mistyped.
"""

from __future__ import annotations

import re
from dataclasses import dataclass
from pathlib import Path


@dataclass(frozen=True)
class Export:
    """One exported function: its C return type and parameter types, normalised."""

    name: str
    returns: str
    parameters: tuple[str, ...]
    decorated: bool = False


@dataclass(frozen=True)
class ExportTable:
    functions: dict[str, Export]
    data: dict[str, str]
    sample_classes: tuple[str, ...]


def normalise_type(text: str) -> str:
    """`const  unsigned char *` becomes `const unsigned char*`."""
    text = re.sub(r"\s+", " ", text.strip())
    text = re.sub(r"\s*\*\s*", "*", text)
    return text


def parse_parameters(text: str) -> tuple[str, ...]:
    """The types of a parameter list such as `int handle, const char* address`."""
    text = text.strip()
    if text in ("", "void"):
        return ()
    types = []
    for parameter in text.split(","):
        match = re.fullmatch(r"(.*?[\s*])(\w+)", parameter.strip(), re.DOTALL)
        if match is None:
            raise ValueError(f"cannot read parameter {parameter!r}")
        types.append(normalise_type(match.group(1)))
    return tuple(types)


def _strip_comments(text: str) -> str:
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.DOTALL)
    return re.sub(r"//[^\n]*", " ", text)


def read_export_table(path: Path) -> ExportTable:
    text = _strip_comments(path.read_text())
    functions: dict[str, Export] = {}
    pattern = r"CYNOR_(FUNCTION|DECORATED)\(\s*([^,]+?)\s*,\s*(\w+)\s*,\s*\((.*?)\)\s*\)"
    for kind, returns, name, parameters in re.findall(pattern, text, re.DOTALL):
        functions[name] = Export(
            name, normalise_type(returns), parse_parameters(parameters), kind == "DECORATED"
        )
    data = dict(
        (name, normalise_type(kind))
        for kind, name in re.findall(r"CYNOR_DATA\(\s*([^,]+?)\s*,\s*(\w+)\s*\)", text)
    )
    classes = tuple(re.findall(r"CYNOR_SAMPLE_CLASS\(\s*(\w+)\s*\)", text))
    return ExportTable(functions, data, classes)


def read_header_functions(path: Path) -> dict[str, Export]:
    """Every function the header declares with CYNOR_API."""
    text = _strip_comments(path.read_text())
    pattern = r"CYNOR_API\s+([\w\s*]+?)\s*CYNOR_CALL\s+(\w+)\s*\((.*?)\)\s*CYNOR_NOTHROW\s*;"
    return {
        name: Export(name, normalise_type(returns), parse_parameters(parameters))
        for returns, name, parameters in re.findall(pattern, text, re.DOTALL)
    }


def read_header_records(path: Path) -> dict[str, list[tuple[str, str, int]]]:
    """The packed record layouts: name -> [(field type, field name, array length or 0)]."""
    text = _strip_comments(path.read_text())
    records: dict[str, list[tuple[str, str, int]]] = {}
    for body, name in re.findall(r"typedef struct \w+ \{(.*?)\}\s*(\w+);", text, re.DOTALL):
        fields = []
        for declaration in body.split(";"):
            declaration = declaration.strip()
            if not declaration:
                continue
            match = re.fullmatch(r"(.+?)\s+(\w+)(?:\[(\d+)\])?", declaration, re.DOTALL)
            if match is None:
                raise ValueError(f"cannot read field {declaration!r} of {name}")
            kind, field, count = match.groups()
            fields.append((normalise_type(kind), field, int(count or 0)))
        records[name] = fields
    return records


def read_header_constants(path: Path) -> dict[str, int]:
    """The integer macros and enumerators of the header: `#define CYNOR_X 3`, `CYNOR_E_Y = 1001`."""
    text = _strip_comments(path.read_text())
    constants = {
        name: int(value)
        for name, value in re.findall(r"#define (CYNOR_\w+) \(?(-?\d+)\)?\s*$", text, re.MULTILINE)
    }
    constants.update(
        (name, int(value)) for name, value in re.findall(r"\b(CYNOR_[A-Z0-9_]+) = (\d+)", text)
    )
    return constants
