"""The module's speed against tarvel-orbit's, on this machine as loaded now.

    PYTHONPATH=build/python python3 python/bench_module.py [--jobs 8] [--repeats 9]

Times, alternating them, `tarvel.orbit` of 10^6 bounces against the tool writing the same rows
to /dev/null (with its default jobs, which format the rows in parallel), and `tarvel.stats` of
1,200 orbits against `tarvel-orbit --stats` with the same jobs, and prints each median, their
ratio and the load averages before and after. The tool's times include starting its process.
"""

from __future__ import annotations

import argparse
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
# This folder's tarvel/ holds the package's sources without the extension: the built package
# (PYTHONPATH) or the installed one is the one to time.
sys.path = [p for p in sys.path if pathlib.Path(p or ".").resolve() != ROOT / "python"]

import numpy as np  # noqa: E402

import tarvel  # noqa: E402


def seconds(run) -> float:
    start = time.perf_counter()
    run()
    return time.perf_counter() - start


def compare(name: str, module_run, tool_run, repeats: int) -> None:
    module_run()  # the first call builds the tables and warms the caches
    tool_run()
    module_times, tool_times = [], []
    for _ in range(repeats):
        module_times.append(seconds(module_run))
        tool_times.append(seconds(tool_run))
    module, tool = statistics.median(module_times), statistics.median(tool_times)
    print(f"{name}: module {module * 1e3:.1f} ms, tool {tool * 1e3:.1f} ms, "
          f"module / tool {module / tool:.3f} (medians of {repeats})")


def run_tool(args: list[str]) -> None:
    subprocess.run(args, stdout=subprocess.DEVNULL, check=True)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tool", default=str(ROOT / "build" / "tools" / "orbit" / "tarvel-orbit"))
    parser.add_argument("--table", default="Stadium")
    parser.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1),
                        help="the worker threads of the summaries, the module's and the tool's")
    parser.add_argument("--bounces", type=int, default=100_000,
                        help="the bounces of each of the 1,200 summarised orbits")
    parser.add_argument("--lyapunov", action="store_true", help="the summaries' exponent too")
    parser.add_argument("--repeats", type=int, default=9)
    args = parser.parse_args()

    print("load averages before:", " ".join(f"{v:.2f}" for v in os.getloadavg()),
          f"({os.cpu_count()} processors)")
    table = tarvel.Table.builtin(args.table)
    state = (0.0, 0.0, 0.1, 0.03)
    state_arg = ",".join(repr(v) for v in state)
    compare(
        "orbit, 10^6 bounces",
        lambda: tarvel.orbit(table, state, 1_000_000),
        lambda: run_tool([args.tool, "--table", args.table, "--state", state_arg,
                          "--bounces", "1000000"]),
        args.repeats,
    )

    rng = np.random.default_rng(1)
    starts = np.column_stack((rng.uniform(-0.2, 0.2, (1200, 2)),
                              rng.uniform(-1.0, 1.0, (1200, 2))))
    with tempfile.NamedTemporaryFile("w", suffix=".csv") as states:
        states.write("".join(",".join(repr(float(v)) for v in s) + "\n" for s in starts))
        states.flush()
        extra = ["--lyapunov"] if args.lyapunov else []
        compare(
            f"stats, 1,200 orbits of {args.bounces} bounces, {args.jobs} jobs"
            + (", with the exponent" if args.lyapunov else ""),
            lambda: tarvel.stats(table, starts, args.bounces, lyapunov=args.lyapunov,
                                 jobs=args.jobs),
            lambda: run_tool([args.tool, "--table", args.table, "--states", states.name,
                              "--bounces", str(args.bounces), "--stats", "--jobs",
                              str(args.jobs), *extra]),
            args.repeats,
        )
    print("load averages after:", " ".join(f"{v:.2f}" for v in os.getloadavg()))


if __name__ == "__main__":
    main()
