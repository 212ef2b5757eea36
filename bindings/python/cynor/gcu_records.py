"""The values the GCU-addressed commands take and return."""

from __future__ import annotations

import ctypes
from dataclasses import dataclass
from datetime import datetime
from enum import Enum, IntEnum
from typing import Any, Optional, Union

from ._buffers import field_text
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
_EVENT_TIME_FORMAT = "%Y-%m-%d %H:%M:%S"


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
class Event:
    """One event of a GCU-addressed terminal. Which status and code bits each field holds
    depends on the model. `date_time` is `"YYYY-MM-DD hh:mm:ss"` (timestamp gives a datetime),
    `text` the card or user identification as the terminal sends it (at most 15 characters)."""

    date_time: str
    flag_bit: int
    flag_low: int
    flag_high: int
    code_a: int
    code_b: int
    text: str

    @property
    def timestamp(self) -> Optional[datetime]:
        """The time stamp as a datetime; None when its fields form no date."""
        try:
            return datetime.strptime(self.date_time, _EVENT_TIME_FORMAT)
        except ValueError:
            return None

    def to_json(self) -> dict[str, Any]:
        """The event with the field names of the cynor tool's JSON."""
        return {
            "dateTime": self.date_time,
            "flagBit": self.flag_bit,
            "flagLow": self.flag_low,
            "flagHigh": self.flag_high,
            "codeA": self.code_a,
            "codeB": self.code_b,
            "text": self.text,
        }

    @classmethod
    def from_record(cls, record: EventRecord) -> "Event":
        date = field_text(field_bytes(record, "Date"))  # "20yymmdd"
        time = field_text(field_bytes(record, "Time"))  # "hhmmss"
        when = date
        if len(date) >= 8:
            when = f"{date[0:4]}-{date[4:6]}-{date[6:8]}"
        if len(time) >= 6:
            when += f" {time[0:2]}:{time[2:4]}:{time[4:6]}"
        return cls(
            date_time=when,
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
