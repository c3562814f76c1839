"""Every cell the package gives is the float32 that Quillmark.dll gives in
qmhost.exe under wine: indicators() against qmhost compute, avg_price()
against qmhost avgprice, members() against qmhost hisboard query, and the
reports against what qmhost writes on standard error."""

import csv
import io
import warnings

import numpy as np
import pandas as pd
import pytest

import quillmark
from conftest import differing, float32s, qmhost

ROOT_NAMES = ("sample", "tushare", "akshare", "baostock", "unknown")


def read_compute_csv(text):
    """qmhost compute's CSV: (header names, yyyymmdd days, float32 [day, output])."""
    rows = list(csv.reader(io.StringIO(text)))
    header, body = rows[0], rows[1:]
    days = np.array([int(r[0]) for r in body], dtype=np.int64)
    values = np.array([float32s(r[1:]) for r in body], dtype=np.float32).reshape(len(body), -1)
    return header[1:], days, values


def yyyymmdd(index):
    return np.array(index.strftime("%Y%m%d").astype(int), dtype=np.int64)


@pytest.fixture(scope="module")
def dll_outputs(roots, tmp_path_factory):
    """qmhost compute --all-sectors of every root: {root: {sector: csv text}}
    and the report lines on its standard error."""
    results = {}
    for name in ROOT_NAMES:
        out = tmp_path_factory.mktemp(f"compute-{name}")
        _, _, err = qmhost("compute", "--root", roots[name], "--all-sectors", "--out", out,
                           "--threads", 4)
        files = {p.stem: p.read_text(encoding="utf-8") for p in out.glob("*.csv")}
        reports = [line.removeprefix("qmhost: ") for line in err.splitlines()
                   if line and not line.startswith("wrote ")]
        results[name] = files, reports
    return results


@pytest.mark.parametrize("name", ROOT_NAMES)
def test_indicators_are_the_dlls_bits(roots, dll_outputs, name):
    files, reports = dll_outputs[name]
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        root = quillmark.read_root(roots[name], threads=2)
        wide = root.indicators(layout="wide", threads=3)
    sectors = list(root.sectors()["code"])
    assert sorted(files) == sorted(sectors)
    for sector in sectors:
        outputs, days, expected = read_compute_csv(files[sector])
        got = wide.loc[sector]
        assert list(got.columns) == outputs
        assert (yyyymmdd(got.index) == days).all()
        assert got.dtypes.eq(np.float32).all()
        mismatch = differing(got.to_numpy(), expected)
        assert not mismatch.any(), (
            f"{name} {sector}: {mismatch.sum()} cells differ, first at "
            f"{np.argwhere(mismatch)[0]}")
    # Every report qmhost made is made, once, as a warning and on the root.
    assert sorted(set(root.reports)) == sorted(root.reports)
    assert set(reports) <= set(root.reports), set(reports) - set(root.reports)
    assert [str(w.message) for w in caught] == root.reports
    assert all(w.category is quillmark.DataWarning for w in caught)


def test_start_and_end_narrow_the_days_as_from_and_to(sample_root):
    root = quillmark.read_root(sample_root)
    _, out, _ = qmhost("compute", "--root", sample_root, "--sector", "880303", "--from",
                       "20150310", "--to", "2015-07-01")
    outputs, days, expected = read_compute_csv(out)
    got = root.indicators("880303", start="2015-03-10", end=pd.Timestamp(2015, 7, 1),
                          layout="wide").loc["880303"]
    assert 0 < len(days) < len(root.calendar())
    assert (yyyymmdd(got.index) == days).all()
    assert not differing(got.to_numpy(), expected).any()


# (root, sector, initial date as given here, as given to qmhost, price coef, change coef)
AVG_PRICE_CASES = [
    ("sample", "880301", "2015-06-01", "20150601", 0.5, 0.5),
    ("sample", "880302", 20150302, "20150302", 0.0, 1.0),
    ("sample", "880305", pd.Timestamp(2015, 9, 14), "20150914", 1.0, 0.0),
    ("sample", "880310", "20150105", "20150105", 0.3, 0.7),
    ("sample", "880301", "2015/06/06", "20150606", 0.5, 0.5),  # a Saturday
    ("tushare", "801050.SI", "20230926", "20230926", 0.5, 0.5),
    ("tushare", "801050", "20230925", "20230925", 0.5, 0.5),  # before the first day
    ("akshare", "801050", "2023-09-27", "20230927", 0.25, 0.75),
    ("baostock", "801050", "20230926", "20230926", 0.5, 0.5),
]


@pytest.mark.parametrize("name, sector, given, date, price, change", AVG_PRICE_CASES)
def test_avg_price_is_the_dlls_bits(roots, quiet, name, sector, given, date, price, change):
    _, out, _ = qmhost("avgprice", "--root", roots[name], "--sector", sector, "--date", date,
                       "--price-coef", price, "--change-coef", change)
    rows = list(csv.DictReader(io.StringIO(out)))
    series = quillmark.read_root(roots[name]).avg_price(sector, given, price, change)
    assert series.dtype == np.float32 and series.name == "平均股价"
    assert list(yyyymmdd(series.index)) == [int(r["date"]) for r in rows]
    assert not differing(series.to_numpy(), float32s(r["value"] for r in rows)).any()


def test_an_initial_date_that_is_no_trading_day_is_reported(vendor_roots):
    _, _, err = qmhost("avgprice", "--root", vendor_roots["tushare"], "--sector", "801050",
                       "--date", "20230925", "--price-coef", "0.5", "--change-coef", "0.5")
    note = next(line for line in err.splitlines() if "is not a trading day" in line)
    root = quillmark.read_root(vendor_roots["tushare"])
    with pytest.warns(quillmark.DataWarning) as caught:
        series = root.avg_price("801050", "20230925")
    assert note in [str(w.message) for w in caught]
    assert note in root.reports
    assert (series == 0).all()


@pytest.mark.parametrize("sector, date", [("880301", "20150105"), ("880304", "20150630"),
                                          ("880320", "20160105"), ("880301", "20100101")])
def test_members_are_the_plugins_constituents(sample_root, sector, date):
    history = sample_root / "ANALYSE" / "Data" / "HisBoard" / "HisBoard.dat"
    _, out, _ = qmhost("hisboard", "query", history, "--sector", sector, "--date", date)
    got = quillmark.read_root(sample_root).members(sector, date)
    assert got == out.split()


def test_long_layout_is_qmhosts_long_format(sample_root, tmp_path, quiet):
    out = tmp_path / "long.csv"
    qmhost("compute", "--root", sample_root, "--all-sectors", "--format", "long",
           "--out", out, "--threads", 4)
    # The file begins with the byte-order mark a spreadsheet wants, and
    # pandas reads it as it is.
    assert out.read_bytes().startswith(b"\xef\xbb\xbf")
    written = pd.read_csv(out, dtype=str)
    long = quillmark.read_root(sample_root).indicators(threads=4)
    assert list(written.columns) == list(long.columns)
    assert len(written) == len(long) == 20 * 250 * 13
    assert (written["date"] == long["date"].dt.strftime("%Y%m%d")).all()
    assert (written["sector"] == long["sector"].astype(str)).all()
    assert (written["output"] == long["output"].astype(str)).all()
    assert not differing(long["value"].to_numpy(), float32s(written["value"])).any()
