"""Bad input raises before anything is computed, with the program's messages where it has them;
floating-point faults raise tarvel's exceptions, which keep the program's exact message and what
was computed before them, as the tool keeps it."""

from __future__ import annotations

import builtins
import json

import numpy as np
import pytest

import tarvel
from orbit_tool import assert_same_records, records_of_csv, run_tool, state_text, write_states

GOOD_STATE = (0.5, 0.5, 0.1, 0.05)


def test_an_unknown_table_is_told_as_the_tool_tells_it(tool):
    with pytest.raises(ValueError) as raised:
        tarvel.Table.builtin("Billiard")
    ran = run_tool(tool, "--table", "Billiard")
    assert ran.status == 2
    assert ran.err == f"tarvel-orbit: --table: {raised.value}\n"
    assert "'Billiard'" in str(raised.value) and "Stadium" in str(raised.value)
    for call in (lambda: tarvel.orbit("Billiard", GOOD_STATE, 1),
                 lambda: tarvel.stats("Billiard", [GOOD_STATE], 1)):
        with pytest.raises(ValueError, match="unknown table 'Billiard'"):
            call()


def segment(start, end, **more):
    return {"kind": "segment", "side": 1, "from": start, "to": end, **more}


TRIANGLE = [segment([0, 0], [1, 0]), segment([1, 0], [0, 1]), segment([0, 1], [0, 0])]

# Walls that make no table: each problem of the validator and of the file's reader.
BAD_WALLS = {
    "crossing": [segment([0, 0], [1, 1]), segment([1, 0], [0, 1])],
    "unknown field": [segment([0, 0], [1, 0], colour=3)] + TRIANGLE[1:],
    "not a number": [segment([0, 0], [1, 0]), segment([1, 0], ["x", 1]), TRIANGLE[2]],
    "infinite": [segment([0, 0], [float("inf"), 0])] + TRIANGLE[1:],
    "no walls": [],
    "bad side": [dict(TRIANGLE[0], side=2)] + TRIANGLE[1:],
}


@pytest.mark.parametrize("case", BAD_WALLS)
def test_a_bad_table_file_raises_the_validators_message(tool, tmp_path, case):
    text = {"format": "tarvel-table", "version": 1, "name": case, "walls": BAD_WALLS[case]}
    path = tmp_path / "bad.json"
    # As the module writes walls: a real that is not finite as its text.
    path.write_text(json.dumps(text).replace("Infinity", '"inf"'))
    with pytest.raises(ValueError) as raised:
        tarvel.Table.from_file(path)
    ran = run_tool(tool, "--table-file", str(path))
    assert ran.status == 2 and ran.out == ""
    told = [line.removeprefix("tarvel-orbit: ") for line in ran.err.splitlines()]
    assert str(raised.value).splitlines() == told
    assert all(line.startswith(f"{path}: ") for line in told)

    # The same walls from Python: the same lines, led by "walls" for the file's name.
    with pytest.raises(ValueError) as from_walls:
        tarvel.Table.from_walls(BAD_WALLS[case], name=case)
    assert str(from_walls.value).splitlines() == [
        "walls: " + line.removeprefix(f"{path}: ") for line in told
    ]


def test_a_file_that_is_no_table_file_or_cannot_be_read(tmp_path):
    path = tmp_path / "session.json"
    path.write_text('{"format": "tarvel-session", "version": 1}')
    with pytest.raises(ValueError, match='"format" is "tarvel-session", not "tarvel-table"'):
        tarvel.Table.from_file(path)
    path.write_text("{ not json")
    with pytest.raises(ValueError, match=f"^{path}: "):
        tarvel.Table.from_file(path)
    with pytest.raises(FileNotFoundError):
        tarvel.Table.from_file(tmp_path / "missing.json")
    with pytest.raises(IsADirectoryError):
        tarvel.Table.from_file(tmp_path)


BAD_STATES = [
    # (state, exception, words of the message)
    ((0.5, 0.5, 0.1), ValueError, "shape (4,), not of shape (3,)"),
    ([[0.5, 0.5, 0.1, 0.05]], ValueError, "not of shape (1, 4)"),
    (0.5, ValueError, "not of shape ()"),
    ((0.5, 0.5, 0.1, np.nan), ValueError, "nan"),
    ((0.5, np.inf, 0.1, 0.05), ValueError, "inf"),
    (np.array([0.5, 0.5, 0.1, 0.05], dtype=complex), TypeError, "complex128"),
    (("0.5", "0.5", "0.1", "0.05"), TypeError, "<U4"),
    ((0.5, None, 0.1, 0.05), TypeError, "object"),
    (np.ones(4, dtype=bool), TypeError, "bool"),
    (np.array([2**60 + 1, 0, 1, 1]), ValueError, "a double does not hold exactly"),
]


