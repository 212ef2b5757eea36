"""The Lua dissector under tshark, on captures recorded from a short tour of the simulator:
the decoded fields of both families and both forms, a bad CRC flagged bad, stray bytes, a
reply read in three pieces decoded once, the tool's own capture, and the same frames over TCP."""

from __future__ import annotations

import json
import os
import struct
import subprocess
from pathlib import Path
from typing import Any, Callable, Iterator

import pytest

import cynor
from simulator import SOURCE_ROOT, Simulator, program

DISSECTOR = SOURCE_ROOT / "tools" / "wireshark" / "cynor.lua"
TOOL = program("CYNOR_TOOL", SOURCE_ROOT / "build" / "bin" / "cynor")
TERMINAL_PORT = 4001

# The faults the tour meets: the node's clock reply in three pieces, a wrong CRC on the GCU
# information reply (the information read refuses it with 1006) and stray bytes before the reply
# to a user upload (which takes only the reply's status and succeeds).
FAULTS = [
    "family=node,command=1,type=0,pieces=3,piece-delay=150",
    "family=gcu,command=4,wrong-crc",
    "family=gcu,command=5,stray=AA55",
]


def tool_capture_command(port: int, capture: Path) -> list[str]:
    """The one command line of the tool this test runs: a node clock read, traced to a file."""
    return [TOOL, "--host", "127.0.0.1", "--tcp-port", str(port), "--trace-pcap", str(capture),
            "node", "clock", "get"]  # fmt: skip


def tour(node: cynor.NodeTerminal, gcu: cynor.GcuTerminal) -> None:
    node.clock()  # the reply in three pieces
    node.add_card("12345")
    node.read_memory(0x0100, 4)
    with pytest.raises(cynor.Error):
        gcu.info()  # the reply with a wrong CRC
    gcu.transact(0x7E, bytes(range(250)) * 2)  # long form both ways: 500 payload bytes
    gcu.add_users([cynor.User("1001", 1, "ALICE")])  # stray bytes before the reply
    gcu.poll_events()
    gcu.dump_file(os.devnull)


def tshark(capture: Path, *options: str) -> list[dict[str, list[Any]]]:
    """The packets tshark decodes with the dissector, each as its fields by name (every value
    of a field that occurs several times)."""
    run = subprocess.run(
        ["tshark", "-X", f"lua_script:{DISSECTOR}", "-r", str(capture), "-T", "json", *options],
        capture_output=True,
        text=True,
        check=True,
    )
    assert "Lua" not in run.stderr or "error" not in run.stderr.lower(), run.stderr
    packets = json.loads(run.stdout, object_pairs_hook=lambda pairs: pairs)
    return [flatten(dict(packet)["_source"]) for packet in packets]


def flatten(pairs: Any, into: dict[str, list[Any]] | None = None) -> dict[str, list[Any]]:
    fields: dict[str, list[Any]] = {} if into is None else into
    for key, value in pairs:
        if isinstance(value, list) and value and isinstance(value[0], tuple):
            flatten(value, fields)
        fields.setdefault(key, []).append(value)
        if key == "cynor":
            fields.setdefault("frames", []).append(dict(flatten(value, {})))
    return fields


def field(frame: dict[str, list[Any]], name: str) -> Any:
    (value,) = frame[name]
    return value


@pytest.fixture(scope="module")
def recorded(tmp_path_factory: pytest.TempPathFactory) -> Iterator[tuple[Path, Path, int]]:
    """The tour's capture written by the Python package, and the tool's capture."""
    folder = tmp_path_factory.mktemp("captures")
    faults = [part for fault in FAULTS for part in ("--fault", fault)]
    sim = Simulator("--tcp", "127.0.0.1:0", "--gcu-tcp", "127.0.0.1:0", "--gcu-dump-demo",
                    "--gcu-event", "10000001", *faults)  # fmt: skip
    try:
        with cynor.Capture(folder / "tour.pcap"):
            with cynor.Channel.tcp("127.0.0.1", sim.tcp_ports[0]) as node_channel:
                with cynor.Channel.tcp("127.0.0.1", sim.tcp_ports[1]) as gcu_channel:
                    tour(cynor.NodeTerminal(node_channel, 1), cynor.GcuTerminal(gcu_channel, 1))
                    handle = gcu_channel.handle
        if Path(TOOL).exists():
            subprocess.run(tool_capture_command(sim.tcp_ports[0], folder / "tool.pcap"),
                           check=True, capture_output=True)  # fmt: skip
        yield folder / "tour.pcap", folder / "tool.pcap", handle
    finally:
        sim.stop()


def frames_of(packets: list[dict[str, list[Any]]]) -> list[tuple[int, dict[str, list[Any]]]]:
    return [(index + 1, frame) for index, packet in enumerate(packets)
            for frame in packet.get("frames", [])]  # fmt: skip


