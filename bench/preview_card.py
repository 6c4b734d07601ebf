#!/usr/bin/env python3
"""The cards playing their 1080p30 previews: CPU of the application, the X server and xcompmgr per frame
the preview panel presented, for a catalog loop's card playing its preview over http against an
imported copy of the same clip playing from its file, in the same run (two rounds, in turn); the catalog
card above nothing selected against bench_wallpaper_player of the clip at the card's size (880x495); and
with the preview panel ordered out. Runs on a private Xvfb (3840x1080, monitors A and B, B primary) with
openbox and xcompmgr started here; the preview is served over loopback http by this script (its own CPU
stands for the network and is not counted).

    bench/preview_card.py --build build [--seconds 20] [--warmup 3]
"""
import argparse
import http.server
import os
import subprocess
import sys
import tempfile
import threading
import time

from benchlib import (clean_up_on_signals, cpu_model, cpu_seconds, make_clip, require_tools, start_two_monitor_desktop,
                      start_xvfb, stop, thread_samples, use_private_home)

TARGET_RATIO = 1.3  # the card's preview against the bare player at the card's size
TARGET_PER_FRAME = 1.1  # CPU per presented frame, the catalog card over http against the imported file's card
TARGET_OUT_PERCENT = 0.5  # ordered out, above nothing selected


def serve(path):
    """An http server on 127.0.0.1 for the one file, with byte ranges (the player seeks); (server, url)."""
    with open(path, "rb") as f:
        body = f.read()

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            start, end = 0, len(body) - 1
            ranged = self.headers.get("Range", "").startswith("bytes=")
            if ranged:
                first, _, last = self.headers["Range"][6:].partition("-")
                start = int(first or 0)
                end = min(int(last), end) if last else end
            self.send_response(206 if ranged else 200)
            self.send_header("Content-Type", "video/mp4")
            self.send_header("Accept-Ranges", "bytes")
            self.send_header("Content-Length", str(end - start + 1))
            if ranged:
                self.send_header("Content-Range", f"bytes {start}-{end}/{len(body)}")
            self.end_headers()
            try:
                self.wfile.write(body[start:end + 1])
            except (BrokenPipeError, ConnectionResetError):
                pass

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f"http://127.0.0.1:{server.server_address[1]}/preview.mp4"


def faststart_copy(clip):
    """The clip with its index first, as a web preview is served."""
    target = clip.replace(".mp4", "-faststart.mp4")
    if not os.path.exists(target):
        subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", clip, "-c", "copy",
                        "-movflags", "+faststart", target], check=True)
    return target


def sample(watched):
    return time.monotonic(), {name: cpu_seconds(pid) for name, pid in watched.items()}


