"""The Python module's costs, measured and shown, not judged: a sweep of 10^5 launches from Python
against the command's sweep of the same grid to /dev/null (whole processes under /usr/bin/time,
on one core and on two), and the cost of one call of summary beyond its work (timeit).

Usage: python3 bench/python.py COMMAND MODULE_DIR [--smoke] [--runs N]
  COMMAND     the built trajectory command
  MODULE_DIR  the folder of the built module (build/bench/python/module)
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import timeit


def timed(words, env=None):
    """Runs the words with standard output to /dev/null; returns wall s, CPU s and peak KiB."""
    with tempfile.NamedTemporaryFile("r") as report:
        subprocess.run(["/usr/bin/time", "-o", report.name, "-f", "%e %U %S %M", *words], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        wall, user, system, peak = report.read().split()[-4:]
    return float(wall), float(user) + float(system), int(peak)


def median_run(words, runs, env=None):
    """The median wall and CPU time of the runs, and the largest peak memory."""
    results = [timed(words, env) for _ in range(runs)]
    return (statistics.median(r[0] for r in results), statistics.median(r[1] for r in results),
            max(r[2] for r in results))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("command")
    parser.add_argument("module_dir")
    parser.add_argument("--smoke", action="store_true")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    env = dict(os.environ, PYTHONPATH=args.module_dir)
    sys.path.insert(0, args.module_dir)
    import trajectory

    # 100 speeds by 1000 angles (10 by 100 in a smoke run), the three models: the same grid both
    # ways, the command's angles FROM + i·BY and NumPy's i·BY alike to a rounding.
    speeds, angles = (100, 1000) if not args.smoke else (10, 100)
    by = 90 / angles
    runs = args.runs if not args.smoke else 1
    launches = speeds * angles
    grid = f"speed=numpy.arange(1, {speeds + 1}), angle=numpy.arange(1, {angles + 1}) * {by!r}, step=0.01, mass=1"
    print(f"== a sweep of {launches} launches, 3 models, step 0.01 s: whole processes, median of {runs}")
    print(f"{'':28} {'jobs':>4} {'wall s':>8} {'cpu s':>8} {'peak MiB':>9} {'rows/s':>10}")
    start = f"import numpy, trajectory"
    bare = median_run([sys.executable, "-c", start], runs, env)
    print(f"{'python3: import alone':28} {'-':>4} {bare[0]:8.3f} {bare[1]:8.3f} {bare[2] / 1024:9.1f} {'-':>10}")
    for jobs in (1, 2):
        command = median_run([args.command, "sweep", f"1:{speeds}:1", f"{by!r}:90:{by!r}", "0.01", "1", "--format",
                              "csv", "--quiet", "--jobs", str(jobs)], runs)
        module = median_run([sys.executable, "-c", f"{start}; trajectory.sweep({grid}, jobs={jobs})"], runs, env)
        for name, (wall, cpu, peak) in (("trajectory sweep > /dev/null", command), ("python3: trajectory.sweep", module)):
            print(f"{name:28} {jobs:>4} {wall:8.3f} {cpu:8.3f} {peak / 1024:9.1f} {3 * launches / wall:10.0f}")
        print(f"{'':28} {'':>4} module / command, wall: {module[0] / command[0]:.3f}; beside the import: "
              f"{(module[0] - bare[0]) / command[0]:.3f}")

    # One call of summary: a launch that does not fly asks next to no work, so its time is the call's
    # own (the words checked, the arrays made); a flight of 29 points and one of some 29,000 give the
    # work per point, and the call's cost beside it by the straight line through them.
    number = 2000 if not args.smoke else 20
    repeat = 7 if not args.smoke else 2

    def best_of(stmt):
        return min(timeit.repeat(stmt, globals={"trajectory": trajectory}, number=number, repeat=repeat)) / number * 1e6

    no_flight = best_of("trajectory.summary(0, 45, 0.1, 1, model='quadratic', jobs=1)")
    short = best_of("trajectory.summary(20, 45, 0.1, 1, model='quadratic', jobs=1)")
    long = best_of("trajectory.summary(20, 45, 0.0001, 1, model='quadratic', jobs=1)") if not args.smoke else short
    points = [int(trajectory.summary(20, 45, st, 1, model="quadratic")["points"][0]) for st in (0.1, 0.0001)]
    per_point = (long - short) / (points[1] - points[0]) if long != short else 0.0
    print()
    print(f"== one call of summary, one model (best of {repeat} x {number}, timeit)")
    print(f"no flight (next to no work):  {no_flight:8.2f} us")
    print(f"{points[0]:6d} points:                {short:8.2f} us")
    if not args.smoke:
        print(f"{points[1]:6d} points:                {long:8.2f} us")
        print(f"the work: {per_point * 1e3:.2f} ns a point; the call beside it: {short - per_point * points[0]:.2f} us")


if __name__ == "__main__":
    main()
