#!/usr/bin/env python3
"""The whole application playing a loop against mpv on the same screen: CPU (with the X server's share),
resident memory, start-up to the first frame, and while paused; per case, rounds alternated.

Each case is a clip and a screen of one or two RandR monitors. Per round and case, in this order:
- floor: `mpv --vo=null` decoding the clip, one process per display;
- mpv: `mpv --vo=x11` in a borderless window covering each display, one process per display;
- Tavro: `tavro` as app_cpu.py starts it (openbox, a private session bus, throwaway HOME), after
  `tavro_seed_assignments <clip>` stored the clip for every display; then the screen saver pauses it.
Each side gets a fresh Xvfb; its CPU over the measured span is added to the side's. Beside the CPU, the
frames each side put on screen per second (perf uprobes on `XShmPutImage` for mpv and `xcb_shm_put_image`
for Tavro, all displays together): a lower cost from frames not shown is no gain. Start-up is from
launch to the first frame on every display: mpv's "first video frame after restart shown", Tavro's
"first frame presented on display N" lines. RSS is the sum of the side's processes at the end of the
span. With `--smaps` the application's resident set is split by mapping at the end of playing.

With `--before <build>` a second build's application runs right after the first in every round, and
both get their rows ("Tavro before", "Tavro").

    bench/app_playback.py --build build [--before ../main/build] [--cases one,two] [--rounds 3]
                          [--seconds 10] [--warmup 5] [--smaps]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

from app_cpu import (FIRST_FRAME_LINE, Phase, ScreenSaverProbe, Session, activate_screen_saver, run,
                     start_application, wait_until)
from benchlib import (ShownFrames, clean_up_on_signals, cpu_model, cpu_seconds, make_clip, memory_mib, require_tools,
                      start_xvfb, stop)

FIRST_MPV_FRAME = "first video frame after restart shown"
TARGET_RSS_RATIO = 1.2  # Tavro with one display against mpv
TARGET_FURTHER_DISPLAY_MIB = 25
TARGET_PAUSED_PERCENT = 0.1
TARGET_STARTUP_RATIO = 1.5

# name: (clip size, frame rate, screen, monitors as (name, x, width, height))
CASES = {
    "one": ("1920x1080", 30, "1920x1080", [("A", 0, 1920, 1080)]),
    "two": ("1920x1080", 30, "3840x1080", [("A", 0, 1920, 1080), ("B", 1920, 1920, 1080)]),
    "upscaled": ("1920x1080", 30, "3840x2160", [("A", 0, 3840, 2160)]),
    "2160p": ("3840x2160", 30, "3840x2160", [("A", 0, 3840, 2160)]),
    "60fps": ("1920x1080", 60, "1920x1080", [("A", 0, 1920, 1080)]),
}
TITLES = {
    "one": "1080p30 on 1920×1080",
    "two": "two 1920×1080 displays, one clip",
    "upscaled": "1080p30 on 3840×2160",
    "2160p": "2160p30 on 3840×2160",
    "60fps": "1080p60 on 1920×1080",
}


class Side:
    """Processes of one side (and its X server) measured over one span: CPU, memory and the frames they
    put on screen (all displays together)."""

    def __init__(self, processes, xvfb, seconds, frames):
        for process in processes:
            if process.poll() is not None:
                raise RuntimeError(f"{process.args[0]} ended early with status {process.returncode}")
        pids = [p.pid for p in processes]
        counting = frames.start(pids, seconds)
        start, start_x, began = sum(map(cpu_seconds, pids)), cpu_seconds(xvfb.pid), time.monotonic()
        time.sleep(seconds)
        elapsed = time.monotonic() - began
        self.fps = frames.finish(counting) / elapsed
        self.cpu = 100 * (sum(map(cpu_seconds, pids)) - start) / elapsed
        self.x = 100 * (cpu_seconds(xvfb.pid) - start_x) / elapsed
        self.total = self.cpu + self.x
        self.rss = sum(memory_mib(pid, "VmRSS") for pid in pids)


def wait_for_lines(paths, line, count, processes, timeout=120):
    """Waits until the files hold `line` `count` times in all; seconds waited."""
    began = time.monotonic()

    def seen():
        found = 0
        for path in paths:
            with open(path, errors="replace") as f:
                found += f.read().count(line)
        return found >= count
    while not seen():
        if any(p.poll() is not None for p in processes) or time.monotonic() - began > timeout:
            raise RuntimeError(f"no '{line}' {count} times")
        time.sleep(0.01)
    return time.monotonic() - began


def mpv_side(scratch, clip, screen, monitors, null_output, args):
    """(Side, seconds to the first frame on every display or None) of mpv."""
    xvfb, display = start_xvfb(screen)
    processes, logs = [], []
    try:
        env = dict(os.environ, DISPLAY=display, HOME=scratch, XDG_RUNTIME_DIR=scratch,
                   DBUS_SESSION_BUS_ADDRESS="disabled:")
        env.pop("WAYLAND_DISPLAY", None)
        began = time.monotonic()
        for name, x, width, height in monitors:
            command = ["mpv", "--no-config", "--no-audio", "--loop-file=inf", "--msg-level=all=warn,cplayer=v"]
            command += ["--vo=null"] if null_output else ["--vo=x11", "--no-border",
                                                          f"--geometry={width}x{height}+{x}+0"]
            logs.append(os.path.join(scratch, f"mpv-{name}-{int(null_output)}.log"))
            with open(logs[-1], "w") as log:
                processes.append(subprocess.Popen(command + [clip], env=env, stdout=log, stderr=subprocess.STDOUT))
        startup = None
        if not null_output:
            wait_for_lines(logs, FIRST_MPV_FRAME, len(monitors), processes)
            startup = time.monotonic() - began
        time.sleep(args.warmup)
        return Side(processes, xvfb, args.seconds, args.frames), startup
    finally:
        for process in processes:
            stop(process)
        stop(xvfb)


def paused_phase(app, env, display, args):
    probe = ScreenSaverProbe(display)
    try:
        activate_screen_saver(env, probe)
        time.sleep(args.settle)
        return Phase("paused", app, args.seconds)
    finally:
        probe.close()


def tavro_side(scratch, build, clip, screen, monitors, args):
    """(Side, seconds to the first frame on every display, paused Phase, smaps split or None) of tavro."""
    session = Session()
    log_path = os.path.join(scratch, "tavro.log")
    started = {}

    def launch(command, env, **kwargs):
        started["at"] = time.monotonic()
        return subprocess.Popen(command, env=env, **kwargs)
    try:
        app, env, display = start_application(
            session, scratch, [os.path.join(build, "tavro")], log_path,
            before_start=lambda env: run([os.path.join(build, "tavro_seed_assignments"), clip], env),
            launch=launch, screen=screen, monitors=monitors)
        xvfb = next(p for p in session.processes if p.args[0] == "Xvfb")
        wait_for_lines([log_path], FIRST_FRAME_LINE, len(monitors), [app])
        startup = time.monotonic() - started["at"]
        time.sleep(args.warmup)
        side = Side([app], xvfb, args.seconds, args.frames)
        split = smaps_split(app.pid) if args.smaps else None
        paused = paused_phase(app, env, display, args)
        return side, startup, paused, split
    except Exception:
        if os.path.exists(log_path):
            with open(log_path, errors="replace") as log:
                sys.stderr.write("tavro's output, last lines:\n" + "".join(log.readlines()[-30:]))
        raise
    finally:
        session.stop_all()


def mapping_group(path, permissions, size_kib):
    if path == "[heap]":
        return "brk heap (main arena)"
    if path.startswith("["):
        return "stacks and kernel"
    if not path:
        if size_kib >= 60 * 1024:
            return "anonymous, arena-sized (thread arenas)"
        return "anonymous, other (mmap'd blocks: frames, images)"
    if path.startswith("/memfd:") or path.startswith("/dev/shm") or path.startswith("/SYSV"):
        return "shared memory (MIT-SHM, memfd)"
    if any(path.endswith(ext) for ext in (".ttf", ".otf", ".ttc", ".pfb")):
        return "fonts"
    if ".so" in path:
        return "libraries, code" if "x" in permissions else "libraries, data"
    if path.endswith("/tavro"):
        return "tavro, code" if "x" in permissions else "tavro, data"
    return "other files"


def smaps_split(pid):
    """{group: resident MiB} of the process's mappings."""
    groups = {}
    header = None
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            fields = line.split()
            if "-" in fields[0] and len(fields) >= 5 and not fields[0].endswith(":"):
                start, end = (int(v, 16) for v in fields[0].split("-"))
                header = (fields[5] if len(fields) > 5 else "", fields[1], (end - start) // 1024)
            elif fields[0] == "Rss:" and header:
                group = mapping_group(*header)
                groups[group] = groups.get(group, 0) + int(fields[1]) / 1024
    return groups


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build", help="the build folder")
    parser.add_argument("--before", help="a second build folder, measured in the same rounds")
    parser.add_argument("--cases", default="one,two", help="comma-separated: " + ", ".join(CASES))
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=10, help="measured span")
    parser.add_argument("--warmup", type=float, default=5, help="after the first frame, before measuring")
    parser.add_argument("--settle", type=float, default=4, help="after the screen saver, before measuring")
    parser.add_argument("--smaps", action="store_true", help="split the application's resident set by mapping")
    args = parser.parse_args()
    clean_up_on_signals()
    cases = args.cases.split(",")
    builds = {"Tavro": args.build}
    if args.before:
        builds = {"Tavro before": args.before, "Tavro": args.build}
    for build in builds.values():
        for program in ("tavro", "tavro_seed_assignments"):
            if not os.access(os.path.join(build, program), os.X_OK):
                sys.exit(f"{build}/{program} is missing: build the project first")
    require_tools("mpv", "Xvfb", "ffmpeg", "xrandr", "openbox", "dbus-daemon", "xset", "perf")
    args.frames = ShownFrames()
    try:
        measure_rounds(args, cases, builds)
    finally:
        args.frames.close()


