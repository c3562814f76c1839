"""Quillmark's sector indicators in Python, computed by the plug-in's own code.

A data root is read by the same reader as qmhost (the same dialects, units,
checks and reports), and every number comes from the plug-in's portable core
as qmhost's in-process commands get it: the two indicator groups computing in
a calc context of each sector, and the average-price layer's calculator.
Values are the 32-bit floats the plug-in stored, bit for bit.

    import quillmark
    with quillmark.read_root("build/py-sample") as root:
        wide = root.indicators(sectors=["880301"], layout="wide")
        index = root.avg_price("880301", "2015-06-01")

Reports (what leaves outputs 0 although the host computes what it is given,
in qmhost's words) are kept in ``root.reports`` and issued as DataWarning. A
malformed input raises DataError with its file (or frame), line (or row) and
column; a bad argument raises ValueError, an unknown code KeyError.
"""

from __future__ import annotations

import datetime as _datetime
import os as _os
import re as _re
import warnings as _warnings
from typing import Callable, Iterable, List, Optional, Sequence, Union

import numpy as _np
import pandas as _pd

from . import _native

__all__ = ["read_root", "from_frames", "Root", "DataError", "DataWarning", "PluginFailure",
           "OUTPUT_ALIASES", "AVG_PRICE_NAME", "__version__"]

__version__: str = _native.__version__

#: A fault of the plug-in or of the host's requests, never of the caller's
#: arguments or data (RuntimeError).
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

# A sector code or a date as the caller may give it.
Code = Union[str, int]
DateLike = Union[str, int, _datetime.date, _pd.Timestamp, _np.datetime64]

# How much of a value a message shows.
_SHOWN = 60
# Reports named in a DataError about a root with nothing to compute.
_REPORTS_NAMED = 3


def _shown(value) -> str:
    """`value` as messages show it: its repr (so control characters and
    lone surrogates appear escaped), at most _SHOWN characters."""
    text = repr(value)
    return text if len(text) <= _SHOWN else text[:_SHOWN - 3] + "..."


class DataError(ValueError):
    """A malformed input: ``path``, ``line`` and ``column`` say where (0 when
    they do not apply), ``reason`` what is wrong. For from_frames, ``path``
    names the frame, ``line`` the row's position and ``column`` the
    column's (both 1-based)."""

    def __init__(self, reason: str, path: str = "", line: int = 0, column: int = 0,
                 where: Optional[str] = None):
        self.reason, self.path, self.line, self.column = reason, path, line, column
        if where is None:
            where = ":".join([path] + [str(n) for n in (line, column) if n])
        super().__init__(f"{where}: {reason}" if where else reason)


class DataWarning(UserWarning):
    """A report: the data gives outputs of 0 although the host computes what
    it is given (a missing column, a member without quotes, ...), or counts
    a stock twice (overlapping membership records)."""


def _alias(name: str) -> str:
    base = name.split("(", 1)[0]
    try:
        return OUTPUT_ALIASES[base]
    except KeyError:
        raise PluginFailure(f"the plug-in names an output {name!r} that has no alias") from None


def _text(value, what: str) -> str:
    """A code or path given as `value` (text, or an int for a code), as text
    the native module takes; ValueError for anything else."""
    if isinstance(value, (int, _np.integer)) and not isinstance(value, bool):
        return str(int(value))
    if not isinstance(value, str):
        raise ValueError(f"{what} {_shown(value)} is neither text nor an int")
    try:
        value.encode("utf-8")
    except UnicodeEncodeError:
        raise ValueError(f"{what} {_shown(value)} holds a lone surrogate, not text") from None
    if value.strip() == "" or any(ord(c) < 0x20 or ord(c) == 0x7F for c in value):
        raise ValueError(f"{what} {_shown(value)} is no code: it is empty or holds a "
                         "control character")
    return value


def _date_number(value, what: str, required: bool = False) -> int:
    """yyyymmdd of a date given as text (the host's forms), a number
    yyyymmdd, a datetime, date, Timestamp or numpy datetime64; 0 for None
    unless `required`."""
    if value is None:
        if required:
            raise ValueError(f"{what} is required: give a date")
        return 0
    if value is _pd.NaT or (isinstance(value, _np.datetime64) and _np.isnat(value)):
        raise ValueError(f"{what} is NaT, not a date")
    if isinstance(value, _np.datetime64):
        value = _pd.Timestamp(value)
    if isinstance(value, (_datetime.date, _pd.Timestamp)):
        return value.year * 10000 + value.month * 100 + value.day
    if isinstance(value, (int, _np.integer)) and not isinstance(value, bool):
        value = str(int(value))
    if isinstance(value, str):
        try:
            number = _native.parse_date(value)
        except UnicodeEncodeError:
            number = None
        if number is not None:
            return number
    raise ValueError(f"{what} {_shown(value)} is not a date (yyyymmdd, yyyy-mm-dd, yyyy/mm/dd, "
                     "yyyymmdd.0, or a date object)")


