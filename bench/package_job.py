#!/usr/bin/python3
"""The whole job through the Python package, for bench/whole_job.py.

  package_job.py ROOT THREADS

Loads the data root ROOT with quillmark.read_root and computes the 13
outputs of every sector with root.indicators (the wide layout), both on
THREADS threads, and prints each phase's seconds on standard error as
"load S s" and "compute S s".
"""
import sys
import time
import warnings

import quillmark


def main():
    root, threads = sys.argv[1], int(sys.argv[2])
    warnings.simplefilter("ignore", quillmark.DataWarning)
    start = time.perf_counter()
    with quillmark.read_root(root, threads=threads) as loaded:
        loaded_at = time.perf_counter()
        wide = loaded.indicators(threads=threads, layout="wide")
        done = time.perf_counter()
    if wide.shape[1] != 13:
        raise SystemExit(f"package_job: {wide.shape[1]} outputs, not 13")
    print(f"load {loaded_at - start:.3f} s\ncompute {done - loaded_at:.3f} s", file=sys.stderr)


if __name__ == "__main__":
    main()
