#!/usr/bin/python3
"""The whole job as a user runs it, timed side by side with its peers.

  whole_job.py --root DIR [--half-root DIR] --cores LIST --qmhost PATH
               --load-bench PATH --wine-load-bench PATH [--rounds N]

On the data root DIR (made with `qmhost sample` when missing: 5,000 stocks,
3,000 days, 250 sectors) it times, every process pinned to the cores LIST
(taskset syntax, for example 1-7):

  qmhost 1 / N     bin/qmhost compute --all-sectors on 1 and on N threads
                   (N = the number of cores in LIST) under wine: the wall
                   time of the whole command and the phases it reports
                   with --timings (load; compute and write);
  pandas           bench/whole_job_pandas.py, the same job written with
                   pandas and numpy (read the same CSV files, compute the 13
                   outputs of every sector, write one CSV per sector), as
                   one process and with N workers;
  package 1 / N    the Python package (bench/package_job.py, run by
                   --python): read_root and indicators of every sector, the
                   wide layout, on 1 and on N threads (no files written);
  native load      the same loader built natively (load_root_bench, the
                   --load-bench program) on 1 and N threads, beside the
                   load phase of qmhost under wine;
  loader alone     load_root_bench natively and its Windows build
                   (--wine-load-bench) under wine: the load, the bare
                   opening, reading and closing of the root's files, and the
                   parse of 400 of them held in memory, on the same threads,
                   which shows what wine adds per file and what per byte;
  half root        qmhost's load of the root with half the days (DIR with
                   --half-root, made when missing), for the growth of the
                   load with the data.

The runs alternate round by round (qmhost, pandas, qmhost, ...), and each
figure is the best of --rounds rounds, so that the ratios compare runs made
under the same load of the machine. Peak memory is the largest resident set
of the run's processes. Each qmhost run starts with the tree's wine server
up, as after any command of the last seconds (bin/qmhost keeps it); the
start of wine with and without it is timed on its own. The outputs of
qmhost on 1 and N threads are compared byte for byte.
"""
import argparse
import filecmp
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)


def core_count(cores):
    count = 0
    for part in cores.split(","):
        low, _, high = part.partition("-")
        count += int(high or low) - int(low) + 1
    return count


def run(command, cores, env=None):
    """Runs `command` pinned to `cores`; returns (wall seconds, peak KB, stderr)."""
    with tempfile.NamedTemporaryFile("r", suffix=".time") as rss:
        full = ["/usr/bin/time", "-q", "-f", "%M", "-o", rss.name, "taskset", "-c", cores] + command
        start = time.perf_counter()
        done = subprocess.run(full, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                              env=env)
        wall = time.perf_counter() - start
        if done.returncode != 0:
            sys.stderr.write(done.stderr)
            raise SystemExit(f"whole_job: {' '.join(command)} failed with {done.returncode}")
        peak = int(rss.read().strip().splitlines()[-1])
    return wall, peak, done.stderr


def qmhost_job(qmhost, root, out, threads, cores):
    shutil.rmtree(out, ignore_errors=True)
    # The tree's wine server up, as after any command of the last seconds
    # (bin/qmhost keeps it): the start of wine is timed on its own.
    run([qmhost, "--version"], cores)
    wall, peak, err = run([qmhost, "compute", "--root", root, "--all-sectors", "--out", out,
                           "--threads", str(threads), "--timings"], cores)
    found = re.search(r"timings: load ([0-9.]+) s, plug-in start and reports [0-9.]+ s, "
                      r"compute and write ([0-9.]+) s", err)
    if not found:
        raise SystemExit("whole_job: qmhost printed no timings:\n" + err)
    return {"wall": wall, "load": float(found.group(1)), "compute": float(found.group(2)),
            "peak": peak}


def pandas_job(root, out, workers, cores):
    shutil.rmtree(out, ignore_errors=True)
    wall, peak, err = run([sys.executable, os.path.join(HERE, "whole_job_pandas.py"), root, out,
                           "--threads", str(workers)], cores)
    phases = dict(re.findall(r"^(read|compute|write) ([0-9.]+) s\b", err, re.M))
    return {"wall": wall, "load": float(phases.get("read", "nan")),
            "compute": float(phases.get("compute", "nan")) + float(phases.get("write", "nan")),
            "peak": peak}


def package_job(python, root, threads, cores):
    wall, peak, err = run([python, os.path.join(HERE, "package_job.py"), root, str(threads)], cores)
    phases = dict(re.findall(r"^(load|compute) ([0-9.]+) s\b", err, re.M))
    return {"wall": wall, "load": float(phases.get("load", "nan")),
            "compute": float(phases.get("compute", "nan")), "peak": peak}


def load_bench(command, root, threads, cores, env=None):
    """load_root_bench's figures: {"files": {T: s}, "parse": {T: s}, "load": {T: s}}."""
    out = subprocess.run(["taskset", "-c", cores] + command + [root] + [str(t) for t in threads],
                         capture_output=True, text=True, env=env)
    if out.returncode != 0:
        sys.stderr.write(out.stderr)
        raise SystemExit(f"whole_job: {' '.join(command)} failed with {out.returncode}")
    figures = {"files": {}, "parse": {}, "load": {}}
    for kind, t, seconds in re.findall(r"^(files|parse|load) (\d+): ([0-9.]+) s", out.stdout, re.M):
        figures[kind][int(t)] = float(seconds)
    return figures


def wine_command(exe):
    """The command that runs the Windows program `exe` in the build tree's wine prefix."""
    build = os.environ.get("QMHOST_BUILD_DIR", os.path.join(REPO, "build", "win32"))
    env = dict(os.environ, QM_WINEPREFIX=os.path.join(build, "wineprefix"))
    return [os.path.join(REPO, "cmake", "wine-run"), exe], env


