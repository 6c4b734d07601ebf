#!/usr/bin/env python3
"""What the tray menu's performance monitor costs: started against stopped, stopped against idle.

  bench/perf_monitor.py --build build [--seconds 60] [--runs 1]

bench_perf_monitor runs, in one process on an idle Qt event loop, three phases of --seconds each:
nothing (the baseline), the monitor started over the real /proc and sysfs sampler, and the same
monitor stopped. CPU is getrusage of the whole process over each phase.
Targets: started − stopped ≤ 0.002 of a core; stopped − idle ≤ 0.0005 of a core; no sample and
no open file left once stopped.
"""
import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib  # noqa: E402

STARTED_TARGET = 0.002
STOPPED_TARGET = 0.0005


def measure(helper, seconds):
    words = subprocess.run([helper, str(seconds)], check=True, capture_output=True, text=True).stdout.split()
    values = dict(zip(words[0::2], words[1::2]))
    return {
        "idle": float(values["idle"]) / seconds,
        "started": float(values["started"]) / seconds,
        "stopped": float(values["stopped"]) / seconds,
        "samples started": int(values["samples-started"]),
        "samples stopped": int(values["samples-stopped"]),
        "descriptors": (int(words[-2]), int(words[-1])),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build")
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--runs", type=int, default=1)
    args = parser.parse_args()
    helper = os.path.join(args.build, "bench", "bench_perf_monitor")
    if not os.access(helper, os.X_OK):
        raise SystemExit(f"{helper} is missing: cmake --build {args.build} --target bench_perf_monitor")
    print(f"Machine: {os.cpu_count()} CPUs, {benchlib.cpu_model()}; load average {os.getloadavg()[0]:.1f} at start")
    print("| run | idle (core) | started (core) | stopped (core) | started − stopped | stopped − idle "
          "| samples started / stopped | open files before / after |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|")
    missed = False
    for run in range(1, args.runs + 1):
        r = measure(helper, args.seconds)
        monitoring = r["started"] - r["stopped"]
        leftover = r["stopped"] - r["idle"]
        print(f"| {run} | {r['idle']:.6f} | {r['started']:.6f} | {r['stopped']:.6f} | {monitoring:.6f} | "
              f"{leftover:+.6f} | {r['samples started']} / {r['samples stopped']} | "
              f"{r['descriptors'][0]} / {r['descriptors'][1]} |")
        missed |= (monitoring > STARTED_TARGET or leftover > STOPPED_TARGET or r["samples stopped"] != 0
                   or r["descriptors"][0] != r["descriptors"][1])
    print(f"Targets: started − stopped ≤ {STARTED_TARGET} of a core, stopped − idle ≤ {STOPPED_TARGET}, "
          f"nothing sampled or left open once stopped: {'not met' if missed else 'met'}")
    print(f"Load average {os.getloadavg()[0]:.1f} at the end")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
