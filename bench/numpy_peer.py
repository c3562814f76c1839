#!/usr/bin/python3
"""The numpy peer of the sector benchmark.

Times numpy's NaN-aware reductions per bar over the matrices that
sector_bench gathered: one matrix per sector, a row per bar and a column per
member slot, NaN where a bar has no value. Each file in FOLDER holds the
matrices of one value source, one after another, each as two little-endian
int32 (rows, columns) and rows x columns little-endian float32.

  numpy_peer.py FOLDER SOURCE:OP...   OP is median, mean or sum

prints one line per request, "SOURCE:OP SECONDS", the best of three passes
over all matrices of the source, timed inside Python (loading excluded).
Means and sums accumulate in double, as the plug-in does.
"""
import sys
import time
import warnings

import numpy as np

OPS = {
    "median": lambda m: np.nanmedian(m, axis=1),
    "mean": lambda m: np.nanmean(m, axis=1, dtype=np.float64),
    "sum": lambda m: np.nansum(m, axis=1, dtype=np.float64),
}


def load(path):
    raw = open(path, "rb").read()
    matrices = []
    offset = 0
    while offset < len(raw):
        rows, cols = np.frombuffer(raw, dtype="<i4", count=2, offset=offset)
        offset += 8
        count = int(rows) * int(cols)
        m = np.frombuffer(raw, dtype="<f4", count=count, offset=offset).reshape(int(rows), int(cols))
        offset += 4 * count
        matrices.append(m)
    return matrices


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    folder = argv[1]
    loaded = {}
    warnings.simplefilter("ignore")  # all-NaN rows: bars without members
    for request in argv[2:]:
        source, op = request.split(":")
        if source not in loaded:
            loaded[source] = load(f"{folder}/{source}.bin")
        reduce = OPS[op]
        best = None
        for _ in range(3):
            start = time.perf_counter()
            for m in loaded[source]:
                reduce(m)
            elapsed = time.perf_counter() - start
            best = elapsed if best is None else min(best, elapsed)
        print(f"{request} {best:.6f}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
