#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/: the golden frames
and replies of the test suites, laid out as each target reads its input (fuzz_input.h: values
from the front, a value of a range in as many bytes as the range needs, low byte first).

Run it after changing what a target reads; the corpora it writes are kept in the repository.
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def crc16(data):
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def trailer(frame):
    crc = crc16(frame)
    return bytes(frame) + bytes([crc & 0xFF, crc >> 8, 0x03])


def u16(value):
    return struct.pack("<H", value)


def in_range16(lowest, value):
    """The two bytes that read as value from a range starting at lowest (of 256 or more)."""
    return u16(value - lowest)


def packed_time(year, month, day, hour, minute, second):
    return struct.pack("<I", second | minute << 6 | hour << 12 | day << 17 | month << 22 |
                       year << 26)


MARCH15 = packed_time(24, 3, 15, 13, 45, 9)

# ---- Frames and replies of the test suites ------------------------------------------------

GOLDEN_GCU_SET = bytes.fromhex("19 00 01 00 00 00 02 FE 01 04 70 6D 03")
GOLDEN_GCU_POLLING = bytes.fromhex("19 00 01 00 00 00 10 FE 01 01 B5 16 03")


def node_request(sequence, node, frame_type, command, payload=b""):
    length = (len(payload) + 1) & 0xFF
    return trailer(bytes([0x19, sequence, node, 0, 0, 0, frame_type, ~length & 0xFF, length,
                          command]) + payload)


def gcu_request(sequence, unit, frame_type, command, payload, short_form):
    body = (b"" if frame_type == 0x14 else bytes([command])) + payload
    head = bytes([0x19, sequence, unit & 0xFF, unit >> 8, 0, 0, frame_type])
    if short_form:
        return trailer(head + bytes([~len(body) & 0xFF, len(body)]) + body)
    low, high = len(body) & 0xFF, len(body) >> 8
    return trailer(head + bytes([~(low ^ high) & 0xFF, 0, low, high]) + body)


def short_reply(status, data, count=None):
    count = len(data) if count is None else count
    return trailer(bytes([0x19, 0, 1, 0, 0, 0, 0x02, status, ~count & 0xFF, count]) + data)


def log_entry(flag, stamp, card):
    return bytes([flag]) + stamp + card


def qel412_event(stamp, status, code, text, size):
    event = stamp + bytes([status, code]) + text.encode()
    return event + bytes(size - len(event))


COUNTING = bytes(range(0x30, 0x40))
POLLED = bytes([2]) + log_entry(0x35, MARCH15, b"\x12\x34\x5F") + log_entry(0x20, MARCH15,
                                                                            b"\x98\x76")
STORED = bytes([16, 0, 0]) + b"".join(
    (log_entry(0x20, MARCH15, bytes([0x10, i])) + bytes(12))[:12] for i in range(3))
EVENTS = bytes([2]) + qel412_event(MARCH15, 0x01, 0x11, "FIRST", 17) + qel412_event(
    MARCH15, 0xA7, 0x5C, "SECOND", 17)
PARAMETERS = bytes([0x10, 0x20, 4, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0xA0])

# ---- The exports target -------------------------------------------------------------------

# Indices into the export table of export_table.cpp.
EXPORTS = 69
POLLING = (20, 21, 22)
STORED_LOG = (24, 25)
MEMORY = (10, 12)
EVENT_POLLING = (43, 44)
TEMPLATES = (48, 49, 50)
TABLES = (37,)
DUMPS = (54, 55, 56)
BIN_TO_TEXT = (57, 58)
BIN_TO_TEXT_GIVEN = 64


def short_record(data, status=0, pieces=1):
    """A reply record: a short frame around data, in one piece or more, without delays."""
    mode = 0x02 | (pieces - 1) << 4
    record = bytes([mode, status, len(data)]) + data + b"\x00"
    total = 13 + len(data)
    for index in range(pieces):
        if index + 1 < pieces:
            record += bytes([1])  # a piece of one byte (of a left count below 256)
            total -= 1
        record += u16(0)
    return record


def long_record(data, status=0):
    return bytes([0x03, status]) + u16(len(data)) + data + u16(0)


def exports_seed(index, answers, calls=b""):
    call = bytes([1, 0, 0, index]) + calls + bytes(48)
    return u16(len(call)) + call + b"".join(answers)


