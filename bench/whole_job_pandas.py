#!/usr/bin/python3
"""The whole job of `qmhost compute --all-sectors`, done as a quant would do
it without the host: pandas and numpy on the files of a data root. The
benchmarks time it as the peer of the reference host.

  whole_job_pandas.py ROOT OUT [--threads N] [--check REFERENCE_FOLDER]

Reads the data root ROOT (sectors.csv, calendar.csv when there is one, every
quotes/<code>.csv in its dialect and units, and the sector history
ANALYSE/Data/HisBoard/HisBoard.dat), computes the thirteen outputs of both
indicator groups for every sector of sectors.csv on every trading day, and
writes OUT/CODE.csv per sector: a `date` column and one column per output,
headed by the output's name and printed as %.9g, as qmhost writes them. How
long reading, computing and writing took goes to standard error, one line
each.

--threads N spreads every phase over N workers: the quote files are parsed
and the sector files written by N processes (pandas' parser and the number
formatting hold the interpreter lock, so threads would not run them at
once), and the sectors are computed on N threads (numpy lets go of the lock
in its sorts and reductions). Without it the job does as qmhost does: it
reads on the cores it may use (at most 8) and computes and writes on one.

--check REFERENCE_FOLDER then compares every file written with the file of
the same name in REFERENCE_FOLDER (for instance the output of `qmhost
compute --all-sectors`): the same sectors, header and dates, every median
bit for bit, every mean and total within a relative 1e-6 (the rounding of
one 32-bit float). It prints the number of cells compared and the largest
relative difference, and exits 1 on any disagreement.

The rules, as the reference host and the plug-in apply them:
- Members. A membership record (sector number, stock code, first and last
  day, both included) makes its stock a constituent on the days it covers,
  once per record: two records covering one day count the stock twice. A
  sector's number is the last four characters of its code (once an exchange
  or index marker is dropped) read as atoi reads them. Records are kept in
  the model's order (stock code, ASCII letters folded, then file order), so
  sums are formed in the plug-in's order.
- Quote files. Columns are found by name; the header tells the dialect and
  with it the units: tushare-style (ts_code or trade_date) has vol in lots,
  amount in thousands of CNY and float_share in units of 10,000 shares;
  akshare-style (日期) has 成交量 in lots; baostock-style (tradestatus, pctChg
  or preclose) drops the rows marked tradestatus 0. A converted number is
  the decimal with its point moved, rounded once to a 32-bit float. A
  missing column or an empty cell reads 0.
- Money flows. Bull and bear volume (and amount) are the file's own
  columns; a file that lacks one of a pair derives it from its partner
  (total less partner), and a file that lacks both derives the bull side
  from the bar's range, total x (close - low) / (high - low) (half the total
  without a range), and the bear side as the rest. The position change of a
  member is (bull - bear volume) / float share capital x 100, the net flow
  bull - bear amount, each rounded to a 32-bit float at every step the
  plug-in rounds.
- The basic group (the first eleven outputs) reduces the constituents that
  have a bar on exactly that day; the price statistics reduce every
  constituent, a stock without quotes or without a bar that day counting
  with the price 0.
- Sums, means and the middle pair of an even median are formed in double and
  rounded to a 32-bit float once; no values give 0. Medians order the values
  by their bit patterns (ascending, -0 before +0, NaNs last), so an
  infinity or NaN from a float share capital of 0 goes where the plug-in
  puts it.
"""
import argparse
import csv
import io
import multiprocessing
import os
import sys
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pandas as pd

# --- the outputs -------------------------------------------------------------

# Per-member value arrays of the panel (one row per stock, one column per
# trading day).
TURNOVER, FLOAT_SHARES, PCT_CHG, VOLUME, AMOUNT, POSITION_CHANGE, NET_FLOW = range(7)
PANEL_FIELDS = 7
# The per-bar value behind each of them, in that order.
PANEL_SOURCES = ("turnover", "float_shares", "pct_chg", "volume", "amount", "position_change",
                 "net_flow")

