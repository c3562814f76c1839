#!/usr/bin/env python3
"""Writes the fixture roots of the intake road's cases (cases.txt) with pandas.

Each root holds sector 801050.SI of three stocks over ten days, saved the way
a researcher saves the vendors' frames: tushare's daily and daily_basic for the
whole market (pandas' to_csv with its index column, newest day first),
baostock's per-day files, a canonical long table. Each root carries one fault
that a layout other than a per-stock file used to let through, or, for
basicvendor and its twin basicvendortwin, the same numbers in two layouts.

Run from this folder: python3 make_road_fixtures.py. The output is
deterministic; the fixtures are committed, this script says how they were made.
"""
import os
import shutil

import numpy as np
import pandas as pd

DAYS = [20230918, 20230919, 20230920, 20230921, 20230922,
        20230925, 20230926, 20230927, 20230928, 20230929]
STOCKS = ["600000.SH", "000001.SZ", "600036.SH"]
HERE = os.path.dirname(os.path.abspath(__file__))


def market():
    """One row per stock and day in tushare's units: vol in lots, amount in
    thousands of CNY, float_share in 10,000 shares, turnover_rate in percent."""
    rng = np.random.default_rng(20230918)
    rows = []
    for s, code in enumerate(STOCKS):
        float_share = [293521.67, 194055.42, 206288.99][s]
        close = [7.3, 11.2, 31.5][s]
        for day in DAYS:
            close = round(close * (1 + rng.normal(0, 0.01)), 2)
            vol = round(float(rng.uniform(100000, 700000)), 2)
            amount = round(vol * close / 10, 3)
            rows.append({"ts_code": code, "trade_date": day, "close": close, "vol": vol,
                         "amount": amount, "turnover_rate": round(vol / float_share, 4),
                         "float_share": float_share})
    return pd.DataFrame(rows)


def daily(m):
    """tushare's daily frame, newest first, as pro.daily returns it."""
    out = m[["ts_code", "trade_date", "close", "vol", "amount"]].copy()
    out.insert(2, "open", out["close"])
    out["pct_chg"] = 0.0
    return out.sort_values(["trade_date", "ts_code"], ascending=[False, True]).reset_index(drop=True)


def daily_basic(m, vendor=False):
    """tushare's daily_basic frame; with `vendor` every column the vendor
    gives, the day's close among them."""
    out = m[["ts_code", "trade_date", "turnover_rate", "float_share"]].copy()
    if vendor:
        out.insert(2, "close", m["close"])
        out.insert(4, "turnover_rate_f", (m["turnover_rate"] * 1.1).round(4))
        for column in ["volume_ratio", "pe", "pe_ttm", "pb", "ps", "ps_ttm", "dv_ratio", "dv_ttm"]:
            out[column] = 1.5
        out.insert(out.columns.get_loc("float_share"), "total_share", (m["float_share"] * 1.2).round(2))
        out["free_share"] = (m["float_share"] * 0.8).round(2)
        out["total_mv"] = (m["float_share"] * 1.2 * m["close"]).round(2)
        out["circ_mv"] = (m["float_share"] * m["close"]).round(2)
    return out.sort_values(["trade_date", "ts_code"], ascending=[False, True]).reset_index(drop=True)


def new_root(name):
    root = os.path.join(HERE, name)
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(os.path.join(root, "quotes"))
    pd.DataFrame({"code": ["801050.SI"], "name": ["有色金属"]}).to_csv(
        os.path.join(root, "sectors.csv"), index=False)
    pd.DataFrame({"index_code": "801050.SI", "con_code": STOCKS, "in_date": 20230901,
                  "out_date": None}).to_csv(os.path.join(root, "members.csv"), index=False)
    return root


def quotes(root, name):
    return os.path.join(root, "quotes", name)


def main():
    m = market()

    # baostock per-day files; the file of 20230925 lacks the turn column.
    root = new_root("pertradegap")
    for day in DAYS:
        rows = m[m["trade_date"] == day]
        frame = pd.DataFrame({
            "date": pd.to_datetime(rows["trade_date"].astype(str)).dt.strftime("%Y-%m-%d"),
            "code": ["sh." + c[:6] if c.endswith(".SH") else "sz." + c[:6] for c in rows["ts_code"]],
            "close": rows["close"], "preclose": rows["close"], "volume": (rows["vol"] * 100).round(0).astype(int),
            "amount": (rows["amount"] * 1000).round(4), "turn": rows["turnover_rate"], "tradestatus": 1})
        if day == 20230925:
            frame = frame.drop(columns=["turn"])
        frame.to_csv(quotes(root, f"{day}.csv"), index=False)

    # Two daily_basic exports of the same days; the second says 3x the float shares.
    root = new_root("basictwice")
    daily(m).to_csv(quotes(root, "daily.csv"))
    daily_basic(m).to_csv(quotes(root, "daily_basic.csv"))
    tripled = daily_basic(m)
    tripled["float_share"] = (tripled["float_share"] * 3).round(2)
    tripled.to_csv(quotes(root, "daily_basic_2.csv"))

    # The same daily_basic saved twice, covering the first half of the days.
    root = new_root("basiccopy")
    daily(m).to_csv(quotes(root, "daily.csv"))
    half = daily_basic(m[m["trade_date"] <= 20230922])
    half.to_csv(quotes(root, "daily_basic.csv"))
    half.to_csv(quotes(root, "daily_basic (1).csv"))

    # A daily_basic whose float_share is in shares, not in 10,000 shares.
    root = new_root("basicunits")
    daily(m).to_csv(quotes(root, "daily.csv"))
    shares = daily_basic(m)
    shares["float_share"] = (shares["float_share"] * 10000).round(0)
    shares.to_csv(quotes(root, "daily_basic.csv"))

    # A canonical long table: 600036.SH exported in lots, the others in shares.
    root = new_root("longlots")
    table = pd.DataFrame({"code": m["ts_code"], "date": m["trade_date"], "close": m["close"],
                          "volume": (m["vol"] * 100).round(0), "amount": (m["amount"] * 1000).round(3)})
    lots = table["code"] == "600036.SH"
    table.loc[lots, "volume"] = (table.loc[lots, "volume"] / 100).round(2)
    table.to_csv(quotes(root, "market.csv"), index=False)

    # tushare's daily_basic as the vendor gives it (close and every other
    # column), and its canonical twin: one file per stock in the host's units.
    root = new_root("basicvendor")
    daily(m).to_csv(quotes(root, "daily.csv"))
    daily_basic(m, vendor=True).to_csv(quotes(root, "daily_basic.csv"))
    root = new_root("basicvendortwin")
    for code in STOCKS:
        rows = m[m["ts_code"] == code]
        pd.DataFrame({"date": rows["trade_date"], "open": rows["close"], "close": rows["close"],
                      "pct_chg": 0.0, "volume": (rows["vol"] * 100).round(0),
                      "amount": (rows["amount"] * 1000).round(3),
                      "float_shares": (rows["float_share"] * 10000).round(0),
                      "turnover": rows["turnover_rate"]}).to_csv(quotes(root, f"{code}.csv"), index=False)

    # The vendor's daily_basic with one close that is not the daily's.
    root = new_root("basicclose")
    daily(m).to_csv(quotes(root, "daily.csv"))
    wrong = daily_basic(m, vendor=True)
    wrong.loc[(wrong["ts_code"] == "000001.SZ") & (wrong["trade_date"] == 20230926), "close"] += 0.01
    wrong.to_csv(quotes(root, "daily_basic.csv"))


if __name__ == "__main__":
    main()
