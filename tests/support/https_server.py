#!/usr/bin/env python3
"""A small HTTPS file server for the tests.

Serves the folder ROOT on HOST (port 0: a free one, printed on the first
line) with the certificate CERT and its KEY. Every requested path is
appended to LOG. The file ROOT/.redirects holds "path location" lines that
are answered with 302; a path ending in "?chunked" is sent in chunks. A
path listed in ROOT/.hold is answered only once ROOT/.release exists. With
PROXY_LOG set, the server is a CONNECT proxy instead, which logs each
request head and tunnels to the address asked for. Ends when stdin closes.
"""
import http.server
import os
import select
import socket
import socketserver
import ssl
import sys
import threading
import time

root, cert, key, log, host = sys.argv[1:6]
proxy_log = sys.argv[6] if len(sys.argv) > 6 else ""


def note(path, text):
    with open(path, "a") as f:
        f.write(text + "\n")


class Files(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=root, **kwargs)

    def log_message(self, *args):
        pass

    def redirects(self):
        try:
            with open(os.path.join(root, ".redirects")) as f:
                return dict(line.split(" ", 1) for line in f.read().splitlines() if " " in line)
        except OSError:
            return {}

    def held(self):
        try:
            with open(os.path.join(root, ".hold")) as f:
                return self.path in f.read().splitlines()
        except OSError:
            return False

    def do_GET(self):
        note(log, self.path)
        while self.held() and not os.path.exists(os.path.join(root, ".release")):
            time.sleep(0.02)
        target = self.redirects().get(self.path)
        if target:
            self.send_response(302)
            self.send_header("Location", target)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if self.path.endswith("?chunked"):
            with open(os.path.join(root, self.path[1:-len("?chunked")]), "rb") as f:
                data = f.read()
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for i in range(0, len(data), 1000):
                part = data[i:i + 1000]
                self.wfile.write(b"%x;ext=1\r\n%s\r\n" % (len(part), part))
            self.wfile.write(b"0\r\nX-Trailer: 1\r\n\r\n")
            return
        super().do_GET()


class Tunnel(socketserver.StreamRequestHandler):
    def handle(self):
        head = []
        while True:
            line = self.rfile.readline(65536)
            if not line or line in (b"\r\n", b"\n"):
                break
            head.append(line.decode("latin-1").rstrip("\r\n"))
        note(proxy_log, "|".join(head))
        parts = head[0].split() if head else []
        if len(parts) < 2 or parts[0] != "CONNECT":
            self.wfile.write(b"HTTP/1.1 405 Only CONNECT\r\nContent-Length: 0\r\n\r\n")
            return
        far_host, far_port = parts[1].rsplit(":", 1)
        far = socket.create_connection((far_host.strip("[]"), int(far_port)))
        self.wfile.write(b"HTTP/1.1 200 Connection established\r\n\r\n")
        self.wfile.flush()
        near = self.connection
        while True:
            ready, _, _ = select.select([near, far], [], [], 30)
            if not ready:
                break
            for s in ready:
                data = s.recv(65536)
                if not data:
                    far.close()
                    return
                (far if s is near else near).sendall(data)


class Server(socketserver.ThreadingMixIn, socketserver.TCPServer):
    daemon_threads = True
    allow_reuse_address = True


if proxy_log:
    server = Server((host, 0), Tunnel)
else:
    server = Server((host, 0), Files)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
threading.Thread(target=server.serve_forever, daemon=True).start()
sys.stdin.read()
