#!/usr/bin/env python3
"""Resident memory of the whole application in two states: signed out with the sign-in card up, and
signed in with the dock open; for one build or, side by side, for two (`--before`), alternating the
builds round by round so that both see the same machine.

Starts `tavro` as app_cpu.py does (private Xvfb split into monitors A and B, openbox, a private session
bus, throwaway HOME and XDG folders), with xcompmgr and gnome-keyring's Secret Service on that bus,
nothing stored and onboarding marked as seen. Once the sign-in card has come up and `--settle` seconds
have passed it samples the memory for `--seconds`; then it signs in on the card with an account made
on the local backend (`bash scripts/peers start`), waits for the dock to open, settles and samples
again. Each figure is the median of the samples: VmRSS from /proc/<pid>/status and Pss from
/proc/<pid>/smaps_rollup (shared pages split between the processes that map them).

    bench/app_memory.py --build build [--before ../before/build] [--rounds 3] [--settle 15] [--seconds 10]
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request
import uuid

from app_cpu import Session, run, start_application, wait_until
from benchlib import clean_up_on_signals, cpu_model, memory_mib, require_tools

AUTH = os.environ.get("TAVRO_AUTH_EMULATOR_HOST", "127.0.0.1:9099")
PASSWORD = "correct-horse-7"
TARGET_RATIO = 0.85  # after against before, both states
# The card's e-mail field, password field and "Sign In" button against the centre of its panel.
EMAIL_FIELD, PASSWORD_FIELD, SIGN_IN_BUTTON = (0, -129), (0, -77), (0, -3)


def sign_up():
    """A new account on the local backend's identity emulator: (e-mail, password)."""
    email = f"memory-{uuid.uuid4().hex[:12]}@example.com"
    request = urllib.request.Request(
        f"http://{AUTH}/identitytoolkit.googleapis.com/v1/accounts:signUp?key=any",
        data=json.dumps({"email": email, "password": PASSWORD, "returnSecureToken": True}).encode(),
        headers={"Content-Type": "application/json"})
    try:
        with urllib.request.urlopen(request, timeout=30) as reply:
            json.load(reply)
    except OSError as error:
        sys.exit(f"the local backend does not answer at {AUTH} ({error}): run bash scripts/peers start")
    return email, PASSWORD


def pss_mib(pid):
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            if line.startswith("Pss:"):
                return int(line.split()[1]) / 1024
    return float("nan")


def sample(process, seconds):
    """Medians of VmRSS and Pss over `seconds`, sampled twice a second."""
    rss, pss = [], []
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise RuntimeError(f"tavro ended early with status {process.returncode}")
        rss.append(memory_mib(process.pid, "VmRSS"))
        pss.append(pss_mib(process.pid))
        time.sleep(0.5)
    return statistics.median(rss), statistics.median(pss)


