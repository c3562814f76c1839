"""from_frames: the frames of a root give what the root on disk gives, and
bad frames are refused naming the frame, the row and the column."""

import warnings
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

import quillmark
from conftest import bits, qmhost


def frames_of(root):
    """The root's files as a user reads them with pandas: every quote file
    in one long table with a code column, the membership rows (from
    hisboard dump), sectors.csv and calendar.csv."""
    root = Path(root)
    quotes = pd.concat([pd.read_csv(f).assign(code=f.stem) for f in sorted(root.glob("quotes/*.csv"))],
                       ignore_index=True)
    _, dump, _ = qmhost("hisboard", "dump", root / "ANALYSE" / "Data" / "HisBoard" / "HisBoard.dat")
    members = pd.read_csv(pd.io.common.StringIO(dump), dtype={"code": str})
    sectors = pd.read_csv(root / "sectors.csv", dtype=str)
    calendar = pd.read_csv(root / "calendar.csv") if (root / "calendar.csv").exists() else None
    return quotes, members, calendar, sectors


@pytest.mark.parametrize("name", ["sample", "tushare", "akshare", "baostock", "unknown"])
def test_frames_give_what_the_root_gives(roots, quiet, name):
    on_disk = quillmark.read_root(roots[name])
    quotes, members, calendar, sectors = frames_of(roots[name])
    framed = quillmark.from_frames(quotes, members, calendar=calendar, sectors=sectors)
    assert framed.sectors().equals(on_disk.sectors())
    assert framed.calendar().equals(on_disk.calendar())
    a, b = on_disk.indicators(layout="wide"), framed.indicators(layout="wide")
    assert a.index.equals(b.index) and list(a.columns) == list(b.columns)
    assert (bits(a.to_numpy()) == bits(b.to_numpy())).all()
    sector, day = on_disk.sectors()["code"][0], on_disk.calendar()[len(on_disk.calendar()) // 2]
    assert (bits(framed.avg_price(sector, day)) == bits(on_disk.avg_price(sector, day))).all()
    assert framed.members(sector, day) == on_disk.members(sector, day)
    # The same reports, but for the paths they name.
    strip = lambda reports: sorted(r for r in reports if "HisBoard.dat" not in r)
    assert strip(framed.reports) == strip(on_disk.reports)


def test_dates_as_datetimes_and_a_code_index(vendor_roots, quiet):
    quotes, members, calendar, sectors = frames_of(vendor_roots["tushare"])
    quotes["trade_date"] = pd.to_datetime(quotes["trade_date"].astype(str))
    members["first"] = pd.to_datetime(members["first"].astype(str))
    framed = quillmark.from_frames(quotes.set_index(["code", "trade_date"]), members,
                                   sectors={"801050": "有色金属"})
    on_disk = quillmark.read_root(vendor_roots["tushare"])
    assert framed.sectors()["name"].tolist() == ["有色金属"]
    a, b = on_disk.indicators(layout="wide"), framed.indicators(layout="wide")
    assert (bits(a.to_numpy()) == bits(b.to_numpy())).all()


def test_sectors_default_to_those_of_the_members(vendor_roots, quiet):
    quotes, members, _, _ = frames_of(vendor_roots["unknown"])
    framed = quillmark.from_frames(quotes, members)
    assert sorted(framed.sectors()["code"]) == sorted(set(members["sector"].astype(str)))


def canonical_quotes():
    return pd.DataFrame({
        "code": ["600000", "600000", "000001", "000001"],
        "date": [20230926, 20230927, 20230926, 20230927],
        "close": [7.31, 7.35, 11.2, 11.3],
        "volume": [1000.0, 2000.0, 3000.0, 4000.0],
    }, index=[10, 11, 12, 13])


def canonical_members():
    return pd.DataFrame({"sector": ["801050", "801050"], "code": ["600000", "000001"],
                         "in": ["20230901", "20230901"], "out": ["", ""]})


def spoil(frame, row, column, value):
    frame = frame.copy()
    frame.iloc[row, frame.columns.get_loc(column)] = value
    return frame


# (quotes, members, calendar, the frame named, row, column (1-based; 0: none), what it says)
BAD_FRAMES = [
    (lambda: canonical_quotes().drop(columns="code"), canonical_members, None,
     "quotes", 0, 0, "no code column"),
    (lambda: spoil(canonical_quotes(), 2, "code", None), canonical_members, None,
     "quotes", 3, 1, "empty code"),
    (lambda: spoil(canonical_quotes().astype({"close": object}), 1, "close", "7,35"),
     canonical_members, None, "quotes", 2, 3, "7,35"),
    (lambda: spoil(canonical_quotes(), 3, "date", 20230926), canonical_members, None,
     "quotes", 4, 2, "20230926"),
    (lambda: spoil(canonical_quotes().astype({"date": object}), 0, "date", "26/09/2023"),
     canonical_members, None, "quotes", 1, 2, "26/09/2023"),
    (lambda: canonical_quotes().drop(columns="close"), canonical_members, None,
     "quotes", 0, 0, "no close column"),
    (canonical_quotes, lambda: spoil(canonical_members(), 1, "in", "yesterday"), None,
     "members", 2, 0, "yesterday"),
    (canonical_quotes, canonical_members, lambda: ["20230926", "20230926"],
     "calendar", 2, 1, "repeated"),
]


@pytest.mark.parametrize("quotes, members, calendar, frame, row, column, says", BAD_FRAMES)
def test_bad_frames_name_the_frame_row_and_column(quotes, members, calendar, frame, row, column,
                                                  says):
    with pytest.raises(quillmark.DataError) as raised:
        quillmark.from_frames(quotes(), members(), calendar=calendar() if calendar else None)
    error = raised.value
    assert (error.path, error.line, error.column) == (frame, row, column), str(error)
    assert says in str(error)
    assert str(error).startswith(f"{frame} frame")


def test_good_canonical_frames(quiet):
    root = quillmark.from_frames(canonical_quotes(), canonical_members())
    wide = root.indicators(layout="wide", names="ascii")
    assert wide["volume_total"].tolist() == [4000.0, 6000.0]
    assert root.members("801050", "20230926") == ["000001", "600000"]