def measure_rounds(args, cases, builds):
    """Every case per round, floor, mpv and each build in turn; then the report."""
    media = os.path.join(args.build, "bench-media")
    os.makedirs(media, exist_ok=True)
    figures = {case: {"floor": [], "mpv": [], "mpv start": [],
                      "apps": {name: {"side": [], "start": [], "paused": [], "smaps": []} for name in builds}}
               for case in cases}
    loads = []
    with tempfile.TemporaryDirectory() as scratch:
        for round_index in range(args.rounds):
            for case in cases:
                size, rate, screen, monitors = CASES[case]
                clip = make_clip(media, rate, size)
                folder = os.path.join(scratch, f"{case}-{round_index}")
                os.makedirs(folder)
                loads.append(os.getloadavg()[0])
                f = figures[case]
                f["floor"].append(mpv_side(folder, clip, screen, monitors, True, args)[0])
                side, startup = mpv_side(folder, clip, screen, monitors, False, args)
                f["mpv"].append(side)
                f["mpv start"].append(startup)
                print(f"round {round_index + 1} {case}: floor {f['floor'][-1].total:.1f} %, mpv {f['mpv'][-1].total:.1f} %"
                      f" {f['mpv'][-1].fps:.1f} fps {f['mpv'][-1].rss:.0f} MiB {f['mpv start'][-1] * 1000:.0f} ms",
                      flush=True)
                for name, build in builds.items():
                    side, startup, paused, split = tavro_side(os.path.join(folder, name.replace(" ", "-")), build,
                                                              clip, screen, monitors, args)
                    app = f["apps"][name]
                    app["side"].append(side)
                    app["start"].append(startup)
                    app["paused"].append(paused)
                    if split:
                        app["smaps"].append(split)
                    print(f"  {name}: {side.total:.1f} % {side.fps:.1f} fps {side.rss:.0f} MiB {startup * 1000:.0f} ms, paused "
                          f"{paused.precise_percent:.3f} % {paused.wakeups_per_second:.1f}/s", flush=True)
    report(figures, args, loads)


