"""The module's rows and summaries are tarvel-orbit's, value for value: each compared to the
tool's CSV to the bit, on every table that the tool can name and on table files."""

from __future__ import annotations

import json

import numpy as np
import pytest

import tarvel
from orbit_tool import ROOT, assert_same_records, records_of_csv, run_tool, starts_in, state_text
from orbit_tool import write_states

# A table of every wall kind, with an obstacle and a hole, as a file holds it.
TABLE_FILE = {
    "format": "tarvel-table",
    "version": 1,
    "name": "Box with a bulge, an elliptic obstacle and a hole",
    "walls": [
        {"kind": "segment", "side": 1, "from": [-1, -1], "to": [1, -1]},
        {"kind": "arc-ccw", "side": 1, "centre": [1, 0], "radii": [1, 1], "start": 270, "end": 90},
        {"kind": "segment", "side": 1, "from": [1, 1], "to": [0.1, 1]},
        {"kind": "segment", "side": 1, "from": [0.1, 1], "to": [-0.1, 1], "hole": True},
        {"kind": "segment", "side": 1, "from": [-0.1, 1], "to": [-1, 1]},
        {"kind": "segment", "side": 1, "from": [-1, 1], "to": [-1, -1]},
        {"kind": "ellipse", "side": -1, "centre": [0.3, -0.2], "radii": [0.2, 0.1]},
    ],
}

NAMES = tarvel.tables()


@pytest.fixture(scope="module")
def table_file(tmp_path_factory) -> str:
    path = tmp_path_factory.mktemp("tables") / "bulge.json"
    path.write_text(json.dumps(TABLE_FILE))
    return str(path)


def test_the_tables_are_the_tools(tool):
    listed = run_tool(tool, "--list-tables")
    assert listed.status == 0
    assert NAMES == listed.out.splitlines()
    assert len(NAMES) == 18


# A point, and a disc: the disc's search also meets the corners.
@pytest.mark.parametrize("birkhoff, radius", [(False, 0.0), (True, 0.01)])
@pytest.mark.parametrize("name", NAMES)
def test_rows_are_the_tools(tool, name, birkhoff, radius):
    table = tarvel.Table.builtin(name)
    start = starts_in(table, 1, seed=len(name))[0]
    rows = tarvel.orbit(table, start, 400, radius=radius, birkhoff=birkhoff)
    args = ["--table", name, "--state", state_text(start), "--bounces", "400",
            "--radius", repr(radius)]
    ran = run_tool(tool, *args, *(["--birkhoff"] if birkhoff else []))
    assert ran.status == 0, ran.err
    assert_same_records(rows, records_of_csv(ran.out, rows.dtype))
    if not table.has_holes:
        assert len(rows) == 400


# Without the exponent the summaries run in vector lanes; with it, one orbit at a time.
@pytest.mark.parametrize("lyapunov", [False, True])
@pytest.mark.parametrize("name", NAMES)
def test_summaries_are_the_tools(tool, tmp_path, name, lyapunov):
    table = tarvel.Table.builtin(name)
    starts = starts_in(table, 37, seed=7)
    summaries = tarvel.stats(name, starts, 1500, radius=0.005, lyapunov=lyapunov, jobs=3)
    args = ["--table", name, "--states", write_states(tmp_path / "starts.csv", starts),
            "--bounces", "1500", "--radius", "0.005", "--stats", "--jobs", "3"]
    ran = run_tool(tool, *args, *(["--lyapunov"] if lyapunov else []))
    assert ran.status == 0, ran.err
    assert_same_records(summaries, records_of_csv(ran.out, summaries.dtype))
    assert summaries["orbit"].tolist() == list(range(37))


def test_a_table_file_gives_the_tools_rows_and_summaries(tool, tmp_path, table_file):
    table = tarvel.Table.from_file(table_file)
    assert table.has_holes
    starts = starts_in(table, 50, seed=3)
    rows = tarvel.orbit(table, starts[0], 300, birkhoff=True)
    ran = run_tool(tool, "--table-file", table_file, "--state", state_text(starts[0]),
                   "--bounces", "300", "--birkhoff")
    assert ran.status == 0, ran.err
    assert_same_records(rows, records_of_csv(ran.out, rows.dtype))

    summaries = tarvel.stats(table, starts, 60, lyapunov=True, jobs=2)
    ran = run_tool(tool, "--table-file", table_file, "--states",
                   write_states(tmp_path / "starts.csv", starts), "--bounces", "60",
                   "--stats", "--lyapunov", "--jobs", "2")
    assert ran.status == 0, ran.err
    assert_same_records(summaries, records_of_csv(ran.out, summaries.dtype))
    # Some orbits leave through the hole within 60 bounces, and some do not: both kinds of
    # record were compared.
    left = summaries["hole_bounce"] >= 0
    assert left.any() and not left.all()
    assert np.isnan(summaries["hole_time"][~left]).all()
    assert (summaries["bounces"][left] == summaries["hole_bounce"][left]).all()


