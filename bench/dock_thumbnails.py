#!/usr/bin/env python3
"""The dock's strip scrolled through 40 loops with ordinary thumbnails (640x360 JPEGs), this build against
a baseline build in the same run: resident memory after the scroll, time per presented frame and CPU per
presented frame (the application, the X server and xcompmgr), on Qt Quick's software backend and on OpenGL
(Mesa llvmpipe). The two builds take turns, `--rounds` times each; medians are compared. Runs on a private
Xvfb (3840x1080, monitors A and B, B primary) with openbox and xcompmgr started here.

    bench/dock_thumbnails.py --build build --baseline /path/to/baseline/build [--rounds 3] [--seconds 10]

The baseline build needs bench_dock_thumbnails too: copy bench/dock_thumbnails.cpp and its lines in
bench/CMakeLists.txt into the baseline's tree before building it.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

from benchlib import (clean_up_on_signals, cpu_model, read_marks, require_tools, start_two_monitor_desktop, start_xvfb,
                      stop, use_private_home)

BACKENDS = (("software", {"QT_QUICK_BACKEND": "software"}), ("llvmpipe", {"LIBGL_ALWAYS_SOFTWARE": "1"}))
MEMORY_TARGET = 1.0
FRAME_TARGET = 1.05


def run(bench, env, args, watched_helpers):
    process = subprocess.Popen([bench, "--seconds", str(args.seconds)],
                               env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    marks, results, status = read_marks(process, dict(watched_helpers, application=process.pid))
    if status != 0:
        sys.exit(f"{bench} failed")
    (_, cpu_start), (_, cpu_end) = marks["scroll-start"], marks["scroll-end"]
    frames = results["scroll_frames"]
    cpu = {name: 1000 * (cpu_end[name] - cpu_start[name]) / frames for name in cpu_start}
    return {"rss": results["rss_mib"], "peak": results["peak_rss_mib"], "loaded": results["loaded_rss_mib"],
            "frames": frames, "frame_ms": results["scroll_ms_per_frame"], "p95": results["scroll_p95_ms"],
            "cpu": sum(cpu.values()), "cpu_parts": cpu}


def median(runs, key):
    return statistics.median(run[key] for run in runs)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build", help="this build's folder")
    parser.add_argument("--baseline", required=True, help="the baseline build's folder")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", type=int, default=10)
    args = parser.parse_args()
    clean_up_on_signals()

    builds = {"baseline": args.baseline, "this": args.build}
    benches = {name: os.path.join(folder, "bench", "bench_dock_thumbnails") for name, folder in builds.items()}
    for bench in benches.values():
        if not os.access(bench, os.X_OK):
            sys.exit(f"{bench} is missing: build it first")
    require_tools("Xvfb", "xrandr", "openbox", "xcompmgr")

    xvfb, display = start_xvfb("3840x1080")
    helpers = []
    runs = {(backend, name): [] for backend, _ in BACKENDS for name in builds}
    try:
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", DBUS_SESSION_BUS_ADDRESS="disabled:")
        env.pop("QT_QUICK_BACKEND", None)
        helpers = start_two_monitor_desktop(env)
        watched = {"X server": xvfb.pid, "xcompmgr": helpers[1].pid}
        for round_number in range(args.rounds):
            # Take turns, the first one changing each round, so a load that drifts falls on both.
            order = list(builds) if round_number % 2 == 0 else list(reversed(builds))
            for backend, extra in BACKENDS:
                for name in order:
                    with tempfile.TemporaryDirectory() as home:
                        run_env = dict(env, **extra)
                        use_private_home(run_env, home)
                        runs[(backend, name)].append(run(benches[name], run_env, args, watched))
    finally:
        for helper in helpers:
            stop(helper)
        stop(xvfb)

    print(f"Machine: {os.cpu_count()} CPUs, {cpu_model()}, load average {os.getloadavg()[0]:.1f}; "
          f"{args.rounds} rounds, {args.seconds} s of scrolling each; medians")
    print("backend | RSS after scroll MiB: this / baseline | × | peak MiB | ms per presented frame | × "
          "| p95 interval ms | ms CPU per frame | ×")
    for backend, _ in BACKENDS:
        mine, theirs = runs[(backend, "this")], runs[(backend, "baseline")]
        rss = median(mine, "rss") / median(theirs, "rss")
        frame = median(mine, "frame_ms") / median(theirs, "frame_ms")
        cpu = median(mine, "cpu") / median(theirs, "cpu")
        verdict = "met" if rss <= MEMORY_TARGET and frame <= FRAME_TARGET else "missed"
        print(f"{backend} | {median(mine, 'rss'):.1f} / {median(theirs, 'rss'):.1f} | {rss:.3f} "
              f"| {median(mine, 'peak'):.1f} / {median(theirs, 'peak'):.1f} "
              f"| {median(mine, 'frame_ms'):.2f} / {median(theirs, 'frame_ms'):.2f} | {frame:.3f} "
              f"| {median(mine, 'p95'):.1f} / {median(theirs, 'p95'):.1f} "
              f"| {median(mine, 'cpu'):.2f} / {median(theirs, 'cpu'):.2f} | {cpu:.3f} "
              f"| memory ≤ {MEMORY_TARGET}×, frame ≤ {FRAME_TARGET}×: {verdict}")
        for name, these in (("this", mine), ("baseline", theirs)):
            print(f"    {name}: RSS " + ", ".join(f"{r['rss']:.1f}" for r in these)
                  + "; ms per frame " + ", ".join(f"{r['frame_ms']:.2f}" for r in these)
                  + "; frames " + ", ".join(f"{r['frames']:.0f}" for r in these)
                  + "; CPU per frame (application, X server, xcompmgr) "
                  + ", ".join("/".join(f"{v:.2f}" for v in r["cpu_parts"].values()) for r in these))


if __name__ == "__main__":
    main()
