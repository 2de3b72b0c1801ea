#!/usr/bin/python3
# An HTTP(S) server for tests: serves the files under --root on 127.0.0.1 with a few special
# paths, logs every request line to --log and prints "PORT <n>" once it listens.
#   /nolength/<file>   the file without Content-Length (the end of the body is the close)
#   /redirect?to=<url> 302 to the address
#   /stall             headers announcing 1000 bytes, 10 of them, then nothing until closed
#   /slow/<file>       the file in blocks of 4 KiB, 20 ms apart
# With --proxy it also runs an HTTP CONNECT proxy (announced as "PROXY <n>" first) and holds a
# port that refuses connections ("CLOSED <n>"); the proxy sends a CONNECT to that port to the
# server, so that the server is reachable there only through the proxy.
import argparse
import http.server
import os
import shutil
import socket
import ssl
import threading
import time
import urllib.parse

p = argparse.ArgumentParser()
p.add_argument("--root", required=True)
p.add_argument("--log", required=True)
p.add_argument("--cert")
p.add_argument("--key")
p.add_argument("--proxy", action="store_true")
args = p.parse_args()

logfile = open(args.log, "ab", buffering=0)
lock = threading.Lock()


def log(line):
    with lock:
        logfile.write(line.encode() + b"\n")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *a):
        pass

    def send_file(self, path, length=True, slow=False):
        full = os.path.join(args.root, path.lstrip("/"))
        if not os.path.isfile(full):
            self.send_error(404)
            return
        size = os.path.getsize(full)
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if length:
            self.send_header("Content-Length", str(size))
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        with open(full, "rb") as f:
            if slow:
                while True:
                    block = f.read(4096)
                    if not block:
                        break
                    self.wfile.write(block)
                    self.wfile.flush()
                    time.sleep(0.02)
            elif isinstance(self.connection, ssl.SSLSocket):
                shutil.copyfileobj(f, self.wfile, 1 << 20)
            else:
                self.wfile.flush()
                self.connection.sendfile(f)

    def do_GET(self):
        log("GET " + self.path)
        url = urllib.parse.urlsplit(self.path)
        if url.path == "/redirect":
            to = urllib.parse.parse_qs(url.query).get("to", [""])[0]
            self.send_response(302)
            self.send_header("Location", to)
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif url.path == "/stall":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"x" * 10)
            self.wfile.flush()
            try:
                while self.connection.recv(1):
                    pass
            except OSError:
                pass
            self.close_connection = True
        elif url.path.startswith("/nolength/"):
            self.send_file(url.path[len("/nolength"):], length=False)
        elif url.path.startswith("/slow/"):
            self.send_file(url.path[len("/slow"):], slow=True)
        else:
            self.send_file(url.path)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
if args.cert:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
port = server.server_address[1]


def run_proxy(listener, closed_port):
    def pump(source, sink):
        try:
            while True:
                data = source.recv(65536)
                if not data:
                    break
                sink.sendall(data)
        except OSError:
            pass
        for s in (source, sink):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def serve(conn):
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = conn.recv(4096)
            if not chunk:
                conn.close()
                return
            head += chunk
        head, _, rest = head.partition(b"\r\n\r\n")
        first = head.split(b"\r\n")[0]
        log("PROXY " + first.decode("latin-1"))
        method, target = first.split(b" ")[:2]
        if method != b"CONNECT":
            conn.sendall(b"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n")
            conn.close()
            return
        host, _, to = target.rpartition(b":")
        to = int(to)
        if to == closed_port:
            to = port
        try:
            upstream = socket.create_connection(("127.0.0.1", to))
        except OSError:
            conn.sendall(b"HTTP/1.1 502 Bad Gateway\r\n\r\n")
            conn.close()
            return
        conn.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
        if rest:
            upstream.sendall(rest)
        threading.Thread(target=pump, args=(upstream, conn), daemon=True).start()
        pump(conn, upstream)

    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


if args.proxy:
    closed = socket.socket(socket.AF_INET)
    closed.bind(("127.0.0.1", 0))  # bound, never listening: connections are refused
    listener = socket.socket(socket.AF_INET)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print("CLOSED %d" % closed.getsockname()[1], flush=True)
    print("PROXY %d" % listener.getsockname()[1], flush=True)
    threading.Thread(target=run_proxy, args=(listener, closed.getsockname()[1]),
                     daemon=True).start()

print("PORT %d" % port, flush=True)
server.serve_forever()
