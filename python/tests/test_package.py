"""The package's own behaviour: the two layouts and the names, threads and
the switch between roots, progress, bad input and the reports."""

import re
from pathlib import Path
import threading
import warnings

import numpy as np
import pandas as pd
import pytest

import quillmark
from conftest import EXPORTS, bits, copy_export, qmhost


@pytest.fixture(scope="module")
def sample(sample_root):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return quillmark.read_root(sample_root)


def test_long_layout_holds_the_wide_cells(sample, quiet):
    wide = sample.indicators(["880301", "880302"], layout="wide")
    long = sample.indicators(["880301", "880302"])
    assert list(long.columns) == ["date", "sector", "output", "value"]
    assert long["value"].dtype == np.float32 and long["date"].dtype == "datetime64[ns]"
    assert len(long) == wide.size
    # Rows run by sector, then date, then output in the groups' order.
    assert list(long["output"][:13]) == list(wide.columns)
    back = long.pivot_table(index=["sector", "date"], columns="output", values="value",
                            observed=True, aggfunc="first")[list(wide.columns)]
    assert (bits(back.to_numpy()) == bits(wide.to_numpy())).all()


def test_outputs_have_stable_ascii_aliases(sample, quiet):
    host = sample.indicators("880301", layout="wide")
    ascii_ = sample.indicators("880301", layout="wide", names="ascii")
    assert len(host.columns) == 13
    assert list(ascii_.columns) == [quillmark.OUTPUT_ALIASES[n.split("(")[0]] for n in host.columns]
    assert all(re.fullmatch(r"[a-z_]+", n) for n in ascii_.columns)
    assert len(set(ascii_.columns)) == 13
    assert (bits(ascii_.to_numpy()) == bits(host.to_numpy())).all()


@pytest.mark.parametrize("threads", [2, 7])
def test_threads_change_nothing(sample, quiet, threads):
    one = sample.indicators(layout="wide", threads=1)
    many = sample.indicators(layout="wide", threads=threads)
    assert one.index.equals(many.index)
    assert (bits(one.to_numpy()) == bits(many.to_numpy())).all()


