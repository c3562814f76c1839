"""The outputs as docs/data.md defines them ("Exact definitions"), computed
again with pandas from a root's own files, and the package's bits.

The expected values owe nothing to the project's code: the quote files are
read with pandas.read_csv and put into the host's units as the data
document says, the membership records are decoded from HisBoard.dat's
layout, and every output is reduced as the definitions write it. The roots:
sectors of the sample (one with overlapping records), the vendor-shaped
exports (units to convert, derived money flows, a suspended day, no float
shares, members without quotes), and a small root of our own with
overlapping records, where a set reading of the members must give other
values, and with cells at the edges of the definitions."""

import re
import struct
from decimal import Decimal
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

import quillmark
from conftest import bits, differing

# --- HisBoard.dat ------------------------------------------------------------

# A 28-byte header ("6230", the sector records' count, the membership
# records' count, 16 bytes unused), 68-byte sector records nobody reads,
# then 24-byte membership records.
HEADER = struct.Struct("<4sii16x")
SECTOR_RECORD_SIZE = 68
RECORD = np.dtype([("sector", "<u4"), ("code", "S12"), ("first", "<u4"), ("last", "<u4")])


def read_history(path):
    """The membership records of a HisBoard.dat: sector, code, first, last."""
    raw = Path(path).read_bytes()
    magic, sectors, members = HEADER.unpack_from(raw)
    assert magic == b"6230", path
    records = np.frombuffer(raw, RECORD, count=max(members, 0),
                            offset=HEADER.size + SECTOR_RECORD_SIZE * max(sectors, 0))
    return pd.DataFrame({
        "sector": records["sector"].astype(np.int64),
        "code": [c.split(b"\0")[0].decode("ascii") for c in records["code"]],
        "first": records["first"].astype(np.int64),
        "last": records["last"].astype(np.int64),
    })


def write_history(path, records):
    """A HisBoard.dat of the rows (sector, code, first, last)."""
    body = np.array([(s, c.encode("ascii"), f, l) for s, c, f, l in records], dtype=RECORD)
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(HEADER.pack(b"6230", 0, len(body)) + body.tobytes())


# --- Quote files ---------------------------------------------------------------

# The names files give each field.
FIELD_NAMES = {
    "date": "date", "trade_date": "date", "日期": "date",
    "open": "open", "开盘": "open", "high": "high", "最高": "high", "low": "low", "最低": "low",
    "close": "close", "收盘": "close", "pct_chg": "pct_chg", "pctChg": "pct_chg",
    "涨跌幅": "pct_chg", "volume": "volume", "vol": "volume", "成交量": "volume",
    "amount": "amount", "成交额": "amount", "float_shares": "float_shares",
    "float_share": "float_shares", "turnover": "turnover", "turnover_rate": "turnover",
    "turn": "turnover", "换手率": "turnover", "bull_volume": "bull_volume",
    "bear_volume": "bear_volume", "bull_amount": "bull_amount", "bear_amount": "bear_amount",
}
CODE_COLUMNS = {"ts_code", "code", "股票代码", "代码", "证券代码"}
FIELDS = ["open", "high", "low", "close", "pct_chg", "volume", "amount", "float_shares",
          "turnover"]
FLOW_PAIRS = [("volume", "bull_volume", "bear_volume"), ("amount", "bull_amount", "bear_amount")]

# Each dialect: the header names that tell it, the names that make a file of
# it one in the host's units (a cleaned or merged file), and how many places
# the decimal point moves in the columns it converts.
DIALECTS = [
    ({"ts_code", "trade_date"}, {"volume", "成交量", "成交额"},
     {"vol": 2, "amount": 3, "float_share": 4}),
    ({"日期"}, {"vol", "volume", "amount"}, {"成交量": 2}),
    ({"tradestatus", "pctChg", "preclose"}, {"vol", "成交量", "成交额"}, {}),
]

STOCK_CODE = re.compile(r"(?:(?:sh|sz|bj)\.?)?(\d{6})(?:\.(?:sh|sz|bj|xshg|xshe))?", re.I)


