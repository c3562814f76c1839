"""from_frames: a data root made from pandas DataFrames.

The frames are written as the files of a data root in a folder of the
root's own (one quote file per stock, the membership rows built into
HisBoard.dat by the same builder as qmhost hisboard build, sectors.csv and
calendar.csv) and read by the same reader as read_root, so the dialects,
units, checks and reports are the same ones. A problem the reader finds in
a file is raised as DataError naming the frame, its row and its column.
"""

import os
import re
import shutil
import tempfile
import weakref

import numpy as np
import pandas as pd

from . import _native

# The names a quote frame's code column may have, in the order looked for.
CODE_COLUMNS = ("code", "ts_code", "symbol", "代码", "股票代码")
# The membership frame's names for the index export's columns.
MEMBER_COLUMNS = {"sector": "index_code", "code": "con_code", "in": "in_date",
                  "first": "in_date", "out": "out_date", "last": "out_date"}
_FILE_NAME = re.compile(r"[^/\\:*?\"<>|\x00-\x1f]+")


def _frame_error(reason, frame, row=0, column=0, where=None):
    from . import DataError

    return DataError(reason, frame, row, column, where=where or f"{frame} frame")


def _dated(frame):
    """`frame` with its datetime columns written yyyymmdd, as the reader reads them."""
    frame = frame.copy(deep=False)
    for name in frame.columns:
        if pd.api.types.is_datetime64_any_dtype(frame[name]):
            frame[name] = frame[name].dt.strftime("%Y%m%d")
    return frame


def _with_index(frame, what):
    if not isinstance(frame, pd.DataFrame):
        raise TypeError(f"{what} is not a DataFrame")
    if isinstance(frame.columns, pd.MultiIndex):
        raise _frame_error("its columns have several levels (a MultiIndex): give it one level of "
                           "column names, as a quote file has", what)
    # A named index (code, date, or both) holds columns of the table.
    if any(name is not None for name in frame.index.names):
        frame = frame.reset_index()
    return frame


class _Lines:
    """Maps a written file's lines back to the positions of the frame's rows
    (line 1 is the header)."""

    def __init__(self, frame_name, frame, positions, columns, whole=None):
        self.frame_name, self.frame = frame_name, frame
        self.positions, self.columns = positions, columns
        self.whole = whole or f"{frame_name} frame"

    def row(self, line):
        """Where line `line` of the written file came from: the frame's row
        (its position and index label), or the header."""
        if line >= 2 and line - 2 < len(self.positions):
            position = int(self.positions[line - 2])
            return f"row {position} (index {self.frame.index[position]!r})"
        return "the column names"

    def rows_in(self, text):
        """`text` with each "line N" of the written file said as the frame's row."""
        return re.sub(r"\bline (\d+)\b", lambda m: self.row(int(m.group(1))), text)

    def error(self, reason, line, column):
        reason = self.rows_in(reason)
        if line == 0:
            where, row = self.whole, 0
        elif line >= 2 and line - 2 < len(self.positions):
            position = int(self.positions[line - 2])
            label = self.frame.index[position]
            where = f"{self.frame_name} frame, row {position} (index {label!r})"
            row = position + 1
        else:
            where, row = f"{self.frame_name} frame, the column names", 0
        if 1 <= column <= len(self.columns):
            where += f", column {self.columns[column - 1]!r}"
            column = list(self.frame.columns).index(self.columns[column - 1]) + 1
        else:
            column = 0
        return _frame_error(reason, self.frame_name, row, column, where)


def _write_quotes(quotes, folder):
    quotes = _with_index(quotes, "quotes")
    code_column = next((c for c in CODE_COLUMNS if c in quotes.columns), None)
    if code_column is None:
        raise _frame_error(f"no code column ({', '.join(CODE_COLUMNS)}); the frame's columns: "
                           f"{', '.join(map(str, quotes.columns))}", "quotes")
    codes = quotes[code_column]
    empty = codes.isna() | (codes.astype(str).str.strip() == "")
    if empty.any():
        position = int(np.flatnonzero(empty.to_numpy())[0])
        raise _frame_error("empty code", "quotes", position + 1,
                           list(quotes.columns).index(code_column) + 1,
                           f"quotes frame, row {position} (index {quotes.index[position]!r}), "
                           f"column {code_column!r}")
    dated = _dated(quotes)
    files = {}
    os.makedirs(os.path.join(folder, "quotes"))
    for code, positions in dated.groupby(codes.astype(str).str.strip(), sort=False).indices.items():
        if not _FILE_NAME.fullmatch(code) or code in (".", ".."):
            raise _frame_error(f"code {code!r} cannot name a quote file", "quotes",
                               int(positions[0]) + 1, list(quotes.columns).index(code_column) + 1)
        rows = dated.iloc[positions]
        # A long table made by concatenating exports holds every export's
        # columns: each stock keeps those it has values in, so that its
        # header tells its dialect as its own file did.
        rows = rows.loc[:, rows.notna().any(axis=0) | (rows.columns == code_column)]
        name = os.path.join(folder, "quotes", f"{code}.csv")
        rows.to_csv(name, index=False, lineterminator="\n")
        files[name] = _Lines("quotes", quotes, positions, list(rows.columns),
                             f"quotes frame, code {code!r}")
    return files


