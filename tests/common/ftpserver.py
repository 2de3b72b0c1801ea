#!/usr/bin/python3
# A small FTP server for the FTP tests (pyftpdlib). Listens on the given address, port 0 (a free
# port), prints "PORT <n>" once it listens, and logs every command it receives (PASS included:
# the log is the server's, the tests read it) to --log. Switches choose users, TLS and faults.
# With --connect-proxy it also runs an HTTP CONNECT proxy, announced as "PROXY <n>" first.
import argparse
import base64
import os
import socket
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer

p = argparse.ArgumentParser()
p.add_argument("--host", default="127.0.0.1")
p.add_argument("--root", required=True)
p.add_argument("--user", action="append", default=[],
               help="name:password (the password follows the last colon)")
p.add_argument("--anonymous", action="store_true")
p.add_argument("--tls", choices=["none", "explicit", "implicit"], default="none")
p.add_argument("--cert")
p.add_argument("--key")
p.add_argument("--log", required=True)
p.add_argument("--port", type=int, default=0, help="0: a free port")
p.add_argument("--stall", default="",
               help="COMMAND:N[:SKIP]: N such commands, after the first SKIP, get no reply")
p.add_argument("--drop", default="",
               help="RETR:N: the server dies after sending N bytes; STOR:N: the session's "
                    "connections close after N bytes received (once)")
p.add_argument("--account", action="append", default=[],
               help="name:account: PASS gets 332 and the login needs ACCT account (after the last colon)")
p.add_argument("--connect-proxy", metavar="USER:PASSWORD",
               help="run an HTTP CONNECT proxy too (\"\": no proxy login)")
p.add_argument("--refuse-list-options", action="store_true", help="LIST with options gets 501")
p.add_argument("--no-rename-over", action="store_true", help="RNTO onto a file gets 550")
p.add_argument("--list-fixture", help="a file whose bytes LIST sends")
p.add_argument("--mlsd-fixture", help="a file whose bytes MLSD sends")
p.add_argument("--start", help="the folder a login starts in (PWD), below the root")
p.add_argument("--short-retr", type=int, metavar="N",
               help="RETR announces the whole size in its 150 reply, sends N bytes and answers 226")
p.add_argument("--silent-retr", action="store_true",
               help="RETR gets 150 and then nothing: no data, no end")
p.add_argument("--refuse", action="append", default=[], metavar="COMMAND",
               help="the command gets 550 (the right is missing)")
p.add_argument("--log-close", action="store_true",
               help="log \"(closed)\" when a control connection ends")
p.add_argument("--no-mfmt", action="store_true", help="no MFMT: not in FEAT, 500 when sent")
p.add_argument("--firewall", metavar="KIND:USER:PASSWORD",
               help="play a firewall that wants its own login first; KIND site or open: then "
                    "SITE or OPEN with the site, before the site's USER and PASS")
p.add_argument("--hang-up-after", metavar="COMMAND",
               help="the first reply to COMMAND is followed by the control connection's close")
args = p.parse_args()

logfile = open(args.log, "ab", buffering=0)
accounts = dict(spec.rsplit(":", 1) for spec in args.account)
fw_kind, fw_user, fw_password = (args.firewall.split(":", 2) if args.firewall
                                 else ("", "", ""))
hung_up = []
stall_cmd, _, stall_n = args.stall.partition(":")
stall_n, _, stall_skip = stall_n.partition(":")
stall_left = [int(stall_n or 0)]
stall_skip = [int(stall_skip or 0)]
drop_cmd, _, drop_n = args.drop.partition(":")

base = TLS_FTPHandler if args.tls != "none" else FTPHandler


