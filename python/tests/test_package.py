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


# (the call, the exception, words its message holds); the sample's calendar
# runs from 2015-01-05 to 2016-01-05.
BAD_REQUESTS = [
    (lambda r: r.indicators("999999"), KeyError, "no sector '999999' in sectors.csv"),
    (lambda r: r.indicators(layout="tall"), ValueError, "layout 'tall' is neither"),
    (lambda r: r.indicators(names="pinyin"), ValueError, "names 'pinyin' is neither"),
    (lambda r: r.indicators(threads=0), ValueError, "threads 0 is not a number from 1 to 64"),
    (lambda r: r.indicators(threads=65), ValueError, "threads 65 is not a number from 1 to 64"),
    (lambda r: r.indicators(start="2015-13-01"), ValueError, "start '2015-13-01' is not a date"),
    (lambda r: r.indicators(start="20150601", end="20150301"), ValueError,
     "start '20150601' is after end '20150301'"),
    (lambda r: r.indicators("880302", start="2030-01-01"), ValueError,
     "the sectors have no trading day within start/end (the calendar runs from 2015-01-05 to "
     "2016-01-05)"),
    (lambda r: r.indicators("880302", end="2000-01-01"), ValueError,
     "the sectors have no trading day within start/end"),
    (lambda r: r.indicators("880302", start=pd.NaT), ValueError, "start is NaT, not a date"),
    (lambda r: r.indicators("880302", end=np.datetime64("NaT")), ValueError,
     "end is NaT, not a date"),
    (lambda r: r.indicators("88\ud8000"), ValueError,
     "sector '88\\ud8000' holds a lone surrogate, not text"),
    (lambda r: r.indicators("000001\n"), ValueError,
     "sector '000001\\n' is no code: it is empty or holds a control character"),
    (lambda r: r.indicators([880302.0]), ValueError, "sector 880302.0 is neither text nor an int"),
    (lambda r: r.indicators(progress="yes"), TypeError, "progress is neither"),
    (lambda r: r.avg_price("880301", "yesterday"), ValueError, "initial_date 'yesterday' is not"),
    (lambda r: r.avg_price("880301", None), ValueError, "initial_date is required"),
    (lambda r: r.avg_price("880301", "20150601", price_coef=float("nan")), ValueError,
     "price_coef nan is not a number"),
    (lambda r: r.avg_price("880301", "20150601", price_coef="half"), ValueError,
     "price_coef 'half' is not a number"),
    (lambda r: r.avg_price("880301", "20150601", change_coef=1e39), ValueError,
     "change_coef 1e+39 is too large"),
    (lambda r: r.members("ABCDEF", "20150601"), KeyError, "no sector 'ABCDEF'"),
    (lambda r: r.members("880301", pd.NaT), ValueError, "date is NaT, not a date"),
    (lambda r: r.indicators("x" * 200), KeyError, "no sector '" + "x" * 40),
]


@pytest.mark.parametrize("call, error, says", BAD_REQUESTS)
def test_bad_requests_raise_with_clear_words(sample, call, error, says):
    with pytest.raises(error) as raised:
        call(sample)
    message = raised.value.args[0]
    assert says in message
    # Escaped and bounded: no raw line break, no value of any length.
    assert "\n" not in message and len(message) < 200
    assert not isinstance(raised.value, quillmark.PluginFailure)


def test_codes_may_be_ints_everywhere(sample, quiet):
    wide = sample.indicators(880302, layout="wide")
    assert (bits(wide) == bits(sample.indicators("880302", layout="wide"))).all()
    assert (bits(sample.avg_price(880301, "20150601")) ==
            bits(sample.avg_price("880301", "20150601"))).all()
    assert sample.members(880301, 20150601) == sample.members("880301", "20150601")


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


def test_a_progress_callback_may_call_its_own_root(sample, quiet):
    seen = {}

    def progress(done, total):
        seen["members"] = sample.members("880301", "20150601")
        seen.setdefault("frame", sample.indicators("880302", start="20150601", end="20150605"))

    sample.indicators(["880301", "880302", "880303"], threads=2, progress=progress)
    assert seen["members"] == sample.members("880301", "20150601")
    nested = sample.indicators("880302", start="20150601", end="20150605")
    assert (bits(seen["frame"]["value"]) == bits(nested["value"])).all()


def test_a_root_loads_once(sample_root, quiet):
    from quillmark import _native

    native = _native.Root()
    assert native.load(bytes(sample_root), 1, False) == ()
    with pytest.raises(RuntimeError, match="has loaded a data root already"):
        native.load(bytes(sample_root), 1, False)


def test_close_ends_the_root(sample_root, quiet):
    with quillmark.read_root(sample_root) as root:
        assert "sectors" in repr(root) and str(sample_root) in repr(root)
        root.indicators("880301", end="20150110")
    assert root.closed and "closed" in repr(root)
    with pytest.raises(ValueError, match="the root is closed"):
        root.indicators("880301")
    root.close()  # again: nothing

    # A callback cannot close the root it computes for.
    other = quillmark.read_root(sample_root)
    with pytest.raises(RuntimeError, match="the root is computing"):
        other.indicators(progress=lambda done, total: other.close())
    other.close()