def stock_code(text):
    """The six-digit code of `text` once an exchange marker is dropped."""
    match = STOCK_CODE.fullmatch(text)
    return match.group(1) if match else text


def day_number(text):
    """yyyymmdd of a date written yyyymmdd, yyyy-mm-dd, yyyy/mm/dd or yyyymmdd.0."""
    return int(text.removesuffix(".0").replace("-", "").replace("/", ""))


def float32_of_decimal(text, shift):
    """f32 of the exact decimal `text` with its point moved `shift` places."""
    exact = Decimal(text).scaleb(shift)
    near = float(exact)  # the nearest double
    single = np.float32(near)
    # Rounding the nearest double again is wrong only where that double is
    # halfway between two floats and the decimal is not: the decimal decides.
    for other in (np.nextafter(single, np.float32(-np.inf)), np.nextafter(single, np.float32(np.inf))):
        middle = (float(single) + float(other)) / 2
        if near == middle and exact != Decimal(middle):
            return other if (exact > Decimal(middle)) == (other > single) else single
    return single


def dialect_shifts(header):
    for tells, host_units, shifts in DIALECTS:
        if tells & header:
            return {} if host_units & header else shifts
    return {}


def with_money_flows(bars, own):
    """`bars` with the four money flows: the file's own columns (`own`), else
    derived from the volume or amount and the bar's range."""
    f64 = lambda column: bars[column].to_numpy(np.float64)
    for total_column, bull, bear in FLOW_PAIRS:
        total = f64(total_column)
        if bull in own and bear in own:
            continue
        if bull in own or bear in own:
            given, other = (bull, bear) if bull in own else (bear, bull)
            bars[other] = (total - f64(given)).astype(np.float32)
            continue
        high, low, close = f64("high"), f64("low"), f64("close")
        spread = high - low
        with np.errstate(divide="ignore", invalid="ignore"):
            share = np.where(spread > 0, total * (close - low) / spread, total / 2)
        bars[bull] = share.astype(np.float32)
        bars[bear] = (total - share).astype(np.float32)
    return bars


def read_quote_file(path):
    """The bars of one per-stock quote file in the host's units, float32."""
    cells = pd.read_csv(path, dtype=str, keep_default_na=False, encoding="utf-8-sig")
    header = set(cells.columns)
    shifts = dialect_shifts(header)
    if "tradestatus" in header:
        cells = cells[cells["tradestatus"] != "0"]
    date_column = next(c for c in cells.columns if FIELD_NAMES.get(c) == "date")
    values = [c for c in cells.columns if c != date_column and c not in CODE_COLUMNS]
    cells = cells[(cells[values] != "").any(axis=1)]  # a row of empty values is no bar
    bars = pd.DataFrame({"code": stock_code(path.stem),
                         "date": [day_number(t) for t in cells[date_column]]})
    for written in cells.columns:
        field = FIELD_NAMES.get(written)
        if field is None or field == "date":
            continue
        shift = shifts.get(written, 0)
        bars[field] = np.array([float32_of_decimal(t, shift) if t else 0.0 for t in cells[written]],
                               dtype=np.float32)
    for field in FIELDS:
        if field not in bars:
            bars[field] = np.float32(0)
    return with_money_flows(bars, own=set(bars.columns))


def read_root_files(root):
    """(bars, membership records, trading days, {sector code: sector number})
    of a data root, from its files alone."""
    root = Path(root)
    # This reading knows per-stock files in their dialects' own units.
    assert not (root / "units.csv").exists()
    files = sorted((root / "quotes").glob("*.csv"))
    assert all(STOCK_CODE.fullmatch(f.stem) for f in files), "a quote file of another layout"
    bars = pd.concat([read_quote_file(f) for f in files], ignore_index=True)
    if (root / "calendar.csv").exists():
        days = sorted(day_number(t) for t in pd.read_csv(root / "calendar.csv", dtype=str)["date"])
    else:
        days = sorted(set(bars["date"]))
    records = read_history(root / "ANALYSE" / "Data" / "HisBoard" / "HisBoard.dat")
    sectors = pd.read_csv(root / "sectors.csv", dtype=str)
    numbers = {code: sector_number(code) for code in sectors["code"]}
    return bars, records, np.array(days, dtype=np.int64), numbers