def _iso(day: int) -> str:
    return f"{day // 10000:04d}-{day // 100 % 100:02d}-{day % 100:02d}"


def _datetimes(days) -> _np.ndarray:
    """The int32 yyyymmdd `days` as datetime64[ns], without a loop per day."""
    days = _np.asarray(days, dtype=_np.int64)
    years = (days // 10000 - 1970).astype("datetime64[Y]")
    months = years.astype("datetime64[M]") + (days // 100 % 100 - 1)
    return (months.astype("datetime64[D]") + (days % 100 - 1)).astype("datetime64[ns]")


def _report_key(line: str) -> str:
    """What makes two report lines the same report: their words, whatever
    counts, dates and days they name (a window's day count, say)."""
    return _re.sub(r"\d+", "#", line)


class Root:
    """A loaded data root. Made by read_root or from_frames; close() (or a
    ``with`` block) ends its plug-in, and for from_frames removes the
    folder it was written to."""

    def __init__(self, native, path: str, threads: Optional[int], extra_reports: Iterable[str] = (),
                 finalizer=None):
        self._native = native
        self._finalizer = finalizer
        self._closed = False
        self._warned = set()
        self.path = path
        self.threads = threads
        #: Every distinct report line so far, in qmhost's words.
        self.reports: List[str] = []
        self._report(list(extra_reports) + native.root_reports(), stacklevel=4)

    def __repr__(self) -> str:
        state = "closed" if self._closed else (
            f"{len(self._native.sectors())} sectors, {len(self._native.calendar())} trading days")
        return f"<quillmark.Root {self.path!r}: {state}>"

    def __enter__(self) -> "Root":
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    @property
    def closed(self) -> bool:
        return self._closed

    def close(self) -> None:
        """Ends the root's plug-in (its series go back, as the host's do) and
        removes a from_frames root's folder. Again: nothing."""
        if self._closed:
            return
        self._native.close()
        self._closed = True
        if self._finalizer is not None:
            self._finalizer()

    def _open(self) -> None:
        if self._closed:
            raise ValueError("the root is closed")

    def _report(self, lines: Iterable[str], stacklevel: int = 3) -> None:
        """Keeps each new report line, and warns of each new report where the
        caller's caller called (stacklevel counts from here). A report whose
        counts alone differ from an earlier one's (another window's days) is
        kept but not warned of again, so a warning's text stays the same
        from call to call."""
        for line in lines:
            if line in self.reports:
                continue
            self.reports.append(line)
            key = _report_key(line)
            if key not in self._warned:
                self._warned.add(key)
                _warnings.warn(line, DataWarning, stacklevel=stacklevel)

    def sectors(self) -> _pd.DataFrame:
        """The sectors of sectors.csv: code (as served), name, code as
        written, and the sector number the plug-in reads from the code."""
        self._open()
        return _pd.DataFrame(self._native.sectors(), columns=["code", "name", "written", "number"])

    def calendar(self) -> _pd.DatetimeIndex:
        """The trading days of the sectors' series, as datetime64."""
        self._open()
        return _pd.DatetimeIndex(_datetimes(self._native.calendar()), name="date")

    def _sector_code(self, code: Code) -> str:
        served = self._native.find_sector(_text(code, "sector"))
        if served is None:
            raise KeyError(f"no sector {_shown(code)} in sectors.csv")
        return served

    def _window(self, start, end) -> tuple:
        """yyyymmdd of `start` and `end` (0: open), which must hold a trading
        day of the calendar."""
        first, last = _date_number(start, "start"), _date_number(end, "end")
        if first and last and first > last:
            raise ValueError(f"start {_shown(start)} is after end {_shown(end)}")
        days = self._native.calendar()
        inside = (days >= first) & ((days <= last) if last else True)
        if not _np.any(inside):
            span = f"the calendar runs from {_iso(days[0])} to {_iso(days[-1])}" if len(days) else \
                "the calendar is empty"
            raise ValueError(f"the sectors have no trading day within start/end ({span})")
        return first, last

    def indicators(self, sectors: Union[None, Code, Sequence[Code]] = None,
                   start: Optional[DateLike] = None, end: Optional[DateLike] = None,
                   threads: Optional[int] = None, layout: str = "long", names: str = "host",
                   progress: Union[None, bool, Callable[[int, int], object]] = None
                   ) -> _pd.DataFrame:
        """The thirteen outputs of both indicator groups for `sectors` (codes
        of sectors.csv, as text or int; default every sector), over the
        trading days from `start` to `end` (inclusive; default the whole
        calendar).

        layout="long": one row per (sector, date, output) with the columns
        date, sector, output, value; layout="wide": one row per (sector,
        date), one column per output. Values are float32, dates datetime64.
        names="host" names the outputs as the plug-in does (成交额累计,
        股价中位数(5), ...), names="ascii" by OUTPUT_ALIASES.

        threads: the threads that compute the sectors (default: those
        read_root was given, else 1, as qmhost compute). progress: None, a
        callable progress(done, total) called on this thread as sectors
        finish (it may call this root), or True for a tqdm bar where tqdm
        is installed.
        """
        self._open()
        if layout not in ("long", "wide"):
            raise ValueError(f"layout {_shown(layout)} is neither 'long' nor 'wide'")
        if names not in ("host", "ascii"):
            raise ValueError(f"names {_shown(names)} is neither 'host' nor 'ascii'")
        if sectors is None:
            codes = list(self.sectors()["code"])
        else:
            if isinstance(sectors, (str, int, _np.integer)):
                sectors = [sectors]
            codes = [self._sector_code(s) for s in sectors]
        threads = _thread_count(threads if threads is not None else self.threads or 1)
        first, last = self._window(start, end)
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

    def avg_price(self, sector: Code, initial_date: DateLike, price_coef: float = 0.5,
                  change_coef: float = 0.5) -> _pd.Series:
        """The average stock price index (平均股价) of `sector` from
        `initial_date` on, over every trading day of the calendar (0 before
        the initial date), as the chart layer computes it: a float32 Series
        indexed by date."""
        self._open()
        code = self._sector_code(sector)
        date = _date_number(initial_date, "initial_date", required=True)
        days, values, reports = self._native.avg_price(code, date,
                                                       _coefficient(price_coef, "price_coef"),
                                                       _coefficient(change_coef, "change_coef"))
        self._report(reports)
        return _pd.Series(values, index=_pd.DatetimeIndex(_datetimes(days), name="date"),
                          name=AVG_PRICE_NAME)

    def members(self, sector: Code, date: DateLike) -> List[str]:
        """The member codes the plug-in's sector history gives for `sector`
        on `date` (GetConstituents), once per membership record."""
        self._open()
        return self._native.members(self._sector_code(sector),
                                    _date_number(date, "date", required=True))


def _thread_count(threads) -> int:
    if isinstance(threads, bool) or not isinstance(threads, (int, _np.integer)) or not 1 <= threads <= 64:
        raise ValueError(f"threads {_shown(threads)} is not a number from 1 to 64")
    return int(threads)


def _coefficient(value, name: str) -> float:
    """`value` rounded to the 32-bit float the calculation takes, which
    must be finite: infinity would make every value of the index inf or
    nan."""
    try:
        number = float(value)
    except (TypeError, ValueError):
        raise ValueError(f"{name} {_shown(value)} is not a number") from None
    if _np.isnan(number):
        raise ValueError(f"{name} {_shown(value)} is not a number")
    # Rounded once, as the plug-in rounds a typed coefficient; beyond the
    # largest float (and what rounds to it from above) that is infinity.
    with _np.errstate(over="ignore"):
        rounded = _np.float32(number)
    if not _np.isfinite(rounded):
        raise ValueError(f"{name} {_shown(value)} is too large for a 32-bit float "
                         "(at most about 3.4e38)")
    return float(rounded)


def _progress_callback(progress, total: int):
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


def _path_bytes(path) -> bytes:
    """The file system's bytes of `path` (a str or os.PathLike), as the
    reader opens it; ValueError for a NUL, which no path holds."""
    raw = _os.fsencode(_os.fspath(path))
    if b"\0" in raw:
        raise ValueError(f"path {_shown(_os.fspath(path))} holds a NUL character")
    return raw


def _check_bars(native, path: str, where: str) -> None:
    """DataError when the loaded root has no trading day: nothing of it can
    be computed. The root's first reports say why."""
    if native.has_trading_days():
        return
    reports = native.root_reports()
    why = "; ".join(reports[:_REPORTS_NAMED])
    if len(reports) > _REPORTS_NAMED:
        why += f"; and {len(reports) - _REPORTS_NAMED} more reports"
    raise DataError("no usable bars: the sectors have no trading day in " + where +
                    (f" ({why})" if why else ""), path)


def read_root(path: Union[str, "_os.PathLike[str]"], threads: Optional[int] = None,
              raw_units: bool = False) -> Root:
    """Loads the data root at `path` with qmhost's reader: sectors.csv,
    quotes/<code>.csv in any dialect (converted to the host's units unless
    raw_units), calendar.csv when there, and the plug-in's
    ANALYSE/Data/HisBoard/HisBoard.dat. threads: the threads that read the
    quote files (default: the machine's cores, at most 8). A malformed file,
    or a root without a trading day, raises DataError; reports become
    DataWarning and root.reports."""
    raw = _path_bytes(path)
    shown = _os.fsdecode(raw)
    native = _native.Root()
    loads = 0 if threads is None else _thread_count(threads)
    problem = native.load(raw, loads, bool(raw_units))
    if problem:
        reason, where, line, column = problem
        raise DataError(reason, _os.fsdecode(where), line, column)
    _check_bars(native, shown, "the data root")
    return Root(native, shown, threads)


from ._frames import from_frames  # noqa: E402  (it uses the names above)
