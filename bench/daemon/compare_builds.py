#!/usr/bin/env python3
"""Runs the daemon benchmark of several source trees in turn and prints the median of each figure.

    bench/daemon/compare_builds.py [--rounds N] [--filter REGEX] TREE [TREE ...]

Each TREE is a checkout built with the default preset (build/default/bench/daemon/daemon_bench).
The programs run alternately, ROUNDS times, so that the load of a shared machine falls on all of
them alike; a single run moves by a third on a busy virtual machine, medians of five do not.
"""

import argparse
import re
import statistics
import subprocess
import sys

RATIO = re.compile(r"^\s+(.*?)\s{2,}([\d.]+)\s*/\s*([\d.]+)\s*=\s*([\d.]+)x")
CPU = re.compile(r"^\s+(daemon CPU per [^:]*):\s*([-\d.]+) us")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--filter", default="BM_Edit|BM_Throughput|BM_Boot")
    parser.add_argument("trees", nargs="+")
    args = parser.parse_args()

    figures = {tree: {} for tree in args.trees}
    for _ in range(args.rounds):
        for tree in args.trees:
            program = tree.rstrip("/") + "/build/default/bench/daemon/daemon_bench"
            run = subprocess.run([program, "--benchmark_filter=" + args.filter],
                                 capture_output=True, text=True)
            if run.returncode != 0:
                sys.exit("%s failed:\n%s" % (program, run.stderr[-2000:]))
            for line in run.stdout.splitlines():
                match = RATIO.match(line)
                if match:
                    figures[tree].setdefault(match.group(1), []).append(
                        tuple(float(match.group(i)) for i in (2, 3, 4)))
                    continue
                match = CPU.match(line)
                if match:
                    figures[tree].setdefault(match.group(1), []).append(
                        (float(match.group(2)), None, None))

    for tree in args.trees:
        print(tree)
        for name, samples in figures[tree].items():
            measured = statistics.median(s[0] for s in samples)
            if measured < 0:
                continue  # not run with this filter
            if samples[0][1] is None:
                print("  %-48s %9.1f us" % (name, measured))
                continue
            baseline = statistics.median(s[1] for s in samples)
            ratios = [s[2] for s in samples]
            print("  %-48s %9.2f / %9.2f   ratio %.2f (runs %.2f-%.2f)" %
                  (name, measured, baseline, statistics.median(ratios), min(ratios), max(ratios)))


if __name__ == "__main__":
    main()
