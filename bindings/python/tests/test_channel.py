"""Channels over loopback TCP and pseudo-terminals: opening and closing, the options, raw
bytes, and the errors opens and closed channels raise."""

from __future__ import annotations

from typing import Callable

import pytest

import cynor
from simulator import Simulator, node_frame


def test_a_tcp_channel_closes_at_the_end_of_its_block(shared_sim: Simulator) -> None:
    with cynor.Channel.tcp("127.0.0.1", shared_sim.port) as channel:
        assert 257 <= channel.handle <= 1279 and channel.is_open
        assert cynor.NodeTerminal(channel, 1).version().startswith("QEL4")
    assert channel.handle == 0 and not channel.is_open
    channel.close()  # closing a closed channel does nothing
    with pytest.raises(cynor.Error) as failure:
        cynor.NodeTerminal(channel, 1).clock()
    assert failure.value.code == cynor.ResultCode.BAD_HANDLE
    assert failure.value.operation == "qelGetDateTime"


def test_options_are_set_read_and_kept_across_a_reopen(shared_sim: Simulator) -> None:
    with cynor.Channel.tcp(
        "127.0.0.1", shared_sim.port, unit_address=7, pacing=cynor.Pacing.REPLY, gap_ms=25
    ) as channel:
        assert (channel.unit_address, channel.pacing, channel.gap_ms) == (7, cynor.Pacing.REPLY, 25)
        channel.unit_address = None
        assert channel.unit_address is None
        channel.unit_address = 1
        first_handle = channel.handle
        channel.reopen()
        assert channel.is_open
        assert (channel.unit_address, channel.pacing, channel.gap_ms) == (1, cynor.Pacing.REPLY, 25)
        assert cynor.NodeTerminal(channel, 1).version().startswith("QEL4")
        assert channel.handle == first_handle  # the freed slot is taken again


@pytest.mark.parametrize(
    "option, value, cause",
    [("unit_address", 70000, "70000 is outside"), ("gap_ms", 5000, "5000 is outside")],
)
def test_an_option_out_of_range_is_refused(
    shared_sim: Simulator, option: str, value: int, cause: str
) -> None:
    with cynor.Channel.tcp("127.0.0.1", shared_sim.port) as channel:
        with pytest.raises(cynor.Error) as failure:
            setattr(channel, option, value)
        assert failure.value.code == cynor.ResultCode.STATUS1_OR_BAD_NAME
        assert cause in failure.value.cause
        assert failure.value.operation == "CYNORSetChannelOption"


def test_each_gcu_terminal_on_a_shared_channel_sends_its_own_unit(
    simulator: Callable[..., Simulator],
) -> None:
    sim = simulator("--gcu-tcp", "127.0.0.1:0", "--gcu", "7")
    with cynor.Channel.tcp("127.0.0.1", sim.port) as channel:
        present = cynor.GcuTerminal(channel, 7)
        absent = cynor.GcuTerminal(channel, 8, timeout_ms=50)
        assert present.read_parameters().data_count == 10
        assert channel.unit_address == 7
        with pytest.raises(cynor.Error) as failure:
            absent.read_parameters()  # no terminal answers unit 8
        assert failure.value.code == cynor.ResultCode.TIMEOUT
        assert channel.unit_address == 8
        assert present.info().data_count == 16


@pytest.mark.parametrize(
    "open_channel, code, cause",
    [
        (lambda port: cynor.Channel.tcp("localhost", port), 1002, "host names are not looked up"),
        (lambda port: cynor.Channel.tcp("127.0.0.1", 1), 1002, "connection refused"),
        (lambda port: cynor.Channel.serial("COMX", 9600), 1001, ""),
        (lambda port: cynor.Channel.serial("/dev/no-such-tty", 9600), 1201, "no such file"),
    ],
    ids=["host name", "refused", "bad COM name", "no device"],
)
def test_failed_opens_raise_the_code_and_the_cause(
    shared_sim: Simulator, open_channel: Callable[[int], cynor.Channel], code: int, cause: str
) -> None:
    with pytest.raises(cynor.Error) as failure:
        open_channel(shared_sim.port)
    error = failure.value
    assert error.code == code and error.name == cynor.errors.code_name(code)
    assert error.meaning == cynor.result_text(code)
    assert cause.lower() in error.cause.lower()
    assert str(error).startswith(f"{error.operation}: {code} {error.meaning}")


def test_a_read_that_gets_no_reply_times_out(shared_sim: Simulator) -> None:
    with cynor.Channel.tcp("127.0.0.1", shared_sim.port) as channel:
        with pytest.raises(cynor.Error) as failure:
            cynor.NodeTerminal(channel, 9, timeout_ms=50).clock()  # no node 9 is served
        assert failure.value.code == cynor.ResultCode.TIMEOUT
        assert "50 ms" in failure.value.cause
        assert failure.value.error_detail is None


def test_the_extended_open_connects_with_its_time_out_and_the_watch(shared_sim: Simulator) -> None:
    with cynor.Channel.tcp("127.0.0.1", shared_sim.port, connect_timeout_ms=2000) as channel:
        assert cynor.NodeTerminal(channel, 1).version().startswith("QEL4")
    with cynor.Channel.tcp("127.0.0.1", shared_sim.port, watched=True) as channel:
        assert channel.is_open


def test_a_serial_device_path_opens_through_its_com_mapping(shared_sim: Simulator) -> None:
    with cynor.Channel.serial(shared_sim.pty, 115200, com_number=200) as channel:
        assert 1 <= channel.handle <= 127
        assert cynor.NodeTerminal(channel, 1).version().startswith("QEL4")
        with pytest.raises(cynor.Error) as failure:
            cynor.Channel.serial(shared_sim.pty, 115200, com_number=201)
        assert failure.value.code == cynor.ResultCode.OPEN_FAILED
        assert "in use" in failure.value.cause
    with cynor.Channel.serial("COM200", 115200) as channel:  # the mapping stays
        assert channel.is_open


def test_raw_bytes_go_out_and_the_reply_comes_back(shared_sim: Simulator) -> None:
    request = node_frame(0, 1, 0x00, 0x01)  # read the clock of node 1
    with cynor.Channel.tcp("127.0.0.1", shared_sim.port) as channel:
        channel.clear()
        assert channel.write(request) == len(request)
        reply = b""
        while not (len(reply) >= 13 and reply.endswith(b"\x03")):
            reply += channel.read(timeout_ms=1000)
        assert reply[0] == 0x19 and reply[2] == 1 and reply[7] == 0  # node 1, status 0
        with pytest.raises(cynor.Error) as failure:
            channel.read(timeout_ms=20)
        assert failure.value.code == cynor.ResultCode.TIMEOUT
