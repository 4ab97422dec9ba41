"""A scripted FTP peer on 127.0.0.1 that records the login it is given.

Usage: ftp_login_recorder.py LOG
Answers every USER with 331, PASS with 230 (332 when the user name holds a
blank, asking for ACCT), ACCT, SITE and OPEN with 230/220, FEAT, PWD and
TYPE as a server would, and writes every line it reads to LOG. Prints its
port; ends when stdin closes.
"""
import os
import socket
import sys
import threading

log_file = sys.argv[1]
srv = socket.socket()
srv.bind(("127.0.0.1", 0))
srv.listen(4)
print(srv.getsockname()[1], flush=True)


def serve(conn):
    f = conn.makefile("rb")
    conn.sendall(b"220 recorder ready\r\n")
    user = b""
    for raw in f:
        line = raw.rstrip(b"\r\n")
        with open(log_file, "ab") as log:
            log.write(line + b"\n")
        verb = line.split(b" ", 1)[0].upper()
        arg = line[len(verb) + 1:]
        if verb == b"USER":
            user = arg
            reply = b"331 password please"
        elif verb == b"PASS":
            reply = b"332 account please" if b" " in user else b"230 logged in"
        elif verb == b"ACCT":
            reply = b"230 logged in"
        elif verb in (b"SITE", b"OPEN"):
            reply = b"220 connected to the server"
        elif verb == b"FEAT":
            reply = b"211-Features:\r\n UTF8\r\n211 End"
        elif verb == b"PWD":
            reply = b'257 "/" is the current directory'
        elif verb == b"QUIT":
            conn.sendall(b"221 bye\r\n")
            break
        else:
            reply = b"200 ok"
        conn.sendall(reply + b"\r\n")
    conn.close()


def accept():
    while True:
        conn, _ = srv.accept()
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


threading.Thread(target=accept, daemon=True).start()
sys.stdin.read()
os._exit(0)
