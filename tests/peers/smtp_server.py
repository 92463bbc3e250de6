#!/usr/bin/python3
"""A local SMTP server for the tests, served by aiosmtpd (Debian's python3-aiosmtpd).

Listens on 127.0.0.1:PORT (give 0 to let the system choose) and prints one line "READY <port>"
on standard output once it serves. It accepts the log-in of one user with one password, through
AUTH PLAIN and LOGIN (and CRAM-MD5 with --cram-md5), and refuses every other.

Everything it sees goes into the spool folder:
    <n>.json     message n (from 1): the envelope, the EHLO name, whether the session was on TLS,
                 who had logged in with which mechanism, the raw bytes as received (base64) and
                 the message as Python's email package reads it (decoded subject, addresses,
                 body, header names, defects)
    auth.jsonl   one line per AUTH attempt: mechanism, login, success, TLS (never the password)
    stalled.jsonl  with --stall-after-data, one line per message taken and never answered
A message file is complete once it exists: it is written before the server acknowledges the data.

    --tls           offer STARTTLS with a certificate for 127.0.0.1 made here (spool/cert.pem);
                    AUTH is then offered only on the encrypted session, as real servers do
    --require-auth  refuse MAIL FROM before a successful log-in
    --stall-after-data  take each message whole and then say nothing more on that session, as a
                    server does that hangs on its own storage (other sessions are served alike)

Start it with Debian's own interpreter (/usr/bin/python3): another python3 on PATH may not see
Debian's packages.
"""

import argparse
import asyncio
import base64
import email
import email.header
import email.policy
import email.utils
import hashlib
import hmac
import json
import logging
import os
import secrets
import ssl
import subprocess
import sys
import warnings

from aiosmtpd.smtp import MISSING, SMTP, AuthResult, LoginPassword

OPENSSL = "/usr/bin/openssl"


def as_text(value):
    return value.decode("utf-8", "replace") if isinstance(value, bytes) else value


def write_json(path, record):
    temporary = path + ".part"
    with open(temporary, "w", encoding="utf-8") as file:
        json.dump(record, file, ensure_ascii=False)
    os.replace(temporary, path)


def parsed_message(raw):
    """What a mail reader makes of the message (Python's email package, not our code)."""
    message = email.message_from_bytes(raw, policy=email.policy.default)
    defects = [type(defect).__name__ for defect in message.defects]
    for _, value in message.items():
        defects += [type(defect).__name__ for defect in getattr(value, "defects", ())]

    # The header registry puts a blank between adjacent encoded words of a display name, against
    # RFC 2047 section 6.2; the older decoder reads them as the RFC says.
    plain = email.message_from_bytes(raw, policy=email.policy.compat32)

    def mailboxes(name):
        pairs = email.utils.getaddresses(plain.get_all(name, []))
        return [[str(email.header.make_header(email.header.decode_header(display))), address]
                for display, address in pairs]

    try:
        body = message.get_content()
    except (KeyError, LookupError, ValueError) as error:
        body = None
        defects.append(f"body: {error}")
    return {
        "header_names": list(message.keys()),
        "subject": None if message["subject"] is None else str(message["subject"]),
        "from": mailboxes("from"),
        "to": mailboxes("to"),
        "date": None if message["date"] is None else str(message["date"]),
        "message_id": None if message["message-id"] is None else str(message["message-id"]),
        "content_type": message.get_content_type(),
        "charset": message.get_content_charset(),
        "transfer_encoding": message.get("content-transfer-encoding"),
        "body": body,
        "defects": defects,
    }