def test_roots_keep_their_own_results_side_by_side(sample_root, vendor_roots, quiet):
    # Each root has a plug-in object of its own: its results stay its own
    # however the calls interleave, on one thread or on several.
    a = quillmark.read_root(sample_root)
    b = quillmark.read_root(vendor_roots["tushare"])
    first_a, first_b = a.indicators(layout="wide"), b.indicators(layout="wide")
    results = {}

    def run(name, root):
        results[name] = [root.indicators(layout="wide") for _ in range(3)]

    threads = [threading.Thread(target=run, args=(n, r)) for n, r in (("a", a), ("b", b))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for first, again in ((first_a, results["a"]), (first_b, results["b"])):
        for frame in again:
            assert (bits(frame.to_numpy()) == bits(first.to_numpy())).all()
    assert b.members("801050.SI", "20230926") == ["000001", "600000"]
    assert first_b.loc["801050"].iloc[0]["成交额累计"] == np.float32(804878144)


def test_progress_counts_every_sector(sample, quiet):
    seen = []
    sample.indicators(threads=3, progress=lambda done, total: seen.append((done, total)))
    total = len(sample.sectors())
    assert seen[-1] == (total, total)
    assert all(t == total for _, t in seen)
    assert [d for d, _ in seen] == sorted(d for d, _ in seen)


def test_an_error_in_the_progress_callback_ends_the_work(sample, quiet):
    def stop(done, total):
        raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        sample.indicators(progress=stop)
    assert len(sample.indicators("880301")) == 250 * 13


def test_sectors_and_calendar(sample):
    sectors = sample.sectors()
    assert list(sectors.columns) == ["code", "name", "written", "number"]
    assert sectors.iloc[0].tolist() == ["880301", "有色金属", "880301", 301]
    calendar = sample.calendar()
    assert len(calendar) == 250 and calendar.is_monotonic_increasing
    assert calendar[0] == pd.Timestamp(2015, 1, 5)


# (fixture root, what the message says); the file, line and column are
# compared with what qmhost info reports for the same root.
BAD_ROOTS = [
    ("gbk_quotes", "is not UTF-8"),
    ("gbk_sectors", "is not UTF-8"),
    ("samestock", "names the same stock 600000"),
    ("nodate", "no date column"),
    ("merge", "suffixes a table merge leaves"),
    ("twice", "gives the close again"),
]


@pytest.mark.parametrize("name, says", BAD_ROOTS)
def test_bad_roots_raise_with_file_line_and_column(tmp_path, name, says):
    root = copy_export(name, tmp_path)
    code, _, err = qmhost("info", "--root", root, check=False)
    assert code == 2
    with pytest.raises(quillmark.DataError) as raised:
        quillmark.read_root(root)
    error = raised.value
    assert says in error.reason
    assert isinstance(error, ValueError)
    assert err.splitlines()[-1] == f"qmhost: {error}"
    assert error.path.startswith(str(root))


def test_a_missing_root_raises(tmp_path):
    with pytest.raises(quillmark.DataError) as raised:
        quillmark.read_root(tmp_path / "absent")
    assert raised.value.path == str(tmp_path / "absent") and "does not exist" in str(raised.value)


@pytest.mark.parametrize("call, error", [
    (lambda r: r.indicators("999999"), KeyError),
    (lambda r: r.indicators(layout="tall"), ValueError),
    (lambda r: r.indicators(names="pinyin"), ValueError),
    (lambda r: r.indicators(threads=0), ValueError),
    (lambda r: r.indicators(threads=65), ValueError),
    (lambda r: r.indicators(start="2015-13-01"), ValueError),
    (lambda r: r.indicators(start="20150601", end="20150301"), ValueError),
    (lambda r: r.indicators(progress="yes"), TypeError),
    (lambda r: r.avg_price("880301", "yesterday"), ValueError),
    (lambda r: r.avg_price("880301", "20150601", price_coef=float("nan")), ValueError),
    (lambda r: r.avg_price("880301", "20150601", change_coef=1e39), ValueError),
    (lambda r: r.members("ABCDEF", "20150601"), KeyError),
])
def test_bad_requests_raise(sample, call, error):
    with pytest.raises(error):
        call(sample)


TOO_LARGE = "is too large for a 32-bit float (at most about 3.4e38)"


# (keyword, value, the message); each a float32 would hold as infinity, or nan.
@pytest.mark.parametrize("keyword, value, says", [
    ("price_coef", 1e40, f"price_coef 1e+40 {TOO_LARGE}"),
    ("price_coef", "1e400", f"price_coef '1e400' {TOO_LARGE}"),
    ("change_coef", -1e39, f"change_coef -1e+39 {TOO_LARGE}"),
    ("change_coef", 3.5e38, f"change_coef 3.5e+38 {TOO_LARGE}"),
    ("price_coef", 3.4028236e38, f"price_coef 3.4028236e+38 {TOO_LARGE}"),
    ("price_coef", float("inf"), f"price_coef inf {TOO_LARGE}"),
    ("change_coef", np.float64("-inf"), f"change_coef {np.float64('-inf')!r} {TOO_LARGE}"),
    ("price_coef", float("nan"), "price_coef nan is not a number"),
])
def test_coefficients_a_float32_cannot_hold_raise(sample, keyword, value, says):
    with pytest.raises(ValueError) as raised:
        sample.avg_price("880301", "20150601", **{keyword: value})
    assert str(raised.value) == says


@pytest.mark.parametrize("given, held", [
    (3.4e38, np.float32(3.4e38)),
    (-3.4e38, np.float32(-3.4e38)),
    # Above the largest float, within half a step of it: rounds down to it.
    (3.4028235e38, np.finfo(np.float32).max),
])
def test_coefficients_up_to_the_largest_float32_apply(sample, quiet, given, held):
    # The coefficient as given gives the index of the float32 it rounds to.
    for keyword in ("price_coef", "change_coef"):
        index = sample.avg_price("880301", "20150601", **{keyword: given})
        same = sample.avg_price("880301", "20150601", **{keyword: float(held)})
        assert len(index) == len(sample.calendar())
        assert (bits(index.to_numpy()) == bits(same.to_numpy())).all()


def test_pieces_left_out_for_their_units_are_reported(workdir):
    # A long table with one stock in lots: that stock is left out by name,
    # in qmhost's words, and the others load.
    folder = workdir / "left-out"
    folder.mkdir()
    path = copy_export("longlots", folder)
    with pytest.warns(quillmark.DataWarning, match=r"LEFT OUT: quotes/market\.csv \(600036\.SH\)"):
        root = quillmark.read_root(path)
    assert any(r.startswith("LEFT OUT: quotes/market.csv (600036.SH): amount / (volume x close) is 100")
               for r in root.reports)
    _, _, err = qmhost("info", "--root", path)
    assert [r for r in root.reports if r.startswith("LEFT OUT")] == \
        [line for line in err.splitlines() if line.startswith("LEFT OUT")]


def test_reports_are_warnings_and_kept(vendor_roots):
    with pytest.warns(quillmark.DataWarning, match="no float_shares column for 2 stocks of 2"):
        root = quillmark.read_root(vendor_roots["akshare"])
    assert any("float_shares" in r for r in root.reports)
    with pytest.warns(quillmark.DataWarning, match="no volume column"):
        unknown = quillmark.read_root(vendor_roots["unknown"])
    with pytest.warns(quillmark.DataWarning, match=r"quote source does not know \(600036\)"):
        unknown.indicators("801050")
    count = len(unknown.reports)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        unknown.indicators("801050")  # the same report again: kept once, not warned again
    assert len(unknown.reports) == count


def test_a_root_without_history_says_so(tmp_path):
    root = copy_export("nohistory", tmp_path)
    with pytest.warns(quillmark.DataWarning, match="HisBoard.dat is missing"):
        r = quillmark.read_root(root)
    wide = r.indicators(layout="wide")
    assert (wide.to_numpy()[:, :11] == 0).all()


def test_the_example_script_draws_its_picture(sample_root, tmp_path):
    import os
    import subprocess
    import sys

    out = tmp_path / "index.png"
    script = Path(__file__).resolve().parents[1] / "examples" / "avg_price_plot.py"
    run = subprocess.run([sys.executable, "-W", "ignore", str(script), str(sample_root),
                          "--sector", "880302", "--days", "60", "--out", str(out)],
                         capture_output=True, text=True, env=dict(os.environ), timeout=300)
    assert run.returncode == 0, run.stderr
    assert out.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    from matplotlib.image import imread
    assert imread(out).shape[:2] == (550, 900)
