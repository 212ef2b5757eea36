"""The trace: the host's callback sees every piece with its family, is replaced and removed at
once, cannot break an exchange by raising; capture files hold the pieces as the tool writes
them."""

from __future__ import annotations

import struct
import sys
from pathlib import Path
from typing import Any

import pytest

import cynor


@pytest.fixture(autouse=True)
def no_trace_after() -> Any:
    yield
    cynor.set_trace(None)


def test_the_callback_sees_every_piece_with_its_family(
    node: cynor.NodeTerminal, gcu: cynor.GcuTerminal
) -> None:
    pieces: list[cynor.TracePiece] = []
    cynor.set_trace(pieces.append)
    node.version()  # two exchanges
    gcu.info()
    cynor.set_trace(None)
    node.version()
    written = [p for p in pieces if p.direction is cynor.TraceDirection.WRITTEN]
    assert [p.family for p in written] == [cynor.Family.NODE] * 2 + [cynor.Family.GCU]
    assert [p.handle for p in written] == [node.channel.handle] * 2 + [gcu.channel.handle]
    assert all(p.data[0] == 0x19 and p.data[-1] == 0x03 for p in written)
    replies = b"".join(p.data for p in pieces if p.direction is cynor.TraceDirection.READ)
    assert replies.count(b"\x03") >= 3
    times = [p.time_us for p in pieces]
    assert times == sorted(times)


def test_a_replaced_callback_is_not_called_again(node: cynor.NodeTerminal) -> None:
    first: list[cynor.TracePiece] = []
    second: list[cynor.TracePiece] = []
    cynor.set_trace(first.append)
    node.transact_read(1)
    cynor.set_trace(second.append)
    seen_by_first = len(first)
    node.transact_read(1)
    assert seen_by_first >= 2 and len(first) == seen_by_first
    assert [p.direction for p in second[:1]] == [cynor.TraceDirection.WRITTEN]


def test_a_raising_callback_is_reported_and_the_exchange_succeeds(
    node: cynor.NodeTerminal, monkeypatch: pytest.MonkeyPatch
) -> None:
    reported: list[Any] = []
    monkeypatch.setattr(sys, "unraisablehook", reported.append)

    def broken(piece: cynor.TracePiece) -> None:
        raise RuntimeError("listener bug")

    cynor.set_trace(broken)
    assert node.version().startswith("QEL4")
    assert reported and isinstance(reported[0].exc_value, RuntimeError)


def test_the_callback_may_change_the_trace_from_inside(node: cynor.NodeTerminal) -> None:
    calls: list[int] = []

    def once(piece: cynor.TracePiece) -> None:
        calls.append(piece.handle)
        cynor.set_trace(None)

    cynor.set_trace(once)
    node.version()
    assert len(calls) == 1


def read_pcap(path: Path) -> tuple[int, list[tuple[int, int, int, bytes]]]:
    data = path.read_bytes()
    magic, major, minor, _, _, _, link = struct.unpack_from("=IHHiIII", data)
    assert (magic, major, minor) == (0xA1B2C3D4, 2, 4)
    packets, offset = [], 24
    while offset < len(data):
        _, _, captured, length = struct.unpack_from("=IIII", data, offset)
        body = data[offset + 16 : offset + 16 + captured]
        assert captured == length == len(body)
        direction, handle, family = struct.unpack_from(">BHB", body)
        packets.append((direction, handle, family, body[4:]))
        offset += 16 + captured
    return link, packets


def test_a_capture_holds_every_piece_behind_its_pseudo_header(
    node: cynor.NodeTerminal, gcu: cynor.GcuTerminal, tmp_path: Path
) -> None:
    pieces: list[cynor.TracePiece] = []
    cynor.set_trace(pieces.append)  # a capture and the host's callback at once
    with cynor.Capture(tmp_path / "run.pcap"):
        node.transact_read(1)
        gcu.read_parameters()
    node.transact_read(1)  # after the capture: not in it
    link, packets = read_pcap(tmp_path / "run.pcap")
    assert link == 147
    assert [(p[0], p[1], p[2]) for p in packets][0] == (1, node.channel.handle, 1)
    assert {p[2] for p in packets} == {1, 2}
    assert [p[3] for p in packets] == [p.data for p in pieces[: len(packets)]]
    assert len(pieces) > len(packets)
