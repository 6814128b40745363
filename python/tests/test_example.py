"""The example runs headless and draws its three pictures: read back, each shows what it plots."""

from __future__ import annotations

import os
import subprocess
import sys

import numpy as np
from matplotlib import image

from orbit_tool import PROCESS_DEADLINE, ROOT

EXAMPLE = ROOT / "python" / "examples" / "boundary_maps.py"


def share_of(pixels: np.ndarray, channel: int) -> float:
    """The share of the pixels where one channel (0 red, 2 blue) stands out, as in the dots and
    lines of tab:red and tab:blue, however lightened at their edges."""
    rgb = pixels[..., :3]
    others = np.delete(rgb, channel, axis=-1).max(axis=-1)
    return float((rgb[..., channel] - others > 0.15).mean())


RED, BLUE = 0, 2


def dotted_cells(pixels: np.ndarray) -> np.ndarray:
    """Whether each cell of a 6 x 10 grid over the inside of the axes holds a coloured dot:
    grey lines, black text and the white ground do not count."""
    rgb = pixels[50:420, 110:760, :3]
    coloured = rgb.max(axis=-1) - rgb.min(axis=-1) > 0.2
    rows, cols = 6, 10
    height, width = coloured.shape[0] // rows, coloured.shape[1] // cols
    cells = coloured[: rows * height, : cols * width].reshape(rows, height, cols, width)
    return cells.any(axis=(1, 3))


def test_the_example_writes_its_pictures(tmp_path):
    env = dict(os.environ, MPLBACKEND="Agg")
    env.pop("DISPLAY", None)
    ran = subprocess.run([sys.executable, "-B", str(EXAMPLE), "--out", str(tmp_path / "out")],
                         capture_output=True, text=True, timeout=PROCESS_DEADLINE, env=env,
                         check=False)
    assert ran.returncode == 0, ran.stderr
    out = tmp_path / "out"
    assert sorted(p.name for p in out.iterdir()) == [
        "mushroom_boundary_map.png", "stadium_boundary_map.png", "stadium_lyapunov.png"]

    stadium = image.imread(out / "stadium_boundary_map.png")
    assert stadium.shape[:2] == (500, 800)
    # One chaotic sea: the dots reach every part of the map.
    assert dotted_cells(stadium).all()

    mushroom = image.imread(out / "mushroom_boundary_map.png")
    assert mushroom.shape[:2] == (500, 800)
    # The cap's regular orbits in blue, the stem's chaotic one in red.
    assert share_of(mushroom, BLUE) > 0.002 and share_of(mushroom, RED) > 0.002
    # No orbit enters the gaps between the regular curves and the chaotic sea.
    assert not dotted_cells(mushroom).all()

    lyapunov = image.imread(out / "stadium_lyapunov.png")
    assert lyapunov.shape[:2] == (400, 600)
    assert share_of(lyapunov, BLUE) > 0.001
    # The exponent of the circle is about 0, and the stadiums' grow with the straight sides.
    exponents = [float(line.split("exponent ")[1].split()[0]) for line in ran.stdout.splitlines()]
    assert len(exponents) == 9
    assert exponents[0] < 0.01 and min(exponents[1:]) > 0.3 and exponents[1] < exponents[4]
