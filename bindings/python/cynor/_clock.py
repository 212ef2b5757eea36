"""A terminal's clock as the exports carry it: a date text `"20YYMMDDW"` and a time text
`"hhmmss"` whose digit pairs are the BCD clock bytes."""

from __future__ import annotations

from datetime import datetime


class InvalidClock(ValueError):
    """The terminal's clock does not form a date and time (its bytes are not a valid BCD date)."""

    def __init__(self, date_text: str, time_text: str) -> None:
        super().__init__(f"the terminal's clock {date_text!r} {time_text!r} is not a valid date")
        self.date_text = date_text
        self.time_text = time_text


def local_naive(moment: datetime) -> datetime:
    """The local wall-clock time a terminal keeps: an aware datetime in the host's time zone,
    without the zone; a naive one unchanged."""
    if moment.tzinfo is not None:
        moment = moment.astimezone().replace(tzinfo=None)
    return moment


def weekday(moment: datetime) -> int:
    """The weekday as the terminals count it: 0 = Sunday to 6 = Saturday."""
    return moment.isoweekday() % 7


def date_text(moment: datetime) -> str:
    """`"20"`, year, month, day as two decimal digits and the weekday digit: `"202403155"`."""
    moment = local_naive(moment)
    if not 2000 <= moment.year <= 2099:
        raise ValueError(f"a terminal's clock holds the years 2000 to 2099, not {moment.year}")
    return f"20{moment.year % 100:02d}{moment.month:02d}{moment.day:02d}{weekday(moment):X}"


def time_text(moment: datetime) -> str:
    """Hour, minute and second as two decimal digits each: `"134509"`."""
    moment = local_naive(moment)
    return f"{moment.hour:02d}{moment.minute:02d}{moment.second:02d}"


def _pair(text: str, at: int) -> int:
    digits = text[at : at + 2]
    if len(digits) != 2 or not digits.isdigit() or not digits.isascii():
        raise ValueError(digits)
    return int(digits)


def parse(date: str, time: str) -> datetime:
    """The datetime of the clock-reading exports' texts; InvalidClock when they form none."""
    try:
        return datetime(
            2000 + _pair(date, 2),
            _pair(date, 4),
            _pair(date, 6),
            _pair(time, 0),
            _pair(time, 2),
            _pair(time, 4),
        )
    except ValueError:
        raise InvalidClock(date, time) from None


class MismatchError(ValueError):
    """A terminal's answer that the library accepted but that cannot be right for the terminal
    asked: an event or log entry whose date or time is not a real one (month 13, hour 25), or a
    reply that announces events it carries no bytes for. Polling with the other model's layout
    gives it. The records of that answer are not returned (they would be invented data); the
    terminal has handed them over by then. Not a cynor.Error: the export reported success."""

    def __init__(self, operation: str, model: str, cause: str) -> None:
        super().__init__(f"{operation}: {cause}")
        self.operation = operation
        self.model = model
        self.cause = cause


def checked_time(date: str, time: str, operation: str, model: str, what: str) -> datetime:
    """The datetime of a record's date (`"20yymmdd"`) and time (`"hhmmss"`) texts, or
    MismatchError naming the record when they form no real date and time."""
    try:
        if len(date) != 8 or not date.startswith("20") or len(time) != 6:
            raise ValueError(date)
        return parse(date, time)
    except (ValueError, InvalidClock):
        raise MismatchError(
            operation,
            model,
            f"{what} stamped {date!r} {time!r} is not a real date and time, so the reply does "
            f"not fit the records of a {model}",
        ) from None
