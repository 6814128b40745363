"""What the arrays mean, checked against the physics: the circle's invariants worked out here from
the rows alone, Santaló's mean free path and the uniform sin phi of the boundary map's measure in
an ergodic stadium, and the exponents of a regular and a chaotic table."""

from __future__ import annotations

import numpy as np

import tarvel
from orbit_tool import starts_in


def test_the_circles_boundary_map_from_the_rows_geometry():
    table = tarvel.Table.builtin("circle")  # radius 1 about the origin, one wall from angle 0
    assert table.boundary_length == 2 * np.pi
    rows = tarvel.orbit(table, (0.2, 0.1, 0.3, 0.7), 2000, birkhoff=True)
    x, y, vx, vy = rows["x"], rows["y"], rows["vx"], rows["vy"]
    speed = np.hypot(vx, vy)
    # The contact's angle is its arc length along the wall; the inward normal is -(x, y).
    s = np.mod(np.arctan2(y, x), 2 * np.pi)
    sin_phi = (-x * vy + y * vx) / speed
    # Equal up to rounding, 0 and 2 pi being the same point.
    assert (np.abs(np.angle(np.exp(1j * (rows["s"] - s)))) < 1e-12).all()
    assert np.allclose(rows["sin_phi"], sin_phi, rtol=0, atol=1e-12)
    # The angle to the wall is kept, and so is the chord: 2 cos phi.
    assert np.ptp(rows["sin_phi"]) < 1e-12
    chords = speed * rows["t"]
    assert np.allclose(chords[1:], 2 * np.sqrt(1 - rows["sin_phi"][1:] ** 2), rtol=0, atol=1e-12)


def test_an_ergodic_stadiums_means_are_those_of_its_invariant_measure():
    table = tarvel.Table.builtin("stadium")  # radius 0.4, straight sides 1.2
    area = 1.2 * 0.8 + np.pi * 0.4**2
    perimeter = 2 * 1.2 + 2 * np.pi * 0.4
    assert np.isclose(table.boundary_length, perimeter, rtol=1e-14)
    summaries = tarvel.stats(table, starts_in(table, 16, seed=1), 100_000)
    # Santaló: the mean chord of the billiard map's measure is pi A / P; sin phi is uniform
    # in -1..1 under it, so the mean of |sin phi| is 1/2.
    assert np.isclose(summaries["mean_free_path"].mean(), np.pi * area / perimeter, rtol=2e-3)
    assert np.isclose(summaries["mean_abs_sin"].mean(), 0.5, rtol=1e-2)
    assert not summaries["escaped"].any()


def test_the_exponent_vanishes_on_the_circle_and_not_on_the_stadium():
    circle = tarvel.Table.builtin("circle")
    starts = starts_in(circle, 4, seed=2)
    short = tarvel.stats(circle, starts, 2000, lyapunov=True)["lyapunov_per_bounce"]
    long = tarvel.stats(circle, starts, 20000, lyapunov=True)["lyapunov_per_bounce"]
    # Linear growth of separations: the estimate falls as log(n) / n.
    assert (long < short).all() and (long < 2e-3).all()
    stadium = tarvel.Table.builtin("stadium")
    chaotic = tarvel.stats(stadium, starts_in(stadium, 4, seed=2), 20000, lyapunov=True)
    assert (chaotic["lyapunov_per_bounce"] > 0.5).all()
    assert np.ptp(chaotic["lyapunov_per_bounce"]) < 0.1 * chaotic["lyapunov_per_bounce"].mean()