@pytest.mark.parametrize("state, error, words", BAD_STATES)
def test_a_bad_state_raises(state, error, words):
    with pytest.raises(error) as raised:
        tarvel.orbit("Sinai", state, 10)
    assert words in str(raised.value)


BAD_STATE_ARRAYS = [
    (np.zeros((3, 3)), ValueError, "(N, 4), not (3, 3)"),
    (np.zeros(4), ValueError, "(N, 4), not (4,)"),
    (np.zeros((2, 4, 1)), ValueError, "(N, 4), not (2, 4, 1)"),
    (np.zeros((2, 4), dtype=np.complex64), TypeError, "complex64"),
    (np.array([["a"] * 4]), TypeError, "<U1"),
    (np.array([GOOD_STATE, (0.5, 0.5, np.nan, 0.1)]), ValueError, "states[1] is"),
    (np.array([GOOD_STATE, GOOD_STATE, (-np.inf, 0, 1, 1)]), ValueError, "states[2] is"),
]


@pytest.mark.parametrize("states, error, words", BAD_STATE_ARRAYS)
def test_a_bad_state_array_raises(states, error, words):
    with pytest.raises(error) as raised:
        tarvel.stats("Sinai", states, 10)
    assert words in str(raised.value)


def test_states_of_other_real_types_and_layouts_are_their_values():
    states = np.array([[0.5, 0.5, 0.1, 0.05], [0.25, -0.5, -0.3, 0.2]])
    expected = tarvel.stats("Sinai", states, 200)
    assert_same_records(tarvel.stats("Sinai", states.tolist(), 200), expected)
    # Columns of a larger array: not contiguous.
    wide = np.zeros((2, 8))
    wide[:, ::2] = states
    assert_same_records(tarvel.stats("Sinai", wide[:, ::2], 200), expected)
    # float32 holds these exactly as doubles.
    halves = np.array([[0.5, 0.5, 0.125, 0.0625]])
    assert_same_records(
        tarvel.stats("Sinai", halves.astype(np.float32), 200), tarvel.stats("Sinai", halves, 200)
    )
    assert len(tarvel.stats("Sinai", np.zeros((0, 4)), 200)) == 0


@pytest.mark.parametrize(
    "call, error, words",
    [
        (lambda: tarvel.orbit("Sinai", GOOD_STATE, -1), ValueError, "bounces must be 0 or more"),
        (lambda: tarvel.stats("Sinai", [GOOD_STATE], -5), ValueError, "not -5"),
        (lambda: tarvel.orbit("Sinai", GOOD_STATE, 2**64), ValueError, "at most"),
        (lambda: tarvel.orbit("Sinai", GOOD_STATE, 10.0), TypeError, "float"),
        (lambda: tarvel.orbit("Sinai", GOOD_STATE, 10, radius=-0.1), ValueError, "radius"),
        (lambda: tarvel.orbit("Sinai", GOOD_STATE, 10, radius=np.nan), ValueError, "radius"),
        (lambda: tarvel.stats("Sinai", [GOOD_STATE], 10, jobs=0), ValueError, "jobs must be"),
        (lambda: tarvel.stats("Sinai", [GOOD_STATE], 10, jobs=1025), ValueError, "jobs must be"),
        (lambda: tarvel.orbit(3, GOOD_STATE, 10), TypeError, "tarvel.Table"),
        (lambda: tarvel.sample("Sinai", -1), ValueError, "n must be from 0"),
        (lambda: tarvel.sample("Sinai", 10**8 + 1), ValueError, "n must be from 0"),
        (lambda: tarvel.sample("Sinai", 3, seed=-1), ValueError, "seed must be from 0"),
        (lambda: tarvel.sample("Sinai", 3, seed=2**64), ValueError, "seed must be from 0"),
        (lambda: tarvel.sample("Sinai", 3, seed=1.5), TypeError, "float"),
        (lambda: tarvel.sample("Sinai", 3, radius=-0.1), ValueError, "radius"),
        # A disc wider than the square fits nowhere on its boundary.
        (lambda: tarvel.sample("Sinai", 3, radius=5.0), ValueError, "fits nowhere|nowhere"),
    ],
)
def test_bad_counts_radii_jobs_and_tables_raise(call, error, words):
    with pytest.raises(error, match=words):
        call()


def test_no_bounces_is_no_rows_and_empty_summaries():
    assert len(tarvel.orbit("Sinai", GOOD_STATE, 0)) == 0
    summary = tarvel.stats("Sinai", [GOOD_STATE], 0)
    assert summary["bounces"].tolist() == [0] and summary["mean_free_path"].tolist() == [0.0]


