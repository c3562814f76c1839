#!/usr/bin/python3
"""The Python package's cost over the native core it wraps.

  build/venv/bin/python python_indicators.py --root DIR [--threads N] [--rounds R]

On the data root DIR (./qm bench passes the full market: 5,000 stocks,
3,000 days, 250 sectors) it times, best of R rounds:

  native     the module's own native calls: the reader loading the root on
             N threads, then the plug-in computing every sector's thirteen
             outputs on N threads into one float32 array (no pandas);
  package    quillmark.read_root(DIR, threads=N).indicators(threads=N) for
             both layouts: the same calls and the DataFrame made from the
             array;

and prints each with its ratio to the native figure.
"""
import argparse
import time
import warnings

import quillmark
from quillmark import _native


def best(rounds, run):
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--root", required=True)
    parser.add_argument("--threads", type=int, default=8)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    warnings.simplefilter("ignore", quillmark.DataWarning)
    n = args.threads

    codes = list(quillmark.read_root(args.root, threads=n).sectors()["code"])

    def native():
        root = _native.Root()
        assert root.load(args.root, n, False) == ()
        root.indicators(codes, 0, 0, n, None)

    def package(layout):
        return lambda: quillmark.read_root(args.root, threads=n).indicators(threads=n,
                                                                            layout=layout)

    figures = [("native load and compute", best(args.rounds, native)),
               ("read_root + indicators(wide)", best(args.rounds, package("wide"))),
               ("read_root + indicators(long)", best(args.rounds, package("long")))]
    print(f"\nThe Python package on {args.root} ({len(codes)} sectors, {n} threads, best of "
          f"{args.rounds})\n")
    for name, seconds in figures:
        print(f"{name:<32} {seconds:8.2f} s   x{seconds / figures[0][1]:.2f}")


if __name__ == "__main__":
    main()
