"""Boundary maps of the Stadium and of the mushroom, and the Lyapunov exponent of stadiums
against the length of their straight sides, drawn with matplotlib without a display.

    python3 boundary_maps.py --out pictures/

writes stadium_boundary_map.png, mushroom_boundary_map.png and stadium_lyapunov.png there.

In the Stadium every orbit wanders over the whole map: a single chaotic sea. The mushroom's cap
keeps the orbits that never come near the stem on curves of constant sin phi, its regular islands,
while an orbit started in the stem fills the rest. A stadium of straight sides of length 0 is a
circle, whose exponent is 0; the exponent grows with the sides.
"""

from __future__ import annotations

import argparse
import pathlib

import matplotlib

matplotlib.use("Agg")

import matplotlib.pyplot as plt  # noqa: E402  (after the backend is chosen)
import numpy as np  # noqa: E402

import tarvel  # noqa: E402


def starts_inside(table: tarvel.Table, count: int, rng: np.random.Generator) -> np.ndarray:
    """`count` states (x, y, vx, vy) in the table, of unit speed in random directions."""
    min_x, min_y, max_x, max_y = table.bounds
    points = rng.uniform((min_x, min_y), (max_x, max_y), (20 * count, 2))
    points = points[table.contains(points)][:count]
    angles = rng.uniform(0.0, 2.0 * np.pi, len(points))
    return np.column_stack((points, np.cos(angles), np.sin(angles)))


def draw_boundary_map(table: tarvel.Table, starts: np.ndarray, bounces: int, colours,
                      path: pathlib.Path):
    figure, axes = plt.subplots(figsize=(8, 5), dpi=100)
    length = table.boundary_length
    for start, colour in zip(starts, colours):
        points = tarvel.boundary_map(table, start, bounces)
        axes.scatter(points[:, 0] / length, points[:, 1], s=0.3, color=colour, linewidths=0)
    # The walls' ends, where s passes from one wall to the next.
    for end in table.arc_intervals[1:-1] / length:
        axes.axvline(end, color="0.8", linewidth=0.5)
    axes.set(xlim=(0, 1), ylim=(-1, 1), xlabel="s / L", ylabel="sin φ", title=table.name)
    figure.tight_layout()
    figure.savefig(path)
    plt.close(figure)


def stadium(straight: float) -> tarvel.Table:
    """Bunimovich's stadium of unit radius with straight sides of length `straight`; without
    them, the unit circle."""
    if straight == 0:
        return tarvel.Table.builtin("circle")
    a = straight / 2
    return tarvel.Table.from_walls(
        [
            {"kind": "segment", "side": 1, "from": [-a, -1], "to": [a, -1]},
            {"kind": "arc-ccw", "side": 1, "centre": [a, 0], "radii": [1, 1],
             "start": 270, "end": 90},
            {"kind": "segment", "side": 1, "from": [a, 1], "to": [-a, 1]},
            {"kind": "arc-ccw", "side": 1, "centre": [-a, 0], "radii": [1, 1],
             "start": 90, "end": 270},
        ],
        name=f"Stadium, straight sides {straight:g}",
    )


def draw_lyapunov(lengths: np.ndarray, orbits: int, bounces: int, rng: np.random.Generator,
                  path: pathlib.Path) -> np.ndarray:
    means = []
    spreads = []
    for straight in lengths:
        table = stadium(straight)
        summaries = tarvel.stats(table, starts_inside(table, orbits, rng), bounces, lyapunov=True)
        exponents = summaries["lyapunov_per_bounce"]
        means.append(exponents.mean())
        spreads.append(exponents.std())
    figure, axes = plt.subplots(figsize=(6, 4), dpi=100)
    axes.errorbar(lengths, means, yerr=spreads, marker="o", capsize=3)
    axes.set(xlabel="length of the straight sides (radius 1)",
             ylabel="maximal Lyapunov exponent per bounce",
             title=f"Stadiums: {orbits} orbits of {bounces} bounces each")
    axes.grid(alpha=0.3)
    figure.tight_layout()
    figure.savefig(path)
    plt.close(figure)
    return np.array(means)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--out", type=pathlib.Path, default=pathlib.Path("."),
                        help="the folder for the PNGs (default: the current one)")
    args = parser.parse_args()
    args.out.mkdir(parents=True, exist_ok=True)
    rng = np.random.default_rng(2024)

    stadium_table = tarvel.Table.builtin("Stadium")
    draw_boundary_map(stadium_table, starts_inside(stadium_table, 4, rng), 5000,
                      plt.cm.viridis(np.linspace(0.0, 0.9, 4)),
                      args.out / "stadium_boundary_map.png")

    mushroom = tarvel.Table.builtin("mushroom")
    # Orbits of the cap that stay far from the stem, and one from the stem itself.
    cap = np.array([[0.0, 0.6, np.cos(a), np.sin(a)] for a in (0.05, 0.12, 0.2, 0.3)])
    stem = np.array([[0.1, -0.5, 0.3, 0.95]])
    draw_boundary_map(mushroom, np.concatenate((cap, stem)), 4000, ["tab:blue"] * 4 + ["tab:red"],
                      args.out / "mushroom_boundary_map.png")

    lengths = np.linspace(0.0, 2.0, 9)
    means = draw_lyapunov(lengths, 12, 5000, rng, args.out / "stadium_lyapunov.png")
    for straight, mean in zip(lengths, means):
        print(f"straight sides {straight:.3f}: exponent {mean:.4f} per bounce")


if __name__ == "__main__":
    main()
