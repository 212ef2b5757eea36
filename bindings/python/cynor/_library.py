"""Finds the shared library, loads it once and declares every export with its ctypes types."""

from __future__ import annotations

import ctypes
import os
import sys
import threading
from pathlib import Path
from typing import Any, Optional

from ._exports import DATA, DECORATED, FUNCTIONS

ENVIRONMENT_VARIABLE = "CYNOR_LIBRARY"


class LibraryError(OSError):
    """The shared library cannot be found or loaded, or lacks an export this package calls."""


def _library_names() -> list[str]:
    if sys.platform == "win32":
        return ["cynor.dll"]
    if sys.platform == "darwin":
        return ["libcynor.dylib"]
    return ["libcynor.so.0", "libcynor.so"]


def candidate_paths() -> list[str]:
    """Where the library is looked for, in order, when CYNOR_LIBRARY names none.

    A library beside the package, the system's own search by name (the installed library, and
    LD_LIBRARY_PATH or PATH), /usr/local/lib (where a default CMake install puts it, which the
    loader's cache may not list yet), and the build tree when the package runs from the source
    tree (bindings/python/cynor beside build/lib).
    """
    names = _library_names()
    here = Path(__file__).resolve().parent
    candidates = [str(here / name) for name in names]
    candidates += names
    if sys.platform != "win32":
        candidates += [f"/usr/local/lib/{name}" for name in names]
    source_root = here.parents[2]
    build_folder = "bin" if sys.platform == "win32" else "lib"
    candidates += [str(source_root / "build" / build_folder / name) for name in names]
    return candidates


def _open(path: str) -> ctypes.CDLL:
    if sys.platform == "win32":
        return ctypes.WinDLL(path)
    return ctypes.CDLL(path)


class Library:
    """The loaded library: every export of the table declared with its argtypes and restype."""

    def __init__(self, dll: ctypes.CDLL, path: str) -> None:
        self.path = path
        self._dll = dll
        self._functions: dict[str, Any] = {}
        self.missing: list[str] = []
        for name, (restype, argtypes) in FUNCTIONS.items():
            symbol = name
            if sys.platform == "win32" and name in DECORATED:
                symbol = f"_{name}@{DECORATED[name]}"
            try:
                function = getattr(dll, symbol)
            except AttributeError:
                self.missing.append(name)
                continue
            function.restype = restype
            function.argtypes = argtypes
            self._functions[name] = function

    def function(self, name: str) -> Any:
        """The declared export `name`; LibraryError when the loaded library lacks it."""
        try:
            return self._functions[name]
        except KeyError:
            if name in FUNCTIONS:
                raise LibraryError(
                    f"the library {self.path} has no export {name} (it is older than this package)"
                ) from None
            raise

    def call(self, name: str, *arguments: Any) -> int:
        """Calls an export that returns a result code."""
        return int(self.function(name)(*arguments))

    def text(self, name: str, *arguments: Any) -> str:
        """Calls an export that returns a static text."""
        value = self.function(name)(*arguments)
        return str(value.decode("latin-1")) if value else ""

    def variable(self, name: str) -> int:
        """The value of an exported variable."""
        return int(DATA[name].in_dll(self._dll, name).value)


_lock = threading.Lock()
_loaded: Optional[Library] = None


def load_library(path: Optional[str] = None) -> Library:
    """Loads the library (once per process) and returns it.

    `path`, else the environment variable CYNOR_LIBRARY, names the file to load; without either
    the places of candidate_paths() are tried in order. A later call returns the library already
    loaded; asking for a different path then is an error.
    """
    global _loaded
    with _lock:
        named = path or os.environ.get(ENVIRONMENT_VARIABLE) or None
        if _loaded is not None:
            if named is not None and Path(named).resolve() != Path(_loaded.path).resolve():
                raise LibraryError(f"the library is already loaded from {_loaded.path}")
            return _loaded
        tried = [named] if named is not None else candidate_paths()
        failures = []
        for candidate in tried:
            if os.sep in candidate and not os.path.exists(candidate):
                failures.append(f"{candidate}: no such file")
                continue
            try:
                dll = _open(candidate)
            except OSError as error:
                failures.append(f"{candidate}: {error}")
                continue
            _loaded = Library(dll, candidate)
            return _loaded
        raise LibraryError(
            f"cannot load the CYNOR library (set {ENVIRONMENT_VARIABLE} to its path); tried:\n  "
            + "\n  ".join(failures)
        )


def library() -> Library:
    """The loaded library, loading it on first use."""
    return _loaded if _loaded is not None else load_library()