# The eleven basic outputs: name, panel value, reduction; then the two price
# statistics of the close.
BASIC_OUTPUTS = [
    ("换手率中位数", TURNOVER, "median"),
    ("算术平均换手率", TURNOVER, "mean"),
    ("流通盘中位数", FLOAT_SHARES, "median"),
    ("算术平均流通盘", FLOAT_SHARES, "mean"),
    ("涨跌幅中位数", PCT_CHG, "median"),
    ("算术平均涨跌幅", PCT_CHG, "mean"),
    ("成交量累计", VOLUME, "total"),
    ("成交额累计", AMOUNT, "total"),
    ("增减仓中位数", POSITION_CHANGE, "median"),
    ("算术平均增减仓", POSITION_CHANGE, "mean"),
    ("资金流向净额累计", NET_FLOW, "total"),
]
# The price statistics group is asked with its default parameter, 5, which
# only names the outputs.
PRICE_OUTPUTS = [("股价中位数(5)", "median"), ("股价平均数(5)", "mean")]
OUTPUT_NAMES = [name for name, _, _ in BASIC_OUTPUTS] + [name for name, _ in PRICE_OUTPUTS]
MEDIAN_COLUMNS = {name for name, _, r in BASIC_OUTPUTS if r == "median"} | {
    name for name, r in PRICE_OUTPUTS if r == "median"
}


class InputError(Exception):
    """A data root the job cannot read; exit code 2."""


# --- codes -------------------------------------------------------------------


def ascii_lower(text):
    """`text` with the ASCII letters in lower case, others as they are."""
    return "".join(chr(ord(c) + 32) if "A" <= c <= "Z" else c for c in text)


def strip_exchange(code):
    """`code` without a trailing ".XX" marker (one to four letters) or two
    leading letters (and an optional ".") before an all-digit code."""
    dot = code.rfind(".")
    if 0 < dot and 1 <= len(code) - dot - 1 <= 4 and code[dot + 1:].isascii() and code[dot + 1:].isalpha():
        return code[:dot]
    if len(code) > 2 and code[:2].isascii() and code[:2].isalpha():
        rest = code[3:] if code[2] == "." else code[2:]
        if rest and rest.isascii() and rest.isdigit():
            return rest
    return code


def stock_key(code):
    """The form stocks are matched in: six digits once a marker is dropped,
    otherwise the code as it stands."""
    stripped = strip_exchange(code)
    return stripped if len(stripped) == 6 and stripped.isascii() and stripped.isdigit() else code


def sector_number(code):
    """The number that the last four characters of `code` hold, read as atoi
    reads them and taken as unsigned 32-bit; 0 when they hold none."""
    text = code[-4:]
    i = 0
    while i < len(text) and text[i] in " \t\n\v\f\r":
        i += 1
    negative = False
    if i < len(text) and text[i] in "+-":
        negative = text[i] == "-"
        i += 1
    value = 0
    while i < len(text) and "0" <= text[i] <= "9":
        value = value * 10 + ord(text[i]) - 48
        i += 1
    return (-value if negative else value) & 0xFFFFFFFF


# --- reading the root ----------------------------------------------------------

# Quote column names (ASCII letters in lower case) and the field each gives.
DATE, STATUS = "date", "status"
COLUMN_FIELDS = {
    "date": DATE, "trade_date": DATE, "日期": DATE,
    "open": "open", "开盘": "open",
    "high": "high", "最高": "high",
    "low": "low", "最低": "low",
    "close": "close", "收盘": "close",
    "pct_chg": "pct_chg", "pctchg": "pct_chg", "涨跌幅": "pct_chg",
    "volume": "volume", "vol": "volume", "成交量": "volume",
    "amount": "amount", "成交额": "amount",
    "float_shares": "float_shares", "float_share": "float_shares",
    "turnover": "turnover", "turnover_rate": "turnover", "turn": "turnover", "换手率": "turnover",
    "bull_volume": "bull_volume", "bear_volume": "bear_volume",
    "bull_amount": "bull_amount", "bear_amount": "bear_amount",
    "tradestatus": STATUS,
}
# The fields the outputs need (the open is read by none of them).
USED_FIELDS = {"high", "low", "close", "pct_chg", "volume", "amount", "float_shares", "turnover",
               "bull_volume", "bear_volume", "bull_amount", "bear_amount"}