class Handler:
    def __init__(self, spool, user, password, stall):
        self.spool = spool
        self.stall = stall
        self.user = user.encode()
        self.password = password.encode()
        self.count = 0

    def record_auth(self, session, mechanism, login, success):
        line = {"mechanism": mechanism, "login": as_text(login), "success": success,
                "tls": session.ssl is not None}
        with open(os.path.join(self.spool, "auth.jsonl"), "a", encoding="utf-8") as file:
            file.write(json.dumps(line, ensure_ascii=False) + "\n")
        if success:
            session.mechanism = mechanism

    def authenticate(self, server, session, envelope, mechanism, auth_data):
        success = (isinstance(auth_data, LoginPassword) and auth_data.login == self.user
                   and hmac.compare_digest(auth_data.password, self.password))
        self.record_auth(session, mechanism, getattr(auth_data, "login", b""), success)
        # handled=False: aiosmtpd then sends the refusal itself.
        return AuthResult(success=success, handled=False, auth_data=auth_data)

    async def auth_CRAM__MD5(self, server, args):
        challenge = f"<{secrets.token_hex(8)}@zorva-test-peer>".encode()
        response = await server.challenge_auth(challenge)
        if response is MISSING:
            return AuthResult(success=False, handled=True)
        login, _, digest = response.partition(b" ")
        expected = hmac.new(self.password, challenge, hashlib.md5).hexdigest().encode()
        success = login == self.user and hmac.compare_digest(digest, expected)
        self.record_auth(server.session, "CRAM-MD5", login, success)
        return AuthResult(success=success, handled=False, auth_data=LoginPassword(login, b""))

    async def handle_DATA(self, server, session, envelope):
        if self.stall:
            with open(os.path.join(self.spool, "stalled.jsonl"), "a", encoding="utf-8") as file:
                file.write(json.dumps({"rcpt_tos": envelope.rcpt_tos}) + "\n")
            await asyncio.Event().wait()
        self.count += 1
        raw = envelope.original_content
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "ehlo": session.host_name,
            "tls": session.ssl is not None,
            "login": as_text(session.login_data) if session.authenticated else None,
            "mechanism": getattr(session, "mechanism", None) if session.authenticated else None,
            "raw": base64.b64encode(raw).decode("ascii"),
            "parsed": parsed_message(raw),
        }
        write_json(os.path.join(self.spool, f"{self.count}.json"), record)
        return "250 OK"


def tls_context(spool):
    certificate = os.path.join(spool, "cert.pem")
    key = os.path.join(spool, "key.pem")
    subprocess.run(
        [OPENSSL, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
         "-keyout", key, "-out", certificate],
        check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(certificate, key)
    return context


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=0, help="port on 127.0.0.1 (0: any free one)")
    parser.add_argument("--spool", required=True, help="folder for the received messages")
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--cram-md5", action="store_true", help="offer AUTH CRAM-MD5 as well")
    parser.add_argument("--tls", action="store_true", help="offer STARTTLS")
    parser.add_argument("--require-auth", action="store_true", help="refuse mail before a log-in")
    parser.add_argument("--stall-after-data", action="store_true", help="never answer a message")
    return parser.parse_args()


async def serve(arguments):
    loop = asyncio.get_running_loop()
    handler = Handler(arguments.spool, arguments.user, arguments.password, arguments.stall_after_data)
    context = tls_context(arguments.spool) if arguments.tls else None

    def session():
        return SMTP(handler, hostname="zorva-test-peer", loop=loop, tls_context=context,
                    authenticator=handler.authenticate, auth_require_tls=context is not None,
                    auth_required=arguments.require_auth,
                    auth_exclude_mechanism=() if arguments.cram_md5 else ("CRAM-MD5",))

    server = await loop.create_server(session, host="127.0.0.1", port=arguments.port)
    port = server.sockets[0].getsockname()[1]
    print(f"READY {port}", flush=True)
    await server.serve_forever()


def main():
    # aiosmtpd warns about AUTH without TLS, which is what some tests want.
    warnings.simplefilter("ignore")
    logging.basicConfig(level=logging.CRITICAL, stream=sys.stderr)
    arguments = parse_arguments()
    try:
        asyncio.run(serve(arguments))
    except (OSError, subprocess.CalledProcessError, ssl.SSLError) as error:
        detail = getattr(error, "stderr", None)
        print(f"smtp_server: {error} {as_text(detail) or ''}", file=sys.stderr, flush=True)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
