#!/usr/bin/env python3
"""Export time of the two renderers against the ffmpeg command line doing the same work.

ColorGrader::grade against `ffmpeg` with the same decode, the same filters (scale to gbrp16le,
lut3d with the same .cube table, scale back to yuv420p10le) and the same encode (libx265 Main10,
preset medium, the grader's bit rate, hvc1, +faststart); LoopRetimer::retime against
`ffmpeg -c copy`. Runs alternate within one invocation; the ratio is of the medians.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import benchlib  # noqa: E402

CLIPS = {
    "10 s 1080p30": ("bench-1080p30-h264-10s.mp4", "testsrc2=size=1920x1080:rate=30", 10),
    "3 s 2160p60": ("bench-2160p60-h264-3s.mp4", "testsrc2=size=3840x2160:rate=60", 3),
}


def make_clip(folder, name, source, seconds):
    path = os.path.join(folder, name)
    if not os.path.exists(path):
        subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", source, "-t", str(seconds),
                        "-c:v", "libx264", "-preset", "medium", "-pix_fmt", "yuv420p", "-colorspace", "bt709",
                        "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv", path], check=True)
    return path


def probe(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                          "stream=width,height,bit_rate", "-of", "json", path], check=True, capture_output=True, text=True)
    return json.loads(out.stdout)["streams"][0]


def grader_bit_rate(stream):
    import struct
    rate = struct.unpack("f", struct.pack("f", float(stream.get("bit_rate", 0))))[0]  # a 32-bit float, as the grader reads it
    return max(int(stream["width"] * stream["height"] * 4.8), int(rate * 1.25))


def ffmpeg_grade(source, destination, cube, bit_rate, speed):
    matrix = "bt709"
    filters = (f"scale=in_color_matrix={matrix}:in_range=limited:out_range=full,format=gbrp16le,lut3d=file={cube},"
               f"scale=out_color_matrix={matrix}:in_range=full:out_range=limited,format=yuv420p10le")
    return ["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-threads", "0", "-i", source, "-an", "-vf", filters,
            "-c:v", "libx265", "-preset", "medium", "-profile:v", "main10", "-b:v", str(bit_rate),
            "-x265-params", "log-level=error", "-tag:v", "hvc1", "-color_range", "tv",
            "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
            "-movflags", "+faststart", destination]


def timed(command):
    """Wall-clock seconds and CPU seconds (user + system, all threads) of one run."""
    before = os.times()
    start = time.monotonic()
    subprocess.run(command, check=True)
    wall = time.monotonic() - start
    after = os.times()
    cpu = (after.children_user - before.children_user) + (after.children_system - before.children_system)
    return wall, cpu


def compare(label, ours, theirs, runs):
    wall = {"Tavro": [], "ffmpeg": []}
    cpu = {"Tavro": [], "ffmpeg": []}
    for run in range(runs):
        order = [("Tavro", ours), ("ffmpeg", theirs)] if run % 2 == 0 else [("ffmpeg", theirs), ("Tavro", ours)]
        for name, command in order:
            seconds, cpu_seconds = timed(command)
            wall[name].append(seconds)
            cpu[name].append(cpu_seconds)
    ratio = statistics.median(wall["Tavro"]) / statistics.median(wall["ffmpeg"])
    cpu_ratio = statistics.median(cpu["Tavro"]) / statistics.median(cpu["ffmpeg"])
    runs_text = " / ".join(f"{a:.2f}–{b:.2f}" for a, b in zip(wall["Tavro"], wall["ffmpeg"]))
    print(f"| {label} | {statistics.median(wall['Tavro']):.2f} | {statistics.median(wall['ffmpeg']):.2f} | {ratio:.2f} "
          f"| {statistics.median(cpu['Tavro']):.1f} | {statistics.median(cpu['ffmpeg']):.1f} | {cpu_ratio:.2f} | {runs_text} |",
          flush=True)
    return ratio


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build")
    parser.add_argument("--runs", type=int, default=3, help="alternating runs of each side")
    parser.add_argument("--look", default="solaris")
    parser.add_argument("--strength", type=float, default=0.8)
    parser.add_argument("--clips", nargs="*", default=list(CLIPS), choices=list(CLIPS))
    parser.add_argument("--cases", nargs="*", default=["grade", "retime"], choices=["grade", "retime"])
    args = parser.parse_args()
    benchlib.require_tools("ffmpeg", "ffprobe")
    tool = os.path.join(args.build, "bench", "bench_export_tool")
    clip_folder = os.path.join(args.build, "bench-media")
    os.makedirs(clip_folder, exist_ok=True)
    print(f"Machine: {os.cpu_count()} CPUs, {benchlib.cpu_model()}; load average {os.getloadavg()[0]:.1f} at start")
    print("| case | Tavro s | ffmpeg s | ratio | Tavro CPU s | ffmpeg CPU s | CPU ratio | runs, wall s (Tavro–ffmpeg) |")
    print("|---|---:|---:|---:|---:|---:|---:|---|")
    worst = 0.0
    with tempfile.TemporaryDirectory(prefix="tavro-bench-export-") as work:
        cube = os.path.join(work, "look.cube")
        subprocess.run([tool, "cube", args.look, str(args.strength), cube], check=True)
        for label in args.clips if "grade" in args.cases else []:
            name, source, seconds = CLIPS[label]
            clip = make_clip(clip_folder, name, source, seconds)
            rate = grader_bit_rate(probe(clip))
            ours = [tool, "grade", clip, os.path.join(work, "ours.mp4"), args.look, str(args.strength), "1"]
            worst = max(worst, compare(f"grade, {label}", ours, ffmpeg_grade(clip, os.path.join(work, "theirs.mp4"), cube, rate, 1), args.runs))
        for label in args.clips if "retime" in args.cases else []:
            clip = make_clip(clip_folder, *CLIPS[label])
            ours = [tool, "retime", clip, os.path.join(work, "ours-retimed.mp4"), "0.5"]
            theirs = ["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-itsscale", "2", "-i", clip, "-map", "0:v:0",
                      "-c", "copy", os.path.join(work, "theirs-retimed.mp4")]
            worst = max(worst, compare(f"retime ×0.5, {label}", ours, theirs, max(args.runs, 5)))
    print(f"Load average {os.getloadavg()[0]:.1f} at the end; worst ratio {worst:.2f} (target ≤ 1.10)")


if __name__ == "__main__":
    main()
