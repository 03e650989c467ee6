#!/usr/bin/python3
"""Cross-checks the client against botocore, an independent AWS SigV4 signer.

1. Signs generated ExecuteStatement requests (unicode SQL, quotes, long bodies, with and
   without a session token, several regions) with the client and with botocore's SigV4Auth and
   compares the Authorization headers byte for byte.
2. Lets botocore's own rds-data client serialise and sign the same calls, signs botocore's
   bodies with the client, and compares again (the headers botocore signs for rds-data).
3. Compares the client's endpoint with the URL botocore's rds-data client sends to, for every
   region listed in botocore's partition data, with AWS_USE_FIPS_ENDPOINT and
   AWS_USE_DUALSTACK_ENDPOINT off and on (in several spellings), and with an endpoint URL set.

The newest botocore among the Python interpreters on the machine is used: the script runs
itself again under that interpreter when it is not the one that started it.

Usage: botocore_crosscheck.py <path to the helper executable>
Credentials are generated test values; none of them is printed.
"""

import datetime
import glob
import json
import os
import random
import shutil
import subprocess
import sys
from unittest import mock

RESTARTED = "TARNWICK_CROSSCHECK_INTERPRETER"


def candidate_interpreters():
    found = [sys.executable, "/usr/bin/python3", "/usr/local/bin/python3"]
    for directory in os.environ.get("PATH", "").split(os.pathsep):
        found.append(os.path.join(directory, "python3"))
    roots = [os.environ.get("PYENV_ROOT", ""), os.path.expanduser("~/.pyenv"), "/root/.pyenv"]
    for root in roots:
        if root:
            found.extend(sorted(glob.glob(os.path.join(root, "versions", "*", "bin", "python3"))))
    seen, out = set(), []
    for path in found:
        if not path or not os.access(path, os.X_OK):
            continue
        real = os.path.realpath(path)
        # pyenv's shims choose an interpreter by the working folder; the versions are listed.
        if real in seen or "/shims/" in path:
            continue
        seen.add(real)
        out.append(path)
    return out


def botocore_version(interpreter):
    try:
        result = subprocess.run(
            [interpreter, "-c", "import botocore; print(botocore.__version__)"],
            capture_output=True, text=True, timeout=60)
    except (OSError, subprocess.TimeoutExpired):
        return None
    if result.returncode != 0:
        return None
    try:
        return tuple(int(part) for part in result.stdout.strip().split("."))
    except ValueError:
        return None


def run_under_newest_botocore():
    """Runs this script again under the interpreter with the newest botocore, if that is
    another one."""
    if os.environ.get(RESTARTED):
        return
    best, best_version = None, None
    for interpreter in candidate_interpreters():
        version = botocore_version(interpreter)
        if version is not None and (best_version is None or version > best_version):
            best, best_version = interpreter, version
    if best is None or os.path.realpath(best) == os.path.realpath(sys.executable):
        return
    os.environ[RESTARTED] = best
    sys.stdout.flush()
    os.execv(best, [best] + sys.argv)


if __name__ == "__main__":
    run_under_newest_botocore()

try:
    import botocore
    import botocore.exceptions
    import botocore.auth
    import botocore.awsrequest
    import botocore.credentials
    import botocore.session
except ImportError:
    print("SKIP: botocore is not installed for", sys.executable)
    sys.exit(77)

CASES = 240
REGIONS = ["us-east-1", "eu-west-1", "ap-southeast-2", "sa-east-1", "cn-north-1",
           "us-gov-west-1", "eu-central-2", "me-central-1"]


class Helper:
    def __init__(self, path):
        self.process = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True, encoding="utf-8")

    def ask(self, message):
        self.process.stdin.write(json.dumps(message) + "\n")
        self.process.stdin.flush()
        return json.loads(self.process.stdout.readline())

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=30)


def random_text(rng, length):
    pools = [
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ",
        "'\"\\/;:,.*()[]{}<>=!?%&$#@^|~`+-_",
        "\n\t\r",
        "\u00e9\u00fc\u00df\u00f8\u0107\u0161\u017e",
        "\u6f22\u5b57\u30ab\u30bf\u30ab\u30ca\ud55c\uad6d\uc5b4",
        "\U0001F600\U0001F4A9\U0001D11E",
        "e\u0301 a\u0308",
        "\u2014\u2026\u00a0\u200b\ufeff",
        "\x00\x01\x1f\x7f",
    ]
    chars = []
    while len(chars) < length:
        pool = rng.choice(pools)
        chars.extend(rng.choice(pool) for _ in range(rng.randint(1, 12)))
    return "".join(chars[:length])


