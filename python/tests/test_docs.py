"""help(tarvel) tells every public name, each with its docstring and type hints, and the stubs
of the extension name what it has."""

from __future__ import annotations

import ast
import inspect
import pathlib
import pydoc

import tarvel
from tarvel import _core


def test_every_public_name_is_documented_and_typed():
    text = pydoc.render_doc(tarvel, renderer=pydoc.plaintext)
    for name in tarvel.__all__:
        item = getattr(tarvel, name)
        assert inspect.getdoc(item), name
        assert name in text
        if inspect.isfunction(item):
            signature = inspect.signature(item)
            assert signature.return_annotation is not inspect.Signature.empty, name
            for parameter in signature.parameters.values():
                assert parameter.annotation is not inspect.Parameter.empty, (name, parameter)
    for name, member in vars(tarvel.Table).items():
        if not name.startswith("_") and not isinstance(member, (str, tuple)):
            assert inspect.getdoc(member), f"Table.{name}"
    assert "sample" in tarvel.__doc__  # the gap of the invariant measure's sampler is told
    for error in (tarvel.FloatingPointError, tarvel.ZeroDivisionError,
                  tarvel.InvalidOperationError, tarvel.OverflowError):
        assert error.__name__ in tarvel.__doc__ and inspect.getdoc(error)
        assert error.__module__ == "tarvel._errors"


def test_a_star_import_leaves_the_built_in_exceptions_alone():
    names: dict = {}
    exec("from tarvel import *", names)
    assert not {"FloatingPointError", "ZeroDivisionError", "OverflowError"} & set(names)


def test_the_extensions_stubs_name_what_it_has():
    stubs = ast.parse((pathlib.Path(tarvel.__file__).parent / "_core.pyi").read_text())
    stubbed = set()
    for node in stubs.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            stubbed.add(node.name)
        elif isinstance(node, ast.AnnAssign):
            stubbed.add(node.target.id)
    assert stubbed == {name for name in dir(_core) if not name.startswith("_")}
    table = next(node for node in stubs.body if isinstance(node, ast.ClassDef))
    members = {node.name for node in table.body if isinstance(node, ast.FunctionDef)}
    assert members == {name for name in dir(_core.Table) if not name.startswith("_")}
