"""GCU-addressed terminals: the `vq` commands for one unit address on a channel."""

from __future__ import annotations

import ctypes
import threading
from datetime import datetime
from typing import Callable, Iterable, Iterator, Optional, Union

from . import _clock, _sizes
from ._buffers import BytesLike, input_bytes, output_bytes, text_argument
from ._clock import MismatchError
from ._gcu_base import key_bytes
from ._records import EventRecord
from ._library import library
from .errors import Error, check
from .gcu_dumps import DumpCommands
from .gcu_fingerprints import FingerprintCommands
from .gcu_records import (
    DataBlock,
    Event,
    Model,
    TableBank,
    User,
    UserEntry,
    UserFields,
    user_of,
    user_record,
)
from .watch import watch_events

_USER_BATCH_PAYLOAD = 512
_MAX_USERS_PER_BATCH = 255


class GcuTerminal(FingerprintCommands, DumpCommands):
    """The GCU-addressed terminal with unit address `unit` (0 to 65535) on a channel.

    Sends nothing when made. Before each exchange it sets the channel's unit address option to
    `unit`, so terminals on different channels may be used from different threads, and several
    terminals may share one channel (a shared line). `model` selects the event layout of
    poll_events(). Every method raises cynor.Error when the export fails; for a status-1 answer
    (1001) Error.error_detail holds the terminal's 16-bit detail.
    """

    DEFAULT_POLL_COMMAND = 1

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
        pointer, size = input_bytes(key_bytes(key), "vqQEL412QueryUserRecord")
        data = self._read_data("vqQEL412QueryUserRecord", _sizes.GCU_DATA_SIZE, size, pointer)
        return UserEntry(data, user_of(data, fields))

    def delete_user(self, key: Union[str, BytesLike]) -> None:
        """Deletes a user named by its identifier or key bytes. vqQEL412DeleteUserRecord."""
        pointer, size = input_bytes(key_bytes(key), "vqQEL412DeleteUserRecord")
        self._run("vqQEL412DeleteUserRecord", size, pointer)

    def clear_users(self) -> None:
        """Deletes every user. vqQEL412DeleteAllUserRecord."""
        self._run("vqQEL412DeleteAllUserRecord")

    # ---- events

    def poll_events(self, command: int = DEFAULT_POLL_COMMAND) -> list[Event]:
        """The terminal's new events (at most 255; empty when there are none), decoded in the
        model's layout: one exchange (vqQEL412PollingCommand with the capacity of
        vqQEL412PollingData), its reply decoded by CYNORDecodeEvents. MismatchError when an
        event's date and time are not real or the reply is not made of the events it announces
        in the model's layout (the other model's reply, or a node-addressed terminal's)."""
        reply = output_bytes(_sizes.EVENT_REPLY_SIZE)
        reply_length = ctypes.c_int(_sizes.EVENT_REPLY_CAPACITY)
        self._run("vqQEL412PollingCommand", command, reply, ctypes.byref(reply_length))
        records = (EventRecord * _sizes.EVENT_RECORDS_SIZE)()
        count = ctypes.c_int(0)
        fits = ctypes.c_int(0)
        code = library().call(
            "CYNORDecodeEvents",
            reply,
            reply_length.value,
            self.model.value,
            records,
            ctypes.byref(count),
            ctypes.byref(fits),
        )
        check(code, "CYNORDecodeEvents")
        name = "vqQEL437PollingData" if self.model is Model.QEL437 else "vqQEL412PollingData"
        model = f"QEL{self.model.value}"
        if not fits.value:
            raise MismatchError(
                name,
                model,
                f"the reply of {reply_length.value} bytes does not fit the events of a {model} "
                "terminal: it is not made of the events it announces; the terminal has handed "
                "them over",
            )
        announced = min(max(count.value, 0), _sizes.EVENT_RECORDS_SIZE)
        events = []
        for index in range(announced):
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