def random_sql(rng, index):
    kind = index % 6
    if kind == 0:
        return "SELECT 1"
    if kind == 1:
        return "SELECT * FROM \"t\" WHERE name = 'O''Brien' AND note = '" + random_text(rng, 40) + "'"
    if kind == 2:
        return random_text(rng, rng.randint(1, 400))
    if kind == 3:
        return "INSERT INTO t VALUES ('" + random_text(rng, rng.randint(5000, 60000)) + "')"
    if kind == 4:
        return "-- comment\nSELECT '\\' AS backslash, '\u00e9' AS e;\n"
    return random_text(rng, rng.randint(50, 2000))


def random_key(rng, alphabet, length):
    return "".join(rng.choice(alphabet) for _ in range(length))


def generate(rng):
    upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
    secret_chars = upper + "abcdefghijklmnopqrstuvwxyz/+"
    cases = []
    for i in range(CASES):
        region = REGIONS[i % len(REGIONS)]
        when = datetime.datetime(2015, 1, 1) + datetime.timedelta(
            seconds=rng.randint(0, 20 * 365 * 86400))
        request = {"resourceArn": "arn:aws:rds:%s:123456789012:cluster:c%d" % (region, i),
                   "secretArn": "arn:aws:secretsmanager:%s:123456789012:secret:s%d" % (region, i),
                   "sql": random_sql(rng, i)}
        if i % 3 != 0:
            request["database"] = rng.choice(["postgres", "", "db_\u00e9", "my \"db\""])
        if i % 4 != 0:
            request["includeResultMetadata"] = bool(i % 2)
            request["continueAfterTimeout"] = False
        token = None
        if i % 2 == 1:
            token = random_key(rng, secret_chars + "=", rng.randint(16, 600))
        cases.append({
            "region": region,
            "accessKey": "AKIA" + random_key(rng, upper, 16),
            "secretKey": random_key(rng, secret_chars, 40),
            "token": token,
            "when": when,
            "request": request,
        })
    return cases


def botocore_authorization(case, url, body, headers):
    credentials = botocore.credentials.Credentials(case["accessKey"], case["secretKey"],
                                                   case["token"])
    request = botocore.awsrequest.AWSRequest(method="POST", url=url, data=body.encode("utf-8"),
                                             headers=headers)
    signer = botocore.auth.SigV4Auth(credentials, "rds-data", case["region"])
    if hasattr(botocore.auth, "get_current_datetime"):  # botocore 1.33 and later
        with mock.patch("botocore.auth.get_current_datetime", return_value=case["when"]):
            signer.add_auth(request)
    else:
        with mock.patch("botocore.auth.datetime") as fake:
            fake.datetime.utcnow.return_value = case["when"]
            signer.add_auth(request)
    return request.headers["Authorization"], request.headers["X-Amz-Date"]


class Captured(Exception):
    def __init__(self, request):
        super().__init__("captured")
        self.request = request


def botocore_client_request(session, case):
    """What botocore's own rds-data client sends for the call, without sending it."""
    client = session.create_client("rds-data", region_name=case["region"],
                                   aws_access_key_id=case["accessKey"],
                                   aws_secret_access_key=case["secretKey"],
                                   aws_session_token=case["token"])

    def capture(request, **_):
        raise Captured(request)

    client.meta.events.register("before-send.rds-data.ExecuteStatement", capture)
    try:
        client.execute_statement(**case["request"])
    except Captured as captured:
        return captured.request
    raise RuntimeError("botocore sent nothing")


def known_regions():
    """Every region listed in botocore's partition data (not the legacy per-service endpoint
    keys such as "fips-us-east-1", which botocore maps to FIPS host names of its own)."""
    loader = botocore.session.get_session().get_component("data_loader")
    regions = set()
    for partition in loader.load_data("endpoints")["partitions"]:
        regions.update(partition.get("regions", {}).keys())
    try:
        for partition in loader.load_data("partitions")["partitions"]:
            regions.update(partition.get("regions", {}).keys())
    except Exception:  # older botocore without partitions.json
        pass
    return sorted(regions)


def botocore_endpoint(session, region):
    """The URL botocore's rds-data client sends ExecuteStatement to in `region`."""
    case = {"region": region, "accessKey": "AKIDEXAMPLE", "secretKey": "example",
            "token": None, "request": {"resourceArn": "arn:aws:rds:r:1:cluster:c",
                        "secretArn": "arn:aws:secretsmanager:r:1:secret:s", "sql": "SELECT 1"}}
    return botocore_client_request(session, case).url