class Handler(base):
    # Names are bytes on the line and on the disk, whatever they decode to.
    unicode_errors = "surrogateescape"
    auth_failed_timeout = 0.1

    def pre_process_command(self, line, cmd, arg):
        logfile.write(line.encode("utf8", "surrogateescape") + b"\n")
        if fw_kind and not self.firewall_passed(cmd, arg):
            return
        if cmd == stall_cmd and stall_skip[0] > 0:
            stall_skip[0] -= 1
        elif cmd == stall_cmd and stall_left[0] > 0:
            stall_left[0] -= 1
            return  # no reply: the client's time-out ends it
        if cmd == args.hang_up_after and not hung_up:
            hung_up.append(cmd)
            super().pre_process_command(line, cmd, arg)
            self.close_when_done()
            return
        if cmd in args.refuse:
            self.respond("550 Permission denied.")
            return
        if args.refuse_list_options and cmd == "LIST" and arg and arg.startswith("-"):
            self.respond("501 Options are not supported.")
            return
        if cmd == "PASS" and self.username in accounts and getattr(self, "held", None) is None:
            self.held = arg or ""
            self.respond("332 Need account for login.")
            return
        if cmd == "ACCT":
            held = getattr(self, "held", None)
            if held is None or accounts.get(self.username) != arg:
                self.held = None
                self.respond("530 Wrong account.")
                return
            return super().pre_process_command("PASS " + held, "PASS", held)
        return super().pre_process_command(line, cmd, arg)

    # The firewall's steps on this connection: 0 its USER, 1 its PASS, 2 SITE or OPEN (for those
    # kinds), 3 through to the site. False when the firewall answered the command itself.
    fw_step = 0

    def firewall_passed(self, cmd, arg):
        if self.fw_step == 0:
            if cmd == "USER" and arg == fw_user:
                self.fw_step = 1
                self.respond("331 Firewall password required.")
            else:
                self.respond("530 Log in to the firewall first.")
            return False
        if self.fw_step == 1:
            if cmd == "PASS" and arg == fw_password:
                self.fw_step = 2 if fw_kind in ("site", "open") else 3
                self.respond("230 Firewall login accepted.")
            else:
                self.fw_step = 0
                self.respond("530 Firewall login incorrect.")
            return False
        if self.fw_step == 2:
            if cmd == fw_kind.upper():
                self.fw_step = 3
                self.respond("220 Connected to %s." % arg)
            else:
                self.respond("530 Name the site first.")
            return False
        return True

    def on_disconnect(self):
        if args.log_close:
            logfile.write(b"(closed)\n")
        return super().on_disconnect()

    def on_login(self, username):
        if args.start:
            self.fs.cwd = args.start
        return super().on_login(username)

    def ftp_RETR(self, file):
        if args.silent_retr:
            self.respond("150 Opening BINARY mode data connection.")
            return file
        if args.short_retr is None:
            return super().ftp_RETR(file)
        size = os.path.getsize(file)
        with open(file, "rb") as f:
            data = f.read(args.short_retr)
        respond = self.respond

        def announce(text, *rest):
            if text[:3] in ("125", "150"):
                text = "150 Opening BINARY mode data connection (%d bytes)." % size
            return respond(text, *rest)

        self.respond = announce
        try:
            self.push_dtp_data(data, isproducer=False, cmd="RETR")
        finally:
            del self.respond
        return file

    def ftp_RNTO(self, path):
        if args.no_rename_over and os.path.exists(path):
            self.respond("550 File exists.")
            return
        return super().ftp_RNTO(path)

    def ftp_LIST(self, path):
        if args.list_fixture:
            return self._fixture(args.list_fixture)
        return super().ftp_LIST(path)

    def ftp_MLSD(self, path):
        if args.mlsd_fixture:
            return self._fixture(args.mlsd_fixture)
        return super().ftp_MLSD(path)

    def _fixture(self, name):
        with open(name, "rb") as f:
            data = f.read()
        self.push_dtp_data(data, isproducer=False, cmd="LIST")
        return name


