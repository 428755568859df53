#!/usr/bin/env python3
"""A loopback HTTP or HTTPS server for the HTTP module's tests.

Listens on 127.0.0.1 on a free port and prints the port as the first line of
its standard output. With --cert and --key it speaks HTTPS. Ends when its
standard input ends: the test process holds the other end of a pipe, so the
server goes with it however it ends.

Routes:
  /echo            what arrived, as JSON: method, target, headers, body bytes,
                   and the client's port (which tells connections apart)
  /count           the body's length and the Expect header, as JSON
  /redirect/N      301 to /redirect/N-1; /redirect/0 answers {"redirects": "done"}
  /moved           301 to /echo, with a small text body
  /go?status=S&to=L  a redirect with status S to L ("{port}" in L becomes the port)
  /hold?key=K      answers only once /release?key=K has been asked for
  /release?key=K   lets /hold?key=K answer
  /stall           answers after 20 seconds
  /stall-body?length=N&key=K
                   declares a body of N bytes (default 32), sends 16 of them
                   and waits for /release?key=K (without a key: 20 seconds)
                   before it sends the rest (without a key: nothing more)
  /stream?size=N   N bytes of "x", chunked; with &declare=1 under Content-Length
  /dup             the header X-Dup twice
  /set-cookie      a cookie for the whole site
  /bytes           the bytes FF 00
  /cp1251          "Привет" in windows-1251, declared in Content-Type
  /utf16           "Привет" in UTF-16LE with its byte-order mark, declared as UTF-8
  /bad-header      a header whose value holds the byte FF
  /json            {"a": 1}
  /text            plain text that is not JSON
  /empty           an empty 200 response
  absolute target  (a proxy request) {"proxied": target}
"""

import argparse
import json
import os
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

holds = {}
holds_lock = threading.Lock()


def hold_event(key):
    with holds_lock:
        return holds.setdefault(key, threading.Event())


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body go out in separate writes; without this the second
    # waits for the client's delayed acknowledgement.
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def answer(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def answer_json(self, value, status=200):
        self.answer(status, json.dumps(value).encode(), [("Content-Type", "application/json")])

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        if self.path.startswith("http://"):
            return self.answer_json({"proxied": self.path})
        url = urlsplit(self.path)
        query = parse_qs(url.query)
        route = url.path
        if route == "/echo":
            return self.answer_json({
                "method": self.command,
                "target": self.path,
                "headers": [[name, value] for name, value in self.headers.items()],
                "body": list(body),
                "peerPort": self.client_address[1],
            })
        if route == "/count":
            return self.answer_json({"length": len(body), "expect": self.headers.get("Expect")})
        if route.startswith("/redirect/"):
            left = int(route[len("/redirect/"):])
            if left == 0:
                return self.answer_json({"redirects": "done"})
            return self.answer(301, headers=[("Location", "/redirect/%d" % (left - 1))])
        if route == "/go":
            location = query["to"][0].replace("{port}", str(self.server.server_address[1]))
            return self.answer(int(query["status"][0]), headers=[("Location", location)])
        if route == "/moved":
            return self.answer(301, b"moved", [("Location", "/echo"), ("Content-Type", "text/plain")])
        if route == "/hold":
            hold_event(query["key"][0]).wait(60)
            return self.answer(200, b"held", [("Content-Type", "text/plain")])
        if route == "/release":
            hold_event(query["key"][0]).set()
            return self.answer(200, b"released", [("Content-Type", "text/plain")])
        if route == "/stall":
            time.sleep(20)
            return self.answer(200, b"late")
        if route == "/stall-body":
            return self.stall_body(int(query.get("length", ["32"])[0]), query.get("key", [None])[0])
        if route == "/stream":
            return self.stream(int(query["size"][0]), "declare" in query)
        if route == "/set-cookie":
            return self.answer(200, b"{}", [("Set-Cookie", "session=1; Path=/")])
        if route == "/dup":
            return self.answer(200, b"{}", [("X-Dup", "one"), ("X-Dup", "two")])
        if route == "/bytes":
            return self.answer(200, b"\xff\x00", [("Content-Type", "application/octet-stream")])
        if route == "/cp1251":
            return self.answer(200, "Привет".encode("cp1251"),
                               [("Content-Type", "text/plain; charset=windows-1251")])
        if route == "/utf16":
            return self.answer(200, b"\xff\xfe" + "Привет".encode("utf-16-le"),
                               [("Content-Type", "text/plain; charset=utf-8")])
        if route == "/bad-header":
            # send_header encodes as Latin-1, so "\xff" goes out as the byte FF.
            return self.answer(200, b"{}", [("X-Bad", "ab\xffcd")])
        if route == "/json":
            return self.answer_json({"a": 1})
        if route == "/text":
            return self.answer(200, b"not json", [("Content-Type", "text/plain")])
        if route == "/empty":
            return self.answer(200)
        return self.answer(404, b"no such route")

    def stall_body(self, length, key):
        self.close_connection = True
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(length))
        self.end_headers()
        first = min(16, length)
        self.wfile.write(b"x" * first)
        if key is None:
            time.sleep(20)
            return
        hold_event(key).wait(60)
        self.wfile.write(b"x" * (length - first))

    def stream(self, size, declare):
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        if declare:
            self.send_header("Content-Length", str(size))
        else:
            self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        left = size
        while left:
            piece = b"x" * min(65536, left)
            left -= len(piece)
            self.wfile.write(piece if declare else b"%x\r\n%s\r\n" % (len(piece), piece))
        if not declare:
            self.wfile.write(b"0\r\n\r\n")

    do_GET = do_POST = do_PUT = do_PATCH = do_DELETE = do_HEAD = do_OPTIONS = handle_any


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # Clients that give up early (timeout tests) are expected.
        if not isinstance(sys.exc_info()[1], ConnectionError):
            super().handle_error(request, client_address)


def end_with_input():
    while sys.stdin.buffer.read(4096):
        pass
    os._exit(0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    server = Server(("127.0.0.1", 0), Handler)
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    threading.Thread(target=end_with_input, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
