#!/usr/bin/env python3
"""Where the frames of a 2160p30 wallpaper go: every stage of the frame path timed with perf uprobes,
beside the CPU of each thread, and mpv --vo=x11 on the same screen for reference.

    bench/frame_path.py --build build [--clip-size 3840x2160] [--seconds 10] [--warmup 6] [--rounds 2]

Tavro's side is bench_wallpaper_player on the software Quick backend, on an Xvfb started at the
display's size. Per frame it counts and times (uprobes, on every thread of the player):
- drawn by mpv: mpv_render_context_render, entry to return (scale and convert into 32-bit pixels);
- painted: QBackingStore::beginPaint (which waits for the X server to finish reading the shared
  image of the last put) to QBackingStore::endPaint (the scene graph's copy into that image);
- put: xcb_shm_put_image (the window's frame handed to the X server).
mpv's side: its frame-drop-count, decoder-frame-drop-count and vo-delayed-frame-count over the span
(through its IPC socket) and its XShmPutImage calls. A frame missing between two puts shows as a
gap of two frame times or more; the stage whose count first falls short of the clip's rate is where
frames go. CPU per thread: perf samples at 499 Hz of the player and of its X server.
"""
import argparse
import collections
import json
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import time

from benchlib import (PrivateXvfb, ShownFrames, clean_up_on_signals, cpu_model, cpu_seconds, library_path, make_clip,
                      require_shared_memory, require_tools, stop)

# (probe name, library, symbol, on return)
PROBES = [
    ("mpvdraw", "libmpv.so.2", "mpv_render_context_render", False),
    ("mpvdrawn", "libmpv.so.2", "mpv_render_context_render", True),
    ("paintbegin", "libQt6Gui.so.6", "_ZN13QBackingStore10beginPaintERK7QRegion", False),
    ("paintready", "libQt6Gui.so.6", "_ZN13QBackingStore10beginPaintERK7QRegion", True),
    ("painted", "libQt6Gui.so.6", "_ZN13QBackingStore8endPaintEv", False),
    ("put", "libxcb-shm.so.0", "xcb_shm_put_image", False),
]


def symbol_address(path, symbol):
    listing = subprocess.run(["nm", "-D", "--defined-only", path], capture_output=True, text=True, check=True).stdout
    for line in listing.splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[2].split("@")[0] == symbol:
            return fields[0]
    raise SystemExit(f"{symbol} not in {path}")


class StageProbes:
    """The uprobes above, in a group of this run's own; removed at close()."""

    def __init__(self):
        self.group = f"framepath{os.getpid()}"
        for name, library, symbol, on_return in PROBES:
            path = library_path(library)
            # C++ names are given by address: perf probe looks them up demangled.
            where = f"0x{symbol_address(path, symbol).lstrip('0')}"
            probe_def = f"{self.group}:{name}={where}" + ("%return" if on_return else "")
            subprocess.run(["perf", "probe", "-q", "-x", path, "-a", probe_def], check=True, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)

    def events(self):
        # perf probe names a return probe's event with a suffix
        return ",".join(f"{self.group}:{name}" + ("__return" if on_return else "") for name, _, _, on_return in PROBES)

    def close(self):
        subprocess.run(["perf", "probe", "-q", "-d", f"{self.group}:*"], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)


def stage_of(command, dso, process_name):
    """What a CPU sample was spent on, by its thread and shared object."""
    if command == "Xvfb":
        return "X server: its put (copy out of the shared image), kernel"
    gui = process_name.startswith(command) or command.startswith(process_name[:15])
    if "libavcodec" in dso or "libx264" in dso:
        return "decode (libavcodec)"
    if "libswscale" in dso or "libzimg" in dso:
        return "mpv's software render: scale, convert (libswscale)" + (" on the GUI thread" if gui else "")
    if "libmpv" in dso or "libavformat" in dso or "libavutil" in dso:
        return "mpv core, demuxer"
    if gui and ("libc" in dso or "libQt6" in dso):
        return "GUI thread: scene graph paint, copy into the window's image (Qt, libc)"
    if gui and "kernel" in dso:
        return "GUI thread: kernel (page faults, X connection)"
    if gui:
        return "GUI thread: other"
    if command.startswith("Thread (pooled"):
        return "render thread: libc, kernel, ours"
    if "kernel" in dso:
        return "other threads: kernel"
    return "other threads: " + (dso.rsplit("/", 1)[-1] or "?")


def busy(spans, seconds):
    """(ms per second spent, longest ms, spans over 33 ms per second) of a stage's spans."""
    return (sum(spans) / seconds, max(spans, default=0), sum(1 for span in spans if span > 1000 / 30) / seconds)


def percentile(values, share):
    if not values:
        return float("nan")
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))]


