"""The exceptions of tarvel's floating-point faults.

The program's arithmetic treats a floating-point fault as an error, never as an infinity or a
NaN. Each fault is raised as one of these classes, with the program's own message (the text that
tarvel-orbit prints after ``orbit 3, bounce 7:``). Each is also an instance of the built-in
exception of its kind, so that ``except ZeroDivisionError`` catches tarvel's too.
"""

from __future__ import annotations

import builtins
from typing import Any


class FloatingPointError(builtins.FloatingPointError):
    """A floating-point fault of the program's arithmetic.

    ``str(error)`` is the program's message. When the fault ended an orbit, ``orbit`` and
    ``bounce`` say where (the bounce from 1, the orbit from 0 in the order given) and ``result``
    holds what the call computed, as tarvel-orbit keeps it: the rows before the failing bounce,
    or every orbit's summary, the failing orbits' covering the bounces before their faults.
    ``faults`` lists every orbit's fault as ``(orbit, bounce, message)``. Outside an orbit they
    are None and empty.
    """

    def __init__(
        self,
        message: str,
        *,
        orbit: int | None = None,
        bounce: int | None = None,
        result: Any = None,
        faults: list[tuple[int, int, str]] | None = None,
    ) -> None:
        super().__init__(message)
        self.orbit = orbit
        self.bounce = bounce
        self.result = result
        self.faults = list(faults) if faults else []

    def __str__(self) -> str:
        return str(self.args[0]) if self.args else ""


class ZeroDivisionError(FloatingPointError, builtins.ZeroDivisionError):
    """A division of a number other than 0 by 0."""


class InvalidOperationError(FloatingPointError):
    """An operation without a result: 0 divided by 0, or a NaN where a number was needed."""


class OverflowError(FloatingPointError, builtins.OverflowError):
    """A result beyond the range of a double."""
