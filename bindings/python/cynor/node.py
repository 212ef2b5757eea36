"""Node-addressed terminals: the `qel` commands for one node number on a channel."""

from __future__ import annotations

import ctypes
from dataclasses import dataclass
from datetime import datetime
from typing import Any, Iterator, Union

from . import _clock, _sizes
from ._buffers import (
    BytesLike,
    field_text,
    input_bytes,
    output_bytes,
    taken,
    text_argument,
    timeout_argument,
)
from ._library import library
from ._records import TextLogRecord, field_bytes
from .channel import DEFAULT_TIMEOUT_MS, Channel
from .errors import Error, ResultCode, check, refuse
from .trace import Family, family_scope

_REPLY_CAPACITY = _sizes.NODE_REPLY_CAPACITY
_POLL_REPLY_CAPACITY = _sizes.NODE_POLL_REPLY_CAPACITY
_MAX_CARD_BYTES = _sizes.CARD_SIZE
_MAX_CARD_DIGITS = _sizes.CARD_DIGITS_SIZE
_LAST_LOG_ADDRESS = 0xFFFF


@dataclass(frozen=True)
class LogRecord:
    """One transaction-log entry of a node-addressed terminal, with the fields of the cynor
    tool's JSON (to_json gives that document).

    `time` is the entry's time stamp, always a real date and time. `card` is always the card
    number in decimal digits: the packed digits in compressed mode, the card bytes read as one
    big-endian number in uncompressed mode. `card_raw` is what the entry holds, the digits
    (`card_form` "digits") or the card bytes as hex pairs (`card_form` "bytes", with the bytes
    themselves in `card_bytes`). `node` is the entry's node number.
    """

    time: datetime
    code: int
    flag: int
    card: str
    card_raw: str
    card_form: str
    card_bytes: bytes
    node: int

    def to_json(self, terminal: str) -> dict[str, Any]:
        """The entry as the tool's JSON names it; `terminal` is NodeTerminal.name or a host's
        own name for the terminal."""
        return {
            "terminal": terminal,
            "time": self.time.isoformat(),
            "code": self.code,
            "flag": self.flag,
            "card": self.card,
            "cardRaw": self.card_raw,
            "cardForm": self.card_form,
            "node": self.node,
        }

    @classmethod
    def from_record(
        cls, record: TextLogRecord, compressed: bool, operation: str = "log record"
    ) -> "LogRecord":
        """The entry of a record an export wrote; MismatchError when its time stamp is not a
        real date and time."""
        stamp = field_text(field_bytes(record, "DateTime"))  # "20YY/MM/DD hh:mm:ss"
        shaped = len(stamp) == 19 and stamp[4::3][:5] == "// ::"
        date = stamp[0:4] + stamp[5:7] + stamp[8:10] if shaped else stamp
        time = stamp[11:13] + stamp[14:16] + stamp[17:19] if shaped else ""
        when = _clock.checked_time(date, time, operation, "node terminal", "a log entry")
        raw_card = field_bytes(record, "Card")
        if compressed:
            digits = field_text(raw_card)
            card, card_raw, card_form, card_bytes = digits or "0", digits, "digits", b""
        else:
            card_bytes = raw_card.rstrip(b"\0")
            card = str(int.from_bytes(card_bytes, "big"))
            card_raw = " ".join(f"{byte:02X}" for byte in card_bytes)
            card_form = "bytes"
        node_text = field_text(field_bytes(record, "Node"))
        return cls(
            time=when,
            code=record.Code,
            flag=record.Flag,
            card=card,
            card_raw=card_raw,
            card_form=card_form,
            card_bytes=card_bytes,
            node=int(node_text, 16) if node_text else 0,
        )


def _records(array: Any, count: int, compressed: bool, operation: str) -> list[LogRecord]:
    count = min(max(count, 0), len(array))
    return [LogRecord.from_record(array[i], compressed, operation) for i in range(count)]


