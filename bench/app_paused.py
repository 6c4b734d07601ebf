#!/usr/bin/env python3
"""What the application costs while the screen saver pauses every display, with one and with two displays.

Runs `tavro` as app_cpu.py does (private Xvfb split into RandR monitors of 1920x1080, openbox, a private
session bus, the clip stored for every display by `tavro_seed_assignments`), lets it play for --warmup
seconds, turns the X server's screen saver on, waits --settle seconds and measures --seconds. Display sleep
is heard from the screen saver's notification: nothing polls it.

CPU is the scheduler's per-thread figure (schedstat, finer than clock ticks) of the whole process; wake-ups
are the context switches of each thread; the GUI thread is the process's first thread. The threads that
woke are listed with their counts, so a timer that runs while paused shows by name.
Targets: ≤ 0.1 % of one core for the whole process; ≤ 0.2 wake-ups a second on the GUI thread.

    bench/app_paused.py --build build [--seconds 60] [--warmup 8] [--settle 5] [--displays 1 2]
"""
import argparse
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from app_cpu import ScreenSaverProbe, Session, activate_screen_saver, start_application, run  # noqa: E402
from benchlib import clean_up_on_signals, cpu_model, make_clip, require_tools, thread_samples  # noqa: E402

TARGET_PERCENT = 0.1
TARGET_GUI_WAKEUPS = 0.2
LAYOUTS = {1: ("1920x1080", [("A", 0)]), 2: ("3840x1080", [("A", 0), ("B", 1920)])}


def measure_paused(session, scratch, tavro, seed, clip, displays, args):
    """(CPU % of one core, GUI thread wake-ups/s, [(thread, wake-ups/s, CPU ms)]) while paused."""
    screen, monitors = LAYOUTS[displays]
    log_path = os.path.join(scratch, "tavro.log")
    app, env, display = start_application(session, scratch, [tavro], log_path,
                                          before_start=lambda env: run([seed, clip], env),
                                          screen=screen, monitors=monitors)
    probe = ScreenSaverProbe(display)
    try:
        time.sleep(args.warmup)
        activate_screen_saver(env, probe)
        time.sleep(args.settle)
        if app.poll() is not None:
            raise RuntimeError(f"tavro ended early with status {app.returncode}")
        before, start = thread_samples(app.pid), time.monotonic()
        time.sleep(args.seconds)
        after, elapsed = thread_samples(app.pid), time.monotonic() - start
        if not probe.is_on():
            raise RuntimeError("the screen saver turned off while measured")
    finally:
        probe.close()
        session.stop_all()
    threads, run_ns, gui_wakeups = [], 0, 0
    for tid, (name, ns, switches) in after.items():
        _, ns_before, switches_before = before.get(tid, (name, 0, 0))
        run_ns += ns - ns_before
        woke = switches - switches_before
        if tid == app.pid:
            gui_wakeups = woke
        if woke:
            threads.append((("GUI " if tid == app.pid else "") + name, woke / elapsed, (ns - ns_before) / 1e6))
    threads.sort(key=lambda t: t[1], reverse=True)
    return 100 * run_ns / 1e9 / elapsed, gui_wakeups / elapsed, threads


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build", help="the build folder")
    parser.add_argument("--seconds", type=float, default=60, help="measured span while paused")
    parser.add_argument("--warmup", type=float, default=8, help="playing, before the screen saver")
    parser.add_argument("--settle", type=float, default=5, help="paused, before measuring")
    parser.add_argument("--displays", type=int, nargs="+", default=[1, 2], choices=sorted(LAYOUTS))
    args = parser.parse_args()
    clean_up_on_signals()
    tavro = os.path.join(args.build, "tavro")
    seed = os.path.join(args.build, "tavro_seed_assignments")
    for program in (tavro, seed):
        if not os.access(program, os.X_OK):
            sys.exit(f"{program} is missing: build the project first")
    require_tools("Xvfb", "ffmpeg", "xrandr", "openbox", "dbus-daemon", "xset")
    media = os.path.join(args.build, "bench-media")
    os.makedirs(media, exist_ok=True)
    clip = make_clip(media)

    print(f"machine: {os.cpu_count()} CPUs, {cpu_model()}, load {os.getloadavg()[0]:.1f}")
    print(f"clip: 1920x1080, 30 fps, H.264; paused by the screen saver, {args.seconds:.0f} s measured "
          f"after {args.settle:.0f} s")
    verdicts = []
    session = Session()
    for displays in args.displays:
        with tempfile.TemporaryDirectory() as scratch:
            percent, gui, threads = measure_paused(session, scratch, tavro, seed, clip, displays, args)
        print(f"{displays} display(s): {percent:.3f} % of one core, GUI thread {gui:.3f} wake-ups/s")
        print("  threads that woke: " + (", ".join(f"{name} {rate:.2f}/s {ms:.1f} ms" for name, rate, ms in threads)
                                         or "none"))
        verdicts.append(percent <= TARGET_PERCENT and gui <= TARGET_GUI_WAKEUPS)
    print(f"target: paused ≤ {TARGET_PERCENT} % of one core and ≤ {TARGET_GUI_WAKEUPS} GUI wake-ups/s — "
          + ("met" if all(verdicts) else "MISSED"))


if __name__ == "__main__":
    main()