def visible_windows(env, pid):
    """{window id: (x, y, width, height)} of the process's viewable windows."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], env=env,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout.split()
    windows = {}
    for window in found:
        info = subprocess.run(["xwininfo", "-id", window], env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True).stdout
        fields = {}
        for line in info.splitlines():
            key, _, value = line.strip().partition(":")
            fields[key] = value.strip()
        if fields.get("Map State") == "IsViewable":
            windows[window] = tuple(int(fields[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y",
                                                             "Width", "Height"))
    return windows


def window_of_type(env, pid, kind):
    for window in subprocess.run(["xdotool", "search", "--pid", str(pid)], env=env, stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL, text=True).stdout.split():
        types = subprocess.run(["xprop", "-id", window, "_NET_WM_WINDOW_TYPE"], env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True).stdout
        if f"_NET_WM_WINDOW_TYPE_{kind}" in types:
            return window
    return None


def click(env, x, y):
    run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], env)


def log_contains(log_path, text):
    with open(log_path, errors="replace") as log:
        return text in log.read()


def start_keyring(session, env):
    daemon = session.start(["gnome-keyring-daemon", "--foreground", "--components=secrets", "--unlock"], env,
                           stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    daemon.stdin.write(b"pw")
    daemon.stdin.close()
    ask = ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
           "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"]
    wait_until(lambda: "boolean true" in run(ask, env), "the Secret Service", timeout=60)


def prepare(session, env):
    session.start(["xcompmgr"], env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    start_keyring(session, env)
    folder = os.path.join(env["XDG_CONFIG_HOME"], "tavro")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "defaults.ini"), "w") as settings:
        settings.write("[General]\nhasSeenOnboarding=true\n")


def measure(build, scratch, account, args, shots):
    """(signed out RSS, Pss), (signed in RSS, Pss) of one start of the build's application."""
    session = Session()
    log_path = os.path.join(scratch, "tavro.log")
    try:
        app, env, _ = start_application(session, scratch, [os.path.join(build, "tavro")], log_path,
                                        before_start=lambda env: prepare(session, env))
        card = None

        def card_up():
            nonlocal card
            card = window_of_type(env, app.pid, "UTILITY")
            return card is not None and card in visible_windows(env, app.pid)
        wait_until(card_up, "the sign-in card", timeout=120)
        time.sleep(args.settle)
        signed_out = sample(app, args.seconds)
        if shots:
            run(["import", "-window", "root", f"{shots}-signed-out.png"], env)

        before = visible_windows(env, app.pid)
        x, y, width, height = before[card]
        centre = (x + width // 2, y + height // 2)
        click(env, centre[0] + EMAIL_FIELD[0], centre[1] + EMAIL_FIELD[1])
        wait_until(lambda: run(["xdotool", "getwindowfocus"], env).strip() == str(int(card, 0)),
                   "the card to take the keyboard", timeout=60)
        run(["xdotool", "type", "--delay", "20", account[0]], env)
        click(env, centre[0] + PASSWORD_FIELD[0], centre[1] + PASSWORD_FIELD[1])
        run(["xdotool", "type", "--delay", "20", account[1]], env)
        click(env, centre[0] + SIGN_IN_BUTTON[0], centre[1] + SIGN_IN_BUTTON[1])
        wait_until(lambda: log_contains(log_path, "[AuthManager] signed in as"), "the sign-in", timeout=120)

        def dock_open():
            # A new window of the application narrower than a display: the dock (the scrim covers one).
            return any(w not in before and geometry[2] < 1900 and geometry[3] > 600
                       for w, geometry in visible_windows(env, app.pid).items())
        wait_until(dock_open, "the dock", timeout=120)
        time.sleep(args.settle)
        signed_in = sample(app, args.seconds)
        if shots:
            run(["import", "-window", "root", f"{shots}-signed-in.png"], env)
        return signed_out, signed_in
    except Exception:
        if os.path.exists(log_path):
            with open(log_path, errors="replace") as log:
                sys.stderr.write(f"{build}/tavro's output, last lines:\n" + "".join(log.readlines()[-30:]))
        raise
    finally:
        session.stop_all()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build", help="the build folder (after)")
    parser.add_argument("--before", help="a second build folder to compare against (before)")
    parser.add_argument("--rounds", type=int, default=3, help="starts of each build")
    parser.add_argument("--settle", type=float, default=15, help="after each state is reached, before sampling")
    parser.add_argument("--seconds", type=float, default=10, help="sampled span of each state")
    parser.add_argument("--shots", help="a folder for a screenshot of each state of the first round")
    args = parser.parse_args()
    clean_up_on_signals()

    builds = {"after": args.build}
    if args.before:
        builds = {"before": args.before, "after": args.build}
    for build in builds.values():
        if not os.access(os.path.join(build, "tavro"), os.X_OK):
            sys.exit(f"{build}/tavro is missing: build the project first")
    require_tools("Xvfb", "xrandr", "openbox", "dbus-daemon", "xcompmgr", "gnome-keyring-daemon", "xdotool",
                  "xprop", "xwininfo", "dbus-send")

    if args.shots:
        os.makedirs(args.shots, exist_ok=True)
    figures = {name: [] for name in builds}
    with tempfile.TemporaryDirectory() as scratch:
        for round_index in range(args.rounds):
            for name, build in builds.items():
                folder = os.path.join(scratch, f"{name}-{round_index}")
                shots = os.path.join(args.shots, name) if args.shots and round_index == 0 else None
                figures[name].append(measure(build, folder, sign_up(), args, shots))
                out, signed = figures[name][-1]
                print(f"round {round_index + 1} {name:6}: signed out RSS {out[0]:.0f} MiB, Pss {out[1]:.0f} MiB; "
                      f"signed in with the dock RSS {signed[0]:.0f} MiB, Pss {signed[1]:.0f} MiB", flush=True)
    report(figures, args)


def report(figures, args):
    print(f"machine: {os.cpu_count()} CPUs, {cpu_model()}; {args.rounds} rounds, {args.settle:.0f} s settle, "
          f"{args.seconds:.0f} s sampled; medians over the rounds, MiB")
    states = ("signed out, sign-in card", "signed in, dock open")
    medians = {name: [[statistics.median(run[state][kind] for run in runs) for kind in (0, 1)]
                      for state in (0, 1)] for name, runs in figures.items()}
    print(f"{'state':28} " + " ".join(f"{name + ' RSS':>11} {name + ' Pss':>11}" for name in medians))
    for index, state in enumerate(states):
        print(f"{state:28} " + " ".join(f"{m[index][0]:11.0f} {m[index][1]:11.0f}" for m in medians.values()))
    if "before" in medians:
        for index, state in enumerate(states):
            rss = medians["after"][index][0] / medians["before"][index][0]
            pss = medians["after"][index][1] / medians["before"][index][1]
            verdict = "met" if rss <= TARGET_RATIO else "MISSED"
            print(f"target: {state}, after ≤ {TARGET_RATIO}× before — {verdict} (RSS {rss:.3f}×, Pss {pss:.3f}×)")


if __name__ == "__main__":
    main()
