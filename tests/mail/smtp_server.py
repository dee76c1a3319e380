"""Loopback SMTP server for the mail tests (run with Debian's /usr/bin/python3, which has aiosmtpd).

Requires AUTH with one user and password; with --cert/--key it offers STARTTLS and requires it before MAIL, or
with --implicit-tls speaks TLS from the first byte (on --port, for instance 465).
Every accepted message is written as JSON (envelope sender and recipients, raw message, whether the session was
under TLS) to a numbered file in --out. One recipient address, --refuse, is always refused at RCPT.
Prints "READY <port>" once it accepts connections, then runs until its standard input closes.
"""

import argparse
import base64
import email
import email.policy
import json
import logging
import os
import socket
import ssl
import sys
import warnings

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Recorder:
    def __init__(self, out, refuse):
        self.out = out
        self.refuse = refuse.lower()
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower() == self.refuse:
            return "550 5.1.1 Destinatario desconocido"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        msg = email.message_from_bytes(envelope.original_content, policy=email.policy.default)
        body = msg.get_body(preferencelist=("plain",))
        record = {
            "subject": str(msg["Subject"]),
            "from": str(msg["From"]),
            "reply_to": str(msg["Reply-To"]),
            "to": str(msg["To"]),
            "date": str(msg["Date"]),
            "message_id": str(msg["Message-ID"]),
            "content_type": msg.get_content_type(),
            "charset": msg.get_content_charset(),
            "multipart": msg.is_multipart(),
            "body": body.get_content().replace("\r\n", "\n") if body is not None else None,
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "data": envelope.original_content.decode("utf-8", "replace"),
            "tls": session.ssl is not None or server.transport.get_extra_info("ssl_object") is not None,
            "login": session.auth_data.login.decode() if session.auth_data else None,
            "attachments": [
                {"filename": part.get_filename(), "content_type": part.get_content_type(),
                 "base64": base64.b64encode(part.get_content()).decode("ascii")}
                for part in msg.iter_attachments()
            ],
        }
        path = os.path.join(self.out, "msg-%03d.json" % self.count)
        with open(path + ".tmp", "w", encoding="utf-8") as f:
            json.dump(record, f)
        os.replace(path + ".tmp", path)
        return "250 Message accepted"


def main():
    # The plain server requires AUTH without TLS on purpose; refused handshakes are expected in the tests.
    warnings.simplefilter("ignore")
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    ap.add_argument("--user", required=True)
    ap.add_argument("--password", required=True)
    ap.add_argument("--refuse", default="rechazado@ejemplo.test")
    ap.add_argument("--cert")
    ap.add_argument("--key")
    ap.add_argument("--implicit-tls", action="store_true", help="TLS from the first byte instead of STARTTLS")
    ap.add_argument("--port", type=int, default=0)
    args = ap.parse_args()

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login.decode() == args.user
              and auth_data.password.decode() == args.password)
        if ok:
            return AuthResult(success=True, auth_data=auth_data)
        return AuthResult(success=False, handled=False)

    kwargs = dict(authenticator=authenticator, auth_required=True)
    ctx = None
    if args.cert:
        ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ctx.load_cert_chain(args.cert, args.key)
    if ctx and not args.implicit_tls:
        kwargs.update(tls_context=ctx, require_starttls=True, auth_require_tls=True)
    else:
        kwargs.update(auth_require_tls=False)
    if args.implicit_tls:
        kwargs.update(ssl_context=ctx)

    port = args.port or free_port()
    controller = Controller(Recorder(args.out, args.refuse), hostname="127.0.0.1", port=port, **kwargs)
    try:
        controller.start()
    except Exception as error:
        print("FAILED %s" % error, flush=True)
        return
    print("READY %d" % port, flush=True)
    try:
        sys.stdin.read()
    finally:
        controller.stop()


if __name__ == "__main__":
    main()