def median(sides, key):
    return statistics.median(getattr(s, key) for s in sides)


def report(figures, args, loads):
    print(f"machine: {os.cpu_count()} CPUs, {cpu_model()}; {args.rounds} rounds alternated, {args.seconds:.0f} s "
          f"measured after {args.warmup:.0f} s; load average {min(loads):.0f}–{max(loads):.0f}; medians; "
          f"CPU in % of one core with the X server's share")
    print("| case | floor | mpv | build | Tavro | Tavro / floor | Tavro / mpv | frames shown per second, mpv / Tavro "
          "| RSS Tavro / mpv | first frame Tavro / mpv | paused, wake-ups/s |")
    print("|---|---:|---:|---|---:|---:|---:|---:|---:|---:|---:|")
    for case, f in figures.items():
        floor, mpv, rss_m = median(f["floor"], "total"), median(f["mpv"], "total"), median(f["mpv"], "rss")
        start_m = statistics.median(f["mpv start"])
        for name, app in f["apps"].items():
            tavro, rss_t = median(app["side"], "total"), median(app["side"], "rss")
            start_t = statistics.median(app["start"])
            paused, wakeups = median(app["paused"], "precise_percent"), median(app["paused"], "wakeups_per_second")
            fps_m, fps_t = median(f["mpv"], "fps"), median(app["side"], "fps")
            print(f"| {TITLES[case]} | {floor:.1f} | {mpv:.1f} | {name} | {tavro:.1f} | {tavro / floor:.2f} "
                  f"| {tavro / mpv:.2f} | {fps_m:.1f} / {fps_t:.1f} ({fps_t / fps_m:.2f}) "
                  f"| {rss_t:.0f} / {rss_m:.0f} MiB ({rss_t / rss_m:.2f}) "
                  f"| {start_t * 1000:.0f} / {start_m * 1000:.0f} ms ({start_t / start_m:.2f}) "
                  f"| {paused:.3f} %, {wakeups:.1f} |")
    for case, f in figures.items():
        for name, app in f["apps"].items():
            threads = {}
            for phase in app["paused"]:
                for thread, _, wakeups in phase.threads:
                    if wakeups:
                        threads.setdefault(thread, []).append(wakeups / phase.elapsed)
            print(f"{name}, threads awake while paused, {case}: " + (", ".join(
                f"{thread} {sum(v) / len(app['paused']):.2f}/s" for thread, v in
                sorted(threads.items(), key=lambda t: -sum(t[1]))[:8]) or "none"))
            if app["smaps"]:
                groups = sorted({g for split in app["smaps"] for g in split})
                print(f"{name}, resident set by mapping, {case} (MiB, median): " + "; ".join(
                    f"{g} {statistics.median(split.get(g, 0) for split in app['smaps']):.0f}" for g in groups))
    if "one" in figures:
        f = figures["one"]
        for name, app in f["apps"].items():
            ratio = median(app["side"], "rss") / median(f["mpv"], "rss")
            print(f"target ({name}): RSS with one display ≤ {TARGET_RSS_RATIO}× mpv — "
                  f"{'met' if ratio <= TARGET_RSS_RATIO else 'MISSED'} ({ratio:.2f}×)")
            ratio = statistics.median(app["start"]) / statistics.median(f["mpv start"])
            print(f"target ({name}): first frame ≤ {TARGET_STARTUP_RATIO}× mpv's — "
                  f"{'met' if ratio <= TARGET_STARTUP_RATIO else 'MISSED'} ({ratio:.2f}×)")
            if "two" in figures:
                further = median(figures["two"]["apps"][name]["side"], "rss") - median(app["side"], "rss")
                print(f"target ({name}): a further display of the same loop ≤ +{TARGET_FURTHER_DISPLAY_MIB} MiB — "
                      f"{'met' if further <= TARGET_FURTHER_DISPLAY_MIB else 'MISSED'} ({further:+.0f} MiB)")
    for name in next(iter(figures.values()))["apps"]:
        worst = max(median(f["apps"][name]["paused"], "precise_percent") for f in figures.values())
        print(f"target ({name}): paused ≤ {TARGET_PAUSED_PERCENT} % of one core — "
              f"{'met' if worst <= TARGET_PAUSED_PERCENT else 'MISSED'} ({worst:.3f} %)")


if __name__ == "__main__":
    main()
