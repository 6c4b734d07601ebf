#!/usr/bin/env python3
"""The live adjusted preview on a private Xvfb with openbox and xcompmgr started here: bench_live_preview's
"solaris" and Original phases (alternating, one run) with the CPU of the application, the X server and
xcompmgr per phase, and its strength drags. Target: app + X + xcompmgr on "solaris" at most 1.2 times
Original; the longest main-thread event of a drag at most 16 ms of CPU.

    bench/live_preview.py --build build [--phases 3] [--seconds 8] [--drags 3]
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

from benchlib import (clean_up_on_signals, cpu_model, cpu_seconds, require_tools, start_xvfb, stop,
                      use_private_home)

TARGET_RATIO = 1.2


def make_clip(folder):
    clip = os.path.join(folder, "clip720.mp4")
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc2=size=1280x720:rate=30", "-t", "3", "-c:v", "libx264", "-pix_fmt", "yuv420p", clip],
                   check=True)
    return clip


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build", help="the build folder")
    parser.add_argument("--phases", type=int, default=3)
    parser.add_argument("--seconds", type=int, default=8)
    parser.add_argument("--drags", type=int, default=3)
    args = parser.parse_args()
    clean_up_on_signals()

    bench = os.path.join(args.build, "bench", "bench_live_preview")
    if not os.access(bench, os.X_OK):
        sys.exit(f"{bench} is missing: build it first")
    require_tools("Xvfb", "openbox", "xcompmgr", "ffmpeg")

    load_before = os.getloadavg()
    xvfb, display = start_xvfb("1920x1080")
    helpers = []
    lines = []
    try:
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", DBUS_SESSION_BUS_ADDRESS="disabled:")
        env.pop("QT_QUICK_BACKEND", None)
        helpers.append(subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        helpers.append(subprocess.Popen(["xcompmgr"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        time.sleep(1)
        with tempfile.TemporaryDirectory() as home:
            use_private_home(env, home)
            clip = make_clip(home)
            process = subprocess.Popen([bench, "--phases", str(args.phases), "--seconds", str(args.seconds),
                                        "--drags", str(args.drags), clip],
                                       env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            watched = {"application": process.pid, "X server": xvfb.pid, "xcompmgr": helpers[1].pid}
            marks = {}
            for line in process.stdout:
                words = line.split()
                if words[:1] == ["MARK"]:
                    marks[words[1]] = (time.monotonic(), {name: cpu_seconds(pid) for name, pid in watched.items()})
                elif words[:1] != ["RESULT"]:
                    lines.append(line.rstrip())
            if process.wait() != 0:
                sys.exit("bench_live_preview failed")
    finally:
        for helper in helpers:
            stop(helper)
        stop(xvfb)
    load_after = os.getloadavg()

    print(f"Machine: {os.cpu_count()} CPUs, {cpu_model()}; load average {load_before[0]:.1f} before, "
          f"{load_after[0]:.1f} after; {args.seconds} s per phase")
    print("phase | app + X + xcompmgr CPU | app, X server, xcompmgr")
    sums = {"solaris": 0.0, "original": 0.0}
    for phase in range(1, args.phases + 1):
        for look in ("solaris", "original"):
            (start_wall, start_cpu), (end_wall, end_cpu) = marks[f"{look}-{phase}-start"], marks[f"{look}-{phase}-end"]
            shares = {name: 100 * (end_cpu[name] - start_cpu[name]) / (end_wall - start_wall) for name in start_cpu}
            total = sum(shares.values())
            sums[look] += total
            parts = ", ".join(f"{value:.1f} %" for value in shares.values())
            print(f"{look} {phase} | {total:.1f} % | {parts}")
    if args.phases:
        print(f"mean: solaris {sums['solaris'] / args.phases:.1f} %, original {sums['original'] / args.phases:.1f} %, "
              f"ratio {sums['solaris'] / sums['original']:.2f} (target ≤ {TARGET_RATIO})")
    print("bench_live_preview said:")
    for line in lines:
        print("  " + line)


if __name__ == "__main__":
    main()
