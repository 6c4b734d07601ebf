#!/usr/bin/env python3
"""The whole application playing a loop against mpv on the same screen: CPU (with the X server's share),
resident memory, start-up to the first frame, and while paused; per case, rounds alternated.

Each case is a clip and a screen of one or two RandR monitors. Per round and case, in this order:
- floor: `mpv --vo=null` decoding the clip, one process per display;
- mpv: `mpv --vo=x11` in a borderless window covering each display, one process per display, with
  openbox, on an X server at :1 in a namespace of its own (PrivateXvfb): mpv's X11 output uses MIT-SHM
  only on a display below :10;
- Tavro: `tavro` as app_cpu.py starts it (openbox, a private session bus, throwaway HOME), after
  `tavro_seed_assignments <clip>` stored the clip for every display; then the screen saver pauses it.
Each side gets a fresh Xvfb; its CPU over the measured span is added to the side's. Beside the CPU, the
frames each side put on screen per second (perf uprobes on `XShmPutImage` for mpv and `xcb_shm_put_image`
for Tavro, all displays together): a lower cost from frames not shown is no gain. Puts without shared
memory are counted too, and a side that makes them is refused (no figure from X11's slow path).
Start-up, the same way on both sides, from the program's exec (perf record of the probes, machine-wide,
from just before the launch) to the first put of a video frame on every display: mpv's first
`XShmPutImage` on each window, Tavro's first `xcb_shm_put_image` on each wallpaper window after libmpv
drew its first frame (`mpv_render_context_render` returned; puts before it show the surface colour).
The windows' map requests (`XMapWindow`, `xcb_map_window`) are reported beside it. RSS is the sum of the
side's processes at the end of the span. With `--smaps` the application's resident set is split by
mapping at the end of playing.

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

from app_cpu import (FIRST_FRAME_LINE, Phase, ScreenSaverProbe, Session, activate_screen_saver, add_monitors, run,
                     start_application, start_window_manager)
from benchlib import (PrivateXvfb, ShownFrames, StartupTrace, clean_up_on_signals, cpu_model, cpu_seconds, make_clip,
                      memory_mib, require_shared_memory, require_tools, stop)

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
    put on screen (all displays together). A side that shows pictures (`shows`) must put them from
    shared memory."""

    def __init__(self, name, processes, xvfb_pid, seconds, frames, shows=True):
        for process in processes:
            if process.poll() is not None:
                raise RuntimeError(f"{name} ended early with status {process.returncode}")
        pids = [p.pid for p in processes]
        counting = frames.start(pids, seconds)
        start, start_x, began = sum(map(cpu_seconds, pids)), cpu_seconds(xvfb_pid), time.monotonic()
        time.sleep(seconds)
        elapsed = time.monotonic() - began
        puts = frames.finish(counting)
        if shows:
            require_shared_memory(name, puts)
        self.fps = puts.shared / elapsed
        self.cpu = 100 * (sum(map(cpu_seconds, pids)) - start) / elapsed
        self.x = 100 * (cpu_seconds(xvfb_pid) - start_x) / elapsed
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
    """(Side, (seconds from exec to the first video frame on every display, to their windows' map)) of mpv;
    the floor (`null_output`) has no start-up figures."""
    xvfb = PrivateXvfb(screen, scratch)
    session, processes, logs = Session(), [], []
    trace = StartupTrace(args.frames, scratch)
    try:
        env = dict(os.environ, DISPLAY=xvfb.display, HOME=scratch, XDG_RUNTIME_DIR=scratch,
                   DBUS_SESSION_BUS_ADDRESS="disabled:")
        env.pop("WAYLAND_DISPLAY", None)
        if not null_output:
            add_monitors(env, monitors, xvfb.command)
            start_window_manager(session, env, scratch, xvfb.command)
            trace.start()
        for name, x, width, height in monitors:
            command = ["mpv", "--no-config", "--no-audio", "--loop-file=inf", "--msg-level=all=warn,cplayer=v"]
            command += ["--vo=null"] if null_output else ["--vo=x11", "--no-border",
                                                          f"--geometry={width}x{height}+{x}+0"]
            logs.append(os.path.join(scratch, f"mpv-{name}-{int(null_output)}.log"))
            with open(logs[-1], "w") as log:
                processes.append(xvfb.popen(command + [clip], env, stdout=log, stderr=subprocess.STDOUT))
        if not null_output:
            wait_for_lines(logs, FIRST_MPV_FRAME, len(monitors), processes)
        time.sleep(args.warmup)
        trace.stop()
        side = Side("mpv --vo=null" if null_output else "mpv --vo=x11", processes, xvfb.pid, args.seconds,
                    args.frames, shows=not null_output)
        startup = None if null_output else trace.first_frames([p.pid for p in processes], len(monitors), False)
        return side, startup
    finally:
        trace.close()
        for process in processes:
            stop(process)
        session.stop_all()
        xvfb.stop()


def paused_phase(app, env, display, args):
    probe = ScreenSaverProbe(display)
    try:
        activate_screen_saver(env, probe)
        time.sleep(args.settle)
        return Phase("paused", app, args.seconds)
    finally:
        probe.close()


