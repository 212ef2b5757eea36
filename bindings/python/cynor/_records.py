"""The packed record layouts of include/cynor.h as ctypes structures.

Field names are the header's; the export-table test compares them, their types and the record
sizes with the header.
"""

import ctypes
from ctypes import Structure, c_char, c_int, c_ubyte


class TextLogRecord(Structure):
    """CYNORTextLogRecord, 60 bytes: one transaction-log entry of a node-addressed terminal."""

    _pack_ = 1
    _fields_ = [
        ("Code", c_int),
        ("Flag", c_int),
        ("DateTime", c_char * 20),
        ("Card", c_char * 20),
        ("Node", c_char * 10),
        ("Reserved", c_char * 2),
    ]


class UserInputRecord(Structure):
    """CYNORUserInputRecord, 34 bytes: one user of a user upload."""

    _pack_ = 1
    _fields_ = [
        ("Id", c_char * 16),
        ("UserValue", c_ubyte * 2),
        ("Name", c_char * 16),
    ]


class EventRecord(Structure):
    """CYNOREventRecord, 41 bytes: one decoded event of a GCU-addressed terminal."""

    _pack_ = 1
    _fields_ = [
        ("Date", c_char * 9),
        ("Reserved1", c_char),
        ("Time", c_char * 7),
        ("Reserved2", c_char * 3),
        ("FlagBit", c_ubyte),
        ("FlagLow", c_ubyte),
        ("FlagHigh", c_ubyte),
        ("CodeA", c_ubyte),
        ("CodeB", c_ubyte),
        ("Text", c_char * 16),
    ]


class FingerprintTemplate(Structure):
    """CYNORFingerprintTemplate, 122 bytes: a first-form template and its 16-bit value."""

    _pack_ = 1
    _fields_ = [("Data", c_ubyte * 120), ("Value", c_ubyte * 2)]


class FingerprintTemplate2(Structure):
    """CYNORFingerprintTemplate2, 386 bytes: a second-form (or master) template and its value."""

    _pack_ = 1
    _fields_ = [("Data", c_ubyte * 384), ("Value", c_ubyte * 2)]


class FingerprintUserRecord(Structure):
    """CYNORFingerprintUserRecord, 278 bytes: a user with two first-form templates."""

    _pack_ = 1
    _fields_ = [
        ("Id", c_char * 16),
        ("UserValue", c_ubyte * 2),
        ("Name", c_char * 16),
        ("First", FingerprintTemplate),
        ("Second", FingerprintTemplate),
    ]


class FingerprintUserRecord2(Structure):
    """CYNORFingerprintUserRecord2, 806 bytes: a user with two second-form templates."""

    _pack_ = 1
    _fields_ = [
        ("Id", c_char * 16),
        ("UserValue", c_ubyte * 2),
        ("Name", c_char * 16),
        ("First", FingerprintTemplate2),
        ("Second", FingerprintTemplate2),
    ]


def field_bytes(record: Structure, name: str) -> bytes:
    """All bytes of a field, NUL bytes included (a c_char array field reads only up to its NUL)."""
    field = getattr(type(record), name)
    return ctypes.string_at(ctypes.addressof(record) + field.offset, field.size)