def test_every_request_is_decoded_with_its_command(recorded: tuple[Path, Path, int]) -> None:
    packets = tshark(recorded[0])
    requests = [f for packet in packets if field(packet, "cynor.direction") == "1"
                for f in packet["frames"]]  # fmt: skip
    names = [field(f, "cynor.command.name") for f in requests]
    assert names[:9] == [
        "clock get", "card add", "memory read request", "memory read",
        "information read", "echo (simulator)", "users add", "events poll", "dump start: file",
    ]  # fmt: skip
    assert names[9:] == ["dump next block"] * len(names[9:]) and len(names[9:]) >= 4
    first = requests[0]
    assert (field(first, "cynor.node"), field(first, "cynor.type")) == ("1", "0x00")
    assert (field(first, "cynor.command"), field(first, "cynor.length")) == ("0x01", "1")
    assert field(first, "cynor.crc.status") == "1" and field(first, "cynor.end") == "0x03"
    assert field(requests[1], "cynor.payload") == "12:34:5f:ff:ff:ff:ff"
    gcu = requests[4]
    assert field(gcu, "cynor.unit") == "1" and field(gcu, "cynor.type") == "0x02"
    sequences = [int(field(f, "cynor.sequence")) for f in requests if "cynor.unit" in f]
    assert sequences == list(range(sequences[0], sequences[0] + len(sequences)))
    long_request = requests[5]
    assert field(long_request, "cynor.long_form") == "1"
    assert field(long_request, "cynor.length") == "501"  # the command byte and the payload


def test_replies_show_status_data_and_the_request_they_answer(
    recorded: tuple[Path, Path, int],
) -> None:
    frames = frames_of(tshark(recorded[0]))
    replies = [(number, f) for number, f in frames if "cynor.status" in f]
    assert all(field(f, "cynor.status.meaning") == "success" for _, f in replies)
    echo = next(f for _, f in replies if field(f, "cynor.long_form") == "1")
    assert field(echo, "cynor.count") == "500"
    for number, reply in replies:
        asked = int(field(reply, "cynor.request_in"))
        assert asked < number
        assert "cynor.command" in dict(frames)[asked] or "cynor.command.name" in dict(frames)[asked]


def test_a_bad_crc_is_flagged_bad_with_an_expert_info(recorded: tuple[Path, Path, int]) -> None:
    frames = [f for _, f in frames_of(tshark(recorded[0]))]
    bad = [f for f in frames if field(f, "cynor.crc.status") == "0"]
    assert len(bad) == 1
    (reply,) = bad
    assert field(reply, "cynor.data").startswith("43:59:4e:4f:52")  # "CYNOR GCU SIM"
    assert reply["cynor.crc.bad"] == [""]
    assert "Bad CRC" in field(reply, "_ws.expert.message")
    assert field(reply, "cynor.crc.computed") != field(reply, "cynor.crc")
    assert all(field(f, "cynor.crc.status") == "1" for f in frames if f is not reply)


def test_a_reply_read_in_three_pieces_is_decoded_once(recorded: tuple[Path, Path, int]) -> None:
    packets = tshark(recorded[0])
    pieces = [number for number, packet in enumerate(packets, 1) if "cynor.piece" in packet]
    assert len(pieces) == 2  # the first two pieces; the third completes the frame
    whole = packets[pieces[-1]]  # the packet after the last piece
    assert field(whole, "cynor.pieces") == "3"
    assert [int(n) for n in whole["cynor.piece.frame"]] == [*pieces, pieces[-1] + 1]
    (frame,) = whole["frames"]
    assert field(frame, "cynor.status") == "0" and field(frame, "cynor.count") == "8"
    assert field(frame, "cynor.crc.status") == "1"
    clock_replies = [f for _, f in frames_of(packets) if "cynor.count" in f
                     and field(f, "cynor.request_in") == "1"]  # fmt: skip
    assert len(clock_replies) == 1


def test_stray_bytes_before_a_reply_are_shown_apart(recorded: tuple[Path, Path, int]) -> None:
    packets = tshark(recorded[0])
    (stray,) = [packet for packet in packets if "cynor.stray" in packet]
    assert field(stray, "cynor.stray") == "aa:55"
    assert stray["cynor.stray.outside"] == [""]  # the expert info
    (frame,) = stray["frames"]
    assert field(frame, "cynor.status") == "0"


def test_the_tools_capture_is_decoded(recorded: tuple[Path, Path, int]) -> None:
    if not Path(TOOL).exists():
        pytest.skip("the cynor tool is not built")
    frames = [f for _, f in frames_of(tshark(recorded[1]))]
    assert [field(f, "cynor.command.name") for f in frames if "cynor.command.name" in f] == [
        "clock get"
    ]
    assert any(field(f, "cynor.count") == "8" for f in frames if "cynor.count" in f)


