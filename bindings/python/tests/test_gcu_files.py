"""Fingerprint templates, dumps of the terminal's stores with their progress, and the text
conversion of a dumped log, with and without a terminal."""

from __future__ import annotations

import json
from pathlib import Path
from typing import Callable, Iterator

import pytest

import cynor
from simulator import Simulator

FIELDS = cynor.UserFields(8, 8)  # the simulator's user fields


def template(size: int, seed: int) -> cynor.FingerprintTemplate:
    return cynor.FingerprintTemplate(bytes((seed + i) % 256 for i in range(size)), 0x1200 + seed)


@pytest.fixture
def demo(simulator: Callable[..., Simulator]) -> Iterator[cynor.GcuTerminal]:
    sim = simulator("--gcu-tcp", "127.0.0.1:0", "--gcu-dump-demo")
    with cynor.Channel.tcp("127.0.0.1", sim.port) as channel:
        yield cynor.GcuTerminal(channel, 1)


@pytest.mark.parametrize("form, size", [(1, 120), (2, 384)])
def test_templates_are_uploaded_and_queried_back(
    demo: cynor.GcuTerminal, form: int, size: int
) -> None:
    users = [
        cynor.FingerprintUser(f"{2000 + i}", i, f"FP{i}", template(size, i), template(size, 50 + i))
        for i in range(3)
    ]
    demo.upload_fingerprints(users, form=form, fields=FIELDS)
    first, second = demo.query_fingerprints("2001", form=form)
    assert (first, second) == (template(size, 1), template(size, 51))


def test_the_527_form_takes_its_own_entries(
    simulator: Callable[..., Simulator], tmp_path: Path
) -> None:
    state = tmp_path / "state.json"
    state.write_text(json.dumps({"gcus": [{"id": 1, "fingerprints": {"form527": True}}]}))
    sim = simulator("--gcu-tcp", "127.0.0.1:0", "--state", str(state))
    with cynor.Channel.tcp("127.0.0.1", sim.port) as channel:
        gcu = cynor.GcuTerminal(channel, 1)
        user = cynor.FingerprintUser("527001", 7, "NEW", template(384, 3), template(384, 4))
        gcu.upload_fingerprints([user], form=527, fields=cynor.UserFields(14, 8))
        assert gcu.query_fingerprints("527001", form=2) == (template(384, 3), template(384, 4))


def test_the_master_fingerprint_and_the_module(demo: cynor.GcuTerminal) -> None:
    demo.set_master_fingerprint(template(384, 9), template(384, 10))
    assert demo.master_fingerprint() == (template(384, 9), template(384, 10))
    info = demo.fingerprint_info()
    assert info.data.startswith(b"CYNOR FP SIM") and info.data_count == 16
    assert isinstance(demo.fingerprint_module(b"\x01\x02"), bytes)


def test_templates_of_the_wrong_size_are_refused_before_any_traffic(
    demo: cynor.GcuTerminal,
) -> None:
    user = cynor.FingerprintUser("1", 0, "A", template(384, 0), template(384, 0))
    with pytest.raises(cynor.Error) as failure:
        demo.upload_fingerprints([user], form=1)
    assert failure.value.code == cynor.ResultCode.PAYLOAD_TOO_LONG
    assert "120 bytes" in failure.value.cause


def test_dumps_write_the_stores_and_report_their_progress(
    demo: cynor.GcuTerminal, tmp_path: Path
) -> None:
    seen: list[cynor.DumpProgress] = []
    demo.dump_file(tmp_path / "file.bin", progress=seen.append)
    assert (tmp_path / "file.bin").read_bytes() == bytes(i % 251 for i in range(1000))
    assert seen[-1].blocks >= 4 and seen[-1].bytes_received > 1000
    assert [p.bytes_received for p in seen] == sorted(p.bytes_received for p in seen)
    demo.dump_legal_cards(tmp_path / "cards.bin")
    assert (tmp_path / "cards.bin").stat().st_size == 40 * 8
    demo.dump_event_log(str(tmp_path / "events.bin"))
    assert (tmp_path / "events.bin").stat().st_size == 5 * (8 + 6)


def test_a_dumped_log_converts_to_text_with_or_without_the_terminal(
    demo: cynor.GcuTerminal, tmp_path: Path
) -> None:
    dumped = tmp_path / "events.bin"
    demo.dump_event_log(dumped)
    for with_value in (False, True):
        by_terminal, by_length = tmp_path / "terminal.txt", tmp_path / "length.txt"
        demo.bin_to_text(dumped, by_terminal, with_value)
        cynor.bin_to_text(dumped, by_length, demo.read_parameters().data[2], with_value)
        lines = by_terminal.read_bytes().split(b"\r\n")
        assert len(lines) == 6 and lines[-1] == b"" and b"ALICE" in lines[0]
        assert by_length.read_bytes() == by_terminal.read_bytes()
    with pytest.raises(cynor.Error) as failure:
        cynor.bin_to_text(tmp_path / "missing.bin", tmp_path / "out.txt", 8)
    assert failure.value.code == cynor.ResultCode.INPUT_FILE
    assert "missing.bin" in failure.value.cause
    with pytest.raises(cynor.Error) as failure:
        cynor.bin_to_text(dumped, tmp_path / "out.txt", 256)
    assert failure.value.code == cynor.ResultCode.STATUS1_OR_BAD_NAME