def sector_number(code):
    """The number in the last four characters of a sector code once its
    marker (801050.SI, SH000300) is dropped; 0 when they hold none."""
    tail = stock_code(re.sub(r"\.[A-Za-z]+$", "", code))[-4:]
    digits = re.match(r"\s*[+-]?\d+", tail)
    return int(digits.group()) if digits else 0


# --- The definitions -----------------------------------------------------------

def members(records, number, days):
    """One row per (day, entry): the sector's records that list the day, in
    ascending order of code on each day; a stock twice where two of its
    records overlap."""
    own = records.loc[records["sector"] == number, ["code", "first", "last"]]
    pairs = pd.DataFrame({"date": days}).merge(own, how="cross")
    listed = pairs[(pairs["first"] <= pairs["date"]) & (pairs["date"] <= pairs["last"])]
    return listed.sort_values(["date", "code"], key=lambda c: c.str.upper() if c.dtype == object else c,
                              kind="stable")[["date", "code"]].reset_index(drop=True)


def with_bars(entries, bars):
    """`entries` with each one's bar on its day (NaN without one) and has_bar."""
    joined = entries.merge(bars, on=["code", "date"], how="left", indicator=True)
    return joined.assign(has_bar=joined.pop("_merge") == "both")


def added(x):
    """The sum in double, one value after another in the members' order."""
    s = 0.0
    for value in x:
        s += float(value)
    return s


def total(x):
    return np.float32(added(x))


def mean(x):
    return np.float32(added(x) / len(x)) if len(x) else np.float32(0)


