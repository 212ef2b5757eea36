"""The values the GCU-addressed commands take and return."""

from __future__ import annotations

import ctypes
from dataclasses import dataclass
from datetime import datetime
from enum import Enum, IntEnum
from typing import Any, Optional, Union

from ._buffers import field_text
from ._clock import checked_time
from ._records import (
    EventRecord,
    FingerprintTemplate as CFingerprintTemplate,
    FingerprintTemplate2 as CFingerprintTemplate2,
    FingerprintUserRecord,
    FingerprintUserRecord2,
    UserInputRecord,
    field_bytes,
)
from .errors import ResultCode, refuse

_TEXT_FIELD_SIZE = 16


class Model(IntEnum):
    """The model of a GCU-addressed terminal; it selects the event layout."""

    QEL412 = 412  # events decoded by vqQEL412PollingData
    QEL437 = 437  # events decoded by vqQEL437PollingData


class TableBank(Enum):
    """The table banks: the plain one and the Ex one 256 bytes higher."""

    PLAIN = "plain"
    EX = "ex"


@dataclass(frozen=True)
class DataBlock:
    """A block the terminal returns (parameters, information) with the reply's data count.

    `data` holds the reply's bytes from byte 10 on, unchanged, even when `data_count` says fewer
    follow; bytes the reply does not carry are 0."""

    data: bytes
    data_count: int


@dataclass(frozen=True)
class User:
    """A user for add_users: an identifier and a name of single-byte characters (at most 15 and
    at most their field widths) and a 16-bit value, sent low byte first."""

    id: str
    value: int = 0
    name: str = ""


@dataclass(frozen=True)
class UserFields:
    """The widths of the terminal's user fields in bytes; they must match the terminal's set-up
    and bound the identifiers and names accepted."""

    id_width: int = 8
    name_width: int = 8


@dataclass(frozen=True)
class UserEntry:
    """A user entry as query_user returns it: the reply's data (the entry as the terminal
    stores it, at most 255 bytes) and, when its size is id_width + 2 + name_width of the field
    widths given, the user read from it (the identifier up to its first NUL, the value low byte
    first, the name without its trailing blanks)."""

    data: bytes
    user: Optional[User]


def user_of(entry: bytes, fields: UserFields) -> Optional[User]:
    """The user in an entry of the given field widths, or None when its size differs."""
    if fields.id_width < 0 or fields.name_width < 0:
        return None
    if len(entry) != fields.id_width + 2 + fields.name_width:
        return None
    identifier = entry[: fields.id_width]
    value = entry[fields.id_width : fields.id_width + 2]
    name = entry[fields.id_width + 2 :]
    return User(
        field_text(identifier), value[0] | value[1] << 8, name.rstrip(b" ").decode("latin-1")
    )


@dataclass(frozen=True)
class Event:
    """One event of a GCU-addressed terminal, with the fields of the cynor tool's JSON
    (to_json gives that document). `time` is always a real date and time. Which status and
    code bits each field holds depends on the model; `text` is the card or user identification
    as the terminal sends it (at most 15 characters)."""

    time: datetime
    flag_bit: int
    flag_low: int
    flag_high: int
    code_a: int
    code_b: int
    text: str

    def to_json(self, terminal: str) -> dict[str, Any]:
        """The event as the tool's JSON names it; `terminal` is GcuTerminal.name or a host's
        own name for the terminal."""
        return {
            "terminal": terminal,
            "time": self.time.isoformat(),
            "flagBit": self.flag_bit,
            "flagLow": self.flag_low,
            "flagHigh": self.flag_high,
            "codeA": self.code_a,
            "codeB": self.code_b,
            "text": self.text,
        }

    @classmethod
    def from_record(
        cls, record: EventRecord, operation: str = "event", model: str = "QEL412"
    ) -> "Event":
        """The event of a record an export wrote; MismatchError when its date and time are not
        real ones."""
        date = field_text(field_bytes(record, "Date"))  # "20yymmdd"
        time = field_text(field_bytes(record, "Time"))  # "hhmmss"
        return cls(
            time=checked_time(date, time, operation, model, "an event"),
            flag_bit=record.FlagBit,
            flag_low=record.FlagLow,
            flag_high=record.FlagHigh,
            code_a=record.CodeA,
            code_b=record.CodeB,
            text=field_text(field_bytes(record, "Text")),
        )


