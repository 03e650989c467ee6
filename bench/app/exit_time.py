#!/usr/bin/env python3
"""How long a real Tarnwick process takes to be gone once asked to quit, and how long a second
launch over the same data folder takes to hand over its window and exit.

Each round starts build/app/tarnwick in a throwaway data and settings folder, waits until it is
listening for later launches (so it is fully up), asks it to quit with SIGTERM (the same road as
File › Quit: every window closes, then the event loop ends) and times the signal to the process's
end. A handover round times a second launch from start to its exit while the first one runs.

Usage: bench/app/exit_time.py [BUILD_DIR] [--rounds N] [--platform offscreen|xcb]
Prints one line per figure (median, worst) in milliseconds. Goal: quit under 300 ms.
"""

import argparse
import hashlib
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time


def wait_until(predicate, limit=30.0):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.005)
    return False


def server_path(data_home):
    """Where the app for this data folder listens for later launches (a hash of the user and the
    folder's canonical path, in the temporary folder)."""
    folder = os.path.realpath(os.path.join(data_home, "Tarnwick"))
    key = str(os.getuid()).encode() + b"\0" + os.fsencode(folder)
    name = "tarnwick-" + hashlib.sha256(key).hexdigest()[:32]
    return os.path.join(os.environ.get("TMPDIR") or "/tmp", name)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--rounds", type=int, default=10)
    parser.add_argument("--platform", default=os.environ.get("QT_QPA_PLATFORM", "offscreen"))
    args = parser.parse_args()
    binary = os.path.join(args.build, "app", "tarnwick")
    if not os.access(binary, os.X_OK):
        sys.exit(f"exit_time: no {binary}; build the tarnwick target first")

    quits, handovers = [], []
    for _ in range(args.rounds):
        scratch = tempfile.mkdtemp(prefix="tarnwick-exit-bench.")
        env = dict(os.environ, QT_QPA_PLATFORM=args.platform,
                   XDG_DATA_HOME=os.path.join(scratch, "data"),
                   XDG_CONFIG_HOME=os.path.join(scratch, "config"),
                   AWS_ENDPOINT_URL_RDS_DATA="http://127.0.0.1:9")
        try:
            app = subprocess.Popen([binary], env=env, stderr=subprocess.DEVNULL)
            if not wait_until(lambda: os.path.exists(server_path(env["XDG_DATA_HOME"]))):
                app.kill()
                sys.exit("exit_time: the app never became ready")
            time.sleep(0.3)  # let the first window finish showing

            start = time.monotonic()
            second = subprocess.run([binary], env=env, stderr=subprocess.DEVNULL, timeout=60)
            handovers.append((time.monotonic() - start) * 1000)
            if second.returncode != 0:
                sys.exit(f"exit_time: the second launch failed ({second.returncode})")
            time.sleep(0.3)

            start = time.monotonic()
            app.send_signal(signal.SIGTERM)
            code = app.wait(timeout=60)
            quits.append((time.monotonic() - start) * 1000)
            if code != 0:
                sys.exit(f"exit_time: the app ended with {code}")
        finally:
            shutil.rmtree(scratch, ignore_errors=True)

    def report(name, values):
        print(f"{name}: median {statistics.median(values):.1f} ms, "
              f"worst {max(values):.1f} ms over {len(values)} rounds")

    report(f"quit to process gone ({args.platform}, two windows)", quits)
    report("second launch hands over and exits", handovers)
    if max(quits) >= 300:
        print("exit_time: GOAL MISSED: quitting took 300 ms or more")
        sys.exit(1)


if __name__ == "__main__":
    main()
