"""The dissector's tests share the Python package's simulator helper and load the package from
the source tree."""

from __future__ import annotations

import os
import sys
from pathlib import Path

PYTHON_PACKAGE = Path(__file__).resolve().parents[3] / "bindings" / "python"
sys.path.insert(0, str(PYTHON_PACKAGE / "tests"))
sys.path.insert(0, str(PYTHON_PACKAGE))

from simulator import SOURCE_ROOT  # noqa: E402

os.environ.setdefault("CYNOR_LIBRARY", str(SOURCE_ROOT / "build" / "lib" / "libcynor.so"))