def make_root(qmhost, root, days):
    if os.path.isdir(os.path.join(root, "quotes")):
        return
    print(f"whole_job: making {root} (5000 stocks, {days} days, 250 sectors)", file=sys.stderr,
          flush=True)
    subprocess.run([qmhost, "sample", root, "--stocks", "5000", "--days", str(days),
                    "--sectors", "250"], check=True, stdout=subprocess.DEVNULL)


def wine_start(qmhost, cores):
    """Seconds of `qmhost --version` with no wine server running, then with one."""
    prefix = os.path.join(os.environ.get("QMHOST_BUILD_DIR", os.path.join(REPO, "build", "win32")),
                          "wineprefix")
    subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=prefix),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1)
    cold = run([qmhost, "--version"], cores)[0]
    warm = run([qmhost, "--version"], cores)[0]
    return cold, warm


def best(runs, key):
    return min(r[key] for r in runs)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--root", required=True)
    parser.add_argument("--half-root")
    parser.add_argument("--cores", required=True)
    parser.add_argument("--qmhost", default=os.path.join(REPO, "bin", "qmhost"))
    parser.add_argument("--load-bench", required=True)
    parser.add_argument("--wine-load-bench", required=True)
    parser.add_argument("--python", help="a Python that imports the package quillmark")
    parser.add_argument("--rounds", type=int, default=2)
    args = parser.parse_args()
    n = core_count(args.cores)
    make_root(args.qmhost, args.root, 3000)
    if args.half_root:
        make_root(args.qmhost, args.half_root, 1500)

    work = tempfile.mkdtemp(prefix="qm-whole-job-")
    try:
        one, many, peer, peers, half, package, packages = [], [], [], [], [], [], []
        for _ in range(args.rounds):
            one.append(qmhost_job(args.qmhost, args.root, f"{work}/one", 1, args.cores))
            peer.append(pandas_job(args.root, f"{work}/pandas", 1, args.cores))
            many.append(qmhost_job(args.qmhost, args.root, f"{work}/many", n, args.cores))
            peers.append(pandas_job(args.root, f"{work}/pandas", n, args.cores))
            if args.python:
                package.append(package_job(args.python, args.root, 1, args.cores))
                packages.append(package_job(args.python, args.root, n, args.cores))
            if args.half_root:
                half.append(qmhost_job(args.qmhost, args.half_root, f"{work}/half", n, args.cores))
        same = not filecmp.dircmp(f"{work}/one", f"{work}/many").diff_files and sorted(
            os.listdir(f"{work}/one")) == sorted(os.listdir(f"{work}/many"))
        alone = load_bench([args.load_bench], args.root, [1, n], args.cores)
        command, env = wine_command(args.wine_load_bench)
        under_wine = load_bench(command, args.root, [1, n], args.cores, env)
        native = alone["load"]
        cold, warm = wine_start(args.qmhost, args.cores)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    pandas_wall = best(peer, "wall")
    print(f"\nThe whole job: compute --all-sectors on {os.path.basename(args.root)} "
          f"(5,000 stocks x 3,000 days x 250 sectors), cores {args.cores}, best of "
          f"{args.rounds} alternating rounds (seconds; peak resident MB)\n")
    peers_wall = best(peers, "wall")
    print("(the package's compute column is indicators alone: it writes no files)\n")
    print(f"{'run':<26}{'wall':>8}{'load':>8}{'compute+write':>15}{'peak MB':>9} |"
          f"{'pandas/':>9}{f'pandas {n}/':>11}{'wine load /':>13}")
    print(f"{'':<26}{'':>8}{'':>8}{'':>15}{'':>9} |{'this':>9}{'this':>11}{'native':>13}")
    rows = [("qmhost, 1 thread", one, native.get(1)), (f"qmhost, {n} threads", many, native.get(n)),
            ("pandas script, 1 process", peer, None), (f"pandas script, {n} workers", peers, None)]
    if package:
        rows += [("package, 1 thread", package, None), (f"package, {n} threads", packages, None)]
    for name, runs, native_seconds in rows:
        wall = best(runs, "wall")
        ratios = f"{pandas_wall / wall:9.2f}{peers_wall / wall:11.2f}"
        versus = (f"{best(runs, 'load') / native_seconds:13.2f}" if native_seconds else f"{'-':>13}")
        print(f"{name:<26}{wall:8.2f}{best(runs, 'load'):8.2f}{best(runs, 'compute'):15.2f}"
              f"{max(r['peak'] for r in runs) / 1024:9.0f} |{ratios}{versus}")
    print(f"\n{'loader alone':<26}{'1 thread':>27}{f'{n} threads':>27}   (load_root_bench, seconds)")
    print(f"{'':<26}" + f"{'load':>9}{'files':>9}{'parse':>9}" * 2)
    for name, figures in (("native", alone), ("under wine", under_wine)):
        print(f"{name:<26}" + "".join(f"{figures[kind].get(t, float('nan')):9.2f}"
                                      for t in (1, n) for kind in ("load", "files", "parse")))
    print(f"{'':<26}(files: open, read whole and close every input file, nothing parsed;")
    print(f"{'':<26} parse: 400 of the quote files held in memory, parsed)\n")
    if half:
        print(f"{'half the days':<22}load on {n} threads {best(half, 'load'):.2f} s against "
              f"{best(many, 'load'):.2f} s for all days (ratio {best(half, 'load') / best(many, 'load'):.2f})")
    print(f"{'wine start':<22}qmhost --version {cold:.2f} s with no wine server running, "
          f"{warm:.2f} s with the one bin/qmhost keeps (the runs above start with it)")
    print(f"outputs of 1 and {n} threads byte-identical: {'yes' if same else 'NO'}")
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