@dataclass(frozen=True)
class FingerprintTemplate:
    """A fingerprint template: its bytes (120 in the first form, 384 in the second and the
    master's), carried unchanged, and its 16-bit value."""

    data: bytes
    value: int = 0


@dataclass(frozen=True)
class FingerprintUser:
    """A user with two fingerprint templates, for upload_fingerprints."""

    id: str
    value: int
    name: str
    first: FingerprintTemplate
    second: FingerprintTemplate


@dataclass(frozen=True)
class DumpProgress:
    """How far a dump has come: block requests answered after the start request, and the reply
    bytes received so far."""

    blocks: int
    bytes_received: int


# ---- conversion to and from the C records

TemplateRecord = Union[CFingerprintTemplate, CFingerprintTemplate2]


def text_field(text: str, operation: str, code: ResultCode, what: str, limit: int) -> bytes:
    """A text for a fixed 16-byte field: ISO 8859-1, no NUL, at most `limit` characters."""
    if "\0" in text:
        refuse(code, operation, f"{what} {text!r} holds a NUL character")
    if len(text) > limit:
        refuse(code, operation, f"{what} {text!r} is longer than {limit} characters")
    try:
        return text.encode("latin-1")
    except UnicodeEncodeError:
        refuse(code, operation, f"{what} {text!r} is not ISO 8859-1 text")


def _fill_user_header(record: Any, id: str, value: int, name: str, operation: str) -> None:
    record.Id = text_field(id, operation, ResultCode.USER_ID_TOO_LONG, "user id", _TEXT_FIELD_SIZE)
    record.Name = text_field(
        name, operation, ResultCode.USER_NAME_TOO_LONG, "user name", _TEXT_FIELD_SIZE
    )
    record.UserValue[0] = value & 0xFF
    record.UserValue[1] = (value >> 8) & 0xFF


def user_record(user: User, fields: UserFields, operation: str) -> UserInputRecord:
    """The C record of a user. An identifier or a name longer than 15 characters or than its
    field width is refused with 1101 or 1102."""
    checks = (
        (user.id, fields.id_width, ResultCode.USER_ID_TOO_LONG, "user id"),
        (user.name, fields.name_width, ResultCode.USER_NAME_TOO_LONG, "user name"),
    )
    for text, width, code, what in checks:
        text_field(text, operation, code, what, _TEXT_FIELD_SIZE - 1)
        if len(text) > width:
            refuse(code, operation, f"{what} {text!r} is longer than its field ({width})")
    record = UserInputRecord()
    _fill_user_header(record, user.id, user.value, user.name, operation)
    return record


def template_record(template: FingerprintTemplate, record: TemplateRecord, operation: str) -> None:
    """Copies a template into its C record; its bytes must fill the record's template exactly."""
    size = len(record.Data)
    if len(template.data) != size:
        refuse(
            ResultCode.PAYLOAD_TOO_LONG,
            operation,
            f"a template of this form has {size} bytes, not {len(template.data)}",
        )
    ctypes.memmove(record.Data, template.data, size)
    record.Value[0] = template.value & 0xFF
    record.Value[1] = (template.value >> 8) & 0xFF


def template_of(record: TemplateRecord) -> FingerprintTemplate:
    return FingerprintTemplate(bytes(record.Data), record.Value[0] | record.Value[1] << 8)


def fingerprint_record(
    user: FingerprintUser, second_form: bool, operation: str
) -> Union[FingerprintUserRecord, FingerprintUserRecord2]:
    record: Union[FingerprintUserRecord, FingerprintUserRecord2]
    record = FingerprintUserRecord2() if second_form else FingerprintUserRecord()
    _fill_user_header(record, user.id, user.value, user.name, operation)
    template_record(user.first, record.First, operation)
    template_record(user.second, record.Second, operation)
    return record
