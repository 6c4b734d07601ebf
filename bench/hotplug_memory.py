#!/usr/bin/env python3
"""Resident memory of the whole application across hot-plugs of a display.

Runs `tavro <clip>` as app_cpu.py does (private Xvfb split into RandR monitors A and B, openbox, a
private session bus, throwaway HOME) and unplugs and re-plugs monitor B `--cycles` times
(`xrandr --delmonitor B`, then `--setmonitor B ...`). After each re-plug it waits `--settle` seconds
and reads the resident set; it reports the set after the first, fifth, tenth ... and last re-plug.

    bench/hotplug_memory.py --build build [--cycles 100] [--settle 1.0] [--warmup 5]
"""
import argparse
import os
import sys
import tempfile
import time

from app_cpu import Session, run, start_application
from benchlib import clean_up_on_signals, cpu_model, make_clip, memory_mib, require_tools

TARGET_RATIO = 1.15  # the set after the last re-plug against the set after the fifth


def replug_b(env, settle):
    run(["xrandr", "--delmonitor", "B"], env)
    time.sleep(settle)
    run(["xrandr", "--setmonitor", "B", "1920/508x1080/286+1920+0", "none"], env)
    time.sleep(settle)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build", help="the build folder")
    parser.add_argument("--cycles", type=int, default=100)
    parser.add_argument("--settle", type=float, default=1.0, help="after each unplug and each re-plug")
    parser.add_argument("--warmup", type=float, default=5)
    args = parser.parse_args()
    clean_up_on_signals()

    tavro = os.path.join(args.build, "tavro")
    if not os.access(tavro, os.X_OK):
        sys.exit(f"{tavro} is missing: build the project first")
    require_tools("Xvfb", "ffmpeg", "xrandr", "openbox", "dbus-daemon")
    media = os.path.join(args.build, "bench-media")
    os.makedirs(media, exist_ok=True)
    clip = make_clip(media)

    rss = []  # after each re-plug, MiB
    session = Session()
    with tempfile.TemporaryDirectory() as scratch:
        log_path = os.path.join(scratch, "tavro.log")
        try:
            app, env, _ = start_application(session, scratch, [tavro, clip], log_path)
            time.sleep(args.warmup)
            start_rss = memory_mib(app.pid, "VmRSS")
            for _ in range(args.cycles):
                replug_b(env, args.settle)
                if app.poll() is not None:
                    raise RuntimeError(f"tavro ended early with status {app.returncode}")
                rss.append(memory_mib(app.pid, "VmRSS"))
        except Exception:
            if os.path.exists(log_path):
                with open(log_path) as log:
                    sys.stderr.write("tavro's output, last lines:\n" + "".join(log.readlines()[-30:]))
            raise
        finally:
            session.stop_all()

    print(f"machine: {os.cpu_count()} CPUs, {cpu_model()}")
    print(f"{args.cycles} re-plugs of monitor B, {args.settle:.1f} s settle after each unplug and re-plug")
    print(f"resident set before the first unplug: {start_rss:.0f} MiB")
    print(f"{'after re-plug':>14} {'RSS MiB':>8}")
    for cycle in sorted({1, 2, 3, 5, 10, 20, 50, args.cycles}):
        if cycle <= len(rss):
            print(f"{cycle:>14} {rss[cycle - 1]:8.0f}")
    if len(rss) >= 5:
        ratio = rss[-1] / rss[4]
        verdict = "met" if ratio <= TARGET_RATIO else "NOT met"
        print(f"last / fifth: {ratio:.3f} (target ≤ {TARGET_RATIO}: {verdict})")


if __name__ == "__main__":
    main()
