"""Quillmark's sector indicators in Python, computed by the plug-in's own code.

A data root is read by the same reader as qmhost (the same dialects, units,
checks and reports), and every number comes from the plug-in's portable core
as qmhost's in-process commands get it: the two indicator groups computing in
a calc context of each sector, and the average-price layer's calculator.
Values are the 32-bit floats the plug-in stored, bit for bit.

    import quillmark
    root = quillmark.read_root("build/py-sample")
    wide = root.indicators(sectors=["880301"], layout="wide")
    index = root.avg_price("880301", "2015-06-01")

Reports (what leaves outputs 0 although the host computes what it is given)
are issued as DataWarning and kept in ``root.reports``; a malformed input
file raises DataError with its file, line and column.
"""

import datetime as _datetime
import os as _os
import warnings as _warnings

import numpy as _np
import pandas as _pd

from . import _native

__all__ = ["read_root", "from_frames", "Root", "DataError", "DataWarning", "PluginFailure",
           "OUTPUT_ALIASES", "AVG_PRICE_NAME"]

PluginFailure = _native.PluginFailure

# The host's output names (price statistics without their "(5)") and their
# ASCII aliases, in the order the groups list them.
OUTPUT_ALIASES = {
    "换手率中位数": "turnover_median",
    "算术平均换手率": "turnover_mean",
    "流通盘中位数": "float_shares_median",
    "算术平均流通盘": "float_shares_mean",
    "涨跌幅中位数": "pct_chg_median",
    "算术平均涨跌幅": "pct_chg_mean",
    "成交量累计": "volume_total",
    "成交额累计": "amount_total",
    "增减仓中位数": "position_change_median",
    "算术平均增减仓": "position_change_mean",
    "资金流向净额累计": "net_flow_total",
    "股价中位数": "price_median",
    "股价平均数": "price_mean",
}

AVG_PRICE_NAME = "平均股价"


class DataError(ValueError):
    """A malformed input: ``path``, ``line`` and ``column`` say where (0 when
    they do not apply), ``reason`` what is wrong. For from_frames, ``path``
    names the frame, ``line`` the row's position and ``column`` the
    column's (both 1-based)."""

    def __init__(self, reason, path="", line=0, column=0, where=None):
        self.reason, self.path, self.line, self.column = reason, path, line, column
        if where is None:
            where = ":".join([path] + [str(n) for n in (line, column) if n])
        super().__init__(f"{where}: {reason}" if where else reason)


class DataWarning(UserWarning):
    """A report: the data gives outputs of 0 although the host computes what
    it is given (a missing column, a member without quotes, ...)."""


def _alias(name):
    base = name.split("(", 1)[0]
    try:
        return OUTPUT_ALIASES[base]
    except KeyError:
        raise PluginFailure(f"the plug-in names an output {name!r} that has no alias") from None


def _date_number(value, what):
    """yyyymmdd of a date given as text (the host's forms), a number
    yyyymmdd, a datetime, date, Timestamp or numpy datetime64."""
    if value is None:
        return 0
    if isinstance(value, _np.datetime64):
        value = _pd.Timestamp(value)
    if isinstance(value, (_datetime.date, _pd.Timestamp)):
        return value.year * 10000 + value.month * 100 + value.day
    if isinstance(value, (int, _np.integer)) and not isinstance(value, bool):
        value = str(int(value))
    if isinstance(value, str):
        number = _native.parse_date(value)
        if number is not None:
            return number
    raise ValueError(f"{what} {value!r} is not a date (yyyymmdd, yyyy-mm-dd, yyyy/mm/dd, "
                     "yyyymmdd.0, or a date object)")


