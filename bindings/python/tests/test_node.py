"""NodeTerminal against the simulator: every command's main path, the stored-log walk with its
carry, and the terminal's failures raised with their codes."""

from __future__ import annotations

import json
from datetime import datetime, timedelta, timezone
from pathlib import Path
from typing import Callable, Iterator

import pytest

import cynor
from simulator import Simulator, crc16

LOG_ENTRIES = 30  # 12 bytes each: page 0 holds 21 whole entries, the 22nd crosses to page 1
PENDING = 3


def log_state(path: Path) -> Path:
    entries = [
        {"flags": 1 | (i % 4) << 2, "time": f"2024-03-15 08:{i:02d}:00", "card": f"100000{i:02d}"}
        for i in range(LOG_ENTRIES)
    ]
    state = {
        "nodes": [
            {
                "number": 1,
                "clockTicks": False,
                "log": {"mode": "compressed", "entries": entries, "pendingPolls": PENDING},
            }
        ]
    }
    path.write_text(json.dumps(state))
    return path


@pytest.fixture
def logged(simulator: Callable[..., Simulator], tmp_path: Path) -> Iterator[cynor.NodeTerminal]:
    sim = simulator("--tcp", "127.0.0.1:0", "--state", str(log_state(tmp_path / "state.json")))
    with cynor.Channel.tcp("127.0.0.1", sim.port) as channel:
        yield cynor.NodeTerminal(channel, 1)


def test_the_clock_is_set_and_read_as_a_datetime(logged: cynor.NodeTerminal) -> None:
    logged.set_clock(datetime(2024, 3, 15, 13, 45, 9))  # a Friday
    assert logged.clock_texts() == ("202403155", "134509")
    assert logged.clock() == datetime(2024, 3, 15, 13, 45, 9)
    aware = datetime(2025, 1, 5, 12, 0, 0, tzinfo=timezone(timedelta(hours=3)))
    logged.set_clock(aware)  # kept in the host's local time
    assert logged.clock() == aware.astimezone().replace(tzinfo=None)
    logged.set_clock_texts("209912316", "235959")
    assert logged.clock() == datetime(2099, 12, 31, 23, 59, 59)
    with pytest.raises(ValueError):
        logged.set_clock(datetime(1999, 12, 31))  # the terminals keep 2000 to 2099


def test_a_clock_that_is_no_date_raises_invalid_clock(logged: cynor.NodeTerminal) -> None:
    logged.set_clock_texts("202413405", "250000")  # month 13, day 40, hour 25
    with pytest.raises(cynor.InvalidClock) as failure:
        logged.clock()
    assert failure.value.date_text == "202413405" and failure.value.time_text == "250000"


def test_memory_version_and_maintenance(logged: cynor.NodeTerminal) -> None:
    logged.write_memory(0x1000, b"\x01\x02\x03\xfe")
    assert logged.read_memory(0x1000, 4) == b"\x01\x02\x03\xfe"
    assert len(logged.read_memory(0x2000, 250)) == 250
    assert logged.version().startswith("QEL4") and len(logged.version()) == 10
    logged.erase_flash()
    logged.restart_set()
    logged.restart()


def test_cards_go_in_as_digits_or_bytes_and_come_out_of_card_memory(
    logged: cynor.NodeTerminal,
) -> None:
    logged.clear_cards()
    logged.add_card("12345")  # packed: 12 34 5F, then 0xFF
    logged.add_card(b"\xa1\xb2")
    memory = logged.read_card_memory(0)
    assert b"\x12\x34\x5f" in memory and b"\xa1\xb2" in memory
    logged.delete_card("12345")
    logged.delete_card(b"\xa1\xb2\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff")
    assert b"\x12\x34\x5f" not in logged.read_card_memory(0)


def test_polling_returns_the_pending_entries_as_records(logged: cynor.NodeTerminal) -> None:
    records = logged.poll_logs()
    pending = range(LOG_ENTRIES - PENDING, LOG_ENTRIES)
    assert [r.card for r in records] == [f"100000{i:02d}" for i in pending]
    first = records[0]
    i = LOG_ENTRIES - PENDING
    assert (first.code, first.flag, first.node) == (i % 4 + 1, 1, 1)
    assert first.time == datetime(2024, 3, 15, 8, i)
    assert first.to_json(logged.name) == {
        "terminal": f"node:1@127.0.0.1:{logged.channel.name.split(':')[1]}",
        "time": f"2024-03-15T08:{i:02d}:00",
        "code": i % 4 + 1,
        "flag": 1,
        "card": f"100000{i:02d}",
        "cardRaw": f"100000{i:02d}",
        "cardForm": "digits",
        "node": 1,
    }
    assert logged.poll_logs() == []


def test_the_whole_stored_log_is_walked_with_the_carry(logged: cynor.NodeTerminal) -> None:
    records, carry = logged.read_log_records(0)
    assert len(records) == 21 and len(carry) == 256 - 21 * 12
    following, _ = logged.read_log_records(1, carry=carry)
    assert following[0].card == "10000021"  # the entry that crossed the page
    walked = list(logged.read_log())
    assert [r.card for r in walked] == [f"100000{i:02d}" for i in range(LOG_ENTRIES)]
    times = [datetime(2024, 3, 15, 8, i) for i in range(LOG_ENTRIES)]
    assert [r.time for r in walked] == times
    assert logged.read_log_data(0)[:1] == b"\x41"  # entry 0's flag byte: 4 card bytes, flag 1
    logged.clear_logs()
    assert list(logged.read_log()) == []


