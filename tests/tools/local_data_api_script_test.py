"""scripts/local-data-api end to end: starts from one command, loads a fixture, answers botocore,
never prints the secret, and stops everything on SIGTERM or when the process that started it dies.

Usage: local_data_api_script_test.py SOURCE_DIR ENDPOINT_BINARY
"""

import os
import re
import signal
import socket
import subprocess
import sys
import time
import unittest

import botocore.session
from botocore.config import Config

SOURCE_DIR, BINARY = sys.argv[1], sys.argv[2]
SCRIPT = os.path.join(SOURCE_DIR, "scripts", "local-data-api")
FIXTURE = os.path.join(SOURCE_DIR, "tools", "demo", "sample.sql")
SECRET = "script-test-secret-" + os.urandom(8).hex()


def environment():
    env = dict(os.environ)
    env["LOCAL_DATA_API_SECRET_ACCESS_KEY"] = SECRET
    env["LOCAL_DATA_API_BINARY"] = BINARY
    return env


def accepts(port):
    with socket.socket() as s:
        s.settimeout(2)
        return s.connect_ex(("127.0.0.1", port)) == 0


def wait_until(condition, limit=60):
    """Waits for a state the script reaches by itself; fails only if it never comes."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.1)
    return False


class Started:
    """Reads the script's output up to the endpoint line."""

    def __init__(self, process, stderr_path):
        self.values = {}
        self.output = ""
        for line in process.stdout:
            self.output += line
            match = re.match(r"\s+([A-Za-z ]+):\s+(.*)$", line)
            if match:
                self.values[match.group(1).strip()] = match.group(2).strip()
            if line.startswith("AWS_ENDPOINT_URL_RDS_DATA="):
                self.url = line.strip().split("=", 1)[1]
                break
        with open(stderr_path) as f:
            self.errors = f.read()
        self.endpoint_port = int(self.url.rsplit(":", 1)[1])
        self.postgres_port = int(re.search(r"PostgreSQL listening on 127\.0\.0\.1:(\d+)",
                                           self.errors).group(1))


class ScriptTest(unittest.TestCase):
    def start(self, tmp_name, command_prefix=()):
        stderr_path = os.path.join(os.environ.get("TMPDIR", "/tmp"),
                                   f"{tmp_name}-{os.getpid()}.err")
        self.addCleanup(lambda: os.path.exists(stderr_path) and os.remove(stderr_path))
        stderr = open(stderr_path, "w")
        self.addCleanup(stderr.close)
        process = subprocess.Popen(
            [*command_prefix, "bash", SCRIPT, "--fixture", FIXTURE, "--database", "shop"],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=stderr, text=True,
            env=environment())
        self.addCleanup(lambda: process.poll() is None and process.kill())
        return process, Started(process, stderr_path)

    def test_serves_the_fixture_and_stops_on_sigterm(self):
        process, started = self.start("script")
        self.assertNotIn(SECRET, started.output + started.errors)
        self.assertEqual(started.values["Database"], "shop")
        client = botocore.session.get_session().create_client(
            "rds-data", region_name=started.values["Region"], endpoint_url=started.url,
            aws_access_key_id=started.values["Access key ID"], aws_secret_access_key=SECRET,
            config=Config(retries={"max_attempts": 1}))
        reply = client.execute_statement(
            resourceArn=started.values["Cluster ARN"], secretArn=started.values["Secret ARN"],
            database="shop", sql="SELECT count(*) FROM shop.customers")
        self.assertEqual(reply["records"], [[{"longValue": 2500}]])

        process.send_signal(signal.SIGTERM)
        self.assertEqual(process.wait(timeout=120), 0)
        self.assertFalse(accepts(started.endpoint_port))
        self.assertFalse(accepts(started.postgres_port))

    def test_stops_when_the_process_that_started_it_dies(self):
        # A parent shell that starts the script and is then killed without any chance to clean up.
        process, started = self.start("script-parent", ("bash", "-c", '"$0" "$@" & wait'))
        self.assertTrue(accepts(started.endpoint_port))
        process.kill()
        process.wait()
        self.assertTrue(wait_until(lambda: not accepts(started.endpoint_port)))
        self.assertTrue(wait_until(lambda: not accepts(started.postgres_port)))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
