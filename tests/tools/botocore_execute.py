"""One ExecuteStatement call through botocore, printed as JSON.

Usage: botocore_execute.py ENDPOINT_URL RESOURCE_ARN SECRET_ARN DATABASE SQL
Credentials and region come from the environment (AWS_ACCESS_KEY_ID, AWS_SECRET_ACCESS_KEY,
AWS_DEFAULT_REGION). Prints the parsed reply (blobs as base64) or {"error": code, "message": ...}.
"""

import base64
import json
import sys

import botocore.session
from botocore.config import Config
from botocore.exceptions import ClientError


def plain(value):
    if isinstance(value, bytes):
        return base64.b64encode(value).decode("ascii")
    raise TypeError(type(value))


def main():
    endpoint, resource_arn, secret_arn, database, sql = sys.argv[1:6]
    session = botocore.session.get_session()
    client = session.create_client(
        "rds-data", endpoint_url=endpoint, config=Config(retries={"max_attempts": 1})
    )
    try:
        reply = client.execute_statement(
            resourceArn=resource_arn,
            secretArn=secret_arn,
            database=database,
            sql=sql,
            includeResultMetadata=True,
            continueAfterTimeout=False,
        )
    except ClientError as error:
        print(json.dumps({"error": error.response["Error"]["Code"],
                          "message": error.response["Error"].get("Message")}))
        return
    reply.pop("ResponseMetadata", None)
    print(json.dumps(reply, default=plain))


if __name__ == "__main__":
    main()