def exports_seeds():
    seeds = {}
    for index in range(EXPORTS):
        answers = [short_record(COUNTING)] * 3
        calls = b""
        if index in POLLING:
            answers = [short_record(POLLED)]
        elif index in STORED_LOG:
            answers = [short_record(STORED)]
        elif index in MEMORY:
            answers = [short_record(b"\x0B"), short_record(b"\x0B" + bytes(range(1, 11)))]
        elif index in EVENT_POLLING:
            answers = [short_record(EVENTS, pieces=2)]
        elif index in TEMPLATES:
            # A user record of the first form fits a reply of 511 bytes, the others 1023.
            size = 300 if index == TEMPLATES[0] else 820
            answers = [long_record(bytes((7 * i + 1) & 0xFF for i in range(size)))]
        elif index in TABLES:
            answers = [long_record(bytes(range(256)) + bytes(9))]
        elif index in DUMPS:
            # The start reply, a block of ten file bytes, the end block.
            answers = [short_record(b"\x00\x00\x00"),
                       short_record(b"\x00\x00\x00" + bytes(range(0x41, 0x4B))),
                       short_record(b"\x00\x00\x00")]
        elif index in BIN_TO_TEXT or index == BIN_TO_TEXT_GIVEN:
            records = MARCH15 + b"\x07\x7B" + b"ANN\x00" + MARCH15 + b"\x08\x01" + b"BOB\x00"
            # The records, then not onto itself; the given form adds L = 4 and withValue 1.
            calls = u16(len(records)) + records + b"\x00"
            if index == BIN_TO_TEXT_GIVEN:
                calls += in_range16(-1, 4) + bytes([2])
            answers = [short_record(PARAMETERS)]
        seeds["export-%02d" % index] = exports_seed(index, answers, calls)
    # A reply in pieces with stray bytes in front, and one whose count claims more than it has.
    seeds["stray-and-pieces"] = exports_seed(
        0, [bytes([0x62, 3, 0xEE, 0x19, 0x03, 0x00, 20]) + COUNTING[:4] + bytes(range(16)) +
            b"\x00\x05\x00\x10\x00"])
    seeds["count-beyond-reply"] = exports_seed(31, [bytes([0x02, 0, 4]) + COUNTING[:4] + b"\x01" +
                                                    bytes([255]) + u16(0)])
    seeds["golden-gcu-set"] = exports_seed(5, [bytes([0x01]) + u16(len(GOLDEN_GCU_SET) - 3) +
                                               GOLDEN_GCU_SET[:-3] + u16(0)])
    return seeds


# ---- The decoders target ------------------------------------------------------------------


def decoders_seeds():
    seeds = {
        "node-reply": bytes([0]) + trailer(bytes([0x19, 0, 1, 0, 0, 0, 0, 0, 0xFE, 4, 0x21, 1,
                                                  2, 3])),
        "polled-compressed": bytes([1, 1, 2, 4]) + POLLED[1:],
        "polled-raw": bytes([1, 0, 2, 4]) + POLLED[1:],
        "stored-with-carry": bytes([2, 1, 4, 10]) + STORED[3:] + bytes(4),
        "events-412": bytes([3, 1]) + in_range16(-2, 48) + short_reply(0, EVENTS),
        "events-437": bytes([3, 0]) + in_range16(-2, 48) + short_reply(0, EVENTS),
        "gcu-short": bytes([4]) + in_range16(-2, 29) + u16(10) + u16(16) +
                     short_reply(0, COUNTING),
        "gcu-count-beyond": bytes([4]) + in_range16(-2, 17) + u16(10) + u16(16) +
                            short_reply(0, COUNTING[:4], 200),
        "dump-block": bytes([5]) + u16(26) + short_reply(0, b"\x00\x00\x00" + COUNTING[:10]),
        "record-line": bytes([6, 1]) + MARCH15 + b"\x07\x7B" + b"ANN\x00",
        "clock-texts": bytes([7, 9]) + b"202403155134509",
        "digits": bytes([8, 7]) + b"1234567",
        "address": bytes([9]) + b"192.168.1.50",
        "user-upload": bytes([10, 10, 10, 2]) + b"USER1".ljust(16, b"\x00") + b"\x01\x02" +
                       b"ANN".ljust(16, b"\x00"),
        "gcu-reply-check": bytes([11]) + short_reply(0, COUNTING),
        "gcu-reply-check-stray": bytes([11, 0x55, 0x66]) + short_reply(0, COUNTING),
        "golden-gcu-set": bytes([12]) + GOLDEN_GCU_SET,
    }
    return seeds


# ---- The frame reader target --------------------------------------------------------------


def frame_reader_seeds():
    wrapped = bytes((7 * i + 1) & 0xFF for i in range(260))
    return {
        "golden-gcu": bytes([0x01]) + GOLDEN_GCU_SET + GOLDEN_GCU_POLLING,
        "node-read": bytes([0x00]) + node_request(3, 1, 0x00, 1),
        "node-wrapped-length": bytes([0x04]) + node_request(1, 2, 0x01, 3, wrapped),
        "gcu-long": bytes([0x07]) + gcu_request(7, 2, 0x02, 9, wrapped[:243], False),
        "gcu-dump": bytes([0x05]) + gcu_request(0, 1, 0x14, 0, b"\x01\x02", True),
        "garbage-then-frames": bytes([0x09, 0x19, 0x19, 0x03, 0xAA]) + node_request(3, 1, 0, 1) +
                               gcu_request(1, 1, 0x02, 4, b"\x01\x02", True),
    }


def write(target, seeds):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)


def main():
    write("exports", exports_seeds())
    write("decoders", decoders_seeds())
    write("sim_frame_reader", frame_reader_seeds())
    return 0


if __name__ == "__main__":
    sys.exit(main())