def start_with_log(
    simulator: Callable[..., Simulator], path: Path, mode: str, entries: list[dict[str, object]]
) -> Simulator:
    state = {"nodes": [{"number": 1, "log": {"mode": mode, "entries": entries}}]}
    path.write_text(json.dumps(state))
    return simulator("--tcp", "127.0.0.1:0", "--state", str(path))


def test_uncompressed_cards_come_as_bytes_and_as_a_number(
    simulator: Callable[..., Simulator], tmp_path: Path
) -> None:
    entries: list[dict[str, object]] = [
        {"flags": 0, "time": "2024-03-15 08:00:00", "card": "AABB"}
    ]
    sim = start_with_log(simulator, tmp_path / "state.json", "uncompressed", entries)
    with cynor.Channel.tcp("127.0.0.1", sim.port) as channel:
        (record,) = cynor.NodeTerminal(channel, 1).poll_logs(compressed=False)
    assert (record.card_bytes, record.card, record.card_raw) == (b"\xaa\xbb", "43707", "AA BB")
    assert record.card_form == "bytes" and record.code == 1 and record.flag == 0


def test_an_entry_stamped_with_no_real_date_is_refused_as_a_mismatch(
    simulator: Callable[..., Simulator], tmp_path: Path
) -> None:
    entries: list[dict[str, object]] = [
        {"flags": 0, "time": "2024-03-15 08:00:00", "card": "12"},
        {"flags": 0, "time": "2024-13-15 08:00:00", "card": "34"},  # month 13
    ]
    sim = start_with_log(simulator, tmp_path / "state.json", "compressed", entries)
    with cynor.Channel.tcp("127.0.0.1", sim.port) as channel:
        node = cynor.NodeTerminal(channel, 1)
        calls: list[tuple[Callable[[], object], str]] = [
            (node.poll_logs, "qelPolling"),
            (lambda: list(node.read_log()), "qelGetLogRecordCall"),
        ]
        for call, operation in calls:
            with pytest.raises(cynor.MismatchError) as failure:
                call()
            assert failure.value.operation == operation
            assert "'20241315'" in failure.value.cause and "not a real date" in failure.value.cause


def test_raw_transactions_return_whole_reply_frames(logged: cynor.NodeTerminal) -> None:
    echoed = logged.transact_write(0x7E, b"\xca\xfe")  # the simulator's echo command
    assert echoed[7] == 0 and echoed[10:-3] == b"\x7e\xca\xfe"
    clock = logged.transact_read(0x01)
    assert clock[0] == 0x19 and clock[-1] == 0x03 and len(clock) >= 18
    polled = logged.transact_poll(0x01)
    assert polled[-1] == 0x03


def test_arguments_that_cannot_fit_are_refused_before_any_traffic(
    logged: cynor.NodeTerminal,
) -> None:
    cases: list[tuple[Callable[[], object], str, int]] = [
        (lambda: logged.add_card("123456789012345"), "qelAddZCard", 1009),
        (lambda: logged.add_card(bytes(15)), "qelAddCard", 1009),
        (lambda: logged.write_memory(0, b""), "qelSetMemoryData", 1009),
        (lambda: logged.transact_write(1, bytes(268)), "qelHWWriteCommand", 1009),
        (lambda: logged.set_clock_texts("2024\x00", "000000"), "qelSetDateTime", 1001),
    ]
    for call, operation, code in cases:
        with pytest.raises(cynor.Error) as failure:
            call()
        assert (failure.value.operation, failure.value.code) == (operation, code)
        assert failure.value.cause


# A reply whose CRC matches but whose last byte is not the end byte 0x03.
_BODY = bytes([0x19, 0, 1, 0, 0, 0, 0x01, 0, 0xFE, 0x01, 0x0C])
NO_END_BYTE = _BODY + crc16(_BODY).to_bytes(2, "little") + b"\x04"

FAULTS: list[tuple[str, Callable[[cynor.NodeTerminal], object], int]] = [
    # (fault of the simulator, the call it spoils, the code raised)
    ("command=8,status=1", lambda node: node.clear_logs(), 1001),
    ("command=20,status=2", lambda node: node.erase_flash(), 1006),
    ("command=7,status=3", lambda node: node.clear_cards(), 1007),
    ("command=9,status=4", lambda node: node.restart_set(), 1008),
    ("command=1,type=0,wrong-crc", lambda node: node.clock(), 1006),
    (f"command=12,raw={NO_END_BYTE.hex()}", lambda node: node.write_memory(0, b"\x01"), 1005),
    ("command=16,truncate=9", lambda node: node.read_log_data(0), 1006),
]


def test_the_terminals_failures_raise_their_codes(simulator: Callable[..., Simulator]) -> None:
    options = [part for fault, _, _ in FAULTS for part in ("--fault", "family=node," + fault)]
    sim = simulator("--tcp", "127.0.0.1:0", *options)
    with cynor.Channel.tcp("127.0.0.1", sim.port) as channel:
        node = cynor.NodeTerminal(channel, 1, timeout_ms=20)
        for fault, call, code in FAULTS:
            with pytest.raises(cynor.Error) as failure:
                call(node)
            assert failure.value.code == code, fault
            assert failure.value.cause, fault
        assert node.version().startswith("QEL4")  # the channel carries on


def test_a_pseudo_terminal_carries_the_same_commands(shared_sim: Simulator) -> None:
    with cynor.Channel.serial(shared_sim.pty, 115200) as channel:
        node = cynor.NodeTerminal(channel, 1)
        node.write_memory(0x3000, b"\x55\xaa")
        assert node.read_memory(0x3000, 2) == b"\x55\xaa"
        assert isinstance(node.clock(), datetime)