if args.tls != "none":
    from pyftpdlib.handlers import TLS_DTPHandler

    class TlsDtp(TLS_DTPHandler):
        # A client may begin the data channel's handshake before it sends the transfer command;
        # the base class takes that early read for a hang-up and closes the channel.
        def readable(self):
            return getattr(self, "_ssl_accepting", False) or super().readable()

    Handler.dtp_handler = TlsDtp
    dtp_base = TlsDtp
else:
    from pyftpdlib.handlers import DTPHandler

    dtp_base = DTPHandler

if drop_cmd:
    class Dtp(dtp_base):
        seen = 0
        dropped = False

        def send(self, data):
            if drop_cmd == "RETR":
                left = int(drop_n) - Dtp.seen
                if left <= 0:
                    os._exit(0)  # the whole server goes, as a dropped line would
                data = data[:left]
                Dtp.seen += len(data)
            return super().send(data)

        def handle_read(self):
            if drop_cmd == "STOR" and not Dtp.dropped and Dtp.seen >= int(drop_n):
                # The line goes: both connections close without a reply, the partial file
                # stays, the server keeps serving.
                Dtp.dropped = True
                self._resp = None
                self.cmd_channel.close()
                return
            before = self.tot_bytes_received
            super().handle_read()
            Dtp.seen += self.tot_bytes_received - before

        # The base class binds its own handle_read here.
        handle_read_event = handle_read

    Handler.dtp_handler = Dtp
    Handler.use_sendfile = False  # sendfile would bypass send()

if args.tls != "none":
    Handler.certfile = args.cert
    Handler.keyfile = args.key
    Handler.tls_control_required = False
    Handler.tls_data_required = False
    if args.tls == "implicit":
        orig_handle = Handler.handle

        def handle(self):
            self.secure_connection(self.ssl_context)
            orig_handle(self)

        Handler.handle = handle

if args.no_mfmt:
    Handler.proto_cmds = {k: v for k, v in base.proto_cmds.items() if k != "MFMT"}

authorizer = DummyAuthorizer()
for spec in args.user:
    name, _, password = spec.rpartition(":")
    authorizer.add_user(name, password, args.root, perm="elradfmwMT")
if args.anonymous:
    authorizer.add_anonymous(args.root, perm="elradfmwMT")
Handler.authorizer = authorizer
Handler.passive_ports = None
Handler.permit_foreign_addresses = True
Handler.timeout = 60


def run_proxy(listener, expected):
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
        lines = head.split(b"\r\n")
        logfile.write(b"PROXY " + lines[0] + b"\n")
        given = None
        for line in lines[1:]:
            key, _, value = line.partition(b":")
            if key.strip().lower() == b"proxy-authorization":
                given = base64.b64decode(value.strip().partition(b" ")[2])
                logfile.write(b"PROXY-LOGIN " + given + b"\n")
        method, target = lines[0].split(b" ")[:2]
        if method != b"CONNECT":
            conn.sendall(b"HTTP/1.1 405 Method Not Allowed\r\n\r\n")
            conn.close()
            return
        if expected and given != expected:
            conn.sendall(b"HTTP/1.1 407 Proxy Authentication Required\r\n"
                         b"Proxy-Authenticate: Basic realm=\"test\"\r\n"
                         b"Content-Length: 0\r\n\r\n")
            conn.close()
            return
        host, _, port = target.rpartition(b":")
        try:
            upstream = socket.create_connection((host.strip(b"[]").decode(), int(port)))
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


if args.connect_proxy is not None:
    listener = socket.socket(socket.AF_INET6 if ":" in args.host else socket.AF_INET)
    listener.bind((args.host, 0))
    listener.listen(16)
    print("PROXY %d" % listener.getsockname()[1], flush=True)
    threading.Thread(target=run_proxy, args=(listener, args.connect_proxy.encode()),
                     daemon=True).start()

server = FTPServer((args.host, args.port), Handler)
print("PORT %d" % server.address[1], flush=True)
server.serve_forever(handle_exit=True)