def tcp_capture(source: Path, target: Path, handle: int) -> None:
    """The pieces of one channel of a USER0 capture as the TCP segments of one connection
    (host 10.0.0.1:50000, terminal 10.0.0.2:4001), in Ethernet frames."""
    data = source.read_bytes()
    out = [struct.pack("=IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 262144, 1)]
    sequence = {1: 1000, 2: 5000}
    offset = 24
    while offset < len(data):
        seconds, micros, captured, _ = struct.unpack_from("=IIII", data, offset)
        body = data[offset + 16 : offset + 16 + captured]
        offset += 16 + captured
        direction, piece_handle = body[0], struct.unpack_from(">H", body, 1)[0]
        if piece_handle != handle:
            continue
        payload = body[4:]
        other = 2 if direction == 1 else 1
        ports = (50000, TERMINAL_PORT) if direction == 1 else (TERMINAL_PORT, 50000)
        hosts = (b"\x0a\x00\x00\x01", b"\x0a\x00\x00\x02")[:: 1 if direction == 1 else -1]
        tcp = struct.pack(">HHIIBBHHH", *ports, sequence[direction], sequence[other],
                          0x50, 0x18, 65535, 0, 0)  # fmt: skip
        sequence[direction] += len(payload)
        ip = struct.pack(">BBHHHBBH4s4s", 0x45, 0, 20 + len(tcp) + len(payload), 0, 0, 64, 6, 0,
                         *hosts)  # fmt: skip
        ethernet = b"\x02\x00\x00\x00\x00\x02\x02\x00\x00\x00\x00\x01\x08\x00"
        packet = ethernet + ip + tcp + payload
        out.append(struct.pack("=IIII", seconds, micros, len(packet), len(packet)) + packet)
    target.write_bytes(b"".join(out))


def test_frames_over_tcp_on_the_preferences_ports(
    recorded: tuple[Path, Path, int], tmp_path: Path
) -> None:
    tcp_capture(recorded[0], tmp_path / "tcp.pcap", recorded[2])
    assert tshark(tmp_path / "tcp.pcap", "-Y", "cynor") == []  # no port set: not decoded
    packets = tshark(tmp_path / "tcp.pcap", "-o", f"cynor.tcp_ports:{TERMINAL_PORT}")
    frames = [f for _, f in frames_of(packets)]
    names = [field(f, "cynor.command.name") for f in frames if "cynor.command.name" in f]
    assert names[:5] == [
        "information read", "echo (simulator)", "users add", "events poll", "dump start: file"
    ]
    assert sum(1 for f in frames if "cynor.status" in f) == len(names)
    assert [field(f, "cynor.crc.status") for f in frames].count("0") == 1  # the wrong CRC
    echo_reply = next(f for f in frames if field(f, "cynor.long_form") == "1"
                      and "cynor.status" in f)  # fmt: skip
    assert field(echo_reply, "cynor.count") == "500"


def test_hostile_pieces_never_break_the_dissector(tmp_path: Path) -> None:
    """Random bytes, cut frames, start bytes with long-form lengths that never arrive and frames
    of every type, on two channels in both directions: every packet is decoded (as frames,
    pieces or stray bytes) and no Lua error is raised."""
    import random

    from simulator import crc16

    rng = random.Random(7)

    def framed(body: bytes) -> bytes:
        return body + crc16(body).to_bytes(2, "little") + b"\x03"

    makers: list[Callable[[], bytes]] = [
        lambda: bytes(rng.randrange(256) for _ in range(rng.randrange(1, 40))),
        lambda: b"\x19" + bytes(rng.randrange(256) for _ in range(rng.randrange(1, 40))),
        lambda: framed(
            bytes([0x19, rng.randrange(256), 1, 0, 0, 0, rng.choice([0, 1, 2, 0x10, 0x11, 0x14])])
            + bytes(rng.randrange(256) for _ in range(rng.randrange(2, 24)))
        ),
        lambda: bytes([0x19, 0, 1, 0, 0, 0, 0x02, 0x00, 0x00, 0xFF, 0xFF]),  # 65535 announced
        lambda: bytes([0x19, 0, 1, 0, 0, 0, 0x02, 0x00, 0xFF, 0x00])[: rng.randrange(1, 11)],
        lambda: b"\x19" * rng.randrange(1, 40),
    ]
    capture = cynor.Capture(tmp_path / "hostile.pcap")
    directions = [cynor.TraceDirection.WRITTEN] + [cynor.TraceDirection.READ] * 2
    for index in range(2000):
        handle, direction, family = 257 + rng.randrange(2), rng.choice(directions), rng.randrange(3)
        data = rng.choice(makers)()
        capture.write(cynor.TracePiece(handle, direction, data, index, cynor.Family(family)))
    capture.close()
    run = subprocess.run(
        ["tshark", "-X", f"lua_script:{DISSECTOR}", "-r", str(tmp_path / "hostile.pcap"), "-V"],
        capture_output=True,
        text=True,
        check=True,
    )
    assert "Lua Error" not in run.stdout and "Lua Error" not in run.stderr
    assert run.stdout.count("CYNOR capture: ") == 2000