class NodeTerminal:
    """The node-addressed terminal with node number `node` (low 8 bits sent) on a channel.

    Sends nothing when made. Every method runs its exchanges on the calling thread and raises
    cynor.Error when the export fails; `timeout_ms` is the wait of each read of a reply.
    """

    DEFAULT_POLL_COMMAND = 1

    def __init__(self, channel: Channel, node: int, timeout_ms: int = DEFAULT_TIMEOUT_MS) -> None:
        self.channel = channel
        self.node = node
        self.timeout_ms = timeout_ms

    def __repr__(self) -> str:
        return f"<cynor.NodeTerminal node {self.node} on {self.channel!r}>"

    @property
    def name(self) -> str:
        """The terminal as the tool's JSON names it: `node:N@CHANNEL`."""
        return f"node:{self.node}@{self.channel.name}"

    def _t(self) -> int:
        return timeout_argument(self.timeout_ms)

    def _run(self, operation: str, *arguments: Any) -> None:
        with family_scope(Family.NODE):
            code = library().call(operation, self.channel.handle, self.node, *arguments)
        check(code, operation)

    # ---- raw transactions: the whole reply frame

    def _transaction(self, operation: str, command: int, payload: BytesLike) -> bytes:
        reply = output_bytes(_REPLY_CAPACITY + 1)
        length = ctypes.c_int(_REPLY_CAPACITY)
        data, size = input_bytes(payload, operation)
        self._run(operation, command, data, size, reply, ctypes.byref(length), self._t())
        return taken(reply, length.value)

    def transact_read(self, command: int) -> bytes:
        """Sends a read frame and returns the validated reply frame. qelHWReadCommand."""
        return self._transaction("qelHWReadCommand", command, b"")

    def transact_write(self, command: int, payload: BytesLike = b"") -> bytes:
        """Sends a write frame with 0 to 267 payload bytes and returns the reply frame.
        qelHWWriteCommand."""
        return self._transaction("qelHWWriteCommand", command, payload)

    def transact_poll(self, command: int) -> bytes:
        """Sends a polling frame and returns the reply frame. qelPollingCommand."""
        reply = output_bytes(_POLL_REPLY_CAPACITY + 1)
        length = ctypes.c_int(_POLL_REPLY_CAPACITY)
        self._run("qelPollingCommand", command, reply, ctypes.byref(length), self._t())
        return taken(reply, length.value)

    def restart(self) -> None:
        """Sends the restart frame and validates the reply. qelRestart."""
        self._run("qelRestart", self._t())

    # ---- clock

    def clock_texts(self) -> tuple[str, str]:
        """The clock as the export writes it: (`"20YYMMDDW"`, `"hhmmss"`). qelGetDateTime."""
        date = ctypes.create_string_buffer(_sizes.DATE_TEXT_SIZE)
        time = ctypes.create_string_buffer(_sizes.TIME_TEXT_SIZE)
        self._run("qelGetDateTime", date, time, self._t())
        return date.value.decode("latin-1"), time.value.decode("latin-1")

    def clock(self) -> datetime:
        """The terminal's clock as a naive local datetime (the weekday it keeps is dropped).
        InvalidClock (a ValueError) when its bytes form no date."""
        return _clock.parse(*self.clock_texts())

    def set_clock_texts(self, date: str, time: str) -> None:
        """Sets the clock from the exports' texts, digit pairs read as BCD. qelSetDateTime."""
        self._run(
            "qelSetDateTime",
            text_argument(date, "qelSetDateTime", "the date text"),
            text_argument(time, "qelSetDateTime", "the time text"),
            self._t(),
        )

    def set_clock(self, moment: datetime) -> None:
        """Sets the clock to a datetime (an aware one in the host's local time) with the weekday
        it falls on, 0 = Sunday; the years 2000 to 2099."""
        self.set_clock_texts(_clock.date_text(moment), _clock.time_text(moment))

    # ---- memory, version, maintenance

    def read_memory(self, address: int, count: int) -> bytes:
        """Reads 1 to 256 bytes of memory at `address` (two exchanges); returns the bytes the
        reply carries, at most 254. qelGetMemoryData."""
        out = output_bytes(_sizes.NODE_DATA_SIZE)
        length = ctypes.c_int(0)
        self._run("qelGetMemoryData", out, ctypes.byref(length), address, count, self._t())
        return taken(out, length.value)

    def write_memory(self, address: int, data: BytesLike) -> None:
        """Writes 1 to 256 bytes of memory at `address`. qelSetMemoryData."""
        pointer, size = input_bytes(data, "qelSetMemoryData")
        self._run("qelSetMemoryData", pointer, address, size, self._t())

    def version(self) -> str:
        """The 10-character version record (memory bytes 0 to 9), waiting 1000 ms per read.
        qelGetVersion."""
        version = ctypes.create_string_buffer(_sizes.NODE_VERSION_SIZE)
        self._run("qelGetVersion", version, 0)
        return version.raw.decode("latin-1")

    def erase_flash(self) -> None:
        """Erases the terminal's storage. qelEraseFlash."""
        self._run("qelEraseFlash", self._t())

    def clear_logs(self) -> None:
        """Clears the transaction log. qelDeleteAllLog."""
        self._run("qelDeleteAllLog", self._t())

    def clear_cards(self) -> None:
        """Clears the card list. qelDeleteAllCard."""
        self._run("qelDeleteAllCard", self._t())

    def restart_set(self) -> None:
        """Sends command 9 as a write frame (the restart frame itself is restart()).
        qelRestartSet."""
        self._run("qelRestartSet", self._t())

    # ---- cards

    def add_card(self, card: Union[str, BytesLike]) -> None:
        """Adds a card: a text of at most 14 digits, packed two to a byte (qelAddZCard), or at
        most 14 raw card bytes, padded with 0xFF (qelAddCard)."""
        if isinstance(card, str):
            self._card_digits("qelAddZCard", card)
            return
        if len(card) > _MAX_CARD_BYTES:
            refuse(ResultCode.PAYLOAD_TOO_LONG, "qelAddCard", "a card has at most 14 bytes")
        pointer, size = input_bytes(card, "qelAddCard")
        self._run("qelAddCard", pointer, size, self._t())

    def delete_card(self, card: Union[str, BytesLike]) -> None:
        """Deletes a card given as digits (qelDelZCard) or as the raw bytes given to add_card
        (qelDelCard, sent as given)."""
        if isinstance(card, str):
            self._card_digits("qelDelZCard", card)
            return
        pointer, size = input_bytes(card, "qelDelCard")
        self._run("qelDelCard", pointer, size, self._t())

    def _card_digits(self, operation: str, digits: str) -> None:
        if len(digits) > _MAX_CARD_DIGITS:
            refuse(ResultCode.PAYLOAD_TOO_LONG, operation, "a card has at most 14 digits")
        text = text_argument(digits, operation, "the card number")
        self._run(operation, text, len(text), self._t())

    def read_card_memory(self, address: int) -> bytes:
        """The card memory bytes of the reply at `address`, at most 304. qelGetCardData."""
        out = output_bytes(_sizes.CARD_DATA_SIZE)
        length = ctypes.c_int(0)
        self._run("qelGetCardData", out, ctypes.byref(length), address, 0, self._t())
        return taken(out, length.value)

    # ---- transaction log

    def poll_logs(
        self, compressed: bool = True, command: int = DEFAULT_POLL_COMMAND
    ) -> list[LogRecord]:
        """The terminal's newest log entries (at most 255; empty when it has none). qelPolling.

        `compressed` is the terminal's card mode: card numbers stored as packed digits (True)
        or raw card bytes (False)."""
        records = (TextLogRecord * _sizes.LOG_POLL_RECORDS_SIZE)()
        count = ctypes.c_int(0)
        self._run(
            "qelPolling", command, records, ctypes.byref(count), int(compressed), self._t()
        )
        return _records(records, count.value, compressed, "qelPolling")

    def read_log_data(self, address: int) -> bytes:
        """The raw stored-log bytes at one log address, at most 704. qelGetLogData."""
        out = output_bytes(_sizes.LOG_DATA_SIZE)
        length = ctypes.c_int(0)
        self._run("qelGetLogData", out, ctypes.byref(length), address, 0, self._t())
        return taken(out, length.value)

    def read_log_records(
        self, address: int, compressed: bool = True, carry: BytesLike = b""
    ) -> tuple[list[LogRecord], bytes]:
        """The whole entries stored at one log address and the carry for the next address.

        `carry` is what the previous address left over (empty at the first); the bytes after
        this address's last whole entry come back as the new carry. qelGetLogRecordCall."""
        records = (TextLogRecord * _sizes.LOG_READ_RECORDS_SIZE)()
        count = ctypes.c_int(0)
        carry_in, carry_length = input_bytes(carry, "qelGetLogRecordCall")
        carry_out = output_bytes(_sizes.LOG_CARRY_SIZE)
        carry_out_length = ctypes.c_int(0)
        self._run(
            "qelGetLogRecordCall",
            address,
            records,
            ctypes.byref(count),
            int(compressed),
            carry_in,
            carry_length,
            carry_out,
            ctypes.byref(carry_out_length),
            self._t(),
        )
        entries = _records(records, count.value, compressed, "qelGetLogRecordCall")
        return entries, taken(carry_out, carry_out_length.value)

    def read_log(self, compressed: bool = True) -> Iterator[LogRecord]:
        """Iterates the whole stored log: log addresses 0, 1, 2, ... with the carry passed on,
        until an address yields no entry (the end marker) or too few log bytes (1010, past the
        log memory). One exchange per address, made as the iteration reaches it."""
        carry = b""
        for address in range(_LAST_LOG_ADDRESS + 1):
            try:
                records, carry = self.read_log_records(address, compressed, carry)
            except Error as error:
                if error.code == ResultCode.REPLY_DATA_SHORT:
                    return
                raise
            if not records:
                return
            yield from records