def tavro_side(bench, clip, size, args, probes, scratch):
    xvfb = PrivateXvfb(size, scratch)
    env = dict(os.environ, HOME=scratch, QT_QPA_PLATFORM="xcb", QT_QUICK_BACKEND="software",
               DBUS_SESSION_BUS_ADDRESS="disabled:")
    player = xvfb.popen([bench, "--seconds", str(args.warmup + args.seconds + 10), "--size", size, clip],
                        env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    data = os.path.join(scratch, "perf.data")
    try:
        time.sleep(args.warmup)
        if player.poll() is not None:
            raise RuntimeError("bench_wallpaper_player ended early")
        subprocess.run(["perf", "record", "-q", "-o", data, "-e", "cpu-clock", "-F", "499", "-e", probes.events(),
                        "-p", f"{player.pid},{xvfb.pid}", "--", "sleep", str(args.seconds)], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    finally:
        stop(player)
        xvfb.stop()
    script = subprocess.run(["perf", "script", "-i", data, "-F", "comm,tid,time,event,ip,dso,trace"],
                            capture_output=True, text=True).stdout
    if args.keep_trace:
        with open(args.keep_trace, "w") as trace:
            trace.write(script)
    return analyse(script, os.path.basename(bench), args)


def analyse(script, process_name, args):
    events = collections.defaultdict(list)  # name: [(time, tid, extra)]
    cpu = collections.Counter()
    for line in script.splitlines():
        try:
            # "comm tid time: event: ..." — comm may hold spaces
            before_event, _, tail = line.partition(": ")
            words = before_event.split()
            stamp = float(words[-1])
            tid = words[-2]
            command = " ".join(words[:-2])
            event, _, detail = tail.partition(": ")
            event = event.strip()
        except (ValueError, IndexError):
            continue
        if event.startswith("cpu-clock"):
            dso = detail.strip().split("(")[-1].rstrip(")") if "(" in detail else detail
            cpu[stage_of(command, dso, process_name)] += 1
            continue
        name = event.split(":")[-1].removesuffix("__return")
        events[name].append((stamp, tid, detail))
    seconds = args.seconds

    def rate(name, keep=lambda event: True):
        return sum(1 for event in events[name] if keep(event)) / seconds
    durations = {}
    for start, end in (("mpvdraw", "mpvdrawn"), ("paintbegin", "paintready"), ("paintready", "painted")):
        pending, spans = {}, []
        merged = sorted([(s, t, 0) for s, t, _ in events[start]] + [(s, t, 1) for s, t, _ in events[end]])
        for stamp, tid, kind in merged:
            if kind == 0:
                pending[tid] = stamp
            elif tid in pending:
                spans.append(1000 * (stamp - pending.pop(tid)))
        durations[(start, end)] = spans
    puts = sorted(s for s, _, _ in events["put"])
    period = 1 / args.fps
    gaps = [b - a for a, b in zip(puts, puts[1:])]
    missing = sum(max(0, round(gap / period) - 1) for gap in gaps)
    samples = sum(cpu.values())
    return {
        "drawn": rate("mpvdrawn"),
        "painted": rate("painted"),
        "put": len(puts) / seconds,
        "missing between puts": missing / seconds,
        "late puts (gap ≥ 1.5 frames)": sum(1 for gap in gaps if gap >= 1.5 * period) / seconds,
        "mpv draw": busy(durations[("mpvdraw", "mpvdrawn")], seconds),
        "wait for X": busy(durations[("paintbegin", "paintready")], seconds),
        "paint": busy(durations[("paintready", "painted")], seconds),
        "cpu": {group: 100 * count / 499 / seconds for group, count in cpu.items()},
        "cpu total": 100 * samples / 499 / seconds,
    }


def mpv_side(clip, size, args, frames, scratch):
    xvfb = PrivateXvfb(size, scratch)
    sock = os.path.join(scratch, "mpv.sock")
    width, height = size.split("x")
    env = dict(os.environ, HOME=scratch)
    mpv = xvfb.popen(["mpv", "--no-config", "--no-audio", "--loop-file=inf", "--really-quiet", "--vo=x11",
                      "--no-border", f"--geometry={width}x{height}+0+0", f"--input-ipc-server={sock}", clip],
                     env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    names = ["frame-drop-count", "decoder-frame-drop-count", "vo-delayed-frame-count"]
    try:
        deadline = time.monotonic() + 60
        while not os.path.exists(sock) and time.monotonic() < deadline:
            time.sleep(0.1)
        time.sleep(args.warmup)
        # mpv's counters start again at every pass of the loop: summed over samples twice a second
        totals = dict.fromkeys(names, 0)
        last = {name: ask(sock, name) or 0 for name in names}
        counting = frames.start([mpv.pid], args.seconds)
        began = time.monotonic()
        cpu_before = cpu_seconds(mpv.pid) + cpu_seconds(xvfb.pid)
        while counting.poll() is None:
            time.sleep(0.5)
            for name in names:
                now = ask(sock, name) or 0
                totals[name] += now - last[name] if now >= last[name] else now
                last[name] = now
        puts = frames.finish(counting)
        elapsed = time.monotonic() - began
        cpu = cpu_seconds(mpv.pid) + cpu_seconds(xvfb.pid) - cpu_before
    finally:
        stop(mpv)
        xvfb.stop()
    require_shared_memory("mpv --vo=x11", puts)
    result = {name: totals[name] / elapsed for name in names}
    result["put"] = puts.shared / elapsed
    result["cpu"] = 100 * cpu / elapsed
    return result


def ask(sock, name):
    connection = socket.socket(socket.AF_UNIX)
    connection.connect(sock)
    connection.sendall(json.dumps({"command": ["get_property", name]}).encode() + b"\n")
    data = b""
    while not data.endswith(b"\n"):
        data += connection.recv(4096)
    connection.close()
    for line in data.splitlines():
        reply = json.loads(line)
        if "error" in reply:
            return reply.get("data")
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build")
    parser.add_argument("--against", help="another build folder, alternated with this one")
    parser.add_argument("--clip-size", default="3840x2160", help="the clip's and the display's size")
    parser.add_argument("--fps", type=int, default=30)
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--warmup", type=float, default=6)
    parser.add_argument("--rounds", type=int, default=2)
    parser.add_argument("--keep-trace", help="a file to keep the last side's perf script in")
    args = parser.parse_args()
    clean_up_on_signals()
    require_tools("perf", "Xvfb", "ffmpeg", "mpv", "nm")
    builds = [("this", os.path.join(args.build, "bench", "bench_wallpaper_player"))]
    if args.against:
        builds.append(("against", os.path.join(args.against, "bench", "bench_wallpaper_player")))
    for _, bench in builds:
        if not os.access(bench, os.X_OK):
            sys.exit(f"{bench} is missing: build the project first")
    clip = make_clip(os.path.join(args.build, "bench-media"), args.fps, args.clip_size)
    probes, frames = StageProbes(), ShownFrames()
    results = collections.defaultdict(list)
    loads = []
    try:
        with tempfile.TemporaryDirectory() as scratch:
            for round_index in range(args.rounds):
                loads.append(os.getloadavg()[0])
                results["mpv"].append(mpv_side(clip, args.clip_size, args, frames, scratch))
                print(f"round {round_index + 1} mpv: {results['mpv'][-1]}", flush=True)
                for label, bench in builds:
                    results[label].append(tavro_side(bench, clip, args.clip_size, args, probes, scratch))
                    print(f"round {round_index + 1} {label}: {results[label][-1]}", flush=True)
    finally:
        probes.close()
        frames.close()
    report(results, builds, args, loads)


def report(results, builds, args, loads):
    print(f"machine: {os.cpu_count()} CPUs, {cpu_model()}; load average (1 min) {min(loads):.0f}–{max(loads):.0f}; "
          f"{args.rounds} rounds, {args.seconds:.0f} s after {args.warmup:.0f} s; {args.clip_size} {args.fps} fps clip "
          f"on a screen of its size; per second, mean of the rounds")
    mean = lambda rows, key: statistics.mean(row[key] for row in rows)
    mpv = results["mpv"]
    print(f"mpv --vo=x11: CPU with its X server {mean(mpv, 'cpu'):.1f} %, put {mean(mpv, 'put'):.1f}/s, frame-drop-count {mean(mpv, 'frame-drop-count'):.2f}/s, "
          f"decoder-frame-drop-count {mean(mpv, 'decoder-frame-drop-count'):.2f}/s, "
          f"vo-delayed-frame-count {mean(mpv, 'vo-delayed-frame-count'):.2f}/s")
    for label, _ in builds:
        rows = results[label]
        print(f"{label}: drawn by mpv {mean(rows, 'drawn'):.1f}/s, "
              f"painted {mean(rows, 'painted'):.1f}/s, put {mean(rows, 'put'):.1f}/s; missing between puts "
              f"{mean(rows, 'missing between puts'):.2f}/s")
        for key in ("mpv draw", "wait for X", "paint"):
            print(f"  {key}: ms per second, longest ms, spans over a frame time per second: " + "; ".join(
                f"{row[key][0]:.0f}, {row[key][1]:.0f}, {row[key][2]:.2f}" for row in rows))
        groups = sorted({group for row in rows for group in row["cpu"]})
        for group in groups:
            print(f"  CPU {group}: {statistics.mean(row['cpu'].get(group, 0) for row in rows):.1f} %")
        print(f"  CPU total (player + X server): {mean(rows, 'cpu total'):.1f} %")


if __name__ == "__main__":
    main()