def test_frames_roots_clean_up_without_resource_warnings(sample_root, tmp_path):
    import os
    import subprocess
    import sys

    script = tmp_path / "frames.py"
    script.write_text(
        "import os, warnings, pandas as pd, quillmark\n"
        "warnings.simplefilter('ignore', quillmark.DataWarning)\n"
        "quotes = pd.DataFrame({'code': ['600000', '600000'], 'date': [20230926, 20230927],\n"
        "                       'close': [7.31, 7.35], 'volume': [1000.0, 2000.0]})\n"
        "members = pd.DataFrame({'sector': ['801050'], 'code': ['600000'], 'in': ['20230901'],\n"
        "                        'out': ['']})\n"
        "with quillmark.from_frames(quotes, members) as root:\n"
        "    folder = root.path\n"
        "    root.indicators(progress=lambda done, total: root.members('801050', '20230926'))\n"
        "assert not os.path.exists(folder), folder\n"
        "left = quillmark.from_frames(quotes, members)\n"
        "folder = left.path\n"
        "del left\n"
        "assert not os.path.exists(folder), folder\n"
        "kept = quillmark.from_frames(quotes, members)  # collected at exit\n")
    run = subprocess.run([sys.executable, "-X", "dev", "-W", "error::ResourceWarning", str(script)],
                         capture_output=True, text=True, env=dict(os.environ), timeout=300)
    assert run.returncode == 0, run.stderr
    assert "Warning" not in run.stderr, run.stderr


def test_roots_with_nothing_to_compute_are_refused_at_load(tmp_path, workdir):
    # Every quote file left out for its units, and no calendar.csv.
    root = copy_export("longlots", tmp_path)
    market = (root / "quotes" / "market.csv").read_text().splitlines()
    lots = [market[0]] + [line for line in market[1:] if "600036.SH" in line]
    (root / "quotes" / "market.csv").write_text("\n".join(lots) + "\n")
    (root / "calendar.csv").unlink(missing_ok=True)
    with pytest.raises(quillmark.DataError) as raised:
        quillmark.read_root(root)
    assert "no usable bars: the sectors have no trading day in the data root" in str(raised.value)
    assert "LEFT OUT: quotes/market.csv (600036.SH)" in str(raised.value)

    quotes = pd.DataFrame({"code": pd.Series([], dtype=str), "date": pd.Series([], dtype=int),
                           "close": pd.Series([], dtype=float)})
    members = pd.DataFrame({"sector": ["801050"], "code": ["600000"], "in": ["20230901"],
                            "out": [""]})
    for calendar in (None, []):
        with pytest.raises(quillmark.DataError, match="no usable bars"):
            quillmark.from_frames(quotes, members, calendar=calendar)


def test_frames_errors_name_rows_of_the_frame_not_lines_of_a_file(quiet):
    quotes = pd.DataFrame({"code": ["600000"] * 3, "date": [20230926, 20230927, 20230926],
                           "close": [7.31, 7.35, 7.4], "volume": [1.0, 2.0, 3.0]},
                          index=[100, 101, 102])
    members = pd.DataFrame({"sector": ["801050"], "code": ["600000"], "in": ["20230901"],
                            "out": [""]})
    with pytest.raises(quillmark.DataError) as raised:
        quillmark.from_frames(quotes, members)
    message = str(raised.value)
    assert "row 2 (index 102)" in message and "first on row 0 (index 100)" in message
    assert "line" not in message
    with pytest.raises(quillmark.DataError, match="its columns have several levels"):
        quillmark.from_frames(pd.concat({"a": quotes}, axis=1), members)


def test_a_path_with_nul_is_refused(tmp_path):
    with pytest.raises(ValueError, match=r"holds a NUL character") as raised:
        quillmark.read_root(str(tmp_path) + "\0/x")
    assert "\0" not in str(raised.value)


def test_a_report_warns_once_whatever_window_it_counts(sample_root):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        root = quillmark.read_root(sample_root)
        for end in ("20150601", "20150901", "20151201"):
            root.indicators("880301", end=end)
    texts = [str(w.message) for w in caught if issubclass(w.category, quillmark.DataWarning)]
    repeats = [t for t in texts if "twice or more" in t]
    # Warned of once, at load (over the whole calendar); each window's own
    # count is kept in the reports.
    assert len(repeats) == 1 and "of the 250 computed days" in repeats[0], texts
    kept = [r for r in root.reports if "twice or more" in r]
    assert len(kept) == 4 and len({re.sub(r"\d+", "#", r) for r in kept}) == 1


def test_overlapping_membership_records_are_reported(sample_root):
    with pytest.warns(quillmark.DataWarning, match=r"880301 \(sector 301\): HisBoard\.dat lists "
                      r"\d+ stocks? twice or more on \d+ of the 250 computed days \(the first \d{6} "
                      r"on \d{8}\), in overlapping records: each counts once per record there"):
        quillmark.read_root(sample_root)
    _, _, err = qmhost("info", "--root", sample_root)
    root = quillmark.read_root(sample_root)
    assert [r for r in root.reports if "twice or more" in r] == \
        [line for line in err.splitlines() if "twice or more" in line]


def test_the_package_is_installed_as_built():
    import os
    import sys

    version = re.search(r"project\(Quillmark VERSION (\S+) ",
                        (Path(__file__).resolve().parents[2] / "CMakeLists.txt").read_text())
    assert quillmark.__version__ == version.group(1)
    package = Path(quillmark.__file__).resolve().parent
    assert (package / "py.typed").exists()
    if os.environ.get("QM_EXPECT_INSTALLED"):
        # The tests of ./qm test import the wheel installed in the venv.
        assert package.is_relative_to(Path(sys.prefix).resolve()), package
