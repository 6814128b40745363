"""The module's tests' fixtures."""

from __future__ import annotations

import os

import pytest


@pytest.fixture(scope="session")
def tool() -> str:
    """The built tarvel-orbit, whose output the module must equal."""
    path = os.environ.get("TARVEL_ORBIT", "")
    if not os.access(path, os.X_OK):
        pytest.fail("TARVEL_ORBIT must name the built tarvel-orbit; ctest sets it")
    return path