def percent(start, end):
    (t0, cpu0), (t1, cpu1) = start, end
    return {name: 100 * (cpu1[name] - cpu0[name]) / (t1 - t0) for name in cpu0}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build", help="the build folder")
    parser.add_argument("--seconds", type=int, default=20)
    parser.add_argument("--warmup", type=float, default=3)
    args = parser.parse_args()
    clean_up_on_signals()

    bench = os.path.join(args.build, "bench", "bench_preview_card")
    player = os.path.join(args.build, "bench", "bench_wallpaper_player")
    for program in (bench, player):
        if not os.access(program, os.X_OK):
            sys.exit(f"{program} is missing: build the project first")
    require_tools("Xvfb", "ffmpeg", "xrandr", "openbox", "xcompmgr")
    media = os.path.join(args.build, "bench-media")
    os.makedirs(media, exist_ok=True)
    clip = make_clip(media)
    preview = faststart_copy(clip)
    server, url = serve(preview)

    xvfb, display = start_xvfb("3840x1080")
    helpers = []
    try:
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", DBUS_SESSION_BUS_ADDRESS="disabled:",
                   QT_QUICK_BACKEND="software")
        env.pop("WAYLAND_DISPLAY", None)
        helpers = start_two_monitor_desktop(env)
        with tempfile.TemporaryDirectory() as home:
            use_private_home(env, home)
            process = subprocess.Popen([bench, clip, url, "--seconds", str(args.seconds)], env=env,
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            watched = {"application": process.pid, "X server": xvfb.pid, "xcompmgr": helpers[1].pid}
            marks, results, threads = {}, {}, {}
            spans = ["nothing", "catalog-1", "imported-1", "catalog-2", "imported-2", "out"]
            for line in process.stdout:
                words = line.split()
                if words[:1] == ["MARK"]:
                    marks[words[1]] = sample(watched)
                    threads[words[1]] = thread_samples(process.pid)
                elif words[:1] == ["RESULT"]:
                    results[words[1]] = float(words[2])
            if process.wait() != 0:
                sys.exit("bench_preview_card failed")

            # The baseline: the bare player at the card's size, above the X server and xcompmgr idle.
            quiet = {"X server": xvfb.pid, "xcompmgr": helpers[1].pid}
            idle_start = sample(quiet)
            time.sleep(args.seconds)
            idle = percent(idle_start, sample(quiet))
            process = subprocess.Popen([player, "--seconds", str(args.warmup + args.seconds + 5), "--size", "880x495",
                                        clip], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                time.sleep(args.warmup)
                if process.poll() is not None:
                    sys.exit("bench_wallpaper_player ended early")
                watched = dict(quiet, application=process.pid)
                start = sample(watched)
                time.sleep(args.seconds)
                bare = percent(start, sample(watched))
            finally:
                stop(process)
    finally:
        for helper in helpers:
            stop(helper)
        stop(xvfb)
        server.shutdown()

    cpu = {span: percent(marks[f"{span}-start"], marks[f"{span}-end"]) for span in spans}
    nothing, playing, out = cpu["nothing"], cpu["catalog-1"], cpu["out"]
    print(f"Machine: {os.cpu_count()} CPUs, {cpu_model()}; compositing manager running: {bool(results['compositing'])}")
    print(f"clip: 1920x1080, 30 fps, H.264, 10 s loop, served over loopback http; {args.seconds} s per span")
    print("CPU, % of one core | " + " | ".join(spans) + " | bare player 880x495 | X, xcompmgr idle")
    for name in nothing:
        print(f"{name} | " + " | ".join(f"{cpu[span][name]:.2f}" for span in spans) + f" | {bare[name]:.2f} | "
              f"{idle.get(name, 0):.2f}")
    print("frames presented | " + " | ".join(f"{results[f'frames-{span}']:.0f}" for span in spans))

    # CPU per presented frame, in ms of one core: app + X + xcompmgr, nothing selected taken away.
    def per_frame(span):
        frames = results[f"frames-{span}"]
        above = sum(cpu[span].values()) - sum(nothing.values())
        return 10 * above * args.seconds / frames if frames else float("inf")
    for round in (1, 2):
        catalog, imported = per_frame(f"catalog-{round}"), per_frame(f"imported-{round}")
        print(f"round {round}: CPU per presented frame, catalog over http {catalog:.2f} ms, imported file {imported:.2f} ms; "
              f"ratio {catalog / imported:.2f} (target ≤ {TARGET_PER_FRAME})")
    card = sum(playing.values()) - sum(nothing.values())
    baseline = sum(bare.values()) - sum(idle.values())
    ordered_out = sum(out.values()) - sum(nothing.values())
    print(f"card playing above nothing selected: {card:.2f}; bare player above idle: {baseline:.2f}; "
          f"ratio {card / baseline:.2f} (target ≤ {TARGET_RATIO})")
    # Where the application's time goes, by thread name.
    def busiest_threads(span):
        (t0, _), (t1, _) = marks[f"{span}-start"], marks[f"{span}-end"]
        by_name = {}
        for tid, (name, run_ns, _) in threads[f"{span}-end"].items():
            before = threads[f"{span}-start"].get(tid, (name, 0, 0))[1]
            by_name[name] = by_name.get(name, 0) + (run_ns - before) / 1e9
        top = sorted(by_name.items(), key=lambda item: -item[1])[:6]
        return ", ".join(f"{name} {100 * cpu / (t1 - t0):.2f}" for name, cpu in top)

    print(f"catalog card playing, application threads: {busiest_threads('catalog-1')}")
    print(f"imported card playing, application threads: {busiest_threads('imported-1')}")
    print(f"ordered out, application threads: {busiest_threads('out')}")
    print(f"ordered out above nothing selected: {ordered_out:+.2f} % of a core (target ≤ {TARGET_OUT_PERCENT})")


if __name__ == "__main__":
    main()