def _write_table(frame, what, path):
    frame = _dated(frame)
    frame.to_csv(path, index=False, lineterminator="\n")
    return _Lines(what, frame, np.arange(len(frame)), list(frame.columns))


def _members_frame(members):
    members = _with_index(members, "members")
    renamed = {c: MEMBER_COLUMNS[c.lower()] for c in members.columns
               if isinstance(c, str) and c.lower() in MEMBER_COLUMNS
               and MEMBER_COLUMNS[c.lower()] not in members.columns}
    return members.rename(columns=renamed)


def _sectors_frame(sectors, members):
    if sectors is None:
        codes = members["index_code"] if "index_code" in members.columns else pd.Series([], dtype=str)
        codes = pd.unique(codes.dropna().astype(str))
        return pd.DataFrame({"code": codes, "name": [""] * len(codes)})
    if isinstance(sectors, dict):
        return pd.DataFrame({"code": list(sectors), "name": list(sectors.values())})
    if isinstance(sectors, pd.DataFrame):
        return _with_index(sectors, "sectors")
    codes = [str(c) for c in sectors]
    return pd.DataFrame({"code": codes, "name": [""] * len(codes)})


def _calendar_frame(calendar):
    if isinstance(calendar, pd.DataFrame):
        return _with_index(calendar, "calendar")
    return pd.DataFrame({"date": pd.Series(calendar)})


def write_frames(folder, quotes, members, calendar, sectors):
    """Writes the frames as the data root `folder`; the line maps of the
    files written, by path. Raises DataError for a membership row that the
    builder refuses."""
    maps = _write_quotes(quotes, folder)
    members = _members_frame(members)
    history = os.path.join(folder, "ANALYSE", "Data", "HisBoard")
    os.makedirs(history)
    text = _dated(members).to_csv(index=False, lineterminator="\n")
    lines = _Lines("members", members, np.arange(len(members)), list(members.columns))
    problems, warnings = _native.build_history(text, os.path.join(history, "HisBoard.dat"))
    if problems:
        line, message = problems[0]
        more = f" (and {len(problems) - 1} more bad rows)" if len(problems) > 1 else ""
        raise lines.error(message + more, line, 0)
    warnings = [lines.rows_in(w) for w in warnings]
    sectors_path = os.path.join(folder, "sectors.csv")
    maps[sectors_path] = _write_table(_sectors_frame(sectors, members), "sectors", sectors_path)
    if calendar is not None:
        calendar_path = os.path.join(folder, "calendar.csv")
        maps[calendar_path] = _write_table(_calendar_frame(calendar), "calendar", calendar_path)
    return maps, warnings


def from_frames(quotes, members, calendar=None, sectors=None, threads=None, raw_units=False):
    """A Root from DataFrames, read with the same reader and checks as read_root.

    quotes: a long table of daily bars, one row per stock and day: a code
    column (code, ts_code, symbol, 代码 or 股票代码) and the columns of a quote
    file in any dialect (date or trade_date or 日期, close, ...), converted
    to the host's units as that dialect's files are. A named index is taken
    as columns. members: the sector membership, one row per interval:
    sector (or index_code), code (or con_code), in (in_date, first) and out
    (out_date, last; empty while it lasts). calendar: the trading days (a
    list, Series or DatetimeIndex of dates, or a frame with date, or
    cal_date and is_open); default the union of the quote dates. sectors:
    the sector codes and names (a frame with code and name, a dict or a
    list of codes); default every sector of members, unnamed.

    A bad cell raises DataError naming the frame (path), the row's position
    (line, 1-based) and the column's position (column, 1-based); frames
    without a trading day raise DataError too. The root's files lie in a
    folder of its own until close() (or the end of a ``with`` block).
    """
    from . import DataError, Root, _check_bars, _thread_count

    folder = tempfile.mkdtemp(prefix="quillmark-root-")
    try:
        maps, warnings = write_frames(folder, quotes, members, calendar, sectors)
        native = _native.Root()
        loads = 0 if threads is None else _thread_count(threads)
        problem = native.load(os.fsencode(folder), loads, bool(raw_units))
        if problem:
            reason, path, line, column = problem
            path = os.fsdecode(path)
            reason = _quote_rows(reason, folder, maps)
            lines = maps.get(path)
            if lines is not None:
                raise lines.error(reason, line, column)
            raise DataError(reason, path, line, column)
        _check_bars(native, "frames", "the frames")
    except BaseException:
        shutil.rmtree(folder, ignore_errors=True)
        raise
    # The plug-in reads HisBoard.dat from the folder at its start, so the
    # folder lasts as long as the root: removed by close(), or when the
    # root is collected.
    root = Root(native, folder, threads, extra_reports=["members: " + w for w in warnings])
    root._finalizer = weakref.finalize(root, shutil.rmtree, folder, True)
    return root


def _quote_rows(text, folder, maps):
    """`text` with each "quotes/<file> line N" of a written quote file said
    as the quotes frame's row."""
    def row(match):
        lines = maps.get(os.path.join(folder, match.group(1)))
        return f"{match.group(1)} {lines.row(int(match.group(2)))}" if lines else match.group(0)

    return re.sub(r"(quotes/[^\s:]+\.csv) line (\d+)", row, text)
