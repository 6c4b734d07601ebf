#!/usr/bin/env python3
"""The dock's magnifying strip at the left edge over 40 loops, on Qt Quick's software backend and on
OpenGL (Mesa llvmpipe), in the same run: a pointer sweep against the same sweep with the widths held
at 230, and a glide held on a chevron against the earlier plain ListView (bench/StandInDockRoot.qml)
scrolled at the glide's speed. For each: CPU per presented frame of the application, the X server and
xcompmgr, and the 95th percentile of the frame interval. Runs on a private Xvfb (3840x1080, monitors
A and B, B primary) with openbox and xcompmgr started here.

    bench/dock_strip.py --build build [--seconds 10]
"""
import argparse
import os
import subprocess
import sys
import tempfile

from benchlib import (clean_up_on_signals, cpu_model, read_marks, require_tools, start_two_monitor_desktop, start_xvfb,
                      stop, use_private_home)

BACKENDS = (("software", {"QT_QUICK_BACKEND": "software"}), ("llvmpipe", {"LIBGL_ALWAYS_SOFTWARE": "1"}))
PAIRS = (("sweep", "sweep-fixed"), ("glide", "plain"))
TARGET = 1.2


def run(bench, env, args, watched_helpers):
    stand_in = os.path.join(os.path.dirname(os.path.abspath(__file__)), "StandInDockRoot.qml")
    process = subprocess.Popen([bench, stand_in, "--seconds", str(args.seconds)],
                               env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    marks, results, status = read_marks(process, dict(watched_helpers, application=process.pid))
    if status != 0:
        sys.exit("bench_dock_strip failed")

    def cost(span):
        (start, cpu_start), (end, cpu_end) = marks[f"{span}-start"], marks[f"{span}-end"]
        seconds = end - start
        cpu_ms = {name: 1000 * (cpu_end[name] - cpu_start[name]) for name in cpu_start}
        return {"frames": results[f"{span}_frames"], "p95": results[f"{span}_p95_ms"], "seconds": seconds,
                "cpu_ms": cpu_ms, "total_ms": sum(cpu_ms.values())}

    return results, {span: cost(span) for pair in PAIRS for span in pair}


def ratio_line(backend, case, baseline, spans):
    mine, theirs = spans[case], spans[baseline]
    per_second = [span["total_ms"] / span["seconds"] / 10 for span in (mine, theirs)]
    line = (f"{backend} | {case} / {baseline} | {mine['frames']:.0f} / {theirs['frames']:.0f} "
            f"| {per_second[0]:.1f} / {per_second[1]:.1f} % of a core")
    if mine["frames"] and theirs["frames"]:
        per_frame = [span["total_ms"] / span["frames"] for span in (mine, theirs)]
        cpu, p95 = per_frame[0] / per_frame[1], mine["p95"] / theirs["p95"]
        verdict = "met" if cpu <= TARGET and p95 <= TARGET else "missed"
        line += (f" | {per_frame[0]:.2f} / {per_frame[1]:.2f} ms CPU per frame: × {cpu:.2f} "
                 f"| p95 interval {mine['p95']:.1f} / {theirs['p95']:.1f} ms: × {p95:.2f} | ≤ {TARGET}: {verdict}")
    else:
        # The baseline presented no frame: nothing changed on screen. Compare CPU over the same span.
        cpu = per_second[0] / per_second[1] if per_second[1] else float("inf")
        line += (f" | CPU per second × {cpu:.2f} (no frames to compare per frame) "
                 f"| p95 interval {mine['p95']:.1f} ms | ≤ {TARGET}: {'met' if cpu <= TARGET else 'missed'}")
    print(line)
    for name in mine["cpu_ms"]:
        print(f"    {name}: {mine['cpu_ms'][name] / mine['seconds'] / 10:.2f} / "
              f"{theirs['cpu_ms'][name] / theirs['seconds'] / 10:.2f} % of a core")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build", help="the build folder")
    parser.add_argument("--seconds", type=int, default=10)
    args = parser.parse_args()
    clean_up_on_signals()

    bench = os.path.join(args.build, "bench", "bench_dock_strip")
    if not os.access(bench, os.X_OK):
        sys.exit(f"{bench} is missing: build the project first")
    require_tools("Xvfb", "xrandr", "openbox", "xcompmgr")

    xvfb, display = start_xvfb("3840x1080")
    helpers = []
    runs = {}
    try:
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", DBUS_SESSION_BUS_ADDRESS="disabled:")
        env.pop("QT_QUICK_BACKEND", None)
        helpers = start_two_monitor_desktop(env)
        watched = {"X server": xvfb.pid, "xcompmgr": helpers[1].pid}
        with tempfile.TemporaryDirectory() as home:
            use_private_home(env, home)
            for backend, extra in BACKENDS:
                runs[backend] = run(bench, dict(env, **extra), args, watched)
    finally:
        for helper in helpers:
            stop(helper)
        stop(xvfb)

    print(f"Machine: {os.cpu_count()} CPUs, {cpu_model()}, load average {os.getloadavg()[0]:.1f}; "
          f"{args.seconds} s a case")
    print("backend | case / baseline | frames | CPU (application, X server, xcompmgr) | per frame | p95 frame interval")
    for backend, (results, spans) in runs.items():
        for case, baseline in PAIRS:
            ratio_line(backend, case, baseline, spans)
        print(f"    glide's mean speed {results['glide_speed']:.0f} px/s; {results['tiles']:.0f} tiles")


if __name__ == "__main__":
    main()
