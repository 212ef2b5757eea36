"""The terminal simulator (cynor-sim) as a child process of a test, and frame bytes for tests
that speak to it raw."""

from __future__ import annotations

import os
import signal
import subprocess
from pathlib import Path
from typing import Optional

SOURCE_ROOT = Path(__file__).resolve().parents[3]


def program(variable: str, default: Path) -> str:
    """A built program named by an environment variable (CTest passes the paths), else the
    default build tree's."""
    return os.environ.get(variable) or str(default)


SIMULATOR = program("CYNOR_SIM", SOURCE_ROOT / "build" / "bin" / "cynor-sim")

_ENDPOINT_OPTIONS = {"--tcp", "--pty", "--gcu-tcp", "--gcu-pty"}


class Simulator:
    """cynor-sim with the given options, serving until stop(). Its endpoints are read from the
    lines it prints: `tcp ADDR PORT` and `pty PATH`, in the order of the options."""

    def __init__(self, *options: str) -> None:
        self.options = list(options)
        self.tcp_ports: list[int] = []
        self.ptys: list[str] = []
        self.process: Optional[subprocess.Popen[str]] = None
        self.start()

    def start(self) -> None:
        endpoints = sum(1 for option in self.options if option in _ENDPOINT_OPTIONS) or 1
        self.process = subprocess.Popen(
            [SIMULATOR, *self.options],
            stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL,
            text=True,
        )
        assert self.process.stdout is not None
        self.tcp_ports, self.ptys = [], []
        for _ in range(endpoints):
            line = self.process.stdout.readline().split()
            if not line:
                raise RuntimeError(f"cynor-sim {' '.join(self.options)} printed no endpoint")
            if line[0] == "tcp":
                self.tcp_ports.append(int(line[2]))
            else:
                self.ptys.append(line[1])

    @property
    def port(self) -> int:
        return self.tcp_ports[0]

    @property
    def pty(self) -> str:
        return self.ptys[0]

    def stop(self) -> None:
        """Stops it as Ctrl-C would (a --state file is written then)."""
        if self.process is not None and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(timeout=10)
        self.process = None

    def restart_on_same_ports(self) -> None:
        """Stops it and starts it again on the TCP ports it had."""
        ports = iter(self.tcp_ports)
        options = []
        for option in self.options:
            if option.startswith("127.0.0.1:") and option.endswith(":0"):
                option = f"127.0.0.1:{next(ports)}"
            options.append(option)
        self.stop()
        self.options = options
        self.start()


def crc16(data: bytes) -> int:
    """The frame checksum, CRC-16/ARC."""
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def node_frame(
    sequence: int, node: int, frame_type: int, command: int, payload: bytes = b""
) -> bytes:
    """A node-addressed request frame."""
    length = (len(payload) + 1) & 0xFF
    body = bytes([0x19, sequence, node, 0, 0, 0, frame_type, ~length & 0xFF, length, command])
    body += payload
    crc = crc16(body)
    return body + bytes([crc & 0xFF, crc >> 8, 0x03])