# Header names that tell the dialect, in the order they are tried.
DIALECT_MARKS = [("ts_code", "tushare"), ("trade_date", "tushare"), ("日期", "akshare"),
                 ("tradestatus", "baostock"), ("pctchg", "baostock"), ("preclose", "baostock")]
# The columns each dialect writes in other units, and the power of ten that
# brings them to shares and CNY.
UNIT_SHIFTS = {"tushare": {"vol": 2, "amount": 3, "float_share": 4}, "akshare": {"成交量": 2}}


def header_cells(data):
    """The cells of the first line of the file bytes `data`, trimmed."""
    end = len(data)
    for terminator in (b"\n", b"\r"):
        at = data.find(terminator)
        if at >= 0:
            end = min(end, at)
    line = data[:end].decode("utf-8")
    if line.startswith("\ufeff"):
        line = line[1:]
    return [cell.strip() for cell in next(csv.reader([line]))]


def to_float32(values, shifted):
    """The 32-bit floats nearest the doubles `values`. A converted number
    (`shifted`) went through one more double rounding, which matters only
    where the decimal lies exactly halfway between two floats: a double
    within a few units of such a point is taken as that point and rounded to
    even, as the decimal itself would be."""
    f = values.astype(np.float32)
    if not shifted:
        return f
    back = f.astype(np.float64)
    other = np.nextafter(f, np.where(values > back, np.float32(np.inf), np.float32(-np.inf)))
    middle = (back + other.astype(np.float64)) * 0.5
    near = (values != back) & (np.abs(values - middle) <= np.abs(values) * 2.0 ** -50)
    if near.any():
        f[near] = middle[near].astype(np.float32)
    return f


def parse_dates(column, path):
    """yyyymmdd, yyyy-mm-dd, yyyy/mm/dd or yyyymmdd.0 as int64 yyyymmdd."""
    if column.dtype.kind in "iu":
        return column.to_numpy(np.int64)
    if column.dtype.kind == "f":
        values = column.to_numpy()
    else:
        text = column.astype(str).str.strip().str.replace(r"^(\d{4})[-/](\d{2})[-/](\d{2})$",
                                                          r"\1\2\3", regex=True)
        values = pd.to_numeric(text, errors="coerce").to_numpy(np.float64)
    if not np.all(np.isfinite(values)) or np.any(values != np.floor(values)):
        raise InputError(f"{path}: a date that is not yyyymmdd, yyyy-mm-dd or yyyy/mm/dd")
    return values.astype(np.int64)


def read_quote_file(path):
    """One stock's bars: (dates ascending, {field: float32 values}) with the
    position change and the net flow of every bar among the fields."""
    with open(path, "rb") as f:
        data = f.read()
    names = header_cells(data)
    folded = [ascii_lower(n) for n in names]
    dialect = "canonical"
    for mark, which in DIALECT_MARKS:
        if mark in folded:
            dialect = which
            break
    position = {}  # field -> column position
    for i, name in enumerate(folded):
        field = COLUMN_FIELDS.get(name)
        if field is None:
            continue
        if field in position:
            raise InputError(f"{path}: column '{names[i]}' gives the {field} again")
        position[field] = i
    if DATE not in position or "close" not in position:
        raise InputError(f"{path}: no date or no close column; the file's columns: {', '.join(names)}")
    shifts = {field: UNIT_SHIFTS.get(dialect, {}).get(folded[position[field]], 0)
              for field in position if field in USED_FIELDS}
    wanted = {f: p for f, p in position.items() if f in USED_FIELDS or f in (DATE, STATUS)}
    cells = [f"c{i}" for i in range(len(names))]
    frame = pd.read_csv(io.BytesIO(data), header=None, skiprows=1, names=cells,
                        usecols=[cells[p] for p in wanted.values()],
                        dtype={cells[p]: np.float64 for f, p in wanted.items() if f != DATE},
                        keep_default_na=False, na_values=[""], encoding="utf-8")
    column = {f: frame[cells[p]] for f, p in wanted.items()}
    if STATUS in column:
        traded = column[STATUS].to_numpy() != 0  # an empty status (NaN) is traded
        column = {f: c[traded] for f, c in column.items()}
    dates = parse_dates(column[DATE], path)
    order = np.argsort(dates, kind="stable")
    dates = dates[order]
    if np.any(dates[1:] == dates[:-1]):
        raise InputError(f"{path}: a date repeated")
    n = len(dates)
    values = {}
    for field in USED_FIELDS:
        if field in column:
            raw = column[field].to_numpy(np.float64)[order]
            raw = np.nan_to_num(raw, nan=0.0)  # an empty cell reads 0
            shift = shifts[field]
            values[field] = to_float32(raw * 10.0 ** shift if shift else raw, shift > 0)
    zero = np.zeros(n, np.float32)
    at = lambda field: values.get(field, zero).astype(np.float64)

    def flows(total_field, bull_field, bear_field):
        total = at(total_field)
        if bull_field in values and bear_field in values:
            return values[bull_field], values[bear_field]
        if bull_field in values:
            return values[bull_field], (total - at(bull_field)).astype(np.float32)
        if bear_field in values:
            return (total - at(bear_field)).astype(np.float32), values[bear_field]
        span = at("high") - at("low")
        with np.errstate(divide="ignore", invalid="ignore"):
            bull = np.where(span > 0, total * (at("close") - at("low")) / span, total / 2)
        return bull.astype(np.float32), (total - bull).astype(np.float32)

    with np.errstate(divide="ignore", invalid="ignore"):
        bull, bear = flows("volume", "bull_volume", "bear_volume")
        volume_flow = (bull.astype(np.float64) - bear.astype(np.float64)).astype(np.float32)
        values["position_change"] = (volume_flow.astype(np.float64) / at("float_shares") *
                                     100.0).astype(np.float32)
        bull, bear = flows("amount", "bull_amount", "bear_amount")
        values["net_flow"] = (bull.astype(np.float64) - bear.astype(np.float64)).astype(np.float32)
    return dates, {f: values.get(f, zero) for f in PANEL_SOURCES + ("close",)}