ENDPOINT_SETTINGS = ["AWS_USE_FIPS_ENDPOINT", "AWS_USE_DUALSTACK_ENDPOINT", "AWS_ENDPOINT_URL"]


def with_environment(settings, action):
    """Runs `action` with the endpoint settings of the environment set as given (None:
    unset); a fresh botocore session reads them."""
    saved = {name: os.environ.get(name) for name in ENDPOINT_SETTINGS}
    try:
        for name in ENDPOINT_SETTINGS:
            value = settings.get(name)
            if value is None:
                os.environ.pop(name, None)
            else:
                os.environ[name] = value
        return action()
    finally:
        for name, value in saved.items():
            if value is None:
                os.environ.pop(name, None)
            else:
                os.environ[name] = value


def partition_outputs():
    """botocore's partition outputs (supportsFIPS, supportsDualStack) by partition id."""
    loader = botocore.session.get_session().get_component("data_loader")
    try:
        return {p["id"]: p.get("outputs", {}) for p in loader.load_data("partitions")["partitions"]}
    except Exception:
        return {}


def botocore_partition_of(region):
    """The partition botocore's own endpoint rules pick for `region`."""
    import re
    loader = botocore.session.get_session().get_component("data_loader")
    partitions = loader.load_data("partitions")["partitions"]
    for partition in partitions:
        if region in partition.get("regions", {}):
            return partition
    for partition in partitions:
        if re.match(partition["regionRegex"], region):
            return partition
    return partitions[0]


# Settings as the SDKs read them: "true" in any letter case is on.
VARIANTS = [
    {"AWS_USE_FIPS_ENDPOINT": "true"},
    {"AWS_USE_DUALSTACK_ENDPOINT": "true"},
    {"AWS_USE_FIPS_ENDPOINT": "true", "AWS_USE_DUALSTACK_ENDPOINT": "true"},
]
SPELLINGS = [
    {"AWS_USE_FIPS_ENDPOINT": "TRUE", "AWS_USE_DUALSTACK_ENDPOINT": "True"},
    {"AWS_USE_FIPS_ENDPOINT": "false", "AWS_USE_DUALSTACK_ENDPOINT": "FALSE"},
    {"AWS_USE_FIPS_ENDPOINT": "1", "AWS_USE_DUALSTACK_ENDPOINT": "yes"},
    {"AWS_USE_FIPS_ENDPOINT": "true", "AWS_ENDPOINT_URL": "http://127.0.0.1:9/base"},
    {"AWS_USE_DUALSTACK_ENDPOINT": "true", "AWS_ENDPOINT_URL": "https://proxy.example"},
]