# A start that faults at once, the tarvel class it raises, the built-in class that catches it,
# the program's message, and the tool's English for it.
FAULTS = [
    ((0.5, 0.5, 0.0, 0.0), tarvel.InvalidOperationError, builtins.FloatingPointError,
     "不正な浮動小数点数演算命令", "invalid floating-point operation"),
    ((0.5, 0.5, 1e-300, 1e-300), tarvel.ZeroDivisionError, builtins.ZeroDivisionError,
     "0 による浮動小数点数除算", "floating-point division by zero"),
    ((0.5, 0.5, 1e300, 1e300), tarvel.OverflowError, builtins.OverflowError,
     "浮動小数点数のオーバーフロー", "floating-point overflow"),
]


def assert_one_fault_line(err, orbit, bounce, message, english):
    """The tool's error line of a fault: the message, its English, and perhaps its causes."""
    assert err.endswith("\n") and err.count("\n") == 1
    assert err.startswith(f"tarvel-orbit: orbit {orbit}, bounce {bounce}: {message} ({english})")


@pytest.mark.parametrize("summarise", [False, True])
@pytest.mark.parametrize("start, error, builtin, message, english", FAULTS)
def test_a_fault_of_an_orbit_keeps_the_programs_message(
    tool, start, error, builtin, message, english, summarise
):
    with pytest.raises(error) as raised:
        if summarise:
            tarvel.stats("Sinai", [start], 5)
        else:
            tarvel.orbit("Sinai", start, 5)
    fault = raised.value
    assert isinstance(fault, builtin) and isinstance(fault, tarvel.FloatingPointError)
    assert str(fault) == message and fault.args == (message,)
    assert (fault.orbit, fault.bounce, fault.faults) == (0, 1, [(0, 1, message)])
    ran = run_tool(tool, "--table", "Sinai", "--state", state_text(start), "--bounces", "5",
                   *(["--stats"] if summarise else []))
    assert ran.status == 1
    assert_one_fault_line(ran.err, 0, 1, message, english)
    assert_same_records(fault.result, records_of_csv(ran.out, fault.result.dtype))


# So fast that the search's products overflow at the 11th bounce, near a corner.
LATE_FAULT = (0.15451593818130382, -0.26413938500178047, 3.1874367845572045e+153,
              3.794423031326287e+153)


def test_the_rows_before_a_fault_are_kept(tool):
    with pytest.raises(tarvel.OverflowError) as raised:
        tarvel.orbit("Sinai", LATE_FAULT, 50, birkhoff=True)
    assert raised.value.bounce == 11
    ran = run_tool(tool, "--table", "Sinai", "--state", state_text(LATE_FAULT), "--bounces",
                   "50", "--birkhoff")
    assert ran.status == 1
    assert_one_fault_line(ran.err, 0, 11, raised.value, "floating-point overflow")
    rows = raised.value.result
    assert rows.dtype.names[-2:] == ("s", "sin_phi")
    assert rows["bounce"].tolist() == list(range(1, 11))
    assert_same_records(rows, records_of_csv(ran.out, rows.dtype))


def test_faults_among_orbits_keep_every_summary(tool, tmp_path):
    starts = np.array([
        GOOD_STATE,
        (0.5, 0.5, 1e-300, 1e-300),
        (-0.5, 0.5, 0.3, 0.1),
        LATE_FAULT,
        (0.4, -0.6, 0.2, 0.7),
    ])
    with pytest.raises(tarvel.ZeroDivisionError) as raised:
        tarvel.stats("Sinai", starts, 1000, jobs=2)
    fault = raised.value
    assert (fault.orbit, fault.bounce) == (1, 1)
    ran = run_tool(tool, "--table", "Sinai", "--states", write_states(tmp_path / "s.csv", starts),
                   "--bounces", "1000", "--stats", "--jobs", "2")
    assert ran.status == 1
    told = [line.removeprefix("tarvel-orbit: ") for line in ran.err.splitlines()]
    assert len(told) == 2 and len(fault.faults) == 2
    for (o, b, m), line in zip(fault.faults, told):
        assert line.startswith(f"orbit {o}, bounce {b}: {m} (floating-point ")
    assert_same_records(fault.result, records_of_csv(ran.out, fault.result.dtype))
    assert fault.result["bounces"].tolist() == [1000, 0, 1000, 10, 1000]


def test_a_floating_point_error_is_the_built_in_kind():
    assert issubclass(tarvel.FloatingPointError, builtins.FloatingPointError)
    assert issubclass(tarvel.ZeroDivisionError, builtins.ZeroDivisionError)
    assert issubclass(tarvel.OverflowError, builtins.OverflowError)
    for cls in (tarvel.ZeroDivisionError, tarvel.InvalidOperationError, tarvel.OverflowError):
        assert issubclass(cls, tarvel.FloatingPointError)
        error = cls("message")
        assert (str(error), error.orbit, error.bounce, error.result, error.faults) == (
            "message", None, None, None, [])
