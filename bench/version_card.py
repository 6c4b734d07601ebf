#!/usr/bin/env python3
"""The saved-version card counting its render up live: CPU of the GUI and scene-graph threads, the X
server and xcompmgr with the card open on a version whose graded render of a 10 s 1080p clip runs,
above the same with the card open on a ready version, in alternating spans (one pair per render).
Runs on a private Xvfb (3840x1080, monitors A and B, B primary) with openbox and xcompmgr started
here; the benchmark and its render threads are pinned to the reserved cores, the X server and
xcompmgr to the others. The render threads' own time is not counted; each render's time is reported.

    bench/version_card.py --build build [--runs 5] [--seconds 8] [--reserved 4-7]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

from benchlib import (clean_up_on_signals, cpu_model, cpu_seconds, make_clip, require_tools, start_two_monitor_desktop,
                      start_xvfb, stop, thread_samples, use_private_home)

TARGET_PERCENT = 1.0  # rendering card above ready card, % of one core


def cores(text):
    first, _, last = text.partition("-")
    return set(range(int(first), int(last or first) + 1))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build", help="the build folder")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--seconds", type=int, default=8)
    parser.add_argument("--reserved", default=f"{os.cpu_count() // 2}-{os.cpu_count() - 1}",
                        help="the cores of the benchmark and its renders")
    args = parser.parse_args()
    clean_up_on_signals()

    bench = os.path.join(args.build, "bench", "bench_version_card")
    if not os.access(bench, os.X_OK):
        sys.exit(f"{bench} is missing: build the project first")
    require_tools("Xvfb", "ffmpeg", "xrandr", "openbox", "xcompmgr", "taskset")
    media = os.path.join(args.build, "bench-media")
    os.makedirs(media, exist_ok=True)
    clip = make_clip(media)
    reserved = cores(args.reserved)
    others = set(range(os.cpu_count())) - reserved

    xvfb, display = start_xvfb("3840x1080")
    helpers = []
    try:
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", DBUS_SESSION_BUS_ADDRESS="disabled:",
                   QT_QUICK_BACKEND="software")
        env.pop("WAYLAND_DISPLAY", None)
        helpers = start_two_monitor_desktop(env)
        for pid in (xvfb.pid, helpers[1].pid):
            os.sched_setaffinity(pid, others)
        with tempfile.TemporaryDirectory() as home:
            use_private_home(env, home)
            process = subprocess.Popen(["taskset", "-c", args.reserved, bench, clip, "--runs", str(args.runs),
                                        "--seconds", str(args.seconds)], env=env, stdout=subprocess.PIPE,
                                       stderr=subprocess.DEVNULL, text=True)
            outside = {"X server": xvfb.pid, "xcompmgr": helpers[1].pid}
            marks, results = {}, {}
            for line in process.stdout:
                words = line.split()
                if words[:1] == ["MARK"]:
                    marks[words[1]] = (os.times().elapsed, {name: cpu_seconds(pid) for name, pid in outside.items()},
                                       thread_samples(process.pid))
                elif words[:1] == ["RESULT"]:
                    results[words[1]] = float(words[2])
            if process.wait() != 0:
                sys.exit("bench_version_card failed")
    finally:
        for helper in helpers:
            stop(helper)
        stop(xvfb)

    def span(name):
        """% of one core per counted part over the span: the GUI thread, the scene-graph threads, X, xcompmgr."""
        (t0, outside0, threads0), (t1, outside1, threads1) = marks[f"{name}-start"], marks[f"{name}-end"]
        parts = {name: 100 * (outside1[name] - outside0[name]) / (t1 - t0) for name in outside0}
        gui, scene_graph = 0.0, 0.0
        for tid, (thread, run_ns, _) in threads1.items():
            used = (run_ns - threads0.get(tid, (thread, 0, 0))[1]) / 1e9
            if thread.startswith("bench_version"):
                gui += used
            elif thread.startswith("QSGRender"):
                scene_graph += used
        parts["GUI thread"] = 100 * gui / (t1 - t0)
        parts["scene-graph threads"] = 100 * scene_graph / (t1 - t0)
        return parts

    print(f"Machine: {os.cpu_count()} CPUs, {cpu_model()}; reserved cores {args.reserved}")
    print(f"clip: 1920x1080, 30 fps, H.264, 10 s, graded (solaris, strength 1); {args.seconds} s per span")
    print("run | rendering card | ready card | difference | GUI rendering/ready | X rendering/ready | "
          "xcompmgr rendering/ready | render s | span within render")
    differences = []
    for run in range(1, args.runs + 1):
        rendering, ready = span(f"rendering-{run}"), span(f"ready-{run}")
        difference = sum(rendering.values()) - sum(ready.values())
        differences.append(difference)
        print(f"{run} | {sum(rendering.values()):.2f} | {sum(ready.values()):.2f} | {difference:+.2f} | "
              f"{rendering['GUI thread']:.2f}/{ready['GUI thread']:.2f} | "
              f"{rendering['X server']:.2f}/{ready['X server']:.2f} | "
              f"{rendering['xcompmgr']:.2f}/{ready['xcompmgr']:.2f} | "
              f"{results[f'render-{run}-seconds']:.1f} | {'yes' if results[f'rendering-{run}-whole'] else 'no'}")
    median = statistics.median(differences)
    print(f"median difference: {median:+.2f} % of a core (target ≤ {TARGET_PERCENT}); "
          f"median render: {statistics.median(results[f'render-{run}-seconds'] for run in range(1, args.runs + 1)):.1f} s")


if __name__ == "__main__":
    main()
