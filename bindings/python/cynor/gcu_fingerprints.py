"""The fingerprint commands of GCU-addressed terminals."""

from __future__ import annotations

import ctypes
from typing import Any, Iterable, Optional, Union

from . import _sizes
from ._buffers import BytesLike, input_bytes
from ._gcu_base import GcuBase, key_bytes
from ._records import FingerprintTemplate as CTemplate
from ._records import FingerprintTemplate2 as CTemplate2
from .errors import ResultCode, refuse
from .gcu_records import (
    DataBlock,
    FingerprintTemplate,
    FingerprintUser,
    UserFields,
    fingerprint_record,
    template_of,
    template_record,
)

_MAX_FINGERPRINT_RECORDS = 255
_FINGERPRINT_FORMS = {
    1: ("vqQEL412InsertMultiUserFingerPrinter", UserFields(16, 16)),
    2: ("vqQEL412InsertMultiUserFingerPrinter2", UserFields(16, 16)),
    527: ("vqQEL412InsertMultiUserFingerPrinter527", UserFields(14, 16)),
}


class FingerprintCommands(GcuBase):
    """Templates of users and the master fingerprint, and the fingerprint module."""

    def upload_fingerprints(
        self, users: Iterable[FingerprintUser], form: int = 1, fields: Optional[UserFields] = None
    ) -> None:
        """Uploads users with two templates each, all in one request: form 1 (120-byte
        templates), 2 (384-byte) or 527 (384-byte, the 527 terminal's entry layout). The field
        widths default to 16 and 16 (527: 14 and 16). vqQEL412InsertMultiUserFingerPrinter,
        ...2, ...527."""
        if form not in _FINGERPRINT_FORMS:
            refuse(ResultCode.STATUS1_OR_BAD_NAME, "upload_fingerprints", f"no form {form}")
        operation, defaults = _FINGERPRINT_FORMS[form]
        widths = fields or defaults
        records: list[Any] = [fingerprint_record(user, form != 1, operation) for user in users]
        if len(records) > _MAX_FINGERPRINT_RECORDS:
            refuse(ResultCode.PAYLOAD_TOO_LONG, operation, "at most 255 records per upload")
        array: Any = None
        if records:
            array = (type(records[0]) * len(records))(*records)
        self._run(operation, widths.id_width, widths.name_width, len(records), array)

    def query_fingerprints(
        self, key: Union[str, BytesLike], form: int = 1
    ) -> tuple[FingerprintTemplate, FingerprintTemplate]:
        """A user's two templates of form 1 (120 bytes each) or 2 (384); bytes the reply does
        not carry are 0. vqQEL412QueryUserFingerPrinter, ...2."""
        second_form = form == 2
        operation = "vqQEL412QueryUserFingerPrinter" + ("2" if second_form else "")
        pointer, size = input_bytes(key_bytes(key), operation)
        first: Union[CTemplate, CTemplate2] = CTemplate2() if second_form else CTemplate()
        second: Union[CTemplate, CTemplate2] = CTemplate2() if second_form else CTemplate()
        record_size = ctypes.c_int(0)
        self._run(
            operation,
            size,
            pointer,
            ctypes.byref(first),
            ctypes.byref(second),
            ctypes.byref(record_size),
        )
        return template_of(first), template_of(second)

    def master_fingerprint(self) -> tuple[FingerprintTemplate, FingerprintTemplate]:
        """The master fingerprint's two 384-byte templates. vqQEL412QueryMasterFP."""
        first, second = CTemplate2(), CTemplate2()
        self._run("vqQEL412QueryMasterFP", ctypes.byref(first), ctypes.byref(second))
        return template_of(first), template_of(second)

    def set_master_fingerprint(
        self, first: FingerprintTemplate, second: FingerprintTemplate
    ) -> None:
        """Replaces the master fingerprint (two 384-byte templates). vqQEL412UpdateMasterFP."""
        records = CTemplate2(), CTemplate2()
        template_record(first, records[0], "vqQEL412UpdateMasterFP")
        template_record(second, records[1], "vqQEL412UpdateMasterFP")
        self._run("vqQEL412UpdateMasterFP", ctypes.byref(records[0]), ctypes.byref(records[1]))

    def fingerprint_info(self) -> DataBlock:
        """The fingerprint module's 16-byte information block. vqQEL412GetFPInfo."""
        return self._block("vqQEL412GetFPInfo", _sizes.INFO_BLOCK_SIZE)

    def fingerprint_module(self, command: BytesLike) -> bytes:
        """Passes command bytes to the fingerprint module; returns its reply data, at most 255
        bytes. vqQEL412FPCMD."""
        pointer, size = input_bytes(command, "vqQEL412FPCMD")
        return self._read_data("vqQEL412FPCMD", _sizes.GCU_DATA_SIZE, pointer, size)

