#!/usr/bin/env python3
"""Times botocore on the same ExecuteStatement reply the client benchmark decodes.

Usage: botocore_bench.py <reply.json> [<endpoint URL of a canned loopback server>]
Prints one JSON line: {"parser_ms": .., "call_ms": .., "client": "boto3" | "botocore",
"botocore": "<version>"}. Each figure is the median of single timed runs, as the client's own
figures are medians.
"""

import json
import statistics
import sys
import time


def median_of(function, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        function()
        times.append(time.perf_counter() - start)
    return statistics.median(times) * 1000.0


def main():
    try:
        import botocore
        import botocore.parsers
        import botocore.session
    except ImportError:
        print(json.dumps({"error": "botocore is not installed"}))
        return 0
    with open(sys.argv[1], "rb") as reply_file:
        body = reply_file.read()
    session = botocore.session.get_session()
    operation = session.get_service_model("rds-data").operation_model("ExecuteStatement")
    parser = botocore.parsers.create_parser("rest-json")

    def parse():
        parser.parse({"status_code": 200, "headers": {}, "body": body}, operation.output_shape)

    parse()  # warm: shapes resolved once
    result = {"parser_ms": median_of(parse, 15), "botocore": botocore.__version__}

    if len(sys.argv) > 2 and sys.argv[2]:
        try:
            import boto3
            make = boto3.client
            result["client"] = "boto3"
        except ImportError:
            make = session.create_client
            result["client"] = "botocore"
        client = make("rds-data", region_name="us-east-1", endpoint_url=sys.argv[2],
                      aws_access_key_id="AKIDEXAMPLE",
                      aws_secret_access_key="wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY")
        arguments = {"resourceArn": "arn:aws:rds:us-east-1:123456789012:cluster:c1",
                     "secretArn": "arn:aws:secretsmanager:us-east-1:123456789012:secret:s1",
                     "sql": "SELECT * FROM orders", "includeResultMetadata": True}

        def call():
            client.execute_statement(**arguments)

        call()  # warm: connection open, models loaded
        result["call_ms"] = median_of(call, 15)
    print(json.dumps(result))
    return 0


if __name__ == "__main__":
    sys.exit(main())
