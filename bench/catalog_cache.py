#!/usr/bin/env python3
"""Catalog decoding and download throughput, each against a baseline in the same run.

  bench/catalog_cache.py --build build [--loops 5000] [--megabytes 256] [--runs 5]

Decoding: a runQuery reply of --loops catalog documents decoded into loops, indexed, grouped by
season and reconciled with an empty cache (the work of one catalog result), median of --runs.
Download: one file of --megabytes random bytes served on 127.0.0.1 by Python's http.server
(started and stopped by pid), fetched by the download cache into a fresh cache and by
`curl -o` into a file; median seconds of --runs each, and the ratio.
"""
import argparse
import os
import shutil
import socket
import statistics
import subprocess
import tempfile
import time


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def run(command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def timed(command):
    start = time.perf_counter()
    subprocess.run(command, check=True, capture_output=True)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--loops", type=int, default=5000)
    parser.add_argument("--megabytes", type=int, default=256)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    helper = os.path.join(args.build, "bench", "bench_catalog_cache")

    decoded = run([helper, "decode", str(args.loops), str(args.runs)]).split()
    print(f"{args.loops} loops decoded and applied: {float(decoded[1]):.1f} ms (reply {int(decoded[3]) / 1e6:.1f} MB)")

    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "clip.mp4"), "wb") as clip:
            for _ in range(args.megabytes):
                clip.write(os.urandom(1 << 20))
        port = free_port()
        server = subprocess.Popen(["python3", "-m", "http.server", str(port), "--bind", "127.0.0.1", "--directory", folder],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            url = f"http://127.0.0.1:{port}/clip.mp4"
            for _ in range(50):
                try:
                    socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
                    break
                except OSError:
                    time.sleep(0.1)
            target = os.path.join(folder, "curl.out")
            curl = statistics.median(timed(["curl", "-sf", "-o", target, url]) for _ in range(args.runs))
            cache = float(run([helper, "download", url, str(args.runs)]).split()[1])
        finally:
            server.terminate()
            server.wait()
    megabytes = args.megabytes * 1.048576
    print(f"download of {args.megabytes} MiB: cache {cache:.2f} s ({megabytes / cache:.0f} MB/s), "
          f"curl {curl:.2f} s ({megabytes / curl:.0f} MB/s), cache / curl time {cache / curl:.2f}")


if __name__ == "__main__":
    main()