def median(x):
    x = np.asarray(x, dtype=np.float32)
    n = len(x)
    if n == 0:
        return np.float32(0)
    s = x[np.lexsort((~np.signbit(x), x))]  # by value, -0 before +0, nan last
    if n % 2:
        return s[n // 2]
    return np.float32((float(s[n // 2 - 1]) + float(s[n // 2])) * 0.5)


REDUCTIONS = {"median": median, "mean": mean, "total": total}


def f32(values):
    return np.asarray(values, dtype=np.float32)


def position_change(rows):
    difference = f32(rows["bull_volume"].astype(np.float64) - rows["bear_volume"].astype(np.float64))
    with np.errstate(divide="ignore", invalid="ignore"):
        return f32(difference.astype(np.float64) / rows["float_shares"].to_numpy(np.float64) * 100)


def net_flow(rows):
    return f32(rows["bull_amount"].astype(np.float64) - rows["bear_amount"].astype(np.float64))


def field(name):
    return lambda rows: f32(rows[name])


def price_or_zero(rows):
    return f32(np.where(rows["has_bar"], rows["close"], 0))


# (output, the value of one member, reduction, True when members without a
# bar count), in the order of the groups.
OUTPUTS = [
    ("换手率中位数", field("turnover"), "median", False),
    ("算术平均换手率", field("turnover"), "mean", False),
    ("流通盘中位数", field("float_shares"), "median", False),
    ("算术平均流通盘", field("float_shares"), "mean", False),
    ("涨跌幅中位数", field("pct_chg"), "median", False),
    ("算术平均涨跌幅", field("pct_chg"), "mean", False),
    ("成交量累计", field("volume"), "total", False),
    ("成交额累计", field("amount"), "total", False),
    ("增减仓中位数", position_change, "median", False),
    ("算术平均增减仓", position_change, "mean", False),
    ("资金流向净额累计", net_flow, "total", False),
    ("股价中位数(5)", price_or_zero, "median", True),
    ("股价平均数(5)", price_or_zero, "mean", True),
]


def by_day(rows, days, values, reduction):
    """The reduction of each day's `values` (one per row of `rows`)."""
    groups = pd.Series(values, index=rows.index, dtype=np.float32).groupby(rows["date"].to_numpy())
    per_day = {day: group.to_numpy() for day, group in groups}
    empty = np.zeros(0, dtype=np.float32)
    return f32([REDUCTIONS[reduction](per_day.get(day, empty)) for day in days])


def outputs(bars, records, number, days, entries=None):
    """{output: float32 per day} of the sector `number`."""
    entries = members(records, number, days) if entries is None else entries
    rows = with_bars(entries, bars)
    result = {}
    for name, value, reduction, all_members in OUTPUTS:
        counted = rows if all_members else rows[rows["has_bar"]]
        result[name] = by_day(counted, days, value(counted), reduction)
    return result


C = float(np.float32(0.01))


def avg_price(bars, records, number, days, initial, price_coef, change_coef, round_each_day=True,
              listing=members):
    """The index per day, of the members that `listing` gives; with
    round_each_day False, carried in double and rounded only when returned
    (what the definitions say it is not)."""
    p, k = float(np.float32(price_coef)), float(np.float32(change_coef))
    values = np.zeros(len(days), dtype=np.float64)
    found = np.flatnonzero(days == initial)
    start = int(found[0]) if len(found) else 0
    first_day = listing(records, number, days[start:start + 1])
    priced = with_bars(first_day.assign(date=initial), bars)
    prices = priced.loc[priced["has_bar"], "close"]
    values[start] = np.float32((1 - p) * float(mean(prices)) + p * float(median(prices)))
    rows = with_bars(listing(records, number, days[start + 1:]), bars)
    rows = rows[rows["has_bar"]]
    changes = {day: group.to_numpy(np.float32) for day, group in rows.groupby("date")["pct_chg"]}
    for i in range(start + 1, len(days)):
        x = changes.get(days[i], f32([]))
        mc, dc, v = float(mean(x)), float(median(x)), values[i - 1]
        values[i] = (1 + mc * C) * (1 - k) * v + (1 + dc * C) * v * k
        if round_each_day:
            values[i] = np.float32(values[i])
    return f32(values)


def set_reading(records, number, days):
    """The members of each day with every stock once."""
    return members(records, number, days).drop_duplicates(["date", "code"]).reset_index(drop=True)


# --- Comparisons -----------------------------------------------------------------

def assert_same_bits(got, expected, what):
    mismatch = differing(got, expected)
    assert not mismatch.any(), (f"{what}: {mismatch.sum()} of {len(mismatch)} days differ, first "
                                f"at {np.flatnonzero(mismatch)[0]}: {got[mismatch][0]!r} against "
                                f"{expected[mismatch][0]!r}")


def assert_outputs_are_the_packages(root, files, sectors):
    """Every output of `sectors` (codes as sectors.csv writes them)."""
    bars, records, days, numbers = files
    served = root.sectors().set_index("written")
    wide = root.indicators([served.at[s, "code"] for s in sectors], layout="wide")
    assert list(wide.columns) == [name for name, *_ in OUTPUTS]
    for sector in sectors:
        assert served.at[sector, "number"] == numbers[sector]
        got = wide.loc[served.at[sector, "code"]]
        assert (got.index.strftime("%Y%m%d").astype(int) == days).all()
        expected = outputs(bars, records, numbers[sector], days)
        for name in got.columns:
            assert_same_bits(got[name].to_numpy(), expected[name], f"{sector} {name}")


@pytest.fixture(scope="module")
def sample_files(sample_root):
    return read_root_files(sample_root)


# Sector 880301 has stocks listed by two overlapping records; 880303 a
# stock that leaves and rejoins; 880320 a member without quotes.
SAMPLE_SECTORS = ["880301", "880302", "880303", "880310", "880320"]


def test_sample_outputs_are_the_definitions(sample_root, sample_files, quiet):
    bars, records, days, numbers = sample_files
    twice = members(records, numbers["880301"], days).duplicated(["date", "code"])
    assert twice.any(), "the sample no longer lists a stock twice in sector 880301"
    assert_outputs_are_the_packages(quillmark.read_root(sample_root), sample_files, SAMPLE_SECTORS)


@pytest.mark.parametrize("name", ["tushare", "akshare", "baostock", "unknown"])
def test_vendor_outputs_are_the_definitions(vendor_roots, quiet, name):
    files = read_root_files(vendor_roots[name])
    root = quillmark.read_root(vendor_roots[name])
    assert_outputs_are_the_packages(root, files, list(files[3]))


# (root, sector, initial date, price coefficient, change coefficient)
AVG_PRICE_CASES = [
    ("sample", "880301", 20150601, 0.5, 0.5),
    ("sample", "880302", 20150302, 0.0, 1.0),
    ("sample", "880305", 20150914, 1.0, 0.0),
    ("sample", "880310", 20150105, 0.3, 0.7),
    ("sample", "880301", 20150606, 0.5, 0.5),  # a Saturday
    ("sample", "880303", 20140102, 0.5, 0.5),  # before the first day
    ("tushare", "801050.SI", 20230926, 0.5, 0.5),
    ("akshare", "801050.SI", 20230927, 0.25, 0.75),
    ("baostock", "801050.SI", 20230926, 0.5, 0.5),
]


@pytest.mark.parametrize("name, sector, initial, price, change", AVG_PRICE_CASES)
def test_avg_price_is_the_definition(sample_root, vendor_roots, sample_files, quiet, name, sector,
                                     initial, price, change):
    path = sample_root if name == "sample" else vendor_roots[name]
    bars, records, days, numbers = sample_files if name == "sample" else read_root_files(path)
    got = quillmark.read_root(path).avg_price(sector, initial, price, change)
    expected = avg_price(bars, records, numbers[sector], days, initial, price, change)
    assert_same_bits(got.to_numpy(), expected, f"{name} {sector} from {initial}")
    if initial not in days:
        assert (bits(got) == 0).all()


def test_avg_price_is_rounded_on_every_day(sample_files):
    """Carried in double and rounded once at the end, the index of the
    sample's largest sector has other bits: the rounding of each day counts."""
    bars, records, days, numbers = sample_files
    args = (bars, records, numbers["880301"], days, 20150105, 0.5, 0.5)
    each_day, at_the_end = avg_price(*args), avg_price(*args, round_each_day=False)
    assert (each_day != 0).all()
    assert differing(each_day, at_the_end).any()


# --- A small root: overlapping records and edge cells ------------------------------

DAYS = [20230925, 20230926, 20230927, 20230928, 20230929]

# 600000 is listed by two records on 20230926 and 20230927; 000001 leaves
# on 20230926 and rejoins on 20230928 (two records that do not overlap);
# 900901 has no quotes. 600000 leads in every field on those days, so that
# counting it twice moves every total, mean and median.
OVERLAPPING_RECORDS = [
    (1050, "600000", 20230901, 99991231),
    (1050, "600000", 20230926, 20230927),
    (1050, "000001", 20230901, 20230926),
    (1050, "000001", 20230928, 99991231),
    (1050, "300001", 20230901, 99991231),
    (1050, "900901", 20230901, 99991231),
]
OVERLAP_DAYS = [20230926, 20230927]

# code: (close, pct_chg, volume, float shares) per day; the high is the
# close for 600000 and above it for the others. 300001 has a bull_volume
# column, but no bear_volume.
STOCKS = {
    "600000": ([31.5, 31.6, 32.0, 31.7, 31.9], [1.2, 0.92, 1.27, 0.94, 0.63],
               [3.2e7, 3.0e7, 3.4e7, 3.1e7, 2.9e7], 2.0e9),
    "000001": ([11.1, 11.16, 11.19, 11.28, 11.2], [0.1, 0.54, 0.27, 0.8, -0.71],
               [5.9e6, 6.0e6, 5.4e6, 6.5e6, 5.0e6], 1.9e9),
    "300001": ([7.3, 7.31, 7.31, 7.35, 7.28], [-0.2, 0.14, 0.0, 0.55, -0.95],
               [1.8e6, 1.9e6, 1.2e6, 2.1e6, 1.7e6], 1.1e9),
}


# The nearest double of this decimal lies halfway between the floats 1 and
# 1 + 2^-23, the decimal itself above: it reads as 1 + 2^-23, where
# rounding the double again would give 1.
HALFWAY = "1.000000059604644776257986737988"

# Cells of 20230929, a day without overlap, as written: price changes of
# -0 and +0 (the median orders -0 first) and HALFWAY; a high below the low
# (the derived money flows split in halves).
EDGE_CELLS = {("600000", "pct_chg"): "-0.0", ("000001", "pct_chg"): "0.0",
              ("300001", "pct_chg"): HALFWAY, ("000001", "high"): "10.9"}


def write_overlapping_root(folder):
    (folder / "quotes").mkdir(parents=True)
    for code, (close, change, volume, float_shares) in STOCKS.items():
        close, volume = np.array(close), np.array(volume)
        high = close if code == "600000" else np.round(close + 0.12, 2)
        quotes = pd.DataFrame({
            "date": DAYS, "open": np.round(close - 0.05, 2), "high": high,
            "low": np.round(close - 0.2, 2), "close": close,
            "pct_chg": change, "volume": volume, "amount": np.round(volume * close, 2),
            "float_shares": float_shares, "turnover": np.round(volume / float_shares * 100, 4),
        }).astype(object)
        if code == "300001":
            quotes["bull_volume"] = np.round(volume * 0.6)
        for (stock, column), text in EDGE_CELLS.items():
            if stock == code:
                quotes.loc[len(DAYS) - 1, column] = text
        quotes.to_csv(folder / "quotes" / f"{code}.csv", index=False)
    (folder / "sectors.csv").write_text("code,name\n801050,有色金属\n", encoding="utf-8")
    write_history(folder / "ANALYSE" / "Data" / "HisBoard" / "HisBoard.dat", OVERLAPPING_RECORDS)
    return folder


@pytest.fixture
def overlapping(tmp_path, quiet):
    root = write_overlapping_root(tmp_path / "overlap")
    return quillmark.read_root(root), read_root_files(root)


def test_a_stock_in_two_overlapping_records_counts_twice(overlapping):
    root, (bars, records, days, numbers) = overlapping
    assert list(days) == DAYS
    assert root.members("801050", 20230926) == ["000001", "300001", "600000", "600000", "900901"]
    assert root.members("801050", 20230927) == ["300001", "600000", "600000", "900901"]
    wide = root.indicators("801050", layout="wide").loc["801050"]
    expected = outputs(bars, records, 1050, days)
    as_a_set = outputs(bars, records, 1050, days, entries=set_reading(records, 1050, days))
    overlap = np.isin(days, OVERLAP_DAYS)
    for name in wide.columns:
        got = wide[name].to_numpy()
        assert_same_bits(got, expected[name], name)
        assert not differing(got[~overlap], as_a_set[name][~overlap]).any(), name
        assert differing(got[overlap], as_a_set[name][overlap]).all(), name


def test_the_edge_cells_reach_the_outputs(overlapping):
    """The small root's edge cells are read as the definitions say (so the
    comparison above covers them), and the package's median of -0, +0 and
    HALFWAY is +0."""
    root, (bars, records, days, numbers) = overlapping
    last = bars[bars["date"] == DAYS[-1]].set_index("code")
    assert bits(last.at["300001", "pct_chg"]) == bits(np.float32(1 + 2**-23))
    assert np.signbit(last.at["600000", "pct_chg"]) and not np.signbit(last.at["000001", "pct_chg"])
    assert last.at["000001", "bull_volume"] == last.at["000001", "volume"] / 2
    of_300001 = bars[bars["code"] == "300001"]
    assert (of_300001["bear_volume"] == of_300001["volume"] - of_300001["bull_volume"]).all()
    wide = root.indicators("801050", layout="wide").loc["801050"]
    assert bits(wide["涨跌幅中位数"].iloc[-1]) == 0


def test_the_index_counts_an_overlapping_stock_twice(overlapping):
    root, (bars, records, days, numbers) = overlapping
    got = root.avg_price("801050", 20230926).to_numpy()
    args = (bars, records, 1050, days, 20230926, 0.5, 0.5)
    assert_same_bits(got, avg_price(*args), "平均股价")
    assert (got[1:] != 0).all() and got[0] == 0
    overlap = np.isin(days, OVERLAP_DAYS)
    assert differing(got[overlap], avg_price(*args, listing=set_reading)[overlap]).all()