def _datetimes(days):
    """The int32 yyyymmdd `days` as datetime64[ns], without a loop per day."""
    days = _np.asarray(days, dtype=_np.int64)
    years = (days // 10000 - 1970).astype("datetime64[Y]")
    months = years.astype("datetime64[M]") + (days // 100 % 100 - 1)
    return (months.astype("datetime64[D]") + (days % 100 - 1)).astype("datetime64[ns]")


class Root:
    """A loaded data root. Made by read_root or from_frames."""

    def __init__(self, native, path, threads, extra_reports=()):
        self._native = native
        self.path = path
        self.threads = threads
        self.reports = []
        self._report(list(extra_reports) + native.root_reports(), stacklevel=4)

    def _report(self, lines, stacklevel=3):
        """Keeps each new report line and warns of it where the caller's
        caller called (stacklevel counts from here)."""
        for line in lines:
            if line not in self.reports:
                self.reports.append(line)
                _warnings.warn(line, DataWarning, stacklevel=stacklevel)

    def sectors(self):
        """The sectors of sectors.csv: code (as served), name, code as
        written, and the sector number the plug-in reads from the code."""
        return _pd.DataFrame(self._native.sectors(), columns=["code", "name", "written", "number"])

    def calendar(self):
        """The trading days of the sectors' series, as datetime64."""
        return _pd.DatetimeIndex(_datetimes(self._native.calendar()), name="date")

    def _sector_code(self, code):
        served = self._native.find_sector(str(code))
        if served is None:
            raise KeyError(f"no sector {code} in sectors.csv")
        return served

    def indicators(self, sectors=None, start=None, end=None, threads=None, layout="long",
                   names="host", progress=None):
        """The thirteen outputs of both indicator groups for `sectors` (codes
        of sectors.csv; default every sector), over the trading days from
        `start` to `end` (inclusive; default the whole calendar).

        layout="long": one row per (sector, date, output) with the columns
        date, sector, output, value; layout="wide": one row per (sector,
        date), one column per output. Values are float32, dates datetime64.
        names="host" names the outputs as the plug-in does (成交额累计,
        股价中位数(5), ...), names="ascii" by OUTPUT_ALIASES.

        threads: the threads that compute the sectors (default: those
        read_root was given, else 1, as qmhost compute). progress: None, a
        callable progress(done, total) called on this thread as sectors
        finish, or True for a tqdm bar where tqdm is installed.
        """
        if layout not in ("long", "wide"):
            raise ValueError(f"layout {layout!r} is neither 'long' nor 'wide'")
        if names not in ("host", "ascii"):
            raise ValueError(f"names {names!r} is neither 'host' nor 'ascii'")
        if sectors is None:
            codes = list(self.sectors()["code"])
        else:
            if isinstance(sectors, str):
                sectors = [sectors]
            codes = [self._sector_code(s) for s in sectors]
        threads = _thread_count(threads if threads is not None else self.threads or 1)
        first, last = _date_number(start, "start"), _date_number(end, "end")
        if first and last and first > last:
            raise ValueError(f"start {start!r} is after end {end!r}")
        callback, bar = _progress_callback(progress, len(codes))
        try:
            days, outputs, values, reports = self._native.indicators(codes, first, last, threads,
                                                                     callback)
        finally:
            if bar is not None:
                bar.close()
        self._report(reports)
        if names == "ascii":
            outputs = [_alias(n) for n in outputs]
        dates = _datetimes(days)
        S, D, O = values.shape
        if layout == "wide":
            index = _pd.MultiIndex.from_product([codes, dates], names=["sector", "date"])
            return _pd.DataFrame(values.reshape(S * D, O), index=index,
                                 columns=_pd.Index(outputs, name="output"), copy=False)
        # Each column is made whole by numpy, and the frame takes the arrays
        # as they are.
        sector_codes = _np.arange(S, dtype=_np.int16 if S < 2**15 else _np.int32)
        return _pd.DataFrame({
            "date": _np.tile(_np.repeat(dates, O), S),
            "sector": _pd.Categorical.from_codes(_np.repeat(sector_codes, D * O), codes),
            "output": _pd.Categorical.from_codes(_np.tile(_np.arange(O, dtype=_np.int8), S * D),
                                                 outputs),
            "value": values.reshape(-1),
        }, copy=False)

    def avg_price(self, sector, initial_date, price_coef=0.5, change_coef=0.5):
        """The average stock price index (平均股价) of `sector` from
        `initial_date` on, over every trading day of the calendar (0 before
        the initial date), as the chart layer computes it: a float32 Series
        indexed by date."""
        code = self._sector_code(sector)
        date = _date_number(initial_date, "initial_date")
        days, values, reports = self._native.avg_price(code, date,
                                                       _coefficient(price_coef, "price_coef"),
                                                       _coefficient(change_coef, "change_coef"))
        self._report(reports)
        return _pd.Series(values, index=_pd.DatetimeIndex(_datetimes(days), name="date"),
                          name=AVG_PRICE_NAME)

    def members(self, sector, date):
        """The member codes the plug-in's sector history gives for `sector`
        on `date` (GetConstituents)."""
        return self._native.members(self._sector_code(sector), _date_number(date, "date"))


def _thread_count(threads):
    if isinstance(threads, bool) or not isinstance(threads, (int, _np.integer)) or not 1 <= threads <= 64:
        raise ValueError(f"threads {threads!r} is not a number from 1 to 64")
    return int(threads)


def _coefficient(value, name):
    """`value` rounded to the 32-bit float the calculation takes, which
    must be finite: infinity would make every value of the index inf or
    nan."""
    number = float(value)
    if _np.isnan(number):
        raise ValueError(f"{name} {value!r} is not a number")
    # Rounded once, as the plug-in rounds a typed coefficient; beyond the
    # largest float (and what rounds to it from above) that is infinity.
    with _np.errstate(over="ignore"):
        rounded = _np.float32(number)
    if not _np.isfinite(rounded):
        raise ValueError(f"{name} {value!r} is too large for a 32-bit float (at most about 3.4e38)")
    return float(rounded)


def _progress_callback(progress, total):
    if progress is None or progress is False:
        return None, None
    if progress is True:
        try:
            from tqdm import tqdm
        except ImportError:
            return None, None
        bar = tqdm(total=total, unit="sector")
        return (lambda done, _total: bar.update(done - bar.n)), bar
    if not callable(progress):
        raise TypeError("progress is neither None, True nor a callable progress(done, total)")
    return progress, None


def read_root(path, threads=None, raw_units=False):
    """Loads the data root at `path` with qmhost's reader: sectors.csv,
    quotes/<code>.csv in any dialect (converted to the host's units unless
    raw_units), calendar.csv when there, and the plug-in's
    ANALYSE/Data/HisBoard/HisBoard.dat. threads: the threads that read the
    quote files (default: the machine's cores, at most 8). A malformed file
    raises DataError; reports become DataWarning and root.reports."""
    path = _os.fspath(path)
    native = _native.Root()
    loads = 0 if threads is None else _thread_count(threads)
    problem = native.load(path, loads, bool(raw_units))
    if problem:
        raise DataError(*problem)
    return Root(native, path, threads)


from ._frames import from_frames  # noqa: E402  (it uses the names above)