def tavro_side(scratch, build, clip, screen, monitors, args):
    """(Side, (seconds from exec to the first video frame on every display, to their windows' map), paused
    Phase, smaps split or None) of tavro."""
    session = Session()
    os.makedirs(scratch, exist_ok=True)
    log_path = os.path.join(scratch, "tavro.log")
    trace = StartupTrace(args.frames, scratch)

    def launch(command, env, **kwargs):
        trace.start()
        return subprocess.Popen(command, env=env, **kwargs)
    try:
        app, env, display = start_application(
            session, scratch, [os.path.join(build, "tavro")], log_path,
            before_start=lambda env: run([os.path.join(build, "tavro_seed_assignments"), clip], env),
            launch=launch, screen=screen, monitors=monitors)
        xvfb = next(p for p in session.processes if p.args[0] == "Xvfb")
        wait_for_lines([log_path], FIRST_FRAME_LINE, len(monitors), [app])
        time.sleep(args.warmup)
        trace.stop()
        side = Side("tavro", [app], xvfb.pid, args.seconds, args.frames)
        startup = trace.first_frames([app.pid], len(monitors), True)
        split = smaps_split(app.pid) if args.smaps else None
        paused = paused_phase(app, env, display, args)
        return side, startup, paused, split
    except Exception:
        if os.path.exists(log_path):
            with open(log_path, errors="replace") as log:
                sys.stderr.write("tavro's output, last lines:\n" + "".join(log.readlines()[-30:]))
        raise
    finally:
        trace.close()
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
                      f" {f['mpv'][-1].fps:.1f} fps {f['mpv'][-1].rss:.0f} MiB, {startup_text(startup)}", flush=True)
                for name, build in builds.items():
                    side, startup, paused, split = tavro_side(os.path.join(folder, name.replace(" ", "-")), build,
                                                              clip, screen, monitors, args)
                    app = f["apps"][name]
                    app["side"].append(side)
                    app["start"].append(startup)
                    app["paused"].append(paused)
                    if split:
                        app["smaps"].append(split)
                    print(f"  {name}: {side.total:.1f} % {side.fps:.1f} fps {side.rss:.0f} MiB, {startup_text(startup)}, "
                          f"paused {paused.precise_percent:.3f} % {paused.wakeups_per_second:.1f}/s", flush=True)
    report(figures, args, loads)


def startup_text(startup):
    frame, mapped = startup
    return f"first video frame {frame * 1000:.0f} ms, map {'—' if mapped is None else f'{mapped * 1000:.0f} ms'}"


def median(sides, key):
    return statistics.median(getattr(s, key) for s in sides)


def startup_median(startups, index):
    """Median ms of the first video frame (0) or of the map (1); None when a map was not seen."""
    values = [startup[index] for startup in startups]
    return None if None in values else 1000 * statistics.median(values)


def ratio_text(tavro, mpv):
    if tavro is None or mpv is None:
        return "—"
    return f"{tavro:.0f} / {mpv:.0f} ms ({tavro / mpv:.2f})"


def report(figures, args, loads):
    print(f"machine: {os.cpu_count()} CPUs, {cpu_model()}; {args.rounds} rounds alternated, {args.seconds:.0f} s "
          f"measured after {args.warmup:.0f} s; load average {min(loads):.0f}–{max(loads):.0f}; medians; "
          f"CPU in % of one core with the X server's share; first video frame and window map from exec")
    print("| case | floor | mpv | build | Tavro | Tavro / floor | Tavro / mpv | frames shown per second, mpv / Tavro "
          "| RSS Tavro / mpv | first video frame Tavro / mpv | window map Tavro / mpv | paused, wake-ups/s |")
    print("|---|---:|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|")
    for case, f in figures.items():
        floor, mpv, rss_m = median(f["floor"], "total"), median(f["mpv"], "total"), median(f["mpv"], "rss")
        for name, app in f["apps"].items():
            tavro, rss_t = median(app["side"], "total"), median(app["side"], "rss")
            paused, wakeups = median(app["paused"], "precise_percent"), median(app["paused"], "wakeups_per_second")
            fps_m, fps_t = median(f["mpv"], "fps"), median(app["side"], "fps")
            print(f"| {TITLES[case]} | {floor:.1f} | {mpv:.1f} | {name} | {tavro:.1f} | {tavro / floor:.2f} "
                  f"| {tavro / mpv:.2f} | {fps_m:.1f} / {fps_t:.1f} ({fps_t / fps_m:.2f}) "
                  f"| {rss_t:.0f} / {rss_m:.0f} MiB ({rss_t / rss_m:.2f}) "
                  f"| {ratio_text(startup_median(app['start'], 0), startup_median(f['mpv start'], 0))} "
                  f"| {ratio_text(startup_median(app['start'], 1), startup_median(f['mpv start'], 1))} "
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
            ratio = startup_median(app["start"], 0) / startup_median(f["mpv start"], 0)
            print(f"target ({name}): first video frame ≤ {TARGET_STARTUP_RATIO}× mpv's — "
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
