"""The module's tests' helpers: tarvel-orbit run as a process, its CSV read into the records that
the module returns, and starting states inside a table."""

from __future__ import annotations

import pathlib
import subprocess

import numpy as np

import tarvel

ROOT = pathlib.Path(__file__).resolve().parents[2]
# Every process a test starts gives up after this long, so that no test waits forever.
PROCESS_DEADLINE = 120.0


class ToolRun:
    def __init__(self, completed: subprocess.CompletedProcess) -> None:
        self.status = completed.returncode
        self.out = completed.stdout.decode("utf-8")
        self.err = completed.stderr.decode("utf-8")


def run_tool(tool: str, *args: str) -> ToolRun:
    completed = subprocess.run(
        [tool, *args], capture_output=True, timeout=PROCESS_DEADLINE, check=False
    )
    return ToolRun(completed)


def state_text(state) -> str:
    """A state as the tool reads it, every digit kept (repr is the shortest round trip)."""
    return ",".join(repr(float(v)) for v in state)


def write_states(path: pathlib.Path, states: np.ndarray) -> str:
    path.write_text("".join(state_text(s) + "\n" for s in states))
    return str(path)


def records_of_csv(text: str, dtype: np.dtype) -> np.ndarray:
    """The tool's CSV as records of `dtype`, whose fields must be the header's columns: empty
    fields as the module holds them (-1 for integers, NaN for reals)."""
    lines = text.splitlines()
    assert lines, "the tool wrote no header"
    assert tuple(lines[0].split(",")) == dtype.names
    records = np.zeros(len(lines) - 1, dtype=dtype)
    for i, line in enumerate(lines[1:]):
        fields = line.split(",")
        assert len(fields) == len(dtype.names), line
        for name, text_value in zip(dtype.names, fields):
            kind = dtype.fields[name][0].kind
            if kind == "b":
                records[i][name] = text_value == "1"
            elif kind in "iu":
                records[i][name] = int(text_value) if text_value else -1
            else:
                records[i][name] = float(text_value) if text_value else np.nan
    return records


def assert_same_records(actual: np.ndarray, expected: np.ndarray) -> None:
    """The same records to the bit: every field, every digit, the same NaN for an empty field."""
    assert actual.dtype == expected.dtype
    assert len(actual) == len(expected)
    if actual.tobytes() != expected.tobytes():
        for i, (a, e) in enumerate(zip(actual, expected)):
            assert a.tobytes() == e.tobytes(), f"record {i}: {a} != tool's {e}"


def starts_in(table: tarvel.Table, count: int, seed: int) -> np.ndarray:
    """`count` states with their positions inside the table and speeds of 0.5 to 2 in every
    direction."""
    rng = np.random.default_rng(seed)
    min_x, min_y, max_x, max_y = table.bounds
    positions = np.empty((0, 2))
    while len(positions) < count:
        points = rng.uniform((min_x, min_y), (max_x, max_y), (4 * count, 2))
        positions = np.concatenate((positions, points[table.contains(points)]))
    angle = rng.uniform(0.0, 2.0 * np.pi, count)
    speed = rng.uniform(0.5, 2.0, count)
    velocities = np.column_stack((speed * np.cos(angle), speed * np.sin(angle)))
    return np.column_stack((positions[:count], velocities))
