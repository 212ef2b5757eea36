"""GcuTerminal against the simulator: configuration, clock, tables, users, events and the raw
transactions, the writes the terminal keeps (read back from its state file), and the terminal's
failures with their error detail."""

from __future__ import annotations

import json
from datetime import datetime
from pathlib import Path
from typing import Callable, Iterator

import pytest

import cynor
from simulator import Simulator


@pytest.fixture
def stateful(
    simulator: Callable[..., Simulator], tmp_path: Path
) -> Iterator[tuple[cynor.GcuTerminal, Simulator, Path]]:
    state = tmp_path / "state.json"
    sim = simulator("--gcu-tcp", "127.0.0.1:0", "--state", str(state), "--gcu-event", "10000001")
    with cynor.Channel.tcp("127.0.0.1", sim.port) as channel:
        yield cynor.GcuTerminal(channel, 1), sim, state


def test_configuration_blocks_are_read_and_written(gcu: cynor.GcuTerminal) -> None:
    parameters = gcu.read_parameters()
    assert parameters.data_count == 10 and len(parameters.data) == 10
    assert parameters.data[2] == 8  # the name length of the stored-log records
    changed = bytes([parameters.data[0], parameters.data[1], 8]) + bytes(range(1, 8))
    gcu.write_parameters(changed)
    assert gcu.read_parameters().data == changed
    info = gcu.info()
    assert info.data.startswith(b"CYNOR GCU SIM") and info.data_count == 16
    gcu.initialize(5)
    gcu.write_eeprom(b"\x10\x00abc")  # address 0x0010, then the bytes
    assert gcu.read_eeprom(b"\x10\x00\x03") == b"abc"


def test_the_clock_is_set_and_read_as_a_datetime(gcu: cynor.GcuTerminal) -> None:
    gcu.set_clock(datetime(2024, 3, 15, 13, 45, 9))  # a Friday
    date, time = gcu.clock_texts()
    assert date.rstrip() == "202403155" and time[:4] == "1345"
    assert gcu.clock().replace(second=0) == datetime(2024, 3, 15, 13, 45)


@pytest.mark.parametrize("bank", list(cynor.TableBank))
def test_tables_are_written_and_read_in_either_bank(
    gcu: cynor.GcuTerminal, bank: cynor.TableBank
) -> None:
    data = bytes([len(bank.value)]) * 128
    gcu.write_table(2, data, bank)
    assert gcu.read_table(2, bank) == data  # table 2 holds 128 bytes
    other = cynor.TableBank.PLAIN if bank is cynor.TableBank.EX else cynor.TableBank.EX
    assert gcu.read_table(2, other) != data


def test_users_are_added_in_batches_queried_and_deleted(gcu: cynor.GcuTerminal) -> None:
    gcu.clear_users()
    users = [cynor.User(f"{1000 + i}", i, f"USER{i}") for i in range(30)]
    assert gcu.add_users(users) == 2  # 28 entries of 18 bytes fit one request
    entry = gcu.query_user("1007")
    assert entry.data == b"1007\0\0\0\0\x07\x00USER7   "
    assert entry.user == cynor.User("1007", 7, "USER7")
    assert gcu.query_user(b"1029").user == cynor.User("1029", 29, "USER29")
    assert gcu.query_user("1007", cynor.UserFields(4, 8)).user is None  # other widths
    gcu.delete_user("1007")
    with pytest.raises(cynor.Error) as failure:
        gcu.query_user("1007")
    assert failure.value.code == cynor.ResultCode.STATUS1_OR_BAD_NAME
    assert failure.value.error_detail is not None


@pytest.mark.parametrize(
    "user, code",
    [
        (cynor.User("123456789", 1, "A"), 1101),  # longer than the 8-byte field
        (cynor.User("1", 1, "NAME-TOO-LONG"), 1102),
        (cynor.User("1234567890123456", 1, "A"), 1101),  # longer than any field
        (cynor.User("12\0", 1, "A"), 1101),
    ],
)
def test_a_user_that_does_not_fit_fails_the_upload_before_any_traffic(
    gcu: cynor.GcuTerminal, user: cynor.User, code: int
) -> None:
    with pytest.raises(cynor.Error) as failure:
        gcu.add_users([cynor.User("9000", 0, "FIRST"), user])
    assert failure.value.code == code and failure.value.cause
    with pytest.raises(cynor.Error):
        gcu.query_user("9000")  # the valid first user was not sent either


