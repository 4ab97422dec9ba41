"""A test FTP server on 127.0.0.1 or ::1 (pyftpdlib).

Usage: ftp_server.py ROOT LOG MODE CERT KEY HOST [OPTIONS]
MODE: plain (no TLS), explicit (AUTH TLS offered; plain logins work too),
implicit (TLS from the first byte). OPTIONS, comma-separated: drop-data (every
upload's data connection is closed at once), no-mlsd (LIST only),
read-only (the account may not write), die-in-upload=N (the server ends
when the Nth upload has received 64 KiB), die-at-stor=N (it ends on reading
the Nth STOR), freeze-in-upload=N (it stops itself, SIGSTOP, where
die-in-upload ends), die-in-download (it ends once a download has sent
64 KiB). One
account: ftpuser / "S3cret pass", home ROOT. Every command line the server
reads goes to LOG, PASS included. A directory named "hostile" lists names
that point outside it. Prints the port once listening; ends when stdin closes.
"""
import os
import signal
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, TLS_FTPHandler
from pyftpdlib.log import logger
from pyftpdlib.servers import FTPServer

root, log_file, mode, cert, key, host = sys.argv[1:7]
options = sys.argv[7].split(",") if len(sys.argv) > 7 else []

HOSTILE_MLSD = (
    "type=file;size=1;modify=20200101000000; ../outside.txt\r\n"
    "type=file;size=1;modify=20200101000000; a/b\r\n"
    "type=dir;modify=20200101000000; ..\r\n"
    "type=dir;modify=20200101000000; ../up\r\n"
    "type=file;size=1;modify=20200101000000; inside.txt\r\n"
)
HOSTILE_LIST = (
    "-rw-r--r--   1 u g  1 Jan 01  2020 ../outside.txt\r\n"
    "-rw-r--r--   1 u g  1 Jan 01  2020 a/b\r\n"
    "drwxr-xr-x   2 u g  0 Jan 01  2020 ..\r\n"
    "drwxr-xr-x   2 u g  0 Jan 01  2020 ../up\r\n"
    "-rw-r--r--   1 u g  1 Jan 01  2020 inside.txt\r\n"
)


def option_number(name):
    for option in options:
        if option.startswith(name + "="):
            return int(option.split("=", 1)[1])
    return None


DIE_IN_UPLOAD = option_number("die-in-upload")
DIE_AT_STOR = option_number("die-at-stor")
FREEZE_IN_UPLOAD = option_number("freeze-in-upload")
stors = [0]


def mixin(base):
    class Handler(base):
        def pre_process_command(self, line, cmd, arg):
            with open(log_file, "a") as f:
                f.write(line + "\n")
            if cmd == "STOR":
                stors[0] += 1
                if stors[0] == DIE_AT_STOR:
                    os._exit(0)
            return super().pre_process_command(line, cmd, arg)

        def _hostile(self):
            return os.path.basename(self.fs.cwd.rstrip("/")) == "hostile"

        def ftp_MLSD(self, path):
            if self._hostile():
                return self.push_dtp_data(HOSTILE_MLSD.encode(), isproducer=False, cmd="MLSD")
            return super().ftp_MLSD(path)

        def ftp_LIST(self, path):
            if self._hostile():
                return self.push_dtp_data(HOSTILE_LIST.encode(), isproducer=False, cmd="LIST")
            return super().ftp_LIST(path)

    return Handler


if mode == "plain":
    handler = mixin(FTPHandler)
else:
    handler = mixin(TLS_FTPHandler)
    handler.certfile = cert
    handler.keyfile = key
    if mode == "implicit":
        class Implicit(handler):
            def handle(self):
                self.secure_connection(self.ssl_context)

            def handle_ssl_established(self):
                FTPHandler.handle(self)

        handler = Implicit

if "drop-data" in options:
    class Dropping(handler.dtp_handler):
        def handle_read(self):
            if self.receive:
                self._resp = ("426 Connection dropped by the test server.", logger.debug)
                self.close()
            else:
                super().handle_read()

        handle_read_event = handle_read

    handler.dtp_handler = Dropping

if DIE_IN_UPLOAD is not None or FREEZE_IN_UPLOAD is not None:
    class Interrupting(handler.dtp_handler):
        def handle_read(self):
            super().handle_read()
            if self.receive and self.tot_bytes_received >= 65536:
                if stors[0] == DIE_IN_UPLOAD:
                    os._exit(0)
                if stors[0] == FREEZE_IN_UPLOAD:
                    os.kill(os.getpid(), signal.SIGSTOP)

        handle_read_event = handle_read

    handler.dtp_handler = Interrupting

if "die-in-download" in options:
    class DyingSender(handler.dtp_handler):
        def use_sendfile(self):
            return False

        def send(self, data):
            result = super().send(data)
            if not self.receive and self.tot_bytes_sent >= 65536:
                os._exit(0)
            return result

    handler.dtp_handler = DyingSender

if "no-mlsd" in options:
    handler.proto_cmds = {k: v for k, v in handler.proto_cmds.items() if k not in ("MLSD", "MLST")}

authorizer = DummyAuthorizer()
authorizer.add_user("ftpuser", "S3cret pass", root, perm="elr" if "read-only" in options else "elradfmwMT")
handler.authorizer = authorizer
handler.banner = "pyftpdlib test server ready."
handler.passive_ports = None
server = FTPServer((host, 0), handler)
print(server.socket.getsockname()[1], flush=True)


def watch_stdin():
    sys.stdin.read()
    os._exit(0)


threading.Thread(target=watch_stdin, daemon=True).start()
server.serve_forever(timeout=0.2, handle_exit=False)
