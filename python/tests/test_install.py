"""pip installs the package into a virtual environment, offline, with Debian's packages only:
setuptools drives the project's CMake build (here the build folder of the tests, whose module is
up to date), and the installed package computes what the built one does."""

from __future__ import annotations

import os
import pathlib
import shutil
import subprocess
import sys

import numpy as np
import pytest

import tarvel
from orbit_tool import PROCESS_DEADLINE, ROOT

CHECK = """
import sys
import numpy as np
import tarvel
assert tarvel.__file__.startswith(sys.prefix), tarvel.__file__
rows = tarvel.orbit("Stadium", (0.0, 0.0, 0.1, 0.03), 500, birkhoff=True)
starts = [(0.0, 0.5, 0.3, 0.4), (0.1, -0.5, 0.2, 0.9)]
summaries = tarvel.stats("mushroom", starts, 5000, lyapunov=True)
np.save(sys.argv[1], rows)
np.save(sys.argv[2], summaries)
"""


def run(args, **kwargs):
    ran = subprocess.run(args, capture_output=True, text=True, timeout=PROCESS_DEADLINE,
                         check=False, **kwargs)
    assert ran.returncode == 0, f"{args}:\n{ran.stdout}\n{ran.stderr}"
    return ran


def test_pip_installs_the_package_into_a_venv(tmp_path):
    build = os.environ.get("TARVEL_BUILD_DIR")
    if not build:
        pytest.fail("TARVEL_BUILD_DIR must name the project's build folder; ctest sets it")
    # The package's sources alone, so that pip's build leaves nothing in the source folder.
    source = tmp_path / "python"
    source.mkdir()
    for name in ("pyproject.toml", "setup.py", "README.md"):
        shutil.copy(ROOT / "python" / name, source / name)
    shutil.copytree(ROOT / "python" / "tarvel", source / "tarvel")

    venv = tmp_path / "venv"
    run([sys.executable, "-m", "venv", "--system-site-packages", "--without-pip", str(venv)])
    python = venv / "bin" / "python"
    env = {key: value for key, value in os.environ.items() if key != "PYTHONPATH"}
    env.update(TARVEL_BUILD_DIR=build, PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1")
    run([str(python), "-m", "pip", "install", "--no-build-isolation", str(source)], env=env)

    rows_path, summaries_path = tmp_path / "rows.npy", tmp_path / "summaries.npy"
    run([str(python), "-c", CHECK, str(rows_path), str(summaries_path)], env=env, cwd=tmp_path)
    rows = tarvel.orbit("Stadium", (0.0, 0.0, 0.1, 0.03), 500, birkhoff=True)
    summaries = tarvel.stats("mushroom", [(0.0, 0.5, 0.3, 0.4), (0.1, -0.5, 0.2, 0.9)], 5000,
                             lyapunov=True)
    assert np.load(rows_path).tobytes() == rows.tobytes()
    assert np.load(summaries_path).tobytes() == summaries.tobytes()
    installed = list(pathlib.Path(venv).glob("lib/python3*/site-packages/tarvel"))
    assert len(installed) == 1
    assert {"_core.pyi", "py.typed", "__init__.py", "_errors.py"} <= {
        p.name for p in installed[0].iterdir()}
