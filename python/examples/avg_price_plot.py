"""A sector's average-price index (平均股价) over its mean price change.

    PYTHONPATH=build/python /usr/bin/python3 python/examples/avg_price_plot.py \
        ROOT [--sector 880301] [--days 120] [--out docs/python-avg-price.png]

The index starts --days trading days before the end of the calendar, with
both coefficients 0.5; below it, the sector's 算术平均涨跌幅 (the mean
price change of its members, in percent) for the same days. Both come from
the plug-in's own code through the quillmark package.
"""

import argparse

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

import quillmark  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("root", help="the data root (qmhost sample makes one)")
    parser.add_argument("--sector", default="880301")
    parser.add_argument("--days", type=int, default=120)
    parser.add_argument("--out", default="docs/python-avg-price.png")
    args = parser.parse_args()

    root = quillmark.read_root(args.root)
    start = root.calendar()[-args.days]
    index = root.avg_price(args.sector, start, price_coef=0.5, change_coef=0.5)[start:]
    change = root.indicators(args.sector, start=start, layout="wide",
                             names="ascii").loc[args.sector]["pct_chg_mean"]
    name = root.sectors().set_index("code").loc[args.sector, "name"]

    plt.rcParams["font.sans-serif"] = ["WenQuanYi Micro Hei", "DejaVu Sans"]
    figure, (top, bottom) = plt.subplots(2, 1, sharex=True, figsize=(9, 5.5),
                                         gridspec_kw={"height_ratios": [3, 1.4]})
    top.plot(index.index, index.to_numpy(), color="#c0392b", linewidth=1.6)
    top.set_ylabel("平均股价")
    top.set_title(f"{args.sector} {name}: 平均股价 from {start:%Y-%m-%d} (coefficients 0.5, 0.5)")
    top.grid(alpha=0.3)
    colours = ["#c0392b" if v >= 0 else "#27ae60" for v in change.to_numpy()]
    bottom.bar(change.index, change.to_numpy(), color=colours, width=1.0)
    bottom.axhline(0, color="black", linewidth=0.6)
    bottom.set_ylabel("算术平均涨跌幅 (%)")
    bottom.grid(alpha=0.3)
    figure.autofmt_xdate()
    figure.tight_layout()
    figure.savefig(args.out, dpi=100)
    print(f"wrote {args.out}")


if __name__ == "__main__":
    main()