def test_walls_from_python_make_the_files_table(table_file):
    from_file = tarvel.Table.from_file(table_file)
    from_walls = tarvel.Table.from_walls(TABLE_FILE["walls"], name=TABLE_FILE["name"])
    assert from_walls.to_json() == from_file.to_json()
    # The walls that a table gives back make it again, and so do tuples and NumPy's numbers.
    again = tarvel.Table.from_walls(from_file.walls, name=from_file.name)
    assert again.to_json() == from_file.to_json()
    numpy_walls = [
        {key: (np.array(value, dtype=np.float64) if isinstance(value, list) else value)
         for key, value in wall.items()}
        for wall in TABLE_FILE["walls"]
    ]
    numpy_walls[0]["side"] = np.int64(1)
    from_numpy = tarvel.Table.from_walls(numpy_walls, name=from_file.name)
    assert from_numpy.to_json() == from_file.to_json()
    start = (0.5, 0.5, 0.3, -0.7)
    assert_same_records(tarvel.orbit(from_walls, start, 200), tarvel.orbit(from_file, start, 200))


def test_boundary_map_is_the_rows_coordinates():
    table = tarvel.Table.builtin("mushroom")
    start = (0.1, 0.5, 0.31, -0.95)
    rows = tarvel.orbit(table, start, 500, birkhoff=True)
    points = tarvel.boundary_map(table, start, 500)
    assert points.shape == (500, 2)
    assert np.array_equal(points[:, 0], rows["s"]) and np.array_equal(points[:, 1], rows["sin_phi"])
    # s lies on the walls in table order, sin phi within -1..1.
    intervals = table.arc_intervals
    assert intervals[0] == 0.0 and intervals[-1] == table.boundary_length
    assert ((points[:, 0] >= 0) & (points[:, 0] <= table.boundary_length)).all()
    assert (np.abs(points[:, 1]) <= 1).all()
    walls = rows["wall"]
    assert (intervals[walls] <= points[:, 0]).all() and (points[:, 0] <= intervals[walls + 1]).all()


def test_a_table_tells_its_shape():
    shipped = json.loads((ROOT / "tables" / "mushroom.json").read_text())
    mushroom = tarvel.Table.builtin("mushroom")
    assert tarvel.Table.builtin(shipped["name"]).to_json() == mushroom.to_json()
    assert (mushroom.name, mushroom.about) == (shipped["name"], shipped["about"])
    assert mushroom.walls == shipped["walls"] and not mushroom.has_holes
    assert mushroom.bounds == (-1.0, -1.0, 1.0, 1.0)
    # The cap and the stem are inside; beside the stem and in Sinai's disc is not.
    assert mushroom.contains((0.0, 0.5)) is True and mushroom.contains((0.0, -0.5)) is True
    assert mushroom.contains((0.6, -0.5)) is False
    grid = np.zeros((3, 2, 2))
    grid[1, 1] = (0.9, 0.9)
    assert tarvel.Table.builtin("Sinai").contains(grid).tolist() == [[False] * 2, [False, True],
                                                                    [False] * 2]
    assert tarvel.Table.builtin("sinai-hole").has_holes
    assert repr(mushroom) == f"<tarvel.Table {shipped['name']!r}: 6 walls>"


# The tool runs its own --sample draws: equal summaries mean equal starts, bit for bit.
@pytest.mark.parametrize("name, radius, seed", [("Stadium", 0.0, 0), ("mushroom", 0.0, 11),
                                                ("Sinai", 0.05, 2**64 - 1)])
def test_sampled_starts_are_the_tools(tool, name, radius, seed):
    starts = tarvel.sample(name, 50, seed=seed, radius=radius)
    assert starts.shape == (50, 4) and starts.dtype == np.float64
    assert np.allclose(np.hypot(starts[:, 2], starts[:, 3]), 1.0, rtol=0, atol=1e-15)
    summaries = tarvel.stats(name, starts, 300, radius=radius, jobs=2)
    ran = run_tool(tool, "--table", name, "--radius", repr(radius), "--sample", "50", "--seed",
                   str(seed), "--bounces", "300", "--stats", "--jobs", "2")
    assert ran.status == 0, ran.err
    assert_same_records(summaries, records_of_csv(ran.out, summaries.dtype))
    # Fewer starts of a seed are the first of more; another seed draws others.
    assert np.array_equal(tarvel.sample(name, 7, seed=seed, radius=radius), starts[:7])
    assert not np.array_equal(tarvel.sample(name, 7, seed=(seed + 1) % 2**64, radius=radius),
                              starts[:7])