def read_sectors(root):
    """The sectors of sectors.csv as (code served, sector number)."""
    path = os.path.join(root, "sectors.csv")
    frame = pd.read_csv(path, header=None, dtype=str, keep_default_na=False, encoding="utf-8-sig",
                        skip_blank_lines=True)
    codes = [c.strip() for c in frame.iloc[:, 0]]
    if codes and ascii_lower(codes[0]) == "code":
        codes = codes[1:]
    sectors = []
    for written in codes:
        code = strip_exchange(written)
        if not code:
            raise InputError(f"{path}: an empty sector code")
        sectors.append((code, sector_number(code)))
    if len({c for c, _ in sectors}) != len(sectors):
        raise InputError(f"{path}: a sector code repeated")
    return sectors


def read_calendar(root):
    """The trading days of calendar.csv (a date column, or cal_date with
    is_open), or None when the root has none."""
    path = os.path.join(root, "calendar.csv")
    if not os.path.isfile(path):
        return None
    frame = pd.read_csv(path, dtype=str, keep_default_na=False, encoding="utf-8-sig")
    folded = [ascii_lower(c.strip()) for c in frame.columns]
    date_at = next((i for i, c in enumerate(folded)
                    if COLUMN_FIELDS.get(c) == DATE or c == "cal_date"), None)
    if date_at is None:
        raise InputError(f"{path}: no date column (date, trade_date, 日期, or cal_date with is_open)")
    if "is_open" in folded:
        frame = frame[pd.to_numeric(frame.iloc[:, folded.index("is_open")]) != 0]
    days = parse_dates(frame.iloc[:, date_at], path)
    if len(np.unique(days)) != len(days):
        raise InputError(f"{path}: a date repeated")
    return np.sort(days)


HISTORY_RECORD = np.dtype([("sector", "<u4"), ("code", "S12"), ("first", "<u4"), ("last", "<u4")])


