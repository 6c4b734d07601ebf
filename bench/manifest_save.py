#!/usr/bin/env python3
"""The cache manifest's save after one play, against the same program built from an earlier tree.

  bench/manifest_save.py --build build --baseline-build ../before/build [--entries 2000] [--saves 20] [--rounds 20]

Runs `bench_manifest_save` of each build in turn, --rounds times (which goes first alternates), each
saving a manifest of --entries entries --saves times into a fresh folder on the disk of the build
(not a tmpfs: the write path's fsync is part of the cost). Figures: the median of each build's
per-round medians, and their ratio; the
same for the saving thread's CPU time (the encoding and the system calls, without the wait for the
disk). Many short rounds: on a shared machine the disk's speed moves within seconds. bench/README.md says how to build the baseline.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

TARGET_RATIO = 1.05


def run_once(program, folder, entries, saves):
    output = subprocess.run([program, folder, str(entries), str(saves)], check=True, capture_output=True,
                            text=True).stdout.split()
    figures = dict(zip(output[::2], output[1::2]))
    if int(figures["entries"]) != entries:
        raise RuntimeError(f"{program} saved {figures['entries']} entries, not {entries}")
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build")
    parser.add_argument("--baseline-build", required=True, help="the earlier tree's build folder")
    parser.add_argument("--entries", type=int, default=2000)
    parser.add_argument("--saves", type=int, default=20)
    parser.add_argument("--rounds", type=int, default=20)
    args = parser.parse_args()
    programs = {"baseline": os.path.join(args.baseline_build, "bench", "bench_manifest_save"),
                "this tree": os.path.join(args.build, "bench", "bench_manifest_save")}
    for program in programs.values():
        if not os.access(program, os.X_OK):
            sys.exit(f"{program} is missing: build it first (bench/README.md)")

    medians = {name: [] for name in programs}
    slowest = {name: [] for name in programs}
    cpu = {name: [] for name in programs}
    size = None
    with tempfile.TemporaryDirectory(dir=args.build) as scratch:
        for round_ in range(args.rounds):
            order = list(programs.items()) if round_ % 2 == 0 else list(reversed(programs.items()))
            for name, program in order:
                figures = run_once(program, os.path.join(scratch, f"{round_}-{name}"), args.entries, args.saves)
                medians[name].append(float(figures["median_ms"]))
                slowest[name].append(float(figures["p90_ms"]))
                cpu[name].append(float(figures["cpu_median_ms"]))
                size = int(figures["bytes"])
            print(f"round {round_ + 1}: " + ", ".join(f"{name} {medians[name][-1]:.3f} ms" for name in programs)
                  + f", ratio {medians['this tree'][-1] / medians['baseline'][-1]:.3f}")

    print(f"{args.entries} entries, {size} bytes, {args.saves} saves a round, {args.rounds} rounds; "
          f"load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} CPUs")
    for name in programs:
        print(f"{name}: median save {statistics.median(medians[name]):.3f} ms "
              f"(rounds {min(medians[name]):.3f}–{max(medians[name]):.3f}), "
              f"90th percentile {statistics.median(slowest[name]):.3f} ms, "
              f"CPU of the saving thread {statistics.median(cpu[name]):.3f} ms")
    ratio = statistics.median(medians["this tree"]) / statistics.median(medians["baseline"])
    cpu_ratio = statistics.median(cpu["this tree"]) / statistics.median(cpu["baseline"])
    print(f"target: save ≤ {TARGET_RATIO}× the baseline — {'met' if ratio <= TARGET_RATIO else 'MISSED'} ({ratio:.3f}×; "
          f"CPU {cpu_ratio:.3f}×)")


if __name__ == "__main__":
    main()
