"""Fixtures of the Python package's tests: data roots, and qmhost.exe under
wine (bin/qmhost with the win32 tree of QMHOST_BUILD_DIR) to compare with.

The roots: the synthetic sample (qmhost sample, 60 stocks, 250 days, every
dialect) and the small vendor-shaped exports of refhost/testdata/exports,
each copied with its HisBoard.dat built from members.csv by qmhost
hisboard build, as the export cases do."""

import os
import shutil
import subprocess
import warnings
from pathlib import Path

import numpy as np
import pytest

SOURCE = Path(os.environ.get("QM_SOURCE_DIR", Path(__file__).resolve().parents[2]))
EXPORTS = SOURCE / "refhost" / "testdata" / "exports"
VENDOR_ROOTS = ("tushare", "akshare", "baostock", "unknown")


def qmhost(*args, check=True):
    """Runs bin/qmhost with `args`; (exit code, stdout, stderr) as text."""
    run = subprocess.run([str(SOURCE / "bin" / "qmhost"), *map(str, args)], capture_output=True,
                         encoding="utf-8", timeout=600)
    if check and run.returncode != 0:
        raise AssertionError(f"qmhost {' '.join(map(str, args))} exited {run.returncode}:\n"
                             f"{run.stderr}")
    return run.returncode, run.stdout, run.stderr


def float32s(texts):
    """The cells written "%.9g" as the float32 each one reads back as."""
    return np.array([float(t) for t in texts], dtype=np.float32)


def bits(values):
    return np.asarray(values, dtype=np.float32).view(np.uint32)


def differing(got, written):
    """Where the float32 `got` is not the float32 that qmhost wrote as
    `written` (read back by float32s): the bits differ, except that a NaN
    matches a NaN, since "%.9g" writes every NaN as "nan"."""
    got = np.asarray(got, dtype=np.float32)
    written = np.asarray(written, dtype=np.float32)
    return (bits(got) != bits(written)) & ~(np.isnan(got) & np.isnan(written))


def copy_export(name, folder):
    """A copy of the export root `name` in `folder`, with its HisBoard.dat."""
    root = folder / name
    shutil.copytree(EXPORTS / name, root)
    if (root / "members.csv").exists():
        history = root / "ANALYSE" / "Data" / "HisBoard"
        history.mkdir(parents=True)
        qmhost("hisboard", "build", root / "members.csv", history / "HisBoard.dat")
    return root


@pytest.fixture(scope="session")
def workdir(tmp_path_factory):
    return tmp_path_factory.mktemp("quillmark")


@pytest.fixture(scope="session")
def sample_root(workdir):
    root = workdir / "sample"
    qmhost("sample", root, "--stocks", 60, "--days", 250)
    return root


@pytest.fixture(scope="session")
def vendor_roots(workdir):
    folder = workdir / "exports"
    folder.mkdir()
    return {name: copy_export(name, folder) for name in VENDOR_ROOTS}


@pytest.fixture(scope="session")
def roots(sample_root, vendor_roots):
    return {"sample": sample_root, **vendor_roots}


@pytest.fixture
def quiet():
    """Reports are expected in these tests: keep them out of the summary."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        yield
