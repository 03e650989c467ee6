#!/usr/bin/python3
"""Cross-checks the client against botocore, an independent AWS SigV4 signer.

1. Signs generated ExecuteStatement requests (unicode SQL, quotes, long bodies, with and
   without a session token, several regions) with the client and with botocore's SigV4Auth and
   compares the Authorization headers byte for byte.
2. Lets botocore's own rds-data client serialise and sign the same calls, signs botocore's
   bodies with the client, and compares again (the headers botocore signs for rds-data).
3. Compares the client's endpoint with the URL botocore's rds-data client sends to, for every
   region listed in botocore's partition data.

Usage: botocore_crosscheck.py <path to the helper executable>
Credentials are generated test values; none of them is printed.
"""

import datetime
import json
import os
import random
import subprocess
import sys
from unittest import mock

try:
    import botocore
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
    with mock.patch("botocore.auth.datetime") as fake:
        fake.datetime.utcnow.return_value = case["when"]
        botocore.auth.SigV4Auth(credentials, "rds-data", case["region"]).add_auth(request)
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

    helper.close()
    print("botocore %s: %d signed requests compared both ways, %d regions' endpoints" % (
        botocore.__version__, len(cases), len(regions)))
    if failures:
        print("%d mismatches:" % len(failures))
        for failure in failures[:40]:
            print(failure)
        return 1
    print("all equal")
    return 0


if __name__ == "__main__":
    sys.exit(main())
