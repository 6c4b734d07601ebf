#!/usr/bin/env python3
"""Saving a graded version, and loading many stored ones, each against its target.

  bench/edit_save.py --build build [--runs 5] [--count 50]

Save: save → ready of a 10 s 1080p30 version graded with "solaris" at 0.5 (registered with a
loopback stand-in of the cloud functions, source already in the cache, rendered, copied into
the store, still made) against ColorGrader::grade alone on the same clip, alternating within one
process; ratio of the medians, target ≤ 1.10.
Load: --count versions whose videos are stored but whose stills are missing, loaded at sign-in;
the longest the main thread stays unresponsive (gap between ticks of a 1 ms timer, less the 1 ms)
until every still is made, target ≤ 16 ms. On a busy machine that gap also holds the time the
thread waited for a CPU, so the longest CPU time of one event the main thread dispatched is
shown beside it: the work of the main thread itself.
"""
import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib  # noqa: E402


def make_clip(folder, name, size, seconds):
    path = os.path.join(folder, name)
    if not os.path.exists(path):
        subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        f"testsrc2=size={size}:rate=30", "-t", str(seconds), "-c:v", "libx264", "-preset", "medium",
                        "-pix_fmt", "yuv420p", path], check=True)
    return path


def run(command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout.split()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--count", type=int, default=50)
    args = parser.parse_args()
    benchlib.require_tools("ffmpeg")
    helper = os.path.join(args.build, "bench", "bench_edit_save")
    folder = os.path.join(args.build, "bench-media")
    os.makedirs(folder, exist_ok=True)
    print(f"Machine: {os.cpu_count()} CPUs, {benchlib.cpu_model()}; load average {os.getloadavg()[0]:.1f} at start")

    clip = make_clip(folder, "bench-1080p30-h264-10s-testsrc2.mp4", "1920x1080", 10)
    saved = run([helper, "save", clip, str(args.runs)])
    save_s, grade_s = float(saved[1]), float(saved[3])
    ratio = save_s / grade_s
    print(f"save → ready {save_s:.2f} s, grade alone {grade_s:.2f} s: {ratio:.2f}× (target ≤ 1.10: "
          f"{'met' if ratio <= 1.10 else 'not met'})")

    short = make_clip(folder, "bench-1080p30-h264-2s-testsrc2.mp4", "1920x1080", 2)
    loaded = run([helper, "load", short, str(args.count)])
    stall, total, event_cpu = float(loaded[1]), float(loaded[3]), float(loaded[5])
    print(f"{args.count} stored versions loaded, stills made in {total:.1f} s: longest main-thread stall "
          f"{stall:.1f} ms (target ≤ 16: {'met' if stall <= 16 else 'not met'}); longest event's own CPU "
          f"{event_cpu:.1f} ms")
    print(f"Load average {os.getloadavg()[0]:.1f} at the end")


if __name__ == "__main__":
    main()
