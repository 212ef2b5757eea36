"""GCU-addressed terminals: the `vq` commands for one unit address on a channel."""

from __future__ import annotations

import ctypes
import os
import threading
from datetime import datetime
from typing import Any, Callable, Iterable, Iterator, Optional, Union

from . import _clock, _sizes
from ._buffers import (
    BytesLike,
    input_bytes,
    output_bytes,
    path_argument,
    taken,
    text_argument,
    timeout_argument,
)
from ._clock import MismatchError
from ._library import library
from ._records import EventRecord, FingerprintTemplate as CTemplate
from ._records import FingerprintTemplate2 as CTemplate2
from .channel import DEFAULT_TIMEOUT_MS, Channel
from .errors import Error, ResultCode, check, refuse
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
    fingerprint_record,
    template_of,
    template_record,
    user_of,
    user_record,
)
from .trace import Family, TraceDirection, TracePiece, family_scope, listening
from .watch import watch_events

PathLike = Union[str, "os.PathLike[str]"]

_USER_BATCH_PAYLOAD = 512
_MAX_USERS_PER_BATCH = 255
_MAX_FINGERPRINT_RECORDS = 255
_NO_DETAIL = -1
_FINGERPRINT_FORMS = {
    1: ("vqQEL412InsertMultiUserFingerPrinter", UserFields(16, 16)),
    2: ("vqQEL412InsertMultiUserFingerPrinter2", UserFields(16, 16)),
    527: ("vqQEL412InsertMultiUserFingerPrinter527", UserFields(14, 16)),
}


