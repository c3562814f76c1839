"""Builds quillmark's native module with the project's CMake.

The module links the plug-in's portable core and the reference host's
session, so it is built from the whole checkout: the CMake tree is
QUILLMARK_BUILD_DIR, or build/python of the checkout (the tree ./qm python
uses), configured here when it is not yet. The version is the project's
one version, the project() line of the top CMakeLists.txt.
"""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent
SOURCE = HERE.parent


def project_version():
    text = (SOURCE / "CMakeLists.txt").read_text(encoding="utf-8")
    match = re.search(r"project\(Quillmark VERSION (\d+\.\d+\.\d+)", text)
    if match is None:
        raise RuntimeError(f"{SOURCE / 'CMakeLists.txt'}: no project(Quillmark VERSION x.y.z) line")
    return match.group(1)


class CMakeBuild(build_ext):
    """Builds the target quillmark_native and copies the module where the
    wheel takes it from."""

    def build_extension(self, ext):
        tree = Path(os.environ.get("QUILLMARK_BUILD_DIR", SOURCE / "build" / "python"))
        if not (tree / "CMakeCache.txt").exists():
            generator = ["-G", "Ninja"] if shutil.which("ninja") else []
            subprocess.run(["cmake", "-S", str(SOURCE), "-B", str(tree), *generator,
                            "-DCMAKE_BUILD_TYPE=Release", "-DQM_PYTHON_PACKAGE=ON",
                            f"-DPython_EXECUTABLE={sys.executable}"], check=True)
        jobs = os.environ.get("QM_JOBS", str(os.cpu_count() or 1))
        subprocess.run(["cmake", "--build", str(tree), "--target", "quillmark_native", "-j", jobs],
                       check=True)
        built = sorted((tree / "quillmark").glob("_native*.so"))
        if len(built) != 1:
            raise RuntimeError(f"{tree / 'quillmark'}: expected one built _native module, found "
                               f"{[p.name for p in built]}")
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)


# setuptools' own working folders go into the build tree, not the sources.
work = SOURCE / "build" / "python-setuptools"
work.mkdir(parents=True, exist_ok=True)
setup(version=project_version(),
      ext_modules=[Extension("quillmark._native", sources=[])],
      cmdclass={"build_ext": CMakeBuild},
      options={"build": {"build_base": str(work)}, "egg_info": {"egg_base": str(work)}})
