"""A test SMTP server on 127.0.0.1 (aiosmtpd).

Usage: smtp_server.py OUTDIR MODE CERT KEY [MECHANISMS]
MODE: plain (no TLS), starttls (STARTTLS offered), implicit (TLS from the
first byte). MECHANISMS: comma list of offered logins (default LOGIN,PLAIN).
Prints the port on stdout once listening. Each message goes to
OUTDIR/mail-N.eml with OUTDIR/mail-N.json (envelope, login, TLS); every
command the server reads is appended to OUTDIR/commands.log. A recipient
that is not a bare address (local@domain) is refused with 553, as strict
servers do; one that begins with "refuse" with 550.
"""
import asyncio
import json
import os
import re
import socket
import ssl
import sys
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

out_dir, mode, cert, key = sys.argv[1:5]
mechanisms = sys.argv[5].split(",") if len(sys.argv) > 5 else ["LOGIN", "PLAIN"]
USER, PASSWORD = b"mailuser", b"S3cret pass"
lock = threading.Lock()
count = [0]


def log_command(line):
    with lock, open(os.path.join(out_dir, "commands.log"), "a") as f:
        f.write(line + "\n")


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = isinstance(auth_data, LoginPassword) and auth_data.login == USER and auth_data.password == PASSWORD
    log_command("AUTH-RESULT %s %s" % (mechanism, "ok" if ok else "bad"))
    return AuthResult(success=ok)


ADDR_SPEC = re.compile(r"[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*@[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)*")


class Handler:
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        log_command("RCPT " + address)
        if not ADDR_SPEC.fullmatch(address):
            return "553 5.1.3 Malformed address"
        if address.startswith("refuse"):
            return "550 5.1.1 mailbox unavailable"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        with lock:
            count[0] += 1
            n = count[0]
        base = os.path.join(out_dir, "mail-%d" % n)
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content)
        info = {"from": envelope.mail_from, "to": envelope.rcpt_tos,
                "login": session.authenticated, "tls": server.transport.get_extra_info("ssl_object") is not None}
        with open(base + ".json", "w") as f:
            json.dump(info, f)
        return "250 Message accepted"


context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
context.load_cert_chain(cert, key)


class TestController(Controller):
    def factory(self):
        smtp = SMTP(
            self.handler,
            tls_context=context if mode == "starttls" else None,
            require_starttls=False,
            auth_require_tls=False,
            authenticator=authenticator,
            auth_exclude_mechanism=[m for m in ("LOGIN", "PLAIN") if m not in mechanisms],
            decode_data=False,
            hostname="testserver",
        )
        original = smtp._smtp_methods["AUTH"]

        async def smtp_AUTH(arg):
            log_command("AUTH " + (arg or ""))
            return await original(arg)

        smtp._smtp_methods["AUTH"] = smtp_AUTH
        return smtp


with socket.socket() as s:
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]

controller = TestController(Handler(), hostname="127.0.0.1", port=port,
                            ssl_context=context if mode == "implicit" else None)
controller.start()
print(port, flush=True)
try:
    sys.stdin.read()
finally:
    controller.stop()