def read_history(root):
    """The membership records of HisBoard.dat in the model's order (sector
    number, stock code with ASCII letters folded, file order); none when the
    file does not load, as the plug-in then has no members either."""
    path = os.path.join(root, "ANALYSE", "Data", "HisBoard", "HisBoard.dat")
    try:
        data = open(path, "rb").read()
    except OSError:
        return np.zeros(0, HISTORY_RECORD)
    if len(data) < 28 or data[:4] != b"6230":
        return np.zeros(0, HISTORY_RECORD)
    sector_count, member_count = np.frombuffer(data, "<i4", 2, 4)
    start = 28 + 68 * max(int(sector_count), 0)
    member_count = max(int(member_count), 0)
    if start + 24 * member_count > len(data):
        return np.zeros(0, HISTORY_RECORD)
    records = np.frombuffer(data, HISTORY_RECORD, member_count, start)
    # Fold ASCII letters in the code, leaving the second byte of a GBK
    # double-byte character as it is.
    keys = []
    for code in records["code"]:
        out, i = bytearray(), 0
        while i < len(code):
            b = code[i]
            if 0x81 <= b <= 0xFE and i + 1 < len(code):
                out += code[i:i + 2]
                i += 2
                continue
            out.append(b + 32 if 65 <= b <= 90 else b)
            i += 1
        keys.append(bytes(out))
    order = np.lexsort((np.arange(member_count), np.array(keys, dtype="S12"), records["sector"]))
    return records[order]


def read_root(root, workers):
    """Everything the job reads: sectors, calendar, the panel of per-stock
    values and the membership records with the panel row of each stock. The
    quote files are parsed by `workers` processes (pandas' parser holds the
    interpreter lock for much of a small file, so threads would not help)."""
    sectors = read_sectors(root)
    folder = os.path.join(root, "quotes")
    files = [(name[:-4], os.path.join(folder, name))
             for name in sorted(os.listdir(folder)) if name.lower().endswith(".csv") and len(name) > 4]
    keys = [stock_key(code) for code, _ in files]
    if len(set(keys)) != len(keys):
        raise InputError(f"{folder}: two quote files name the same stock")
    calendar = read_calendar(root)
    paths = [path for _, path in files]
    pool = multiprocessing.get_context("fork").Pool(workers) if workers > 1 else None
    parsed = pool.imap(read_quote_file, paths, chunksize=8) if pool else map(read_quote_file, paths)
    if calendar is None:
        # Without a calendar the days are those of all quote files, so every
        # file is read before the panel is laid out.
        parsed = list(parsed)
        calendar = np.unique(np.concatenate([d for d, _ in parsed] + [np.zeros(0, np.int64)]))

    # The panel: one row per stock plus a last row for members without
    # quotes, one column per trading day; a bar only where the stock has one
    # on exactly that day. Each file fills its row as soon as it is parsed.
    days, stocks = len(calendar), len(files)
    panel = np.zeros((PANEL_FIELDS, stocks + 1, days), np.float32)
    close = np.zeros((stocks + 1, days), np.float32)  # 0 without a bar
    has_bar = np.zeros((stocks + 1, days), bool)

    for row, (dates, values) in enumerate(parsed):
        at = np.searchsorted(calendar, dates)
        found = at < days
        found[found] = calendar[at[found]] == dates[found]
        cols = at[found]
        has_bar[row, cols] = True
        close[row, cols] = values["close"][found]
        for k, source in enumerate(PANEL_SOURCES):
            panel[k, row, cols] = values[source][found]

    if pool:
        pool.close()
        pool.join()

    records = read_history(root)
    row_of = {key: i for i, key in enumerate(keys)}
    member_rows = np.array([row_of.get(stock_key(c.decode("gbk", "replace")), stocks)
                            for c in records["code"]], np.int64)
    return sectors, calendar, panel, close, has_bar, records, member_rows


# --- computing -----------------------------------------------------------------


def median_keys(values):
    """Unsigned keys that order 32-bit floats by the median order: ascending,
    -0 before +0, then positive NaNs and last negative NaNs, each by bits."""
    bits = values.view(np.uint32)
    negative = (bits >> 31).astype(bool)
    keys = np.where(negative, np.uint32(0xFF800000) - bits, bits + np.uint32(0x7F800001))
    return np.where(bits > np.uint32(0xFF800000), bits, keys).astype(np.uint32)


def from_median_keys(keys):
    """The floats of the keys of median_keys."""
    keys = keys.astype(np.uint32)
    bits = np.where(keys <= np.uint32(0x7F800000), np.uint32(0xFF800000) - keys,
                    keys - np.uint32(0x7F800001))
    bits = np.where(keys > np.uint32(0xFF800000), keys, bits).astype(np.uint32)
    return bits.view(np.float32)