class GcuTerminal:
    """The GCU-addressed terminal with unit address `unit` (0 to 65535) on a channel.

    Sends nothing when made. Before each exchange it sets the channel's unit address option to
    `unit`, so terminals on different channels may be used from different threads, and several
    terminals may share one channel (a shared line). `model` selects the event layout of
    poll_events(). Every method raises cynor.Error when the export fails; for a status-1 answer
    (1001) Error.error_detail holds the terminal's 16-bit detail.
    """

    DEFAULT_POLL_COMMAND = 1

    def __init__(
        self,
        channel: Channel,
        unit: int,
        model: Model = Model.QEL412,
        timeout_ms: int = DEFAULT_TIMEOUT_MS,
    ) -> None:
        self.channel = channel
        self.unit = unit
        self.model = Model(model)
        self.timeout_ms = timeout_ms

    def __repr__(self) -> str:
        return f"<cynor.GcuTerminal unit {self.unit} ({self.model.value}) on {self.channel!r}>"

    @property
    def name(self) -> str:
        """The terminal as the tool's JSON names it: `gcu:UNIT@CHANNEL`."""
        return f"gcu:{self.unit}@{self.channel.name}"

    def _t(self) -> int:
        return timeout_argument(self.timeout_ms)

    def _run(self, operation: str, *arguments: Any) -> None:
        """Runs a `vq` export with the handle first, then `arguments`, the error detail and the
        time-out, on this terminal's unit address."""
        detail = ctypes.c_int(_NO_DETAIL)
        with family_scope(Family.GCU):
            if self.channel.is_open:
                self.channel.unit_address = self.unit
            code = library().call(
                operation, self.channel.handle, *arguments, ctypes.byref(detail), self._t()
            )
        check(code, operation, None if detail.value == _NO_DETAIL else detail.value)

    def _read_data(self, operation: str, size: int, *before: Any) -> bytes:
        out = output_bytes(size)
        length = ctypes.c_int(0)
        self._run(operation, *before, out, ctypes.byref(length))
        return taken(out, length.value)

    def _block(self, operation: str, size: int) -> DataBlock:
        out = output_bytes(size)
        count = ctypes.c_int(0)
        self._run(operation, out, ctypes.byref(count))
        return DataBlock(bytes(out), count.value)

    def _send(self, operation: str, data: BytesLike, *before: Any) -> None:
        pointer, size = input_bytes(data, operation)
        self._run(operation, *before, pointer, size)

    # ---- raw transactions: the whole reply frame

    def transact(self, command: int, payload: BytesLike = b"") -> bytes:
        """Sends a set request (0 to 65534 payload bytes) and returns the reply frame, whose CRC
        is not checked. vqQEL412Set."""
        pointer, size = input_bytes(payload, "vqQEL412Set")
        reply = output_bytes(_sizes.GCU_REPLY_CAPACITY + 1)
        length = ctypes.c_int(_sizes.GCU_REPLY_CAPACITY)
        self._run("vqQEL412Set", command, pointer, size, reply, ctypes.byref(length))
        return taken(reply, length.value)

    def transact_poll(self, command: int) -> bytes:
        """Sends a polling request and returns the reply frame, gathered until its CRC matches.
        vqQEL412PollingCommand."""
        reply = output_bytes(_sizes.GCU_REPLY_CAPACITY + 1)
        length = ctypes.c_int(_sizes.GCU_REPLY_CAPACITY)
        self._run("vqQEL412PollingCommand", command, reply, ctypes.byref(length))
        return taken(reply, length.value)

    def transact_dump(self, payload: BytesLike) -> bytes:
        """Sends a dump request (a bare payload, 0 to 65535 bytes) and returns the reply frame,
        at most 2048 bytes. vqQEL412Dump."""
        pointer, size = input_bytes(payload, "vqQEL412Dump")
        reply = output_bytes(_sizes.GCU_DUMP_REPLY_SIZE)
        length = ctypes.c_int(0)
        self._run("vqQEL412Dump", pointer, size, reply, ctypes.byref(length))
        return taken(reply, min(length.value, _sizes.GCU_DUMP_REPLY_SIZE - 1))

    # ---- configuration

    def read_parameters(self) -> DataBlock:
        """The 10-byte parameter block (byte 2: the name length of the stored-log records).
        vqQEL412ReadParameter."""
        return self._block("vqQEL412ReadParameter", _sizes.PARAMETER_BLOCK_SIZE)

    def write_parameters(self, data: BytesLike) -> None:
        """Writes the parameters, the bytes sent unchanged. vqQEL412WriteParameter."""
        self._send("vqQEL412WriteParameter", data)

    def initialize(self, value: int) -> None:
        """Initialises the terminal with the low 8 bits of `value`. vqQEL412Initial."""
        self._run("vqQEL412Initial", value)

    def info(self) -> DataBlock:
        """The 16-byte information block, not interpreted. vqQEL412GetInfo."""
        return self._block("vqQEL412GetInfo", _sizes.INFO_BLOCK_SIZE)

    def write_eeprom(self, data: BytesLike) -> None:
        """Writes the EEPROM request bytes as the terminal takes them. vqQEL412SetEEPROM."""
        self._send("vqQEL412SetEEPROM", data)

    def read_eeprom(self, request: BytesLike) -> bytes:
        """Reads EEPROM; returns the reply's data, at most 255 bytes. vqQEL412ReadEEPROM."""
        pointer, size = input_bytes(request, "vqQEL412ReadEEPROM")
        return self._read_data("vqQEL412ReadEEPROM", _sizes.GCU_DATA_SIZE, pointer, size)

    def set_card_reader(self, data: BytesLike) -> None:
        """Sets the card reader, the bytes sent unchanged. vqQEL412SetMifareReader."""
        self._send("vqQEL412SetMifareReader", data)

    def write_sram(self, address: int, data: BytesLike) -> None:
        """Writes SRAM at `address`: up to 244 bytes in one exchange, the rest in a second.
        vqQEL412WriteSRAM."""
        pointer, size = input_bytes(data, "vqQEL412WriteSRAM")
        self._run("vqQEL412WriteSRAM", address, pointer, size)

    def open_door(self) -> None:
        """Opens the terminal's door. vqQEL412RemoteOpen."""
        self._run("vqQEL412RemoteOpen", 0)

    # ---- clock

    def clock_texts(self) -> tuple[str, str]:
        """The clock as the export writes it: (`"20YYMMDDW "`, `"hhmmss"`). vqQEL412ReadTime."""
        date = ctypes.create_string_buffer(_sizes.GCU_DATE_TEXT_SIZE)
        time = ctypes.create_string_buffer(_sizes.TIME_TEXT_SIZE)
        self._run("vqQEL412ReadTime", date, time)
        return date.value.decode("latin-1"), time.value.decode("latin-1")

    def clock(self) -> datetime:
        """The terminal's clock as a naive local datetime; InvalidClock when it forms no date."""
        return _clock.parse(*self.clock_texts())

    def set_clock_texts(self, date: str, time: str) -> None:
        """Sets the clock from the exports' texts, digit pairs read as BCD. vqQEL412WriteTime."""
        self._run(
            "vqQEL412WriteTime",
            text_argument(date, "vqQEL412WriteTime", "the date text"),
            text_argument(time, "vqQEL412WriteTime", "the time text"),
        )

    def set_clock(self, moment: datetime) -> None:
        """Sets the clock to a datetime (an aware one in the host's local time) with the weekday
        it falls on, 0 = Sunday; the years 2000 to 2099."""
        self.set_clock_texts(_clock.date_text(moment), _clock.time_text(moment))

    # ---- tables (types 1 to 3)

    def read_table(self, table_type: int, bank: TableBank = TableBank.PLAIN) -> bytes:
        """A whole table (types 1 to 3: 160, 128 and 256 bytes), at most 265 bytes.
        vqQEL412ReadTable, vqQEL412ReadTableEx for the Ex bank."""
        name = "vqQEL412ReadTableEx" if bank is TableBank.EX else "vqQEL412ReadTable"
        return self._read_data(name, _sizes.TABLE_DATA_SIZE, table_type)

    def write_table(
        self, table_type: int, data: BytesLike, bank: TableBank = TableBank.PLAIN
    ) -> None:
        """Writes bytes at the start of a table. vqQEL412WriteTable (a write above 244 bytes in
        two requests), vqQEL412WriteTableEx for the Ex bank."""
        name = "vqQEL412WriteTableEx" if bank is TableBank.EX else "vqQEL412WriteTable"
        self._send(name, data, table_type)

    # ---- users

    def add_users(self, users: Iterable[User], fields: UserFields = UserFields()) -> int:
        """Uploads users in batches that each fit one request (512 payload bytes, at most 255
        users); returns the number of requests. Every user is checked before anything is sent;
        a failing batch ends the upload with the batches before it stored.
        vqQEL412InsertMultiUserRecord."""
        operation = "vqQEL412InsertMultiUserRecord"
        records = [user_record(user, fields, operation) for user in users]
        entry = max(fields.id_width, 0) + 2 + max(fields.name_width, 0)
        per_batch = min(max((_USER_BATCH_PAYLOAD - 1) // entry, 1), _MAX_USERS_PER_BATCH)
        requests = 0
        for first in range(0, len(records), per_batch):
            batch = records[first : first + per_batch]
            array = (type(batch[0]) * len(batch))(*batch)
            self._run(operation, fields.id_width, fields.name_width, len(batch), array)
            requests += 1
        return requests

    def query_user(
        self, key: Union[str, BytesLike], fields: UserFields = UserFields()
    ) -> UserEntry:
        """The user's entry as the terminal holds it (at most 255 bytes) and the user read
        from it with the field widths given; `key` is the user's identifier (its characters, no
        NUL added) or raw key bytes. vqQEL412QueryUserRecord."""
        pointer, size = input_bytes(_key(key), "vqQEL412QueryUserRecord")
        data = self._read_data("vqQEL412QueryUserRecord", _sizes.GCU_DATA_SIZE, size, pointer)
        return UserEntry(data, user_of(data, fields))

    def delete_user(self, key: Union[str, BytesLike]) -> None:
        """Deletes a user named by its identifier or key bytes. vqQEL412DeleteUserRecord."""
        pointer, size = input_bytes(_key(key), "vqQEL412DeleteUserRecord")
        self._run("vqQEL412DeleteUserRecord", size, pointer)

    def clear_users(self) -> None:
        """Deletes every user. vqQEL412DeleteAllUserRecord."""
        self._run("vqQEL412DeleteAllUserRecord")

    # ---- events

    def poll_events(self, command: int = DEFAULT_POLL_COMMAND) -> list[Event]:
        """The terminal's new events (at most 255; empty when there are none), decoded in the
        model's layout. vqQEL412PollingData, vqQEL437PollingData for Model.QEL437."""
        records = (EventRecord * _sizes.EVENT_RECORDS_SIZE)()
        count = ctypes.c_int(0)
        name = "vqQEL437PollingData" if self.model is Model.QEL437 else "vqQEL412PollingData"
        self._run(name, command, records, ctypes.byref(count))
        model = f"QEL{self.model.value}"
        announced = min(max(count.value, 0), _sizes.EVENT_RECORDS_SIZE)
        events = []
        for index in range(announced):
            # A record the export wrote always starts its date with "20"; a reply whose events
            # would be shorter than a byte announces events but writes none.
            if not records[index].Date:
                raise MismatchError(
                    name,
                    model,
                    f"the reply announces {announced} events but carries bytes for {index}, so "
                    f"it does not fit the events of a {model} terminal",
                )
            try:
                events.append(Event.from_record(records[index], name, model))
            except MismatchError as error:
                raise MismatchError(
                    name,
                    model,
                    f"event {index + 1} of {announced}: {error.cause}; the terminal has handed "
                    "these events over",
                ) from None
        return events

    def watch_events(
        self,
        *,
        command: int = DEFAULT_POLL_COMMAND,
        interval: float = 0.5,
        backoff_min: float = 0.1,
        backoff_max: float = 5.0,
        on_error: Optional[Callable[[Error], None]] = None,
        on_reopen: Optional[Callable[[], None]] = None,
        stop: Optional[threading.Event] = None,
    ) -> Iterator[Event]:
        """Polls every `interval` seconds and yields each event as it arrives, for as long as
        the caller iterates (or until `stop`, a threading.Event, is set).

        A failure of any kind closes the channel and reopens it (Channel.reopen) after a pause
        that doubles from `backoff_min` to `backoff_max` seconds, reset by a successful poll;
        `on_error(error)` sees each failure (of a poll or a reopen) and `on_reopen()` each
        reopening. The channel is left open when the iteration ends."""
        return watch_events(
            self.poll_events,
            self.channel,
            command=command,
            interval=interval,
            backoff_min=backoff_min,
            backoff_max=backoff_max,
            on_error=on_error,
            on_reopen=on_reopen,
            stop=stop,
        )

    # ---- fingerprints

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
        pointer, size = input_bytes(_key(key), operation)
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

    # ---- dumps to files and text conversion

    def _dump(
        self, operation: str, path: PathLike, progress: Optional[Callable[[DumpProgress], None]]
    ) -> None:
        file_name = path_argument(path, operation)
        if progress is None:
            self._run(operation, file_name)
            return
        counter = _DumpCounter(self.channel.handle, progress)
        with listening(counter.on_piece):
            self._run(operation, file_name)

    def dump_legal_cards(
        self, path: PathLike, progress: Optional[Callable[[DumpProgress], None]] = None
    ) -> None:
        """Streams the legal-card list into a binary file (replaced if it exists); `progress`
        is called with a DumpProgress for every piece the dump moves. vqQEL412DumpLegalCard."""
        self._dump("vqQEL412DumpLegalCard", path, progress)

    def dump_file(
        self, path: PathLike, progress: Optional[Callable[[DumpProgress], None]] = None
    ) -> None:
        """Streams the file store into a binary file, as dump_legal_cards. vqQEL412DumpFile."""
        self._dump("vqQEL412DumpFile", path, progress)

    def dump_event_log(
        self, path: PathLike, progress: Optional[Callable[[DumpProgress], None]] = None
    ) -> None:
        """Streams the event log into a binary file, as dump_legal_cards.
        vqQEL412DumpEventLog."""
        self._dump("vqQEL412DumpEventLog", path, progress)

    def bin_to_text(self, binary: PathLike, text: PathLike, with_value: bool = False) -> None:
        """Converts a dumped record file to a text file, one line per record; asks the terminal
        for its parameter block first (the record size). `with_value` adds each record's 16-bit
        value. vqQEL412BinToTxt, vqQEL412BinToTxt2."""
        operation = "vqQEL412BinToTxt2" if with_value else "vqQEL412BinToTxt"
        self._run(operation, path_argument(binary, operation), path_argument(text, operation))


class _DumpCounter:
    """Counts the block requests and reply bytes of one channel's dump."""

    def __init__(self, handle: int, progress: Callable[[DumpProgress], None]) -> None:
        self._handle = handle & 0xFFFF
        self._progress = progress
        self._requests = 0
        self._bytes = 0

    def on_piece(self, piece: TracePiece) -> None:
        if piece.handle & 0xFFFF != self._handle:
            return
        if piece.direction is TraceDirection.WRITTEN:
            self._requests += 1
        else:
            self._bytes += len(piece.data)
        self._progress(DumpProgress(max(self._requests - 1, 0), self._bytes))


def _key(key: Union[str, BytesLike]) -> bytes:
    if isinstance(key, str):
        return text_argument(key, "user key", "the key")
    return bytes(key)
