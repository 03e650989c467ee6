"""scripts/demo end to end, up to the running app: it starts the local endpoint over a throwaway
PostgreSQL with the sample database, writes the "Local demo" profile into a throwaway data
folder, stores the profile's secret in the session keyring and starts Tarnwick (here on the
offscreen platform) pointed at the endpoint. The test reads what the running app was given (its
environment, its data folder, the keyring item), runs a statement with exactly that through
botocore, then ends the app and checks that the demo removed everything it made.

Runs inside scripts/test-session (a private keyring); anywhere else it is skipped (exit 77).
Usage: demo_script_test.py SOURCE_DIR BUILD_DIR
"""

import json
import os
import signal
import subprocess
import sys
import threading
import time

import botocore.session
from botocore.config import Config

SOURCE_DIR, BUILD_DIR = sys.argv[1], sys.argv[2]
SERVICE = "org.tarnwick.Tarnwick"


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def wait_for(what, predicate, limit=180.0):
    """Polls until predicate() gives a true value; the limit only keeps a fault from hanging."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.1)
    fail("gave up waiting for " + what)


def children_running(parent, name):
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            if int(fields[1]) == parent and os.readlink(f"/proc/{entry}/exe").endswith(name):
                return int(entry)
        except (OSError, IndexError, ValueError):
            continue
    return None


def environment_of(pid):
    with open(f"/proc/{pid}/environ", "rb") as f:
        pairs = [p.split(b"=", 1) for p in f.read().split(b"\0") if b"=" in p]
    return {k.decode(): v.decode() for k, v in pairs}


def keyring_lookup(account):
    done = subprocess.run(["secret-tool", "lookup", "service", SERVICE, "account", account],
                          capture_output=True, text=True, timeout=30)
    return done.stdout if done.returncode == 0 else None


def main():
    if not os.environ.get("TARNWICK_IN_TEST_SESSION"):
        print("SKIP: run inside scripts/test-session (the demo stores a secret in the keyring)")
        sys.exit(77)

    env = dict(os.environ)
    env.update({"TARNWICK_BUILD_DIR": BUILD_DIR, "QT_QPA_PLATFORM": "offscreen",
                "WAYLAND_DISPLAY": "tarnwick-demo-test"})
    env.pop("AWS_ENDPOINT_URL_RDS_DATA", None)
    demo = subprocess.Popen([os.path.join(SOURCE_DIR, "scripts", "demo")], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    output = {"out": "", "err": ""}

    def drain(stream, key):
        for line in stream:
            output[key] += line

    readers = [threading.Thread(target=drain, args=(demo.stdout, "out"), daemon=True),
               threading.Thread(target=drain, args=(demo.stderr, "err"), daemon=True)]
    for reader in readers:
        reader.start()

    def started():
        if demo.poll() is not None:
            fail("the demo ended early:\n" + output["out"] + output["err"])
        return children_running(demo.pid, "/app/tarnwick")

    app = None
    try:
        app = wait_for("the app to start", started)
        if 'the profile "Local demo" is ready' not in output["out"]:
            fail("the demo did not say its profile is ready:\n" + output["out"])

        app_env = environment_of(app)
        endpoint = app_env.get("AWS_ENDPOINT_URL_RDS_DATA", "")
        if not endpoint.startswith("http://127.0.0.1:"):
            fail("the app is not pointed at a local endpoint: " + repr(endpoint))
        data_home = app_env.get("XDG_DATA_HOME", "")
        state = os.path.dirname(data_home)
        with open(os.path.join(data_home, "Tarnwick", "connections.json")) as f:
            profiles = json.load(f)
        if len(profiles) != 1 or profiles[0]["name"] != "Local demo":
            fail("unexpected profiles: " + json.dumps(profiles))
        profile = profiles[0]
        if profile["id"] != profile["id"].upper() or profile["colorName"] != "teal":
            fail("unexpected profile: " + json.dumps(profile))
        secret = keyring_lookup(profile["id"] + ".secretAccessKey")
        if not secret:
            fail("the secret is not in the keyring")
        with open(os.path.join(data_home, "Tarnwick", "connections.json")) as f:
            if secret in f.read():
                fail("the profile file holds the secret")
        for stream in ("out", "err"):
            if secret in output[stream]:
                fail("the demo printed the secret on std" + stream)

        # What the app was given is enough to read the sample database.
        session = botocore.session.get_session()
        client = session.create_client(
            "rds-data", region_name=profile["region"], endpoint_url=endpoint,
            aws_access_key_id=profile["accessKeyId"], aws_secret_access_key=secret,
            config=Config(retries={"max_attempts": 1}))
        reply = client.execute_statement(
            resourceArn=profile["clusterArn"], secretArn=profile["secretArn"],
            database=profile["database"], sql="SELECT count(*) FROM shop.orders")
        count = reply["records"][0][0].get("longValue")
        if count != 6000:
            fail("unexpected row count from the sample database: " + repr(reply["records"]))

        # Closing the app ends the demo, which removes what it made.
        os.kill(app, signal.SIGTERM)
        app = None
        demo.wait(timeout=120)
        if os.path.exists(state):
            fail("the demo left its data folder behind: " + state)
        if keyring_lookup(profile["id"] + ".secretAccessKey"):
            fail("the demo left its secret in the keyring")
        print("1 passed, 0 failed")
    finally:
        # The demo waits for its app before it cleans up, so the app goes first.
        if app is not None:
            try:
                os.kill(app, signal.SIGTERM)
            except ProcessLookupError:
                pass
        if demo.poll() is None:
            demo.send_signal(signal.SIGTERM)
            try:
                demo.wait(timeout=60)
            except subprocess.TimeoutExpired:
                demo.kill()


if __name__ == "__main__":
    main()
