"""The extension tarvel._core, built by the project's CMake build (python/CMakeLists.txt) from
the sources around this folder, with the libraries of model/ and tools/orbit/; pyproject.toml
has the rest. TARVEL_BUILD_DIR names a build folder of the project to take the extension from
instead, built there when out of date. CMAKE_BUILD_PARALLEL_LEVEL sets the compilers run at once.
"""

import os
import pathlib
import shutil
import subprocess
import sys
import sysconfig

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = pathlib.Path(__file__).resolve().parent


class CMakeExtension(Extension):
    def __init__(self, name: str) -> None:
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext: Extension) -> None:
        given = os.environ.get("TARVEL_BUILD_DIR")
        if given:
            build = pathlib.Path(given).resolve()
        else:
            build = self._configure()
        subprocess.check_call(["cmake", "--build", str(build), "--target", "tarvel_python"])
        suffix = sysconfig.get_config_var("EXT_SUFFIX")
        built = build / "python" / "tarvel" / f"_core{suffix}"
        if not built.is_file():
            sys.exit(f"{built} is missing: the build folder {build} is for another Python than "
                     f"{sys.executable}")
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)

    def _configure(self) -> pathlib.Path:
        source = HERE.parent
        if not (source / "model" / "CMakeLists.txt").is_file():
            sys.exit(f"{HERE} must lie in the Tarvel sources, beside model/ and tools/")
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        # The project's own build type, as tarvel-orbit is built; only what the module needs.
        subprocess.check_call([
            "cmake", "-S", str(source), "-B", str(build), "-G", "Ninja",
            "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
            "-DTARVEL_BUILD_GUI=OFF", "-DTARVEL_BUILD_BENCHMARKS=OFF", "-DTARVEL_WITH_MPI=OFF",
            f"-DPython_EXECUTABLE={sys.executable}",
        ])
        return build


setup(ext_modules=[CMakeExtension("tarvel._core")], cmdclass={"build_ext": CMakeBuild})