def compare_variants(helper, regions, failures):
    """Endpoints with FIPS and dual-stack settings; returns (compared, skipped notes)."""
    compared, notes = 0, []
    unsupported = botocore.exceptions.EndpointVariantError, botocore.exceptions.EndpointResolutionError
    checks = [(region, settings) for region in regions for settings in VARIANTS]
    checks += [(region, settings) for region in ["us-east-1", "cn-north-1", "us-gov-west-1"]
               for settings in SPELLINGS]
    version = tuple(int(part) for part in botocore.__version__.split(".")[:2])
    for region, settings in checks:
        if "AWS_ENDPOINT_URL" in settings and version < (1, 31):
            notes.append("AWS_ENDPOINT_URL (read from botocore 1.31 on)")
            continue
        env = {name: settings.get(name) for name in ENDPOINT_SETTINGS}
        ours = helper.ask({"op": "endpoint", "region": region, "env": env})
        try:
            expected = with_environment(
                settings, lambda: botocore_endpoint(botocore.session.get_session(), region))
        except unsupported as error:
            partition = botocore_partition_of(region)
            outputs = partition.get("outputs", {})
            wants_fips = settings.get("AWS_USE_FIPS_ENDPOINT", "").lower() == "true"
            wants_dual = settings.get("AWS_USE_DUALSTACK_ENDPOINT", "").lower() == "true"
            if (wants_fips and not outputs.get("supportsFIPS", True)) or (
                    wants_dual and not outputs.get("supportsDualStack", True)):
                # Older botocore data says the partition has no such names; the client follows
                # the newest data, so this is noted, not compared.
                notes.append(region)
                continue
            if not isinstance(error, botocore.exceptions.EndpointVariantError):
                failures.append("region %s with %s: botocore refused: %s" % (
                    region, settings, error))
                continue
            # botocore's legacy endpoint table lists no dual-stack names for some isolated
            # partitions and refuses before the rds-data endpoint rules run; those rules (what
            # the other SDKs follow) give the partition's dual-stack suffix.
            expected = "https://rds-data%s.%s.%s/Execute" % (
                "-fips" if wants_fips else "", region,
                outputs["dualStackDnsSuffix"] if wants_dual else outputs["dnsSuffix"])
            notes.append(region + " (botocore's legacy table refuses; compared with its rules)")
        compared += 1
        if ours.get("url") != expected:
            failures.append("region %s with %s: endpoint %s vs botocore %s" % (
                region, settings, ours.get("url", ours.get("error")), expected))
    return compared, notes


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    # Settings of the environment (FIPS endpoints, profiles, endpoint URLs) would change
    # botocore's answers; the comparison is about the defaults.
    for name in list(os.environ):
        if name.startswith("AWS_"):
            del os.environ[name]
    os.environ["AWS_CONFIG_FILE"] = os.devnull
    os.environ["AWS_SHARED_CREDENTIALS_FILE"] = os.devnull
    helper = Helper(sys.argv[1])
    session = botocore.session.get_session()
    failures = []
    rng = random.Random(20240102)
    cases = generate(rng)

    for index, case in enumerate(cases):
        amz_date = case["when"].strftime("%Y%m%dT%H%M%SZ")
        common = {"region": case["region"], "accessKey": case["accessKey"],
                  "secretKey": case["secretKey"], "token": case["token"], "amzDate": amz_date}

        # 1. Our request, signed by both.
        ours = helper.ask(dict(common, op="prepare", request=case["request"]))
        if "error" in ours:
            failures.append("case %d: the helper failed: %s" % (index, ours["error"]))
            continue
        if json.loads(ours["body"]) != case["request"]:
            failures.append("case %d: the body does not read back as the request" % index)
        theirs, their_date = botocore_authorization(
            case, ours["url"], ours["body"], {"Content-Type": "application/json"})
        if their_date != amz_date:
            failures.append("case %d: X-Amz-Date %s vs %s" % (index, their_date, amz_date))
        if theirs != ours["authorization"]:
            failures.append("case %d (%s, token: %s, body %d bytes): Authorization differs\n"
                            "  ours:     %s\n  botocore: %s" % (
                                index, case["region"], case["token"] is not None,
                                len(ours["body"]), ours["authorization"], theirs))

        # 2. botocore's own client request, signed by us.
        sent = botocore_client_request(session, case)
        body = sent.body.decode("utf-8") if isinstance(sent.body, bytes) else sent.body
        if sent.url != ours["url"]:
            failures.append("case %d: URL %s vs %s" % (index, sent.url, ours["url"]))
        content_type = sent.headers.get("Content-Type")
        if isinstance(content_type, bytes):
            content_type = content_type.decode()
        if content_type != "application/json":
            failures.append("case %d: botocore sent Content-Type %r" % (index, content_type))
        sent_date = sent.headers["X-Amz-Date"]
        if isinstance(sent_date, bytes):
            sent_date = sent_date.decode()
        signed = helper.ask(dict(common, op="sign", body=body, amzDate=sent_date))
        their_auth = sent.headers["Authorization"]
        if isinstance(their_auth, bytes):
            their_auth = their_auth.decode()
        if signed.get("authorization") != their_auth:
            failures.append("case %d: signing botocore's own request differs\n"
                            "  ours:     %s\n  botocore: %s" % (
                                index, signed.get("authorization"), their_auth))

    # 3. Endpoints for every region botocore knows.
    regions = known_regions()
    for region in regions:
        ours = helper.ask({"op": "endpoint", "region": region})
        expected = botocore_endpoint(session, region)
        if ours.get("url") != expected:
            failures.append("region %s: endpoint %s vs botocore %s" % (
                region, ours.get("url", ours.get("error")), expected))

    variants, notes = compare_variants(helper, regions, failures)

    helper.close()
    print("botocore %s (%s): %d signed requests compared both ways, %d regions' endpoints, "
          "%d FIPS/dual-stack endpoints" % (botocore.__version__, sys.executable, len(cases),
                                            len(regions), variants))
    if notes:
        print("notes (this botocore lacks these names or settings): %s" %
              ", ".join(sorted(set(notes))))
    if failures:
        print("%d mismatches:" % len(failures))
        for failure in failures[:40]:
            print(failure)
        return 1
    print("all equal")
    return 0


if __name__ == "__main__":
    sys.exit(main())