# The key of a member without a value: it sorts after every value present (a
# NaN with these very bits is the same value, so a tie changes no median).
ABSENT = np.uint32(0xFFFFFFFF)


def median(values, present):
    """Per day (column), the median of `values` (members x days, float32)
    where `present`: the middle value, or the two middle values' mean in
    double rounded once; 0 for none."""
    n = present.sum(axis=0)
    if values.shape[0] == 0:
        return np.zeros(values.shape[1], np.float32)
    keys = np.where(present, median_keys(values), ABSENT)
    keys.sort(axis=0)
    days = np.arange(values.shape[1])
    upper = from_median_keys(keys[np.minimum(n // 2, len(keys) - 1), days]).astype(np.float64)
    lower = from_median_keys(keys[np.maximum(n // 2 - 1, 0), days]).astype(np.float64)
    result = np.where(n % 2 == 1, upper, (lower + upper) * 0.5).astype(np.float32)
    result[n == 0] = 0
    return result


def total(values, present):
    """Per day, the sum in double (in member order) rounded once."""
    return np.where(present, values, np.float32(0)).astype(np.float64).sum(axis=0)


def compute_sector(number, calendar, panel, close, has_bar, records, member_rows):
    """The thirteen outputs of sector `number`, one float32 array per output."""
    sector_of = records["sector"].astype(np.int64)
    begin, end = np.searchsorted(sector_of, [number, number + 1]) if number else (0, 0)
    rows = member_rows[begin:end]
    days = calendar.astype(np.uint32)
    # Who is a constituent on which day: one row per record, both ends included.
    member = (records["first"][begin:end, None] <= days) & (records["last"][begin:end, None] >= days)
    traded = member & has_bar[rows]
    count = traded.sum(axis=0)
    outputs = []
    with np.errstate(invalid="ignore", divide="ignore"):
        for _, source, reduction in BASIC_OUTPUTS:
            values = panel[source][rows]
            if reduction == "median":
                outputs.append(median(values, traded))
            elif reduction == "mean":
                mean = total(values, traded) / count
                outputs.append(np.where(count > 0, mean, 0).astype(np.float32))
            else:
                outputs.append(total(values, traded).astype(np.float32))
        prices = close[rows]  # 0 for members without quotes or without a bar
        outputs.append(median(prices, member))
        everyone = member.sum(axis=0)
        mean = total(prices, member) / everyone
        outputs.append(np.where(everyone > 0, mean, 0).astype(np.float32))
    return outputs


# --- writing and checking -------------------------------------------------------


HEADER = "date," + ",".join(OUTPUT_NAMES) + "\n"
ROW_FORMAT = "%d" + ",%.9g" * len(OUTPUT_NAMES) + "\n"


def write_sector(path, calendar, outputs):
    """OUT/CODE.csv: the header, then one row per day, values as %.9g (the
    float32 values widened exactly, so each reads back as it was)."""
    columns = [calendar.tolist()] + [o.astype(np.float64).tolist() for o in outputs]
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(HEADER)
        f.write("".join(ROW_FORMAT % row for row in zip(*columns)))


# What the writing processes inherit: (folder, calendar, sectors, results).
_WRITE_JOB = None


def write_one(i):
    out, calendar, sectors, results = _WRITE_JOB
    write_sector(os.path.join(out, sectors[i][0] + ".csv"), calendar, results[i])


def write_all(out, calendar, sectors, results, workers):
    """Every sector's file, by `workers` processes that inherit the results
    (formatting numbers as text holds the interpreter lock)."""
    global _WRITE_JOB
    os.makedirs(out, exist_ok=True)
    _WRITE_JOB = (out, calendar, sectors, results)
    if workers > 1:
        with multiprocessing.get_context("fork").Pool(workers) as pool:
            pool.map(write_one, range(len(sectors)), chunksize=1)
    else:
        for i in range(len(sectors)):
            write_one(i)
    _WRITE_JOB = None


def check(out, reference, codes):
    """Compares OUT's files with REFERENCE's; 0 when they agree, 1 otherwise."""
    problems = []
    cells, worst = 0, 0.0
    expected = {code + ".csv" for code in codes}
    theirs = {n for n in os.listdir(reference) if n.endswith(".csv")}
    if theirs != expected:
        problems.append(f"files differ: only in ours {sorted(expected - theirs)[:5]}, "
                        f"only in the reference {sorted(theirs - expected)[:5]}")
    for name in sorted(expected & theirs):
        ours = pd.read_csv(os.path.join(out, name), encoding="utf-8")
        ref = pd.read_csv(os.path.join(reference, name), encoding="utf-8")
        if list(ours.columns) != list(ref.columns) or len(ours) != len(ref):
            problems.append(f"{name}: header or row count differs")
            continue
        if not np.array_equal(ours["date"].to_numpy(), ref["date"].to_numpy()):
            problems.append(f"{name}: dates differ")
            continue
        for column in OUTPUT_NAMES:
            a = ours[column].to_numpy(np.float64)
            b = ref[column].to_numpy(np.float64)
            same = (a == b) | (np.isnan(a) & np.isnan(b))
            scale = np.maximum(np.abs(a), np.abs(b))
            with np.errstate(invalid="ignore", divide="ignore"):
                relative = np.where(same, 0.0, np.abs(a - b) / scale)
            relative = np.nan_to_num(relative, nan=np.inf)
            cells += len(a)
            worst = max(worst, float(relative.max(initial=0.0)))
            bad = ~same if column in MEDIAN_COLUMNS else relative > 1e-6
            if bad.any():
                i = int(np.argmax(bad))
                problems.append(f"{name} {column} {ours['date'][i]}: {a[i]!r} against {b[i]!r}"
                                f" ({int(bad.sum())} cells)")
    print(f"compared {cells} cells of {len(expected & theirs)} sectors; "
          f"largest relative difference {worst:.3g}")
    for p in problems[:20]:
        print("disagreement:", p)
    return 1 if problems else 0


def count(n, one, many):
    """"1 thread", "2 threads"."""
    return f"{n} {one if n == 1 else many}"


def default_read_workers():
    """As qmhost loads quote files: on the cores this process may use, at
    most 8."""
    return max(1, min(8, len(os.sched_getaffinity(0))))


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("root", metavar="ROOT")
    parser.add_argument("out", metavar="OUT")
    parser.add_argument("--threads", type=int,
                        help="workers for every phase (default: reading on the usable cores, "
                             "at most 8; computing and writing on 1)")
    parser.add_argument("--check", metavar="REFERENCE_FOLDER",
                        help="compare the files written with those of REFERENCE_FOLDER")
    args = parser.parse_args(argv[1:])
    if args.threads is not None and not 1 <= args.threads <= 64:
        parser.error("--threads must be from 1 to 64")
    readers = args.threads or default_read_workers()
    workers = args.threads or 1
    try:
        start = time.perf_counter()
        sectors, calendar, panel, close, has_bar, records, member_rows = read_root(
            args.root, readers)
        read = time.perf_counter()
        sys.stderr.write(f"read {read - start:.2f} s ({panel.shape[1] - 1} stocks, "
                         f"{len(calendar)} days, {len(records)} membership records; "
                         f"{count(readers, 'process', 'processes')})\n")
    except (InputError, OSError, UnicodeDecodeError, ValueError) as e:
        sys.stderr.write(f"whole_job_pandas: {e}\n")
        return 2

    # numpy lets go of the interpreter lock in its sorts and reductions, so
    # sectors can be computed on threads sharing the panel.
    compute = lambda s: compute_sector(s[1], calendar, panel, close, has_bar, records, member_rows)
    if workers > 1:
        with ThreadPoolExecutor(workers) as pool:
            results = list(pool.map(compute, sectors))
    else:
        results = [compute(s) for s in sectors]
    computed = time.perf_counter()
    sys.stderr.write(f"compute {computed - read:.2f} s ({len(sectors)} sectors; "
                     f"{count(workers, 'thread', 'threads')})\n")

    write_all(args.out, calendar, sectors, results, workers)
    written = time.perf_counter()
    sys.stderr.write(f"write {written - computed:.2f} s ({len(sectors)} files; "
                     f"{count(workers, 'process', 'processes')})\n")
    sys.stderr.flush()

    if args.check:
        return check(args.out, args.check, [code for code, _ in sectors])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