def test_events_are_polled_once_each(stateful: tuple[cynor.GcuTerminal, Simulator, Path]) -> None:
    gcu, _, _ = stateful
    (event,) = gcu.poll_events()
    assert event.text == "10000001" and event.flag_bit == 1
    assert isinstance(event.time, datetime)
    assert event.to_json(gcu.name) == {
        "terminal": f"gcu:1@{gcu.channel.name}",
        "time": event.time.isoformat(),
        "flagBit": 1,
        "flagLow": 0,
        "flagHigh": 0,
        "codeA": 0,
        "codeB": 0,
        "text": "10000001",
    }
    assert gcu.poll_events() == []


def test_events_of_the_other_model_are_refused_as_a_mismatch(
    simulator: Callable[..., Simulator],
) -> None:
    sim = simulator("--gcu-tcp", "127.0.0.1:0", "--gcu", "2", "--model", "437", "--gcu-event", "X")
    with cynor.Channel.tcp("127.0.0.1", sim.port) as channel:
        with pytest.raises(cynor.MismatchError) as failure:
            cynor.GcuTerminal(channel, 2, cynor.Model.QEL412).poll_events()
        assert failure.value.operation == "vqQEL412PollingData"
        assert failure.value.model == "QEL412" and "handed these events over" in failure.value.cause
    sim = simulator("--gcu-tcp", "127.0.0.1:0", "--gcu", "2", "--model", "437", "--gcu-event", "Y")
    with cynor.Channel.tcp("127.0.0.1", sim.port) as channel:
        (event,) = cynor.GcuTerminal(channel, 2, cynor.Model.QEL437).poll_events()
        assert event.text == "Y"


def test_writes_the_terminal_keeps_reach_it(
    stateful: tuple[cynor.GcuTerminal, Simulator, Path],
) -> None:
    gcu, sim, state = stateful
    gcu.set_card_reader(b"\x01\x02\x03")
    gcu.write_sram(0x0100, bytes(range(250)) + b"\xee" * 50)  # two exchanges
    gcu.open_door()
    sim.stop()  # writes the state file
    (terminal,) = json.loads(state.read_text())["gcus"]
    assert terminal["cardReader"] == "010203"
    sram = {page["address"]: bytes.fromhex(page["bytes"]) for page in terminal["sram"]}
    assert sram[0x0100][:250] == bytes(range(250)) and sram[0x0200][:44] == b"\xee" * 44


def test_raw_transactions_return_whole_reply_frames(gcu: cynor.GcuTerminal) -> None:
    echoed = gcu.transact(0x7E, b"\xca\xfe")  # the simulator's echo command
    assert echoed[7] == 0 and echoed[9] == 2 and echoed[10:12] == b"\xca\xfe"
    long_echo = gcu.transact(0x7E, bytes(300))  # a long-form reply
    assert long_echo[9] == 0 and len(long_echo) == 300 + 15
    assert gcu.transact_poll(0x01)[-1] == 0x03
    dumped = gcu.transact_dump(b"\x7e\x01\x02")
    assert dumped[-1] == 0x03 and b"\x7e\x01\x02" in dumped


def test_the_terminals_failures_raise_their_codes_and_detail(
    simulator: Callable[..., Simulator],
) -> None:
    sim = simulator(
        "--gcu-tcp", "127.0.0.1:0",
        "--fault", "family=gcu,command=4,status=1,detail=4660",
        "--fault", "family=gcu,command=1,status=3",
        "--fault", "family=gcu,command=22,status=4",
    )  # fmt: skip
    with cynor.Channel.tcp("127.0.0.1", sim.port) as channel:
        gcu = cynor.GcuTerminal(channel, 1, timeout_ms=20)
        cases: list[tuple[Callable[[], object], int, int | None]] = [
            (gcu.info, 1001, 4660),
            (gcu.read_parameters, 1007, None),
            (gcu.clock, 1008, None),
        ]
        for call, code, detail in cases:
            with pytest.raises(cynor.Error) as failure:
                call()
            assert (failure.value.code, failure.value.error_detail) == (code, detail)
        assert "error detail 4660" in str(pytest.raises(cynor.Error, gcu.info).value)


def test_a_gcu_pseudo_terminal_carries_the_same_commands(
    simulator: Callable[..., Simulator],
) -> None:
    sim = simulator("--gcu-pty")
    with cynor.Channel.serial(sim.pty, 115200) as channel:
        gcu = cynor.GcuTerminal(channel, 1)
        assert gcu.read_parameters().data_count == 10
        assert gcu.poll_events() == []
